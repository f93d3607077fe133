// The cost of reading the panel back: a whole upgrade of a panel-sized
// image over the relay (the simulated adapter and panel within the process,
// the tool's pauses on virtual time), timed as the panel's line would take
// it (the pauses that pace the panel), with the share of the read-back
// (its Read Memory requests and the Query Status it adds) and the real time
// the tool itself spent.
#include <chrono>
#include <cstdio>

#include "sim/upgrade_rig.h"

using namespace velmar_sim;

namespace {

// Prints each status with the time on the line when it was shown.
class timing_ui_t : public recording_ui_t {
 public:
  void set_status(const std::wstring& text) override {
    recording_ui_t::set_status(text);
    std::printf("  at %7.1f s: %ls\n", static_cast<double>(virtual_time_t::slept_ms()) / 1000.0,
                text.c_str());
  }
};

}  // namespace

int main() {
  rig_setup_t setup;
  // The first phase up to 0x4000, in whole chunks of 11 bytes, so that the
  // second starts there.
  fill(setup.image, 0x4000 - 11 * 1466, 11 * 1466, 0x21);
  fill(setup.image, 0x4000, 0x8000, 0x42);  // the second
  upgrade_rig_t rig(setup);
  timing_ui_t ui;
  rig.handler = std::make_unique<net::lon::device_handler_t>(ui, rig.devices, rig.folder.wpath(),
                                                             std::chrono::milliseconds(0));
  rig.handler->set_kept_configurations(rig.kept);
  rig.handler->set_transport_maker(rig.relay.transport_maker());
  rig.handler->search_job(L"relay");
  if (ui.state() != net::lon::device_ui_t::state_next) return 1;
  rig.relay.set_fault({});
  const unsigned long long paused_before = virtual_time_t::slept_ms();
  const auto started = std::chrono::steady_clock::now();
  rig.handler->upgrade_job(L"relay", L"");
  const double real_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (ui.status() != L"Upgrade terminated" || !rig.panel_upgraded()) return 1;
  const double line_s = static_cast<double>(virtual_time_t::slept_ms() - paused_before) / 1000.0;

  // Read Memory is paced at 50 ms; the read-back adds one Query Status,
  // paced at 300 ms, after Set Node Mode (online).
  int writes = 0, reads = 0;
  for (const bytes_t& body : rig.relay.request_log())
    if (body.size() > 9 && body[0] == 0x65) {
      writes += body[9] == 0x6E;
      reads += body[9] == 0x6D;
    }
  const double readback_s = (reads * 50 + 300) / 1000.0;
  std::printf("Image: %zu bytes in %d Write Memory requests\n", setup.image.size(), writes);
  std::printf("Upgrade on the line (pauses that pace the panel): %.1f s with the read-back\n", line_s);
  std::printf("Read-back: %d Read Memory requests and one Query Status: %.1f s (%.0f %%)\n", reads,
              readback_s, 100.0 * readback_s / line_s);
  std::printf("Upgrade on the line without the read-back: %.1f s\n", line_s - readback_s);
  std::printf("Real time the tool spent on the whole upgrade: %.3f s\n", real_s);
  return 0;
}
