// The login-mode and password dialogs under a display: the mode each way of
// closing gives, the debug panel with and without the switch, and the new
// password typed twice.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "corvida/shell/DlgPasswordIngresso.h"
#include "platform/MessageBox.h"
#include "platform/wx/WxText.h"
#include "plugin-interface/MainInterface.h"
#include "tests/support/WxTestApp.h"

namespace {

// Opens the login-mode and password dialogs modally and closes them from inside their own event
// loop. Each test posts a function with CallAfter, then makes the blocking call; the posted
// function checks the controls and sends the click that ends the loop. The outcome is read from
// the return value and from LoginMode() or PasswordChangeConfirmed(), which live outside the
// dialogs and outlast them. SetUp therefore puts the login mode back to a known value before each
// test.
class PasswordDialogsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("DlgPasswordIngresso_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    prompter_.SetUnansweredHandler(
        [](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
    // Differs from the lmDesign that the tests expect first, so a dialog that left the mode alone
    // would be noticed.
    SetLoginMode(lmMaintenance);
  }

  // ProcessEvent runs the handlers before it returns, so the effect of the click can be checked on
  // the next line.
  static void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }
  static void DoubleClick(wxWindow* window) {
    wxMouseEvent event(wxEVT_LEFT_DCLICK);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
  }

  ScriptedPrompter prompter_;
  static bool started_;
};

bool PasswordDialogsTest::started_ = false;

// One showing of the dialog: the first four fields are what is done, the last two what
// SelectLoginMode and LoginMode must give. With doubleClick set, abort is not looked at.
struct LoginRun {
  bool debugSwitch;
  int item;
  bool doubleClick;
  bool abort;
  bool result;
  std::uint8_t mode;
};

TEST_F(PasswordDialogsTest, LoginModeFollowsTheWayTheDialogCloses) {
  // The order matters: each run expects a mode other than the one left by the run before. The
  // third, closed with Abort, must thus bring lmMaintenance back to lmDesign and not merely keep
  // it.
  const LoginRun runs[] = {
      {false, 0, false, false, true, lmDesign},
      {false, 1, false, false, true, lmMaintenance},
      {false, 1, false, true, false, lmDesign},
      {true, 1, true, false, true, lmDebug},  // maintenance, then "DBG"
      {true, 1, false, false, true, lmMaintenance},
  };
  for (const auto& run : runs) {
    auto* dialog = new TDlgPasswordIngresso(nullptr, run.debugSwitch);
    EXPECT_EQ(FromWx(dialog->GetTitle()), "Select mode");
    dialog->CallAfter([&] {
      EXPECT_EQ(dialog->EnterDebugMode->IsShown(), run.debugSwitch);
      EXPECT_EQ(dialog->RadGrpLoginType->GetSelection(), 0);
      EXPECT_EQ(FromWx(dialog->RadGrpLoginType->GetString(1)), "Maintenance");
      dialog->RadGrpLoginType->SetSelection(run.item);
      if (run.doubleClick) {
        // No button is pressed here; the double click alone has to close the dialog with success.
        DoubleClick(dialog->EnterDebugMode);
      } else {
        Click(run.abort ? dialog->BitBtnAbort : dialog->BitBtnOk);
      }
    });
    EXPECT_EQ(dialog->SelectLoginMode(), run.result);
    EXPECT_EQ(LoginMode(), run.mode);
    dialog->Destroy();
  }
}

TEST_F(PasswordDialogsTest, WithoutTheSwitchTheDebugPanelDoesNothing) {
  auto* dialog = new TDlgPasswordIngresso(nullptr, false);
  dialog->CallAfter([&] {
    // The event is sent straight to the panel although it is hidden without the switch, so its
    // handler is tested and not just its visibility.
    DoubleClick(dialog->EnterDebugMode);
    EXPECT_TRUE(dialog->IsModal());
    Click(dialog->BitBtnOk);
  });
  EXPECT_TRUE(dialog->SelectLoginMode());
  EXPECT_EQ(LoginMode(), lmDesign);
  dialog->Destroy();
}

TEST_F(PasswordDialogsTest, NewPasswordIsHandedBackOnlyWhenTypedTwiceAlike) {
  auto* dialog = new TDlgPasswordChange(nullptr);
  dialog->CallAfter([&] {
    EXPECT_FALSE(dialog->EdtOldPassword->IsEnabled());
    EXPECT_TRUE(dialog->EdtOldPassword->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(dialog->EdtNewPassword->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(dialog->EdtConfirmNewPassword->HasFlag(wxTE_PASSWORD));
    dialog->EdtNewPassword->ChangeValue("first");
    dialog->EdtConfirmNewPassword->ChangeValue("other");
    // Queued before the click because the mismatch box comes up, and is answered, inside it.
    prompter_.QueueAnswer(mrOk);
    Click(dialog->BitBtnOk);
    EXPECT_TRUE(dialog->IsModal());
    EXPECT_EQ(prompter_.LastBox().text, kPasswordMismatchMessage);
    EXPECT_EQ(prompter_.LastBox().icon, MsgIcon::Error);
    // After a mismatch both fields are emptied and the dialog stays open, so the user starts over.
    EXPECT_EQ(dialog->EdtNewPassword->GetValue(), "");
    EXPECT_EQ(dialog->EdtConfirmNewPassword->GetValue(), "");
    dialog->EdtNewPassword->ChangeValue("12345");
    dialog->EdtConfirmNewPassword->ChangeValue("12345");
    Click(dialog->BitBtnOk);
  });
  // A marker value: it must be replaced on success and left alone on Abort.
  std::string password = "unchanged";
  EXPECT_TRUE(dialog->Chiamante("98076", password));
  EXPECT_EQ(password, "12345");
  EXPECT_TRUE(PasswordChangeConfirmed());

  // The same dialog is shown again with two equal entries, so only the Abort button can be the
  // reason that nothing is handed back. The confirmed flag must also fall back from true.
  dialog->CallAfter([&] {
    dialog->EdtNewPassword->ChangeValue("typed");
    dialog->EdtConfirmNewPassword->ChangeValue("typed");
    Click(dialog->BitBtnAbort);
  });
  password = "unchanged";
  EXPECT_FALSE(dialog->Chiamante("98076", password));
  EXPECT_EQ(password, "unchanged");
  EXPECT_FALSE(PasswordChangeConfirmed());
  dialog->Destroy();
}

}  // namespace
