// The printout's and the wizards' windows under a display, on the real host
// with DllBranchTestDevice: the print preview opens on a plant and closes,
// a report page draws, the audio/video lines dialog shows its tree and closes
// on "&Exit", and a building wizard runs through its dialog. With the
// environment variable CORVIDA_SCREENSHOTS naming a folder, the test also
// saves a picture of the preview there as print-preview.png.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/prntbase.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corvida/editor/print/PrintJobReport.h"
#include "corvida/report/ReportPrintout.h"
#include "corvida/shell/DlgAudioVideoLines.h"
#include "corvida/shell/DlgWizard.h"
#include "corvida/shell/PrintPreview.h"
#include "corvida/shell/ValuePrompts.h"
#include "plugin-interface/DragAndDropState.h"
#include "tests/printout/BranchFixture.h"
#include "tests/support/WxTestApp.h"

namespace fs = std::filesystem;

namespace {

void Pump() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
  }
}

// Pumps until `done` holds or half a minute has passed: what the X server
// decides (the focus) arrives when it arrives, later on a busy machine.
void PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < end) Pump();
}

void SaveScreenshot(wxWindow* window, const std::string& name) {
  const char* shots = std::getenv("CORVIDA_SCREENSHOTS");
  if (!shots) return;
  window->Raise();
  window->Refresh();
  window->Update();
  // The window system maps and paints the window in its own time: dispatch
  // its events as they come until it has been quiet for a moment (only when
  // a picture is asked for; no test result depends on it).
  wxGUIEventLoop own;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive() ? wxEventLoopBase::GetActive() : &own;
  {
    wxEventLoopActivator active(loop);
    for (int quiet = 0, rounds = 0; quiet < 3 && rounds < 200; ++rounds) {
      quiet = loop->DispatchTimeout(100) == -1 ? quiet + 1 : 0;
      wxTheApp->ProcessIdle();
    }
  }
  Pump();
  const wxRect rect = window->GetScreenRect();
  wxBitmap bitmap(rect.GetWidth(), rect.GetHeight());
  wxScreenDC screen;
  wxMemoryDC memory(bitmap);
  memory.Blit(0, 0, rect.GetWidth(), rect.GetHeight(), &screen, rect.GetX(), rect.GetY());
  memory.SelectObject(wxNullBitmap);
  EXPECT_TRUE(bitmap.SaveFile((fs::path(shots) / name).string(), wxBITMAP_TYPE_PNG));
}

class PrintoutWindowsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    started_ = wx_test::Start("PrintWindows_gui_test");
    if (started_) wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { wx_test::Stop(started_); }

  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    harness_ = std::make_unique<THostHarness>(BranchHarnessOptions());
    ASSERT_TRUE(harness_->Ready());
    site_ = harness_->Drop("SITE", nullptr, "North site");
    block_ = harness_->Drop("GARVO", site_, "Gate block");
    TTreeNode* users = harness_->Drop("USERS", block_, "Users");
    for (const char* name : {"Flat 1", "Flat 2"}) {
      TTreeNode* call = harness_->Drop("USER", users, name);
      harness_->Drop("RECV", call, std::string("Receiver ") + name);
      SetLines(*harness_, call, name[5] == '1' ? "3" : "3,12");
    }
    SetLines(*harness_, block_, "12");
  }
  void TearDown() override {
    Pump();
    harness_.reset();
  }

  static inline bool started_ = false;
  std::unique_ptr<THostHarness> harness_;
  TTreeNode* site_ = nullptr;
  TTreeNode* block_ = nullptr;
};

TEST_F(PrintoutWindowsTest, ThePlantPreviewOpensAndClosingItReleasesTheList) {
  std::vector<TTreeNode*> nodes = PlantPrintNodes(harness_->Tree());
  ASSERT_EQ(nodes.size(), 7u);
  {
    TRptStampa form(nullptr, harness_->Main());
    wxFrame* preview = form.OpenNodeListPreview(PlantPrintTitle(true), &nodes, true);
    ASSERT_NE(preview, nullptr);
    Pump();
    EXPECT_TRUE(preview->IsShown());
    EXPECT_EQ(preview->GetTitle(), "Print");
    // The keyboard is the preview's at once: Escape closes it without a click.
    PumpUntil([preview] { return wxGetTopLevelParent(wxWindow::FindFocus()) == preview; });
    EXPECT_EQ(wxGetTopLevelParent(wxWindow::FindFocus()), preview);
    SaveScreenshot(preview, "print-preview.png");
    preview->Close(true);
    Pump();
  }
  EXPECT_TRUE(nodes.empty());
}

TEST_F(PrintoutWindowsTest, ThePrintCommandWaitsForThePreviewToClose) {
  wxString shownTitle;
  wxTheApp->CallAfter([&shownTitle] {
    for (wxWindow* window : wxTopLevelWindows) {
      if (auto* frame = dynamic_cast<wxPreviewFrame*>(window)) {
        shownTitle = frame->GetTitle();
        frame->Close();
      }
    }
  });
  ShowPlantPrintPreview(nullptr, harness_->Host(), false);
  EXPECT_EQ(shownTitle, "Print");
  EXPECT_EQ(RptStampa, nullptr);
  EXPECT_FALSE(harness_->Shell().Hourglass);
}

