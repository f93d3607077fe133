// The tool's whole job, headless, against the simulated adapter and panel:
// the search finds the panel and reads its configuration, an Intel HEX image
// and then an S-record image are loaded into it and compared byte for byte
// with the files' data, the configuration is written back each time; the
// trace of the whole exchange is saved as a trace text file, and the replay
// of that file instead of the port takes the tool through the same search
// and upgrades with the same results. The adapter writes all frames of an
// answer at once, so the tool reads several frames in one read (the search's
// Find reply and No more nodes): the trace must hold each frame once.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "net/BusMessageTables.h"
#include "net/DissectorEngine.h"
#include "net/TraceCollector.h"
#include "net/TraceTextFile.h"
#include "net/lon/device_handler.h"
#include "net/trace_report.h"
#include "sim/bench.h"
#include "stdext/cmd_line.h"

using namespace net::lon;

namespace {

// What one run of the tool showed.
struct run_t {
  std::vector<std::wstring> statuses;
  std::vector<int> states;
  std::vector<int> progress;
  std::wstring name, type;
};

// Sets a command-line parameter for the life of the object.
template <class T>
class parameter_t {
 public:
  parameter_t(cmd_line_param_t<T>& parameter, const std::wstring& value, const std::wstring& restore)
      : parameter_(parameter), restore_(restore) {
    parameter_.parse(value);
  }
  ~parameter_t() { parameter_.parse(restore_); }

 private:
  cmd_line_param_t<T>& parameter_;
  std::wstring restore_;
};

}  // namespace

TEST(LonEndToEnd, SearchUpgradeBothFormatsAndReplayTheSavedTrace) {
  velmar_sim::bench_t bench;

  // Two images that differ in layout and content: the HEX one in two phases,
  // the S-record one from address 0x4000 on.
  velmar_sim::memory_image_t hex_image, s37_image;
  velmar_sim::fill(hex_image, 0x3C00, 700, 0x11);
  velmar_sim::fill(hex_image, 0x4000, 500, 0x22);
  velmar_sim::fill(s37_image, 0x4000, 900, 0x33);
  bench.write_firmware("velm_demo.hex", velmar_sim::intel_hex_text(hex_image));
  bench.write_firmware("velm_demo.s37", velmar_sim::srecord_text(s37_image));

  // The trace collector, on a clock the test can move on.
  std::atomic<long long> clock_offset_us{0};
  net::trace_hub_t hub(
      [&] { return net::hires_clock() + boost::posix_time::microseconds(clock_offset_us.load()); });
  hub.set_enabled(true);
  net::set_stack_dissectors(&net::details::bus_message_dissector(),
                            &net::details::dissector_logger_t::instance());
  net::set_trace_sink(&hub);

  auto run = [](velmar_sim::recording_ui_t& ui, device_handler_t& handler, const std::wstring& port,
                const std::function<void()>& after_each) {
    run_t result;
    handler.search_job(port);
    after_each();
    result.name = handler.device_name();
    result.type = handler.device_type();
    handler.upgrade_job(port, L"velm_demo.hex");
    after_each();
    handler.upgrade_job(port, L"velm_demo.s37");
    after_each();
    result.statuses = ui.statuses();
    result.states = ui.states();
    result.progress = ui.progress();
    return result;
  };

  // Live, against the simulated panel; the panel is checked after each job.
  std::vector<velmar_sim::panel_state_t> panels;
  const run_t live = run(bench.ui, *bench.handler, bench.adapter.port_name(), [&] {
    bench.adapter.settle();
    panels.push_back(bench.adapter.panel_state());
  });
  net::set_trace_sink(nullptr);

  EXPECT_EQ(live.states,
            (std::vector<int>{device_ui_t::state_next, device_ui_t::state_start, device_ui_t::state_start}));
  EXPECT_EQ(live.name, L"Entrance A");
  EXPECT_EQ(live.type, L"Velmar display");
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_EQ(panels[1].image, hex_image);
  EXPECT_EQ(panels[2].image, s37_image);
  const velmar_sim::panel_config_t original = velmar_sim::sample_config();
  for (const auto& panel : panels) {
    EXPECT_EQ(panel.config, original);
    EXPECT_TRUE(panel.online);
  }
  EXPECT_EQ(std::count(live.statuses.begin(), live.statuses.end(), L"Upgrade terminated"), 2);

  // The trace of the whole exchange, saved as the trace window saves it.
  clock_offset_us = 2'000'000;
  std::vector<net::trace_entry_t> entries;
  for (net::trace_entry_t entry; hub.take_ripe(entry);) entries.push_back(std::move(entry));
  const std::wstring trace_file = bench.folder.wpath() + L"/Diagnostic.txt";
  ASSERT_TRUE(net::save_trace_file(trace_file, entries));
  std::ifstream saved(bench.folder.path() + "/Diagnostic.txt");
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Raw data (w) 82 75 01 02 83 78 "), std::string::npos);  // the welcome request
  EXPECT_NE(text.find("Find code"), std::string::npos);
  net::set_stack_dissectors(nullptr, nullptr);

  // Played back instead of the port: the same texts, states and progress.
  parameter_t<std::wstring> emulate(cmd_line_emulate, trace_file, L"");
  parameter_t<int> speed(cmd_line_emulate_speed, L"1000", L"1");
  velmar_sim::recording_ui_t replay_ui;
  device_handler_t replay_handler(replay_ui, bench.devices, bench.folder.wpath());
  const run_t replayed = run(replay_ui, replay_handler, L"no port", [] {});
  EXPECT_EQ(replayed.statuses, live.statuses);
  EXPECT_EQ(replayed.states, live.states);
  EXPECT_EQ(replayed.progress, live.progress);
  EXPECT_EQ(replayed.name, live.name);
  EXPECT_EQ(replayed.type, live.type);
}
