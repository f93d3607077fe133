// The value prompts under a display: OK hands the typed text back, Cancel
// leaves the value alone; the value-and-device dialog's wizard layouts write
// their outputs only on OK; the chooser's selection.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/init.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "corvida/shell/ValuePrompts.h"
#include "platform/tree/TreeNodes.h"
#include "tests/support/WxTestApp.h"

namespace {

// Starts the toolkit once for the whole suite, and SetUp applies the display check to each test.
// The prompts under test are modal and block their caller, so a test queues its answer first and
// then opens the dialog; the queued code runs inside the modal loop and ends it.
class ValuePromptsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("ValuePrompts_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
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
  // Both cases type the same text, so only the button decides whether value becomes "Copy of Via
  // Roma" or stays "start".
  for (const Case& c : {Case{wxID_OK, true, "Copy of Via Roma"}, Case{wxID_CANCEL, false, "start"}}) {
    // Must be queued before Ask, which returns only once EndModal has run. The case is captured by
    // copy because the lambda runs later, from the event loop. Ask builds its own dialog, so the
    // global DlgChiediValore is the way to reach it.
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
    // The global is null again after each Ask, so the non-null check in the next round proves that
    // a new dialog is open.
    EXPECT_EQ(DlgChiediValore, nullptr);
  }
}

TEST_F(ValuePromptsTest, ChooserSelectsInRangeOrTheFirst) {
  TDlgChiediDispositivo dialog(nullptr);
  dialog.SetItems({"Door panel", "Relay", "User"}, 2);
  EXPECT_EQ(dialog.Selected(), 2);
  // Index 5 lies past a list of two and falls back to 0, whereas 2 was the last valid index of
  // three. An empty list has no first item, so it gives wxNOT_FOUND.
  dialog.SetItems({"Door panel", "Relay"}, 5);
  EXPECT_EQ(dialog.Selected(), 0);
  dialog.SetItems({}, 0);
  EXPECT_EQ(dialog.Selected(), wxNOT_FOUND);
}

// The derived types of the wizard layouts: (description, registry index).
std::vector<std::pair<std::string, int>> TwoTypes(TTreeNode*) { return {{"Relay", 7}, {"Monitor", 11}}; }

// Runs `execute` with `answer` applied to the shown dialog before it closes
// with `button`.
void Answer(TDlgChiediValoreEDispositivo& dialog, std::function<void()> answer, int button) {
  // The closure keeps its own copy of answer, but whatever answer captured by reference must live
  // until the modal call returns.
  dialog.CallAfter([&dialog, answer, button] {
    EXPECT_TRUE(dialog.IsModal());
    if (answer) answer();
    dialog.EndModal(button);
  });
}

TEST_F(ValuePromptsTest, GarvoLayoutWritesOutputsOnlyOnOk) {
  TTreeNodes tree;
  TTreeNode* node = tree.AddChild(nullptr, "Users");
  // One dialog serves both rounds: the second again expects "2" and "3" in fields where the first
  // typed "4" and "twelve", so each run must reload them from its arguments.
  TDlgChiediValoreEDispositivo dialog(nullptr, TwoTypes);
  for (int button : {wxID_CANCEL, wxID_OK}) {
    // derived goes in as a position in the type list and comes back on OK as a registry index:
    // choosing position 1, "Monitor", returns 11.
    int copies = 2, derived = 5, calls = 3;
    std::string callDescription = "old", callCode = "old", block = "old";
    // Starts true so that the check after the call also fails if the queued answer never ran.
    bool entryPanelShown = true;
    Answer(
        dialog,
        [&] {
          entryPanelShown = dialog.PnlAddEntryPanel->IsShown();
          EXPECT_EQ(dialog.LblPrompt->GetLabel(), "Blocks ?");
          EXPECT_EQ(dialog.EdtValore->GetValue(), "2");
          EXPECT_EQ(dialog.EdtAddUser->GetValue(), "3");
          EXPECT_EQ(dialog.CmbBoxAddDerivate->GetSelection(), 0);  // 5 is past the list
          dialog.EdtValore->SetValue("4");
          // Text that is not a number is read as 0 on OK, so calls ends as 0 and not as its former
          // 3.
          dialog.EdtAddUser->SetValue("twelve");
          dialog.EdtCallCode->SetValue("C1");
          dialog.EdtCallDescription->SetValue("Flat");
          dialog.EdtBlockDescription->SetValue("Block A");
          dialog.CmbBoxAddDerivate->SetSelection(1);
        },
        button);
    const int result = dialog.ExecuteGarvo("Blocks ?", copies, derived, node, "Receiver", callDescription,
                                           callCode, calls, "Calls ?", block);
    EXPECT_FALSE(entryPanelShown);
    if (button == wxID_CANCEL) {
      EXPECT_EQ(result, 2);
      // Only the out-of-range choice was set back to the first item.
      EXPECT_EQ(std::tie(copies, derived, calls), std::make_tuple(2, 0, 3));
      EXPECT_EQ(std::tie(callDescription, callCode, block), std::make_tuple("old", "old", "old"));
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(std::tie(copies, derived, calls), std::make_tuple(4, 11, 0));
      EXPECT_EQ(std::tie(callDescription, callCode, block), std::make_tuple("Flat", "C1", "Block A"));
    }
  }
}

TEST_F(ValuePromptsTest, ZqLayoutUntickedBoxesGiveMinusOne) {
  TTreeNodes tree;
  TTreeNode* node = tree.AddChild(nullptr, "Plate");
  TDlgChiediValoreEDispositivo dialog(nullptr, TwoTypes);
  int copies = 1, derived = -1, entries = 2, calls = 3;
  Answer(
      dialog,
      [&] {
        EXPECT_TRUE(dialog.PnlAddEntryPanel->IsShown());
        EXPECT_EQ(dialog.ChkBoxAddEntryPanel->GetLabel(), "Panels ?");
        for (wxCheckBox* box : {dialog.ChkBoxAddEntryPanel, dialog.ChkBoxAddUser, dialog.ChkBoxAddDerivate}) {
          box->SetValue(false);
          // SetValue changes the tick without sending an event, so the click is sent by hand;
          // otherwise the dialog's handlers would not run and the dependent fields would stay
          // enabled.
          wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
          click.SetEventObject(box);
          box->GetEventHandler()->ProcessEvent(click);
        }
        // No calls: no derived device either.
        EXPECT_FALSE(dialog.EdtAddUser->IsEnabled());
        EXPECT_FALSE(dialog.ChkBoxAddDerivate->IsEnabled());
        EXPECT_FALSE(dialog.CmbBoxAddDerivate->IsEnabled());
        EXPECT_FALSE(dialog.EdtAddEntryPanel->IsEnabled());
        dialog.EdtValore->SetValue("6");
      },
      wxID_OK);
  EXPECT_EQ(
      dialog.ExecuteZq("Copies ?", copies, derived, node, "Receiver", entries, "Panels ?", calls, "Calls ?"),
      1);
  // An unticked box yields -1 whatever its field held: entries goes from 2 to -1 and calls from 3
  // to -1, while copies takes the typed 6.
  EXPECT_EQ(std::tie(copies, derived, entries, calls), std::make_tuple(6, -1, -1, -1));
}

TEST_F(ValuePromptsTest, WizardLayoutsRefuseNoTemplateAndNoTypeToChoose) {
  TDlgChiediValoreEDispositivo noTypes(nullptr,
                                       [](TTreeNode*) { return std::vector<std::pair<std::string, int>>{}; });
  int copies = 1, derived = 0, entries = 1, calls = 1;
  // No answer is queued here, so a null node has to be refused before the dialog turns modal;
  // otherwise the test would wait for ever.
  EXPECT_THROW(noTypes.ExecuteZq("", copies, derived, nullptr, "", entries, "", calls, ""),
               std::invalid_argument);

  TTreeNodes tree;
  TTreeNode* node = tree.AddChild(nullptr, "Plate");
  Answer(noTypes, {}, wxID_OK);  // "Add derivate" ticked, nothing to name
  EXPECT_THROW(noTypes.ExecuteZq("", copies, derived, node, "", entries, "", calls, ""), std::runtime_error);
  // Neither exception leaves a partial result: all four arguments still hold their starting
  // values.
  EXPECT_EQ(std::tie(copies, derived, entries, calls), std::make_tuple(1, 0, 1, 1));
}

}  // namespace
