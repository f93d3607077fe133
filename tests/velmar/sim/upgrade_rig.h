// A whole run of the tool over the fault-injecting relay: a search, then
// the upgrade of the panel it found, the way the main dialog runs them, and
// a Restart after a failure (a fresh device handler over the same kept
// configurations). The tool's pauses run on virtual time and its reply
// wait is 0: the relay answers before the tool looks, so nothing waits.
#pragma once

#include <memory>
#include <string>

#include "net/lon/device_handler.h"
#include "sim/recording_ui.h"
#include "sim/relay.h"
#include "sim/test_files.h"

namespace velmar_sim {

// The configuration as the tool holds it, of the simulated panel's.
net::lon::panel_configuration_t held_configuration(const panel_config_t& config, panel_model_e model);

struct rig_setup_t {
  panel_setup_t panel;
  memory_image_t image;
  bool s_records = false;  // the image as an S-record file, else Intel HEX
};

class upgrade_rig_t {
 public:
  explicit upgrade_rig_t(rig_setup_t setup);

  // A fresh device handler, as the main dialog's Restart makes.
  void restart();
  // The search job, then the upgrade job when the search found the panel.
  // A kill the relay plays ends the run where it is (killed is set).
  void run();
  // The tool started again after a stop, and run: here, with only what the
  // kept folder holds, or on another computer or account (`elsewhere`:
  // nothing kept there); the line quiet, the installer answering `answer`.
  void start_again(bool elsewhere, int answer = net::lon::device_ui_t::kept_use);

  // True when the panel holds the image byte for byte and its original
  // configuration, and is back online with an application.
  bool panel_upgraded() const;
  // Whether a configuration is still kept for the panel.
  bool configuration_kept() const;
  // The panel's name (its neuron id in hex), as its configuration is kept.
  std::string panel_name() const;

  const rig_setup_t& setup() const { return setup_; }
  const panel_config_t& original() const { return setup_.panel.config; }

  // The tool's frames sent when the last run's search ended.
  int search_requests = 0;
  // Whether the last run was killed.
  bool killed = false;

  virtual_time_t time;
  scratch_folder_t folder;
  net::lon::device_list_t devices;
  recording_ui_t ui;
  relay_t relay;
  std::shared_ptr<net::lon::kept_configurations_t> kept;
  std::unique_ptr<net::lon::device_handler_t> handler;

 private:
  rig_setup_t setup_;
  std::wstring firmware_name_;
};

}  // namespace velmar_sim
