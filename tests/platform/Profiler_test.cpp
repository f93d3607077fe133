// The nested profiler: timing with its calibration, the report's selection and
// layout, and the duration formats. Every test runs on a clock of its own.
#include "platform/Profiler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/ProgramPaths.h"

namespace {

// The test clocks count nanoseconds: one tick is reported as 1.00ns and this many as 1.00s.
constexpr std::int64_t kSecond = 1000000000;

const char kFile[] = "corvida/plant/Plant.cpp";
const char kLoad[] = "Load";
// Labels are compared by address. Two named arrays are sure to have different addresses, while two
// equal string literals may share one.
const char kLoadAgain[] = "Load";  // same text, another constant
const char kSave[] = "Save";
const char kCheck[] = "Check";
const char kCopy[] = "Copy";
const char kPack[] = "Pack";

// Turns debug output on and collects what is written, for one test.
class CapturedDebugOutput {
 public:
  // The earlier state is read before output is switched on. The sink keeps a pointer to this
  // object, so the object must stay where it is until the destructor takes the sink away.
  CapturedDebugOutput() : wasEnabled_(DebugOutputEnabled()) {
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([this](const std::string& text) { lines.push_back(text); });
  }
  ~CapturedDebugOutput() {
    // The sink goes first, since it points into this object; afterwards the earlier on or off
    // state comes back.
    SetDebugOutputSink(nullptr);
    SetDebugOutputEnabled(wasEnabled_);
  }
  // Joins the pieces without separators, for writers that put out one value in several parts.
  std::string Joined() const {
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
  }
  std::vector<std::string> lines;

 private:
  bool wasEnabled_;
};

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the CR and LF bytes as stored, which the layout tests compare. A file that
  // cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A profiler on a clock that moves only when the test moves it, so that the
// calibration costs are 0 and every total is exactly the time given.
class Profiler : public testing::Test {
 protected:
  // Construction leaves calibration entries behind; the reset drops them, so each test starts with
  // an empty profile.
  Profiler() { profile.Reset(); }

  void Run(const char* file, int line, const char* label, std::int64_t ticks) {
    profile.Enter(file, line, label);
    // The clock moves between Enter and Leave, so the whole of `ticks` counts as the block's own
    // time.
    now += ticks;
    profile.Leave();
  }

  // The report as written to the debug output, one element per line.
  std::vector<std::string> Report(int limit) {
    CapturedDebugOutput output;
    profile.Dump(nullptr, limit);
    return output.lines;
  }

  // The labels of the listed entries, in report order.
  std::vector<std::string> Listed(int limit) {
    std::vector<std::string> labels;
    for (const std::string& line : Report(limit)) {
      // The total line must end the search, because with hidden entries it also contains a
      // parenthesis, as in "(2 not-shown-items 0)".
      if (line.rfind("Total: ", 0) == 0) break;
      // An entry is recognised by the parenthesis around its line number, and its label is the
      // text after the last tab.
      if (line.find('(') != std::string::npos) labels.push_back(line.substr(line.rfind('\t') + 1));
    }
    return labels;
  }

  std::string TotalLine(int limit) {
    for (const std::string& line : Report(limit)) {
      if (line.rfind("Total: ", 0) == 0) return line;
    }
    // The report of an empty profile has no total line.
    return "";
  }

