// The plant editor window over the simulated adapter: a panel replaced by
// the device whose service pin is pressed while the service-pin dialog
// waits, and the window while it programs the two-panel plant with the wait
// dialog up. The second runs only with CORVIDA_SCREENSHOT_DIR naming a
// folder, into which it captures the window half-way through as
// plant-programming.png.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DoorPanelDevice.h"
#include "LineQuiet.h"
#include "SimulatedAdapter.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/shell/DlgWait.h"
#include "corvida/shell/FrmPlant.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/ui/DlgAssegnaId.h"
#include "corvida/sync/ui/DlgConfirmSync.h"
#include "corvida/sync/ui/DlgWaitServicePin.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/PlantProgramming/FormLinks.h"
#include "tests/plugins/PlantProgramming/TwoPanelPlantOnAdapter.h"
#include "tests/support/WxTestApp.h"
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

// The two-panel plant saved, the connection form over the simulated adapter,
// and (after OpenWindow) the editor window on the plant with its commands
// going over the form.
class PlantProgrammingWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("PlantProgramming_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }

  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(two_panel_plant::BuildOnAdapter(harness, adapter, first, second, panels));
    // The adapter and the channel's reader answer in real time: virtual time
    // moves on only when the line between them is quiet.
    gui.SetQuietCheck([this] { return sim::FormLinesQuiet(form, {&adapter}); });
  }
  void TearDown() override {
    gui.SetQuietCheck(nullptr);
    if (window) {
      form.PlantEditorUpdateArrived = nullptr;
      window->Close();
      Pump(5);
      form.RemoveBusEngine();
      engine::SetEngineLink(&form);
    }
    FrmSincronizzazione = nullptr;
    DeviceCommandState() = TDeviceCommandState{};
  }

  // Opens the editor window, which loads the tree again from the saved rows.
  void OpenWindow(const wxSize& size) {
    form.FormCreate();
    form.InstallBusEngine(harness.Host());
    window = new TFrmPlant(nullptr, harness.Host());
    window->FormShow();
    window->SetSize(size);
    window->Show();
    Pump(20);
    window->UseBusLink(link);
    form.PlantEditorUpdateArrived = [this](const std::string& hex) {
      window->Commands().OnUpdateArrived(hex);
    };
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    return texts;
  }

  static inline bool started_ = false;
  THostHarness harness{two_panel_plant::Options()};
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  sim::SimulatedAdapter adapter;
  sim::DoorPanelDevice first{kPanels[0], "VELMAR01"};
  sim::DoorPanelDevice second{kPanels[1], "VELMAR01"};
  TTreeNode* panels[2] = {nullptr, nullptr};
  TFrmSincronizzazione form{harness.Shell(), kPlantDatabaseName};
  FormCommandsLink link{form, gui};
  TFrmPlant* window = nullptr;
};

// "Replace device" on a panel: the service-pin dialog waits until a device
// announces itself over the bus; the panel takes that device's identifier,
// and its user links follow. A pin pressed on the other panel is refused as
// a duplicate and changes nothing. Then "Set Id on unassigned" gives a new
// panel a collected identifier through the identifier dialog.
TEST_F(PlantProgrammingWindow, PanelsTakeTheIdentifiersOfAServicePinAndOfTheCollectedDevices) {
  harness.Execute(
      "UPDATE TipiDispositivo SET TipDspModello = 'Vel', TipDspTipoId = 'P' WHERE DspProgramId = 'Velmar'");
  const std::string kReplacement = "0A1B2C3D4E09";
  sim::DoorPanelDevice replacement{kReplacement, "VELMAR01"};
  adapter.AddDevice(replacement);
  FrmSincronizzazione = &form;
  OpenWindow(wxSize(800, 600));
  TTreeNode* panel = harness.Host().FindNodeByPhysicalId(nullptr, INT_MAX, kPanels[0]);
  ASSERT_NE(panel, nullptr);

  // While the dialog waits, the GUI thread's work runs as the program's
  // message loop would run it, and the pin is pressed once the adapter is
  // armed.
  sim::DoorPanelDevice* pressing = nullptr;
  bool pressed = false;
  wxTimer loop;
  loop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    gui.ProcessMessages();
    if (!pressed && DlgWaitServicePin && DlgWaitServicePin->IsModal() && adapter.ServicePinArmed())
      pressed = adapter.PressServicePin(*pressing);
  });
  loop.Start(10);
  auto replaceWith = [&](sim::DoorPanelDevice& device) {
    pressing = &device;
    pressed = false;
    harness.Prompter().ClearRecord();
    harness.Tree().Select(panel);
    EXPECT_TRUE(window->RunMenuCommand("Replace device"));
    EXPECT_TRUE(pressed);
    EXPECT_EQ(DlgWaitServicePin, nullptr);
    EXPECT_FALSE(form.ServicePinMode);
    EXPECT_FALSE(form.PlantConnected());
  };
  auto idOf = [](TTreeNode* node) { return static_cast<TTreeNodeDeviceData*>(node->Data())->PhysicalId; };
  auto links = [&](const std::string& id) {
    return harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspNeuronId = :id", {id});
  };

  replaceWith(second);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ERROR:\nS/N or Id code duplicated!"});
  EXPECT_EQ(idOf(panel), kPanels[0]);

  replaceWith(replacement);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(idOf(panel), kReplacement);
  EXPECT_EQ(links(kReplacement), std::to_string(two_panel_plant::kUsers));
  EXPECT_EQ(links(kPanels[0]), "0");
  EXPECT_EQ(links(kPanels[1]), std::to_string(two_panel_plant::kUsers));

  // "Set Id on unassigned": a panel dropped without an identifier takes the
  // collected one chosen in the identifier dialog.
  harness.Execute(
      "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspProgramId, DspNeuronId, DspStato, DspDescrizione)"
      " VALUES (1, 7, 'Velmar', :id, '#', 'VELMAR01')",
      {kPanels[0]});
  TTreeNode* added = harness.Drop("Velmar", panel->Parent(), "Velmar");
  ASSERT_NE(added, nullptr);
  ASSERT_NE(idOf(added).find('$'), std::string::npos);
  std::size_t offered = 0;
  loop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!DlgAssegnaId || !DlgAssegnaId->IsModal()) return;
    offered = DlgAssegnaId->Rows().size();
    const long state = wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED;
    DlgAssegnaId->LstVewIdDispositivi->SetItemState(0, state, state);
    DlgAssegnaId->EndModal(wxID_OK);
  });
  harness.Prompter().ClearRecord();
  harness.Tree().Select(panel->Parent());
  EXPECT_TRUE(window->RunMenuCommand("Set Id on &unassigned"));
  EXPECT_EQ(offered, 1u);
  EXPECT_EQ(idOf(added), kPanels[0]);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{" Done "});
  EXPECT_EQ(DlgAssegnaId, nullptr);
  loop.Stop();
}

TEST_F(PlantProgrammingWindow, CapturesTheEditorWhileProgramming) {
  // The picture goes to the documentation's folder when one is named, else
  // to a scratch folder: the capture itself is checked either way.
  const std::string folder = wx_test::PictureFolder();
  UseProgramIcons(harness.IconFolder());
  wxToolTip::Enable(false);
  harness.Prompter().SetDefaultAnswer(mrYes);
  WriteIniString("PreProgramDelay", "0");
  OpenWindow(wxSize(1000, 600));

  const std::string path = folder + "/plant-programming.png";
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
}

}  // namespace
