// The Data collect window; see DlgLoadId.h.
#include "corvida/sync/ui/DlgLoadId.h"

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <cstdio>
#include <exception>

#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "corvida/shell/DlgWait.h"
#include "corvida/shell/PrintPreview.h"
#include "corvida/sync/ui/DlgLoadIdAddId.h"
#include "corvida/sync/ui/IdentifierLists.h"
#include "corvida/sync/ui/ServicePinWaitDialogs.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

// Shows a pool of collected device identifiers and passes the buttons' work to a TDataCollectCore,
// which answers through the private TDataCollectView overrides. Rows come back by way of
// ShowDevices, which keeps them in rows_ so that the focused list index leads to a device. A drag
// out of the list is carried by mouse handlers that share dragging_ and pass screen points to the
// drop target. A running command keeps the window open. The global pointer below is set last in
// construction and cleared when the window goes.
TDlgLoadId* DlgLoadId = nullptr;

namespace {

// The list's columns: the type's icon and program identifier, then the
// row's position, identifier, type and note.
enum TListColumn { lcIcon, lcIndex, lcIdentifier, lcModel, lcNote };

}  // namespace

TDlgLoadId::TDlgLoadId(wxWindow* parent, TMainInterfaceImpl& host, TFrmSincronizzazione& form)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Collect device data", wxDefaultPosition, wxSize(700, 420),
                                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      host_(host),
      form_(form),
      waits_(std::make_unique<TServicePinWaitDialogs>(this, form)) {
  SetName("DlgLoadId");
  // The cast is made here because TDataCollectView is a private base: inside make_unique the
  // conversion would not be accessible. The core is built after waits_, which it is given by
  // reference, and before the handlers that call it are bound.
  core_ = std::make_unique<TDataCollectCore>(host_, form_, *waits_, static_cast<TDataCollectView&>(*this));
  Print = [this](const std::string& title, std::function<void(std::string&, bool&)> lines) {
    ShowCallbackPrintPreview(this, host_, title, std::move(lines));
  };
  BuildControls();
  LoadImages();
  CentreOnScreen();
  Localize();
  DlgLoadId = this;
}

TDlgLoadId::~TDlgLoadId() {
  if (DlgLoadId == this) DlgLoadId = nullptr;
  // A window must not be destroyed while it holds the mouse capture, so a drag still under way is
  // ended first.
  EndMouseDrag();
  CloseQueryWait();
  waits_.reset();
  // SetImageList leaves ownership with the caller, and the list control, a child window, is
  // destroyed only after this body. It is detached from the images before they are deleted.
  LstVewIdDispositivi->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
  delete images_;
  if (OnClosed) {
    // Moved out before it is called, so it runs once: when SpdBtnEsciClick has already run it, the
    // destructor finds it empty.
    auto closed = std::move(OnClosed);
    OnClosed = nullptr;
    closed();
  }
}

