// The session trace: a time-stamped record of every block the LON networks
// write to the bus interface and of every complete reply they receive, kept
// for the whole run and saved as text on request, so that a session can be
// studied or played back later (SessionReplay.h reads the same format).
//
// Trace file: one line per entry, in entry order, each
//   "0 " <seconds, "%g"> " " ("read:" | "write:") " " <lower-case hex> CR LF
// for example "0 0.125 write: 8266008366".
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/GuiThread.h"

namespace details {

// Direction of a traced block.
inline constexpr std::uint8_t kTraceWrite = 0;  // bytes sent to the bus interface
inline constexpr std::uint8_t kTraceRead = 1;   // bytes received from it

// One traced block.
struct trace_data_t {
  double time = 0;             // seconds from the trace's start
  std::uint8_t direction = 0;  // kTraceRead or kTraceWrite
  std::string bytes;           // the block as it went over the line
};

// A session trace. Times come from the GUI-thread services' clock (virtual in
// tests). Appends and saves may come from any thread.
class session_trace_t {
 public:
  // Starts the trace now: the first entry's time is measured from here.
  session_trace_t();

  // Appends `bytes` with `direction` and the seconds since the start.
  void Append(std::uint8_t direction, const std::string& bytes);
  // Writes every entry, one line each, to `fileName` (created or truncated),
  // readable and writable by its owner only (mode 0600). False when the file
  // cannot be opened or written; the trace is unchanged.
  bool Save(const std::string& fileName) const;
  // The whole trace as the text Save writes.
  std::string Text() const;
  // A copy of the entries, oldest first.
  std::vector<trace_data_t> Entries() const;

 private:
  mutable std::mutex mutex_;
  GuiThreadServices::Millis start_;
  std::vector<trace_data_t> entries_;
};

// The process-wide trace, made at its first use (the first traced block or
// the first save, so the first entry's time is close to 0) and kept to the
// end of the program.
session_trace_t& SessionTrace();

// One trace-file line for `entry`, line end included.
std::string FormatTraceLine(const trace_data_t& entry);

}  // namespace details

// Appends a block to the process-wide trace (direction as in details).
void AppendSessionTrace(std::uint8_t direction, const std::string& bytes);
// Saves the process-wide trace to `fileName`; false when it cannot be written.
bool SaveSessionTrace(const std::string& fileName);
// Makes every LON network record its traffic into the process-wide trace.
// The program calls it once at start-up.
void InstallSessionTrace();

// The digits of `value` in `radix` (2 to 36; any other radix counts as 10),
// at least `minDigits` of them with leading zeros; digits 0-9 then a-z. A
// negative value is written as "-" and the digits of its magnitude.
// FormatInRadix(5, 2, 16) is "05", FormatInRadix(256, 2, 16) is "100".
std::string FormatInRadix(int value, int minDigits, int radix);

// `bytes` as two lower-case hexadecimal digits each, no separator; with
// `withText`, followed by "(", each byte as itself when it is an ASCII letter
// or digit and "." otherwise, and ")".
std::string HexDump(const std::string& bytes, bool withText);
