// The simulated adapter on a pseudo-terminal.
#include "sim/simulated_adapter.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace velmar_sim {
namespace {

// How long the serving thread looks at a quiet line before it counts a turn.
constexpr int quiet_turn_ms = 10;

}  // namespace

simulated_adapter_t::simulated_adapter_t(adapter_setup_t adapter, panel_setup_t panel)
    : bus_(std::move(adapter), std::move(panel)) {
  controller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0)
    throw std::runtime_error("cannot open a pseudo-terminal");
  char name[128];
  if (ptsname_r(controller_, name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
  device_path_ = name;
  thread_ = std::thread(&simulated_adapter_t::serve, this);
}

simulated_adapter_t::~simulated_adapter_t() {
  stopping_ = true;
  thread_.join();
  if (controller_ >= 0) ::close(controller_);
}

std::wstring simulated_adapter_t::port_name() const {
  return std::wstring(device_path_.begin(), device_path_.end());
}

void simulated_adapter_t::add_node(const bus_node_t& node) {
  std::lock_guard<std::mutex> lock(mutex_);
  bus_.add_node(node);
}

void simulated_adapter_t::change_panel(const std::function<void(simulated_panel_t&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  change(bus_.panel());
}

panel_state_t simulated_adapter_t::panel_state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bus_.panel().state();
}

void simulated_adapter_t::unplug_after_writes(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  unplug_after_ = count;
}

std::uint8_t simulated_adapter_t::domain() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bus_.domain();
}

std::vector<bytes_t> simulated_adapter_t::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bus_.received();
}

void simulated_adapter_t::settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Two turns: the one under way may have begun before the last bytes came.
  const unsigned long long target = quiet_turns_ + 2;
  quiet_.wait(lock, [&] { return quiet_turns_ >= target; });
}

void simulated_adapter_t::serve() {
  frame_decoder_t decoder;
  while (!stopping_) {
    pollfd p{controller_, POLLIN, 0};
    int ready = ::poll(&p, 1, quiet_turn_ms);
    if (ready < 0 && errno == EINTR) continue;
    std::uint8_t buffer[512];
    ssize_t count = 0;
    if (ready > 0 && (p.revents & POLLIN)) count = ::read(controller_, buffer, sizeof buffer);
    if (count <= 0) {
      // A quiet line, or no one has the device side open (hang-up): nothing
      // to read for now.
      if (ready > 0) std::this_thread::sleep_for(std::chrono::milliseconds(quiet_turn_ms));
      std::lock_guard<std::mutex> lock(mutex_);
      ++quiet_turns_;
      quiet_.notify_all();
      continue;
    }
    for (const bytes_t& body : decoder.feed(buffer, static_cast<std::size_t>(count))) {
      std::vector<bytes_t> frames;
      bool unplug = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        bus_.answer(body, frames);
        unplug = unplug_after_ >= 0 &&
                 bus_.panel().state().writes.size() >= static_cast<std::size_t>(unplug_after_);
      }
      write_frames(frames);
      if (unplug) {
        // The line is gone: nothing more is read or answered (a poll on -1
        // only waits).
        ::close(controller_);
        controller_ = -1;
        break;
      }
    }
  }
}

void simulated_adapter_t::write_frames(const std::vector<bytes_t>& frames) {
  // The whole answer in one write, as an adapter does that sends its frames
  // back to back: the tool may read several of them at once.
  bytes_t bytes;
  for (const bytes_t& frame : frames) {
    const bytes_t encoded = encode_frame(frame);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(controller_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // no one on the line: the answer is lost, as on a real one
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace velmar_sim
