// The main program's connection commands; see ConnectionCommands.h.
#include "corvida/sync/ui/ConnectionCommands.h"

#include <wx/app.h>

#include "corvida/bus/BusWait.h"
#include "corvida/plant/ShellState.h"
#include "corvida/shell/DlgWait.h"
#include "corvida/shell/Preferences.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/gateway/GatewayLink.h"
#include "corvida/sync/ui/DlgSelezionaHost.h"
#include "corvida/sync/ui/DlgSetClock.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"

TFrmSincronizzazione& StartConnectionForm(TShellState& shell, TMainInterfaceImpl& host) {
  TFrmSincronizzazione& form = CreateConnectionForm(shell, host);
  if (GatewayLink) GatewayLink->Cores.SelectHost = ChooseGatewayHost;
  SetAutoSaveRestart([](const std::string& minutes) {
    if (FrmSincronizzazione != nullptr) FrmSincronizzazione->RestartAutoSaveTimer(minutes);
  });
  return form;
}

std::string ChooseGatewayHost(const std::string& hostList) {
  TDlgSelezionaHost dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  return dialog.SelectHost(hostList);
}

void StopConnectionForm() {
  SetAutoSaveRestart(nullptr);
  DestroyConnectionForm();
}

bool ToggleConnection(TShellState& shell) {
  if (FrmSincronizzazione == nullptr) return false;
  const bool done =
      shell.PlantConnected() ? FrmSincronizzazione->Disconnect() : FrmSincronizzazione->ConnectPlantLine();
  const std::string fail = Translate(" FAIL! ");
  const std::string status = shell.GetStatusText();
  if (done) {
    shell.SetStatusText(Translate(" Done "));
  } else if (status.size() < fail.size() ||
             status.compare(status.size() - fail.size(), fail.size(), fail) != 0) {
    // The connection form may have said it already: once is enough.
    shell.AppendStatusText(fail);
  }
  return shell.PlantConnected();
}

namespace {

// The wait window over the clock's bus work, with Abort: while it stands,
// Abort ends the connection attempt or the sending (BusWait.h).
class TClockWait {
 public:
  explicit TClockWait(wxWindow* parent) : wait_(new TDlgWait(parent)), previous_(DlgWait) {
    DlgWait = wait_;
    wait_->ShowWaitAbortable(Translate("Setting plant date and time") + ". " + Translate("Please wait..."));
  }
  ~TClockWait() {
    if (DlgWait == wait_) DlgWait = previous_;
    wait_->Destroy();
  }
  TClockWait(const TClockWait&) = delete;
  TClockWait& operator=(const TClockWait&) = delete;
  bool Aborted() const { return wait_->Aborted(); }

 private:
  TDlgWait* wait_;
  TDlgWait* previous_;
  TBusCancelScope cancel_{[this] { return wait_->Aborted(); }};
};

}  // namespace

void ShowSetClock(wxWindow* parent, TShellState& shell) {
  if (FrmSincronizzazione == nullptr) return;
  const TConnectionRun run;  // one box for a connection that fails
  bool opened = false;
  bool aborted = false;
  if (!shell.PlantConnected()) {
    const TClockWait wait(parent);
    // The plant's own line: never a gateway the plant does not have.
    opened = FrmSincronizzazione->ConnectPlantLine();
    aborted = wait.Aborted();
  }
  if (shell.PlantConnected()) {
    wxWindow* owner = parent;
    TDlgSetClock dialog(parent, shell, [&owner](TDateTime when, bool legal) {
      const TClockWait wait(owner);
      return FrmSincronizzazione != nullptr && FrmSincronizzazione->SetPlantDateTime(when, legal);
    });
    owner = &dialog;
    dialog.ShowModal();
  } else if (!aborted) {
    // The installer's own Abort needs no box.
    ShowMessage(Translate("Plant must be contacted almost once to set clock"), {}, MsgIcon::Error);
  }
  if (opened && FrmSincronizzazione != nullptr && shell.PlantConnected()) FrmSincronizzazione->Disconnect();
}
