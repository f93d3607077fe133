// The service-pin wait and node-scan window; see DlgWaitServicePin.h.
#include "corvida/sync/ui/DlgWaitServicePin.h"

#include <wx/activityindicator.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/Translation.h"
#include "platform/wx/WxText.h"

// Shows the window for waiting on a service pin or scanning for nodes, while TWaitServicePinCore
// drives it through the view methods. The global points to the wait window in use, and callers
// read null as none open. Both Destroy and the destructor detach the core and clear that pointer.
TDlgWaitServicePin* DlgWaitServicePin = nullptr;

TDlgWaitServicePin::TDlgWaitServicePin(wxWindow* parent, TFrmSincronizzazione& form)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Waiting ....", wxDefaultPosition, wxDefaultSize,
                                 wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP),
      TWaitServicePinCore(form, static_cast<TWaitServicePinView&>(*this)) {
  SetName("DlgWaitServicePin");
  Panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME);
  AnmFind = new wxActivityIndicator(Panel, wxID_ANY);
  AnmFind->SetName("AnmFind");
  Lbl = new wxStaticText(Panel, wxID_ANY, "waiting ....", wxDefaultPosition, wxSize(260, -1),
                         wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  Lbl->SetName("Lbl");
  wxFont font = Lbl->GetFont();
  // Six points above the default: 9 becomes 15.
  font.SetPointSize(font.GetPointSize() + 6);
  font.MakeBold();
  Lbl->SetFont(font);
  Btn = new wxButton(this, wxID_CANCEL, "&Cancel");
  Btn->SetName("Btn");
  // The event is not skipped, so the default cancel handling does not close the window and
  // BtnClick decides. Esc reaches it as well through the escape id.
  Btn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BtnClick(); });
  SetEscapeId(wxID_CANCEL);

  auto* inside = new wxBoxSizer(wxVERTICAL);
  inside->Add(AnmFind, 0, wxALIGN_CENTER | wxALL, 10);
  inside->Add(Lbl, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  Panel->SetSizer(inside);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(Panel, 1, wxEXPAND | wxALL, 8);
  column->Add(Btn, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(column);
  CentreOnScreen(wxBOTH);
  Localize();
}

TDlgWaitServicePin::~TDlgWaitServicePin() {
  Detach();
  // The pointer may already belong to a newer window, which must not be cleared here.
  if (DlgWaitServicePin == this) DlgWaitServicePin = nullptr;
}

// The core's FormShow runs before the modal loop and FormClose after it, since nothing else can
// run here until the loop ends.
int TDlgWaitServicePin::ShowModal() {
  FormShow();
  const int result = TLocalizableForm<wxDialog>::ShowModal();
  FormClose();
  return result;
}

// wxWidgets may delete a destroyed dialog later, so the core is detached and the global freed now.
// A caller can then open the next wait window at once.
bool TDlgWaitServicePin::Destroy() {
  Detach();
  if (DlgWaitServicePin == this) DlgWaitServicePin = nullptr;
  return TLocalizableForm<wxDialog>::Destroy();
}

void TDlgWaitServicePin::ShowLabelText(const std::string& text) {
  Lbl->SetLabel(ToWx(text));
  // Lays the panel out again for the new text.
  Panel->Layout();
}

void TDlgWaitServicePin::ShowModeless() {
  if (!IsShown()) Show(true);
  Raise();
}

void TDlgWaitServicePin::EndModalWait(bool ok) {
  const int result = ok ? wxID_OK : wxID_CANCEL;
  // Outside a modal loop only the return code is stored; the window stays as it is until its owner
  // removes it.
  if (IsModal()) {
    EndModal(result);
  } else {
    SetReturnCode(result);
  }
}

void TDlgWaitServicePin::TurnButtonIntoOk() {
  // Only the caption changes. The button keeps its wxID_CANCEL id and handler, so Esc still
  // presses it.
  Btn->SetLabel(ToWx(Translate("OK")));
  Layout();
}

void TDlgWaitServicePin::StartAnimation() { AnmFind->Start(); }

void TDlgWaitServicePin::StopAnimation() { AnmFind->Stop(); }
