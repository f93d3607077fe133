// The value prompt and the device chooser under a display: OK hands the typed
// text back, Cancel leaves the value alone, and the chooser's selection.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/init.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "corvida/shell/ValuePrompts.h"

namespace {

class ValuePromptsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ValuePrompts_gui_test";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    started_ = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
  }
  static void TearDownTestSuite() {
    if (started_) wxEntryCleanup();
    started_ = false;
  }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no display";
  }
  static bool started_;
};

bool ValuePromptsTest::started_ = false;

TEST_F(ValuePromptsTest, OkReturnsTheTextAndCancelKeepsTheValue) {
  struct Case {
    int button;
    bool accepted;
    std::string expected;
  };
  for (const Case& c : {Case{wxID_OK, true, "Copy of Via Roma"}, Case{wxID_CANCEL, false, "start"}}) {
    wxTheApp->CallAfter([c] {
      ASSERT_NE(DlgChiediValore, nullptr);
      EXPECT_EQ(DlgChiediValore->LblPrompt->GetLabel(), "Insert new project name");
      EXPECT_EQ(DlgChiediValore->EdtValore->GetValue(), "start");
      DlgChiediValore->EdtValore->SetValue("Copy of Via Roma");
      DlgChiediValore->EndModal(c.button);
    });
    std::string value = "start";
    EXPECT_EQ(TDlgChiediValore::Ask(nullptr, "Project copy", "Insert new project name", value), c.accepted);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(DlgChiediValore, nullptr);
  }
}

TEST_F(ValuePromptsTest, ChooserSelectsInRangeOrTheFirst) {
  TDlgChiediDispositivo dialog(nullptr);
  dialog.SetItems({"Door panel", "Relay", "User"}, 2);
  EXPECT_EQ(dialog.Selected(), 2);
  dialog.SetItems({"Door panel", "Relay"}, 5);
  EXPECT_EQ(dialog.Selected(), 0);
  dialog.SetItems({}, 0);
  EXPECT_EQ(dialog.Selected(), wxNOT_FOUND);
}

}  // namespace
