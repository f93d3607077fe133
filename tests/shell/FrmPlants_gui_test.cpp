// The plant list window under a display, on a plant database made from the
// delivered ZeroDB.tar: it shows the plants, typing a name enters edit mode
// and "&Ok" stores it, and the commands follow the modes. With the
// environment variable CORVIDA_SCREENSHOTS naming a folder, the test also
// saves a picture of the window there as plant-list.png.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/ShellState.h"
#include "corvida/shell/FrmPlants.h"
#include "corvida/shell/PlantList.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/Settings.h"
#include "tests/support/WxTestApp.h"

namespace fs = std::filesystem;

namespace {

// Runs TFrmPlants against a real database unpacked into a folder of its own for each test. SetUp
// builds the chain from archive to folder, settings entry, open database and window, and TearDown
// takes it apart in reverse. The tests work through the window's click handlers and text fields
// and watch three outcomes: which buttons are enabled, the rows of the list, and the shell state
// that the window fills in. The callback given to the window records in toolBar_ whether the main
// tool bar may be used.
class FrmPlantsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    started_ = wx_test::Start("FrmPlants_gui_test");
    // The picture is saved as PNG, for which wxWidgets needs its image handler registered.
    wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { wx_test::Stop(started_); }

  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    const char* root = std::getenv("CORVIDA_CONFIG_DIR");
    folder_ = fs::path(root ? root : fs::temp_directory_path().c_str()) / "plant-list-db";
    // Clears what an interrupted earlier run may have left, so that the list starts without
    // plants.
    fs::remove_all(folder_);
    std::string error;
    ASSERT_TRUE(ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", folder_.string(), &error)) << error;
    ASSERT_TRUE(WriteIniString("DirectoryDB", folder_.string(), &error)) << error;
    main_ = std::make_unique<TDatMdlMain>();
    // The folder has to be set before Open, which takes its files from there.
    main_->DB.SetFolder(folder_.string());
    main_->DB.Open();
    prompter_.SetUnansweredHandler(
        [](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
    shell_.Kind = "Vyr";
    form_ = new TFrmPlants(nullptr, shell_, main_->DB, [this](bool enabled) { toolBar_ = enabled; });
    form_->FormShow();
    form_->Show();
  }

  void TearDown() override {
    // The window works on main_->DB, so it has to go before the database does. Destroy only
    // schedules the deletion of a top-level window, and processing the pending events below
    // carries it out. The check for null covers a SetUp that ended early.
    if (form_) form_->Destroy();
    form_ = nullptr;
    if (started_) wxTheApp->ProcessPendingEvents();
    main_.reset();
    fs::remove_all(folder_);
  }

  // Several rounds, because handling one event can queue further ones.
  static void Pump() {
    for (int i = 0; i < 5; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxYield();
    }
  }

  static bool started_;
  fs::path folder_;
  ScriptedPrompter prompter_;
  TPlainShellState shell_;
  std::unique_ptr<TDatMdlMain> main_;
  TFrmPlants* form_ = nullptr;
  // Starts as true, so the false seen in edit mode can only come from the window's callback.
  bool toolBar_ = true;
};

bool FrmPlantsTest::started_ = false;

TEST_F(FrmPlantsTest, NewPlantIsNamedByTypingAndConfirmed) {
  EXPECT_EQ(form_->DBGrid1->GetItemCount(), 0);
  EXPECT_FALSE(form_->SpdBtnCopyFrom->IsEnabled());
  EXPECT_FALSE(form_->DBEdtImpDescrizione->IsEnabled());

  form_->SpdBtnNewClick();
  EXPECT_TRUE(form_->SpdBtnPost->IsEnabled());
  EXPECT_FALSE(form_->SpdBtnNew->IsEnabled());
  EXPECT_FALSE(toolBar_);
  // SetValue sends a text event, unlike ChangeValue, so the window takes it for typing.
  form_->DBEdtImpDescrizione->SetValue("Via Roma 12");
  form_->SpdBtnPostClick();

  EXPECT_TRUE(toolBar_);
  EXPECT_FALSE(form_->SpdBtnPost->IsEnabled());
  EXPECT_TRUE(form_->SpdBtnCopyFrom->IsEnabled());
  ASSERT_EQ(form_->DBGrid1->GetItemCount(), 1);
  EXPECT_EQ(form_->DBGrid1->GetItemText(0, 1), "Via Roma 12");
  // Confirming also makes the new plant the current one in the shell state, with a code other than
  // 0.
  EXPECT_EQ(shell_.Name, "Via Roma 12");
  EXPECT_NE(shell_.Code, 0);
}

TEST_F(FrmPlantsTest, SelectingRowsDoesNotEditAndTypingDoes) {
  form_->SpdBtnNewClick();
  form_->DBEdtImpDescrizione->SetValue("North gate");
  form_->SpdBtnPostClick();
  form_->SpdBtnNewClick();
  form_->DBEdtImpDescrizione->SetValue("South gate");
  form_->SpdBtnPostClick();
  ASSERT_EQ(form_->DBGrid1->GetItemCount(), 2);

  // Selecting a row fills the text fields from the program's side. That must not count as typing,
  // or a mere look at a plant would start an edit; the disabled Post button shows that it did not.
  form_->DBGrid1->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  Pump();
  EXPECT_EQ(form_->DBEdtImpDescrizione->GetValue(), "North gate");
  EXPECT_FALSE(form_->SpdBtnPost->IsEnabled());

  // Here the change does count as typing and opens an edit, which Cancel then undoes: the
  // telephone is empty again and the list commands return.
  form_->DBEdtImpTelefono->SetValue("0123");
  EXPECT_TRUE(form_->SpdBtnCancel->IsEnabled());
  form_->SpdBtnCancelClick();
  EXPECT_EQ(form_->DBEdtImpTelefono->GetValue(), "");
  EXPECT_TRUE(form_->SpdBtnCopyFrom->IsEnabled());
  EXPECT_TRUE(form_->SpdBtnNew->IsEnabled());

  if (const char* shots = std::getenv("CORVIDA_SCREENSHOTS")) {
    // The picture is copied from the screen, so the window must be in front and fully painted
    // first.
    form_->Raise();
    form_->Refresh();
    form_->Update();
    Pump();
    const wxRect rect = form_->GetScreenRect();
    wxBitmap bitmap(rect.GetWidth(), rect.GetHeight());
    wxScreenDC screen;
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, rect.GetWidth(), rect.GetHeight(), &screen, rect.GetX(), rect.GetY());
    // The bitmap has to be released from the memory DC before it can be saved.
    memory.SelectObject(wxNullBitmap);
    EXPECT_TRUE(bitmap.SaveFile((fs::path(shots) / "plant-list.png").string(), wxBITMAP_TYPE_PNG));
  }
}

}  // namespace
