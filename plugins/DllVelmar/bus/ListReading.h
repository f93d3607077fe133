// Reading a device record list to its end mark with a bound: a list whose
// end never comes (a device that keeps answering) fails instead of looping.
#pragma once

#include <functional>
#include <vector>

namespace velmar {

// The most entries one list can hold: entries are numbered by a 16-bit word.
inline constexpr int kMaxListEntries = 65535;

// Reads with `first`, then `next`, until an entry numbered below 1 (the end
// mark the device gives), keeping every entry in `entries` and calling
// `progress` with the count read so far. False when any read fails, the
// first included (a failed read is never the list's end), or when more than
// `limit` entries come.
template <typename Result>
bool ReadWholeList(std::vector<Result>& entries, const std::function<bool(Result&)>& first,
                   const std::function<bool(Result&)>& next, const std::function<void(int)>& progress,
                   int limit = kMaxListEntries) {
  Result entry;
  if (!first(entry)) return false;
  int count = 1;
  while (entry.Status >= 1) {
    if (static_cast<int>(entries.size()) >= limit) return false;
    entries.push_back(entry);
    if (progress) progress(count);
    entry = Result();
    if (!next(entry)) return false;
    ++count;
  }
  return true;
}

}  // namespace velmar
