// The session replay channel: the trace-file loader and the timed playback.
#include "corvida/bus/SessionReplay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

#include "corvida/bus/SessionTrace.h"
#include "platform/Logger.h"

namespace details {

namespace {

// Plays a recorded session back, with the program's own writes as the cue. LoadSessionTraceFile
// reads the file and ParseSessionTrace turns its lines into the queue of blocks. Send drops blocks
// up to the next recorded write, consumes it and restarts the clock; PlayNext then puts the read
// behind it on a timer, and DeliverPlaying hands that block to the receivers and calls PlayNext
// again until a write or the end is reached. Reads recorded before the first write are therefore
// never delivered. A single process-wide pointer, cleared by the destructor, tells others which
// channel is replaying.
serial_data_emulator_t*& CurrentReplayChannel() {
  static serial_data_emulator_t* channel = nullptr;
  return channel;
}

// Playback never schedules further ahead than this (a damaged time must not
// overflow the timer arithmetic): about 11.5 days.
constexpr double kMaxDelayMs = 1e9;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// The fields are views into `line`, so they are valid only as long as the text behind it. Runs of
// blanks separate fields without producing empty ones.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// A field quoted for an error text: at most 40 characters, anything that is
// not printable ASCII shown as "?".
std::string Quoted(std::string_view field) {
  std::string text = "\"";
  for (std::size_t i = 0; i < field.size() && i < 40; ++i) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  if (field.size() > 40) text += "...";
  text += "\"";
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one entry line; "" on success (or when the line is not an entry,
// then `isEntry` is false), else what is wrong with it.
std::string ParseLine(std::string_view line, bool& isEntry, message_t& message) {
  std::vector<std::string_view> fields = SplitFields(line);
  // The third field alone decides: other lines are skipped without error, while a line that passes
  // here must satisfy every check below.
  isEntry = fields.size() >= 3 && (fields[2] == "read:" || fields[2] == "write:");
  if (!isEntry) return {};

  long long sequence = 0;
  // The number is only checked, not kept. The parse must end exactly at the field's end, so "12x"
  // is refused.
  auto [seqEnd, seqError] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), sequence);
  if (seqError != std::errc() || seqEnd != fields[0].data() + fields[0].size()) {
    return "the first field " + Quoted(fields[0]) + " is not an integer";
  }

  double time = 0;
  auto [timeEnd, timeError] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), time);
  // std::from_chars also accepts "inf" and "nan", which would spoil the delay arithmetic in
  // PlayNext.
  if (timeError != std::errc() || timeEnd != fields[1].data() + fields[1].size() || !std::isfinite(time)) {
    return "the time " + Quoted(fields[1]) + " is not a number";
  }

  std::string_view digits = fields.size() >= 4 ? fields[3] : std::string_view();
  // Drops the readable text a dump may carry: "4142(AB)" leaves "4142", which gives the bytes 0x41
  // 0x42. A missing fourth field gives an empty block.
  digits = digits.substr(0, digits.find('('));
  // The even length is also what keeps digits[i + 1] inside the field in the loop below.
  if (digits.size() % 2 != 0) return "the bytes " + Quoted(digits) + " have an odd number of digits";
  std::string bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    int high = HexValue(digits[i]);
    int low = HexValue(digits[i + 1]);
    if (high < 0 || low < 0) return "the bytes " + Quoted(digits) + " are not hexadecimal digits";
    bytes.push_back(static_cast<char>(high * 16 + low));
  }

  message.bytes = std::move(bytes);
  // Replay runs at three times the recorded speed: a block stamped 4.5 s is kept as 1.5 s.
  message.time = time * (1.0 / 3.0);
  message.kind = fields[2] == "read:" ? kReplayRead : kReplayWrite;
  return {};
}

// Needs debug output to be on; callers build `text` in either case.
void Trace(const std::string& text) {
  if (!DebugOutputEnabled()) return;
  logger_t<log_sink_ods_t> log;
  log << "EMULATOR: " << text;
}

}  // namespace

bool ParseSessionTrace(std::string_view text, std::vector<message_t>& messages, std::string& error) {
  messages.clear();
  error.clear();
  std::size_t pos = 0;
  int lineNumber = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Blank and skipped lines count too, so the number in an error matches what a text editor
    // shows.
    ++lineNumber;
    // CR LF is one line end; a lone CR or LF is one too.
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;

    bool isEntry = false;
    message_t message;
    std::string problem = ParseLine(line, isEntry, message);
    if (!problem.empty()) {
      // Entries before the bad line are dropped as well, so a caller never replays half a session.
      messages.clear();
      error = "Malformed session trace line " + std::to_string(lineNumber) + ": " + problem;
      return false;
    }
    if (isEntry) messages.push_back(std::move(message));
  }
  return true;
}

bool LoadSessionTraceFile(const std::string& fileName, std::vector<message_t>& messages, std::string& error) {
  messages.clear();
  // Opened without waiting (a pipe would block the open itself), and read
  // only when it is a regular file, at most one byte beyond the bound.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "Cannot open the session trace \"" + fileName + "\"";
    return false;
  }
  struct stat info {};
  std::string text;
  // Asks about the open descriptor, not the name, so the type checked belongs to the very file
  // that is read.
  bool read = ::fstat(fd, &info) == 0;
  if (read && !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = "The session trace \"" + fileName + "\" is not a file";
    return false;
  }
  char buffer[65536];
  // A file of exactly the limit passes the condition once more, reads 0 bytes and is accepted;
  // reading stops after the chunk that exceeds it.
  while (read && text.size() <= kMaxSessionTraceSize) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read = false;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!read) {
    error = "Cannot read the session trace \"" + fileName + "\"";
    return false;
  }
  if (text.size() > kMaxSessionTraceSize) {
    error = "The session trace \"" + fileName + "\" is larger than " +
            std::to_string(kMaxSessionTraceSize >> 20) + " MiB";
    return false;
  }
  if (!ParseSessionTrace(text, messages, error)) {
    error = "\"" + fileName + "\": " + error;
    return false;
  }
  return true;
}

