// The blocks editor of a line router under a display, on a plant of the host
// harness: its list, choice and buttons in edit and view mode, adding,
// removing (after a confirmation) and saving on Exit, and the data-sheet
// button that opens it read-only outside an edit. With
// CORVIDA_SCREENSHOT_DIR set, the dialog is captured into that folder as
// tolma-blocks.png.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/listbox.h>
#include <wx/utils.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plugins/DllTolma/ui/BlocksListModel.h"
#include "plugins/DllTolma/ui/DlgEditBlocksList.h"
#include "tests/plugins/DllTolma/RouterFixture.h"
#include "tests/support/WxTestApp.h"

namespace tolma_test {
namespace {

// Shows `window` and captures it into <CORVIDA_SCREENSHOT_DIR>/<name>.png.
void Capture(wxWindow* window, const char* name) {
  const char* folder = std::getenv("CORVIDA_SCREENSHOT_DIR");
  if (!folder) return;
  window->Raise();
  for (int i = 0; i < 50; ++i) {
    wxYield();
    wxMilliSleep(10);
  }
  const wxRect r = window->GetScreenRect();
  wxBitmap bitmap(r.width, r.height);
  wxScreenDC screen;
  wxMemoryDC memory(bitmap);
  memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
  memory.SelectObject(wxNullBitmap);
  EXPECT_TRUE(bitmap.SaveFile(std::string(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG)) << name;
}

void Click(wxButton* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

std::vector<std::string> Items(const wxItemContainerImmutable& items) {
  std::vector<std::string> texts;
  for (unsigned i = 0; i < items.GetCount(); ++i) texts.push_back(items.GetString(i).ToStdString());
  return texts;
}

class BlocksDialogTest : public RouterTest {
 protected:
  static void SetUpTestSuite() {
    started_ = wx_test::Start("TolmaBlocks_gui_test");
    if (started_) wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    RouterTest::SetUp();
    router = Drop("Tolma.S", plant);
    garvo = Controller(1, 10);
    Controller(11, 20);
    porter = Neighbour(plant, "Dronik", 1250);
    BlockRow(router, 0, 1, Id(garvo), 1, 10);
  }

  // Shows `dialog` modally while `steps` run on it; its modal result.
  static int WhileShown(wxDialog& dialog, const std::function<void()>& steps) {
    wxTheApp->CallAfter([&dialog, steps] {
      steps();
      if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
    });
    return dialog.ShowModal();
  }

  static bool started_;
  TTreeNode* router = nullptr;
  TTreeNode* garvo = nullptr;
  TTreeNode* porter = nullptr;
};

bool BlocksDialogTest::started_ = false;

TEST_F(BlocksDialogTest, AddsAndRemovesBlocksAndSavesOnExit) {
  tolma::TBlocksListModel model(Main(), router, 1, true);
  tolma::TDlgEditBlocksList dialog(nullptr, Main(), model);
  EXPECT_EQ(dialog.GetTitle(), Tr("A/V line A blocks"));
  EXPECT_EQ(dialog.GetClientSize(), wxSize(400, 450));
  EXPECT_EQ(Items(*dialog.StrGrdBlocks), std::vector<std::string>{"Garvo 1"});
  EXPECT_EQ(Items(*dialog.CmbBoxAddBlock), (std::vector<std::string>{"Garvo 2", porter->Text()}));
  harness.Prompter().QueueAnswer(mrNo);
  harness.Prompter().QueueAnswer(mrYes);
  const int result = WhileShown(dialog, [&] {
    dialog.CmbBoxAddBlock->SetSelection(1);
    Click(dialog.BtnAdd);
    Click(dialog.BtnAdd);
    EXPECT_EQ(Items(*dialog.StrGrdBlocks), (std::vector<std::string>{"Garvo 1", porter->Text(), "Garvo 2"}));
    EXPECT_FALSE(dialog.BtnAdd->IsEnabled());
    EXPECT_FALSE(dialog.CmbBoxAddBlock->IsEnabled());
    Capture(&dialog, "tolma-blocks");
    dialog.StrGrdBlocks->SetSelection(0);
    Click(dialog.BtnRemove);  // answered No
    EXPECT_EQ(dialog.StrGrdBlocks->GetCount(), 3u);
    Click(dialog.BtnRemove);  // answered Yes
    EXPECT_EQ(Items(*dialog.StrGrdBlocks), (std::vector<std::string>{porter->Text(), "Garvo 2"}));
    EXPECT_TRUE(dialog.BtnAdd->IsEnabled());
    Click(dialog.BtnExit);
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_TRUE(model.Modified());
  EXPECT_EQ(Rows(router).size(), 2u);
  EXPECT_EQ(Rows(router).front(), "1/0/" + Id(porter) + "/1250-1250");
}

TEST_F(BlocksDialogTest, InViewModeOnlyTheListAndExitAreShown) {
  tolma::TBlocksListModel model(Main(), router, 1, false);
  tolma::TDlgEditBlocksList dialog(nullptr, Main(), model);
  WhileShown(dialog, [&] {
    EXPECT_FALSE(dialog.BtnAdd->IsShown());
    EXPECT_FALSE(dialog.BtnRemove->IsShown());
    EXPECT_FALSE(dialog.CmbBoxAddBlock->IsShown());
    EXPECT_TRUE(dialog.BtnExit->IsShown());
    harness.Execute("DELETE FROM TolmaBlocks");
    Click(dialog.BtnExit);
  });
  EXPECT_TRUE(Rows(router).empty());  // nothing written back
}

// A list that cannot be written says so and stays open with the changes;
// the close box then leaves it, writing nothing and asking nothing more.
TEST_F(BlocksDialogTest, AListThatCannotBeWrittenSaysSoAndTheCloseBoxLeavesIt) {
  tolma::TBlocksListModel model(Main(), router, 1, true);
  tolma::TDlgEditBlocksList dialog(nullptr, Main(), model);
  harness.Execute(
      "CREATE TRIGGER NoBlocks BEFORE INSERT ON TolmaBlocks BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  bool stillShown = false;
  bool closed = false;
  const int result = WhileShown(dialog, [&] {
    Click(dialog.BtnAdd);
    Click(dialog.BtnExit);
    stillShown = dialog.IsModal();
    EXPECT_EQ(dialog.StrGrdBlocks->GetCount(), 2u);
    dialog.Close();  // the close box
    closed = !dialog.IsModal();
  });
  EXPECT_TRUE(stillShown);
  EXPECT_TRUE(closed);
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{Tr("Cannot write the blocks list")});
  EXPECT_EQ(Rows(router), std::vector<std::string>{"1/0/" + Id(garvo) + "/1-10"});
}

// Only Exit saves: during an edit of the router's sheet, a block added and
// then left by Escape or by the close box is not written, and the router is
// not marked as changed.
TEST_F(BlocksDialogTest, EscapeAndTheCloseBoxLeaveWithoutWriting) {
  const std::pair<const char*, std::function<void(wxDialog&)>> leaves[] = {
      {"Escape",
       [](wxDialog& dialog) {
         wxKeyEvent escape(wxEVT_CHAR_HOOK);
         escape.m_keyCode = WXK_ESCAPE;
         escape.SetEventObject(&dialog);
         dialog.GetEventHandler()->ProcessEvent(escape);
       }},
      {"close box", [](wxDialog& dialog) { dialog.Close(); }},
  };
  harness.Shell().IsCustomizing = true;
  for (const auto& [name, leave] : leaves) {
    SCOPED_TRACE(name);
    Data(router).State = kStateInStep;
    bool added = false;
    bool left = false;
    wxTheApp->CallAfter([&] {
      for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (!dialog || !dialog->IsModal()) continue;
        auto* add = dynamic_cast<wxButton*>(wxWindow::FindWindowByLabel("&Add", dialog));
        if (add && add->IsEnabled()) {
          Click(add);
          added = true;
        }
        leave(*dialog);
        left = !dialog->IsModal();
        if (!left) dialog->EndModal(wxID_CANCEL);
      }
    });
    const TShiftState shift = kDataSheetButtonShift;
    TNodeClickRecord click{router, mbRight, &shift, kDataSheetButtonMarker, 1};
    Post(router, evNodeClick, &click);
    EXPECT_TRUE(added);
    EXPECT_TRUE(left);
    EXPECT_EQ(Rows(router), std::vector<std::string>{"1/0/" + Id(garvo) + "/1-10"});
    EXPECT_EQ(Data(router).State, kStateInStep);
    EXPECT_TRUE(TakeBoxes().empty());
  }
}

// The "A/V line B blocks" button outside an edit opens the editor read-only
// on line B and leaves the router as it was.
TEST_F(BlocksDialogTest, TheSheetButtonOutsideAnEditOnlyShows) {
  Data(router).State = kStateInStep;
  std::string title;
  bool editable = true;
  wxTheApp->CallAfter([&] {
    for (wxWindow* window : wxTopLevelWindows) {
      // The library's dialog: a class of its own copy, known here as a wxDialog.
      auto* dialog = dynamic_cast<wxDialog*>(window);
      if (!dialog || !dialog->IsModal()) continue;
      title = dialog->GetTitle().ToStdString();
      wxWindow* add = wxWindow::FindWindowByLabel("&Add", dialog);
      editable = add && add->IsShown();
      dialog->EndModal(wxID_OK);
    }
  });
  const TShiftState shift = kDataSheetButtonShift;
  TNodeClickRecord click{router, mbRight, &shift, kDataSheetButtonMarker, 2};
  Post(router, evNodeClick, &click);
  EXPECT_EQ(title, Tr("A/V line B blocks"));
  EXPECT_FALSE(editable);
  EXPECT_EQ(Data(router).State, kStateInStep);
  EXPECT_EQ(Rows(router).size(), 1u);
}

}  // namespace
}  // namespace tolma_test
