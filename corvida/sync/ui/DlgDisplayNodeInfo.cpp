// The node information window; see DlgDisplayNodeInfo.h.
#include "corvida/sync/ui/DlgDisplayNodeInfo.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

#include <exception>

#include "corvida/plant/CommandRunner.h"
#include "corvida/sync/ui/ConnectionCommands.h"
#include "corvida/sync/ui/IdentifierLists.h"
#include "corvida/sync/ui/ServicePinWaitDialogs.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

// Shows LON nodes in a list window and starts the two scans that look for them. The window serves
// core_ as its view: the scan buttons call core_ under a TAbortableWait, and ShowRows replaces the
// list and its count with the rows it is handed. Exit and an accepted close both go through
// SpdBtnEsciClick, so core_ gets its FormClose either way. The constructor puts the window in
// DlgDisplayNodeInfo and the destructor takes it out.
TDlgDisplayNodeInfo* DlgDisplayNodeInfo = nullptr;

namespace {

// The list's columns: the hidden caption, then the row's number, identifier,
// program identifier and note.
enum TListColumn { lcCaption, lcNumber, lcIdentifier, lcModel, lcNote };

}  // namespace

TDlgDisplayNodeInfo::TDlgDisplayNodeInfo(wxWindow* parent, TMainInterfaceImpl& host,
                                         TFrmSincronizzazione& form)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "LON Nodes", wxDefaultPosition, wxSize(620, 380)),
      waits_(std::make_unique<TServicePinWaitDialogs>(this, form)) {
  SetName("DlgDisplayNodeInfo");
  // core_ is given *waits_, so waits_ has to exist first; the initializer list sees to that.
  core_ =
      std::make_unique<TNodeInformationCore>(host, form, *waits_, static_cast<TNodeInformationView&>(*this));
  EdtNumeroId = MakeCountBox(this);
  EdtNumeroId->ChangeValue("0");
  // The row's caption is the device type, hidden in a column 1 pixel wide.
  LstVewIdDispositivi = MakeDeviceList(this, 1, "N.");

  SpdBtnGetByLON = new wxButton(this, wxID_ANY, "&Automatic");
  SpdBtnGetByLON->SetToolTip("Query plant for LON devices");
  SpdBtnGetByServicePin = new wxButton(this, wxID_ANY, "&By service pin");
  SpdBtnGetByServicePin->SetToolTip("Collect Id by service pin");
  SpdBtnEsci = new wxButton(this, wxID_CANCEL, "&Exit");
  SpdBtnEsci->SetToolTip("Exit");
  SetEscapeId(wxID_CANCEL);
  SpdBtnGetByLON->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnGetByLONClick(); });
  SpdBtnGetByServicePin->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnGetByServicePinClick(); });
  SpdBtnEsci->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnEsciClick(); });
  // A scan works on the window until it ends (its wait window's Abort ends it).
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // Only a close that can be vetoed is refused here; a forced one goes on to SpdBtnEsciClick,
    // which makes its own check.
    if (event.CanVeto() && (core_->Busy || CommandRunner().Running())) {
      event.Veto();
      RefuseWhileCommandRuns();
      return;
    }
    SpdBtnEsciClick();
  });
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    // The event also comes when the window is hidden, as SpdBtnEsciClick may do, so the test keeps
    // FormShow to real showings.
    if (event.IsShown()) core_->FormShow();
  });

  LayOutListWindow(this, EdtNumeroId, "device(s) shown", LstVewIdDispositivi,
                   {SpdBtnGetByLON, SpdBtnGetByServicePin, SpdBtnEsci});
  CentreOnParent();
  Localize();
  DlgDisplayNodeInfo = this;
}

TDlgDisplayNodeInfo::~TDlgDisplayNodeInfo() {
  // A window made later may have taken the global over, so it is cleared only while it still names
  // this one.
  if (DlgDisplayNodeInfo == this) DlgDisplayNodeInfo = nullptr;
  // core_ was built on *waits_, so it is destroyed first.
  core_.reset();
  waits_.reset();
}

void TDlgDisplayNodeInfo::ShowRows(const std::vector<TNodeInfoRow>& rows) {
  wxWindowUpdateLocker frozen(LstVewIdDispositivi);
  LstVewIdDispositivi->DeleteAllItems();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TNodeInfoRow& row = rows[i];
    const long item = LstVewIdDispositivi->InsertItem(static_cast<long>(i), ToWx(row.DeviceType));
    LstVewIdDispositivi->SetItem(item, lcNumber, ToWx(row.Number));
    LstVewIdDispositivi->SetItem(item, lcIdentifier, ToWx(row.Id));
    LstVewIdDispositivi->SetItem(item, lcModel, ToWx(row.ProgramId));
    LstVewIdDispositivi->SetItem(item, lcNote, ToWx(row.Note));
  }
  // ChangeValue sets the count without sending the text event that SetValue would send.
  EdtNumeroId->ChangeValue(ToWx(std::to_string(rows.size())));
  Update();
}

// The wait window lives inside the try block, so when the scan throws, it is taken down and the
// previous DlgWait restored before the catch shows the error box. The catch also keeps a
// std::exception from leaving the event handler.
void TDlgDisplayNodeInfo::SpdBtnGetByLONClick() {
  try {
    // The connections to each core, the scans and the address queries end
    // at the wait's Abort.
    const TAbortableWait wait(this, Translate("Finding network nodes") + ". " + Translate("Please wait..."));
    core_->AutomaticScan();
  } catch (const std::exception& error) {
    ShowMessage(error.what(), {}, MsgIcon::Error);
  }
}

void TDlgDisplayNodeInfo::SpdBtnGetByServicePinClick() {
  try {
    const TAbortableWait wait(this, Translate("Finding network nodes") + ". " + Translate("Please wait..."));
    core_->ServicePinScan();
  } catch (const std::exception& error) {
    ShowMessage(error.what(), {}, MsgIcon::Error);
  }
}

void TDlgDisplayNodeInfo::SpdBtnEsciClick() {
  if (RefuseWhileCommandRuns()) return;
  core_->FormClose();
  // EndModal is valid only during a modal run; a window shown without one is just hidden and stays
  // alive for its owner.
  if (IsModal()) {
    EndModal(wxID_CANCEL);
  } else {
    Hide();
  }
}

// The dialog lives on the stack: DlgDisplayNodeInfo names it during ShowModal, and its destructor
// clears that pointer on return.
void ShowNodeInformation(wxWindow* parent, TMainInterfaceImpl& host, TFrmSincronizzazione& form) {
  TDlgDisplayNodeInfo dialog(parent, host, form);
  dialog.ShowModal();
}
