// The plant notes: one plain text file per plant in the database folder
// ("PlantNotes<code>.txt"), read and written whole, and the dialog in which
// the user edits the current plant's notes. GUI thread only for the dialog.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "corvida/shell/LocalizableForm.h"
#include "corvida/shell/PlantNotesFile.h"

class TDatabase;
class wxButton;
class wxTextCtrl;

// What "&Exit" of the notes editor does with the notes `typed` when the
// file held `loaded`: unchanged notes close at once; changed ones ask the
// user whether to save them ("Yes" Save, "No" Close without writing,
// "Cancel" Stay in the editor).
enum class TNotesExit { Close, Save, Stay };
TNotesExit NotesExitChoice(const std::string& loaded, const std::string& typed);

// The notes editor of one plant: loads the plant's notes file when shown,
// "&Save" writes it and closes with wxID_OK, "&Exit" (Escape, the close
// box) closes without writing, after asking whether to save changed notes.
// The file is the plant's in the folder of the database the plant is read
// from, whatever folder the settings name meanwhile. A file that cannot be
// read or written is reported in an error box; a failed save keeps the
// dialog open with the text typed.
class TDlgEditNotes : public TLocalizableForm<wxDialog> {
 public:
  // Edits the notes of plant `plantCode` of the database `database` (file
  // PlantNotesFileName(database's folder, code)), saved by SavePlantNotesOf.
  TDlgEditNotes(wxWindow* parent, TDatabase& database, int plantCode);
  // The same on the program's plant database (DatMdlMain); throws
  // std::runtime_error when there is none.
  TDlgEditNotes(wxWindow* parent, int plantCode);

  const std::string& NotesFile() const { return path_; }
  // Writes the memo to the notes file; false (reported) when it fails.
  bool Save();
  // "&Exit": see NotesExitChoice; the dialog closes with wxID_OK when the
  // notes were saved, wxID_CANCEL when they were not.
  void Exit();

  wxTextCtrl* Memo;
  wxButton* BtnSave;
  wxButton* BtnExit;

 private:
  void Finish(int result);

  TDatabase& database_;
  std::string path_;
  // The notes as the file held them.
  std::string loaded_;
};

// The notes editor while one exists; null otherwise.
extern TDlgEditNotes* DlgEditNotes;
