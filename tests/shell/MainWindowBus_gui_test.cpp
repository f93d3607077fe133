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

#include <functional>
#include <string>
#include <vector>

#include "DoorPanelDevice.h"
#include "LineQuiet.h"
#include "SimulatedAdapter.h"
#include "corvida/bus/SerialDataChannel.h"
#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/shell/DlgWait.h"
#include "corvida/shell/FrmMain.h"
#include "corvida/shell/FrmPlant.h"
#include "corvida/shell/LoginMode.h"
#include "corvida/shell/MainWindowLogic.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/ui/ConnectionCommands.h"
#include "corvida/sync/ui/DlgLoadId.h"
#include "corvida/sync/ui/DlgMonitor.h"
#include "corvida/sync/ui/DlgSetClock.h"
#include "corvida/sync/ui/DlgWaitServicePin.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "tests/plugins/PlantProgramming/FormLinks.h"
#include "tests/plugins/PlantProgramming/PanelFactoryState.h"
#include "tests/plugins/PlantProgramming/TwoPanelPlantOnAdapter.h"
#include "tests/shell/DialogScript.h"
#include "tests/support/WxTestApp.h"
#include "tests/support/host/HostHarness.h"

namespace {

using form_links::FormCommandsLink;
using Millis = GuiThreadServices::Millis;
using shell_test::Click;
using shell_test::DialogScript;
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
    // The adapter and the channel's reader answer in real time: virtual time
    // moves on only when the line between them is quiet.
    gui.SetQuietCheck([this] { return LineQuiet(); });
  }
  bool LineQuiet() { return sim::FormLinesQuiet(form, {&adapter}); }

  void TearDown() override {
    if (!started_) return;
    form.PlantEditorUpdateArrived = nullptr;
    if (monitor) monitor->Destroy();
    if (main) main->Destroy();
    Pump(5);
    gui.SetQuietCheck(nullptr);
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
    // The bus monitor, open beside the main window, its log in the plant's
    // database.
    monitor = new TDlgMonitor(main, kPlantDatabaseName);
    monitor->Show();
    Pump(5);
  }

  // Presses "&Factory default" with the warning, the service-pin instruction
  // and the reset's own question answered; once the service-pin wait stands,
  // runs `whilePinAwaited` and presses the first panel's service pin. True
  // when the pin was pressed; the boxes shown are in `texts`.
  bool RunFactoryReset(const std::function<void()>& whilePinAwaited, std::vector<std::string>& texts) {
    ScriptedPrompter& prompter = harness.Prompter();
    prompter.ClearRecord();
    for (int answer : {mrYes, mrOk, mrYes}) prompter.QueueAnswer(answer);
    bool pressed = false;
    wxTimer loop;
    loop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      gui.ProcessMessages();
      if (pressed || !DlgWaitServicePin || !DlgWaitServicePin->IsModal() || !adapter.ServicePinArmed())
        return;
      whilePinAwaited();
      pressed = adapter.PressServicePin(first);
    });
    loop.Start(10);
    Press(main->ToolButton(tbFactoryDefault));
    loop.Stop();
    texts.clear();
    for (const auto& box : prompter.Boxes()) texts.push_back(box.text);
    return pressed;
  }

  // Menu item `label` of menu `menu` chosen, as the installer does.
  void ChooseMenu(const char* menu, const char* label) {
    const int id = main->GetMenuBar()->FindMenuItem(menu, label);
    ASSERT_NE(id, wxNOT_FOUND) << label;
    wxCommandEvent choose(wxEVT_MENU, id);
    main->GetEventHandler()->ProcessEvent(choose);
  }

  // Every command of the main window and of the plant editor, started while
  // another waits: answers those that started anyway (a box, a data-collect
  // window, a wait window, a connection of their own).
  std::vector<std::string> StartEveryCommand() {
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"download", [&] { _FrmPlant->SpdBtnSyncClick(); }},
        {"recover structure", [&] { Click(_FrmPlant->SpdBtnRecoverStructure); }},
        {"program device", [&] { _FrmPlant->Commands().ProgramDevice(); }},
        {"read device", [&] { _FrmPlant->Commands().ReadDevice(); }},
        {"set id from service pin", [&] { _FrmPlant->Commands().SetIdFromServicePin(); }},
        {"factory default", [&] { main->SpdBtnFactoryDefaultClick(); }},
        {"data collect", [&] { main->SpdBtnLoadIdClick(); }},
        {"connect", [&] { ToggleConnection(harness.Shell()); }},
        {"set clock",
         [&] {
           ChooseMenu("&Utility", "Set Clock");
           ShowSetClock(main, harness.Shell());  // the menu's command over the connection's shell
         }},
        {"monitor test lon", [&] { monitor->BtnTestLonClick(); }},
        {"monitor reset plant", [&] { monitor->SpeedButton1Click(); }},
        {"monitor start recording", [&] { monitor->BtnStartClick(); }},
    };
    std::vector<std::string> started;
    TDlgWait* wait = DlgWait;
    const bool connected = form.PlantConnected();
    for (const auto& [name, start] : commands) {
      const std::size_t boxes = harness.Prompter().Boxes().size();
      const int lines = lineOpenings;
      const std::size_t requests = BusRequests();
      const bool recording = monitor->Core().IsRecording();
      wxWindow* collect = DlgLoadId;
      _FrmPlant->Editor().Tree().Select(_FrmPlant->Editor().Tree().GetFirstNode());
      start();
      if (harness.Prompter().Boxes().size() != boxes || DlgLoadId != collect || DlgWait != wait ||
          lineOpenings != lines || form.PlantConnected() != connected || BusRequests() != requests ||
          monitor->Core().IsRecording() != recording)
        started.push_back(name);
    }
    return started;
  }

  // The requests the adapter has had: node scans, service-pin traps, device
  // messages, resets and welcomes.
  std::size_t BusRequests() const {
    std::size_t count = 0;
    for (char command : {'f', 'k', 'e', 'c', 'u', 'x'}) count += adapter.CountRequests(command);
    return count;
  }

  // Every other command started while a command waits; whether the waiting
  // command's wait window (its service-pin window during a scan) kept its
  // Abort.
  void SweepNow() {
    swept = true;
    TDlgWait* wait = DlgWait;
    TDlgWaitServicePin* pin = DlgWaitServicePin;
    startedDuringWait = StartEveryCommand();
    if (wait != nullptr) {
      keptWait = DlgWait == wait && wait->IsShown() && wait->IsEnabled() && wait->Abortable() &&
                 wait->Btn->IsEnabled() && !wait->Aborted();
    } else {
      keptWait = pin != nullptr && DlgWaitServicePin == pin && pin->IsEnabled() && pin->Btn->IsEnabled();
    }
  }

  // Sweeps once while Test LON's scan waits for the bus: its service-pin
  // window up and its scan request taken by the adapter, which keeps the
  // scan's answers back until the sweep is over. Until EndSweepDuringTheScan.
  void SweepDuringTheScan() {
    adapter.HoldScanAnswers = true;
    gui.SetQuietCheck([this] {
      if (!swept && adapter.ScanAnswersHeld()) {
        const bool scanning =
            DlgWaitServicePin != nullptr && DlgWaitServicePin->Mode == TWaitServicePinCore::kModeScan;
        // The scan's answers stay back, and time with them, until its
        // window shows the scan.
        if (!scanning) return false;
        SweepNow();
        adapter.ReleaseScanAnswers();
      }
      return LineQuiet();
    });
  }
  void EndSweepDuringTheScan() {
    adapter.HoldScanAnswers = false;
    adapter.ReleaseScanAnswers();
    gui.SetQuietCheck([this] { return LineQuiet(); });
  }

  // The local line opens through here, counted; the first time after
  // `sweepAtConnect` is set, every other command is started first (the
  // connecting command's wait window stands then).
  void CountLineOpenings() {
    form.LocalLineChannel = [this]() -> std::unique_ptr<TDataChannel> {
      ++lineOpenings;
      if (sweepAtConnect) {
        sweepAtConnect = false;
        SweepNow();
      }
      if (closeWaitAtConnect) {
        // The window manager's close on the connecting command's wait window.
        closeWaitAtConnect = false;
        TDlgWait* wait = DlgWait;
        const bool closed = wait == nullptr || wait->Close();
        Pump(3);
        closedWaitAborted = !closed && DlgWait == wait && wait->IsShown() && wait->Aborted();
      }
      return std::make_unique<TSerialDataChannel>();
    };
  }

  static inline bool started_ = false;
  int lineOpenings = 0;
  bool sweepAtConnect = false;
  bool closeWaitAtConnect = false;
  bool closedWaitAborted = false;
  bool swept = false;
  bool keptWait = false;
  std::vector<std::string> startedDuringWait;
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
  wxWeakRef<TDlgMonitor> monitor;
};

