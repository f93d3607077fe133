// The clock, host and programming-confirmation dialogs under a display: what
// each shows, what each way of closing gives, and what the clock sends.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/init.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "corvida/plant/ShellState.h"
#include "corvida/shell/DlgWait.h"
#include "corvida/shell/MaskedTimeEdit.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/ui/ConnectionCommands.h"
#include "corvida/sync/ui/DlgConfirmSync.h"
#include "corvida/sync/ui/DlgMonitor.h"
#include "corvida/sync/ui/DlgScegliEsportaMessaggi.h"
#include "corvida/sync/ui/DlgSelezionaHost.h"
#include "corvida/sync/ui/DlgSetClock.h"
#include "platform/MessageBox.h"
#include "platform/data/Database.h"
#include "platform/wx/WxText.h"
#include "tests/support/WxTestApp.h"

namespace {

class SyncDialogsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("SyncDialogs_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    prompter.SetUnansweredHandler([](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
  }

  static void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }

  struct Sent {
    TDateTime when;
    bool legal;
  };

  ScriptedPrompter prompter;
  TPlainShellState shell;
  static bool started_;
};

bool SyncDialogsTest::started_ = false;

TEST_F(SyncDialogsTest, TheClockDialogSendsWhatWasTypedAndReportsOnTheStatusLine) {
  std::optional<Sent> sent;
  bool answer = true;
  auto* dialog = new TDlgSetClock(nullptr, shell, [&](TDateTime when, bool legal) {
    sent = Sent{when, legal};
    return answer;
  });
  EXPECT_EQ(FromWx(dialog->GetTitle()), "Set Clock");
  EXPECT_TRUE(dialog->ChkBoxUseLegalTime->GetValue());
  const std::string today = dialog->EdtData->ValueText();
  ASSERT_EQ(today.size(), 10u);
  EXPECT_EQ(today[2], '/');
  EXPECT_EQ(today[5], '/');
  EXPECT_EQ(dialog->EdtOra->ValueText().size(), 8u);

  // A date that is no date: a box, nothing sent, the dialog stays.
  dialog->Show();
  dialog->EdtData->SetValueText("13/45/2026");
  prompter.QueueAnswer(mrOk);
  Click(dialog->SpdBtnOk);
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  EXPECT_NE(prompter.LastBox().text.find("13/45/2026"), std::string::npos);
  EXPECT_FALSE(sent);
  EXPECT_TRUE(dialog->IsShown());

  dialog->EdtData->SetValueText("03/07/2026");
  dialog->EdtOra->SetValueText("09:05:04");
  dialog->ChkBoxUseLegalTime->SetValue(false);
  shell.StatusText = "Setting plant date and time";
  Click(dialog->SpdBtnOk);
  ASSERT_TRUE(sent);
  EXPECT_DOUBLE_EQ(sent->when, EncodeDateTime(2026, 3, 7, 9, 5, 4));
  EXPECT_FALSE(sent->legal);
  EXPECT_EQ(shell.StatusText, " Done ");
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);

  answer = false;
  shell.StatusText = "Opening com port";
  dialog->Show();
  Click(dialog->SpdBtnOk);
  EXPECT_EQ(shell.StatusText, "Opening com port FAIL! ");
  dialog->Destroy();
}

TEST_F(SyncDialogsTest, TheClockDialogsExitSendsNothing) {
  bool sent = false;
  auto* dialog = new TDlgSetClock(nullptr, shell, [&](TDateTime, bool) { return sent = true; });
  dialog->CallAfter([dialog] { Click(dialog->SpdBtnCancel); });
  EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
  EXPECT_FALSE(sent);
  EXPECT_EQ(shell.StatusText, "");
  dialog->Destroy();
}

TEST_F(SyncDialogsTest, TheHostChooserShowsHostsByNameAndAnswersTheChosenAddress) {
  auto* dialog = new TDlgSelezionaHost(nullptr);
  const std::string hosts = "10.0.0.2 Zeta|10.0.0.1 Alpha core";
  dialog->CallAfter([dialog] {
    ASSERT_EQ(dialog->ComboBox->GetCount(), 2u);
    EXPECT_EQ(FromWx(dialog->ComboBox->GetString(0)), "Alpha core    IP:10.0.0.1");
    EXPECT_EQ(FromWx(dialog->ComboBox->GetString(1)), "Zeta    IP:10.0.0.2");
    dialog->ComboBox->SetSelection(0);
    Click(dialog->BtnOk);
  });
  EXPECT_EQ(dialog->SelectHost(hosts), "10.0.0.1");

  dialog->CallAfter([dialog] { Click(dialog->BtnOk); });  // nothing chosen
  EXPECT_EQ(dialog->SelectHost(hosts), "");
  dialog->CallAfter([dialog] {
    dialog->ComboBox->SetSelection(1);
    Click(dialog->BtnCancel);
  });
  EXPECT_EQ(dialog->SelectHost(hosts), "");
  EXPECT_EQ(dialog->ComboBox->GetCount(), 2u);  // filled afresh each time
  dialog->Destroy();
}

