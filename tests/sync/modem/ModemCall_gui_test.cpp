// The modem line under a display: the main window's on-line lamp and the call
// progress dialog follow a call to the plant over the simulated modem (the
// dialog is up while the number is dialled and gone once the call stands;
// the lamp lights with the call and goes out with the hang-up), Abort in the
// dialog ends a call that is not answered, and the communication settings
// dialog lists the modem lines and configures the chosen one.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <string>
#include <vector>

#include "DoorPanelDevice.h"
#include "LineQuiet.h"
#include "SimulatedAdapter.h"
#include "SimulatedModem.h"
#include "corvida/bus/ModemLines.h"
#include "corvida/bus/Tapi.h"
#include "corvida/bus/ui/DlgImpostaINI.h"
#include "corvida/bus/ui/DlgTapiDialog.h"
#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/shell/FrmMain.h"
#include "corvida/shell/MainWindowLogic.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/form/ModemLinePath.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/wx/WxText.h"
#include "tests/plugins/PlantProgramming/TwoPanelPlantOnAdapter.h"
#include "tests/support/WxTestApp.h"
#include "tests/support/host/HostHarness.h"

namespace {

using Millis = GuiThreadServices::Millis;
using two_panel_plant::kPanels;

const std::string kModule = "0A1B2C3D4E70";

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
  }
}

void Click(wxButton* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

// What the progress dialog showed when the number was dialled.
struct Seen {
  bool shown = false;
  std::string caption;
  std::string message;
};

class ModemCallWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("ModemCall_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }

  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(two_panel_plant::BuildOnAdapter(harness, adapter, first, second, panels));
    adapter.AddDevice(module);
    harness.Execute("UPDATE Impianti SET ImpTelefono = '0123', ImpPassword = '98076'");
    WriteIniString("Interface", "MODEM");
    WriteIniString(kModemPortsKey, modem.PortPath());
    WriteIniString("DialMode", std::to_string(ModemLinePermanentId(modem.PortPath())));
    InstallTapiDialogs();
    form.FormCreate();
    form.SetModemPath(&line);
    // The dialog as it is while the number is dialled.
    modem.OnCommand = [this](const std::string& command) {
      if (command.compare(0, 3, "ATD") != 0) return;
      Gui().Post([this] {
        if (!_DlgTapiDialog) return;
        seen.shown = _DlgTapiDialog->IsShown();
        seen.caption = FromWx(_DlgTapiDialog->GetTitle());
        seen.message = FromWx(_DlgTapiDialog->LblMessage->GetLabel());
        if (abortWhenDialled) Click(_DlgTapiDialog->BitBtnAbort);
      });
    };  // The modem, the adapter and the line's threads answer in real time:
    // virtual time moves on only when none of them has bytes in hand or on
    // their way.
    gui.SetQuietCheck([this] { return sim::ModemLineQuiet(line.TapiPort, modem, &adapter); });
  }

  void TearDown() override {
    if (!started_) return;
    modem.OnCommand = nullptr;
    if (form.PlantConnected()) form.Disconnect();
    form.SetWindow(nullptr);
    form.SetModemPath(nullptr);
    engine::SetEngineLink(nullptr);
    if (main) main->Destroy();
    Pump(5);
    SetCallProgressDialog(nullptr);
    SetLineConfigurationDialog(nullptr);
    WriteIniString(kModemPortsKey, "");
    gui.SetQuietCheck(nullptr);
  }

  static inline bool started_ = false;
  THostHarness harness{two_panel_plant::Options()};
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  sim::SimulatedAdapter adapter;
  sim::DoorPanelDevice first{kPanels[0], "VELMAR01"};
  sim::DoorPanelDevice second{kPanels[1], "VELMAR01"};
  sim::SimulatedModemDevice module{kModule};
  sim::SimulatedModem modem{&module, &adapter};
  TTreeNode* panels[2] = {nullptr, nullptr};
  TFrmSincronizzazione form{harness.Shell(), kPlantDatabaseName};
  TModemLineConnection line;
  TMainState state;
  wxWeakRef<TFrmMain> main;
  Seen seen;
  bool abortWhenDialled = false;
};