TEST_F(MainWindowBus, SitesAndClosingWaitForTheFactoryResetToEnd) {
  OpenEditor();
  TFrmPlant* editor = _FrmPlant;
  wxToggleButton* sites = main->ToolButton(tbSites);
  ASSERT_TRUE(main->ToolButton(tbFactoryDefault)->IsEnabled());
  ASSERT_TRUE(sites->IsEnabled());

  bool sitesOffered = true;
  bool closed = true;
  std::vector<std::string> texts;
  EXPECT_TRUE(RunFactoryReset(
      [&] {
        sitesOffered = sites->IsEnabled();
        Press(sites);
        closed = main->Close();
      },
      texts));

  EXPECT_FALSE(sitesOffered);
  EXPECT_FALSE(closed);
  ASSERT_TRUE(main);
  EXPECT_EQ(_FrmPlant, editor);
  EXPECT_EQ(main->CurrentChildForm(), editor);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), " Done ");
  panel_factory_state::ExpectFactoryConfiguration(first);

  // Afterwards the pages are offered again.
  Pump(5);
  EXPECT_FALSE(main->BusOperationRunning());
  EXPECT_TRUE(sites->IsEnabled());
}

// While a command runs, every window that was open takes no input (the
// main window with its menus and tool bar, the plant editor in it, the
// modeless Data collect window), while the command's own wait window, opened
// meanwhile, keeps its Abort; afterwards all of them are usable again.
TEST_F(MainWindowBus, WhileACommandRunsOnlyItsOwnWaitWindowTakesInput) {
  OpenEditor();
  auto* collect = new TDlgLoadId(main, harness.Host(), form);
  collect->Show();
  Pump(5);
  ASSERT_TRUE(collect->IsEnabled());
  {
    const TCommandRun command;
    ASSERT_TRUE(command.Started());
    _FrmPlant->CommandDialogs().ShowWait("Rebuilding plant. Wait, please ...", true);
    Pump(5);
    EXPECT_FALSE(main->IsEnabled());
    EXPECT_FALSE(_FrmPlant->IsEnabled());
    EXPECT_FALSE(collect->IsEnabled());
    ASSERT_NE(DlgWait, nullptr);
    EXPECT_TRUE(DlgWait->IsEnabled());
    EXPECT_TRUE(DlgWait->Btn->IsEnabled());
    EXPECT_TRUE(main->BusOperationRunning());
    _FrmPlant->CommandDialogs().CloseWait();
  }
  Pump(5);
  EXPECT_TRUE(main->IsEnabled());
  EXPECT_TRUE(collect->IsEnabled());
  collect->Destroy();
}

