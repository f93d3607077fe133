// The save dialog's question: a save onto a file that is there asks before
// it is replaced, naming the file, and No gives no file; an open, a new
// name or a cancelled dialog asks nothing.
#include "guilib/file_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stdext/text.h"

namespace {

// The two stub functions below take their answers from these variables and record their calls in
// them, so the test can steer and watch a dialog that never opens. The loop must set all three
// before each call, or one case would see the leftovers of the last.
std::wstring chosen;
std::vector<std::wstring> asked;
bool replace_answer = false;

std::wstring answer_chooser(bool, const std::wstring&, const std::wstring&, gui::widget_factory_t*) {
  return chosen;
}

bool answer_replace(const std::wstring& path, gui::widget_factory_t*) {
  asked.push_back(path);
  return replace_answer;
}

}  // namespace

TEST(VelmarFileDialog, ASaveOntoAFileThatIsThereAsksFirst) {
  namespace fs = std::filesystem;
  // The process id keeps two test runs on one machine out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("velmar-choose-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // The ÿ is not ASCII, so the name has to survive the step from UTF-8 to wide text and back for
  // the file to be found as existing.
  const std::wstring there = stdext::from_utf8((folder / "Diagnostic ÿ.txt").string());
  std::ofstream(folder / "Diagnostic ÿ.txt") << "old trace\n";
  const std::wstring fresh = stdext::from_utf8((folder / "Second.txt").string());
  // Both setters hand back the function they replace. It is kept because the stubs would otherwise
  // stay in force for later tests in the same process.
  const gui::file_chooser_fn previous_chooser = gui::set_file_chooser_function(&answer_chooser);
  const gui::replace_question_fn previous_question = gui::set_replace_question_function(&answer_replace);
  const struct {
    const char* name;
    bool open;
    std::wstring path;
    bool answer;
    std::wstring result;
    bool asks;
  } cases[] = {
      {"save onto a file, No", false, there, false, L"", true},
      {"save onto a file, Yes", false, there, true, there, true},
      {"save to a new name", false, fresh, false, fresh, false},
      {"save cancelled", false, L"", false, L"", false},
      {"open a file", true, there, false, there, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chosen = c.path;
    replace_answer = c.answer;
    asked.clear();
    EXPECT_EQ(gui::choose_file(c.open, L"", L"Diagnostic.txt"), c.result);
    // Comparing the whole vector checks the number of questions as well as the path: in the first
    // two rows a second question would fail just like a missing one.
    EXPECT_EQ(asked, c.asks ? std::vector<std::wstring>{there} : std::vector<std::wstring>{});
  }
  gui::set_replace_question_function(previous_question);
  gui::set_file_chooser_function(previous_chooser);
  fs::remove_all(folder);
}
