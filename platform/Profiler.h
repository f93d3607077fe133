// CHWProfile: a nested wall-clock profiler for developers. Code brackets a
// block with Enter and Leave (or a ProfileScope); the profiler counts how often
// each block ran and how long it ran without the time of profiled blocks nested
// inside it, corrected by the cost of entering and leaving that it measures on
// itself. Dump writes the report. Not thread-safe: GUI thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// One profiled block: identified by its file text and its label constant.
struct CHWProfileEntry {
  CHWProfileEntry* next = nullptr;  // the next older entry
  const char* file = nullptr;       // the caller's constant
  int line = 0;                     // from the first call; -1 marks calibration entries
  const char* label = nullptr;      // the caller's constant, compared by address
  std::int64_t start = 0;           // ticks
  std::int64_t total = 0;           // ticks, without nested profiled blocks
  std::int64_t count = 0;           // calls
};

// One open block; `next` is the enclosing open block.
struct CHWProfileStack {
  CHWProfileStack* next = nullptr;
  CHWProfileEntry* entry = nullptr;
};

class CHWProfile {
 public:
  // Ticks of a monotonic clock. Durations are printed with kFrequency ticks per
  // second; the real clock is the steady clock in nanoseconds.
  using TickSource = std::function<std::int64_t()>;
  static constexpr std::int64_t kFrequency = 1000000000;
  static std::int64_t SteadyClockTicks();

  // Starts with no entries and calibrates itself against `clock` (tests pass a
  // clock of their own; the calibration costs belong to this object, so a test
  // profiler never disturbs the program's one).
  explicit CHWProfile(TickSource clock = SteadyClockTicks);
  ~CHWProfile();
  CHWProfile(const CHWProfile&) = delete;
  CHWProfile& operator=(const CHWProfile&) = delete;

  // Writes the report to the file at `path` (created or truncated), or, with a
  // null path or a file that cannot be created, to the debug output, one line
  // per call. `limit` > 0 lists the greatest entries until they cover all but
  // 1/limit of the total time; `limit` < 0 lists at most -limit entries; 0
  // lists all. Entries whose time is 0 are never listed.
  virtual void Dump(const char* path, int limit);
  // Closes every open block and frees every entry; the calibration stays.
  virtual void Reset();

  // Opens a block. `file` is compared by text, `label` by address: the same
  // label text from two constants makes two entries. Both must outlive the
  // profiler's entries (string literals do).
  void Enter(const char* file, int line, const char* label);
  // Closes the innermost open block; nothing when none is open.
  void Leave();

  // Report output: to the report file while Dump writes one, else to the debug
  // output. Null writes nothing.
  void Write(const char* text);
  // Writes `value` in decimal; returns the number of characters written.
  int WriteNumber(std::int32_t value);
  // Writes the digits of `value` with a point before the last `decimals` digits
  // (none for 0; "0.05" style when the value has too few digits), then `unit`.
  void WriteScaled(std::int32_t value, int decimals, const char* unit);
  // Writes ticks / divisor as a duration: "12h" above ten hours, "1:15" (hours
  // and minutes) from one hour, ":02:30" (minutes and seconds) from one minute,
  // else three significant digits with a unit ("12.3s", "1.23s", "123ms" down
  // to femtoseconds), and "0" below that. A divisor below 1 counts as 1.
  void WriteDuration(std::int64_t ticks, std::int64_t divisor);

  // The calibration costs, in ticks (for tests).
  std::int64_t SuspendCost() const { return suspendCost_; }
  std::int64_t ResumeCost() const { return resumeCost_; }

 private:
  void Calibrate();

  TickSource clock_;
  CHWProfileEntry* entries_ = nullptr;  // newest first
  CHWProfileStack* stack_ = nullptr;    // innermost open block first
  std::FILE* file_ = nullptr;           // open only while Dump writes a report
  std::string* collected_ = nullptr;    // the report text while Dump writes to the debug output
  std::int64_t suspendCost_ = 0;
  std::int64_t resumeCost_ = 0;
};

// The program's one profiler, shared by the main program and the plug-ins; it
// is made (and calibrates itself) on first use. GUI thread only.
CHWProfile& ProfileObject();

// Where the program writes its report at exit: "Profile.txt" in the user's
// data folder.
std::string ProfileReportPath();

// Brackets a scope as one profiled block of `profile`:
//   ProfileScope scope(__FILE__, __LINE__, "TDatMdlPlant::CopyPlant");
class ProfileScope {
 public:
  ProfileScope(const char* file, int line, const char* label, CHWProfile& profile = ProfileObject())
      : profile_(profile) {
    profile_.Enter(file, line, label);
  }
  ~ProfileScope() { profile_.Leave(); }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  CHWProfile& profile_;
};
