// The plant list window: the grid of the plants of the running kind, the
// description, telephone number and password of the plant under the cursor,
// and the buttons of the plant commands. The window only shows and forwards:
// what it decides lives in TPlantList. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "corvida/shell/ChildForm.h"
#include "corvida/shell/PlantList.h"

class wxButton;
class wxListCtrl;
class wxListEvent;
class wxPanel;
class wxStaticBox;
class wxTextCtrl;

class TFrmPlants : public TChildForm {
 public:
  // A child window of `parent` (the main window's client area) on the open
  // plant database
  // `database` and the main window's state `shell`. `enableToolBar` enables or
  // disables the main window's tool bar (may be empty). Shows nothing yet:
  // FormShow fills the grid and picks the current plant.
  TFrmPlants(wxWindow* parent, TShellState& shell, TDatabase& database,
             std::function<void(bool)> enableToolBar = {});
  ~TFrmPlants() override;

  // Opens the rows, makes the current plant's row current and shows it.
  void FormShow();
  // Posts a pending edit of the plant row and makes it the current plant;
  // `renameRoot` renames the plant's tree root as well.
  bool SavePlantRecord(bool renameRoot) { return list_->SavePlantRecord(renameRoot); }
  void StartEditing() { list_->StartEditing(); }

  TPlantList& List() { return *list_; }

  // The button handlers.
  void SpdBtnNewClick();
  void SpdBtnDeleteClick() { list_->DeletePlant(); }
  void SpdBtnNoteClick() { list_->EditNotes(); }
  void SpdBtnCopyFromClick() { list_->CopyPlant(); }
  void SpdBtnExportProjectClick() { list_->ExportPlant(); }
  void SpdBtnImportProjectClick() { list_->ImportPlant(); }
  void SpdBtnExamplesClick() { list_->ImportSample(); }
  void SpdBtnPostClick() { list_->Post(); }
  void SpdBtnCancelClick() { list_->Cancel(); }
  void BitBtnPasswordClick() { list_->ChangePassword(); }

  wxPanel* PnlBtn;
  wxButton* SpdBtnNew;
  wxButton* SpdBtnDelete;
  wxButton* SpdBtnNote;
  wxButton* SpdBtnCopyFrom;
  wxButton* SpdBtnExportProject;
  wxButton* SpdBtnImportProject;
  wxButton* SpdBtnExamples;
  wxButton* SpdBtnPost;
  wxButton* SpdBtnCancel;
  wxPanel* PnlGeneral;
  wxStaticBox* GrpBoxProjectInformation;
  wxStaticBox* GrpBoxPlantConnection;
  wxStaticBox* GroupBox1;
  wxTextCtrl* DBEdtImpDescrizione;
  wxTextCtrl* DBEdtImpTelefono;
  wxTextCtrl* DbEdtImpPassword;
  wxButton* BitBtnPassword;
  wxListCtrl* DBGrid1;

 private:
  class Services;

  void BuildControls();
  // Brings buttons, edits and grid in line with the list's state.
  void RefreshControls();
  void FillGrid();
  void ShowCursorRow();
  void OnGridSelected(wxListEvent& event);
  // Writes an edit's text into the row's field, entering edit mode first;
  // a refused value is reported and the edit shows the field again.
  void EditField(wxTextCtrl* edit, const char* field);

  std::unique_ptr<Services> services_;
  std::unique_ptr<TPlantList> list_;
  bool filling_ = false;
};

// The plant list while it exists; null otherwise.
extern TFrmPlants* FrmPlants;
