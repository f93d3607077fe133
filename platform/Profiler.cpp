// The nested profiler, its self-calibration and its report.
#include "platform/Profiler.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/ProgramPaths.h"

namespace {

const char kCalibrationFile[] = "***Calibrate***";
const char kSuspendLabel[] = "suspend time";
const char kResumeLabel[] = "resume time";
const char kCalibrationLabel[] = "calibration";

// Duration units, one per three decimal steps; "\xB5" is the micro sign in the
// Windows code page that all our texts use.
const char* const kUnits[] = {"s", "ms", "\xB5s", "ns", "ps", "fs"};

}  // namespace

std::int64_t CHWProfile::SteadyClockTicks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

CHWProfile::CHWProfile(TickSource clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = SteadyClockTicks;
  Calibrate();
}

CHWProfile::~CHWProfile() {
  while (stack_ != nullptr) {
    CHWProfileStack* open = stack_;
    stack_ = open->next;
    delete open;
  }
  while (entries_ != nullptr) {
    CHWProfileEntry* entry = entries_;
    entries_ = entry->next;
    delete entry;
  }
  if (file_ != nullptr) std::fclose(file_);
}

// Measures what entering and leaving cost: "suspend time" is paused by every
// "resume time" block opened inside it, so its per-call total is what pausing
// and resuming cost together, and "resume time" alone is what resuming costs.
// Entering "calibration" turns the two into the costs (see Enter).
void CHWProfile::Calibrate() {
  for (int i = 0; i < 1000; ++i) {
    Enter(kCalibrationFile, -1, kSuspendLabel);
    Enter(kCalibrationFile, -1, kResumeLabel);
    Leave();
    Leave();
  }
  Enter(kCalibrationFile, -1, kCalibrationLabel);
  Leave();
}

void CHWProfile::Enter(const char* file, int line, const char* label) {
  if (file == nullptr) file = "";
  if (stack_ != nullptr) {
    CHWProfileEntry* paused = stack_->entry;
    paused->total += clock_() - paused->start - suspendCost_;
  }

  CHWProfileEntry* entry = entries_;
  while (entry != nullptr && !(entry->label == label && std::strcmp(entry->file, file) == 0))
    entry = entry->next;
  if (entry == nullptr) {
    entry = new CHWProfileEntry;
    entry->file = file;
    entry->line = line;
    entry->label = label;
    entry->next = entries_;
    entries_ = entry;
  }
  stack_ = new CHWProfileStack{stack_, entry};

  if (line == -1 && label != nullptr && label[0] == 'c') {
    for (CHWProfileEntry* e = entries_; e != nullptr; e = e->next) {
      if (e->line != -1 || e->label == nullptr || e->count == 0) continue;
      if (e->label[0] == 'r') resumeCost_ = e->total / e->count;
      if (e->label[0] == 's') suspendCost_ = e->total / e->count;
    }
    suspendCost_ -= resumeCost_;
  }

  entry->count += 1;
  entry->start = clock_() + resumeCost_;
}

void CHWProfile::Leave() {
  if (stack_ == nullptr) return;
  std::int64_t now = clock_();
  CHWProfileStack* top = stack_;
  top->entry->total += now - top->entry->start;
  stack_ = top->next;
  delete top;
  if (stack_ != nullptr) stack_->entry->start = now;
}

void CHWProfile::Reset() {
  while (stack_ != nullptr) Leave();
  while (entries_ != nullptr) {
    CHWProfileEntry* entry = entries_;
    entries_ = entry->next;
    delete entry;
  }
}

