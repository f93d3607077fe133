// The service-pin wait and node-scan window: a small dialog on top of the
// others with a search animation, one large label and one button. Shown
// modally it waits for one device to announce itself; during a node scan it
// is shown modeless by GetNextNode. What it decides lives in
// TWaitServicePinCore (corvida/sync/identify/WaitServicePin.h).
#pragma once

#include <wx/dialog.h>

#include "corvida/shell/LocalizableForm.h"
#include "corvida/sync/identify/WaitServicePin.h"

class wxActivityIndicator;
class wxButton;
class wxPanel;
class wxStaticText;

class TDlgWaitServicePin : public TLocalizableForm<wxDialog>,
                           private TWaitServicePinView,
                           public TWaitServicePinCore {
 public:
  // The dialog over the connection form `form` (the program passes
  // *FrmSincronizzazione), centred on the screen. It makes its data module
  // and receives the form's service-pin events from now until it is
  // destroyed. Mode is 0.
  TDlgWaitServicePin(wxWindow* parent, TFrmSincronizzazione& form);
  // Stops receiving events and clears DlgWaitServicePin when it points here.
  ~TDlgWaitServicePin() override;

  // The modal wait: wxID_OK when a device announced itself (NodeId,
  // DeviceType and ProgramId then hold it), wxID_CANCEL when the user gave
  // up. ServicePinMode is set while the dialog is shown.
  int ShowModal() override;
  // Stops receiving events at once, then destroys the window as wx does.
  bool Destroy() override;

  wxPanel* Panel = nullptr;
  wxActivityIndicator* AnmFind = nullptr;
  wxStaticText* Lbl = nullptr;
  wxButton* Btn = nullptr;

 private:
  void ShowLabelText(const std::string& text) override;
  void ShowModeless() override;
  void EndModalWait(bool ok) override;
  void TurnButtonIntoOk() override;
  void StartAnimation() override;
  void StopAnimation() override;
};

// The dialog while a caller holds one; callers create it into this pointer
// and free it.
extern TDlgWaitServicePin* DlgWaitServicePin;