TEST_F(PrintoutWindowsTest, AReportPageDrawsItsTexts) {
  std::vector<TTreeNode*> nodes = PlantPrintNodes(harness_->Tree());
  TPrintJob job(harness_->Main());
  job.PrintNodeList("Plant", &nodes, false);
  const TReportDocument document = LayOutPrintJob(job, std::time(nullptr));
  const fs::path file = fs::path(std::getenv("CORVIDA_CONFIG_DIR")) / "page.png";
  ASSERT_TRUE(SaveReportPagePng(document, 0, 50, file.string()));
  wxImage page(file.string(), wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(page.IsOk());
  // Ink inside the title band and inside the footer band, none in the empty
  // lower half above the footer.
  auto inkIn = [&page](double topMm, double bottomMm) {
    int ink = 0;
    const double dotsPerMm = page.GetHeight() / 297.0;
    for (int y = int(topMm * dotsPerMm); y < int(bottomMm * dotsPerMm); ++y) {
      for (int x = 0; x < page.GetWidth(); ++x) ink += page.GetRed(x, y) < 128 ? 1 : 0;
    }
    return ink;
  };
  EXPECT_GT(inkIn(12.7, 24.7), 0);
  EXPECT_EQ(inkIn(150, 270), 0);
  EXPECT_GT(inkIn(297 - 12.7 - 7, 297 - 12.7), 0);
}

// A detailed band drawn on a page: each line of its body (lines ending in
// line feed and carriage return, as the plug-ins write them) inks its own
// line of the band, none is left blank, and nothing spills below the band
// where the next device's heading would stand.
TEST_F(PrintoutWindowsTest, ADetailedBandDrawsEachBodyLineInItsOwnPlace) {
  std::vector<TTreeNode*> nodes{block_};
  TPrintJob job(harness_->Main());
  job.PrintNodeList("Plant", &nodes, true);
  const TReportDocument document = LayOutPrintJob(job, std::time(nullptr));
  ASSERT_EQ(document.Pages.size(), 1u);
  const TReportPage& page = document.Pages[0];
  const TPlacedBand* band = nullptr;
  for (const TPlacedBand& placed : page.Bands)
    if (placed.Kind == TBandKind::Detail) band = &placed;
  ASSERT_NE(band, nullptr);
  const fs::path file = fs::path(std::getenv("CORVIDA_CONFIG_DIR")) / "band.png";
  ASSERT_TRUE(SaveReportPagePng(document, 0, 200, file.string()));
  wxImage image(file.string(), wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(image.IsOk());
  const double dotsPerMm = image.GetHeight() / 297.0;
  auto inkIn = [&](double topMm, double bottomMm) {
    int ink = 0;
    for (int y = int(topMm * dotsPerMm + 0.5); y < int(bottomMm * dotsPerMm); ++y)
      for (int x = 0; x < image.GetWidth(); ++x) ink += image.GetRed(x, y) < 128 ? 1 : 0;
    return ink;
  };
  const double body = LineHeightPixels(DetailBodyFont()) * kMmPerReportPixel;
  int lines = 0;
  for (const TPlacedText& text : page.Texts) {
    if (text.Font != DetailBodyFont()) continue;
    ++lines;
    EXPECT_GT(inkIn(text.YMm, text.YMm + body), 0) << text.Text;
  }
  EXPECT_EQ(lines, 3);
  const double footerTop = page.Bands.back().TopMm;
  EXPECT_EQ(inkIn(band->TopMm + band->HeightMm, footerTop), 0);
}

TEST_F(PrintoutWindowsTest, TheLinesDialogShowsTheLinesTreeAndClosesOnExit) {
  TDlgVideoLines* seen = nullptr;
  int items = 0;
  wxString root;
  bool printEnabled = false;
  wxTheApp->CallAfter([&] {
    seen = DlgVideoLines;
    items = static_cast<int>(seen->TreVewAVLines->GetCount());
    root = seen->TreVewAVLines->GetItemText(seen->TreVewAVLines->GetRootItem());
    printEnabled = seen->SpdBtnPrint->IsEnabled();
    seen->SpdBtnEsciClick();
  });
  ShowAudioVideoLines(nullptr, harness_->Host());
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(DlgVideoLines, nullptr);
  // The root, lines "# 12" and "# 3", and four uses.
  EXPECT_EQ(items, 7);
  EXPECT_EQ(root, "Audio/Video lines");
  EXPECT_TRUE(printEnabled);
  EXPECT_FALSE(harness_->Shell().Hourglass);
}

TEST_F(PrintoutWindowsTest, TheGarvoWizardTakesItsNumbersFromTheDialog) {
  TDragAndDropState& state = harness_->Shell().DragAndDrop;
  state.Kind = ddkInsert;
  state.Target = site_;
  state.ProgramId = "GARVO";
  state.Description = "Garvo block";
  state.Interface = harness_->Registry().Find("GARVO")->Interface;
  wxString title;
  wxTheApp->CallAfter([&title] {
    TDlgChiediValoreEDispositivo* dialog = DlgChiediValoreEDispositivo;
    ASSERT_NE(dialog, nullptr);
    title = dialog->GetTitle();
    dialog->EdtValore->SetValue("2");
    dialog->EdtBlockDescription->SetValue("Tower ");
    dialog->EdtAddUser->SetValue("1");
    dialog->EdtCallCode->SetValue("4");
    dialog->EndModal(wxID_OK);
  });
  EXPECT_EQ(RunBuildingWizard(nullptr, harness_->Host(), "WizardGarvo", state), 1);
  Pump();
  EXPECT_EQ(title, "Garvo block");  // the dialog says what is being added
  EXPECT_EQ(DlgChiediValoreEDispositivo, nullptr);
  EXPECT_EQ(state.Kind, ddkNone);
  EXPECT_EQ(Outline(*harness_, block_->GetNextSibling(), true),
            "Tower 1 [GARVO]\n  Users [USERS]\n    Calls [USER]\n      Receiver [RECV]\n"
            "Tower 2 [GARVO]\n  Users [USERS]\n    Calls [USER]\n      Receiver [RECV]\n");
  EXPECT_TRUE(harness_->Prompter().Boxes().empty());
}

}  // namespace
