// The session trace: recording, the trace-file text and the dump helpers.
#include "corvida/bus/SessionTrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "corvida/bus/networks/lon/LonNetwork.h"

namespace details {

// Records the session's traffic in memory and writes it out as text that the session replay can
// read. InstallSessionTrace hooks the recorder up, Append stamps each block with the seconds since
// the trace object was made, which happens at its first use, and Save formats all entries and
// writes them. One mutex guards the entries. The number and hex formatting helpers at the end keep
// no state.
session_trace_t::session_trace_t() : start_(Gui().Now()) {}

void session_trace_t::Append(std::uint8_t direction, const std::string& bytes) {
  // Read before the lock, so waiting for the mutex does not delay the stamp; entries from two
  // threads may then stand slightly out of time order.
  const GuiThreadServices::Millis now = Gui().Now();
  std::lock_guard<std::mutex> lock(mutex_);
  trace_data_t entry;
  entry.time = static_cast<double>((now - start_).count()) / 1000.0;
  entry.direction = direction;
  entry.bytes = bytes;
  entries_.push_back(std::move(entry));
}

std::string session_trace_t::Text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  for (const trace_data_t& entry : entries_) text += FormatTraceLine(entry);
  return text;
}

bool session_trace_t::Save(const std::string& fileName) const {
  // Text releases the mutex before the file is touched, so a slow disk does not hold up Append.
  const std::string text = Text();
  // The trace holds every byte, codes included: only the owner may read it,
  // also when an older, wider readable file is overwritten.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  std::size_t written = 0;
  while (ok && written < text.size()) {
    // A write may take only part of the data; the loop continues from `written`.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure, otherwise the loop might never end.
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  // close comes first in the condition so that it runs even after a failed write; its own error
  // also makes the save fail.
  return ::close(fd) == 0 && ok;
}

std::vector<trace_data_t> session_trace_t::Entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

session_trace_t& SessionTrace() {
  // Never destroyed: a late append during the program's exit finds it alive.
  static session_trace_t* trace = new session_trace_t();
  return *trace;
}

std::string FormatTraceLine(const trace_data_t& entry) {
  char time[64];
  // "%g" keeps six significant digits: 1234.567 s is written as 1234.57.
  std::snprintf(time, sizeof time, "%g", entry.time);
  std::string line = "0 ";
  line += time;
  line += entry.direction == kTraceRead ? " read: " : " write: ";
  line += HexDump(entry.bytes, false);
  line += "\r\n";
  return line;
}

}  // namespace details

void AppendSessionTrace(std::uint8_t direction, const std::string& bytes) {
  details::SessionTrace().Append(direction, bytes);
}

bool SaveSessionTrace(const std::string& fileName) { return details::SessionTrace().Save(fileName); }

void InstallSessionTrace() {
  SetSessionTraceRecorder(
      [](std::uint8_t direction, const std::string& bytes) { AppendSessionTrace(direction, bytes); });
}

std::string FormatInRadix(int value, int minDigits, int radix) {
  if (radix < 2 || radix > 36) radix = 10;
  unsigned int magnitude = static_cast<unsigned int>(value);
  // Negated as unsigned, because the lowest int has no positive int counterpart.
  if (value < 0) magnitude = 0u - magnitude;
  std::string digits;
  // Runs at least once, so 0 gives "0" and not an empty text.
  do {
    unsigned int digit = magnitude % static_cast<unsigned int>(radix);
    digits.insert(digits.begin(), static_cast<char>(digit < 10 ? '0' + digit : 'a' + (digit - 10)));
    magnitude /= static_cast<unsigned int>(radix);
  } while (magnitude != 0);
  // The sign is added after the padding and not counted: -5 with three digits in radix 10 gives
  // "-005".
  if (minDigits > static_cast<int>(digits.size())) {
    digits.insert(digits.begin(), static_cast<std::size_t>(minDigits) - digits.size(), '0');
  }
  if (value < 0) digits.insert(digits.begin(), '-');
  return digits;
}

std::string HexDump(const std::string& bytes, bool withText) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * (withText ? 3 : 2) + 2);
  for (char c : bytes) {
    // Without the unsigned conversion, a byte from 0x80 up could be negative and index outside
    // kDigits.
    unsigned char b = static_cast<unsigned char>(c);
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  if (withText) {
    text.push_back('(');
    for (char c : bytes) {
      // Other bytes appear as ".", so 0x41 0x0a is dumped as "410a(A.)" and the dump stays on one
      // line.
      bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      text.push_back(alnum ? c : '.');
    }
    text.push_back(')');
  }
  return text;
}
