// Trace replay transport of the bus stack, and the reader of its trace
// files.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>

#include "net/protocol_transports.h"
#include "stdext/message.h"
#include "stdext/text.h"

namespace net {
namespace details {

std::vector<trace_record_t> read_trace_records(std::istream& in) {
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t n = text.size();
  std::vector<trace_record_t> records;
  std::size_t pos = 0;
  for (;;) {
    // 1. A record starts on a line whose first character is not blank; other
    //    lines are passed over to their end.
    while (pos < n) {
      char c = text[pos];
      if (c == '\r' || c == '\n') {
        ++pos;
      } else if (c == ' ' || c == '\t') {
        std::size_t end = text.find('\n', pos);
        pos = end == std::string::npos ? n : end + 1;
      } else {
        break;
      }
    }
    if (pos >= n) break;

    // 2. The time: digits, ":" (minutes to seconds) and "." (the fraction).
    double time = 0.0, scale = 0.1;
    bool fraction = false;
    while (pos < n) {
      char c = text[pos];
      if (c >= '0' && c <= '9') {
        if (fraction) {
          time += (c - '0') * scale;
          scale /= 10.0;
        } else {
          time = time * 10.0 + (c - '0');
        }
      } else if (c == ':') {
        time *= 0.6;
      } else if (c == '.') {
        fraction = true;
      } else {
        break;
      }
      ++pos;
    }
    if (pos >= n) break;  // the time ran into the end of the file

    // 3. The direction: "(" followed by r or w, found across lines if need be.
    char direction = 0;
    while (pos + 1 < n) {
      if (text[pos] == '(' && (text[pos + 1] == 'r' || text[pos + 1] == 'w')) {
        direction = text[pos + 1];
        pos += 2;
        break;
      }
      ++pos;
    }
    if (direction == 0) break;  // the direction ran into the end of the file
    while (pos < n && (text[pos] == ')' || text[pos] == ' ' || text[pos] == 'r' || text[pos] == 'w' ||
                       text[pos] == '\t'))
      ++pos;

    // 4. The bytes, up to the first place without two hex digits; a byte
    //    counts only when a character follows it.
    trace_record_t record;
    record.direction = direction;
    record.time = time;
    for (;;) {
      while (pos < n && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
      if (pos >= n) break;
      int high = stdext::hex_value(text[pos++]);
      if (high < 0 || pos >= n) break;
      int low = stdext::hex_value(text[pos++]);
      if (low < 0 || pos >= n) break;
      record.bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    // 5. The next record begins after the character that ended the list.
    records.push_back(std::move(record));
  }
  return records;
}

// What the replay thread shares with the layer (see protocol_rs232_t for
// why the thread holds it by itself).
struct protocol_textdriven_t::replay_t {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<trace_record_t> records;
  double last_time = 0.0;
  int speed = 1;
  pacer_t pacer;
  bool stopping = false;

  // A real pause that ends early when the layer goes.
  void wait(unsigned ms) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }
};

protocol_textdriven_t::protocol_textdriven_t(std::istream& trace, int speed, pacer_t pacer)
    : replay_(std::make_shared<replay_t>()) {
  if (speed < 1) stdext::raise_error(stdext::translate(L"The replay speed must be at least 1"));
  std::vector<trace_record_t> records = read_trace_records(trace);
  replay_->records.assign(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
  replay_->speed = speed;
  replay_->pacer = std::move(pacer);
  thread_ = std::thread(&protocol_textdriven_t::replay_loop, replay_, links());
}

protocol_textdriven_t::~protocol_textdriven_t() {
  {
    std::lock_guard<std::mutex> lock(replay_->mutex);
    replay_->records.clear();
    replay_->stopping = true;
  }
  replay_->changed.notify_all();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void protocol_textdriven_t::replay_loop(std::shared_ptr<replay_t> replay,
                                        std::shared_ptr<layer_links_t> links) {
  for (;;) {
    packet_t bytes;
    double time, last_time;
    {
      std::unique_lock<std::mutex> lock(replay->mutex);
      // Wait at a recorded write until the tool has sent it.
      while (!replay->records.empty() && replay->records.front().direction == 'w') replay->changed.wait(lock);
      if (replay->records.empty()) return;
      bytes = replay->records.front().bytes;
      time = replay->records.front().time;
      last_time = replay->last_time;
      replay->records.pop_front();
    }
    if (last_time + 0.0001 < time) {
      double ms = (time - last_time) * 1000.0 + 0.5;
      unsigned delay = ms >= max_delay_ms ? max_delay_ms : static_cast<unsigned>(ms);
      delay /= static_cast<unsigned>(replay->speed);
      if (replay->pacer)
        replay->pacer(delay);
      else
        replay->wait(delay);
    }
    {
      std::lock_guard<std::mutex> lock(replay->mutex);
      if (replay->stopping) return;
      replay->last_time = time;
    }
    links->deliver_up(bytes);
  }
}

void protocol_textdriven_t::send(const packet_t& packet) {
  {
    std::lock_guard<std::mutex> lock(replay_->mutex);
    bool matched = false;
    while (!replay_->records.empty() && !matched) {
      const trace_record_t& record = replay_->records.front();
      matched = record.direction == 'w' && record.bytes == packet;
      replay_->last_time = record.time;
      replay_->records.pop_front();
    }
  }
  replay_->changed.notify_all();
}

}  // namespace details
}  // namespace net