// A wait window opened just before its command begins (the node information
// window's scans open theirs so) is the command's own: the hold leaves its
// Abort usable.
TEST_F(MainWindowBus, AWaitWindowOpenedJustBeforeItsCommandKeepsItsAbort) {
  OpenEditor();
  const TAbortableWait wait(main, "Finding network nodes. Please wait...");
  const TCommandRun command;
  ASSERT_TRUE(command.Started());
  Pump(3);
  EXPECT_FALSE(main->IsEnabled());
  EXPECT_FALSE(monitor->IsEnabled());
  ASSERT_NE(DlgWait, nullptr);
  EXPECT_TRUE(DlgWait->IsEnabled());
  EXPECT_TRUE(DlgWait->Btn->IsEnabled());
}

// Every command of the main window and of the plant editor started while a
// factory reset waits for its service pin: none starts (no box, no dialog,
// no connection of its own), the reset keeps its wait window with Abort, and
// its closing box is its own.
TEST_F(MainWindowBus, NoOtherCommandStartsWhileAResetWaits) {
  OpenEditor();
  DialogScript script;  // the reset's service-pin wait, and no other dialog
  script.Expect<TDlgWaitServicePin>([](TDlgWaitServicePin&) {});
  std::vector<std::string> started;
  bool keptWait = false;
  std::vector<std::string> texts;
  EXPECT_TRUE(RunFactoryReset(
      [&] {
        TDlgWait* wait = DlgWait;
        started = StartEveryCommand();
        keptWait = wait != nullptr && DlgWait == wait && wait->IsShown() && wait->Btn->IsEnabled() &&
                   !wait->Aborted();
      },
      texts));

  EXPECT_EQ(started, std::vector<std::string>{});
  EXPECT_TRUE(keptWait);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(texts.empty() ? std::string() : texts.back(), " Done ");
  panel_factory_state::ExpectFactoryConfiguration(first);
  Pump(5);
  EXPECT_FALSE(main->BusOperationRunning());
  EXPECT_TRUE(main->IsEnabled());
}

