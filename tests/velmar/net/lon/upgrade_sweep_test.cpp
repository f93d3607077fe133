// The upgrade sweep: a whole run of the tool (search, configuration read,
// firmware, configuration write and its read-back) over the fault-injecting
// relay, once for each message k and each fault: the k-th reply lost,
// repeated, replaced by a reply to another request, refused, corrupted on
// the line or cut short; the panel starting again at the tool's k-th
// message; the installer pressing Cancel as it goes out. After each run one
// invariant holds:
//   - "Upgrade terminated" only when the panel holds the image byte for
//     byte and its original configuration, back online, and nothing is
//     kept for it any more;
//   - otherwise the run failed (state Restart) with a text that names the
//     request or the step, says truly what state the panel is left in, and
//     a Cancel sent nothing after it; and a Restart (a fresh handler over
//     the same kept configurations, the line quiet again) then finishes the
//     upgrade with the original configuration.
//
// `./setup test` runs a fixed sample: one panel (Velmar, Intel HEX in two
// phases) at every message for each fault; the sanitizer build every tenth
// message.
// The full sweep, every fault at every message for both panel models and
// both file formats, is one command:
//   VELMAR_SWEEP=full build/bin/velmar_net_lon_upgrade_sweep_test
// It prints the runs, the faults played and what the installer saw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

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
    L"Checksum Recalculate",
    L"Query Status",
    L"Update Domain",
    L"Update Address",
    L"description request",
    L"configuration request",
    L"configuration read back",
    L"Upgrade cancelled",
    L"does not read the same twice",
};

// What each failure says of the panel.
const std::wstring untouched = L"the panel was not changed";
const std::wstring left_offline = L"the panel is left offline without a working firmware";
const std::wstring left_unconfigured = L"the panel has its new firmware but not yet its configuration";

bool contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

std::string narrow(const std::wstring& text) { return stdext::to_utf8(text); }

// The outcome of one run, as the installer saw it.
enum class seen_e { not_played, ended_well, failed_then_restarted };

struct run_result_t {
  seen_e seen = seen_e::not_played;
  std::string broken;    // what broke the invariant, empty when it held
  std::wstring failure;  // what the installer read when the run failed
};

run_result_t run_once(const rig_setup_t& setup, fault_t fault) {
  run_result_t result;
  upgrade_rig_t rig(setup);
  rig.relay.set_fault(fault);
  rig.run();
  if (!rig.relay.fault_played()) return result;
  const std::wstring status = rig.ui.status();
  const std::string where = std::string(fault_name(fault.kind)) + " at " + std::to_string(fault.at) + ": ";
  const panel_state_t panel = rig.relay.bus().panel().state();
  if (status == L"Upgrade terminated") {
    result.seen = seen_e::ended_well;
    if (!rig.panel_upgraded())
      result.broken = where + "\"Upgrade terminated\" over a panel without its image or its configuration";
    else if (rig.configuration_kept())
      result.broken = where + "a configuration is still kept after the upgrade ended";
    return result;
  }
  result.seen = seen_e::failed_then_restarted;
  result.failure = status;
  bool named = false;
  for (const wchar_t* name : request_names) named = named || contains(status, name);
  if (rig.ui.state() != device_ui_t::state_restart)
    result.broken = where + "a failure that does not end in Restart: " + narrow(status);
  else if (!named)
    result.broken = where + "a failure that names no request: " + narrow(status);
  else if (contains(status, untouched) && (!panel.modes.empty() || panel.config != rig.original()))
    result.broken = where + "says the panel was not changed, but it was: " + narrow(status);
  else if (contains(status, left_unconfigured) && panel.image != setup.image)
    result.broken = where + "says the panel has its new firmware, but it has not: " + narrow(status);
  else if (fault.kind == fault_e::cancel && rig.relay.requests() != fault.at)
    result.broken = where + "messages went out after Cancel";
  if (!result.broken.empty()) return result;

  // Restart, with the line quiet again.
  rig.relay.set_fault({});
  rig.restart();
  rig.ui.clear();
  rig.run();
  if (rig.ui.status() != L"Upgrade terminated" || !rig.panel_upgraded())
    result.broken = where + "after \"" + narrow(status) +
                    "\" a Restart did not finish the upgrade: " + narrow(rig.ui.status());
  else if (rig.configuration_kept())
    result.broken = where + "a configuration is still kept after the Restart ended well";
  return result;
}

const fault_e all_faults[] = {
    fault_e::reply_lost,    fault_e::reply_repeated,  fault_e::reply_for_another_request,
    fault_e::reply_refused, fault_e::reply_corrupted, fault_e::reply_short,
    fault_e::panel_reset,   fault_e::cancel};

struct sweep_figures_t {
  int runs = 0;
  std::map<std::string, int> played, ended_well, restarted;
  std::map<std::wstring, int> failures;  // by what the installer read
  std::vector<std::string> broken;
};

// Runs the sweep over one setup: each fault at every message k where
// k % stride == offset (stride 1: every message).
void sweep(const char* name, const rig_setup_t& setup, int stride, sweep_figures_t& figures) {
  upgrade_rig_t clean(setup);
  clean.run();
  ASSERT_EQ(clean.ui.status(), L"Upgrade terminated") << name;
  ASSERT_TRUE(clean.panel_upgraded()) << name;
  const int requests = clean.relay.requests(), replies = clean.relay.replies();
  for (std::size_t f = 0; f < std::size(all_faults); ++f) {
    const fault_e kind = all_faults[f];
    const int messages = fault_on_reply(kind) ? replies : requests;
    for (int k = 1 + static_cast<int>(f) % stride; k <= messages; k += stride) {
      const run_result_t result = run_once(setup, {kind, k});
      ++figures.runs;
      if (result.seen == seen_e::not_played) continue;
      ++figures.played[fault_name(kind)];
      ++(result.seen == seen_e::ended_well ? figures.ended_well : figures.restarted)[fault_name(kind)];
      if (!result.failure.empty()) ++figures.failures[result.failure];
      if (!result.broken.empty()) figures.broken.push_back(std::string(name) + ", " + result.broken);
    }
  }
}

void report(sweep_figures_t& figures) {
  std::cout << "Upgrade sweep: " << figures.runs << " runs\n";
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

}  // namespace

TEST(LonUpgradeSweep, EveryFaultAtEveryMessageEndsWellOrFailsByNameAndRestartFinishes) {
  sweep_figures_t figures;
  rig_setup_t velmar;
  velmar.image = two_phase_image();
  if (full_sweep()) {
    sweep("Velmar, Intel HEX in two phases", velmar, 1, figures);
    sweep("Velmaro, S-records from 0x4000", velmaro_setup(), 1, figures);
    rig_setup_t first_phase = velmar;
    first_phase.image.clear();
    fill(first_phase.image, 0x0100, 50, 0x17);
    first_phase.s_records = true;
    sweep("Velmar, S-records before 0x4000 only", first_phase, 1, figures);
  } else {
    sweep("Velmar, Intel HEX in two phases", velmar, VELMAR_SWEEP_STRIDE, figures);
  }
  report(figures);
  for (const std::string& broken : figures.broken) ADD_FAILURE() << broken;
  EXPECT_GT(figures.played[fault_name(fault_e::reply_refused)], 0);
  EXPECT_GT(figures.played[fault_name(fault_e::cancel)], 0);
}
