// What the plant list window decides, without a window: the plant rows of the
// running plant kind, the browse and edit modes with the commands each one
// offers, and the commands that create, rename, copy, delete, export and
// import plants. Every command reports a failure to the user through the
// message seam; none is dropped in silence. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/ShellState.h"
#include "platform/data/Database.h"

// What the plant list asks of the windows around it. The defaults ask through
// the message seam (PromptText), so that a run without windows, or a test with
// a ScriptedPrompter, can answer; the plant list window replaces them with its
// dialogs and the main window's tool bar.
class TPlantListServices {
 public:
  virtual ~TPlantListServices() = default;
  // Enables or disables the main window's tool bar.
  virtual void EnableToolBar(bool enabled);
  // Asks for one text (the value prompt). False when the user cancels.
  virtual bool AskValue(const std::string& caption, const std::string& prompt, std::string& value);
  // The save dialog: `file` starts as `fileName` in `folder` and receives the
  // chosen path. False when the user cancels.
  virtual bool ChooseSaveFile(const std::string& title, const std::string& fileName,
                              const std::string& folder, std::string& file);
  // The open dialog, starting in `folder`. False when the user cancels.
  virtual bool ChooseOpenFile(const std::string& title, const std::string& folder, std::string& file);
  // The sample chooser: receives the chosen archive's path (empty when none
  // was selected). False unless the user confirmed.
  virtual bool ChooseSample(std::string& path);
  // The password change: asks for a new password for a plant whose password
  // is `current`. False when the user cancels.
  virtual bool AskNewPassword(const std::string& current, std::string& password);
  // Shows the notes editor of the current plant modally.
  virtual void EditNotes();
};

// Which controls of the plant list are enabled and what the main window's tool
// bar does; recomputed by every change of mode.
struct TPlantListControls {
  bool ToolBar = true;
  bool NewPlant = true;
  bool DeletePlant = true;
  bool CopyPlant = false;
  bool ProjectInformation = false;  // the description group
  bool ExportPlant = true;
  bool ImportPlant = true;
  bool Samples = true;
  bool Post = false;
  bool Cancel = false;
  bool ChangePassword = false;
  bool Editing = false;
};

class TPlantList {
 public:
  // Works on the plant database `database` (the main data module's "Ostrel",
  // open) and the main window's state `shell`; `services` outlives the list.
  // Creates the plant-list data module; the rows stay closed until Show.
  TPlantList(TShellState& shell, TDatabase& database, TPlantListServices& services);
  ~TPlantList();
  TPlantList(const TPlantList&) = delete;
  TPlantList& operator=(const TPlantList&) = delete;

  // The plant rows the list shows (Impianti of the running kind).
  TTable& Rows() { return module_->TblImpianti; }
  const TPlantListControls& Controls() const { return controls_; }
  // The plant shown when the list was shown last.
  int RequestedPlantCode() const { return requestedPlantCode_; }

  // Opens / closes the rows.
  void ApriDataSet();
  void ChiudiDataSet();

  // Shows the list: opens the rows and makes the main window's current plant
  // (else the first row) the current plant; a current plant without a row is
  // reported. Ends in browse mode.
  void Show();
  void SetFormOnBrowse();
  void SetFormOnEdit();
  // Enters edit mode on the row under the cursor; nothing when already editing
  // or when the rows are closed.
  void StartEditing();
  // Posts a pending edit of the row under the cursor and makes that row the
  // current plant; with `renameRoot` the root device row (DspCodice 1) of that
  // plant takes the row's description as well. False, after reporting the
  // error, when the row cannot be stored or its plant cannot be used here
  // (a code beyond 32 bits, refused by name).
  bool SavePlantRecord(bool renameRoot);

  // The commands of the window's buttons. Each ends in browse mode (except a
  // new plant, which leaves the row in edit mode for its name) and reports
  // what fails.
  void Post();  // "&Ok"
  // "&Cancel"; a new plant that never got its name is removed again.
  void Cancel();
  void ChangePassword();
  void NewPlant();
  void DeletePlant();
  void EditNotes();
  void CopyPlant();
  void ExportPlant();
  void ImportPlant();
  void ImportSample();

  // Called after every change of mode or of the current row, so that the
  // window can refresh its controls; may be empty.
  std::function<void()> OnChange;

 private:
  // Reads the rows again (opens them when a rollback closed them).
  void RefreshRows();
  // Moves the rows to the plant of `code`; false when there is no such row.
  bool LocatePlant(int code);
  // The row under the cursor as the current plant; code 0 and an empty name
  // when the rows are empty, and when the row's code is beyond what the
  // program works with: the refusal, naming the plant, is then the result
  // ("" otherwise).
  std::string MakeCursorRowCurrent();
  // The code of the row under the cursor. Throws EDatabaseError naming the
  // plant when the code is beyond what the program works with.
  int CursorPlantCode();
  // Imports `archive` (the import and sample commands).
  void ImportArchive(const std::string& archive);
  // Shows `what` followed by the error's text as an error box.
  void ReportError(const std::string& what, const std::string& error);
  void Changed();

  TShellState& shell_;
  TDatabase& database_;
  TPlantListServices& services_;
  std::unique_ptr<TDatMdlPlants> module_;
  TPlantListControls controls_;
  int requestedPlantCode_ = 0;
  // The plant "&New project" made, until its name is stored; 0 when none.
  int unnamedPlant_ = 0;
  // The current plant before "&New project", current again when it is cancelled.
  int plantBeforeNew_ = 0;
};
