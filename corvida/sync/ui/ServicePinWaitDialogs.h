// The service-pin waits of the identifier windows: each wait is a
// TDlgWaitServicePin made into DlgWaitServicePin over the window that asks
// and freed again when the collect or scan is done.
#pragma once

#include "corvida/sync/identify/CollectConnection.h"

class TDlgWaitServicePin;
class TFrmSincronizzazione;
class wxWindow;

class TServicePinWaitDialogs : public TServicePinWaits {
 public:
  // The dialogs are owned by `parent` and listen to `form`; both outlive the object.
  TServicePinWaitDialogs(wxWindow* parent, TFrmSincronizzazione& form) : parent_(parent), form_(form) {}
  ~TServicePinWaitDialogs() override;

  TWaitServicePinCore& Open(std::uint8_t mode) override;
  bool ShowModal(TWaitServicePinCore& wait) override;
  void Close(TWaitServicePinCore& wait) override;

 private:
  wxWindow* parent_;
  TFrmSincronizzazione& form_;
  TDlgWaitServicePin* dialog_ = nullptr;
};