// An automatic collect in the Data collect window over two gateways, the
// second switched off: while the second one connects, the collect window
// stays held (it does not enable itself after the first gateway's scan) and
// the same sweep starts nothing; the collect keeps its wait window with
// Abort and ends in its window.
TEST_F(MainWindowBus, NoOtherCommandStartsWhileACollectWaitsForItsNextGateway) {
  OpenEditor();
  CountLineOpenings();
  harness.Shell().Kind = "Vusk";
  auto* collect = new TDlgLoadId(main, harness.Host(), form);
  collect->SetCoreList([] { return std::vector<std::string>{"00:0C:01", "00:0C:02"}; });
  collect->Show();
  Pump(5);
  bool collectHeld = false;
  form.ConnectCore = [&](const std::string& core) {
    if (core == "00:0C:01") return form.ConnectSerial();
    collectHeld = !collect->IsEnabled();
    SweepNow();
    // Switched off: its welcome is awaited until the connection's time-out.
    form.StartTimeout(20000);
    gui.WaitUntil([&] { return form.TimedOut(); }, Millis(21000));
    form.StopTimeout();
    return false;
  };
  harness.Prompter().ClearRecord();
  Click(collect->SpdBtnGetByLON);

  EXPECT_TRUE(swept);
  EXPECT_TRUE(collectHeld);
  EXPECT_EQ(startedDuringWait, std::vector<std::string>{});
  EXPECT_TRUE(keptWait);
  EXPECT_TRUE(harness.Prompter().Boxes().empty());
  ASSERT_EQ(DlgLoadId, collect);
  Pump(5);
  EXPECT_TRUE(collect->IsEnabled());
  EXPECT_TRUE(main->IsEnabled());
  EXPECT_FALSE(form.PlantConnected());
  collect->SpdBtnEsciClick();
  EXPECT_EQ(DlgLoadId, nullptr);
}