TEST_F(ModemCallWindow, TheLampAndTheProgressDialogFollowTheCall) {
  main = new TFrmMain(state, harness.DataModule(), TStartUpHooks{});
  main->wxFrame::Show(true);
  Pump(5);
  form.SetWindow(main);
  ASSERT_FALSE(main->LampOn(TConnectionWindow::lampOnline));

  {
    // A command, as the main window's Connect is: the main window's hold lets
    // the bus carry nothing else.
    const TCommandRun command;
    ASSERT_TRUE(form.Connect(""));
  }
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(seen.caption, "Calling 0123");
  EXPECT_EQ(seen.message, "Making call");
  EXPECT_EQ(_DlgTapiDialog, nullptr);  // gone once the call stands
  EXPECT_TRUE(form.PlantConnected());
  EXPECT_TRUE(main->LampOn(TConnectionWindow::lampOnline));
  EXPECT_TRUE(modem.InCall);

  EXPECT_TRUE(form.Disconnect());
  EXPECT_FALSE(main->LampOn(TConnectionWindow::lampOnline));
  EXPECT_TRUE(modem.WaitCallEnded());
  EXPECT_EQ(modem.Hangups, 1);
}

TEST_F(ModemCallWindow, AbortInTheProgressDialogEndsAnUnansweredCall) {
  modem.NextAnswer = sim::SimulatedModem::Answer::NoAnswer;
  abortWhenDialled = true;
  harness.Prompter().ClearRecord();
  const Millis start = gui.Now();
  EXPECT_FALSE(form.Connect(""));
  EXPECT_TRUE(seen.shown);
  EXPECT_LT(gui.Now() - start, Millis(TTapi::kCallDeadlineMs));
  EXPECT_EQ(_DlgTapiDialog, nullptr);
  EXPECT_FALSE(form.PlantConnected());
  EXPECT_FALSE(line.TapiPort.IsOpened());
  ASSERT_FALSE(harness.Prompter().Boxes().empty());
  EXPECT_EQ(harness.Prompter().Boxes().back().text,
            "Cannot connect remote plant.\nCheck cables and communication parameters.\n\n"
            "The modem line to 0123 did not reach the plant.");
}

TEST_F(ModemCallWindow, TheSettingsDialogListsTheLinesAndConfiguresTheChosenOne) {
  const long long id = ModemLinePermanentId(modem.PortPath());
  TDlgImpostaINI dialog(
      nullptr, [](const TSerialPortCallback&) {}, ModemLineList);
  dialog.FormShow();
  ASSERT_GE(dialog.CmbBoxModem->GetCount(), 1u);
  EXPECT_EQ(FromWx(dialog.CmbBoxModem->GetString(0)), "Modem on " + modem.PortPath());
  EXPECT_EQ(dialog.CmbBoxModem->GetSelection(), 0);  // "DialMode" names it
  EXPECT_TRUE(dialog.SpdBtnModemSettings->IsShown());

  std::string shownInit;
  wxTheApp->CallAfter([&shownInit] {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* configuration = dynamic_cast<TDlgModemLine*>(window);
      if (!configuration || !configuration->IsModal()) continue;
      shownInit = FromWx(configuration->EdtInit->GetValue());
      configuration->EdtInit->SetValue("AT&F E0");
      Click(configuration->BitBtnOk);
    }
  });
  dialog.SpdBtnModemSettingsClick();
  EXPECT_EQ(shownInit, kDefaultModemInit);
  EXPECT_EQ(ModemLineInit(id), "AT&F E0");

  dialog.SpdBtnLocalClick();
  EXPECT_FALSE(dialog.SpdBtnModemSettings->IsShown());
}

}  // namespace
