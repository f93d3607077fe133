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

namespace {

constexpr int end_of_file = std::char_traits<char>::eof();

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

bool trace_record_reader_t::next(trace_record_t& record) {
  std::streambuf& in = *in_.rdbuf();
  // 1. A record starts on a line whose first character is not blank; other
  //    lines are passed over to their end.
  for (;;) {
    const int c = in.sgetc();
    if (c == end_of_file) return false;
    if (c == '\r' || c == '\n') {
      in.sbumpc();
    } else if (c == ' ' || c == '\t') {
      for (int skipped = in.sbumpc(); skipped != end_of_file && skipped != '\n'; skipped = in.sbumpc()) {
      }
    } else {
      break;
    }
  }

  // 2. The time: digits, ":" (minutes to seconds) and "." (the fraction).
  double time = 0.0, scale = 0.1;
  bool fraction = false;
  for (int c = in.sgetc(); is_digit(c) || c == ':' || c == '.'; c = in.snextc()) {
    if (c == ':') {
      time *= 0.6;
    } else if (c == '.') {
      fraction = true;
    } else if (fraction) {
      time += (c - '0') * scale;
      scale /= 10.0;
    } else {
      time = time * 10.0 + (c - '0');
    }
  }
  if (in.sgetc() == end_of_file) return false;  // the time ran into the end of the file

  // 3. The direction: "(" followed by r or w, found across lines if need be.
  char direction = 0;
  for (int c = in.sbumpc(); c != end_of_file; c = in.sbumpc()) {
    const int after = in.sgetc();
    if (c == '(' && (after == 'r' || after == 'w')) {
      direction = static_cast<char>(after);
      in.sbumpc();
      break;
    }
  }
  if (direction == 0) return false;  // the direction ran into the end of the file
  for (int c = in.sgetc(); c == ')' || c == ' ' || c == 'r' || c == 'w' || c == '\t'; c = in.snextc()) {
  }

  // 4. The bytes, up to the first place without two hex digits; a byte
  //    counts only when a character follows it. The character that ends
  //    the list is taken: the next record begins after it.
  record = trace_record_t{};
  record.direction = direction;
  record.time = time;
  std::size_t bytes = 0;
  for (;;) {
    int c = in.sgetc();
    while (c == ' ' || c == '\t') c = in.snextc();
    if (c == end_of_file) break;
    const int high = stdext::hex_value(static_cast<char>(in.sbumpc()));
    if (high < 0 || in.sgetc() == end_of_file) break;
    const int low = stdext::hex_value(static_cast<char>(in.sbumpc()));
    if (low < 0 || in.sgetc() == end_of_file) break;
    if (bytes++ < max_record_bytes) record.bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return true;
}

std::vector<trace_record_t> read_trace_records(std::istream& in) {
  std::vector<trace_record_t> records;
  trace_record_reader_t reader(in);
  for (trace_record_t record; reader.next(record);) records.push_back(std::move(record));
  return records;
}

// What the replay thread shares with the layer (see protocol_rs232_t for
// why the thread holds it by itself). The trace is read under the mutex,
// one record ahead of what has been taken.
struct protocol_textdriven_t::replay_t {
  std::mutex mutex;
  std::condition_variable changed;
  std::unique_ptr<std::istream> stream;
  std::optional<trace_record_reader_t> reader;
  std::optional<trace_record_t> front;  // the next record, once read
  bool ended = false;                   // no record is left
  double last_time = 0.0;
  int speed = 1;
  pacer_t pacer;
  bool stopping = false;
  bool upper_linked = false;  // a layer above takes what is replayed

  // Whether a record is left; reads it when it is not read yet.
  bool has_front() {
    if (!front && !ended) {
      trace_record_t record;
      if (reader->next(record))
        front = std::move(record);
      else
        ended = true;
    }
    return front.has_value();
  }
  // Drops every record left.
  void end() {
    front.reset();
    ended = true;
  }

  // A real pause that ends early when the layer goes.
  void wait(unsigned ms) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }
};

protocol_textdriven_t::protocol_textdriven_t(std::unique_ptr<std::istream> trace, int speed, pacer_t pacer)
    : replay_(std::make_shared<replay_t>()) {
  if (speed < 1) stdext::raise_error(stdext::translate(L"The replay speed must be at least 1"));
  replay_->stream = std::move(trace);
  replay_->reader.emplace(*replay_->stream);
  replay_->speed = speed;
  replay_->pacer = std::move(pacer);
  thread_ = std::thread(&protocol_textdriven_t::replay_loop, replay_, links());
}

protocol_textdriven_t::~protocol_textdriven_t() {
  {
    std::lock_guard<std::mutex> lock(replay_->mutex);
    replay_->end();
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
      replay->changed.wait(lock, [&replay] { return replay->upper_linked || replay->stopping; });
      if (replay->stopping) return;
      // Wait at a recorded write until the tool has sent it.
      while (replay->has_front() && replay->front->direction == 'w') replay->changed.wait(lock);
      if (!replay->has_front()) return;
      bytes = replay->front->bytes;
      time = replay->front->time;
      last_time = replay->last_time;
      replay->front.reset();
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

void protocol_textdriven_t::set_upper(std::unique_ptr<channel_t> channel) {
  protocol_base_t::set_upper(std::move(channel));
  {
    std::lock_guard<std::mutex> lock(replay_->mutex);
    replay_->upper_linked = true;
  }
  replay_->changed.notify_all();
}

void protocol_textdriven_t::send(const packet_t& packet) {
  {
    std::lock_guard<std::mutex> lock(replay_->mutex);
    bool matched = false;
    while (!matched && replay_->has_front()) {
      const trace_record_t& record = *replay_->front;
      matched = record.direction == 'w' && record.bytes == packet;
      replay_->last_time = record.time;
      replay_->front.reset();
    }
  }
  replay_->changed.notify_all();
}

}  // namespace details
}  // namespace net
