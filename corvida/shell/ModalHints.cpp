// Hints aside while a modal window runs; see ModalHints.h.
#include "corvida/shell/ModalHints.h"

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>

#include <memory>

namespace {

bool Within(const wxWindow* window, const wxWindow* keep) {
  for (; window != nullptr; window = window->GetParent()) {
    if (window == keep) return true;
  }
  return false;
}

// Every modal dialog's hints aside, innermost last. A dialog that another
// hook answered without showing it never exits: its hints come back at the
// next modal dialog.
class THintsHook final : public wxModalDialogHook {
 protected:
  int Enter(wxDialog* dialog) override {
    while (!aside_.empty() && !(aside_.back().first && aside_.back().first->IsModal())) aside_.pop_back();
    aside_.emplace_back(dialog, std::make_unique<THintsAside>(dialog));
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {
    if (!aside_.empty()) aside_.pop_back();
  }

 private:
  std::vector<std::pair<wxWeakRef<wxDialog>, std::unique_ptr<THintsAside>>> aside_;
};

}  // namespace

THintsAside::THintsAside(const wxWindow* keep) {
  std::vector<wxWindow*> pending(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
  while (!pending.empty()) {
    wxWindow* window = pending.back();
    pending.pop_back();
    if (keep != nullptr && Within(window, keep)) continue;
    if (const wxToolTip* tip = window->GetToolTip()) {
      hidden_.emplace_back(window, tip->GetTip());
      window->UnsetToolTip();
    }
    for (wxWindow* child : window->GetChildren()) pending.push_back(child);
  }
}

THintsAside::~THintsAside() {
  for (auto& [window, tip] : hidden_) {
    if (window && window->GetToolTip() == nullptr) window->SetToolTip(tip);
  }
}

void KeepHintsAsideWhileModal() {
  static std::unique_ptr<THintsHook> hook;
  if (hook) return;
  hook = std::make_unique<THintsHook>();
  hook->Register();
}