void TDlgLoadId::BuildControls() {
  EdtNumeroId = MakeCountBox(this);
  LstVewIdDispositivi = MakeDeviceList(this, 35, "Idx.");

  // Each entry holds the address of the button member to fill, so one loop creates, labels and
  // binds them. The table's order is also the order handed to the layout.
  struct ButtonText {
    wxButton** button;
    const char* caption;
    const char* hint;
    void (TDlgLoadId::*click)();
  } const buttons[] = {
      {&SpdBtnGetByLON, "&Automatic collect", "Query plant for LON devices",
       &TDlgLoadId::SpdBtnGetByLONClick},
      {&SpdBtnGetByServicePin, "&Service pin collect", "Collect Id by service pin",
       &TDlgLoadId::SpdBtnGetByServicePinClick},
      {&SpdBtnAdd, "&Manual collect", "Add device Id manually", &TDlgLoadId::SpdBtnAddClick},
      {&SpdBtnEdit, "&Edit", "Edit selected Id description", &TDlgLoadId::SpdBtnEditClick},
      {&SpdBtnRemove, "&Delete single", "Remove selected Id", &TDlgLoadId::SpdBtnRemoveClick},
      {&SpdBtnErase, "Delete &all", "Erase device list", &TDlgLoadId::SpdBtnEraseClick},
      {&SpdBtnPrint, "&Print list", "Print devices list", &TDlgLoadId::SpdBtnPrintClick},
      {&SpdBtnEsci, "&Exit", "Exit", &TDlgLoadId::SpdBtnEsciClick},
  };
  std::vector<wxButton*> column;
  for (const ButtonText& text : buttons) {
    // Exit answers Escape, through the dialog's cancel identifier.
    *text.button = new wxButton(this, text.button == &SpdBtnEsci ? wxID_CANCEL : wxID_ANY, text.caption);
    (*text.button)->SetToolTip(text.hint);
    // Copied out of the table because the handler runs long after this local array is gone.
    auto click = text.click;
    (*text.button)->Bind(wxEVT_BUTTON, [this, click](wxCommandEvent&) { (this->*click)(); });
    column.push_back(*text.button);
  }
  SetEscapeId(wxID_CANCEL);

  LayOutListWindow(this, EdtNumeroId, "device(s) Id collected", LstVewIdDispositivi, column);
  SetMinSize(wxSize(560, 340));

  LstVewIdDispositivi->Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent& event) {
    const long state = wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED;
    // The dragged row is focused first, because the drag start takes its device from FocusedRow.
    LstVewIdDispositivi->SetItemState(event.GetIndex(), state, state);
    LstVewIdDispositiviStartDrag();
  });
  LstVewIdDispositivi->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) { OnDragMotion(event); });
  LstVewIdDispositivi->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) { OnDragRelease(event); });
  LstVewIdDispositivi->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    if (!dragging_) return;
    // The capture is already lost here, so it is not released again. The target is still told,
    // with no real position, so that its side of the drag ends too.
    dragging_ = false;
    dropTarget_->Drop(wxDefaultPosition);
  });
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    // The event also comes when the window is hidden; only a showing reaches the core.
    if (event.IsShown()) core_->FormShow();
  });
  // A command (this window's collect or another) may be working on the
  // window and its pool: the window stays until it has ended (its wait
  // window's Abort ends it).
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (event.CanVeto() && (core_->Busy || CommandRunner().Running())) {
      event.Veto();
      RefuseWhileCommandRuns();
      return;
    }
    SpdBtnEsciClick();
  });
}

void TDlgLoadId::LoadImages() {
  images_ = MakeDeviceImageList(host_);
  LstVewIdDispositivi->SetImageList(images_, wxIMAGE_LIST_SMALL);
}

void TDlgLoadId::SetCoreList(TCoreListSource cores) { core_->CoreList = std::move(cores); }

// ---- The list ---------------------------------------------------------------------------

void TDlgLoadId::FillDeviceList() { core_->FillDeviceList(); }

void TDlgLoadId::RefreshDeviceList() {
  if (RptStampa || DlgLoadIdAddId) return;
  wxBusyCursor hourglass;
  FillDeviceList();
}

void TDlgLoadId::UpdateButtons() { core_->UpdateButtons(); }

bool TDlgLoadId::AddCollectedDevice(const std::string& id, const std::string& deviceType,
                                    const std::string& note) {
  return core_->AddCollectedDevice(id, deviceType, note);
}

void TDlgLoadId::ShowDevices(const std::vector<TCollectedDevice>& rows) {
  // Replaced together with the list's items, so that list index i and rows_[i] stay the same
  // device. Pointers handed out by FocusedRow end here.
  rows_ = rows;
  // Holds back repainting while the list is emptied and refilled, which avoids flicker.
  wxWindowUpdateLocker frozen(LstVewIdDispositivi);
  LstVewIdDispositivi->DeleteAllItems();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const TCollectedDevice& row = rows_[i];
    const long item = LstVewIdDispositivi->InsertItem(static_cast<long>(i), ToWx(row.ProgramId),
                                                      CollectedDeviceImage(host_, row.ProgramId));
    // Positions are shown from 1: the row at index 0 reads "1".
    LstVewIdDispositivi->SetItem(item, lcIndex, ToWx(std::to_string(i + 1)));
    LstVewIdDispositivi->SetItem(item, lcIdentifier, ToWx(row.PhysicalId));
    LstVewIdDispositivi->SetItem(item, lcModel, ToWx(row.ProgramId));
    LstVewIdDispositivi->SetItem(item, lcNote, ToWx(row.Description));
  }
  EdtNumeroId->ChangeValue(ToWx(CollectedCountText(static_cast<int>(rows_.size()))));
}

void TDlgLoadId::EnableCollectButtons(bool enabled) {
  for (wxButton* button : {SpdBtnGetByLON, SpdBtnGetByServicePin, SpdBtnAdd, SpdBtnErase})
    button->Enable(enabled);
  // Exit is enabled on either call, even while the collect buttons are off; SpdBtnEsciClick does
  // its own refusing.
  SpdBtnEsci->Enable();
}

