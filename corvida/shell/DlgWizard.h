// The building wizards' window side: the value-and-device dialog as the
// wizards ask their numbers in it, and the entry point the plant editor's
// drop calls to run a wizard. The wizards' logic lives in
// corvida/editor/wizards/BuildingWizards.h.
#pragma once

#include <string>
#include <utility>

#include "corvida/editor/wizards/BuildingWizards.h"

class TMainInterface;
class TMainInterfaceImpl;
class TDlgChiediValoreEDispositivo;
class wxWindow;
struct TDragAndDropState;

// The wizards' dialog: makes the value-and-device dialog
// (TDlgChiediValoreEDispositivo, into its global pointer) when a wizard first
// asks, with the derived-device list taken from `main`'s accepted device
// types and `title` (the dropped type's description) as its caption, and
// releases it (resetting the pointer) when destroyed.
class TDlgWizard : public TWizardDialog {
 public:
  TDlgWizard(wxWindow* parent, TMainInterface& main, std::string title = {})
      : parent_(parent), main_(main), title_(std::move(title)) {}
  ~TDlgWizard() override;
  TDlgWizard(const TDlgWizard&) = delete;
  TDlgWizard& operator=(const TDlgWizard&) = delete;

  // The value-and-device dialog's two wizard layouts, shown modally; true for
  // OK. Throws std::logic_error("DlgChiediValoreEDispositivo == NULL") when
  // another value-and-device dialog is open.
  bool ExecuteGarvo(const std::string& copiesPrompt, int& copies, int& derived, TTreeNode* templateNode,
                    const std::string& derivedPrompt, std::string& callDescription, std::string& callCode,
                    int& calls, const std::string& callsPrompt, std::string& blockDescription) override;
  bool ExecuteZq(const std::string& copiesPrompt, int& copies, int& derived, TTreeNode* templateNode,
                 const std::string& derivedPrompt, int& entries, const std::string& entriesPrompt, int& calls,
                 const std::string& callsPrompt) override;

  // The dialog while it exists (null before the first ask).
  TDlgChiediValoreEDispositivo* Dialog() const { return dialog_; }

 private:
  TDlgChiediValoreEDispositivo& Open();

  wxWindow* parent_;
  TMainInterface& main_;
  std::string title_;
  TDlgChiediValoreEDispositivo* dialog_ = nullptr;
};

// Runs the building wizard `name` ("WizardGarvo" or "WizardZq") for the drop
// described by `state` (Target, ProgramId, Description, PhysicalId,
// Interface): asks its numbers in a modal dialog over `parent`, captioned
// with the dropped type's description, then makes
// the nodes through the plug-ins of `host`'s registry. Returns 1; an empty
// name runs nothing and returns 1; an unknown name is traced and returns 0.
// Ends with state.Kind = 0 and the normal cursor.
int RunBuildingWizard(wxWindow* parent, TMainInterfaceImpl& host, const std::string& name,
                      TDragAndDropState& state);
