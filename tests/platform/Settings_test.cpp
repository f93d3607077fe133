// The settings file: reads, writes, preservation of the rest of the file and
// failures that must leave the file as it was.
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/data/WriteFaults.h"

namespace fs = std::filesystem;

namespace {

// Each test gets an empty settings folder of its own.
class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    // The variable must already be set when the tests start, since a std::string cannot be made
    // from the null that getenv gives otherwise. It is copied here because setenv below may
    // overwrite it.
    old_ = std::getenv("CORVIDA_CONFIG_DIR");
    dir_ = fs::path(old_) / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
    setenv("CORVIDA_CONFIG_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    setenv("CORVIDA_CONFIG_DIR", old_.c_str(), 1);
    // A test may have taken rights away from the folder; the owner needs them back before the
    // contents can be removed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  void WriteFile(const std::string& content) {
    // Binary mode keeps CR LF as given. The stream is closed when the function returns, so the
    // settings code then reads the complete file.
    std::ofstream out(dir_ / "Ostrel.INI", std::ios::binary);
    out << content;
  }
  std::string FileContent() {
    std::ifstream in(dir_ / "Ostrel.INI", std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  std::string old_;
  fs::path dir_;
};

TEST_F(SettingsFile, LivesInTheConfiguredFolder) {
  EXPECT_EQ(GetIniFileName(), (dir_ / "Ostrel.INI").string());
  EXPECT_EQ(SettingsFolder(), dir_.string());
}

TEST_F(SettingsFile, MissingFileReadsEmptyAndFirstWriteCreatesFileAndSection) {
  EXPECT_EQ(ReadIniString("DirectoryDB"), "");
  EXPECT_EQ(ReadIniStringDefault("FirstCallAddress", "10000"), "10000");
  // Neither of the two reads may create the file.
  EXPECT_FALSE(fs::exists(dir_ / "Ostrel.INI"));

  ASSERT_TRUE(WriteIniString("Interface", "LOCAL"));
  // Settings live in the section [Environment], and a file made from nothing gets plain LF line
  // ends.
  EXPECT_EQ(FileContent(), "[Environment]\nInterface=LOCAL\n");
  EXPECT_EQ(ReadIniString("Interface"), "LOCAL");
  EXPECT_EQ(ReadIniString("interface"), "LOCAL");
}

TEST_F(SettingsFile, WriteCreatesAMissingSettingsFolder) {
  fs::path nested = dir_ / "new" / "folder";
  // The folder is looked up at the time of the call, so a change of the variable takes effect at
  // once. Two levels are missing here, and the write has to make both.
  setenv("CORVIDA_CONFIG_DIR", nested.c_str(), 1);
  ASSERT_TRUE(WriteIniString("Language", "English"));
  EXPECT_EQ(ReadIniString("Language"), "English");
}

TEST_F(SettingsFile, DefaultAppliesToAnEmptyValue) {
  WriteFile("[Environment]\r\nFirstCallAddress=\r\nMaxCallsPerBlock=500\r\n");
  // A key that is there without a value is treated like a missing one. MaxCallsPerBlock has a
  // value, so its 500 wins over the default 1000.
  EXPECT_EQ(ReadIniStringDefault("FirstCallAddress", "10000"), "10000");
  EXPECT_EQ(ReadIniStringDefault("MaxCallsPerBlock", "1000"), "500");
  EXPECT_EQ(ReadIniStringDefault("LastCallAddress", "60000"), "60000");
}

TEST_F(SettingsFile, ReadsTheWindowsForm) {
  WriteFile(
      "; settings\r\n"
      "[Other]\r\n"
      "Language=Deutsch\r\n"
      "[ environment ]\r\n"
      "  Language =  English  \r\n"
      "language=Second\r\n"
      ";DirectoryDB=C:\\Commented\r\n"
      "DirectoryDB=\"C:\\Data \"\r\n"
      "DataChannelConfiguration=<SERIAL port=\"COM1\"/>\r\n"
      "no equals sign here\r\n"
      "[Environment]\r\n"
      "Interface=MODEM\r\n");
  // The section is found although its name has inner blanks and another case. Blanks around key
  // and value are dropped.
  EXPECT_EQ(ReadIniString("Language"), "English");       // first key of the first matching section
  // The quotes protect the blank at the end of the value, and the commented line before it is not
  // taken for the key.
  EXPECT_EQ(ReadIniString("DirectoryDB"), "C:\\Data ");  // enclosing quotes dropped
  // The quotes in this value do not enclose the whole of it, so they stay.
  EXPECT_EQ(ReadIniString("DataChannelConfiguration"), "<SERIAL port=\"COM1\"/>");
  EXPECT_EQ(ReadIniString("Interface"), "");  // a second section of the same name is not read
}

TEST_F(SettingsFile, WriteKeepsEverythingElse) {
  const std::string before =
      "; comment line\r\n"
      "[Other]\r\n"
      "Interface=keep me\r\n"
      "\r\n"
      "[Environment]\r\n"
      "Language=English\r\n"
      "interface=LOCAL\r\n"
      "\r\n"
      "[Last]\r\n"
      "x=1\r\n";
  WriteFile(before);

  ASSERT_TRUE(WriteIniString("Interface", "MODEM"));  // replaces in place, keeps the key's spelling
  ASSERT_TRUE(WriteIniString("DialMode", "TONE"));    // appended after the section's last entry
  // The key of the same name in [Other] is untouched. The new entry goes before the blank line
  // that separates the next section, and it takes over the CR LF line ends of the file.
  EXPECT_EQ(FileContent(),
            "; comment line\r\n"
            "[Other]\r\n"
            "Interface=keep me\r\n"
            "\r\n"
            "[Environment]\r\n"
            "Language=English\r\n"
            "interface=MODEM\r\n"
            "DialMode=TONE\r\n"
            "\r\n"
            "[Last]\r\n"
            "x=1\r\n");
}

TEST_F(SettingsFile, WriteAddsTheSectionToAFileWithoutIt) {
  WriteFile("[Other]\nx=1");
  ASSERT_TRUE(WriteIniString("Language", "Italiano"));
  // The last line had no line end, so one is added first; otherwise the header would be glued to
  // it as "x=1[Environment]".
  EXPECT_EQ(FileContent(), "[Other]\nx=1\n[Environment]\nLanguage=Italiano\n");
}

TEST_F(SettingsFile, WriteIsSeenAtOnceAndValueIsStoredAsGiven) {
  ASSERT_TRUE(WriteIniString("DirectoryDB", "C:\\Plants\\Data"));
  EXPECT_EQ(ReadIniString("DirectoryDB"), "C:\\Plants\\Data");
  ASSERT_TRUE(WriteIniString("DirectoryDB", ""));
  EXPECT_EQ(ReadIniString("DirectoryDB"), "");
  // Storing an empty value brings the default back into effect.
  EXPECT_EQ(ReadIniStringDefault("DirectoryDB", "\\Data"), "\\Data");
}

TEST_F(SettingsFile, ReadOnlyFileGivesFalseAndLosesNothing) {
  const std::string before = "[Environment]\nLanguage=English\nDirectoryDB=/data\n";
  WriteFile(before);
  // The write right is taken from the file but not from the folder. Replacing a file by renaming
  // needs only a writable folder, so the refusal has to come from a look at the file's own
  // permissions.
  fs::permissions(dir_ / "Ostrel.INI",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  std::string captured;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&](const std::string& text) { captured += text; });
  std::string error;
  EXPECT_FALSE(WriteIniString("Language", "Deutsch", &error));
  // The sink refers to a local string and must be gone before the test ends.
  SetDebugOutputSink(nullptr);
  SetDebugOutputEnabled(false);

  EXPECT_NE(error.find(GetIniFileName()), std::string::npos) << error;
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  EXPECT_NE(captured.find(GetIniFileName()), std::string::npos) << captured;
  EXPECT_EQ(FileContent(), before);
  EXPECT_EQ(ReadIniString("Language"), "English");
}

TEST_F(SettingsFile, FailedWriteOfTheNewCopyLosesNothing) {
  // The new copy is bigger than the process may write: the write fails part
  // way through and the original must stay whole.
  const std::string before = "[Environment]\nLanguage=English\n";
  WriteFile(before);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // The default action of this signal ends the process. When it is ignored, the write past the
  // limit fails with an error that the code can handle.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // The old content is 31 bytes and the new copy would be 157, so the limit of 40 is met part way
  // through. Only the soft limit is lowered, which lets the process raise it again without special
  // rights.
  small.rlim_cur = 40;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  bool written = WriteIniString("DataChannelConfiguration", std::string(100, 'x'), &error);
  // Restored before the first expectation, because the limit holds for everything this process
  // writes to files, a test log included.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  EXPECT_NE(error.find(GetIniFileName()), std::string::npos) << error;
  EXPECT_EQ(FileContent(), before);
  for (const auto& entry : fs::directory_iterator(dir_))  // no temporary file left, only the lock
    EXPECT_TRUE(entry.path().filename() == "Ostrel.INI" || entry.path().filename() == ".Ostrel.INI.lock")
        << entry.path();
}

TEST_F(SettingsFile, MissingFolderThatCannotBeMadeGivesFalse) {
  // A plain file stands where a folder is needed. That stops every user, even one whom missing
  // permissions would not hold back.
  fs::path blocked = dir_ / "file";
  std::ofstream(blocked) << "not a folder";
  setenv("CORVIDA_CONFIG_DIR", (blocked / "sub").c_str(), 1);
  std::string error;
  EXPECT_FALSE(WriteIniString("Language", "English", &error));
  EXPECT_NE(error.find((blocked / "sub" / "Ostrel.INI").string()), std::string::npos) << error;
}

TEST_F(SettingsFile, RefusesKeysAndValuesThatWouldBreakTheFile) {
  const std::string before = "[Environment]\nLanguage=English\n";
  WriteFile(before);
  const struct {
    std::string key;
    std::string value;
  } cases[] = {{"Language", "English\nInterface=MODEM"},
               {"Language", "a\rb"},
               {"Language", std::string("a\0b", 3)},
               {"", "x"},
               {"Inter=face", "x"},
               {"[Other]", "x"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(WriteIniString(c.key, c.value, &error)) << c.key;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(FileContent(), before);
}

TEST_F(SettingsFile, WritesThroughALinkAndKeepsIt) {
  // Renaming a new copy onto the link's own path would replace the link with a plain file and
  // leave the real one outdated, so the write has to go to the link's target.
  fs::create_directories(dir_ / "real");
  std::ofstream(dir_ / "real" / "Ostrel.INI") << "[Environment]\nLanguage=English\n";
  fs::create_symlink(dir_ / "real" / "Ostrel.INI", dir_ / "Ostrel.INI");
  ASSERT_TRUE(WriteIniString("Language", "Deutsch"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "Ostrel.INI"));
  EXPECT_EQ(ReadIniValue((dir_ / "real" / "Ostrel.INI").string(), "Environment", "Language"), "Deutsch");
}

// Whether the process `pid` waits for a lock (flock) that another holds.
bool WaitsForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, arrow, kind, mode, access, holder;
    // In /proc/locks a waiting process has "->" after the lock number. The line of a held lock
    // lacks it, so its fields sit one place further left and the arrow test fails.
    if (fields >> number >> arrow >> kind >> mode >> access >> holder && arrow == "->" && kind == "FLOCK" &&
        holder == std::to_string(pid))
      return true;
  }
  return false;
}

// A second program that saves a setting at a moment the test chooses: at
// the first write's stopping point `at` (counted in `seen`).
struct TSecondWriter {
  // -1 when there is no process left to wait for.
  pid_t pid = -1;
  // The write end of the pipe that starts the second program; -1 once the start was given.
  int go = -1;
  int at = 0;
  int seen = 0;
};
// Shared by the test, which fills it for each round, and the observer below, which uses it up.
TSecondWriter gSecond;

// At the chosen step of the first write the second program writes; the
// first goes on once that write ended or waits for the first one's lock.
void LetTheSecondProgramWrite(TFileStepKind, const std::string&, bool) {
  // Steps count from 1. Once the start was given `go` is negative, so later steps of the same
  // write pass straight through.
  if (gSecond.go < 0 || ++gSecond.seen != gSecond.at) return;
  char byte = 'g';
  // The second program is blocked reading the pipe; this byte lets it go on to its write.
  EXPECT_EQ(::write(gSecond.go, &byte, 1), 1);
  ::close(gSecond.go);
  gSecond.go = -1;
  int status = 0;
  // With WNOHANG the result is 0 while the process still runs, so the loop can also look for the
  // lock. Once the process has ended it is reaped here.
  while (::waitpid(gSecond.pid, &status, WNOHANG) == 0) {
    // The first write holds the lock the other waits for, so waiting longer would block both for
    // good. The pid stays set, and the test waits for it later.
    if (WaitsForALock(gSecond.pid)) return;
    sched_yield();
  }
  // Already reaped, so the test must not wait for it again.
  gSecond.pid = -1;
}

// Two programs of the same user save settings at the same moment, the
// second at each step of the first's write in turn (the new copy made,
// written, synced, renamed, the folder synced): each keeps the key the other
// wrote.
TEST_F(SettingsFile, TwoProgramsSavingAtOnceKeepEachOthersKeys) {
  bool met = true;
  // The number of steps need not be known: the loop goes on until a write ends before reaching the
  // chosen step, so that each step has had its turn.
  for (int step = 1; met; ++step) {
    SCOPED_TRACE("the second program writes at step " + std::to_string(step));
    // Written afresh in each round, or keys left from the round before would hide a lost one.
    WriteFile("[Environment]\nLanguage=English\n");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t second = ::fork();
    // The child closes its copy of the write end, as an open one would keep its read from seeing
    // the end of the pipe. It leaves by _exit, which skips the test framework's clean-up.
    if (second == 0) {
      ::close(go[1]);
      char byte = 0;
      // False when the pipe was closed without a byte, as in the last round; the child then ends
      // without writing.
      const bool told = ::read(go[0], &byte, 1) == 1;
      ::_exit(!told || WriteIniString("Interface", "MODEM") ? 0 : 1);
    }
    ::close(go[0]);
    gSecond = {second, go[1], step, 0};
    SetFileStepObserver(&LetTheSecondProgramWrite);
    const bool written = WriteIniString("DirectoryDB", "/srv/plants/Data");
    SetFileStepObserver(nullptr);
    // A negative `go` means the observer reached the chosen step.
    met = gSecond.go < 0;
    if (!met) ::close(gSecond.go);
    int status = 0;
    // Still set when the second program was left waiting for the lock, or was not started. Its
    // write must be finished before the file is read below.
    if (gSecond.pid > 0) {
      ASSERT_EQ(::waitpid(gSecond.pid, &status, 0), gSecond.pid);
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadIniString("Language"), "English");
    EXPECT_EQ(ReadIniString("DirectoryDB"), "/srv/plants/Data");
    if (met) {
      EXPECT_EQ(ReadIniString("Interface"), "MODEM");
    }
  }
}

TEST(ProgramPaths, FoldersFollowTheEnvironment) {
  EXPECT_TRUE(fs::is_directory(ProgramFolder()));
  // Copied for the same reason as the old folder in SetUp. An empty string stands for a variable
  // that was not set.
  std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  fs::path data = fs::path(std::getenv("CORVIDA_CONFIG_DIR")) / "data-home";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  EXPECT_EQ(UserDataFolder(), (data / "corvida").string());
  // Asking for the folder is enough to create it.
  EXPECT_TRUE(fs::is_directory(data / "corvida"));
  if (oldData.empty()) {
    unsetenv("XDG_DATA_HOME");
  } else {
    setenv("XDG_DATA_HOME", oldData.c_str(), 1);
  }
}

}  // namespace
