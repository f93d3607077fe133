// Plant notes file and editor; see PlantNotes.h.
#include "corvida/shell/PlantNotes.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/ProjectArchive.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

namespace fs = std::filesystem;

TDlgEditNotes* DlgEditNotes = nullptr;

TNotesExit NotesExitChoice(const std::string& loaded, const std::string& typed) {
  // The comparison is exact, down to a single space; equal texts, two empty ones included, close
  // without a box.
  if (typed == loaded) return TNotesExit::Close;
  switch (ShowMessage(Translate("Save the changes to the notes?"), {}, MsgIcon::Question,
                      MsgButtons::YesNoCancel)) {
    case mrYes:
      return TNotesExit::Save;
    case mrNo:
      return TNotesExit::Close;
    // Cancel and any answer other than Yes or No keep the editor open, so typed text is not
    // dropped without a clear No.
    default:
      return TNotesExit::Stay;
  }
}

namespace {

TDatabase& PlantDatabaseOfTheProgram() {
  if (DatMdlMain == nullptr) throw std::runtime_error("no plant database is open");
  return DatMdlMain->DB;
}

}  // namespace

// The database is looked up while the arguments are worked out, so without one the exception comes
// before any window is built.
TDlgEditNotes::TDlgEditNotes(wxWindow* parent, int plantCode)
    : TDlgEditNotes(parent, PlantDatabaseOfTheProgram(), plantCode) {}

TDlgEditNotes::TDlgEditNotes(wxWindow* parent, TDatabase& database, int plantCode)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Notes", wxDefaultPosition, wxSize(560, 420),
                                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      database_(database),
      path_(PlantNotesFileName(database.Folder(), plantCode)) {
  Memo = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
  Memo->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
  BtnSave = new wxButton(this, wxID_ANY, "&Save");
  BtnExit = new wxButton(this, wxID_CANCEL, "&Exit");
  BtnSave->SetDefault();
  SetEscapeId(wxID_CANCEL);
  BtnSave->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Save()) Finish(wxID_OK);
  });
  // Escape presses "&Exit"; the close box asks the same.
  BtnExit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Exit(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A close that can be vetoed is handled here alone: without Skip the default handling does not
    // run, and the window stays open if the user picks Cancel. A close that cannot be refused is
    // passed on without a question.
    if (event.CanVeto()) {
      Exit();
    } else {
      event.Skip();
    }
  });
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer();
  row->Add(BtnSave, 0, wxALL, 5);
  row->Add(BtnExit, 0, wxALL, 5);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(Memo, 1, wxEXPAND | wxALL, 8);
  column->Add(row, 0, wxEXPAND | wxALL, 4);
  SetSizer(column);
  Centre(wxBOTH);

  std::string text, error;
  if (LoadPlantNotes(path_, text, error)) {
    Memo->ChangeValue(ToWx(text));
    // Read back from the memo because the control may change line ends: "a\r\nb" can come back as
    // "a\nb". Compared with the file's own text, untouched notes would then look changed at Exit.
    loaded_ = FromWx(Memo->GetValue());
  } else
    ShowMessage(Translate("Cannot read the notes") + ":\n" + error, {}, MsgIcon::Error, MsgButtons::Ok);
  Localize();
}

void TDlgEditNotes::Exit() {
  switch (NotesExitChoice(loaded_, FromWx(Memo->GetValue()))) {
    case TNotesExit::Close:
      Finish(wxID_CANCEL);
      break;
    case TNotesExit::Save:
      if (Save()) Finish(wxID_OK);
      break;
    case TNotesExit::Stay:
      break;
  }
}

void TDlgEditNotes::Finish(int result) {
  // EndModal is valid only while the dialog runs modally. Otherwise the result is kept as the
  // return code and the window is hidden, not destroyed.
  if (IsModal()) {
    EndModal(result);
  } else {
    SetReturnCode(result);
    Hide();
  }
}

bool TDlgEditNotes::Save() {
  std::string error;
  // A success neither closes the dialog nor updates loaded_; the "&Save" handler and Exit both
  // call Finish afterwards.
  if (SavePlantNotesOf(database_, path_, FromWx(Memo->GetValue()), error)) return true;
  ShowMessage(Translate("Cannot write the notes") + ":\n" + error, {}, MsgIcon::Error, MsgButtons::Ok);
  return false;
}
