// The node information window ("LON Nodes"): the devices that answer on the
// bus, found by a node scan or by a service pin, with the call address each
// of them holds. The bus monitor opens it modally once the plant is
// connected. What it decides lives in TNodeInformationCore
// (corvida/sync/identify/NodeInformation.h).
#pragma once

#include <wx/dialog.h>

#include <memory>
#include <vector>

#include "corvida/shell/LocalizableForm.h"
#include "corvida/sync/identify/NodeInformation.h"

class TFrmSincronizzazione;
class TMainInterfaceImpl;
class TServicePinWaitDialogs;
class wxButton;
class wxListCtrl;
class wxTextCtrl;

class TDlgDisplayNodeInfo : public TLocalizableForm<wxDialog>, private TNodeInformationView {
 public:
  // Asks the devices of `host`'s registry through `form`; both outlive the
  // window. Makes DlgDisplayNodeInfo point here.
  TDlgDisplayNodeInfo(wxWindow* parent, TMainInterfaceImpl& host, TFrmSincronizzazione& form);
  // Clears DlgDisplayNodeInfo when it points here.
  ~TDlgDisplayNodeInfo() override;

  TNodeInformationCore& Core() { return *core_; }

  // "&Automatic", "&By service pin" and "&Exit" (also the close box).
  void SpdBtnGetByLONClick();
  void SpdBtnGetByServicePinClick();
  void SpdBtnEsciClick();

  wxTextCtrl* EdtNumeroId = nullptr;
  wxListCtrl* LstVewIdDispositivi = nullptr;
  wxButton* SpdBtnGetByLON = nullptr;
  wxButton* SpdBtnGetByServicePin = nullptr;
  wxButton* SpdBtnEsci = nullptr;

 private:
  void ShowRows(const std::vector<TNodeInfoRow>& rows) override;

  std::unique_ptr<TServicePinWaitDialogs> waits_;
  std::unique_ptr<TNodeInformationCore> core_;
};

// The node information window while it exists; null otherwise.
extern TDlgDisplayNodeInfo* DlgDisplayNodeInfo;

// The bus monitor's "Node &info": shows the window modally over `parent`
// and frees it.
void ShowNodeInformation(wxWindow* parent, TMainInterfaceImpl& host, TFrmSincronizzazione& form);
