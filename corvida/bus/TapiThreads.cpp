// The modem line's threads, its result codes and its traces.
#include "corvida/bus/TapiThreads.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/DebugOutput.h"
#include "platform/SystemError.h"

namespace {

// Runs a modem port on three threads and turns the modem's bytes into replies, call states and
// call data. The threads share one TTapiLine: a stop flag, an eventfd that breaks into poll, and a
// write queue under a mutex. The reader passes each block to OnBytes, the writer empties the
// queue, and the line-state thread polls the status lines. TModemCallState::Feed takes received
// bytes, splits them into lines through TModemReplyReader while no call is up, and hands them
// through as data once connected. When the reader ends, it sets the stop flag for the others.
constexpr int kBlockSize = 512;
constexpr int kLineStatePollMs = 10;
// The count must exceed this, so the lamp check comes on the 11th pass, about 110 ms at 10 ms a
// wait.
constexpr int kLampIdleWaits = 10;
// How long a write may wait for room in the port's buffer.
constexpr int kWriteWaitMs = 2000;

void TraceStarted(const char* thread) {
  char text[80];
  std::snprintf(text, sizeof text, "%s thread started (Id=%08x)", thread,
                static_cast<unsigned>(::syscall(SYS_gettid)));
  TapiTrace(text);
}

// Reading an eventfd returns its count and sets it back to zero, so several rings are answered by
// one read. Left unread, it would stay readable and the reader's poll would return at once, again
// and again.
void DrainWake(int wake) {
  std::uint64_t count;
  ssize_t got = ::read(wake, &count, sizeof count);
  (void)got;
}

// Writes all of `bytes`; false when the line refused them. `done` counts
// what was written.
bool WriteAll(int fd, const std::string& bytes, std::size_t& done) {
  done = 0;
  while (done < bytes.size()) {
    // The port may take only part of the bytes; `done` moves on by that part and the loop offers
    // the rest.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd out = {fd, POLLOUT, 0};
      // The limit holds for each wait, not for the whole request: a slow port that keeps making
      // room may take much longer in total. A timeout, or an error without POLLOUT, ends the write
      // as failed.
      if (::poll(&out, 1, kWriteWaitMs) > 0 && (out.revents & POLLOUT) != 0) continue;
    }
    return false;
  }
  return true;
}

}  // namespace

void TTapiLine::Stop() {
  // The flag is set before the mutex is taken and released. A writer that tested the flag just
  // before is asleep by then, so the notify reaches it; without the lock the notify could fall
  // between its test and its sleep.
  stop.store(true);
  { std::lock_guard<std::mutex> lock(mutex); }
  writeQueued.notify_all();
  finished.notify_all();
  Wake();
}

void TTapiLine::Wake() {
  // An eventfd takes 8-byte values and adds them to its counter, hence the 64-bit one.
  std::uint64_t one = 1;
  ssize_t written = ::write(wake, &one, sizeof one);
  (void)written;  // a doorbell: a full counter still rings
}

// Only the condition variable is signalled, since the writer does not poll the eventfd. Requests
// go out in the order they were queued.
void TTapiLine::QueueWrite(std::uint64_t id, std::string bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    writes.emplace_back(id, std::move(bytes));
  }
  writeQueued.notify_all();
}

void TapiTrace(const std::string& text) {
  if (!DebugOutputEnabled()) return;
  DebugOutput(text.substr(0, 512).c_str());
}

void RunTapiThread(TTapiLine& line) {
  TraceStarted("TapiThread");
  // -1 means no reading yet: the first one only sets the base for comparison and reports no event.
  int lastBits = -1;
  int waits = 0;
  while (!line.stop.load()) {
    pollfd wake = {line.wake, POLLIN, 0};
    const int ready = ::poll(&wake, 1, kLineStatePollMs);
    // An interrupted poll is no failure; it goes on below as if the wait had timed out.
    if (ready < 0 && errno != EINTR) {
      TapiTrace("TTapiThread: error in poll: " + FormatSystemError(static_cast<unsigned long>(errno)));
      line.Stop();
      break;
    }
    if (ready > 0) continue;  // a doorbell: look at the stop flag again
    int bits = 0;
    // A port without status lines (a pseudo-terminal) reports nothing here.
    if (::ioctl(line.fd, TIOCMGET, &bits) == 0) {
      bits &= TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
      if (lastBits >= 0 && bits != lastBits) {
        // XOR leaves just the lines that differ. If CTS and carrier both changed, events becomes
        // 0x08 | 0x20 = 0x28, reported in one call together with the carrier's present level.
        const int changed = bits ^ lastBits;
        unsigned events = 0;
        if (changed & TIOCM_CTS) events |= kLineEventCts;
        if (changed & TIOCM_DSR) events |= kLineEventDsr;
        if (changed & TIOCM_CAR) events |= kLineEventRlsd;
        line.OnLineState(events, (bits & TIOCM_CAR) != 0);
      }
      lastBits = bits;
    }
    if (++waits > kLampIdleWaits) {
      waits = 0;
      // The exchange reads and clears the flag in one step, so a lamp lit at the same moment is
      // either handled now or found at the next check.
      if (line.lampsLit.exchange(false)) line.OnLampsIdle();
    }
  }
}