void TDlgLoadId::ShowQueryWait(const std::string& text) {
  // A wait dialog that already exists is reused and queryWait_ stays null, so CloseQueryWait later
  // leaves that dialog to its owner.
  if (!DlgWait) {
    auto* wait = new TDlgWait(this);
    DlgWait = wait;
    queryWait_ = wait;
  }
  DlgWait->ShowWaitAbortable(text);
}

bool TDlgLoadId::QueryWaitAborted() { return DlgWait && DlgWait->Aborted(); }

void TDlgLoadId::CloseQueryWait() {
  if (!queryWait_) return;
  // The shared pointer is cleared only when it still means this window's dialog, and before
  // Destroy, which may delete a top-level window later than the call.
  if (DlgWait == queryWait_) DlgWait = nullptr;
  queryWait_->Destroy();
  queryWait_ = nullptr;
}

const TCollectedDevice* TDlgLoadId::FocusedRow() const {
  const long item = LstVewIdDispositivi->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  // With no focused row the control answers -1. The upper bound guards the vector access, and the
  // pointer returned is good only until ShowDevices next replaces rows_.
  if (item < 0 || static_cast<std::size_t>(item) >= rows_.size()) return nullptr;
  return &rows_[static_cast<std::size_t>(item)];
}

// ---- The buttons ------------------------------------------------------------------------

void TDlgLoadId::RunCollect(const std::function<void()>& collect) {
  try {
    collect();
  } catch (const std::exception& error) {
    ShowMessage(error.what(), {}, MsgIcon::Error);
  }
}

void TDlgLoadId::SpdBtnGetByLONClick() {
  RunCollect([this] { core_->AutomaticCollect(); });
}

void TDlgLoadId::SpdBtnGetByServicePinClick() {
  RunCollect([this] { core_->ServicePinCollect(); });
}

void TDlgLoadId::SpdBtnAddClick() {
  TDlgLoadIdAddId entry(this, host_);
  entry.ClearBoxes();
  // One dialog serves every round, and the boxes are emptied only before the first, so a refused
  // entry can be corrected. Each round preselects the core's LastDeviceType, and the loop ends
  // when the dialog is not left with OK.
  while (entry.Execute(core_->LastDeviceType) == wxID_OK) {
    // An identifier not typed whole (or typed while the type box had the
    // keyboard) is named as such, not taken for a duplicate.
    const std::string id = entry.IdText();
    if (!IsCompleteIdentifier(id, entry.IdLength())) {
      // A translation must keep %d before %s, to match the order of the arguments below.
      const std::string format = TranslateFormat(
          "The S/N or Id code takes %d hexadecimal digits (0 to 9, A to F), typed in its box: "
          "\"%s\" is not complete");
      char text[512];
      // Cuts a long message to 511 characters and the closing null.
      std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(entry.IdLength()), id.c_str());
      ShowMessage(text, {}, MsgIcon::Error);
      continue;
    }
    if (!core_->ManualEntry(entry.TypeText(), id, entry.DescriptionText()))
      ShowMessage(core_->Refusal(), {}, MsgIcon::Error);
  }
  FillDeviceList();
  UpdateButtons();
}

void TDlgLoadId::SpdBtnEditClick() {
  const TCollectedDevice* focused = FocusedRow();
  if (!focused) {
    FillDeviceList();
    return;
  }
  // A copy, because the pointer leads into rows_ and a refill while the dialog is open would end
  // it.
  const TCollectedDevice row = *focused;
  TDlgLoadIdAddId entry(this, host_);
  // Must come before Execute: it locks the boxes, and the dialog's FormShow looks at that to
  // choose the row's own type over the preset one.
  entry.ShowRow(row.PhysicalId, row.ProgramId, row.Description);
  if (entry.Execute(row.ProgramId) == wxID_OK) {
    core_->EditDescription(row.PhysicalId, entry.DescriptionText());
  } else {
    FillDeviceList();
  }
  UpdateButtons();
}

void TDlgLoadId::SpdBtnRemoveClick() {
  const TCollectedDevice* focused = FocusedRow();
  if (!focused) return;
  // Copied before the question box, which runs an event loop in which the rows could be replaced.
  const std::string id = focused->PhysicalId;
  if (ShowMessage(Translate("Delete Record?"), {}, MsgIcon::Question, MsgButtons::YesNo) == mrYes)
    core_->DeleteDevice(id);
}

