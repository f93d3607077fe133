// The identifier windows' service-pin waits; see ServicePinWaitDialogs.h.
#include "corvida/sync/ui/ServicePinWaitDialogs.h"

#include "corvida/sync/ui/DlgWaitServicePin.h"

// Keeps at most one wait dialog: Open destroys the previous one before it makes the next.
// ShowModal and Close compare the wait they are given with the current dialog, so a stale one is
// answered with false or ignored.
TServicePinWaitDialogs::~TServicePinWaitDialogs() {
  if (dialog_) dialog_->Destroy();
}

TWaitServicePinCore& TServicePinWaitDialogs::Open(std::uint8_t mode) {
  if (dialog_) dialog_->Destroy();
  dialog_ = new TDlgWaitServicePin(parent_, form_);
  dialog_->Mode = mode;
  DlgWaitServicePin = dialog_;
  return *dialog_;
}

bool TServicePinWaitDialogs::ShowModal(TWaitServicePinCore& wait) {
  return dialog_ && &wait == static_cast<TWaitServicePinCore*>(dialog_) && dialog_->ShowModal() == wxID_OK;
}

void TServicePinWaitDialogs::Close(TWaitServicePinCore& wait) {
  if (!dialog_ || &wait != static_cast<TWaitServicePinCore*>(dialog_)) return;
  dialog_->Destroy();
  dialog_ = nullptr;
}
