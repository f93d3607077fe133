// The wait dialog under a display: the plain and the abortable showing, and
// the Abort button's effect.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>

#include "corvida/shell/DlgWait.h"
#include "tests/support/WxTestApp.h"

namespace {

class DlgWaitTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("DlgWait_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
  }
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

}  // namespace