  // Must be declared before `profile`: members are built in this order, and the profiler already
  // reads the clock while it is being constructed.
  std::int64_t now = 0;
  CHWProfile profile{[this] { return now; }};
};

TEST_F(Profiler, ReportLayoutInTextModeFile) {
  // Two calls of 3 s give a mean of 3.00s and a total of 6.00s, which is 75% of the 8 s measured
  // in all.
  Run("a.cpp", 12, kLoad, 3 * kSecond);
  Run("a.cpp", 99, kLoad, 3 * kSecond);  // the line comes from the first call
  Run("long/file.cpp", 7, kSave, 2 * kSecond);

  // The process number keeps test runs going on at the same time out of each other's files.
  std::string path = testing::TempDir() + "profile-layout-" + std::to_string(::getpid()) + ".txt";
  profile.Dump(path.c_str(), 0);
  std::string expected =
      "\n\r=========== Profile ==================\n\r"
      "a.cpp(12):            0:\t2x     \t3.00s \t6.00s \t75%\tLoad\n\r"
      "long/file.cpp(7):     1:\t1x     \t2.00s \t2.00s \t25%\tSave\n\r"
      "Total: \t8.00s"
      "\n\r======================================\n\r";
  std::string stored;
  // The expected text already holds "\n\r" pairs, so each of them is stored as CR LF CR.
  for (char c : expected) {
    if (c == '\n') stored += '\r';  // text mode stores each line feed as CR LF
    stored += c;
  }
  EXPECT_EQ(ReadFile(path), stored);
  std::remove(path.c_str());

  // The same report on the debug output, line by line.
  EXPECT_EQ(Report(0), (std::vector<std::string>{
                           "=========== Profile ==================",
                           "a.cpp(12):            0:\t2x     \t3.00s \t6.00s \t75%\tLoad",
                           "long/file.cpp(7):     1:\t1x     \t2.00s \t2.00s \t25%\tSave",
                           "Total: \t8.00s",
                           "======================================",
                       }));
}

TEST_F(Profiler, EntriesAreKeyedByFileTextAndLabelConstant) {
  // A local array has an address of its own, so a match with kFile can come only from comparing
  // the text.
  const char sameFileText[] = "corvida/plant/Plant.cpp";
  Run(kFile, 10, kLoad, 5 * kSecond);
  Run(kFile, 20, kLoadAgain, 4 * kSecond);
  Run(sameFileText, 30, kLoad, 1 * kSecond);  // equal file text: the first entry again
  std::vector<std::string> report = Report(0);
  ASSERT_EQ(report.size(), 5u);
  EXPECT_EQ(report[1].substr(0, report[1].find(':')), "corvida/plant/Plant.cpp(10)");
  EXPECT_NE(report[1].find("\t2x"), std::string::npos);
  EXPECT_NE(report[1].find("\t6.00s \t60%\tLoad"), std::string::npos);
  EXPECT_EQ(report[2].substr(0, report[2].find(':')), "corvida/plant/Plant.cpp(20)");
  EXPECT_NE(report[2].find("\t4.00s \t40%\tLoad"), std::string::npos);
}

// Many blocks, each label run from two files and the first file also by
// another pointer to the same text: every call finds its block's entry, and
// the report lists them by total, the older of equal totals first.
TEST_F(Profiler, ManyBlocksKeepOneEntryEachAndTheReportOrder) {
  constexpr int kLabels = 150;
  // The profiler tells labels apart by address, so each needs a buffer that stays in place. Later
  // rounds write the same text into the same buffer and reach the same entry.
  static char labels[kLabels][8];
  const char fileA[] = "a.cpp";
  const std::string fileACopy = fileA;
  const char fileB[] = "b.cpp";
  struct Expected {
    std::string place;
    int count;
    std::int64_t total;
    std::string label;
  };
  std::vector<Expected> made;  // in the order the entries are made
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kLabels; ++i) {
      std::snprintf(labels[i], sizeof labels[i], "B%03d", i);
      // The middle round passes the copied file name, whose address differs. The durations repeat
      // every ten labels, so labels 0 and 10 end with equal totals and put the tie rule to the
      // test.
      Run(round == 1 ? fileACopy.c_str() : fileA, i, labels[i], (i % 10 + 1) * kSecond);
      if (round == 0) {
        // The final figures are noted when the entry is first made. For i = 4 file A gets 3 calls
        // of 5 s, total 15, and file B one call of 5 s, total 5.
        made.push_back({"a.cpp(" + std::to_string(i) + ")", 3, 3 * (i % 10 + 1), labels[i]});
        Run(fileB, 1000 + i, labels[i], (i % 7 + 1) * kSecond);
        made.push_back({"b.cpp(" + std::to_string(1000 + i) + ")", 1, i % 7 + 1, labels[i]});
      }
    }
  }
  // A stable sort keeps equal totals in the order they were made, which is the order the report
  // must show.
  std::stable_sort(made.begin(), made.end(),
                   [](const Expected& a, const Expected& b) { return a.total > b.total; });

  const std::vector<std::string> report = Report(0);
  // The three extra lines are the banner, the total and the closing rule.
  ASSERT_EQ(report.size(), made.size() + 3);
  for (size_t k = 0; k < made.size(); ++k) {
    const std::string& line = report[k + 1];
    SCOPED_TRACE(line);
    EXPECT_EQ(line.substr(0, line.find(':')), made[k].place);
    EXPECT_NE(line.find(":\t" + std::to_string(made[k].count) + "x"), std::string::npos);
    EXPECT_EQ(line.substr(line.rfind('\t') + 1), made[k].label);
  }
}

