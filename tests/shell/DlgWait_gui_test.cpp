// The wait dialog under a display: the plain and the abortable showing, the
// Abort button's effect, the window manager's close (Abort, or refused) and
// Enter (nothing).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "corvida/shell/DlgWait.h"
#include "tests/support/WxTestApp.h"

namespace {

class DlgWaitTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("DlgWait_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override { WX_TEST_NEED_DISPLAY(started_); }
  static bool started_;
};

bool DlgWaitTest::started_ = false;

TEST_F(DlgWaitTest, PlainAndAbortableShowing) {
  auto* dialog = new TDlgWait(nullptr);
  EXPECT_FALSE(dialog->Abortable());
  EXPECT_FALSE(dialog->Btn->IsShown());

  dialog->ShowWaitAbortable("Programming plant. Wait, please ...");
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_TRUE(dialog->Abortable());
  EXPECT_TRUE(dialog->Btn->IsShown());
  EXPECT_TRUE(dialog->Btn->IsEnabled());
  EXPECT_EQ(dialog->GetSize().GetHeight(), 90);
  EXPECT_EQ(dialog->Message(), "Programming plant. Wait, please ...");

  wxCommandEvent click(wxEVT_BUTTON, dialog->Btn->GetId());
  click.SetEventObject(dialog->Btn);
  dialog->Btn->GetEventHandler()->ProcessEvent(click);
  EXPECT_TRUE(dialog->Aborted());
  EXPECT_EQ(dialog->Message(), "closing ....");
  EXPECT_TRUE(dialog->IsShown());

  dialog->ShowWait("Resetting device. Please wait...");
  EXPECT_FALSE(dialog->Aborted());
  EXPECT_FALSE(dialog->Abortable());
  EXPECT_FALSE(dialog->Btn->IsShown());
  EXPECT_FALSE(dialog->Btn->IsEnabled());
  EXPECT_EQ(dialog->GetSize().GetHeight(), 50);
  dialog->Destroy();
}

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxMilliSleep(10);
  }
}

// The window manager's close never takes the wait window away while its
// command runs: with Abort offered it is the Abort, otherwise it is refused.
TEST_F(DlgWaitTest, TheWindowManagersCloseIsAbortOrRefused) {
  struct Case {
    bool abortable;
    bool aborted;
  } const cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.abortable ? "abortable" : "plain");
    auto* dialog = new TDlgWait(nullptr);
    if (c.abortable) {
      dialog->ShowWaitAbortable("Querying plant. Wait, please ...");
    } else {
      dialog->ShowWait("Rebuilding plant. Wait, please ...");
    }
    Pump(3);
    EXPECT_FALSE(dialog->Close());
    Pump(3);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->Aborted(), c.aborted);
    EXPECT_EQ(dialog->Message(), c.aborted ? "closing ...." : dialog->Message());
    // Once more: still there, still aborted.
    EXPECT_FALSE(dialog->Close());
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->Aborted(), c.aborted);
    dialog->Destroy();
    Pump(2);
  }
}

// Enter typed while the Abort button has the keyboard presses nothing; the
// space bar, pressed on purpose, is the Abort.
TEST_F(DlgWaitTest, EnterDoesNotAbort) {
  auto* dialog = new TDlgWait(nullptr);
  dialog->ShowWaitAbortable("Programming plant. Wait, please ...");
  dialog->Raise();
  Pump(10);
  wxUIActionSimulator keys;
  keys.MouseMove(dialog->GetScreenRect().GetPosition() + wxPoint(20, 20));
  Pump(5);
  dialog->Btn->SetFocus();
  Pump(5);
  keys.Char(WXK_RETURN);
  Pump(10);
  EXPECT_FALSE(dialog->Aborted());
  EXPECT_EQ(dialog->Message(), "Programming plant. Wait, please ...");
  keys.Char(WXK_SPACE);
  Pump(10);
  EXPECT_TRUE(dialog->Aborted());
  dialog->Destroy();
  Pump(2);
}

}  // namespace
