// The building wizards over the value-and-device dialog.
#include "corvida/shell/DlgWizard.h"

#include <cstdint>
#include <stdexcept>

#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/shell/ValuePrompts.h"
#include "platform/MessageBox.h"
#include "platform/StringList.h"
#include "platform/wx/WxText.h"
#include "plugin-interface/DragAndDropState.h"

// Puts the building wizards' questions into one value-and-device dialog, made at the first
// question and reused for later ones. Both Execute calls go through Open, which also publishes the
// dialog in the global pointer, and they turn mrOk into true. The destructor does nothing if no
// question was asked; otherwise it destroys the dialog and clears the global pointer only if that
// still names this dialog. RunBuildingWizard ties all of this to a single run.
TDlgWizard::~TDlgWizard() {
  if (!dialog_) return;
  dialog_->Destroy();
  if (DlgChiediValoreEDispositivo == dialog_) DlgChiediValoreEDispositivo = nullptr;
}

TDlgChiediValoreEDispositivo& TDlgWizard::Open() {
  if (dialog_) return *dialog_;
  if (DlgChiediValoreEDispositivo) throw std::logic_error("DlgChiediValoreEDispositivo == NULL");
  // The lambda captures the host itself and not this object, so the host must outlive the dialog.
  TMainInterface& main = main_;
  dialog_ = new TDlgChiediValoreEDispositivo(parent_, [&main](TTreeNode* parent) {
    std::vector<std::pair<std::string, int>> types;
    // A null list means no accepted types, and the dialog then gets an empty list.
    if (const TStringList* accepted = main.GetAcceptedDeviceTypes(parent)) {
      // The object slot of each entry holds a number stored as a pointer, so it is cast back to an
      // integer and never dereferenced.
      for (int i = 0; i < accepted->Count(); ++i) {
        types.emplace_back(accepted->Strings(i),
                           static_cast<int>(reinterpret_cast<std::intptr_t>(accepted->Objects(i))));
      }
    }
    return types;
  });
  dialog_->SetTitle(ToWx(title_));
  DlgChiediValoreEDispositivo = dialog_;
  return *dialog_;
}

bool TDlgWizard::ExecuteGarvo(const std::string& copiesPrompt, int& copies, int& derived,
                              TTreeNode* templateNode, const std::string& derivedPrompt,
                              std::string& callDescription, std::string& callCode, int& calls,
                              const std::string& callsPrompt, std::string& blockDescription) {
  return Open().ExecuteGarvo(copiesPrompt, copies, derived, templateNode, derivedPrompt, callDescription,
                             callCode, calls, callsPrompt, blockDescription) == mrOk;
}

bool TDlgWizard::ExecuteZq(const std::string& copiesPrompt, int& copies, int& derived,
                           TTreeNode* templateNode, const std::string& derivedPrompt, int& entries,
                           const std::string& entriesPrompt, int& calls, const std::string& callsPrompt) {
  return Open().ExecuteZq(copiesPrompt, copies, derived, templateNode, derivedPrompt, entries, entriesPrompt,
                          calls, callsPrompt) == mrOk;
}

int RunBuildingWizard(wxWindow* parent, TMainInterfaceImpl& host, const std::string& name,
                      TDragAndDropState& state) {
  TDlgWizard dialog(parent, host, state.Description);
  // Locals are destroyed in reverse order, so the wizard goes before the dialog it was given.
  TWizard wizard(host, dialog);
  return wizard.Play(name, &state);
}
