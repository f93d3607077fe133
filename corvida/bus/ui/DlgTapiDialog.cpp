// The modem line's call progress and line configuration dialogs.
#include "corvida/bus/ui/DlgTapiDialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "corvida/bus/Tapi.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

// Provides two windows for modem lines: a modeless one that shows call progress and records an
// abort, and a modal one that edits a line's initialisation command. InstallTapiDialogs registers
// both with the telephony code. Progress goes through TapiProgress, which creates its window,
// passes captions and messages to it and reports its state back. The line dialog reads the command
// when built and stores it on OK.
TDlgTapiDialog* _DlgTapiDialog = nullptr;

namespace {

wxString Text(const char* english) { return ToWx(Translate(english)); }

// The progress dialog as the component sees it; the dialog goes with it.
class TapiProgress : public TCallProgress {
 public:
  // The window is shown modelessly, so the constructor returns at once. Update paints it
  // immediately instead of waiting for the event loop, and SetMessage does the same for each new
  // text.
  TapiProgress() : dialog_(new TDlgTapiDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr)) {
    _DlgTapiDialog = dialog_;
    dialog_->Show();
    dialog_->Update();
  }
  ~TapiProgress() override {
    // Clears the global pointer only if it still names this dialog, so that a progress window
    // created later keeps its own entry.
    if (_DlgTapiDialog == dialog_) _DlgTapiDialog = nullptr;
    // Destroy is the wxWidgets way to release a top-level window: deletion is put off until its
    // pending events are handled. dialog_ must not be used afterwards.
    dialog_->Destroy();
  }
  void SetCaption(const std::string& caption) override { dialog_->SetTitle(ToWx(caption)); }
  void SetMessage(const std::string& message) override {
    dialog_->LblMessage->SetLabel(ToWx(message));
    dialog_->Update();
  }
  bool IsVisible() override { return dialog_->IsShown(); }
  // Reads the return code left by BitBtnAbortClick. It outlasts the hiding of the window, so an
  // abort can still be seen once IsVisible is false.
  bool AbortPressed() override { return dialog_->GetReturnCode() == wxID_ABORT; }

 private:
  TDlgTapiDialog* dialog_;
};

}  // namespace

TDlgTapiDialog::TDlgTapiDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSTAY_ON_TOP) {
  // The fixed width and wxST_NO_AUTORESIZE keep the label's size when SetMessage changes the text,
  // so the window fitted below does not shift during a call.
  LblMessage = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(260, -1),
                                wxST_NO_AUTORESIZE);
  BitBtnAbort = new wxButton(this, wxID_ANY, Text("Abort"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(LblMessage, 0, wxEXPAND | wxALL, 12);
  top->Add(BitBtnAbort, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizerAndFit(top);
  CentreOnScreen();
  BitBtnAbort->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BitBtnAbortClick(); });
  // Closing the window ends the call as Abort does.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { BitBtnAbortClick(); });
}

// Only records the abort and hides the window. It must not destroy it, because TapiProgress still
// holds the pointer and releases it in its destructor.
void TDlgTapiDialog::BitBtnAbortClick() {
  SetReturnCode(wxID_ABORT);
  Hide();
}

TDlgModemLine::TDlgModemLine(wxWindow* parent, const TModemLineInfo& line)
    : wxDialog(parent, wxID_ANY, Text("Modem line"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      line_(line) {
  LblPort = new wxStaticText(this, wxID_ANY, ToWx(line.Name));
  auto* label = new wxStaticText(this, wxID_ANY, Text("Initialisation command"));
  EdtInit = new wxTextCtrl(this, wxID_ANY, ToWx(ModemLineInit(line.PermanentId)), wxDefaultPosition,
                           wxSize(320, -1));
  // Limits what the user can type to 60 characters.
  EdtInit->SetMaxLength(60);
  // OK has no stock identifier, so wxDialog does not close on it and a failed save can keep the
  // dialog open. Exit uses wxID_CANCEL and closes without a handler.
  BitBtnOk = new wxButton(this, wxID_ANY, Text("&Ok"));
  BitBtnAbort = new wxButton(this, wxID_CANCEL, Text("&Exit"));
  BitBtnOk->SetDefault();
  SetEscapeId(wxID_CANCEL);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(BitBtnOk, 0, wxRIGHT, 8);
  buttons->Add(BitBtnAbort, 0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(LblPort, 0, wxALL, 8);
  top->Add(label, 0, wxLEFT | wxRIGHT, 8);
  top->Add(EdtInit, 0, wxEXPAND | wxALL, 8);
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  CentreOnScreen();
  BitBtnOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BitBtnOkClick(); });
}

void TDlgModemLine::BitBtnOkClick() {
  std::string error;
  // The command is stored under the line's permanent identifier, the same key it was read with. On
  // failure the dialog stays with the typed text, so the user can try again or leave.
  if (!SetModemLineInit(line_.PermanentId, FromWx(EdtInit->GetValue()), &error)) {
    ShowMessage(Translate("The settings could not be saved") + ":\n" + error, {}, MsgIcon::Error);
    return;
  }
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
    Hide();
  }
}

bool RunModemLineDialog(const TModemLineInfo& line) {
  TDlgModemLine dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, line);
  return dialog.ShowModal() == wxID_OK;
}

void InstallTapiDialogs() {
  // Each call to the factory builds and shows a new progress window. The returned pointer owns it,
  // so dropping the pointer takes the window down.
  SetCallProgressDialog([]() -> std::unique_ptr<TCallProgress> { return std::make_unique<TapiProgress>(); });
  SetLineConfigurationDialog(RunModemLineDialog);
}