TEST_F(SyncDialogsTest, TheConfirmationReportsItsBoxesWhicheverButtonClosedIt) {
  auto* dialog = new TDlgConfirmSync(nullptr);
  EXPECT_EQ(FromWx(dialog->GetTitle()), "Program plant");
  EXPECT_EQ(dialog->GetDefaultItem(), dialog->BitBtnOk);
  bool full = false, ignore = false, onlyLon = false;
  dialog->CallAfter([dialog] {
    dialog->ChkBoxForceFullReprogramming->SetValue(true);
    dialog->ChkBoxProgramOnlyLONDevices->SetValue(true);
    Click(dialog->BitBtnAbort);
  });
  EXPECT_EQ(dialog->Execute(full, ignore, onlyLon), 2);
  EXPECT_TRUE(full);
  EXPECT_FALSE(ignore);
  EXPECT_TRUE(onlyLon);

  dialog->CallAfter([dialog] {
    EXPECT_FALSE(dialog->ChkBoxForceFullReprogramming->GetValue());  // unticked at each showing
    dialog->ChkBoxIgnoreProgrammingErrors->SetValue(true);
    Click(dialog->BitBtnOk);
  });
  EXPECT_EQ(dialog->Execute(full, ignore, onlyLon), 1);
  EXPECT_FALSE(full);
  EXPECT_TRUE(ignore);
  EXPECT_FALSE(onlyLon);
  dialog->Destroy();
}

TEST_F(SyncDialogsTest, TheMainWindowsCommandsReportAConnectionThatFails) {
  EXPECT_FALSE(ToggleConnection(shell));  // no connection form: nothing happens
  EXPECT_EQ(shell.StatusText, "");

  // A plant whose row cannot be read does not connect.
  shell.Kind = "Vyr";
  FrmSincronizzazione = new TFrmSincronizzazione(shell, "NoSuchDatabase");
  prompter.SetDefaultAnswer(mrOk);
  EXPECT_FALSE(ToggleConnection(shell));
  EXPECT_EQ(shell.StatusText, "Opening com port FAIL! ");  // said once, by the form and the command together
  const std::string cause = prompter.LastBox().text;
  prompter.ClearRecord();
  // Set Clock ends with one box: what failed, then the connection's cause.
  ShowSetClock(nullptr, shell);
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  EXPECT_EQ(prompter.Boxes()[0].text, "Plant must be contacted almost once to set clock\n\n" + cause);
  EXPECT_EQ(prompter.Boxes()[0].icon, MsgIcon::Error);

  // A plant of the gateway kind without a gateway goes its local way: no
  // gateway it does not have is tried or named.
  shell.Kind = "Vusk";
  int coreAttempts = 0;
  FrmSincronizzazione->ConnectCore = [&](const std::string&) { return ++coreAttempts < 0; };
  prompter.ClearRecord();
  shell.StatusText.clear();
  EXPECT_FALSE(ToggleConnection(shell));
  EXPECT_EQ(shell.StatusText, "Opening com port FAIL! ");
  ShowSetClock(nullptr, shell);
  EXPECT_EQ(coreAttempts, 0);
  ASSERT_EQ(prompter.Boxes().size(), 2u);
  EXPECT_EQ(prompter.Boxes()[0].text, cause);
  EXPECT_EQ(prompter.Boxes()[1].text, "Plant must be contacted almost once to set clock\n\n" + cause);
  DestroyConnectionForm();
  EXPECT_EQ(FrmSincronizzazione, nullptr);
}

