// The wait dialog; see DlgWait.h.
#include "corvida/shell/DlgWait.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/Translation.h"
#include "platform/wx/WxText.h"

TDlgWait* DlgWait = nullptr;

namespace {
constexpr int kPlainHeight = 50;
constexpr int kAbortableHeight = 90;
constexpr int kWidth = 460;
}  // namespace

TDlgWait::TDlgWait(wxWindow* parent)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "DlgWait", wxDefaultPosition, wxSize(kWidth, kPlainHeight),
                                 wxBORDER_SIMPLE) {
  LblMessage = new wxStaticText(this, wxID_ANY, "Rebuilding plant. Wait, please ...", wxDefaultPosition,
                                wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  wxFont font = LblMessage->GetFont();
  font.SetPointSize(font.GetPointSize() + 4);
  font.SetWeight(wxFONTWEIGHT_BOLD);
  LblMessage->SetFont(font);
  LblMessage->SetForegroundColour(wxColour(0, 128, 128));
  Btn = new wxButton(this, wxID_ANY, "&Abort");
  Btn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Abort(); });
  // The window manager's close is the Abort button when there is one, and
  // is refused otherwise: the window never goes while its command runs.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    event.Veto();
    if (abortable_ && !aborted_) Abort();
  });
  // Enter does not press Abort by accident (the button has the keyboard):
  // Abort is clicked, or pressed with the space bar, on purpose.
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER) event.Skip();
  });
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(LblMessage, 1, wxEXPAND | wxALL, 8);
  column->Add(Btn, 0, wxALIGN_CENTRE | wxBOTTOM, 8);
  SetSizer(column);
  Btn->Hide();
  Btn->Disable();
  SetSize(kWidth, kPlainHeight);
  Centre(wxBOTH);
  Localize();
}

void TDlgWait::Prepare(const std::string& text, bool abortable) {
  abortable_ = abortable;
  aborted_ = false;
  Btn->Show(abortable);
  Btn->Enable(abortable);
  LblMessage->SetLabel(ToWx(text));
  SetSize(kWidth, abortable ? kAbortableHeight : kPlainHeight);
  Layout();
  Centre(wxBOTH);
  Show();
  Update();
}

void TDlgWait::ShowWait(const std::string& text) { Prepare(text, false); }

void TDlgWait::ShowWaitAbortable(const std::string& text) { Prepare(text, true); }

void TDlgWait::Abort() {
  aborted_ = true;
  LblMessage->SetLabel(ToWx(Translate("closing ....")));
  Update();
}

std::string TDlgWait::Message() const { return FromWx(LblMessage->GetLabel()); }
