// The plant notes editor under a display: "&Exit" with changed notes asks
// whether to save them, and does what the answer says; the notes are those of
// the database open, whatever folder another program names in the settings.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/ProjectArchive.h"
#include "corvida/shell/PlantNotes.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/Settings.h"
#include "platform/data/FolderLock.h"
#include "platform/wx/WxText.h"
#include "tests/support/WxTestApp.h"

namespace fs = std::filesystem;

namespace {

class PlantNotesDialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("PlantNotes_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    root_ = fs::path(std::getenv("CORVIDA_CONFIG_DIR")) / "notes-dialog";
    fs::remove_all(root_);
    folder_ = root_ / "Data";
    std::string error;
    ASSERT_TRUE(ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", folder_.string(), &error)) << error;
    ASSERT_TRUE(WriteIniString("DirectoryDB", folder_.string()));
    data_ = std::make_unique<TDatMdlMain>();
    data_->DB.SetFolder(folder_.string());
    prompter_.SetUnansweredHandler(
        [](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
  }
  void TearDown() override {
    data_.reset();
    fs::remove_all(root_);
  }

  static void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }
  std::string Notes(int code) {
    std::string text, error;
    EXPECT_TRUE(LoadPlantNotes(PlantNotesFileName(folder_.string(), code), text, error)) << error;
    return text;
  }

  static bool started_;
  fs::path root_, folder_;
  std::unique_ptr<TDatMdlMain> data_;
  ScriptedPrompter prompter_;
};

bool PlantNotesDialogTest::started_ = false;

// A database folder this program opened read-only (its lock file cannot be
// used): the notes window writes nothing there, and says why.
TEST_F(PlantNotesDialogTest, NothingIsSavedWhileTheDatabaseIsReadOnly) {
  std::ofstream(PlantNotesFileName(folder_.string(), 7)) << "Schl\xFCssel beim Hausmeister";
  const fs::path lock = folder_ / TFolderLock::kFileName;
  fs::remove(lock);
  fs::create_symlink(folder_ / "elsewhere", lock);
  TDatMdlMain& data = *data_;
  data.DB.Open();
  ASSERT_TRUE(data.DB.ReadOnly());
  {
    TDlgEditNotes dialog(nullptr, 7);
    dialog.Memo->SetValue("overwritten while read-only");
    prompter_.QueueAnswer(mrOk);
    EXPECT_FALSE(dialog.Save());
    ASSERT_EQ(prompter_.Boxes().size(), 1u);
    EXPECT_NE(prompter_.LastBox().text.find(ReadOnlyDatabaseText(data.DB)), std::string::npos)
        << prompter_.LastBox().text;
  }
  EXPECT_EQ(Notes(7), "Schl\xFCssel beim Hausmeister");
  data.DB.Close();
  fs::remove(lock);
}

TEST_F(PlantNotesDialogTest, ExitWithChangedNotesAsksWhetherToSave) {
  struct Case {
    int answer;
    int result;
    std::string stored;
  };
  for (const Case& c : {Case{mrYes, wxID_OK, "gate code on the left"}, Case{mrNo, wxID_CANCEL, ""}}) {
    fs::remove(PlantNotesFileName(folder_.string(), 7));
    TDlgEditNotes dialog(nullptr, 7);
    prompter_.ClearRecord();
    dialog.CallAfter([&] {
      dialog.Memo->SetValue("gate code on the left");
      // Cancel keeps the editor open with the text typed.
      prompter_.QueueAnswer(mrCancel);
      Click(dialog.BtnExit);
      EXPECT_TRUE(dialog.IsModal());
      prompter_.QueueAnswer(c.answer);
      Click(dialog.BtnExit);
    });
    EXPECT_EQ(dialog.ShowModal(), c.result);
    ASSERT_EQ(prompter_.Boxes().size(), 2u);
    EXPECT_EQ(prompter_.LastBox().text, "Save the changes to the notes?");
    EXPECT_EQ(Notes(7), c.stored);
  }

  // Unchanged notes close without a question.
  TDlgEditNotes dialog(nullptr, 7);
  prompter_.ClearRecord();
  dialog.CallAfter([&] { Click(dialog.BtnExit); });
  EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  EXPECT_TRUE(prompter_.Boxes().empty());
}

// Two folders, each with a plant 1 and its notes; this program has the
// first one open. A second program of the same user chooses the other folder
// (it writes "DirectoryDB"): the notes window shows and saves the notes of
// the database open here, and the other folder's notes stay as they were.
TEST_F(PlantNotesDialogTest, TheNotesAreThoseOfTheDatabaseOpenNotOfTheSettings) {
  const fs::path other = root_ / "Other";
  std::string error;
  ASSERT_TRUE(ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", other.string(), &error)) << error;
  std::ofstream(PlantNotesFileName(folder_.string(), 1)) << "Anlage Nord: Schl\xFCssel beim Hausmeister";
  std::ofstream(PlantNotesFileName(other.string(), 1)) << "Ringstrasse: notes of the other folder";
  data_->DB.Open();
  const pid_t second = ::fork();
  if (second == 0) ::_exit(WriteIniString("DirectoryDB", other.string()) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  ASSERT_EQ(ReadIniString("DirectoryDB"), other.string());

  TDlgEditNotes dialog(nullptr, 1);
  EXPECT_EQ(FromWx(dialog.Memo->GetValue()), "Anlage Nord: Schl\xFCssel beim Hausmeister");
  dialog.Memo->SetValue(ToWx("Anlage Nord: Schl\xFCssel beim Nachbarn"));
  EXPECT_TRUE(dialog.Save());
  EXPECT_EQ(Notes(1), "Anlage Nord: Schl\xFCssel beim Nachbarn");
  std::string text;
  ASSERT_TRUE(LoadPlantNotes(PlantNotesFileName(other.string(), 1), text, error)) << error;
  EXPECT_EQ(text, "Ringstrasse: notes of the other folder");
}

}  // namespace
