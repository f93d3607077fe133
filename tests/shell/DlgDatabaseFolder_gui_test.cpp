// The database folder chooser under a display: switching to a folder in
// select mode, and creating a database in create mode, where a folder that
// already holds one is replaced only after asking.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "corvida/plant/DatabaseFolder.h"
#include "corvida/shell/DlgDatabaseFolder.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/Settings.h"
#include "platform/wx/WxText.h"
#include "tests/support/WxTestApp.h"

namespace fs = std::filesystem;

namespace {

class DlgDatabaseFolderTest : public testing::Test {
 protected:
  // The wx application is started once for the whole suite, and the result is kept in a static
  // member because each test gets a fresh fixture object.
  static void SetUpTestSuite() { started_ = wx_test::Start("DlgDatabaseFolder_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    static int counter = 0;
    base_ = fs::path(std::getenv("CORVIDA_CONFIG_DIR")) / ("dbdialog-" + std::to_string(++counter));
    // The folder is removed but not made again; extracting a database or creating a subfolder
    // brings it into being.
    fs::remove_all(base_);
    fs::remove(GetIniFileName());
    prompter_.SetUnansweredHandler(
        [](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
    // CloseChild, SetCurrentPlant and SetHourglass stay unset here, so the switch also runs with
    // those actions empty.
    actions_.DatabasePath = [this] { return current_; };
    actions_.ConnectDatabase = [this](const std::string& folder) {
      if (!CheckPath(folder)) throw std::runtime_error("cannot connect");
      current_ = folder;
    };
    actions_.ShowSites = [this] { ++sites_; };
  }
  void TearDown() override { fs::remove_all(base_); }

  std::string DatabaseFolder(const std::string& name) {
    const std::string folder = (base_ / name).string();
    std::string error;
    EXPECT_TRUE(ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", folder, &error)) << error;
    return folder;
  }
  static void Click(wxButton* button) {
    // ProcessEvent handles the click before it returns, so a test can check the outcome on the
    // very next line.
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }

  fs::path base_;
  ScriptedPrompter prompter_;
  TDatabaseFolderActions actions_;
  std::string current_;
  int sites_ = 0;
  static bool started_;
};

bool DlgDatabaseFolderTest::started_ = false;

TEST_F(DlgDatabaseFolderTest, SelectModeSwitchesToTheChosenDatabase) {
  current_ = DatabaseFolder("old");
  const std::string chosen = DatabaseFolder("new");
  ASSERT_TRUE(WriteIniString("DirectoryDB", current_));
  auto* dialog = new TDlgScegliDB(nullptr, actions_);
  EXPECT_EQ(FromWx(dialog->GetTitle()), "Chose the Database's path");
  // ShowModal blocks until the dialog ends, so the user's part is queued beforehand and runs
  // inside the modal loop. Capturing by reference works because the locals outlive that loop.
  dialog->CallAfter([&] {
    EXPECT_EQ(dialog->ChosenFolder(), current_);  // starts at "DirectoryDB"
    EXPECT_FALSE(dialog->BitBtnNewFolder->IsShown());
    EXPECT_GT(dialog->BitBtnOk->GetPosition().x, dialog->BitBtnAbort->GetPosition().x);
    dialog->SetChosenFolder(chosen);
    Click(dialog->BitBtnOk);
  });
  EXPECT_EQ(dialog->ShowModal(), wxID_OK);
  EXPECT_EQ(current_, chosen);
  EXPECT_EQ(ReadIniString("DirectoryDB"), chosen);
  EXPECT_TRUE(prompter_.Boxes().empty());
  // The dialog lives on the heap and is released through Destroy, the wx way for top-level
  // windows, once the modal loop is over.
  dialog->Destroy();
}

TEST_F(DlgDatabaseFolderTest, CreateModeAsksBeforeReplacingADatabase) {
  current_ = DatabaseFolder("old");
  ASSERT_TRUE(WriteIniString("DirectoryDB", current_));
  fs::create_directories(base_ / "fresh");
  const std::string fresh = (base_ / "fresh").string();
  auto* dialog = new TDlgScegliDB(nullptr, actions_);
  dialog->CallAfter([&] {
    EXPECT_TRUE(dialog->BitBtnNewFolder->IsShown());
    EXPECT_GT(dialog->BitBtnAbort->GetPosition().x, dialog->BitBtnNewFolder->GetPosition().x);
    // Over the database in use: refused on "No", the dialog stays open.
    prompter_.QueueAnswer(mrNo);
    Click(dialog->BitBtnOk);
    EXPECT_TRUE(dialog->IsModal());
    EXPECT_EQ(prompter_.LastBox().text, kOverwriteQuestion);
    // An empty folder has nothing to replace, so this OK goes through without a question.
    dialog->SetChosenFolder(fresh);
    Click(dialog->BitBtnOk);
  });
  // CreateDatabase runs the dialog and the restore itself and answers with mrOk or mrCancel, not
  // with the wxID values of ShowModal.
  EXPECT_EQ(dialog->CreateDatabase(), mrOk);
  EXPECT_TRUE(CheckPath(fresh));
  EXPECT_EQ(current_, fresh);
  EXPECT_EQ(ReadIniString("DirectoryDB"), fresh);
  EXPECT_EQ(sites_, 1);

  // The same dialog object is used a second time. Cancelling must not show the sites again, so the
  // count stays at 1.
  dialog->CallAfter([&] { Click(dialog->BitBtnAbort); });
  EXPECT_EQ(dialog->CreateDatabase(), mrCancel);
  EXPECT_EQ(sites_, 1);
  dialog->Destroy();
}

}  // namespace
