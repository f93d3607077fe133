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

constexpr std::uint8_t welcome = 0x23;
constexpr std::uint8_t no_more_nodes = 0x21;
constexpr std::uint8_t write_connection = 0x63;
constexpr std::uint8_t domain_code = 0x64;
constexpr std::uint8_t explicit_code = 0x65;
constexpr std::uint8_t find_code = 0x66;
constexpr std::uint8_t update_code = 0x75;

// How long the serving thread looks at a quiet line before it counts a turn.
constexpr int quiet_turn_ms = 10;

void append_text(bytes_t& out, const std::string& text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

void append_id(bytes_t& out, const neuron_id_t& id) { out.insert(out.end(), id.begin(), id.end()); }

bool same_id(const bytes_t& body, std::size_t offset, const neuron_id_t& id) {
  return body.size() >= offset + id.size() && std::equal(id.begin(), id.end(), body.begin() + offset);
}

// The length byte is the number of bytes after it.
bytes_t with_length(std::uint8_t command, const bytes_t& data) {
  bytes_t body{command, static_cast<std::uint8_t>(data.size())};
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

bytes_t find_reply(const std::string& program_id, const neuron_id_t& id, std::uint8_t subnet,
                   std::uint8_t node) {
  bytes_t data;
  append_text(data, program_id, 8);
  append_id(data, id);
  data.push_back(0x04);  // state: configured
  data.push_back(subnet);
  data.push_back(node);
  return with_length(find_code, data);
}

}  // namespace

simulated_adapter_t::simulated_adapter_t(adapter_setup_t adapter, panel_setup_t panel)
    : adapter_(std::move(adapter)), panel_(std::move(panel)) {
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
  nodes_.push_back(node);
}

void simulated_adapter_t::change_panel(const std::function<void(simulated_panel_t&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  change(panel_);
}

panel_state_t simulated_adapter_t::panel_state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return panel_.state();
}

void simulated_adapter_t::unplug_after_writes(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  unplug_after_ = count;
}

std::uint8_t simulated_adapter_t::domain() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return adapter_.domain;
}

std::vector<bytes_t> simulated_adapter_t::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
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
        received_.push_back(body);
        answer(body, frames);
        unplug =
            unplug_after_ >= 0 && panel_.state().writes.size() >= static_cast<std::size_t>(unplug_after_);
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

void simulated_adapter_t::answer(const bytes_t& body, std::vector<bytes_t>& frames) {
  if (body.size() < 2) return;
  const neuron_id_t& panel_id = panel_.setup().neuron_id;
  switch (body[0]) {
    case update_code:  // 0x02: the welcome request
      if (body.size() >= 3 && body[2] == 0x02 && adapter_.answer_welcome) {
        bytes_t data;
        append_text(data, adapter_.program_id, 8);
        data.push_back(1);    // configured
        data.push_back(1);    // subnet
        data.push_back(126);  // node
        data.push_back(adapter_.domain_length);
        for (std::size_t i = 0; i < adapter_.domain_length; ++i) data.push_back(i == 0 ? adapter_.domain : 0);
        frames.push_back(with_length(welcome, data));
      }
      break;

    case find_code: {
      std::uint8_t count = 0;
      if (adapter_.domain_length > 0) {
        const panel_state_t& panel = panel_.state();
        if (panel.domain == adapter_.domain) {
          frames.push_back(find_reply(panel_.setup().program_id, panel_id, panel.subnet, panel.node));
          ++count;
        }
        for (const bus_node_t& node : nodes_)
          if (node.domain == adapter_.domain) {
            frames.push_back(find_reply(node.program_id, node.neuron_id, node.subnet, node.node));
            ++count;
          }
      }
      if (adapter_.end_searches) frames.push_back(with_length(no_more_nodes, {count}));
      break;
    }

    case domain_code:  // length 4: subnet, node, domain length, domain id
      if (body.size() >= 6) {
        adapter_.domain_length = body[4];
        adapter_.domain = body[5];
      }
      break;

    case write_connection: {  // 0x22, 01 00 01, code, target id, payload
      if (body.size() < 12 || !same_id(body, 6, panel_id)) break;
      std::vector<bytes_t> answers;
      panel_.on_connection_message(body[5], bytes_t(body.begin() + 12, body.end()), answers);
      for (const bytes_t& message : answers) {
        bytes_t data{0x01, 0x00, 0x01, message.at(0)};
        append_id(data, panel_id);
        data.insert(data.end(), message.begin() + 1, message.end());
        frames.push_back(with_length(update_code, data));
      }
      break;
    }

    case explicit_code: {  // length, target id, 0x01, code, payload
      if (body.size() < 10 || !same_id(body, 2, panel_id)) break;
      std::optional<bytes_t> response =
          panel_.on_explicit_message(body[9], bytes_t(body.begin() + 10, body.end()));
      if (!response) break;
      bytes_t data;
      append_id(data, panel_id);
      data.push_back(1);  // status: the node responded
      data.insert(data.end(), response->begin(), response->end());
      frames.push_back(with_length(explicit_code, data));
      break;
    }

    default:
      break;
  }
}

}  // namespace velmar_sim
