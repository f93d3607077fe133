// The upgrade sweep: a whole run of the tool (search, configuration read,
// firmware and its read-back, configuration write and its read-back) over
// the fault-injecting relay, once for each message k and each fault of the
// relay's alphabet: the k-th reply lost, repeated at once or after the next
// request left, replaced by a reply to another request, refused, corrupted
// on the line or cut short; the tool's k-th message lost on its way or
// refused without being taken; the panel starting again at the tool's k-th
// message; the installer pressing Cancel as it goes out. Then pairs of
// those faults: both in one run, or the second in the Restart after the
// first run failed. After each run one invariant holds:
//   - "Upgrade terminated" only when the panel holds the image byte for
//     byte and its original configuration, configured and online with its
//     application, and nothing is kept for it any more;
//   - otherwise the run failed (state Restart) with a text that names the
//     request or the step and says truly what state the panel is left in
//     (a changed panel is never "not changed", and never said to have its
//     new firmware when it has not); the configuration stays kept while the
//     panel lacks it; a Cancel sent nothing after it; and a Restart (a fresh
//     handler over the same kept configurations, the line quiet again) then
//     finishes the upgrade with the original configuration.
//
// `./setup test` runs a fixed sample: one panel (Velmar, Intel HEX in two
// phases), every single fault at every message, and a fixed-seed sample of
// pairs; the sanitizer build every tenth of them.
// Two more sweeps stop the run and start the tool again: the blank sweep
// (a Cancel at every frame from the last Query Status on, alone or after a
// lost preset, the configuration wiped to 0x00 or 0xFF, then another
// computer or a damaged, sound or wrong kept file, answered Yes, No and
// Cancel) and the kill sweep (the tool killed at every frame, alone or after
// a lost preset, then started again with what it kept); their samples take
// every 7th and every 3rd run.
// The full sweep, every single fault and every pair (in one run and across
// the Restart) for both panel models and both file formats, and every run
// of the blank and kill sweeps, is one command:
//   VELMAR_SWEEP=full build/bin/velmar_net_lon_upgrade_sweep_test
// It prints the runs, the faults played and what the installer saw.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sim/upgrade_rig.h"
#include "stdext/text.h"

#ifndef VELMAR_SWEEP_STRIDE
#define VELMAR_SWEEP_STRIDE 1
#endif

using namespace velmar_sim;
using net::lon::device_ui_t;