void RunReaderThread(TTapiLine& line) {
  TraceStarted("ReaderThread");
  char buffer[kBlockSize];
  int error = 0;
  while (!line.stop.load()) {
    pollfd fds[2] = {{line.wake, POLLIN, 0}, {line.fd, POLLIN, 0}};
    // There is no timeout, so a quiet line holds the thread here until the doorbell rings; setting
    // the stop flag alone would not end it.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (fds[0].revents != 0) {
      DrainWake(line.wake);
      continue;
    }
    // Input is looked at before a hang-up, so bytes still buffered when the line drops are
    // delivered before the loss is reported.
    if ((fds[1].revents & POLLIN) != 0) {
      // Raised before the read and lowered only after OnBytes returns, so no bytes are in hand
      // while the flag is down.
      line.reading.store(true);
      ssize_t n = ::read(line.fd, buffer, sizeof buffer);
      if (n > 0) {
        line.bytesRead += static_cast<std::uint64_t>(n);
        line.OnBytes(std::string(buffer, static_cast<std::size_t>(n)));
        line.reading.store(false);
        continue;
      }
      line.reading.store(false);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // A read of 0 bytes is the end of the line and has no errno, so it is reported as error 0.
      error = n < 0 ? errno : 0;
      line.OnLineLost(error);
      break;
    }
    if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      line.OnLineLost(0);
      break;
    }
  }
  // A reader that stops makes the other two stop as well.
  line.stop.store(true);
  line.writeQueued.notify_all();
  char text[80];
  std::snprintf(text, sizeof text, "ReaderThread: thread terminated; LastError=%d", error);
  TapiTrace(text);
}

void RunWriterThread(TTapiLine& line) {
  TraceStarted("WriterThread");
  for (;;) {
    std::pair<std::uint64_t, std::string> request;
    {
      std::unique_lock<std::mutex> lock(line.mutex);
      line.writeQueued.wait(lock, [&line] { return line.stop.load() || !line.writes.empty(); });
      // What was queued before the stop still goes out: a hang-up's escape
      // and command are queued just before the port closes.
      if (line.writes.empty()) return;
      // The request is moved out so that the slow write runs without the mutex and QueueWrite need
      // not wait for the port.
      request = std::move(line.writes.front());
      line.writes.pop_front();
      // Set under the same lock as the pop: whoever holds the mutex sees the request either in the
      // queue or flagged as being written.
      line.writing.store(true);
    }
    // Counted before they go, so that no byte is on its way uncounted.
    line.bytesWritten += request.second.size();
    std::size_t done = 0;
    const bool written = WriteAll(line.fd, request.second, done);
    // Takes back what did not go out: of 100 bytes with 60 written, 100 were added and 40 are
    // subtracted here.
    line.bytesWritten -= request.second.size() - done;
    if (!written) {
      TapiTrace("HandleWriteRequest: write failed: " + FormatSystemError(static_cast<unsigned long>(errno)));
    }
    {
      std::lock_guard<std::mutex> lock(line.mutex);
      line.finishedId = request.first;
      line.finishedOk = written;
    }
    line.finished.notify_all();
    line.OnWriteDone(request.first, written);
    // Lowered last, after OnWriteDone, so a clear flag means the end of the request has been
    // handed on too.
    line.writing.store(false);
  }
}

