// Reading a device list to its end mark: the list ends, a read fails, or the
// end never comes within the bound.
#include "plugins/DllVelmar/bus/ListReading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry {
  int Status = 0;
};

struct Case {
  const char* name;
  std::vector<int> statuses;  // what each read gives, in order; the last repeats
  int failingRead;            // 0-based read that answers false; -1 none
  bool expected;
  std::size_t kept;
};

TEST(ListReading, StopsAtTheEndMarkAtAFailureOrAtTheBound) {
  const Case cases[] = {
      {"empty list", {0}, -1, true, 0},
      {"three entries", {1, 2, 3, 0}, -1, true, 3},
      {"first read unanswered", {1}, 0, false, 0},
      {"later read unanswered", {1, 2, 3, 0}, 2, false, 2},
      {"end never comes", {1, 2, 3, 4, 5}, -1, false, 10},
  };
  for (const Case& c : cases) {
    std::size_t reads = 0;
    const std::function<bool(Entry&)> read = [&](Entry& entry) {
      const std::size_t index = reads++;
      if (static_cast<int>(index) == c.failingRead) return false;
      entry.Status = c.statuses[std::min(index, c.statuses.size() - 1)];
      return true;
    };
    std::vector<Entry> entries;
    int lastProgress = 0;
    const bool result = velmar::ReadWholeList<Entry>(
        entries, read, read, [&](int n) { lastProgress = n; }, /*limit=*/10);
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_EQ(entries.size(), c.kept) << c.name;
    EXPECT_EQ(lastProgress, static_cast<int>(c.kept)) << c.name;
    EXPECT_LE(reads, 11u) << c.name;
  }
}

}  // namespace
