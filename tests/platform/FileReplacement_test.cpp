// The file written in another's place: what it refuses and why, the side
// file's name within the system's limit, and the question before a file that
// exists is replaced.
#include "platform/FileReplacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/MessageBox.h"

namespace {

namespace fs = std::filesystem;

// A folder of this process's own under the system's temporary folder, which
// every user may pass through.
fs::path FreshFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  return folder;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `text` in `target`'s place: "" when it was written, else the reason.
std::string Replace(const fs::path& target, const std::string& text) {
  TFileReplacement file;
  std::string reason;
  if (!file.Open(target.string(), reason)) return reason;
  file.Write(text);
  return file.Commit(reason) ? std::string() : reason;
}

// Replace as an installer who is not the owner of what is there: as another
// user in a process of its own when this one may write anything; as itself
// otherwise. The reason, as Replace gives it.
std::string ReplaceAsAnotherUser(const fs::path& target, const std::string& text) {
  if (::geteuid() != 0) return Replace(target, text);
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    constexpr uid_t kNobody = 65534;
    const std::string reason =
        ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 ? Replace(target, text) : "no other user";
    (void)!::write(pipe[1], reason.data(), reason.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string reason;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, n);
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  return reason;
}

// A file the installer cannot write is refused, saying it is read-only; a
// folder nothing can be made in is named as the cause; a name as long as
// the system allows still gets its side file; nothing else is left behind.
TEST(FileReplacement, RefusesWhatTheInstallerCannotWriteAndNamesTheFolderWhenItIsTheCause) {
  const fs::path folder = FreshFolder("file-replacement");
  const fs::path locked = folder / "locked";
  const fs::path missing = folder / "missing";
  struct Case {
    const char* name;
    fs::path target;
    std::function<void()> plant;
    std::function<std::string(const fs::path&, const std::string&)> write;
    std::string refusal;  // "": written
    std::string left;     // the target's content afterwards ("": none)
  };
  const Case cases[] = {
      {"a file of the installer's own made read-only", folder / "mine.txt",
       [&] {
         std::ofstream(folder / "mine.txt") << "mine\n";
         fs::permissions(folder / "mine.txt", fs::perms::owner_read | fs::perms::group_read);
       },
       Replace, "it is read-only", "mine\n"},
      {"a writable file in a folder the installer cannot write", locked / "shared.txt",
       [&] {
         fs::create_directories(locked);
         std::ofstream(locked / "shared.txt") << "shared\n";
         fs::permissions(locked / "shared.txt", fs::perms::all);
         fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
       },
       ReplaceAsAnotherUser, "the folder cannot be written: " + locked.string() + " (Permission denied)",
       "shared\n"},
      {"a folder that is not there", missing / "report.txt", [] {}, Replace,
       "the folder cannot be written: " + missing.string() + " (No such file or directory)", ""},
      {"a name of 250 characters", folder / std::string(250, 'n'), [] {}, Replace, "", "new\n"},
      {"a name of 255 characters over a file", folder / std::string(255, 'm'),
       [&] { std::ofstream(folder / std::string(255, 'm')) << "old\n"; }, Replace, "", "new\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    EXPECT_EQ(c.write(c.target, "new\n"), c.refusal);
    EXPECT_EQ(ReadFile(c.target), c.left);
    if (fs::exists(c.target.parent_path())) {
      for (const auto& entry : fs::directory_iterator(c.target.parent_path())) {
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
      }
    }
  }
  fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
  fs::remove_all(folder);
}

TEST(FileReplacement, TheSideNameFitsTheLimitAndKeepsEveryCharacterWhole) {
  struct Case {
    std::string target;
    std::size_t longest;
    std::string name;
  };
  const Case cases[] = {
      {"/data/report.txt", 255, "/data/report.txt.Ab12Cd.partial"},
      {"report.txt", 20, "repor.Ab12Cd.partial"},
      {"/d/" + std::string(250, 'x'), 255, "/d/" + std::string(240, 'x') + ".Ab12Cd.partial"},
      // "é" is two bytes: it is not cut in two.
      {"/d/ab\xC3\xA9"
       "cd",
       18, "/d/ab.Ab12Cd.partial"},
      {"/d/ab\xC3\xA9"
       "cd",
       19, "/d/ab\xC3\xA9.Ab12Cd.partial"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PartialName(c.target, "Ab12Cd", c.longest), c.name) << c.target << " in " << c.longest;
  }
}

// A file that is there is replaced only when the installer says so, asked
// in a box that names it; nothing is asked about a file that is not there.
TEST(FileReplacement, AFileThatIsThereIsReplacedOnlyWhenTheInstallerSaysSo) {
  const fs::path folder = FreshFolder("file-replacement-question");
  const fs::path there = folder / "Monitor.TXT";
  std::ofstream(there) << "old\n";
  ScriptedPrompter prompter;
  EXPECT_TRUE(ConfirmReplacement((folder / "new.TXT").string()));
  EXPECT_TRUE(prompter.Boxes().empty());
  prompter.QueueAnswer(mrNo);
  prompter.QueueAnswer(mrYes);
  EXPECT_FALSE(ConfirmReplacement(there.string()));
  EXPECT_TRUE(ConfirmReplacement(there.string()));
  ASSERT_EQ(prompter.Boxes().size(), 2u);
  EXPECT_EQ(prompter.LastBox().text,
            there.string() + "\nThis file already exists. Do you want to replace it?");
  EXPECT_EQ(prompter.LastBox().icon, MsgIcon::Question);
  EXPECT_EQ(prompter.LastBox().buttons, MsgButtons::YesNo);
  EXPECT_EQ(ReadFile(there), "old\n");
  fs::remove_all(folder);
}

}  // namespace
