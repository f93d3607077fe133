// The Data collect window ("Collect device data"): the current plant's pool of
// collected device identifiers, with the automatic, service-pin and manual
// collects, editing, deleting and printing, and dragging a device into the
// plant editor's tree. The main window shows it modeless, the identifier
// dialog modally. What it decides lives in TDataCollectCore
// (corvida/sync/identify/DataCollect.h).
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvida/shell/LocalizableForm.h"
#include "corvida/sync/identify/DataCollect.h"

class TFrmSincronizzazione;
class TMainInterfaceImpl;
class TServicePinWaitDialogs;
class wxButton;
class wxImageList;
class wxListCtrl;
class wxListEvent;
class wxMouseEvent;
class wxStaticText;
class wxTextCtrl;

// Where a collected device dragged out of the list can be dropped: the plant
// editor's tree. Points are in screen coordinates.
class TDeviceDropTarget {
 public:
  virtual ~TDeviceDropTarget() = default;
  // Starts dragging a device of type `programId` with identifier
  // `physicalId`; false when there is nothing to drop it on.
  virtual bool StartDeviceDrag(const std::string& programId, const std::string& physicalId) = 0;
  // Whether a drop at `screen` is offered now.
  virtual bool DragOver(const wxPoint& screen) = 0;
  // The release at `screen`: the drop there when it is offered, and the end
  // of the drag in every case.
  virtual void Drop(const wxPoint& screen) = 0;
};

class TDlgLoadId : public TLocalizableForm<wxDialog>, private TDataCollectView {
 public:
  // The pool of `host`'s current plant, collected through `form`; both
  // outlive the window. Makes DlgLoadId point here.
  TDlgLoadId(wxWindow* parent, TMainInterfaceImpl& host, TFrmSincronizzazione& form);
  // Clears DlgLoadId when it points here and runs OnClosed.
  ~TDlgLoadId() override;

  TDataCollectCore& Core() { return *core_; }

  // Rebuilds the list from the pool.
  void FillDeviceList();
  // FillDeviceList under an hourglass, unless the printout or the manual
  // entry is open.
  void RefreshDeviceList();
  // The collect buttons enabled exactly while no collect holds the bus.
  void UpdateButtons();
  // Validates and adds one collected device (TDataCollectCore).
  bool AddCollectedDevice(const std::string& id, const std::string& deviceType, const std::string& note);

  // The plant editor's tree as the drop target of the list's drags; none by default.
  void SetDropTarget(TDeviceDropTarget* target) { dropTarget_ = target; }
  // The gateway cores of an automatic collect (TDataCollectCore::CoreList).
  void SetCoreList(TCoreListSource cores);
  // Runs once when the window goes (the main window enables its button).
  std::function<void()> OnClosed;
  // Shows the printout of the list's lines under the title; by default the
  // program's print preview.
  std::function<void(const std::string& title, std::function<void(std::string&, bool&)> lines)> Print;

  // Handlers of the buttons, in the order shown.
  void SpdBtnGetByLONClick();
  void SpdBtnGetByServicePinClick();
  void SpdBtnAddClick();
  void SpdBtnEditClick();
  void SpdBtnRemoveClick();
  void SpdBtnEraseClick();
  void SpdBtnPrintClick();
  // "&Exit", Escape and the close box: the window ends (modal) or goes
  // (modeless). Refused, with a box, while a command runs: a collect works
  // on this window and its pool until it ends.
  void SpdBtnEsciClick();
  // A drag out of the list: the focused row is dragged into the plant tree.
  bool LstVewIdDispositiviStartDrag();

  wxTextCtrl* EdtNumeroId = nullptr;
  wxListCtrl* LstVewIdDispositivi = nullptr;
  wxButton* SpdBtnGetByLON = nullptr;
  wxButton* SpdBtnGetByServicePin = nullptr;
  wxButton* SpdBtnAdd = nullptr;
  wxButton* SpdBtnEdit = nullptr;
  wxButton* SpdBtnRemove = nullptr;
  wxButton* SpdBtnErase = nullptr;
  wxButton* SpdBtnPrint = nullptr;
  wxButton* SpdBtnEsci = nullptr;

 private:
  // ---- TDataCollectView ----
  void ShowDevices(const std::vector<TCollectedDevice>& rows) override;
  void EnableCollectButtons(bool enabled) override;
  void ShowQueryWait(const std::string& text) override;
  void CloseQueryWait() override;
  bool QueryWaitAborted() override;

  void BuildControls();
  void LoadImages();
  // The focused row's device; null when no row is focused.
  const TCollectedDevice* FocusedRow() const;
  // Runs a collect, reporting what it throws.
  void RunCollect(const std::function<void()>& collect);
  void OnDragMotion(wxMouseEvent& event);
  void OnDragRelease(wxMouseEvent& event);
  void EndMouseDrag();

  TMainInterfaceImpl& host_;
  TFrmSincronizzazione& form_;
  std::unique_ptr<TServicePinWaitDialogs> waits_;
  std::unique_ptr<TDataCollectCore> core_;
  std::vector<TCollectedDevice> rows_;
  TDeviceDropTarget* dropTarget_ = nullptr;
  bool dragging_ = false;
  bool closing_ = false;
  // The wait dialog this window made for an automatic collect.
  wxDialog* queryWait_ = nullptr;
  wxImageList* images_ = nullptr;
};

// The Data collect window while it exists; null otherwise.
extern TDlgLoadId* DlgLoadId;

// The identifier dialog's "&Data collect": frees a Data collect window that
// exists, then shows a new one modally over `parent` and frees it.
void RunDataCollectModal(wxWindow* parent, TMainInterfaceImpl& host, TFrmSincronizzazione& form);