namespace {

// The texts of a failure name the request or the step that failed.
const wchar_t* const request_names[] = {
    L"Welcome",
    L"Discovery timeout",
    L"No device found",
    L"Search cancelled",
    L"Set Node Mode",
    L"Write Memory",
    L"Read Memory",
    L"Checksum Recalculate",
    L"Query Status",
    L"Update Domain",
    L"Update Address",
    L"description request",
    L"configuration request",
    L"configuration read back",
    L"Upgrade cancelled",
    L"does not read the same twice",
    L"description read back",
    L"the kept file is not settled",
};

// What each failure says of the panel.
const std::wstring untouched = L"the panel was not changed";
const std::wstring left_offline = L"the panel is left offline without a working firmware";
const std::wstring left_unconfigured = L"the panel has its new firmware but not yet its configuration";
const std::wstring not_ended = L"the panel's last upgrade did not end";

bool contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

std::string narrow(const std::wstring& text) { return stdext::to_utf8(text); }

// The faults of one scenario: those of the first run, and those of the
// Restart that follows when it failed.
struct scenario_t {
  std::vector<fault_t> run;
  std::vector<fault_t> restart;
};

std::string describe(const std::vector<fault_t>& faults) {
  std::string text;
  for (const fault_t& fault : faults)
    text += (text.empty() ? "" : " and ") + std::string(fault_name(fault.kind)) + " at " +
            std::to_string(fault.at);
  return text;
}

std::string describe(const scenario_t& scenario) {
  std::string text = describe(scenario.run);
  if (!scenario.restart.empty()) text += ", then in the Restart " + describe(scenario.restart);
  return text + ": ";
}

// The outcome of one run, as the installer saw it.
enum class seen_e { not_played, ended_well, failed_then_restarted };

struct run_result_t {
  seen_e seen = seen_e::not_played;
  std::string broken;    // what broke the invariant, empty when it held
  std::wstring failure;  // what the installer read when the run failed
};

// Checks the end of one run against the invariant; empty when it held.
std::string broken_end(const upgrade_rig_t& rig, const std::vector<fault_t>& faults) {
  const std::wstring status = rig.ui.status();
  const panel_state_t panel = rig.relay.bus().panel().state();
  if (status == L"Upgrade terminated") {
    if (!rig.panel_upgraded())
      return "\"Upgrade terminated\" over a panel without its image or its configuration";
    if (rig.configuration_kept()) return "a configuration is still kept after the upgrade ended";
    for (const fault_t& fault : faults)
      if (fault.kind == fault_e::cancel && fault.at <= rig.search_requests)
        return "a Cancel pressed in the search was passed over";
    return {};
  }
  bool named = false;
  for (const wchar_t* name : request_names) named = named || contains(status, name);
  const bool changed = !panel.modes.empty() || panel.config != rig.original();
  if (rig.ui.state() != device_ui_t::state_restart)
    return "a failure that does not end in Restart: " + narrow(status);
  if (!named) return "a failure that names no request: " + narrow(status);
  if (contains(status, untouched) && changed)
    return "says the panel was not changed, but it was: " + narrow(status);
  if (contains(status, left_unconfigured) &&
      (panel.image != rig.setup().image || panel.applicationless || !panel.online))
    return "says the panel has its new firmware, but it is not working with it: " + narrow(status);
  if (changed && !rig.panel_upgraded() && !contains(status, left_offline) &&
      !contains(status, left_unconfigured) && !contains(status, not_ended))
    return "a failure over a changed panel that does not say its state: " + narrow(status);
  if (changed && !rig.panel_upgraded() && !rig.configuration_kept())
    return "the configuration the panel lost is no longer kept";
  for (const fault_t& fault : faults)
    if (fault.kind == fault_e::cancel && rig.relay.requests() != fault.at)
      return "messages went out after Cancel";
  return {};
}

run_result_t run_once(const rig_setup_t& setup, const scenario_t& scenario) {
  run_result_t result;
  upgrade_rig_t rig(setup);
  rig.relay.set_faults(scenario.run);
  rig.run();
  if (!rig.relay.fault_played()) return result;
  const std::string where = describe(scenario);
  result.broken = broken_end(rig, scenario.run);
  if (rig.ui.status() == L"Upgrade terminated") {
    if (!scenario.restart.empty()) return {};  // the Restart's faults have no run to play in
    result.seen = seen_e::ended_well;
    if (!result.broken.empty()) result.broken = where + result.broken;
    return result;
  }
  result.seen = seen_e::failed_then_restarted;
  result.failure = rig.ui.status();
  if (!result.broken.empty()) {
    result.broken = where + result.broken;
    return result;
  }

  // A Restart with the faults meant for it, then (when it failed too) with
  // the line quiet again.
  for (const std::vector<fault_t>& faults : {scenario.restart, std::vector<fault_t>{}}) {
    if (faults.empty() && rig.ui.status() == L"Upgrade terminated") break;
    const std::wstring before = rig.ui.status();
    rig.relay.set_faults(faults);
    rig.restart();
    rig.ui.clear();
    rig.run();
    if (faults.empty() && (rig.ui.status() != L"Upgrade terminated" || !rig.panel_upgraded())) {
      result.broken = where + "after \"" + narrow(before) +
                      "\" a Restart did not finish the upgrade: " + narrow(rig.ui.status());
      return result;
    }
    const std::string broken = broken_end(rig, faults);
    if (!broken.empty()) {
      result.broken = where + (faults.empty() ? "" : "in the Restart, ") + broken;
      return result;
    }
  }
  return result;
}

const fault_e all_faults[] = {fault_e::reply_lost,
                              fault_e::reply_repeated,
                              fault_e::reply_repeated_late,
                              fault_e::reply_for_another_request,
                              fault_e::reply_refused,
                              fault_e::reply_corrupted,
                              fault_e::reply_short,
                              fault_e::request_lost,
                              fault_e::request_refused,
                              fault_e::panel_reset,
                              fault_e::cancel};

struct sweep_figures_t {
  int runs = 0;
  std::map<std::string, int> played, ended_well, restarted;
  std::map<std::wstring, int> failures;  // by what the installer read
  std::vector<std::string> broken;
};

void count(const char* name, const std::string& kind, const run_result_t& result, sweep_figures_t& figures) {
  ++figures.runs;
  if (result.seen == seen_e::not_played) return;
  ++figures.played[kind];
  ++(result.seen == seen_e::ended_well ? figures.ended_well : figures.restarted)[kind];
  if (!result.failure.empty()) ++figures.failures[result.failure];
  if (!result.broken.empty()) figures.broken.push_back(std::string(name) + ", " + result.broken);
}

// Whether a late copy is played at every offset up to the end of the run,
// or after the next request and after three more.
bool every_late_offset = false;

// Every single fault at each message of a clean run.
std::vector<fault_t> single_faults(const rig_setup_t& setup) {
  upgrade_rig_t clean(setup);
  clean.run();
  EXPECT_EQ(clean.ui.status(), L"Upgrade terminated");
  EXPECT_TRUE(clean.panel_upgraded());
  std::vector<fault_t> faults;
  for (const fault_e kind : all_faults) {
    const int messages = fault_on_reply(kind) ? clean.relay.replies() : clean.relay.requests();
    for (int k = 1; k <= messages; ++k) {
      faults.push_back({kind, k});
      // A late copy also after more of the tool's frames.
      if (kind != fault_e::reply_repeated_late) continue;
      if (!every_late_offset) {
        faults.push_back({kind, k, 3});
        continue;
      }
      const int requests = clean.relay.requests();
      const int asked = clean.relay.answered()[static_cast<std::size_t>(k - 1)];
      for (int late = 2; late <= requests - asked; ++late) faults.push_back({kind, k, late});
    }
  }
  return faults;
}

// Runs the sweep over one setup: every single fault, then the pairs, every
// `stride`th of each; `pair_sample` pairs drawn with a fixed seed, or
// every pair when 0.
void sweep(const char* name, const rig_setup_t& setup, int stride, std::size_t pair_sample,
           sweep_figures_t& figures) {
  const std::vector<fault_t> singles = single_faults(setup);
  for (std::size_t i = 0; i < singles.size(); i += static_cast<std::size_t>(stride))
    count(name, fault_name(singles[i].kind), run_once(setup, {{singles[i]}, {}}), figures);

  std::vector<scenario_t> pairs;
  if (pair_sample == 0) {
    for (const fault_t& first : singles)
      for (const fault_t& second : singles) {
        if (first.kind != fault_e::cancel) pairs.push_back({{first, second}, {}});
        pairs.push_back({{first}, {second}});
      }
  } else {
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::size_t> pick(0, singles.size() - 1);
    for (std::size_t i = 0; i < pair_sample; ++i) {
      const fault_t first = singles[pick(random)], second = singles[pick(random)];
      // Every other pair that the stride keeps runs across the Restart.
      if ((i / static_cast<std::size_t>(stride)) % 2 == 0 && first.kind != fault_e::cancel)
        pairs.push_back({{first, second}, {}});
      else
        pairs.push_back({{first}, {second}});
    }
  }
  for (std::size_t i = 0; i < pairs.size(); i += static_cast<std::size_t>(stride))
    count(name, pairs[i].restart.empty() ? "pair in one run" : "pair across the Restart",
          run_once(setup, pairs[i]), figures);
}

void report(sweep_figures_t& figures, double seconds) {
  std::cout << "Upgrade sweep: " << figures.runs << " runs in " << seconds << " s\n";
  for (const auto& [fault, played] : figures.played)
    std::cout << "  " << fault << ": " << played << " played, " << figures.ended_well[fault]
              << " ended well, " << figures.restarted[fault] << " failed and finished after Restart\n";
  std::cout << "What the failed runs said:\n";
  for (const auto& [text, count] : figures.failures)
    std::cout << "  " << count << " x " << narrow(text) << "\n";
}
memory_image_t two_phase_image() {
  memory_image_t image;
  fill(image, 0x3FE0, 30, 0x21);  // three writes before 0x4000
  fill(image, 0x4000, 33, 0x42);  // three after
  return image;
}

rig_setup_t velmaro_setup() {
  rig_setup_t setup;
  setup.panel.program_id = "Velm0200";
  setup.panel.model = panel_model_e::velmaro;
  setup.panel.config = sample_config(panel_model_e::velmaro);
  fill(setup.image, 0x4000, 40, 0x63);
  setup.s_records = true;
  return setup;
}

bool full_sweep() {
  const char* mode = std::getenv("VELMAR_SWEEP");
  return mode != nullptr && std::string(mode) == "full";
}

// One setup's sweep: in the sample, every `stride`th single fault and
// `pairs` pairs; in the full sweep, every single fault and every pair.
// (With a late copy at every offset the singles are too many for every
// pair: the full sweep then takes `pairs` of them, ten times as many.)
void sweep_setup(const char* name, const rig_setup_t& setup, int stride, std::size_t pairs) {
  const auto started = std::chrono::steady_clock::now();
  sweep_figures_t figures;
  if (full_sweep())
    sweep(name, setup, 1, every_late_offset ? 10 * pairs : 0, figures);
  else
    sweep(name, setup, stride, pairs, figures);
  std::cout << name << "\n";
  report(figures, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  for (const std::string& broken : figures.broken) ADD_FAILURE() << broken;
  EXPECT_GT(figures.played["pair in one run"], 0);
  // A pair across the Restart plays only when its first fault failed the
  // upgrade: the sanitizer build's tenth of the sample may hold none.
  if (VELMAR_SWEEP_STRIDE == 1 || full_sweep()) {
    EXPECT_GT(figures.played["pair across the Restart"], 0);
  }
  if (stride == 1 || full_sweep()) {
    for (const fault_e kind : all_faults) {
      EXPECT_GT(figures.played[fault_name(kind)], 0) << fault_name(kind);
    }
  }
}

rig_setup_t velmar_setup() {
  rig_setup_t velmar;
  velmar.image = two_phase_image();
  return velmar;
}

// Chunks that come in equal pairs (11 bytes at 4000 as at 400B, and so on):
// a reply read over one of them fits the other.
rig_setup_t equal_chunks_setup() {
  rig_setup_t setup;
  for (std::uint16_t pair = 0; pair < 3; ++pair) {
    const std::uint16_t first = static_cast<std::uint16_t>(0x4000 + 22 * pair);
    fill(setup.image, first, 11, static_cast<std::uint8_t>(0x31 + pair));
    for (std::uint16_t i = 0; i < 11; ++i)
      setup.image[static_cast<std::uint16_t>(first + 11 + i)] = setup.image[first + i];
  }
  return setup;
}

rig_setup_t first_phase_setup() {
  rig_setup_t setup = velmar_setup();
  setup.image.clear();
  fill(setup.image, 0x0100, 50, 0x17);
  setup.s_records = true;
  return setup;
}

}  // namespace

// The full sweep's setups are tests of their own, so that gtest's sharding
// (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX) can spread them over cores.
TEST(LonUpgradeSweep, VelmarInTwoPhasesEndsWellOrFailsByNameAndRestartFinishes) {
  sweep_setup("Velmar, Intel HEX in two phases", velmar_setup(), VELMAR_SWEEP_STRIDE, 6000);
}

TEST(LonUpgradeSweep, VelmaroFromTheSecondPhaseEndsWellOrFailsByNameAndRestartFinishes) {
  sweep_setup("Velmaro, S-records from 0x4000", velmaro_setup(), 10 * VELMAR_SWEEP_STRIDE, 600);
}

TEST(LonUpgradeSweep, VelmarInTheFirstPhaseOnlyEndsWellOrFailsByNameAndRestartFinishes) {
  sweep_setup("Velmar, S-records before 0x4000 only", first_phase_setup(), 10 * VELMAR_SWEEP_STRIDE, 600);
}

TEST(LonUpgradeSweep, EqualAdjacentChunksWithLateCopiesAtEveryOffsetEndWellOrFailByName) {
  every_late_offset = true;
  sweep_setup("Velmar, equal adjacent chunks, late copies at every offset", equal_chunks_setup(),
              10 * VELMAR_SWEEP_STRIDE, 300 * VELMAR_SWEEP_STRIDE);  // the stride keeps 30 pairs
  every_late_offset = false;
}

namespace {

// What the next start finds kept for the panel a stop may have left without
// its configuration.
enum class kept_e { none, damaged, sound, another_panels };

const char* kept_name(kept_e kept) {
  switch (kept) {
    case kept_e::none:
      return "no kept file (another computer)";
    case kept_e::damaged:
      return "a damaged kept file";
    case kept_e::sound:
      return "a sound kept file";
    case kept_e::another_panels:
      return "another panel's file in its place";
  }
  return "?";
}

const char* answer_name(int answer) {
  return answer == device_ui_t::kept_use ? "Yes" : answer == device_ui_t::kept_set_aside ? "No" : "Cancel";
}

// One run stopped by `faults` (a Cancel or a kill, maybe after a lost
// preset), then the tool started again with the kept file as `kept` says
// and the installer answering `answer`; empty when the invariant held: the
// upgrade ends only over the panel's original configuration and image, a
// sound kept file given back always ends it, and otherwise the run stops
// before it touches the panel again, saying why.
std::string stopped_then_started_again(const rig_setup_t& setup, const std::vector<fault_t>& faults,
                                       kept_e kept, int answer) {
  upgrade_rig_t rig(setup);
  rig.relay.set_faults(faults);
  rig.run();
  if (!rig.relay.fault_played()) return {};
  const std::string panel = rig.panel_name();
  const std::string file = "kept/panel-" + panel + ".cfg";
  std::ifstream in(rig.folder.path() + "/" + file);
  const std::string whole{std::istreambuf_iterator<char>(in), {}};
  switch (kept) {
    case kept_e::none:
    case kept_e::sound:
      break;
    case kept_e::damaged:
      if (whole.empty()) return {};  // nothing was kept any more: the upgrade had ended its work
      rig.folder.write(file, whole.substr(0, whole.size() / 2));
      break;
    case kept_e::another_panels: {
      net::lon::panel_configuration_t other;
      other.kind = "Velmar";
      other.description = "Entrance B";
      other.records.assign(8, std::vector<std::uint8_t>(5, 0x01));
      other.records[0].assign(21, 0x31);
      ::mkdir((rig.folder.path() + "/kept").c_str(), 0700);
      rig.folder.write(file, net::lon::kept_file_text({"0501821B6790", other}));
      break;
    }
  }
  const std::size_t modes = rig.relay.bus().panel().state().modes.size();
  rig.start_again(kept == kept_e::none, answer);
  const std::wstring status = rig.ui.status();
  for (const std::wstring& question : rig.ui.questions())
    if (contains(question, L"(\"\")")) return "a question calls a blank description another configuration";
  if (status == L"Upgrade terminated")
    return rig.panel_upgraded() ? std::string{}
                                : "\"Upgrade terminated\" over a panel without its original configuration";
  if (kept == kept_e::sound && answer == device_ui_t::kept_use)
    return "a sound kept file given back did not finish the upgrade: " + narrow(status);
  if (rig.ui.state() != device_ui_t::state_restart) return "a stop that does not end in Restart";
  if (rig.relay.bus().panel().state().modes.size() != modes)
    return "the panel was touched again, and the upgrade did not end: " + narrow(status);
  if (!contains(status, L"without a whole configuration") &&
      !contains(status, L"The search stopped; the kept file is left as it is."))
    return "a stop that does not say the configuration is lost, nor that the installer stopped: " +
           narrow(status);
  if ((kept == kept_e::damaged || kept == kept_e::another_panels) && answer == device_ui_t::kept_set_aside &&
      !contains(status, L".set-aside-1>"))
    return "a stop over a lost configuration does not name the file set aside: " + narrow(status);
  return {};
}

bool is_preset(const bytes_t& body) {
  return body.size() > 5 && body[0] == 0x63 &&
         (body[5] == 0x81 || body[5] == 0x90 || body[5] == 0x98 || body[5] == 0xE0);
}

// The stops of a sweep from the tool's frame `first` on: at every frame,
// and at every frame after each preset lost there; the frames counted in
// the run the lost preset makes.
std::vector<std::vector<fault_t>> stops_from(const rig_setup_t& setup, int first, fault_e stop, int stride) {
  upgrade_rig_t clean(setup);
  clean.run();
  std::vector<std::vector<fault_t>> stops;
  for (int at = first; at <= clean.relay.requests(); at += stride) stops.push_back({{stop, at}});
  const auto& log = clean.relay.request_log();
  for (int lost = first; lost <= static_cast<int>(log.size()); ++lost) {
    if (!is_preset(log[static_cast<std::size_t>(lost - 1)])) continue;
    upgrade_rig_t dropped(setup);
    dropped.relay.set_fault({fault_e::request_lost, lost});
    dropped.run();
    for (int at = lost + 1; at <= dropped.relay.requests(); at += stride)
      stops.push_back({{fault_e::request_lost, lost}, {stop, at}});
  }
  return stops;
}

std::string describe_stop(const std::vector<fault_t>& faults, std::uint8_t wiped) {
  return describe(faults) + ", configuration wiped to " + std::to_string(wiped);
}

}  // namespace

// A stop at every frame from the last Query Status to the end of the
// configuration's write and read-back, alone or after a preset of that
// write was lost, leaves the panel online with new firmware and a
// configuration wiped (to 0x00 or 0xFF), written in part or whole; the
// next start, with no kept file, a damaged one, a sound one or another
// panel's in its place, answered Yes, No and Cancel, never takes what is not
// whole as the panel's.
TEST(LonUpgradeSweep, APanelLeftBlankIsNeverTakenAsConfigured) {
  const int stride = full_sweep() ? 1 : 7 * VELMAR_SWEEP_STRIDE;
  const auto started = std::chrono::steady_clock::now();
  int runs = 0;
  for (const std::uint8_t wiped : {0x00, 0xFF}) {
    rig_setup_t setup = velmar_setup();
    setup.panel.wiped = wiped;
    upgrade_rig_t clean(setup);
    clean.run();
    const int first = clean.relay.last_request(
        [](const bytes_t& body) { return body.size() > 9 && body[0] == 0x65 && body[9] == 0x51; });
    ASSERT_GT(first, 0);  // the last Query Status
    int sample = 0;
    for (const std::vector<fault_t>& stop : stops_from(setup, first, fault_e::cancel, 1))
      for (const kept_e kept : {kept_e::none, kept_e::damaged, kept_e::sound, kept_e::another_panels})
        for (const int answer :
             {device_ui_t::kept_use, device_ui_t::kept_set_aside, device_ui_t::kept_stop}) {
          if (sample++ % stride != 0) continue;
          ++runs;
          const std::string broken = stopped_then_started_again(setup, stop, kept, answer);
          if (!broken.empty())
            ADD_FAILURE() << describe_stop(stop, wiped) << ", " << kept_name(kept) << ", answered "
                          << answer_name(answer) << ": " << broken;
        }
  }
  std::cout << "Blank panel: " << runs << " runs in "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
}

// The tool killed at every frame of a whole run, alone or after a preset of
// the configuration's write was lost; started again on the same computer,
// with what it kept, it finishes the upgrade over the original
// configuration, whatever the panel was left holding.
TEST(LonUpgradeSweep, AToolKilledAtAnyFrameFinishesWhenStartedAgain) {
  const int stride = full_sweep() ? 1 : 3 * VELMAR_SWEEP_STRIDE;
  const auto started = std::chrono::steady_clock::now();
  int runs = 0;
  for (const std::uint8_t wiped : {0x00, 0xFF}) {
    rig_setup_t setup = velmar_setup();
    setup.panel.wiped = wiped;
    for (const std::vector<fault_t>& kill : stops_from(setup, 1, fault_e::tool_killed, stride)) {
      ++runs;
      const std::string broken =
          stopped_then_started_again(setup, kill, kept_e::sound, device_ui_t::kept_use);
      if (!broken.empty()) ADD_FAILURE() << describe_stop(kill, wiped) << ": " << broken;
    }
  }
  std::cout << "Kills: " << runs << " runs in "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
}
