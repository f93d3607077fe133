// The shared set-up of the device-access tests.
#include "sim/bench.h"

namespace velmar_sim {

// Builds the bench in dependency order, with the device list written to the scratch folder before
// it is read and the handler made last, and runs each job to its end before letting the adapter
// settle, so that tests look at a panel at rest.
const char* const test_device_list =
    "Velm01, velm01.hex, Velmar display, Velmar;\n"
    "Velm02, velm02.hex, Velmaro display, Velmaro;\n"
    "Velm03, velm03.hex, Velmar test panel, NONE;\n";

bench_t::bench_t(adapter_setup_t adapter_setup, panel_setup_t panel, std::chrono::milliseconds reply_wait)
    : adapter(std::move(adapter_setup), std::move(panel)), wait(reply_wait) {
  folder.write("Devices.lst", test_device_list);
  net::lon::read_device_list(folder.wpath() + L"/Devices.lst", devices);
  new_handler();
}

void bench_t::new_handler() {
  // The ui, devices and adapter stay, so earlier records and panel state carry over to the new
  // handler.
  handler = std::make_unique<net::lon::device_handler_t>(ui, devices, folder.wpath(), wait);
}

void bench_t::search() {
  handler->search_job(adapter.port_name());
  adapter.settle();
}

void bench_t::upgrade(const std::wstring& firmware_name) {
  handler->upgrade_job(adapter.port_name(), firmware_name);
  adapter.settle();
}

}  // namespace velmar_sim
