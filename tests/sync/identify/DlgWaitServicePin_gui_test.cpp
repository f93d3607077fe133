// The service-pin wait window under a display: what it shows, the modal wait
// ended by a service pin (OK) or by its button (Cancel), the routing flag
// while it is shown, and the scan shown modeless.
#include <gtest/gtest.h>
#include <wx/activityindicator.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "corvida/plant/ShellState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/form/DatMdlWaitServicePin.h"
#include "corvida/sync/ui/DlgWaitServicePin.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/wx/WxText.h"
#include "tests/support/WxTestApp.h"

namespace {

using Millis = GuiThreadServices::Millis;

// Tests the service-pin window together with the connection form that feeds it: network callbacks
// are called on the form by hand, and results are read from the dialog's fields and label. SetUp
// prepares a database with one device type, runs FormCreate and then creates the dialog. The modal
// tests queue their event with CallAfter before ShowModal blocks, while the scan test sets timers
// first and then pulls nodes with GetNextNode.
class DlgWaitServicePinTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("DlgWaitServicePin_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    // A message box no test has scripted an answer for is recorded as a failure, with its text.
    prompter.SetUnansweredHandler([](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
    // Static, so it outlives the fixture object and gives the tests of one run separate folders:
    // wait-1, wait-2 and so on.
    static int counter = 0;
    const char* root = std::getenv("CORVIDA_CONFIG_DIR");
    folder = std::filesystem::path(root ? root : std::filesystem::temp_directory_path().c_str()) /
             ("wait-" + std::to_string(++counter));
    // Numbering restarts at 1 in a new process, so a folder left by an earlier run may exist; its
    // old table would make CREATE TABLE fail.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    TDatabase::CreateDatabaseFile(folder.string());
    db.SetFolder(folder.string());
    db.Open();
    db.ExecuteDirect(
        "CREATE TABLE TipiDispositivo (DspProgramId TEXT(8), TipDspModello TEXT(8), TipDspTipoId TEXT(1));"
        "INSERT INTO TipiDispositivo VALUES ('VELMAR', 'VELMAR', 'P');");
    form.FormCreate();
    DlgWaitServicePin = new TDlgWaitServicePin(nullptr, form);
  }
  void TearDown() override {
    // The first test destroys the dialog itself, which clears the global, hence the check. The
    // form is a fixture member and is still alive here, as the dialog was given a reference to it.
    if (DlgWaitServicePin != nullptr) DlgWaitServicePin->Destroy();
  }

  static void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }

  VirtualGuiThread gui;
  // Members are built in this order and destroyed in reverse, so gui must stand before scope, and
  // shell before form.
  ScopedGuiThread scope{gui};
  ScriptedPrompter prompter;
  std::filesystem::path folder;
  TDatabase db{"Ostrel"};
  TPlainShellState shell;
  TFrmSincronizzazione form{shell};
  static bool started_;
};

bool DlgWaitServicePinTest::started_ = false;

TEST_F(DlgWaitServicePinTest, AServicePinEndsTheModalWaitWithOk) {
  TDlgWaitServicePin* dialog = DlgWaitServicePin;
  EXPECT_EQ(FromWx(dialog->GetTitle()), "Waiting ....");
  EXPECT_EQ(FromWx(dialog->Lbl->GetLabel()), "waiting ....");
  EXPECT_EQ(FromWx(dialog->Btn->GetLabel()), "&Cancel");
  EXPECT_TRUE(dialog->HasFlag(wxSTAY_ON_TOP));
  EXPECT_NE(DatMdlWaitServicePin, nullptr);
  EXPECT_FALSE(form.ServicePinMode);

  bool modeWhileShown = false;
  bool animating = false;
  // Runs inside the modal loop, the one time the routing flag is expected to be on; the pin passed
  // to the form is what ends ShowModal.
  dialog->CallAfter([&] {
    modeWhileShown = form.ServicePinMode;
    animating = dialog->AnmFind->IsRunning();
    form.NetworkServicePinArrived(nullptr, "VELMAR01", "", "0A1B2C3D4E5F", 4, 1, 5, 0, "");
  });
  EXPECT_EQ(dialog->ShowModal(), wxID_OK);
  EXPECT_TRUE(modeWhileShown);
  EXPECT_TRUE(animating);
  EXPECT_FALSE(form.ServicePinMode);
  EXPECT_FALSE(dialog->AnmFind->IsRunning());
  EXPECT_EQ(FromWx(dialog->Lbl->GetLabel()), "0A1B2C3D4E5F");
  EXPECT_EQ(dialog->NodeId, "0A1B2C3D4E5F");
  EXPECT_EQ(dialog->DeviceType, "VELMAR");
  EXPECT_EQ(dialog->ProgramId, "VELMAR01");

  // Freed: the global is cleared and nothing is routed to the dialog any more.
  dialog->Destroy();
  EXPECT_EQ(DlgWaitServicePin, nullptr);
  // The flag is forced on so that the missing dialog alone explains why the pin lands in the
  // shell's status text.
  form.ServicePinMode = true;
  form.NetworkServicePinArrived(nullptr, "VELMAR01", "", "0F0E0D0C0B0A", 4, 1, 5, 0, "");
  EXPECT_EQ(shell.StatusText, "0F0E0D0C0B0A");
}

TEST_F(DlgWaitServicePinTest, TheButtonEndsTheModalWaitWithCancel) {
  TDlgWaitServicePin* dialog = DlgWaitServicePin;
  bool modeWhileShown = false;
  dialog->CallAfter([&] {
    modeWhileShown = form.ServicePinMode;
    Click(dialog->Btn);
  });
  EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
  EXPECT_TRUE(modeWhileShown);
  EXPECT_FALSE(form.ServicePinMode);
  // Cancelling leaves the label empty rather than at its initial waiting text.
  EXPECT_EQ(FromWx(dialog->Lbl->GetLabel()), "");
  EXPECT_EQ(dialog->NodeId, "");
}

TEST_F(DlgWaitServicePinTest, AScanShowsTheWindowModelessAndCountsTheNodes) {
  TDlgWaitServicePin* dialog = DlgWaitServicePin;
  dialog->Mode = TWaitServicePinCore::kModeScan;
  // Both timers must be set before GetNextNode, since they supply the scan: one node at 1000 ms,
  // then the end of the search at 2000 ms.
  gui.StartTimer(Millis(1000), false,
                 [&] { form.NetworkNodeFoundReturned(nullptr, "VELMAR01", "", "0A1B2C3D4E5F", 4, 1, 5); });
  gui.StartTimer(Millis(2000), false, [&] {
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(FromWx(dialog->Lbl->GetLabel()), "   1 devices");
    form.NetworkNoMoreNodeReturned(nullptr, 1);
  });
  std::string id, type, programId;
  ASSERT_TRUE(dialog->GetNextNode(id, type, programId));
  EXPECT_EQ(id, "0A1B2C3D4E5F");
  // A scan gives the type padded with two blanks to eight characters, while the service pin test
  // gets the bare VELMAR.
  EXPECT_EQ(type, "VELMAR  ");
  EXPECT_FALSE(dialog->GetNextNode(id, type, programId));

  // The button cancels a scan and leaves the window open; so does Escape,
  // also once the scan is over (a recovery reads its devices meanwhile).
  Click(dialog->Btn);
  EXPECT_TRUE(dialog->Cancelled);
  EXPECT_EQ(FromWx(dialog->Lbl->GetLabel()), "closing ....");
  EXPECT_TRUE(dialog->IsShown());
  // Reset first, otherwise the flag left by the button would satisfy the check after Escape.
  dialog->Cancelled = false;
  wxKeyEvent escape(wxEVT_CHAR_HOOK);
  // The key code is written to the public field because wxKeyEvent offers no setter for it.
  escape.m_keyCode = WXK_ESCAPE;
  escape.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(escape);
  EXPECT_TRUE(dialog->Cancelled);
  EXPECT_TRUE(dialog->IsShown());
}

}  // namespace
