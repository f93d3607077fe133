// The monitor's log table: rows kept with their milliseconds, the display
// filter by class mark, and the export in its text and CSV forms.
#include "corvida/sync/monitor/MonitorLog.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/sync/monitor/MonitorFixture.h"

namespace {

using monitor::TExportChoice;
using monitor::TMonitorLog;
using monitor_test::ReadFile;

// 5 March 2024, 08:05:09 and `millisecond` ms.
TDateTime Stamp(int millisecond, int second = 9) {
  return monitor::StampFromMilliseconds(monitor::StampMilliseconds(EncodeDateTime(2024, 3, 5, 8, 5, second)) +
                                        millisecond);
}

class MonitorLogTest : public monitor_test::MonitorDatabaseTest {
 protected:
  // One line of each class, numbered 1 to 8: " ", "U", "D", "u", "d", "+",
  // "-" and an unknown mark.
  void FillOneOfEachClass() {
    log.Open();
    const char* messages[] = {" lon",         "Uup",     "Ddown",     "urepeat up",
                              "drepeat down", "+bad up", "-bad down", "?odd"};
    int number = 0;
    for (const char* message : messages) {
      ++number;
      log.Append(number, Stamp(number), message);
    }
  }
  std::vector<std::string> VisibleMessages() {
    std::vector<std::string> messages;
    for (int i = 0; i < log.VisibleCount(); ++i) messages.push_back(log.Visible(i).Message);
    return messages;
  }
  std::string Export(const std::string& name, TExportChoice choice, int current = 0,
                     const std::string& from = "", const std::string& to = "") {
    const std::string path = (folder / name).string();
    std::string error;
    EXPECT_TRUE(log.Export(path, choice, current, from, to, error)) << error;
    return ReadFile(path);
  }