void CHWProfile::Dump(const char* path, int limit) {
  std::string collected;
  if (path != nullptr) file_ = std::fopen(path, "wb");
  if (file_ == nullptr) collected_ = &collected;

  if (entries_ == nullptr) {
    Write("\n\r=========== Profile empty ============\n\r");
  } else {
    Write("\n\r=========== Profile ==================\n\r");

    // A total can come out below 0 when a block is shorter than the measured
    // cost of entering it; such a total counts as 0 everywhere, the sum
    // included, so that the total is always what the listed and the not-shown
    // entries add up to.
    auto positive = [](std::int64_t total) { return std::max<std::int64_t>(total, 0); };
    std::vector<const CHWProfileEntry*> listed;
    std::int64_t sum = 0;
    for (const CHWProfileEntry* e = entries_; e != nullptr; e = e->next) {
      if (e->line < 0) continue;
      listed.push_back(e);
      sum += positive(e->total);
    }
    // Oldest first, so that the stable sort puts the older of two equal
    // totals first.
    std::reverse(listed.begin(), listed.end());
    std::stable_sort(listed.begin(), listed.end(),
                     [](const CHWProfileEntry* a, const CHWProfileEntry* b) { return a->total > b->total; });
    const std::size_t n = listed.size();

    std::int64_t remaining = limit > 0 ? sum - sum / limit : sum;
    const std::int64_t maxShown =
        limit < 0 ? -static_cast<std::int64_t>(limit) : static_cast<std::int64_t>(n);
    std::size_t shown = 0;
    while (shown < n && remaining > 0 && static_cast<std::int64_t>(shown) < maxShown) {
      remaining -= positive(listed[shown]->total);
      ++shown;
    }

    std::size_t widest = 0;
    for (std::size_t k = 0; k < shown; ++k) widest = std::max(widest, std::strlen(listed[k]->file));

    for (std::size_t k = 0; k < shown; ++k) {
      const CHWProfileEntry* e = listed[k];
      const std::int64_t total = positive(e->total);
      Write(e->file);
      Write("(");
      int lineWidth = WriteNumber(e->line);
      Write("):");
      std::int64_t blanks =
          static_cast<std::int64_t>(widest) + 6 - static_cast<std::int64_t>(std::strlen(e->file)) - lineWidth;
      if (blanks > 0) Write(std::string(static_cast<std::size_t>(blanks), ' ').c_str());
      WriteNumber(static_cast<std::int32_t>(k));
      Write(":\t");
      int countWidth = WriteNumber(static_cast<std::int32_t>(static_cast<std::uint32_t>(e->count)));
      Write("x");
      if (countWidth < 6) Write(std::string(static_cast<std::size_t>(6 - countWidth), ' ').c_str());
      Write("\t");
      WriteDuration(total, e->count);
      Write(" \t");
      WriteDuration(total, 1);
      Write(" \t");
      // sum > 0 here: nothing is listed otherwise.
      WriteNumber(static_cast<std::int32_t>(static_cast<__int128>(total) * 100 / sum));
      Write("%\t");
      Write(e->label);
      Write("\n\r");
    }

    Write("Total: \t");
    WriteDuration(sum, 1);
    if (shown < n) {
      std::int64_t notShown = 0;
      for (std::size_t k = shown; k < n; ++k) notShown += positive(listed[k]->total);
      Write(" (");
      WriteNumber(static_cast<std::int32_t>(n - shown));
      Write(" not-shown-items ");
      WriteDuration(notShown, 1);
      Write(")");
    }
    Write("\n\r======================================\n\r");
  }

  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  } else {
    // The debug output takes whole lines: one call per report line.
    collected_ = nullptr;
    std::string line;
    for (char c : collected) {
      if (c == '\n') {
        if (!line.empty()) DebugOutput(line.c_str());
        line.clear();
      } else if (c != '\r') {
        line += c;
      }
    }
    if (!line.empty()) DebugOutput(line.c_str());
  }
}

void CHWProfile::Write(const char* text) {
  if (text == nullptr) return;
  if (collected_ != nullptr) {
    collected_->append(text);
  } else if (file_ != nullptr) {
    // The report is written as a Windows text-mode file would store it: each
    // line feed becomes carriage return plus line feed, so the report's "\n\r"
    // line ends are stored as "\r\n\r".
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p == '\n') std::fputc('\r', file_);
      std::fputc(*p, file_);
    }
  } else {
    DebugOutput(text);
  }
}

int CHWProfile::WriteNumber(std::int32_t value) {
  std::string text = std::to_string(value);
  Write(text.c_str());
  return static_cast<int>(text.size());
}

void CHWProfile::WriteScaled(std::int32_t value, int decimals, const char* unit) {
  std::int64_t magnitude = value;
  std::string text;
  if (magnitude < 0) {
    text = "-";
    magnitude = -magnitude;
  }
  std::string digits = std::to_string(magnitude);
  if (decimals > 0) {
    std::size_t fraction = static_cast<std::size_t>(decimals);
    if (digits.size() <= fraction) digits.insert(0, fraction + 1 - digits.size(), '0');
    digits.insert(digits.size() - fraction, ".");
  }
  text += digits;
  Write(text.c_str());
  Write(unit);
}

// The thresholds and truncations are computed exactly on integers (ticks
// against ticks per hour, minute or second), so that a value like 0.0123 s
// prints as 12.3ms and never as 12.2ms through a rounding error.
void CHWProfile::WriteDuration(std::int64_t ticks, std::int64_t divisor) {
  if (divisor < 1) divisor = 1;
  const __int128 perSecond = static_cast<__int128>(kFrequency) * divisor;
  const __int128 perMinute = perSecond * 60;
  const __int128 perHour = perSecond * 3600;
  const __int128 t = ticks;
  auto twoDigits = [this](__int128 value) {
    if (value < 10) Write("0");
    WriteNumber(static_cast<std::int32_t>(value));
  };

  if (t > 10 * perHour) {
    WriteNumber(static_cast<std::int32_t>(t / perHour));
    Write("h");
  } else if (t >= perHour) {
    __int128 hours = t / perHour;
    WriteNumber(static_cast<std::int32_t>(hours));
    Write(":");
    twoDigits(t * 60 / perHour - hours * 60);
  } else if (t >= perMinute) {
    __int128 minutes = t / perMinute;
    Write(":");
    twoDigits(minutes);
    Write(":");
    twoDigits(t / perSecond - minutes * 60);
  } else {
    // scaled / perSecond is the duration in units of 10^-i seconds.
    __int128 scaled = t * 10;
    for (int i = 1; i <= 17; ++i) {
      if (scaled >= 100 * perSecond) {
        WriteScaled(static_cast<std::int32_t>(scaled / perSecond), i % 3, kUnits[i / 3]);
        return;
      }
      scaled *= 10;
    }
    Write("0");
  }
}

CHWProfile& ProfileObject() {
  static CHWProfile profile;
  return profile;
}

std::string ProfileReportPath() { return UserDataFolder() + "/Profile.txt"; }
