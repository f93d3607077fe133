// The main window while a bus operation runs on the plant editor: a factory
// reset over the simulated adapter waits for a service pin, and meanwhile
// "&Sites" is pressed and the window is asked to close. Neither takes the
// editor away: the reset ends on the editor it began on, the panel is back
// in its factory state, and the page button comes back afterwards.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <string>
#include <vector>

#include "DoorPanelDevice.h"
#include "SimulatedAdapter.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/shell/FrmMain.h"
#include "corvida/shell/FrmPlant.h"
#include "corvida/shell/LoginMode.h"
#include "corvida/shell/MainWindowLogic.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/ui/DlgWaitServicePin.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "tests/plugins/PlantProgramming/FormLinks.h"
#include "tests/plugins/PlantProgramming/PanelFactoryState.h"
#include "tests/plugins/PlantProgramming/TwoPanelPlantOnAdapter.h"
#include "tests/support/WxTestApp.h"
#include "tests/support/host/HostHarness.h"

namespace {

using form_links::FormCommandsLink;
using two_panel_plant::kPanels;

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
  }
}

void Press(wxToggleButton* button) {
  wxCommandEvent press(wxEVT_TOGGLEBUTTON, button->GetId());
  press.SetEventObject(button);
  press.SetInt(1);
  button->GetEventHandler()->ProcessEvent(press);
}

class MainWindowBus : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("MainWindowBus_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }

  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    ASSERT_TRUE(harness.Ready());
    // The service pin's program identifier names the panel's type.
    harness.Execute(
        "UPDATE TipiDispositivo SET TipDspModello = 'Vel', TipDspTipoId = 'P' WHERE DspProgramId = 'Velmar'");
    ASSERT_TRUE(two_panel_plant::BuildOnAdapter(harness, adapter, first, second, panels));
    SetLoginMode(2);  // maintenance: "&Factory default" is offered
    form.FormCreate();
    form.InstallBusEngine(harness.Host());
    FrmSincronizzazione = &form;
  }

  void TearDown() override {
    if (!started_) return;
    form.PlantEditorUpdateArrived = nullptr;
    if (main) main->Destroy();
    Pump(5);
    form.RemoveBusEngine();
    engine::SetEngineLink(&form);
    FrmSincronizzazione = nullptr;
    DeviceCommandState() = TDeviceCommandState{};
    SetLoginMode(1);
  }

  // The main window (shown without its database opening) with the plant
  // editor on the two-panel plant, its commands going over the form.
  void OpenEditor() {
    main = new TFrmMain(state, harness.DataModule(), TStartUpHooks{});
    main->wxFrame::Show(true);
    main->SpdBtnPlantClick();
    Pump(10);
    ASSERT_NE(_FrmPlant, nullptr);
    _FrmPlant->UseBusLink(link);
    form.PlantEditorUpdateArrived = [](const std::string& hex) {
      if (_FrmPlant) _FrmPlant->Commands().OnUpdateArrived(hex);
    };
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
  TMainState state;
  wxWeakRef<TFrmMain> main;
};

TEST_F(MainWindowBus, SitesAndClosingWaitForTheFactoryResetToEnd) {
  OpenEditor();
  TFrmPlant* editor = _FrmPlant;
  wxToggleButton* sites = main->ToolButton(tbSites);
  ASSERT_TRUE(main->ToolButton(tbFactoryDefault)->IsEnabled());
  ASSERT_TRUE(sites->IsEnabled());

  // The warning, the service-pin instruction, then the reset's own question.
  ScriptedPrompter& prompter = harness.Prompter();
  prompter.ClearRecord();
  for (int answer : {mrYes, mrOk, mrYes}) prompter.QueueAnswer(answer);

  bool pressed = false;
  bool sitesOffered = true;
  bool closed = true;
  wxTimer loop;
  loop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    gui.ProcessMessages();
    if (pressed || !DlgWaitServicePin || !DlgWaitServicePin->IsModal() || !adapter.ServicePinArmed()) return;
    sitesOffered = sites->IsEnabled();
    Press(sites);
    closed = main->Close();
    pressed = adapter.PressServicePin(first);
  });
  loop.Start(10);
  Press(main->ToolButton(tbFactoryDefault));
  loop.Stop();

  EXPECT_TRUE(pressed);
  EXPECT_FALSE(sitesOffered);
  EXPECT_FALSE(closed);
  ASSERT_TRUE(main);
  EXPECT_EQ(_FrmPlant, editor);
  EXPECT_EQ(main->CurrentChildForm(), editor);
  std::vector<std::string> texts;
  for (const auto& box : prompter.Boxes()) texts.push_back(box.text);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), " Done ");
  panel_factory_state::ExpectFactoryConfiguration(first);

  // Afterwards the pages are offered again.
  Pump(5);
  EXPECT_FALSE(main->BusOperationRunning());
  EXPECT_TRUE(sites->IsEnabled());
}

}  // namespace