  TMonitorLog log{kDatabase};
};

TEST_F(MonitorLogTest, KeepsRowsWithTheirMillisecondsAndCutsLongMessages) {
  log.Open();
  EXPECT_EQ(log.RecordCount(), 0);
  log.Append(1, Stamp(500), " first");
  log.Append(2, Stamp(999), std::string("U") + std::string(300, 'x'));
  log.Close();
  log.Open();
  ASSERT_EQ(log.RecordCount(), 2);
  EXPECT_EQ(monitor::DisplayStampText(log.Visible(0).Stamp), "05-Mar-2024 08:05:09.500");
  EXPECT_EQ(monitor::DisplayStampText(log.Visible(1).Stamp), "05-Mar-2024 08:05:09.999");
  EXPECT_EQ(log.Visible(0).Number, 1);
  EXPECT_EQ(log.Visible(0).Message, " first");
  EXPECT_EQ(log.Visible(1).Message.size(), 255u);
  log.Clear();
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(log.RecordCount(), 0);
}

TEST_F(MonitorLogTest, ShowsTheClassesWhoseBitsAreSet) {
  FillOneOfEachClass();
  EXPECT_EQ(log.DisplayMask(), 0x37u);
  EXPECT_EQ(VisibleMessages(), (std::vector<std::string>{" lon", "Uup", "Ddown", "+bad up", "-bad down"}));
  const std::vector<std::pair<std::uint32_t, std::vector<std::string>>> cases = {
      {0x00, {}},
      {0x01, {" lon"}},
      {0x08, {"urepeat up", "drepeat down"}},
      {0x37 & ~0x20u, {" lon", "Uup", "Ddown", "+bad up"}},  // "Errors DW" cleared
      {0xFFFFFFFF, {" lon", "Uup", "Ddown", "urepeat up", "drepeat down", "+bad up", "-bad down"}},
  };
  for (const auto& [mask, shown] : cases) {
    log.SetDisplayMask(mask);
    EXPECT_EQ(VisibleMessages(), shown) << mask;
  }
  // A row added later is filtered the same way.
  log.SetDisplayMask(monitor::kShowZqUp);
  log.Append(9, Stamp(9), "Dmore down");
  log.Append(10, Stamp(10), "Umore up");
  EXPECT_EQ(VisibleMessages(), (std::vector<std::string>{"Uup", "Umore up"}));
  EXPECT_EQ(log.RecordCount(), 10);
}

TEST_F(MonitorLogTest, ExportsAllRowsARangeUnderTheMaskOrTheSelectedRow) {
  FillOneOfEachClass();
  log.Append(12, Stamp(0), " communication end from 1200 (Hall)  to 1300 (Flat 4)  on line 2");
  // The repetitions stay hidden.
  EXPECT_EQ(Export("all.csv", TExportChoice::All),
            "     1;05/03/2024 08:05:09; lon\n"
            "     2;05/03/2024 08:05:09;Uup\n"
            "     3;05/03/2024 08:05:09;Ddown\n"
            "     4;05/03/2024 08:05:09;urepeat up\n"
            "     5;05/03/2024 08:05:09;drepeat down\n"
            "     6;05/03/2024 08:05:09;+bad up\n"
            "     7;05/03/2024 08:05:09;-bad down\n"
            "     8;05/03/2024 08:05:09;?odd\n"
            "    12;05/03/2024 08:05:09; communication end from 1200 (Hall)  to 1300 (Flat 4)  on line 2\n");
  EXPECT_EQ(Export("range.TXT", TExportChoice::Range, 0, " 3", "6 "),
            "     3 05/03/2024 08:05:09 Ddown\n"
            "     6 05/03/2024 08:05:09 +bad up\n");
  EXPECT_EQ(Export("upside-down.txt", TExportChoice::Range, 0, "10", "5"), "");
  // The visible row 5 is line 7.
  EXPECT_EQ(Export("selected.Csv", TExportChoice::Selected, 4), "     7;05/03/2024 08:05:09;-bad down\n");
  EXPECT_EQ(log.VisibleCount(), 6);
}

TEST_F(MonitorLogTest, EachMessageIsOneRowWhateverItHolds) {
  log.Open();
  log.Append(1, Stamp(0), " one\r\ntwo\r\nthree\rfour\nfive");
  log.Append(2, Stamp(0), " x;y \"z\"");
  log.Append(1e308, Stamp(0), " far");
  // Line breaks of any kind become blanks; with ";" a message holding ";" or
  // a quote is quoted; a number beyond 64 bits keeps its digits.
  const std::string csv = Export("rows.csv", TExportChoice::All);
  const std::string expected =
      "     1;05/03/2024 08:05:09; one two three four five\n"
      "     2;05/03/2024 08:05:09;\" x;y \"\"z\"\"\"\n";
  ASSERT_EQ(csv.substr(0, expected.size()), expected);
  const std::string last = csv.substr(expected.size());
  EXPECT_EQ(last.substr(0, 10), "1000000000") << last;
  EXPECT_EQ(last.find('-'), std::string::npos) << last;
  EXPECT_EQ(last.substr(last.size() - 26), ";05/03/2024 08:05:09; far\n") << last;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
  // Read by position, the text form needs no quotes.
  EXPECT_EQ(Export("rows.txt", TExportChoice::Selected, 1), "     2 05/03/2024 08:05:09  x;y \"z\"\n");
}

// A disk that fills while an export is written over an older file keeps the
// older file whole.
TEST_F(MonitorLogTest, AnExportThatCannotBeWrittenWholeLeavesTheOlderFile) {
  FillOneOfEachClass();
  const std::filesystem::path target = folder / "Monitor.TXT";
  std::ofstream(target, std::ios::binary) << "the older export\n";
  std::string error;
  {
    // Files may not grow beyond 100 bytes (the export needs more).
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = log.Export(target.string(), TExportChoice::All, 0, "", "", error);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_FALSE(written);
  }
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
  EXPECT_EQ(monitor_test::ReadFile(target), "the older export\n");
  // Nothing is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().find("Monitor.TXT."), std::string::npos) << entry.path();
  }
  // With room, the export takes the older file's place.
  EXPECT_TRUE(log.Export(target.string(), TExportChoice::Selected, 0, "", "", error)) << error;
  EXPECT_EQ(monitor_test::ReadFile(target), "     1 05/03/2024 08:05:09  lon\n");
}