TEST_F(Profiler, NestedBlocksCountOnlyTheirOwnTime) {
  profile.Enter(kFile, 1, kLoad);
  now += 2 * kSecond;
  {
    // Enters on construction and leaves at the end of this block, which suspends Load and then
    // resumes it.
    ProfileScope scope(kFile, 2, kSave, profile);
    now += 3 * kSecond;
  }
  now += 1 * kSecond;
  profile.Leave();
  profile.Leave();  // nothing open: ignored
  // Load has 2 + 1 = 3 s of its own and Save has 3 s. The totals are equal, so the older Load
  // comes first.
  EXPECT_EQ(Listed(0), (std::vector<std::string>{"Load", "Save"}));
  EXPECT_EQ(TotalLine(0), "Total: \t6.00s");
  EXPECT_NE(Report(0)[1].find("\t3.00s \t50%\tLoad"), std::string::npos);
}

TEST_F(Profiler, ZeroTotalsAreNeverListedButCountedAsNotShown) {
  Run(kFile, 1, kLoad, 0);
  Run(kFile, 2, kSave, 5 * kSecond);
  Run(kFile, 3, kCheck, 0);
  EXPECT_EQ(Listed(0), std::vector<std::string>{"Save"});
  // The first number in the parenthesis counts the hidden entries, the second is their summed
  // time.
  EXPECT_EQ(TotalLine(0), "Total: \t5.00s (2 not-shown-items 0)");

  profile.Reset();
  Run(kFile, 1, kLoad, 0);
  Run(kFile, 2, kSave, 0);
  Run(kFile, 3, kCheck, 0);
  EXPECT_TRUE(Listed(0).empty());
  // Entries without time still count as entries: the report has its total line here, not the
  // banner of an empty profile.
  EXPECT_EQ(TotalLine(0), "Total: \t0 (3 not-shown-items 0)");
}

TEST(ProfilerCalibration, TotalsBelowZeroCountAsZero) {
  // Calibrated on clock reads that cost 10 ticks, then run on free reads: every
  // block is overcorrected by 10 ticks, and an empty one ends below 0.
  std::int64_t now = 0;
  std::int64_t readCost = 10;
  CHWProfile profile{[&] {
    std::int64_t value = now;
    now += readCost;
    return value;
  }};
  profile.Reset();
  // Set after the reset, so that the costs measured at 10 ticks a read stay in force while the
  // reads themselves become free.
  readCost = 0;
  for (int i = 0; i < 3; ++i) {
    profile.Enter(kFile, 1, kLoad);
    profile.Leave();
  }
  profile.Enter(kFile, 2, kSave);
  // 2000 ticks less the 10 of overcorrection leave 1990, printed as 1.99 microseconds.
  now += 2000;
  profile.Leave();

  CapturedDebugOutput output;
  profile.Dump(nullptr, 0);
  ASSERT_EQ(output.lines.size(), 4u);
  // The micro sign is written as the single byte B5, not as UTF-8. Save has 100% because the
  // negative total of Load is taken as 0 and does not reduce the sum.
  EXPECT_NE(output.lines[1].find("\t1.99\xB5s \t100%\tSave"), std::string::npos) << output.lines[1];
  EXPECT_EQ(output.lines[2], "Total: \t1.99\xB5s (1 not-shown-items 0)");
}

