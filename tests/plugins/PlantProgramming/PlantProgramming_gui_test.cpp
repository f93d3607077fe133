// The plant editor window while it programs the two-panel plant over the
// simulated adapter, with the wait dialog up. Runs only with
// CORVIDA_SCREENSHOT_DIR naming a folder, into which it captures the window
// half-way through as plant-programming.png.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DoorPanelDevice.h"
#include "SimulatedAdapter.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/shell/DlgWait.h"
#include "corvida/shell/FrmPlant.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/ui/DlgConfirmSync.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "tests/plugins/PlantProgramming/FormLinks.h"
#include "tests/plugins/PlantProgramming/TwoPanelPlant.h"
#include "tests/support/host/HostHarness.h"

namespace {

using Millis = GuiThreadServices::Millis;
using form_links::FormCommandsLink;
using two_panel_plant::kPanels;

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxMilliSleep(10);
  }
}

// Captures the screen rectangle `r` into `path`.
bool CaptureRect(const wxRect& r, const std::string& path) {
  const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                              std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                              std::to_string(r.y) + " +repage " + path;
  return std::system(command.c_str()) == 0;
}

// For the picture: the program's own icons in place of the harness's plain
// ones, where the program has one of the same name.
void UseProgramIcons(const std::string& iconFolder) {
  namespace fs = std::filesystem;
  const fs::path icons = fs::path(CORVIDA_SOURCE_DIR) / "share" / "icons";
  for (const auto& entry : fs::directory_iterator(iconFolder)) {
    const fs::path own = icons / entry.path().filename();
    if (fs::exists(own)) fs::copy_file(own, entry.path(), fs::copy_options::overwrite_existing);
  }
}

// Closes the programming confirmation with OK once it is shown modally.
void AnswerConfirmationOk(int attempts = 200) {
  wxTheApp->CallAfter([attempts] {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<TDlgConfirmSync*>(window);
      if (dialog && dialog->IsModal()) {
        dialog->EndModal(wxID_OK);
        return;
      }
    }
    if (attempts > 0) AnswerConfirmationOk(attempts - 1);
  });
}

class PlantProgrammingWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("CORVIDA_SCREENSHOT_DIR")) return;
    static int argc = 1;
    static char name[] = "PlantProgramming_gui_test";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    started_ = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
  }
  static void TearDownTestSuite() {
    if (started_) wxEntryCleanup();
    started_ = false;
  }
  static inline bool started_ = false;
};

TEST_F(PlantProgrammingWindow, CapturesTheEditorWhileProgramming) {
  const char* folder = std::getenv("CORVIDA_SCREENSHOT_DIR");
  if (!folder) GTEST_SKIP() << "CORVIDA_SCREENSHOT_DIR not set";
  if (!started_) GTEST_SKIP() << "no display";

  THostHarness harness{two_panel_plant::Options()};
  ASSERT_TRUE(harness.Ready());
  UseProgramIcons(harness.IconFolder());
  wxToolTip::Enable(false);
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  engine::State() = engine::TEngineState();
  harness.Prompter().SetDefaultAnswer(mrYes);
  sim::SimulatedAdapter adapter;
  sim::DoorPanelDevice first{kPanels[0], "VELMAR01"};
  sim::DoorPanelDevice second{kPanels[1], "VELMAR01"};
  WriteIniString("Interface", "SERIAL");
  WriteIniString("DataChannelConfiguration", adapter.ChannelConfiguration());
  WriteIniString("AutoSaveProject", "");
  WriteIniString("PreProgramDelay", "0");
  adapter.AddDevice(first);
  adapter.AddDevice(second);
  TTreeNode* panels[2] = {nullptr, nullptr};
  ASSERT_TRUE(two_panel_plant::Build(harness, panels));
  {
    TDatMdlPlant module([] { return 1; });
    module.TblDispositivi.Open();
    SavePlantTree(1, module.TblDispositivi, harness.Tree());
  }

  TFrmSincronizzazione form{harness.Shell(), kPlantDatabaseName};
  form.FormCreate();
  form.InstallBusEngine(harness.Host());
  auto* window = new TFrmPlant(nullptr, harness.Host());
  window->FormShow();
  window->SetSize(1000, 600);
  window->Show();
  Pump(20);
  FormCommandsLink link{form, gui};
  window->UseBusLink(link);
  form.PlantEditorUpdateArrived = [window](const std::string& hex) {
    window->Commands().OnUpdateArrived(hex);
  };

  const std::string path = std::string(folder) + "/plant-programming.png";
  bool captured = false;
  bool waitShown = false;
  link.engine.OnMessage = [&](int count) {
    if (count != 120 || captured) return;
    waitShown = DlgWait != nullptr && DlgWait->IsShown();
    if (TTreeNode* root = harness.Tree().GetFirstNode()) root->Expand(true);
    Pump(30);
    wxRect area = window->GetScreenRect();
    if (DlgWait) area.Union(DlgWait->GetScreenRect());
    captured = CaptureRect(area, path);
  };
  AnswerConfirmationOk();
  window->SpdBtnSyncClick();
  Pump(5);
  EXPECT_TRUE(waitShown);
  EXPECT_TRUE(captured) << path;
  EXPECT_EQ(harness.Prompter().Boxes().back().text, "Download completed");

  form.PlantEditorUpdateArrived = nullptr;
  window->Close();
  Pump(5);
  form.RemoveBusEngine();
  engine::SetEngineLink(&form);
  DeviceCommandState() = TDeviceCommandState{};
}

}  // namespace