// Every connection a command makes stands under a wait window with Abort
// from its first moment: the clock's, the main window's Connect and the
// monitor's Start. Abort (a gateway core that does not answer) ends the
// attempt's waits and the command, with no box after the installer's own
// Abort.
TEST_F(SyncDialogsTest, EveryConnectionStandsUnderAWaitWindowWhoseAbortEndsIt) {
  // A plant reached through its gateway, which has an address.
  const char* root = std::getenv("CORVIDA_CONFIG_DIR");
  const std::filesystem::path folder =
      std::filesystem::path(root ? root : std::filesystem::temp_directory_path().c_str()) / "clock-gateway";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  TDatabase::CreateDatabaseFile(folder.string());
  TDatabase db("ClockDb");
  db.SetFolder(folder.string());
  db.Open();
  db.ExecuteDirect(
      "CREATE TABLE Dispositivi (ImpCodice INTEGER, DspProgramId TEXT(8), DspNeuronId TEXT(12), DspStato "
      "TEXT(1), DspDescrizione TEXT(40));"
      "CREATE TABLE Norvik (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgInternalMacAddress TEXT(17), "
      "CfgExternalIP TEXT(16));"
      "INSERT INTO Dispositivi VALUES (5, 'Norvik', '0A1B2C3D4E01', 'X', 'Eingang');"
      "INSERT INTO Norvik VALUES (5, '0A1B2C3D4E01', '00:0C:29:AA:BB:01', '10.0.0.9');");
  shell.Code = 5;
  shell.Kind = "Vusk";
  FrmSincronizzazione = new TFrmSincronizzazione(shell, "ClockDb");
  struct Case {
    const char* name;
    std::function<void()> command;
  };
  const Case cases[] = {
      {"Set Clock", [this] { ShowSetClock(nullptr, shell); }},
      {"Connect", [this] { EXPECT_FALSE(ToggleConnection(shell)); }},
      {"the monitor's Start",
       [] {
         TDlgMonitor monitor(nullptr, "ClockDb");
         monitor.Core().StartRecording();
         EXPECT_FALSE(monitor.Core().IsRecording());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool offered = false;
    bool ended = false;
    std::vector<std::string> hosts;
    FrmSincronizzazione->ConnectCore = [&](const std::string& host) {
      hosts.push_back(host);
      offered = DlgWait != nullptr && DlgWait->Abortable() && DlgWait->Btn->IsShown();
      if (!offered) return false;
      Click(DlgWait->Btn);
      // A wait on the bus, as the core's welcome is awaited.
      FrmSincronizzazione->StartTimeout(30000);
      ended = FrmSincronizzazione->TimedOut();
      FrmSincronizzazione->StopTimeout();
      return false;
    };
    c.command();
    // The plant's gateway, by its address.
    EXPECT_EQ(hosts, std::vector<std::string>{"00:0C:29:AA:BB:01"});
    EXPECT_TRUE(offered);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(prompter.Boxes().empty());
    EXPECT_EQ(DlgWait, nullptr);
    EXPECT_FALSE(shell.PlantConnected());
  }
  DestroyConnectionForm();
}

// Save in the export chooser asks, naming the file, before a file that is
// there is replaced: No keeps the chooser up, Yes ends it. A new file is
// not asked about.
TEST_F(SyncDialogsTest, TheExportChooserAsksBeforeAFileThatIsThereIsReplaced) {
  const char* root = std::getenv("CORVIDA_CONFIG_DIR");
  const std::filesystem::path folder =
      std::filesystem::path(root ? root : std::filesystem::temp_directory_path().c_str()) / "export-chooser";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string there = (folder / "Monitor.TXT").string();
  std::ofstream(there) << "old\n";
  TDlgScegliEsportaMessaggi dialog(nullptr);
  struct Case {
    std::string file;
    std::vector<int> answers;  // to the questions, in order
    std::size_t asked;
  };
  const Case cases[] = {{there, {mrNo, mrYes}, 2}, {(folder / "new.TXT").string(), {}, 0}};
  for (const Case& c : cases) {
    prompter.ClearRecord();
    bool stayed = true;
    wxTheApp->CallAfter([&] {
      dialog.EdtFileName->SetValue(ToWx(c.file));
      for (int answer : c.answers) {
        stayed = stayed && dialog.IsModal();
        prompter.QueueAnswer(answer);
        Click(dialog.BtnSave);
      }
      if (c.answers.empty()) Click(dialog.BtnSave);
    });
    std::string fileName, from, to;
    EXPECT_EQ(dialog.Execute(fileName, from, to), 1) << c.file;
    EXPECT_TRUE(stayed) << c.file;
    EXPECT_EQ(fileName, c.file);
    ASSERT_EQ(prompter.Boxes().size(), c.asked) << c.file;
    for (const auto& box : prompter.Boxes()) {
      EXPECT_EQ(box.text, c.file + "\nThis file already exists. Do you want to replace it?");
    }
  }
}

}  // namespace