TModemResult ClassifyModemResult(const std::string& line) {
  static const struct {
    const char* text;
    TModemResult result;
  } kResults[] = {
      {"OK", TModemResult::Ok},
      {"CONNECT", TModemResult::Connect},
      {"RING", TModemResult::Ring},
      {"ERROR", TModemResult::Error},
      {"NO CARRIER", TModemResult::Disconnected},
      {"NO DIALTONE", TModemResult::Disconnected},
      {"NO DIAL TONE", TModemResult::Disconnected},
      {"BUSY", TModemResult::Disconnected},
      {"NO ANSWER", TModemResult::Disconnected},
      {"DELAYED", TModemResult::Disconnected},
      {"BLACKLISTED", TModemResult::Disconnected},
  };
  // The text must match wholly or be followed by a blank: "CONNECT 19200" is Connect, while
  // "CONNECTED" gives None. Case counts.
  for (const auto& entry : kResults) {
    const std::string text = entry.text;
    if (line == text ||
        (line.size() > text.size() && line.compare(0, text.size(), text) == 0 && line[text.size()] == ' ')) {
      return entry.result;
    }
  }
  return TModemResult::None;
}

std::string TModemReplyReader::Feed(const std::string& bytes,
                                    const std::function<bool(const std::string& line)>& line) {
  text_ += bytes;
  for (;;) {
    // The flag outlives the call, so a CR LF pair split over two blocks still ends one line. An
    // empty block leaves it set.
    if (skipLineFeed_ && !text_.empty()) {
      if (text_[0] == '\n') text_.erase(0, 1);
      skipLineFeed_ = false;
    }
    const std::size_t end = text_.find_first_of("\r\n");
    if (end == std::string::npos) break;
    const std::string ended = text_.substr(0, end);
    skipLineFeed_ = text_[end] == '\r';
    text_.erase(0, end + 1);
    // For "\r\nCONNECT 9600\r\nab" the empty first line is skipped, "CONNECT 9600" goes to the
    // callback, and if that answers false, "ab" is returned.
    if (ended.empty() || line(ended)) continue;
    // What follows the connect message on the line is the call's data; a
    // line feed after its CR is still owed only when nothing followed it.
    if (skipLineFeed_ && !text_.empty()) {
      if (text_[0] == '\n') text_.erase(0, 1);
      skipLineFeed_ = false;
    }
    std::string data;
    data.swap(text_);
    return data;
  }
  if (text_.size() > kMaxText) text_.erase(0, text_.size() - kMaxText);
  return {};
}

void TModemReplyReader::Clear() {
  text_.clear();
  skipLineFeed_ = false;
}

bool NextBlinkStep(std::uint32_t& word) {
  const bool on = (word & 1u) != 0;
  const std::uint32_t before = word;
  word >>= 1;
  // A word of 0 or 1 has no set bits left after the shift, so the pattern is reloaded. Its low
  // byte 0xA0 gives five steps off, then on, off, on.
  if (before < 2) word = 0x5050A0A0u;
  return on;
}

std::string TModemCallState::Feed(const std::string& bytes) {
  if (Connected && !HangingUp) {
    // Only the first byte after the CONNECT line can be the owed line feed; a later one is data.
    if (lineFeedOwed_ && !bytes.empty()) {
      lineFeedOwed_ = false;
      if (bytes[0] == '\n') return bytes.substr(1);
    }
    return bytes;
  }
  std::string data = Replies.Feed(bytes, [this](const std::string& line) {
    HandleResultLine(line);
    // Answering false at the connect stops the line splitting, so call data is not taken for
    // replies.
    return !(Connected && !HangingUp);
  });
  // A CONNECT line whose CR ended the block: its line feed comes next.
  lineFeedOwed_ = Connected && !HangingUp && data.empty() && Replies.LineFeedOwed();
  return data;
}

void TModemCallState::BeginDial() {
  Dialling = true;
  CallStateSignal = 0;
  dialEnded_ = false;
  lineFeedOwed_ = false;
}

void TModemCallState::HandleResultLine(const std::string& line) {
  const TModemResult result = ClassifyModemResult(line);
  TapiTrace("TAPI info: got message " + line);
  if (Dialling) {
    // A modem that ended the dial is in command mode: a CONNECT after its
    // BUSY or NO CARRIER connects nothing.
    if (dialEnded_) return;
    if (result == TModemResult::Connect) {
      LastResult = line;
      Connected = true;
      CallStateSignal = 0x100;
      dialEnded_ = true;
    } else if (result == TModemResult::Disconnected || result == TModemResult::Error) {
      LastResult = line;
      CallStateSignal = 0x4000;
      dialEnded_ = true;
    }
    // During a dial, other lines such as OK or RING change nothing, and no line reaches Result.
    return;
  }
  // Outside a dial, RING and unknown text answer no command, so Result stays as it was.
  if (result == TModemResult::None || result == TModemResult::Ring) return;
  if (result != TModemResult::Ok) LastResult = line;
  Result = result;
}
