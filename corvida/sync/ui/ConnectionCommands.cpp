// The main program's connection commands; see ConnectionCommands.h.
#include "corvida/sync/ui/ConnectionCommands.h"

#include <wx/app.h>

#include "corvida/bus/BusWait.h"
#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/ShellState.h"
#include "corvida/shell/DlgWait.h"
#include "corvida/shell/Preferences.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/gateway/GatewayLink.h"
#include "corvida/sync/ui/DlgSelezionaHost.h"
#include "corvida/sync/ui/DlgSetClock.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/wx/WxMessageBox.h"

TFrmSincronizzazione& StartConnectionForm(TShellState& shell, TMainInterfaceImpl& host) {
  TFrmSincronizzazione& form = CreateConnectionForm(shell, host);
  if (GatewayLink) GatewayLink->Cores.SelectHost = ChooseGatewayHost;
  SetAutoSaveRestart([](const std::string& minutes) {
    if (FrmSincronizzazione != nullptr) FrmSincronizzazione->RestartAutoSaveTimer(minutes);
  });
  return form;
}

std::string ChooseGatewayHost(const std::string& hostList) {
  // Asked while a connection waits: over the window in front (the wait
  // window), once it is on the screen, as every box is.
  wxWindow* owner = FrontWindow();
  WaitUntilShownOnScreen(owner, WxPrompter::kOwnerOnScreenLimit);
  TDlgSelezionaHost dialog(owner);
  return dialog.SelectHost(hostList);
}

void StopConnectionForm() {
  SetAutoSaveRestart(nullptr);
  DestroyConnectionForm();
}

TAbortableWait::TAbortableWait(wxWindow* parent, const std::string& text)
    : wait_(new TDlgWait(parent)), previous_(DlgWait), cancel_([this] { return wait_->Aborted(); }) {
  DlgWait = wait_;
  wait_->ShowWaitAbortable(text);
}

TAbortableWait::~TAbortableWait() {
  if (DlgWait == wait_) DlgWait = previous_;
  wait_->Destroy();
}

bool TAbortableWait::Aborted() const { return wait_->Aborted(); }

namespace {

std::string ConnectingText() { return Translate("Connecting plant") + ". " + Translate("Please wait..."); }

}  // namespace

bool ConnectUnderWait(wxWindow* parent) {
  if (FrmSincronizzazione == nullptr) return false;
  const TAbortableWait wait(parent, ConnectingText());
  return FrmSincronizzazione->ConnectPlantLine();
}

bool ToggleConnection(TShellState& shell) {
  if (FrmSincronizzazione == nullptr) return false;
  // Closing sends nothing: a program that may not send still closes.
  const TCommandRun command(&shell, shell.PlantConnected() ? TCommandKind::Local : TCommandKind::Sends);
  if (!command.Started()) return shell.PlantConnected();
  bool done = false;
  if (shell.PlantConnected()) {
    done = FrmSincronizzazione->Disconnect();
  } else {
    const TAbortableWait wait(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, ConnectingText());
    done = FrmSincronizzazione->ConnectPlantLine();
    // The installer's own connection: it stays open after this command, and
    // a command for another line is refused until he closes it.
    if (done) FrmSincronizzazione->HoldLine();
  }
  const std::string fail = Translate(" FAIL! ");
  const std::string status = shell.GetStatusText();
  if (done) {
    shell.SetStatusText(Translate(" Done "));
  } else if (FrmSincronizzazione->GatewayChoiceDeclined()) {
    // The installer chose no gateway: nothing failed.
  } else if (status.size() < fail.size() ||
             status.compare(status.size() - fail.size(), fail.size(), fail) != 0) {
    // The connection form may have said it already: once is enough.
    shell.AppendStatusText(fail);
  }
  return shell.PlantConnected();
}

namespace {

std::string ClockText() {
  return Translate("Setting plant date and time") + ". " + Translate("Please wait...");
}

}  // namespace

void ShowSetClock(wxWindow* parent, TShellState& shell) {
  if (FrmSincronizzazione == nullptr) return;
  const TCommandRun command(&shell);
  if (!command.Started()) return;
  // A connection that fails is told in the command's one closing box.
  const TConnectionRun run(TConnectionRun::TReports::Keep);
  bool opened = false;
  bool aborted = false;
  if (!shell.PlantConnected()) {
    const TAbortableWait wait(parent, ClockText());
    // The plant's own line: its gateway by its address, never a gateway the
    // plant does not have.
    opened = FrmSincronizzazione->ConnectPlantLine();
    aborted = wait.Aborted() || FrmSincronizzazione->GatewayChoiceDeclined();
  }
  if (shell.PlantConnected()) {
    wxWindow* owner = parent;
    TDlgSetClock dialog(parent, shell, [&owner](TDateTime when, bool legal) {
      const TAbortableWait wait(owner, ClockText());
      return FrmSincronizzazione != nullptr && FrmSincronizzazione->SetPlantDateTime(when, legal);
    });
    owner = &dialog;
    dialog.ShowModal();
  } else if (!aborted) {
    // The installer's own Abort needs no box; a failed connection is named
    // with its cause below the command's text.
    std::string text = Translate("Plant must be contacted almost once to set clock");
    if (const std::string why = TConnectionRun::KeptReportsText(); !why.empty()) text += "\n\n" + why;
    ShowMessage(text, {}, MsgIcon::Error);
  }
  if (opened && FrmSincronizzazione != nullptr && shell.PlantConnected()) FrmSincronizzazione->Disconnect();
}
