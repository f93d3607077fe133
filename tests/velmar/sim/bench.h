// The set-up that the device-access tests share: the tool's pauses on
// virtual time, a firmware folder with its device list, a simulated adapter
// with its panel, a recording ui and a device handler over them.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "net/lon/device_handler.h"
#include "sim/recording_ui.h"
#include "sim/simulated_adapter.h"
#include "sim/test_files.h"

namespace velmar_sim {

// The device list of the tests: "Velm01" panels are Velmar, "Velm02"
// Velmaro, "Velm03" have no configuration handler.
extern const char* const test_device_list;

struct bench_t {
  explicit bench_t(adapter_setup_t adapter = {}, panel_setup_t panel = {},
                   std::chrono::milliseconds reply_wait = net::lon::device_handler_t::default_reply_wait);

  // A fresh device handler (as the main dialog makes one for each search).
  void new_handler();
  // Runs the search job, then waits until the panel has answered everything.
  void search();
  // Runs the upgrade job with the firmware name, then waits likewise.
  void upgrade(const std::wstring& firmware_name = L"");
  // Writes an image file into the firmware folder.
  void write_firmware(const std::string& name, const std::string& text) const { folder.write(name, text); }

  virtual_time_t time;
  scratch_folder_t folder;
  net::lon::device_list_t devices;
  recording_ui_t ui;
  simulated_adapter_t adapter;
  std::chrono::milliseconds wait;
  std::unique_ptr<net::lon::device_handler_t> handler;
};

}  // namespace velmar_sim