// A limit n above 0 lists entries from the top until they cover 1 - 1/n of the total, a limit
// below 0 lists that many entries, and 0 lists them all. With 5 the goal is 80 of 100 s: 50 + 25 =
// 75 falls short, and Check brings it to 85. With 1 the goal is 0 and nothing is listed.
TEST_F(Profiler, LimitChoosesHowManyEntriesAreListed) {
  Run(kFile, 1, kLoad, 50 * kSecond);
  Run(kFile, 2, kSave, 25 * kSecond);
  Run(kFile, 3, kCheck, 10 * kSecond);
  Run(kFile, 4, kCopy, 10 * kSecond);  // equal to Check: the older one first
  Run(kFile, 5, kPack, 5 * kSecond);
  struct Case {
    int limit;
    std::vector<std::string> listed;
    const char* total;
  } cases[] = {
      {0, {"Load", "Save", "Check", "Copy", "Pack"}, "Total: \t:01:40"},
      {5, {"Load", "Save", "Check"}, "Total: \t:01:40 (2 not-shown-items 15.0s)"},  // four fifths
      {2, {"Load"}, "Total: \t:01:40 (4 not-shown-items 50.0s)"},
      {1, {}, "Total: \t:01:40 (5 not-shown-items :01:40)"},
      {-2, {"Load", "Save"}, "Total: \t:01:40 (3 not-shown-items 25.0s)"},
      {-5, {"Load", "Save", "Check", "Copy", "Pack"}, "Total: \t:01:40"},
      {-100, {"Load", "Save", "Check", "Copy", "Pack"}, "Total: \t:01:40"},
  };
  // The same profile is reported again for each case, which works because Dump leaves the entries
  // as they are.
  for (const Case& c : cases) {
    EXPECT_EQ(Listed(c.limit), c.listed) << "limit " << c.limit;
    EXPECT_EQ(TotalLine(c.limit), c.total) << "limit " << c.limit;
  }
}

TEST_F(Profiler, EmptyProfilerWritesOnlyTheEmptyBanner) {
  std::string path = testing::TempDir() + "profile-empty-" + std::to_string(::getpid()) + ".txt";
  profile.Dump(path.c_str(), 0);
  // An empty profile still creates the file. The banner's "\n\r" pairs are stored as CR LF CR.
  EXPECT_EQ(ReadFile(path), "\r\n\r=========== Profile empty ============\r\n\r");
  std::remove(path.c_str());
}

TEST_F(Profiler, UncreatableReportFileGoesToTheDebugOutput) {
  Run(kFile, 1, kLoad, kSecond);
  CapturedDebugOutput output;
  // The parent folder does not exist, so the file cannot be made. The report must then come out as
  // if the path had been null: banner, entry, total and closing rule.
  profile.Dump("/nonexistent-folder/sub/Profile.txt", 0);
  ASSERT_EQ(output.lines.size(), 4u);
  EXPECT_EQ(output.lines[3], "======================================");
}

TEST_F(Profiler, CalibrationEntriesAreNeverListed) {
  CHWProfile fresh{[this] { return now; }};  // not reset: holds its calibration entries
  CapturedDebugOutput output;
  fresh.Dump(nullptr, 0);
  // The total line carries no count of hidden items, so the calibration entries are left out of
  // that count as well as out of the list.
  EXPECT_EQ(output.lines, (std::vector<std::string>{"=========== Profile ==================", "Total: \t0",
                                                    "======================================"}));
}

TEST(ProfilerCalibration, SubtractsTheMeasuredCostOfEnteringAndLeaving) {
  // Every clock read costs 10 ticks; nothing else takes time.
  std::int64_t now = 0;
  // A read returns the time before its own cost is added, so the 10 ticks fall into whatever is
  // timed next and have to be subtracted there.
  CHWProfile profile{[&now] {
    std::int64_t value = now;
    now += 10;
    return value;
  }};
  EXPECT_EQ(profile.ResumeCost(), 10);
  EXPECT_EQ(profile.SuspendCost(), 10);

  profile.Reset();
  // The reset drops the entries but keeps the measured costs.
  EXPECT_EQ(profile.ResumeCost(), 10);
  profile.Enter(kFile, 1, kLoad);
  now += 1000;
  profile.Enter(kFile, 2, kSave);
  now += 500;
  profile.Leave();
  profile.Leave();

  CapturedDebugOutput output;
  profile.Dump(nullptr, 0);
  ASSERT_EQ(output.lines.size(), 5u);
  // With the read costs taken out, Load shows exactly the 1000 ticks spent before Save was
  // entered, and Save its own 500.
  EXPECT_NE(output.lines[1].find("\t1.00\xB5s \t"), std::string::npos) << output.lines[1];
  EXPECT_NE(output.lines[1].find("Load"), std::string::npos);
  EXPECT_NE(output.lines[2].find("\t500ns \t"), std::string::npos) << output.lines[2];
}

