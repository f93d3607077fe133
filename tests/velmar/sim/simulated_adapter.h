// A simulated serial interface adapter with one simulated panel behind it
// (a simulated_bus_t), on a pseudo-terminal: the tool opens the device side
// by its path like a serial port, and a thread of the test process serves
// the controlling side.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_frame.h"
#include "sim/simulated_bus.h"

namespace velmar_sim {

class simulated_adapter_t {
 public:
  explicit simulated_adapter_t(adapter_setup_t adapter = {}, panel_setup_t panel = {});
  ~simulated_adapter_t();
  simulated_adapter_t(const simulated_adapter_t&) = delete;
  simulated_adapter_t& operator=(const simulated_adapter_t&) = delete;

  // The port name the tool opens ("/dev/pts/N").
  std::wstring port_name() const;

  // Adds a node that answers searches in its domain.
  void add_node(const bus_node_t& node);
  // Changes the panel (its faults) under the adapter's lock.
  void change_panel(const std::function<void(simulated_panel_t&)>& change);
  // A copy of the panel's state.
  panel_state_t panel_state() const;
  // The domain the adapter is set to now.
  std::uint8_t domain() const;
  // The frame bodies the tool sent, in order.
  std::vector<bytes_t> received() const;

  // Unplugs the adapter once the panel has confirmed `count` Write Memory
  // requests (after that answer has gone out): the controlling side closes,
  // the device side hangs up and its path goes away.
  void unplug_after_writes(int count);

  // Returns once everything the tool has written so far has been read and
  // answered (the serving thread has found the line quiet since the call).
  void settle();

 private:
  void serve();
  void write_frames(const std::vector<bytes_t>& frames);

  simulated_bus_t bus_;  // under mutex_

  int controller_ = -1;
  std::string device_path_;
  mutable std::mutex mutex_;
  std::condition_variable quiet_;
  unsigned long long quiet_turns_ = 0;
  int unplug_after_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace velmar_sim
