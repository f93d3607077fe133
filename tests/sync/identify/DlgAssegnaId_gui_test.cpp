// The identifier dialog under a display, on the real host with the test
// plug-in: what each button answers, what "&Set" writes, and the list after
// a data collect.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include <stdexcept>
#include <string>

#include "corvida/sync/ui/DlgAssegnaId.h"
#include "platform/MessageBox.h"
#include "platform/wx/WxText.h"
#include "plugin-interface/MetaVariables.h"
#include "tests/support/WxTestApp.h"
#include "tests/support/host/HostHarness.h"

namespace {

// Drives the real identifier dialog against a host set up anew for each test, and checks both its
// answers and what it leaves in the project. SetUp drops a panel under a site, stores two
// collected devices and creates the dialog through its global pointer. AssignIdToNode blocks while
// the dialog is open, so a test first queues its reads and clicks with CallAfter, then makes that
// call, and compares the captured values once it returns.
class DlgAssegnaIdTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("DlgAssegnaId_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    ASSERT_TRUE(harness.Ready());
    TTreeNode* site = harness.Drop("TestDev", nullptr, "Site");
    panel = harness.Drop("TestDev", site, "Panel");
    ASSERT_NE(panel, nullptr);
    // Device 2 goes in before device 1 on purpose: the first test expects 0000000000A1 in the top
    // row, so the list must order by code and not by insertion.
    Collected("2", "0000000000B2", "note");
    Collected("1", "0000000000A1", "VB012345");
    DlgAssegnaId = new TDlgAssegnaId(nullptr, harness.Host());
  }
  // GoogleTest runs this even when an ASSERT ended SetUp early; deleting a null pointer then does
  // nothing.
  void TearDown() override {
    delete DlgAssegnaId;  // the dialog clears the pointer
    EXPECT_EQ(DlgAssegnaId, nullptr);
  }

  void Collected(const std::string& code, const std::string& id, const std::string& note) {
    harness.Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspProgramId, DspNeuronId, DspStato, DspDescrizione) "
        "VALUES (1, :code, 'TestDev', :id, '#', :note)",
        {code, id, note});
  }
  std::string PanelId() { return harness.Main().GetData(panel, kMetaPhysicalId); }

  // ProcessEvent runs the handler before it returns, so a caller can read the outcome on its next
  // line.
  static void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }
  static void FocusRow(wxListCtrl* list, long row) {
    // The same bits serve as value and mask, so both are switched on and the row's other state
    // bits stay as they were.
    const long state = wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED;
    list->SetItemState(row, state, state);
  }

  THostHarness harness;
  TTreeNode* panel = nullptr;
  static bool started_;
};

bool DlgAssegnaIdTest::started_ = false;

TEST_F(DlgAssegnaIdTest, EachButtonAnswersItsResultAndOnlySetGivesTheFocusedIdentifier) {
  TDlgAssegnaId* dialog = DlgAssegnaId;
  EXPECT_EQ(dialog->GetDefaultItem(), dialog->BtnSet);
  EXPECT_EQ(dialog->GetEscapeId(), wxID_ABORT);
  EXPECT_FALSE(dialog->SpdBtnLoadId->IsEnabled());
  const std::string virtualId = PanelId();

  // The order matters because the cases share one panel: Skip and Done expect the identifier it
  // started with, so the case that overwrites it has to come last.
  struct Case {
    wxButton* button;
    int result;
    std::string id;
    bool modified;
  } cases[] = {
      {dialog->BtnSkip, mrIgnore, virtualId, false},
      {dialog->BtnDone, mrAbort, virtualId, false},
      {dialog->BtnSet, mrOk, "0000000000A1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FromWx(c.button->GetLabel()));
    harness.Shell().Modified = false;
    std::string caption;
    // A value no list can return, so a callback that never ran shows up as a failed count.
    long rows = -1;
    std::string firstId;
    dialog->CallAfter([&, dialog] {
      caption = FromWx(dialog->GetTitle());
      rows = dialog->LstVewIdDispositivi->GetItemCount();
      firstId = FromWx(dialog->LstVewIdDispositivi->GetItemText(0, 2));
      FocusRow(dialog->LstVewIdDispositivi, 0);
      Click(c.button);
    });
    EXPECT_EQ(dialog->AssignIdToNode(panel), c.result);
    EXPECT_EQ(caption, "Site - Panel");
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(firstId, "0000000000A1");
    EXPECT_EQ(dialog->Node(), panel);
    EXPECT_EQ(PanelId(), c.id);
    // The device in row 0 carries the note VB012345, and after Set its last three characters, 345,
    // are expected here.
    EXPECT_EQ(harness.Main().GetData(panel, kMetaSW), c.modified ? "345" : "");
    EXPECT_EQ(harness.Shell().Modified, c.modified);
  }
}

TEST_F(DlgAssegnaIdTest, SetOnAnEmptyListWritesNothing) {
  TDlgAssegnaId* dialog = DlgAssegnaId;
  harness.Execute("DELETE FROM Dispositivi WHERE DspStato = '#'");
  const std::string virtualId = PanelId();
  harness.Shell().Modified = false;
  long rows = -1;
  dialog->CallAfter([&, dialog] {
    rows = dialog->LstVewIdDispositivi->GetItemCount();
    Click(dialog->BtnSet);
  });
  EXPECT_EQ(dialog->AssignIdToNode(panel), mrOk);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(PanelId(), virtualId);
  EXPECT_FALSE(harness.Shell().Modified);
  // No click is queued for this call, so the exception has to come before any modal wait, or the
  // test would hang.
  EXPECT_THROW(dialog->AssignIdToNode(nullptr), std::logic_error);
}

TEST_F(DlgAssegnaIdTest, DevicesCollectedThroughDataCollectAppearWhenItCloses) {
  TDlgAssegnaId* dialog = DlgAssegnaId;
  int collects = 0;
  dialog->SetRunDataCollect([&] {
    ++collects;
    Collected("3", "0000000000C3", "new");
  });
  EXPECT_TRUE(dialog->SpdBtnLoadId->IsEnabled());
  long before = -1, after = -1;
  dialog->CallAfter([&, dialog] {
    before = dialog->LstVewIdDispositivi->GetItemCount();
    Click(dialog->SpdBtnLoadId);
    // The collect callback has already added device 3 by now, so the count goes from 2 to 3 while
    // the dialog is still open.
    after = dialog->LstVewIdDispositivi->GetItemCount();
    Click(dialog->BtnSkip);
  });
  EXPECT_EQ(dialog->AssignIdToNode(panel), mrIgnore);
  EXPECT_EQ(collects, 1);
  EXPECT_EQ(before, 2);
  EXPECT_EQ(after, 3);
  EXPECT_EQ(dialog->Rows().back().PhysicalId, "0000000000C3");
}

}  // namespace