// The same sweep while each command that connects waits on its connection,
// its wait window up: Connect, Set Clock, Data collect's service-pin collect,
// the monitor's Test LON (also while its scan waits for the bus) and Recover
// Structure. None of the others starts, the waiting command keeps its wait
// window with Abort, and it ends with the boxes it ends with alone. Then the
// window manager closes each one's wait window while it connects: that is
// its Abort, the window stays until the command has ended, nothing is left
// connected or held, and nothing is shown as done.
TEST_F(MainWindowBus, NoOtherCommandStartsWhileAConnectingCommandWaits) {
  OpenEditor();
  CountLineOpenings();
  harness.Prompter().SetDefaultAnswer(mrYes);
  struct Waiting {
    const char* name;
    std::function<void(DialogScript&)> dialogs;  // the command's own dialogs
    std::function<void()> run;
    bool scans = false;  // a node scan follows the connection
  };
  bool aborting = false;  // the run's wait window is closed by the window manager
  const Waiting waiting[] = {
      {"connect", [](DialogScript&) {},
       [&] {
         // The Connect button's command (the button stands for a modem line).
         EXPECT_EQ(ToggleConnection(harness.Shell()), !aborting);
         form.Disconnect();
       }},
      {"set clock",
       [&](DialogScript& script) {
         if (!aborting) script.Expect<TDlgSetClock>([](TDlgSetClock& dialog) { Click(dialog.SpdBtnCancel); });
       },
       // The menu's command, over the shell the connection form serves.
       [&] { ShowSetClock(main, harness.Shell()); }},
      {"data collect",
       [&](DialogScript& script) {
         if (!aborting)
           script.Expect<TDlgWaitServicePin>([](TDlgWaitServicePin& dialog) { Click(dialog.Btn); });
       },
       [&] {
         auto* collect = new TDlgLoadId(main, harness.Host(), form);
         collect->Show();
         collect->SpdBtnGetByServicePinClick();
         collect->Destroy();
         Pump(5);
       }},
      {"monitor test lon", [](DialogScript&) {}, [&] { monitor->BtnTestLonClick(); }, true},
      // Last: it rebuilds the plant from the bus.
      {"recover structure", [](DialogScript&) {}, [&] { Click(_FrmPlant->SpdBtnRecoverStructure); }},
  };
  for (const Waiting& command : waiting) {
    SCOPED_TRACE(command.name);
    std::vector<std::string> alone;
    if (std::string(command.name) != "recover structure") {
      DialogScript script;
      command.dialogs(script);
      harness.Prompter().ClearRecord();
      command.run();
      EXPECT_TRUE(script.Done());
      for (const auto& box : harness.Prompter().Boxes()) alone.push_back(box.text);
    }
    for (const bool atScan : {false, true}) {
      if (atScan && !command.scans) continue;
      SCOPED_TRACE(atScan ? "while the scan waits" : "while it connects");
      DialogScript script;
      command.dialogs(script);
      harness.Prompter().ClearRecord();
      swept = false;
      keptWait = false;
      startedDuringWait.clear();
      sweepAtConnect = !atScan;
      if (atScan) SweepDuringTheScan();
      command.run();
      if (atScan) EndSweepDuringTheScan();
      sweepAtConnect = false;
      EXPECT_TRUE(script.Done());
      EXPECT_TRUE(swept);
      EXPECT_EQ(startedDuringWait, std::vector<std::string>{});
      EXPECT_TRUE(keptWait);
      std::vector<std::string> texts;
      for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
      if (std::string(command.name) != "recover structure") {
        EXPECT_EQ(texts, alone);
      } else {
        // The recovery's own question, then its own ending only.
        for (const std::string& text : texts) EXPECT_NE(text, CommandRefusedText());
      }
      Pump(5);
      EXPECT_FALSE(main->BusOperationRunning());
      EXPECT_FALSE(form.PlantConnected());
      EXPECT_FALSE(monitor->Core().IsRecording());
    }

    SCOPED_TRACE("the window manager closes the wait window");
    aborting = true;
    DialogScript script;
    command.dialogs(script);
    harness.Prompter().ClearRecord();
    closedWaitAborted = false;
    closeWaitAtConnect = true;
    command.run();
    closeWaitAtConnect = false;
    aborting = false;
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(closedWaitAborted);
    for (const auto& box : harness.Prompter().Boxes()) {
      EXPECT_NE(box.text, " Done ");
      EXPECT_NE(box.text, CommandRefusedText());
    }
    Pump(5);
    EXPECT_EQ(DlgWait, nullptr);
    EXPECT_FALSE(CommandRunner().Running());
    EXPECT_TRUE(main->IsEnabled());
    EXPECT_FALSE(form.PlantConnected());
  }
}

}  // namespace
