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
    gui.SetQuietCheck([this] { return sim::FormLinesQuiet(form, {&adapter}); });
  }

  void TearDown() override {
    if (!started_) return;
    form.PlantEditorUpdateArrived = nullptr;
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
    };
    std::vector<std::string> started;
    TDlgWait* wait = DlgWait;
    const bool connected = form.PlantConnected();
    for (const auto& [name, start] : commands) {
      const std::size_t boxes = harness.Prompter().Boxes().size();
      const int lines = lineOpenings;
      wxWindow* collect = DlgLoadId;
      _FrmPlant->Editor().Tree().Select(_FrmPlant->Editor().Tree().GetFirstNode());
      start();
      if (harness.Prompter().Boxes().size() != boxes || DlgLoadId != collect || DlgWait != wait ||
          lineOpenings != lines || form.PlantConnected() != connected)
        started.push_back(name);
    }
    return started;
  }

  // The local line opens through here, counted; the first time after
  // `sweepAtConnect` is set, every other command is started first (the
  // connecting command's wait window stands then).
  void CountLineOpenings() {
    form.LocalLineChannel = [this]() -> std::unique_ptr<TDataChannel> {
      ++lineOpenings;
      if (sweepAtConnect) {
        sweepAtConnect = false;
        swept = true;
        TDlgWait* wait = DlgWait;
        startedDuringWait = StartEveryCommand();
        keptWait = wait != nullptr && DlgWait == wait && wait->IsShown() && wait->Abortable() &&
                   wait->Btn->IsEnabled() && !wait->Aborted();
      }
      return std::make_unique<TSerialDataChannel>();
    };
  }

  static inline bool started_ = false;
  int lineOpenings = 0;
  bool sweepAtConnect = false;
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

// The same sweep while each command that connects waits on its connection,
// its wait window up: Connect, Set Clock, Data collect's service-pin collect
// and Recover Structure. None of the others starts, the waiting command keeps
// its wait window with Abort, and it ends with the boxes it ends with alone.
TEST_F(MainWindowBus, NoOtherCommandStartsWhileAConnectingCommandWaits) {
  OpenEditor();
  CountLineOpenings();
  harness.Prompter().SetDefaultAnswer(mrYes);
  struct Waiting {
    const char* name;
    std::function<void(DialogScript&)> dialogs;  // the command's own dialogs
    std::function<void()> run;
  };
  const Waiting waiting[] = {
      {"connect", [](DialogScript&) {},
       [&] {
         // The Connect button's command (the button stands for a modem line).
         EXPECT_TRUE(ToggleConnection(harness.Shell()));
         form.Disconnect();
       }},
      {"set clock",
       [](DialogScript& script) {
         script.Expect<TDlgSetClock>([](TDlgSetClock& dialog) { Click(dialog.SpdBtnCancel); });
       },
       // The menu's command, over the shell the connection form serves.
       [&] { ShowSetClock(main, harness.Shell()); }},
      {"data collect",
       [](DialogScript& script) {
         script.Expect<TDlgWaitServicePin>([](TDlgWaitServicePin& dialog) { Click(dialog.Btn); });
       },
       [&] {
         auto* collect = new TDlgLoadId(main, harness.Host(), form);
         collect->Show();
         collect->SpdBtnGetByServicePinClick();
         collect->Destroy();
         Pump(5);
       }},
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
    DialogScript script;
    command.dialogs(script);
    harness.Prompter().ClearRecord();
    swept = false;
    sweepAtConnect = true;
    command.run();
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
  }
}

}  // namespace