void TDlgLoadId::SpdBtnEraseClick() {
  if (ShowMessage(Translate("Erase device Id list ?"), {}, MsgIcon::Question, MsgButtons::YesNo) == mrYes)
    core_->DeleteAll();
}

void TDlgLoadId::SpdBtnPrintClick() {
  std::vector<std::string> lines;
  {
    // The inner block ends the hourglass before the preview opens. All lines are read here, so a
    // failed read is reported and no preview is shown.
    wxBusyCursor hourglass;
    try {
      lines = ReadDeviceListPrintLines(host_, host_.Shell().DevicesOrder());
    } catch (const std::exception& error) {
      ShowMessage(error.what(), {}, MsgIcon::Error);
      return;
    }
  }
  if (Print) Print(Translate("Devices list"), DeviceListPrintLine(std::move(lines)));
}

void TDlgLoadId::SpdBtnEsciClick() {
  // closing_ turns away a second call that arrives while the first is still inside FormClose or
  // the OnClosed callback.
  if (closing_ || !SpdBtnEsci->IsEnabled() || RefuseWhileCommandRuns()) return;
  closing_ = true;
  core_->FormClose();
  // A modal window is only taken out of ShowModal; its creator frees it, and the destructor then
  // clears DlgLoadId and runs OnClosed. closing_ is reset because the object lives on.
  if (IsModal()) {
    EndModal(wxID_CANCEL);
    closing_ = false;
    return;
  }
  // Destroy may delete the window later, so the pointer is cleared and OnClosed run now. Callers
  // can then rely on a null DlgLoadId as soon as this returns.
  if (DlgLoadId == this) DlgLoadId = nullptr;
  if (OnClosed) {
    auto closed = std::move(OnClosed);
    OnClosed = nullptr;
    closed();
  }
  Destroy();
}

// ---- Dragging into the plant tree -------------------------------------------------------

bool TDlgLoadId::LstVewIdDispositiviStartDrag() {
  const TCollectedDevice* row = FocusedRow();
  if (!row || !dropTarget_ || dragging_) return false;
  // The target may decline, and then no state has changed. dragging_ is set only after a target
  // has accepted, which is why the motion and release handlers test just that flag.
  if (!dropTarget_->StartDeviceDrag(row->ProgramId, row->PhysicalId)) return false;
  dragging_ = true;
  // With the capture, motion and release reach the list even when the pointer is over another
  // window, such as the plant tree.
  if (!LstVewIdDispositivi->HasCapture()) LstVewIdDispositivi->CaptureMouse();
  return true;
}

void TDlgLoadId::OnDragMotion(wxMouseEvent& event) {
  event.Skip();
  if (!dragging_) return;
  const bool offered = dropTarget_->DragOver(LstVewIdDispositivi->ClientToScreen(event.GetPosition()));
  LstVewIdDispositivi->SetCursor(wxCursor(offered ? wxCURSOR_HAND : wxCURSOR_NO_ENTRY));
}

void TDlgLoadId::OnDragRelease(wxMouseEvent& event) {
  event.Skip();
  if (!dragging_) return;
  const wxPoint screen = LstVewIdDispositivi->ClientToScreen(event.GetPosition());
  // Ends the drag and gives back the mouse before the target acts, so the list holds no capture
  // during the drop. The screen point was worked out beforehand.
  EndMouseDrag();
  dropTarget_->Drop(screen);
  // The plant editor took the device's row when it placed it.
  RefreshDeviceList();
}

void TDlgLoadId::EndMouseDrag() {
  if (!dragging_) return;
  dragging_ = false;
  LstVewIdDispositivi->SetCursor(wxNullCursor);
  if (LstVewIdDispositivi->HasCapture()) LstVewIdDispositivi->ReleaseMouse();
}

void RunDataCollectModal(wxWindow* parent, TMainInterfaceImpl& host, TFrmSincronizzazione& form) {
  // A modeless window clears DlgLoadId during this call. A pointer still set afterwards means that
  // closing was refused, or that the window is modal and its ShowModal has yet to return.
  if (DlgLoadId) DlgLoadId->SpdBtnEsciClick();
  // A window a command still works on stays, and is not doubled.
  if (DlgLoadId) return;
  // Lives on the stack, so its destructor does the cleaning up after ShowModal returns.
  TDlgLoadId dialog(parent, host, form);
  dialog.ShowModal();
}
