// The plant notes editor under a display: "&Exit" with changed notes asks
// whether to save them, and does what the answer says.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/ProjectArchive.h"
#include "corvida/shell/PlantNotes.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/Settings.h"
#include "platform/data/FolderLock.h"
#include "tests/support/WxTestApp.h"

namespace fs = std::filesystem;

namespace {

class PlantNotesDialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("PlantNotes_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    folder_ = fs::path(std::getenv("CORVIDA_CONFIG_DIR")) / "notes-dialog";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(WriteIniString("DirectoryDB", folder_.string()));
    prompter_.SetUnansweredHandler(
        [](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
  }
  void TearDown() override { fs::remove_all(folder_); }

  static void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }
  std::string Notes(int code) {
    std::string text, error;
    EXPECT_TRUE(LoadPlantNotes(PlantNotesFileName(code), text, error)) << error;
    return text;
  }

  static bool started_;
  fs::path folder_;
  ScriptedPrompter prompter_;
};

bool PlantNotesDialogTest::started_ = false;

// A database folder this program opened read-only (its lock file cannot be
// used): the notes window writes nothing there, and says why.
TEST_F(PlantNotesDialogTest, NothingIsSavedWhileTheDatabaseIsReadOnly) {
  std::string error;
  ASSERT_TRUE(ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", folder_.string(), &error)) << error;
  std::ofstream(PlantNotesFileName(7)) << "Schl\xFCssel beim Hausmeister";
  const fs::path lock = folder_ / TFolderLock::kFileName;
  fs::remove(lock);
  fs::create_symlink(folder_ / "elsewhere", lock);
  TDatMdlMain data;
  data.DB.SetFolder(folder_.string());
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
    fs::remove(PlantNotesFileName(7));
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

}  // namespace
