// The main window's child windows; see ChildForm.h.
#include "corvida/shell/ChildForm.h"

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "platform/wx/WxText.h"

namespace {

// `parent`, or a plain frame made for a form that has none.
wxWindow* ParentFor(wxWindow* parent, const std::string& caption, const wxSize& size) {
  if (parent != nullptr) return parent;
  return new wxFrame(nullptr, wxID_ANY, ToWx(caption), wxDefaultPosition, size);
}

}  // namespace

wxBEGIN_EVENT_TABLE(TChildForm, wxPanel)
    // Reached only when no handler of the form vetoed or took the close.
    EVT_CLOSE(TChildForm::OnCloseForm) wxEND_EVENT_TABLE()

        TChildForm::TChildForm(wxWindow* parent, const std::string& caption, const wxSize& size)
    : TLocalizableForm<wxPanel>(ParentFor(parent, caption, size), wxID_ANY, wxDefaultPosition, size,
                                wxTAB_TRAVERSAL),
      caption_(caption) {
  SetName(ToWx(caption));
  if (parent == nullptr) {
    ownFrame_ = static_cast<wxFrame*>(GetParent());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(this, 1, wxEXPAND);
    ownFrame_->SetSizer(sizer);
    // The frame's own close box closes the form.
    ownFrame_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
      if (!going_ && !Close(!event.CanVeto())) {
        event.Veto();
        return;
      }
      event.Skip();
    });
  }
}

TChildForm::~TChildForm() = default;

void TChildForm::OnCloseForm(wxCloseEvent&) { Destroy(); }

bool TChildForm::Show(bool show) {
  const bool changed = TLocalizableForm<wxPanel>::Show(show);
  if (ownFrame_ != nullptr) ownFrame_->Show(show);
  return changed;
}

bool TChildForm::Destroy() {
  if (going_) return true;
  going_ = true;
  if (ownFrame_ != nullptr) return ownFrame_->Destroy();
  Hide();
  // Released after the event being handled, unless the main window took it
  // with it before.
  wxWeakRef<wxWindow> self(this);
  if (wxTheApp == nullptr) {
    delete this;
    return true;
  }
  wxTheApp->CallAfter([self] {
    if (self) delete self.get();
  });
  return true;
}
