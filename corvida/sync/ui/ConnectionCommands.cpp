// The main program's connection commands; see ConnectionCommands.h.
#include "corvida/sync/ui/ConnectionCommands.h"

#include <wx/app.h>

#include "corvida/plant/ShellState.h"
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

void ShowSetClock(wxWindow* parent, TShellState& shell) {
  if (FrmSincronizzazione == nullptr) return;
  const TConnectionRun run;  // one box for a connection that fails
  // The plant's own line: never a gateway the plant does not have.
  const bool opened = !shell.PlantConnected() && FrmSincronizzazione->ConnectPlantLine();
  if (shell.PlantConnected()) {
    TDlgSetClock dialog(parent, shell, [](TDateTime when, bool legal) {
      return FrmSincronizzazione != nullptr && FrmSincronizzazione->SetPlantDateTime(when, legal);
    });
    dialog.ShowModal();
  } else {
    ShowMessage(Translate("Plant must be contacted almost once to set clock"), {}, MsgIcon::Error);
  }
  if (opened && FrmSincronizzazione != nullptr && shell.PlantConnected()) FrmSincronizzazione->Disconnect();
}
