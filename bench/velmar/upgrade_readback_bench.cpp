// The cost of reading the panel back, measured as the upgrade runs: a whole
// upgrade of a panel-sized image over the relay (the simulated adapter and
// panel within the process), timed as the panel's line takes it: the
// tool's own pauses (on virtual time) and the time each frame spends on the
// line (the adapter's serial line at 38,400 baud, and an explicit message
// and its reply on the panel's channel at 78,125 bit/s). The read-back's
// share is the span from its first Read Memory to the frame after its last
// one, read off the run's own timeline; the upgrade without it is the run
// less that span. The read-back's reads wait for their replies and for
// nothing else: that is all the pace the panel asks of a request.
#include <chrono>
#include <cstdio>

#include "sim/upgrade_rig.h"

using namespace velmar_sim;

namespace {

// Prints each status with the time on the line when it was shown.
class timing_ui_t : public recording_ui_t {
 public:
  const relay_t* relay = nullptr;
  void set_status(const std::wstring& text) override {
    recording_ui_t::set_status(text);
    const double line = relay ? relay->line_ms() : 0.0;
    std::printf("  at %7.1f s: %ls\n", (static_cast<double>(virtual_time_t::slept_ms()) + line) / 1000.0,
                text.c_str());
  }
};

constexpr double serial_baud = 38400;
constexpr double channel_bps = 78125;
constexpr double channel_overhead = 12;  // addresses, header and check of a packet on the channel

// Runs the whole upgrade of `image` on the timed line and prints its figures;
// false when the upgrade did not end well.
bool measure(const char* name, const memory_image_t& image) {
  rig_setup_t setup;
  setup.image = image;
  upgrade_rig_t rig(setup);
  timing_ui_t ui;
  ui.relay = &rig.relay;
  std::printf("%s\n", name);
  rig.handler = std::make_unique<net::lon::device_handler_t>(ui, rig.devices, rig.folder.wpath(),
                                                             std::chrono::milliseconds(0));
  rig.handler->set_kept_configurations(rig.kept);
  rig.handler->set_transport_maker(rig.relay.transport_maker());
  rig.handler->search_job(L"relay");
  if (ui.state() != net::lon::device_ui_t::state_next) return false;
  rig.relay.set_fault({});
  rig.relay.set_line(serial_baud, channel_bps, channel_overhead);
  const double paused_before = static_cast<double>(virtual_time_t::slept_ms());
  const auto started = std::chrono::steady_clock::now();
  rig.handler->upgrade_job(L"relay", L"");
  const double real_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (ui.status() != L"Upgrade terminated" || !rig.panel_upgraded()) return false;
  const double end_ms = static_cast<double>(virtual_time_t::slept_ms()) + rig.relay.line_ms();
  const double line_s = (end_ms - paused_before) / 1000.0;

  int writes = 0, reads = 0;
  std::size_t first_read = 0, after_last_read = 0;
  const auto& log = rig.relay.request_log();
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].size() <= 9 || log[i][0] != 0x65) continue;
    writes += log[i][9] == 0x6E;
    if (log[i][9] != 0x6D) continue;
    if (reads++ == 0) first_read = i;
    after_last_read = i + 1;
  }
  const auto& times = rig.relay.request_times();
  const double readback_s =
      ((after_last_read < times.size() ? times[after_last_read] : end_ms) - times[first_read]) / 1000.0;
  std::printf("Image: %zu bytes in %d Write Memory requests\n", image.size(), writes);
  std::printf("Upgrade on the line (pauses and line time): %.1f s with the read-back\n", line_s);
  std::printf(
      "Read-back as it ran: %d Read Memory requests of up to 64 bytes, paced by their replies: %.1f s "
      "(%.1f %%)\n",
      reads, readback_s, 100.0 * readback_s / line_s);
  std::printf("Upgrade on the line without the read-back: %.1f s\n", line_s - readback_s);
  std::printf("Real time the tool spent on the whole upgrade: %.3f s\n\n", real_s);
  return true;
}

}  // namespace

int main() {
  // The first phase up to 0x4000, in whole chunks of 11 bytes, so that the
  // second starts there.
  memory_image_t varied, uniform;
  fill(varied, 0x4000 - 11 * 1466, 11 * 1466, 0x21);
  fill(varied, 0x4000, 0x8000, 0x42);  // the second
  // The same ranges, each one byte throughout: every read of a size asks
  // what another read of that size asked before.
  for (const auto& [address, byte] : varied) uniform[address] = address < 0x4000 ? 0x21 : 0x42;
  if (!measure("A panel-sized image, each byte after its address", varied)) return 1;
  if (!measure("The same ranges, each of one byte throughout", uniform)) return 1;
  return 0;
}
