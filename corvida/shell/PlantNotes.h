// The plant notes: one plain text file per plant in the database folder
// ("PlantNotes<code>.txt"), read and written whole, and the dialog in which
// the user edits the current plant's notes. GUI thread only for the dialog.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "corvida/shell/LocalizableForm.h"

class wxButton;
class wxTextCtrl;

// Reads the notes file `path` into `text`, its lines joined by "\n" (CR LF
// and LF line ends both read). A missing file gives true and an empty text.
// False, with `error` naming the file and the reason, when it cannot be read.
bool LoadPlantNotes(const std::string& path, std::string& text, std::string& error);

// Writes `text` (lines joined by "\n") to `path`, creating or replacing the
// file, each line ended by CR LF; an empty text makes an empty file. False,
// with `error` naming the file and the reason, when it cannot be written
// (the older file is then left as it was).
bool SavePlantNotes(const std::string& path, const std::string& text, std::string& error);

// The notes editor of one plant: loads the plant's notes file when shown,
// "&Save" writes it and closes with wxID_OK, "&Exit" closes without writing.
// A file that cannot be read or written is reported in an error box; a failed
// save keeps the dialog open with the text typed.
class TDlgEditNotes : public TLocalizableForm<wxDialog> {
 public:
  // Edits the notes of plant `plantCode` (file PlantNotesFileName(code)).
  TDlgEditNotes(wxWindow* parent, int plantCode);

  const std::string& NotesFile() const { return path_; }
  // Writes the memo to the notes file; false (reported) when it fails.
  bool Save();

  wxTextCtrl* Memo;
  wxButton* BtnSave;
  wxButton* BtnExit;

 private:
  std::string path_;
};

// The notes editor while one exists; null otherwise.
extern TDlgEditNotes* DlgEditNotes;