// Three digits are kept and the rest is cut off, not rounded: one tick short of a minute gives
// 59.9s. From a minute up the form is ":mm:ss", from an hour "h:mm", and beyond ten hours whole
// hours, so 36000 s is still "10:00" while 36001 s is "10h". The value is ticks divided by
// divisor, where a divisor of 0 counts as 1. Values below a femtosecond, such as 1 / 10000000, and
// negative ones print as 0.
TEST_F(Profiler, DurationFormats) {
  struct Case {
    std::int64_t ticks;
    std::int64_t divisor;
    const char* expected;
  } cases[] = {
      {36001 * kSecond, 1, "10h"},
      {40 * 3600 * kSecond, 1, "40h"},
      {36000 * kSecond, 1, "10:00"},
      {4500 * kSecond, 1, "1:15"},
      {3600 * kSecond, 1, "1:00"},
      {3599 * kSecond, 1, ":59:59"},
      {150 * kSecond, 1, ":02:30"},
      {60 * kSecond, 1, ":01:00"},
      {60 * kSecond - 1, 1, "59.9s"},
      {12300000000, 1, "12.3s"},
      {1230000000, 1, "1.23s"},
      {123000000, 1, "123ms"},
      {12300000, 1, "12.3ms"},
      {123000, 1, "123\xB5s"},
      {1, 1, "1.00ns"},
      {1, 1000, "1.00ps"},
      {1, 1000000, "1.00fs"},
      {1, 10000000, "0"},
      {0, 1, "0"},
      {-5 * kSecond, 1, "0"},
      {3 * kSecond, 2, "1.50s"},
      {5 * kSecond, 0, "5.00s"},
  };
  for (const Case& c : cases) {
    CapturedDebugOutput output;
    profile.WriteDuration(c.ticks, c.divisor);
    EXPECT_EQ(output.Joined(), c.expected) << c.ticks << " / " << c.divisor;
  }
}

// WriteScaled puts the decimal point `decimals` digits from the right and fills up with zeros, so
// 5 with two decimals becomes 0.05. The sign stays in front.
TEST_F(Profiler, ScaledValuesAndNumbers) {
  struct Case {
    std::int32_t value;
    int decimals;
    const char* expected;
  } cases[] = {
      {123, 1, "12.3s"}, {123, 2, "1.23s"}, {123, 0, "123s"}, {5, 2, "0.05s"}, {-123, 1, "-12.3s"},
  };
  for (const Case& c : cases) {
    CapturedDebugOutput output;
    profile.WriteScaled(c.value, c.decimals, "s");
    EXPECT_EQ(output.Joined(), c.expected);
  }
  CapturedDebugOutput output;
  // The return value is the number of characters written, the minus sign included. The two numbers
  // then stand together in the output as "-123" and "0".
  EXPECT_EQ(profile.WriteNumber(-123), 4);
  EXPECT_EQ(profile.WriteNumber(0), 1);
  EXPECT_EQ(output.Joined(), "-1230");
}

TEST(ProfileObject, IsOneObjectReportingIntoTheUserDataFolder) {
  EXPECT_EQ(&ProfileObject(), &ProfileObject());
  std::string data = testing::TempDir() + "profile-data-" + std::to_string(::getpid());
  const char* previous = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may overwrite the storage that `previous` points to. After that
  // `previous` only tells whether the variable was set at all.
  std::string saved = previous ? previous : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  EXPECT_EQ(ProfileReportPath(), UserDataFolder() + "/Profile.txt");
  // rfind from position 0 matches only at the start, so this checks that the path begins with the
  // test's folder.
  EXPECT_EQ(ProfileReportPath().rfind(data, 0), 0u);
  if (previous) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  std::error_code ignored;
  // The form with an error code does not throw, so a failed clean-up cannot fail the test.
  std::filesystem::remove_all(data, ignored);
}

}  // namespace
