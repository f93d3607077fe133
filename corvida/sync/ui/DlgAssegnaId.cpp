// The identifier dialog; see DlgAssegnaId.h.
#include "corvida/sync/ui/DlgAssegnaId.h"

#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <stdexcept>

#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/ui/DlgLoadId.h"
#include "corvida/sync/ui/IdentifierLists.h"
#include "platform/MessageBox.h"
#include "platform/wx/WxText.h"

// Lets the user give a plant-tree node the identifier of a collected device. AssignIdToNode keeps
// the node in node_, fills the list for the node's type and shows the dialog; after Set, the
// focused list item picks the entry of rows_ that goes to the node. FillIdList fills the list and
// rows_ together and they share their indexes, so the list must keep that order. A Data collect
// click during the modal run refills both for node_, which is why node_ is set before the dialog
// is shown.
TDlgAssegnaId* DlgAssegnaId = nullptr;

namespace {

// The list's columns: the type's icon and program identifier, then the row's
// number, identifier, type and note.
enum TListColumn { lcIcon, lcCode, lcIdentifier, lcModel, lcNote };

// The modal result of a wx dialog end as the plant editor compares it.
int ModalResultOf(int id) {
  // Exit and Escape arrive as wxID_ABORT, but the close box arrives as wxID_CANCEL and takes the
  // default branch, so the editor can tell the two apart.
  switch (id) {
    case wxID_OK:
      return mrOk;
    case wxID_IGNORE:
      return mrIgnore;
    case wxID_ABORT:
      return mrAbort;
    default:
      return mrCancel;
  }
}

}  // namespace

TDlgAssegnaId::TDlgAssegnaId(wxWindow* parent, TMainInterfaceImpl& host)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Select a device", wxDefaultPosition, wxSize(560, 340),
                                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      host_(host) {
  LstVewIdDispositivi = MakeDeviceList(this, 35, "N.");

  SpdBtnLoadId = new wxButton(this, wxID_ANY, "&Data collect");
  SpdBtnLoadId->SetToolTip("Collect data");
  SpdBtnLoadId->Disable();
  BtnSet = new wxButton(this, wxID_OK, "&Set");
  BtnSkip = new wxButton(this, wxID_IGNORE, "S&kip");
  BtnDone = new wxButton(this, wxID_ABORT, "&Exit");
  BtnSet->SetDefault();
  SetAffirmativeId(wxID_OK);
  SetEscapeId(wxID_ABORT);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(SpdBtnLoadId, 0, wxRIGHT, 8);
  buttons->AddStretchSpacer();
  buttons->Add(BtnSet, 0, wxRIGHT, 8);
  buttons->Add(BtnSkip, 0, wxRIGHT, 8);
  buttons->Add(BtnDone, 0);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(LstVewIdDispositivi, 1, wxEXPAND | wxALL, 8);
  column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizer(column);
  SetMinSize(wxSize(400, 220));

  // wxDialog ends a modal run by itself for its affirmative and escape ids but not for
  // wxID_IGNORE, so the three buttons share one handler. Each passes its own id to EndModal, and
  // ModalResultOf translates that id.
  for (wxButton* button : {BtnSet, BtnSkip, BtnDone}) {
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
      if (IsModal()) EndModal(event.GetId());
    });
  }
  SpdBtnLoadId->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnLoadIdClick(); });
  // The close box ends the dialog as Cancel, which the plant editor's walk
  // passes over like Skip.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (IsModal())
      EndModal(wxID_CANCEL);
    else
      event.Skip();
  });
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    if (event.IsShown()) FormShow();
    event.Skip();
  });

  LoadImages();
  // The program's Data collect, once the connection exists.
  if (FrmSincronizzazione) {
    SetRunDataCollect([this] { RunDataCollectModal(this, host_, *FrmSincronizzazione); });
  }
  CentreOnScreen();
  Localize();
}

TDlgAssegnaId::~TDlgAssegnaId() {
  if (DlgAssegnaId == this) DlgAssegnaId = nullptr;
  // SetImageList leaves the images in the dialog's ownership, and the list control outlives this
  // body because the base class destroys the children. The list is detached first, or it would
  // keep a pointer to deleted images.
  LstVewIdDispositivi->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
  delete images_;
}

void TDlgAssegnaId::LoadImages() {
  images_ = MakeDeviceImageList(host_);
  LstVewIdDispositivi->SetImageList(images_, wxIMAGE_LIST_SMALL);
}

void TDlgAssegnaId::SetRunDataCollect(std::function<void()> run) {
  runDataCollect_ = std::move(run);
  SpdBtnLoadId->Enable(static_cast<bool>(runDataCollect_));
}

void TDlgAssegnaId::FillIdList(const std::string& programId) {
  wxBusyCursor hourglass;
  wxWindowUpdateLocker frozen(LstVewIdDispositivi);
  LstVewIdDispositivi->DeleteAllItems();
  rows_.clear();
  rows_ = ReadCollectedDevices(host_, programId);
  SortCollectedDevices(rows_, host_.Shell().DevicesOrder());
  // One image serves the whole list, as its rows are all of one type.
  const int image = CollectedDeviceImage(host_, programId);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const TCollectedDevice& row = rows_[i];
    const long item = LstVewIdDispositivi->InsertItem(static_cast<long>(i), ToWx(row.ProgramId), image);
    LstVewIdDispositivi->SetItem(item, lcCode, ToWx(row.Code));
    LstVewIdDispositivi->SetItem(item, lcIdentifier, ToWx(row.PhysicalId));
    LstVewIdDispositivi->SetItem(item, lcModel, ToWx(row.ProgramId));
    LstVewIdDispositivi->SetItem(item, lcNote, ToWx(row.Description));
  }
}

int TDlgAssegnaId::AssignIdToNode(TTreeNode* node) {
  if (!node) throw std::logic_error("Node != NULL (dlassegnaid)");
  node_ = node;
  FillIdList(NodeProgramId(node));
  SetTitle(ToWx(host_.GetNodePath(node)));
  const int result = ModalResultOf(ShowModal());
  if (result == mrOk) {
    // The focused row counts, not the selected one; GetNextItem gives -1 when there is none. With
    // item 2 focused, rows_[2] is assigned. Without a focused row the result is still mrOk, so
    // mrOk alone does not prove that an identifier was written.
    const long item = LstVewIdDispositivi->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (item >= 0 && static_cast<std::size_t>(item) < rows_.size())
      AssignCollectedDevice(host_, node, rows_[static_cast<std::size_t>(item)]);
  }
  return result;
}

void TDlgAssegnaId::FormShow() { LstVewIdDispositivi->SetFocus(); }

void TDlgAssegnaId::SpdBtnLoadIdClick() {
  if (!runDataCollect_) return;
  runDataCollect_();
  // The refill deletes the old items and the focus with them, so a row has to be chosen again
  // after a collect.
  FillIdList(NodeProgramId(node_));
  Raise();
}
