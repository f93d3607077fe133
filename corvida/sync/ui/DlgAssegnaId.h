// The identifier dialog ("Select a device"): offers, for one plant-tree node,
// the collected devices of the node's type and gives the node the identifier
// of the one chosen. The plant editor runs it node after node; its modal
// result tells the editor whether to go on (Exit answers Abort, 3).
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "corvida/shell/LocalizableForm.h"
#include "corvida/sync/identify/IdentifierAssignment.h"

class TMainInterfaceImpl;
class TTreeNode;
class wxButton;
class wxImageList;
class wxListCtrl;

class TDlgAssegnaId : public TLocalizableForm<wxDialog> {
 public:
  // `host` outlives the dialog; the list's images are the host's device images.
  TDlgAssegnaId(wxWindow* parent, TMainInterfaceImpl& host);
  ~TDlgAssegnaId() override;

  // Shows the dialog modally for `node` (caption: the node's path; list: the
  // collected devices of its type) and answers the modal result: mrOk after
  // "&Set", mrIgnore after "S&kip", mrAbort after "&Exit" or Escape, mrCancel
  // when the window was closed. After "&Set" with a row focused, the row's
  // identifier is given to the node (AssignCollectedDevice); with no row
  // focused nothing is written. A null node throws std::logic_error.
  int AssignIdToNode(TTreeNode* node);

  // Refills the list with the collected devices of type `programId`, in the
  // order of the device-order setting, under an hourglass cursor.
  void FillIdList(const std::string& programId);

  // What "&Data collect" runs: shows the Data collect window modally and
  // returns when it has closed. Without one the button is disabled.
  void SetRunDataCollect(std::function<void()> run);

  // The node being served; null before the first AssignIdToNode.
  TTreeNode* Node() const { return node_; }
  // The devices of the list, in list order.
  const std::vector<TCollectedDevice>& Rows() const { return rows_; }

  // Handlers: the list gets the focus when the dialog is shown; the Data
  // collect button runs the collect, then refills the list for the node's type
  // and brings the dialog to the front.
  void FormShow();
  void SpdBtnLoadIdClick();

  wxListCtrl* LstVewIdDispositivi = nullptr;
  wxButton* BtnSet = nullptr;
  wxButton* BtnSkip = nullptr;
  wxButton* BtnDone = nullptr;
  wxButton* SpdBtnLoadId = nullptr;

 private:
  void LoadImages();

  TMainInterfaceImpl& host_;
  TTreeNode* node_ = nullptr;
  std::vector<TCollectedDevice> rows_;
  std::function<void()> runDataCollect_;
  wxImageList* images_ = nullptr;
};

// The one identifier dialog, made and freed by its caller; null when there is
// none. A dialog clears it when it is destroyed while it is the one held.
extern TDlgAssegnaId* DlgAssegnaId;
