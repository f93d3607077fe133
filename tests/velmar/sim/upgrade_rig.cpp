// The run of the tool over the relay.
#include "sim/upgrade_rig.h"

#include <cstdio>

#include "sim/bench.h"

namespace velmar_sim {

// Runs the upgrade tool against a simulated panel and judges the result. The constructor fills the
// scratch folder with the device list and one firmware file before restart() builds a handler over
// them. run() searches and then upgrades, and start_again() repeats that with a new handler, while
// the relay and its panel live on with whatever state the last run left.
net::lon::panel_configuration_t held_configuration(const panel_config_t& config, panel_model_e model) {
  net::lon::panel_configuration_t held;
  held.description = config.description;
  if (model == panel_model_e::velmar) {
    held.kind = "Velmar";
    held.records.emplace_back(config.main_record.begin(), config.main_record.end());
    for (const auto& record : config.tradesman) held.records.emplace_back(record.begin(), record.end());
  } else {
    held.kind = "Velmaro";
    held.records.emplace_back(config.velmaro_block.begin(), config.velmaro_block.end());
  }
  return held;
}

// `relay` is declared before `setup_`, so it takes setup.panel before the move empties `setup`.
upgrade_rig_t::upgrade_rig_t(rig_setup_t setup) : relay({}, setup.panel), setup_(std::move(setup)) {
  folder.write("Devices.lst", test_device_list);
  net::lon::read_device_list(folder.wpath() + L"/Devices.lst", devices);
  kept = std::make_shared<net::lon::kept_configurations_t>(folder.wpath() + L"/kept");
  // The default image of the panel's family, or an S-record file by name.
  const std::string family = setup_.panel.program_id.substr(0, 6);
  // Other families fall back to "velm01", so "Velm0100" gives velm01.hex.
  std::string name = family == "Velm02" ? "velm02" : family == "Velm03" ? "velm03" : "velm01";
  if (setup_.s_records) {
    name += ".s37";
    firmware_name_ = wide(name);
    folder.write(name, srecord_text(setup_.image));
  } else {
    folder.write(name + ".hex", intel_hex_text(setup_.image));
  }
  restart();
}

void upgrade_rig_t::restart() {
  handler =
      std::make_unique<net::lon::device_handler_t>(ui, devices, folder.wpath(), std::chrono::milliseconds(0));
  handler->set_kept_configurations(kept);
  handler->set_transport_maker(relay.transport_maker());
  net::lon::device_handler_t* current = handler.get();
  // The callback holds a plain pointer to the handler, so it must be set anew whenever the handler
  // is replaced.
  relay.set_cancel([current] { current->cancel(); });
}

void upgrade_rig_t::run() {
  killed = false;
  try {
    handler->search_job(L"relay");
    search_requests = relay.requests();
    // A search that does not end in state_next leaves the panel untouched by the upgrade job.
    if (ui.state() == net::lon::device_ui_t::state_next) handler->upgrade_job(L"relay", firmware_name_);
  } catch (const tool_killed_t&) {
    killed = true;
  }
}

void upgrade_rig_t::start_again(bool elsewhere, int answer) {
  relay.set_faults({});
  // A new object over the same folder carries over only what was written to disk.
  kept = std::make_shared<net::lon::kept_configurations_t>(elsewhere ? folder.wpath() + L"/elsewhere"
                                                                     : kept->folder());
  restart();
  ui.clear();
  ui.kept_answer = answer;
  run();
}

bool upgrade_rig_t::panel_upgraded() const {
  const panel_state_t& panel = relay.bus().panel().state();
  // Whole maps are compared, so a byte written outside the image fails as a missing one does.
  return panel.image == setup_.image && panel.config == original() && panel.online && !panel.applicationless;
}

std::string upgrade_rig_t::panel_name() const {
  // Named by the panel itself: a handler whose search ended early knows no
  // panel.
  std::string name;
  for (std::uint8_t byte : setup_.panel.neuron_id) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    name += digits;
  }
  return name;
}

bool upgrade_rig_t::configuration_kept() const { return kept->find(panel_name()).has_value(); }

}  // namespace velmar_sim
