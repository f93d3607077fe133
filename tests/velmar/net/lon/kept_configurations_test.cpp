// The configurations kept during an upgrade: remembered only once the file
// is whole on disk, and a file that cannot be read told apart from one that
// is damaged.
#include "net/lon/kept_configurations.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "sim/test_files.h"
#include "stdext/text.h"

using net::lon::kept_configurations_t;
using net::lon::panel_configuration_t;

namespace {

const std::string panel = "0501821B6789";

panel_configuration_t configuration() {
  return {"Velmar", "Eingang \xC4", {{0x10, 0x82, 0x1B}, {0x7D, 0x7E, 0x7F}}};
}

std::string error_of(kept_configurations_t& kept) {
  try {
    kept.find(panel);
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

}  // namespace

TEST(LonKeptConfigurations, AConfigurationIsKeptOnDiskAndFoundByANewRunOfTheTool) {
  velmar_sim::scratch_folder_t folder;
  kept_configurations_t kept(folder.wpath() + L"/kept");
  kept.keep(panel, configuration());
  kept_configurations_t next_run(folder.wpath() + L"/kept");
  EXPECT_EQ(next_run.find(panel), configuration());
  EXPECT_TRUE(next_run.holds(panel));
  next_run.forget(panel);
  EXPECT_FALSE(next_run.holds_any());
  EXPECT_EQ(kept_configurations_t(folder.wpath() + L"/kept").find(panel), std::nullopt);
}

TEST(LonKeptConfigurations, AConfigurationThatCouldNotBeKeptIsNotRemembered) {
  velmar_sim::scratch_folder_t folder;
  kept_configurations_t kept(folder.wpath() + L"/kept");
  // A folder stands where the file goes: the rename over it fails.
  const std::string file = stdext::to_utf8(kept.file_of(panel));
  ASSERT_EQ(::mkdir((folder.path() + "/kept").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
  folder.write("kept/panel-" + panel + ".cfg/inside", "x");
  EXPECT_THROW(kept.keep(panel, configuration()), std::runtime_error);
  // The folder in its place cannot be read as a kept file; it is not
  // called damaged, and nothing is taken for the panel's configuration.
  const std::string error = error_of(kept);
  EXPECT_EQ(error.rfind("The configuration kept for the panel in <" + file + "> cannot be read: ", 0), 0u)
      << error;
}

TEST(LonKeptConfigurations, SideFilesOfAWriteThatWasStoppedGoAtTheNextStart) {
  velmar_sim::scratch_folder_t folder;
  // A writer that is gone: a child that has ended.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  // (Where children are reaped by the system, the wait may return first.)
  while (::kill(gone, 0) == 0) ::sched_yield();
  const std::string left = "kept/panel-" + panel + ".cfg.new-" + std::to_string(gone) + "-0";
  const std::string writing = "kept/panel-" + panel + ".cfg.new-" + std::to_string(::getpid()) + "-3";
  const std::string others[] = {"kept/panel-" + panel + ".cfg",
                                "kept/notes.new-" + std::to_string(gone) + "-0",
                                "kept/panel-" + panel + ".cfg.set-aside-1"};
  ::mkdir((folder.path() + "/kept").c_str(), 0700);
  for (const std::string& name : {left, writing}) folder.write(name, "half");
  for (const std::string& name : others) folder.write(name, "x");
  kept_configurations_t kept(folder.wpath() + L"/kept");
  struct stat status;
  EXPECT_NE(::lstat((folder.path() + "/" + left).c_str(), &status), 0) << "a side file whose writer is gone";
  EXPECT_EQ(::lstat((folder.path() + "/" + writing).c_str(), &status), 0) << "one whose writer still runs";
  for (const std::string& name : others)
    EXPECT_EQ(::lstat((folder.path() + "/" + name).c_str(), &status), 0) << name;
}

TEST(LonKeptConfigurations, AKeptFileChecksItselfAndReadsTheSameWhateverACopyDidToItsLineEnds) {
  const std::string sound = net::lon::kept_file_text(
      {panel, configuration(), {"2026-01-05 14:02", "anna@laptop", "0123456789ABCDEF"}});
  // As files kept before they told their origin and had a checksum line
  // were written.
  std::string older = net::lon::kept_file_text({panel, configuration()});
  older.erase(older.find("checksum="), older.find("end\n") - older.find("checksum="));
  auto crlf = [](std::string text) {
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
    return text;
  };
  std::string one_digit = sound;
  one_digit[one_digit.find("record=") + 9] ^= 0x01;  // 8 becomes 9
  const struct {
    const char* what;
    std::string text;
    bool found;
    std::string error;  // part of what find raises, which names the file too
  } cases[] = {
      {"the file as written", sound, true, ""},
      {"CR LF line ends", crlf(sound), true, ""},
      {"a byte-order mark", "\xEF\xBB\xBF" + sound, true, ""},
      {"both, and an empty line after the end", "\xEF\xBB\xBF" + crlf(sound) + "\r\n", true, ""},
      {"a file kept before the checksum line", older, true, ""},
      {"the same, with CR LF line ends", crlf(older), true, ""},
      {"one hex digit changed", one_digit, false, "is damaged"},
      {"cut before its end", sound.substr(0, sound.size() - 4), false, "is damaged"},
      {"another panel's", net::lon::kept_file_text({"0501821B6790", configuration()}), false,
       "holds the configuration kept for another panel (0501821B6790), not for this one (" + panel + ")"},
  };
  for (const auto& c : cases) {
    velmar_sim::scratch_folder_t folder;
    ::mkdir((folder.path() + "/kept").c_str(), 0700);
    folder.write("kept/panel-" + panel + ".cfg", c.text);
    kept_configurations_t kept(folder.wpath() + L"/kept");
    std::optional<panel_configuration_t> found;
    std::string error;
    try {
      found = kept.find(panel);
    } catch (const std::exception& raised) {
      error = raised.what();
    }
    if (c.found) {
      EXPECT_EQ(found, configuration()) << c.what << ": " << error;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
      EXPECT_NE(error.find("<" + folder.path() + "/kept/panel-" + panel + ".cfg>"), std::string::npos)
          << c.what << ": " << error;
    }
  }
}