// An export writes only a file of its own making: what others left beside
// the target (a user's own ".partial" file, a link planted at that name) is
// neither followed nor truncated nor deleted, and a target that is not a
// regular file is refused by name and left as it was.
TEST_F(MonitorLogTest, AnExportWritesOnlyAFileOfItsOwnMaking) {
  namespace fs = std::filesystem;
  FillOneOfEachClass();
  const fs::path outside = folder / "elsewhere";
  fs::create_directories(outside);
  const fs::path victim = outside / "precious.txt";
  const std::string exported = "     1 05/03/2024 08:05:09  lon\n";
  struct Case {
    const char* name;
    std::function<void(const fs::path& target)> plant;
    const char* refusal;  // nullptr: the export is written
    std::function<void(const fs::path& target)> check;
  };
  const auto regularWith = [](const fs::path& path, const std::string& text) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
    EXPECT_EQ(ReadFile(path), text) << path;
  };
  const Case cases[] = {
      {"a user's own side file",
       [](const fs::path& target) { std::ofstream(target.string() + ".partial") << "my notes\n"; }, nullptr,
       [&](const fs::path& target) { regularWith(target.string() + ".partial", "my notes\n"); }},
      {"a link planted at the side file's name",
       [&](const fs::path& target) { fs::create_symlink(victim, target.string() + ".partial"); }, nullptr,
       [&](const fs::path& target) { EXPECT_EQ(fs::read_symlink(target.string() + ".partial"), victim); }},
      {"a link as the target", [&](const fs::path& target) { fs::create_symlink(victim, target); },
       "it is a link, not a file",
       [&](const fs::path& target) { EXPECT_EQ(fs::read_symlink(target), victim); }},
      {"a pipe as the target", [](const fs::path& target) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); },
       "it is not a regular file",
       [](const fs::path& target) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(target))); }},
      {"a folder as the target", [](const fs::path& target) { fs::create_directory(target); },
       "it is a folder", [](const fs::path& target) { EXPECT_TRUE(fs::is_empty(target)); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(victim, std::ios::binary | std::ios::trunc) << "precious\n";
    const fs::path target = folder / ("report" + std::to_string(++n) + ".txt");
    c.plant(target);
    std::string error;
    const bool written = log.Export(target.string(), TExportChoice::Selected, 0, "", "", error);
    if (c.refusal) {
      EXPECT_FALSE(written);
      EXPECT_EQ(error, "The file cannot be written: " + target.string() + " (" + c.refusal + ")");
    } else {
      EXPECT_TRUE(written) << error;
      regularWith(target, exported);
    }
    c.check(target);
    regularWith(victim, "precious\n");
    // Nothing of the export's own is left behind.
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(target.filename().string() + ".", 0) == 0) {
        EXPECT_EQ(name, target.filename().string() + ".partial");
      }
    }
  }
}

// The table is a file on disk: a row whose number is stored as text that is
// no number does not keep the others from being shown.
TEST_F(MonitorLogTest, ARowWhoseNumberIsNoNumberDoesNotHideTheOthers) {
  db.ExecuteDirect(
      "INSERT INTO Monitor (MntNumber, MntTimestamp, MntMessage) VALUES "
      "('abc', '2024-03-05 08:05:09.500', ' odd'), (2, '2024-03-05 08:05:09.501', ' fine');");
  ASSERT_NO_THROW(log.Open());
  ASSERT_EQ(log.RecordCount(), 2);
  EXPECT_EQ(log.Visible(0).Number, 0);
  EXPECT_EQ(log.Visible(1).Number, 2);
  EXPECT_EQ(log.Visible(1).Message, " fine");
}