serial_data_emulator_t* ReplayChannel() { return CurrentReplayChannel(); }
void SetReplayChannel(serial_data_emulator_t* channel) { CurrentReplayChannel() = channel; }

serial_data_emulator_t::serial_data_emulator_t(const std::string& fileName) {
  clockStart_ = Gui().Now();
  std::vector<message_t> messages;
  if (LoadSessionTraceFile(fileName, messages, loadError_)) {
    recorded_.assign(std::make_move_iterator(messages.begin()), std::make_move_iterator(messages.end()));
  } else {
    Trace(loadError_);
  }
  Initialised = true;
}

serial_data_emulator_t::~serial_data_emulator_t() {
  // Another channel may have been registered since; its registration must survive this
  // destruction.
  if (CurrentReplayChannel() == this) CurrentReplayChannel() = nullptr;
  // The timer's callback also checks the channel's alive token, so a timer
  // left in another back end can never reach the destroyed channel.
  if (timer_ != 0 && timerServices_ == &Gui()) Gui().StopTimer(timer_);
}

bool serial_data_emulator_t::HasSetupDialog() { return false; }
bool serial_data_emulator_t::SetConfiguration(const std::string&) { return true; }
bool serial_data_emulator_t::Connect() { return true; }
bool serial_data_emulator_t::IsEmulated() { return true; }
bool serial_data_emulator_t::Disconnect() { return true; }
bool serial_data_emulator_t::IsConnected() { return true; }

int serial_data_emulator_t::InputCount() {
  // The block already waiting on its timer has left the queue and is not counted here.
  if (recorded_.empty() || recorded_.front().kind != kReplayRead) return 0;
  return static_cast<int>(recorded_.front().bytes.size());
}

bool serial_data_emulator_t::Send(const std::uint8_t* data, int count) {
  std::string sent;
  // Null data or a count of zero or less is compared as an empty block, and still consumes a
  // recorded write.
  if (data != nullptr && count > 0)
    sent.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
  while (!recorded_.empty()) {
    message_t& next = recorded_.front();
    if (next.kind == kReplayWrite) {
      // Both time origins move together: the moment of this write and its recorded time. PlayNext
      // measures the following reads against the pair.
      clockStart_ = Gui().Now();
      lastWriteTime_ = next.time;
      if (next.bytes != sent) {
        Trace("Wrong message sent?" + HexDump(sent, false) + ", recorded = " + HexDump(next.bytes, false));
      }
      recorded_.pop_front();
      // Does nothing while an earlier read is still on its timer. That read is delivered as
      // scheduled, and the reads behind this write follow it.
      PlayNext();
      return true;
    }
    Trace("Discarding read message" + HexDump(next.bytes, false));
    recorded_.pop_front();
  }
  return false;
}

void serial_data_emulator_t::PlayNext() {
  // Only one read is on a timer at a time, which keeps the recorded order even when delays are
  // zero.
  if (playing_ || recorded_.empty() || recorded_.front().kind != kReplayRead) return;
  playingBlock_ = std::move(recorded_.front());
  recorded_.pop_front();
  playing_ = true;

  const double elapsed = static_cast<double>((Gui().Now() - clockStart_).count()) / 1000.0;
  // Subtracting the elapsed time keeps delays from adding up. With the write at 1.0 s and reads at
  // 1.5 s and 2.0 s, the first waits 500 ms; when it is delivered 0.5 s have passed, so the second
  // waits another 500 ms.
  double delayMs = (playingBlock_.time - lastWriteTime_ - elapsed) * 1000.0;
  // A read that is already overdue goes out with no delay, but still through the timer, not from
  // inside Send.
  if (!(delayMs > 0)) delayMs = 0;
  if (delayMs > kMaxDelayMs) delayMs = kMaxDelayMs;

  std::shared_ptr<const bool> alive = AliveToken();
  // The id has meaning only for the services that issued it, so the destructor compares this
  // before stopping the timer.
  timerServices_ = &Gui();
  timer_ = Gui().StartTimer(GuiThreadServices::Millis(std::llround(delayMs)), false, [this, alive] {
    if (!*alive) return;
    timer_ = 0;
    DeliverPlaying();
  });
}

void serial_data_emulator_t::DeliverPlaying() {
  // The block is moved to a local and `playing_` cleared before the receivers run, because a
  // receiver may call Send, which can schedule the next read into `playingBlock_`.
  message_t block = std::move(playingBlock_);
  playing_ = false;
  std::shared_ptr<const bool> alive = AliveToken();
  NotifyRx(reinterpret_cast<const std::uint8_t*>(block.bytes.data()), static_cast<int>(block.bytes.size()));
  // A receiver may have destroyed the channel; the token was copied beforehand so that this test
  // touches no member.
  if (!*alive) return;
  PlayNext();
}

}  // namespace details
