// The main program's connection commands; see ConnectionCommands.h.
#include "corvida/sync/ui/ConnectionCommands.h"

#include "corvida/plant/ShellState.h"
#include "corvida/shell/Preferences.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/ui/DlgSetClock.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"

TFrmSincronizzazione& StartConnectionForm(TShellState& shell, TMainInterfaceImpl& host) {
  TFrmSincronizzazione& form = CreateConnectionForm(shell, host);
  SetAutoSaveRestart([](const std::string& minutes) {
    if (FrmSincronizzazione != nullptr) FrmSincronizzazione->RestartAutoSaveTimer(minutes);
  });
  return form;
}

void StopConnectionForm() {
  SetAutoSaveRestart(nullptr);
  DestroyConnectionForm();
}

bool ToggleConnection(TShellState& shell) {
  if (FrmSincronizzazione == nullptr) return false;
  const bool done =
      shell.PlantConnected() ? FrmSincronizzazione->Disconnect() : FrmSincronizzazione->Connect("");
  if (done) {
    shell.SetStatusText(Translate(" Done "));
  } else {
    shell.AppendStatusText(Translate(" FAIL! "));
  }
  return shell.PlantConnected();
}

void ShowSetClock(wxWindow* parent, TShellState& shell) {
  if (FrmSincronizzazione == nullptr) return;
  const bool opened = !shell.PlantConnected() && FrmSincronizzazione->Connect("");
  if (shell.PlantConnected()) {
    TDlgSetClock dialog(parent, shell, [](TDateTime when, bool legal) {
      return FrmSincronizzazione != nullptr && FrmSincronizzazione->SetPlantDateTime(when, legal);
    });
    dialog.ShowModal();
  } else {
    ShowMessage(Translate("Plant must be contacted almost once to set clock"));
  }
  if (opened && FrmSincronizzazione != nullptr && shell.PlantConnected()) FrmSincronizzazione->Disconnect();
}