// A structure recovery holds a transaction across its scan: lines logged
// meanwhile wait, and closing the monitor does not drop them.
TEST_F(MonitorLogTest, ALineLoggedDuringAnotherTransactionOutlivesClosingTheMonitor) {
  log.Open();
  db.StartTransaction();
  log.Append(1, Stamp(0), " during the scan");
  log.Close();
  EXPECT_EQ(log.PendingCount(), 1);
  log.Open();
  ASSERT_EQ(log.RecordCount(), 1) << "shown again while it waits";
  EXPECT_EQ(log.Visible(0).Message, " during the scan");
  log.Close();
  db.Commit();
  gui.Sleep(GuiThreadServices::Millis(TMonitorLog::kWriteDelay));
  EXPECT_EQ(Rows(), 1);
  log.Open();
  ASSERT_EQ(log.RecordCount(), 1);
  EXPECT_EQ(log.Visible(0).Message, " during the scan");
}

TEST_F(MonitorLogTest, RefusesARangeThatIsNotTwoNumbersAndAFileThatCannotBeWritten) {
  FillOneOfEachClass();
  const std::string path = (folder / "refused.txt").string();
  std::string error;
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"1", "x"}, {"", "5"}, {"1; DROP TABLE Monitor", "5"}, {"1e999", "2"}}) {
    error.clear();
    EXPECT_FALSE(log.Export(path, TExportChoice::Range, 0, from, to, error)) << from << " " << to;
    EXPECT_NE(error.find("is not two numbers"), std::string::npos) << error;
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  log.Flush();
  EXPECT_EQ(Rows(), 8);
  EXPECT_FALSE(
      log.Export((folder / "no-such-folder" / "x.txt").string(), TExportChoice::All, 0, "", "", error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

TEST_F(MonitorLogTest, WritesNewRowsInBatchesOutsideOtherTransactions) {
  log.Open();
  log.Append(1, Stamp(0), " one");
  log.Append(2, Stamp(1), " two");
  EXPECT_EQ(Rows(), 0);
  gui.Sleep(GuiThreadServices::Millis(TMonitorLog::kWriteDelay));
  EXPECT_EQ(Rows(), 2);
  // Another operation's transaction is left alone: the rows wait for its end.
  db.StartTransaction();
  log.Append(3, Stamp(2), " three");
  gui.Sleep(GuiThreadServices::Millis(TMonitorLog::kWriteDelay));
  db.Rollback();
  EXPECT_EQ(log.PendingCount(), 1);
  gui.Sleep(GuiThreadServices::Millis(TMonitorLog::kWriteDelay));
  EXPECT_EQ(Rows(), 3);
  // Closing writes what waits.
  log.Append(4, Stamp(3), " four");
  log.Close();
  EXPECT_EQ(Rows(), 4);
}

TEST(MonitorStamps, ReadAndWriteTheStoredFormWithMilliseconds) {
  TDateTime stamp = 0;
  ASSERT_TRUE(monitor::ReadStoredStamp("2024-03-05 08:05:09.5", stamp));
  EXPECT_EQ(monitor::StoredStampText(stamp), "2024-03-05 08:05:09.500");
  ASSERT_TRUE(monitor::ReadStoredStamp("2024-12-31 23:59:59", stamp));
  EXPECT_EQ(monitor::DisplayStampText(stamp), "31-Dec-2024 23:59:59.000");
  EXPECT_EQ(monitor::ExportStampText(stamp), "31/12/2024 23:59:59");
  for (const char* bad : {"", "2024-03-05 08:05:09,5", "2024-03-05 08:05:09.1234", "yesterday"}) {
    EXPECT_FALSE(monitor::ReadStoredStamp(bad, stamp)) << bad;
  }
}

}  // namespace
