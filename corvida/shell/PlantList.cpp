// The plant list's decisions and commands; see PlantList.h.
#include "corvida/shell/PlantList.h"

#include <exception>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "corvida/plant/PlantChanges.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/ProjectArchive.h"
#include "corvida/plant/ShellState.h"
#include "platform/Logger.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/Translation.h"

namespace fs = std::filesystem;

namespace {

// The width of a device description (DspDescrizione), the tree root's text.
constexpr std::size_t kRootNameWidth = 16;

constexpr char kRecordNotFound[] = "Plant record not found on Impianti.db";
constexpr char kEmptyName[] = "The project description cannot be empty";

// Only spaces and tabs count as blank. An empty name gives npos as well and is blank; " \tA" finds
// "A" at position 2 and is not.
bool IsBlankName(const std::string& name) { return name.find_first_not_of(" \t") == std::string::npos; }

// The login mode in which plants are neither created nor deleted.
constexpr int kMaintenanceMode = 2;

// Fills the "%s" of `format` (a format checked by TranslateFormat) with
// `values`, in order; "%%" stands for "%". No value is ever read as a format.
std::string FormatWithText(const std::string& format, std::initializer_list<std::string> values) {
  // The format is read once from left to right and the values go straight to the result, so a "%s"
  // inside a plant name is copied and never filled. "Export '%s' to ..." with the value "50%s"
  // gives "Export '50%s' to ...".
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      // With more "%s" than values, the surplus ones fall through to the plain copy below: first
      // the "%", then the "s" in the next turn, so nothing is read past the last value.
      if (format[i + 1] == 's' && value != values.end()) {
        out += *value++;
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// A query on `database` (by its name and session), for one statement.
void BindQuery(TQuery& query, TDatabase& database, const std::string& sql) {
  query.SetDatabaseName(database.DatabaseName());
  query.SetSessionName(database.GetSession().SessionName());
  query.SetSQL(sql);
}

// A file name made of a plant name: path separators become "_".
std::string ArchiveFileName(const std::string& plantName) {
  // "Villa/2" becomes "Villa_2.tar". A separator left in the name would be read as a folder when
  // ChooseSaveFile joins folder and name, and the proposed file would lie elsewhere.
  std::string name = plantName + ".tar";
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Services through the message seam.

void TPlantListServices::EnableToolBar(bool) {}

bool TPlantListServices::AskValue(const std::string& caption, const std::string& prompt, std::string& value) {
  return PromptText(caption, prompt, value);
}

bool TPlantListServices::ChooseSaveFile(const std::string& title, const std::string& fileName,
                                        const std::string& folder, std::string& file) {
  file = (fs::path(folder) / fileName).string();
  return PromptText(title, Translate("File"), file);
}

bool TPlantListServices::ChooseOpenFile(const std::string& title, const std::string& folder,
                                        std::string& file) {
  file = folder;
  return PromptText(title, Translate("File"), file);
}

bool TPlantListServices::ChooseSample(std::string& path) {
  return PromptText(Translate("Load project sample"), Translate("File"), path);
}

bool TPlantListServices::AskNewPassword(const std::string&, std::string& password) {
  password.clear();
  return PromptText(Translate("Password"), Translate("New password"), password);
}

void TPlantListServices::EditNotes() {}

// ---------------------------------------------------------------------------

TPlantList::TPlantList(TShellState& shell, TDatabase& database, TPlantListServices& services)
    : shell_(shell), database_(database), services_(services) {
  // Both lambdas hold a reference to the shell, so the data module gets the login mode and plant
  // kind of the moment it asks, not those at construction; the shell must therefore outlive the
  // list.
  module_ = std::make_unique<TDatMdlPlants>([&shell] { return static_cast<int>(shell.LoginMode()); },
                                            [&shell] { return shell.PlantKind(); });
  module_->TblImpianti.SetDatabaseName(database.DatabaseName());
  module_->TblImpianti.SetSessionName(database.GetSession().SessionName());
}

TPlantList::~TPlantList() {
  // A destructor that lets an exception out ends the program, so the error of a failed close stops
  // here.
  try {
    ChiudiDataSet();
  } catch (const std::exception&) {
    // Closing a table only fails on a broken database; nothing is lost.
  }
}

void TPlantList::ApriDataSet() {
  if (!Rows().Active()) Rows().Open();
}

void TPlantList::ChiudiDataSet() {
  if (Rows().Active()) Rows().Close();
}

void TPlantList::RefreshRows() {
  // Undone changes may have closed the rows: they are opened again.
  if (Rows().Active())
    Rows().Refresh();
  else
    Rows().Open();
}

void TPlantList::Changed() {
  if (OnChange) OnChange();
}

void TPlantList::ReportError(const std::string& what, const std::string& error) {
  ShowMessage(error.empty() ? what : what + ":\n" + error, {}, MsgIcon::Error, MsgButtons::Ok);
}

bool TPlantList::LocatePlant(int code) { return Rows().Locate("ImpCodice", {TValue(code)}); }

std::string TPlantList::MakeCursorRowCurrent() {
  if (!Rows().Active() || Rows().IsEmpty()) {
    shell_.SetCurrentPlant(0, {});
    return {};
  }
  try {
    // Both arguments are worked out before the call, so a code that CursorPlantCode refuses leaves
    // the shell untouched until the handler sets code 0. Only EDatabaseError becomes a result
    // text; other exceptions go on to the caller.
    shell_.SetCurrentPlant(CursorPlantCode(), Rows().FieldByName("ImpDescrizione").AsString());
    return {};
  } catch (const EDatabaseError& refusal) {
    // No other plant is taken for it: none is current.
    shell_.SetCurrentPlant(0, {});
    return refusal.what();
  }
}

int TPlantList::CursorPlantCode() {
  // The field is read as a 64-bit number and checked before it is narrowed. Cut to a 32-bit int,
  // 4294967301 would become 5, and a delete or rename would hit plant 5.
  const long long code = Rows().FieldByName("ImpCodice").AsLargeInt();
  if (code < 0 || code > kLargestPlantCode) {
    // Never cut: a cut code is the code of another plant.
    throw EDatabaseError(
        FormatWithText(TranslateFormat("The plant \"%s\" has the number %s, which this program cannot use"),
                       {Rows().FieldByName("ImpDescrizione").AsString(), std::to_string(code)}));
  }
  return static_cast<int>(code);
}

void TPlantList::Show() {
  try {
    shell_.SetStatusText({});
    ApriDataSet();
    requestedPlantCode_ = shell_.PlantCode();
    {
      logger_t<log_sink_ods_t> log;
      log << "Requested plant " << requestedPlantCode_;
    }
    // Code 0 means that no plant is current, so the first row is taken. With another code
    // LocatePlant moves the cursor to its row; with empty rows it is not tried, and
    // MakeCursorRowCurrent then sets code 0.
    if (requestedPlantCode_ == 0 && !Rows().IsEmpty()) {
      // The first row; one the program cannot use makes no plant current.
      Rows().First();
      MakeCursorRowCurrent();
      requestedPlantCode_ = shell_.PlantCode();
    } else if (Rows().IsEmpty() || LocatePlant(requestedPlantCode_)) {
      MakeCursorRowCurrent();
    } else {
      ShowMessage(Translate(kRecordNotFound));
    }
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot open the plant list"), e.what());
  }
  SetFormOnBrowse();
}

// The controls are worked out from the shell's login mode, plant code and connection, so callers
// set the current plant first. With plant 7 current in maintenance mode, copying and exporting are
// on while creating and deleting are off.
void TPlantList::SetFormOnBrowse() {
  const bool designing = shell_.LoginMode() != kMaintenanceMode;
  const bool hasPlant = shell_.PlantCode() != 0;
  controls_ = TPlantListControls{};
  controls_.ToolBar = true;
  controls_.NewPlant = designing;
  controls_.DeletePlant = designing;
  controls_.CopyPlant = hasPlant;
  controls_.ProjectInformation = hasPlant;
  controls_.ExportPlant = controls_.ImportPlant = controls_.Samples = true;
  controls_.Post = controls_.Cancel = false;
  controls_.ChangePassword = shell_.PlantConnected();
  controls_.Editing = false;
  services_.EnableToolBar(true);
  Changed();
}

void TPlantList::SetFormOnEdit() {
  // Kept aside because the reset in the next line sets it to false; without it the description
  // group would be off just while the description is being edited.
  const bool information = controls_.ProjectInformation;
  controls_ = TPlantListControls{};
  controls_.ToolBar = false;
  controls_.NewPlant = controls_.DeletePlant = controls_.CopyPlant = false;
  controls_.ExportPlant = controls_.ImportPlant = controls_.Samples = false;
  controls_.ProjectInformation = information;
  controls_.Post = controls_.Cancel = true;
  controls_.ChangePassword = shell_.PlantConnected();
  controls_.Editing = true;
  services_.EnableToolBar(false);
  Changed();
}

void TPlantList::StartEditing() {
  if (controls_.Post || !module_ || !Rows().Active() || Rows().IsEmpty()) return;
  services_.EnableToolBar(false);
  try {
    // A row already in edit or insert state is left as it is and only the controls change. If Edit
    // throws, SetFormOnBrowse turns the tool bar on again.
    if (Rows().State() == dsBrowse) Rows().Edit();
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot edit the plant record"), e.what());
    SetFormOnBrowse();
    return;
  }
  SetFormOnEdit();
}

// Order matters: the row is posted, then the root device is renamed from the stored name, and last
// the row becomes the shell's current plant. Commands that work on the current plant call it first
// with `renameRoot` false, so that code and name in the shell are those of the row under the
// cursor.
bool TPlantList::SavePlantRecord(bool renameRoot) {
  try {
    // Without open rows there is no row under the cursor: the current plant
    // stays as it is.
    if (!Rows().Active()) return true;
    if (Rows().State() == dsEdit || Rows().State() == dsInsert) {
      // A plant is known by its name: a row without one stays in edit mode.
      if (IsBlankName(Rows().FieldByName("ImpDescrizione").AsString())) {
        ShowMessage(Translate(kEmptyName), {}, MsgIcon::Error);
        return false;
      }
      Rows().Post();
      // The plant has a name now, so a later Cancel must not remove it.
      unnamedPlant_ = 0;
    }
    if (renameRoot && !Rows().IsEmpty()) {
      TQuery rename;
      BindQuery(rename, database_,
                "UPDATE Dispositivi SET DspDescrizione = :name WHERE ImpCodice = :code AND DspCodice = 1");
      // The root is a device: its description holds 16 characters, and the
      // installer is told when the plant's name is longer.
      const std::string name = Rows().FieldByName("ImpDescrizione").AsString();
      // "Residenza Bellavista" has 20 characters, so the root gets "Residenza Bellav"; a name of
      // 16 or fewer is taken whole, as substr stops at the end.
      const std::string rootName = name.substr(0, kRootNameWidth);
      rename.ParamByName("name").SetAsString(rootName);
      rename.ParamByName("code").SetAsInteger(CursorPlantCode());
      rename.ExecSQL();
      // Without an updated row no root device was renamed, and the notice about the shortened name
      // would be wrong.
      if (rootName.size() < name.size() && rename.RowsAffected() > 0) {
        ShowMessage(
            Translate("The plant tree's first device keeps the first 16 characters of the plant's name") +
                ":\n\"" + rootName + "\"",
            {}, MsgIcon::Information);
      }
    }
    // A refusal at this point makes the result false although the row is stored: the shell has no
    // current plant then, and the calling command must stop.
    const std::string refusal = MakeCursorRowCurrent();
    if (!refusal.empty()) {
      ShowMessage(refusal, {}, MsgIcon::Error, MsgButtons::Ok);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot store the plant record"), e.what());
    return false;
  }
}

void TPlantList::Post() {
  if (!controls_.Post) return;
  // A refused row (a bad telephone number) stays in edit mode to be mended
  // or cancelled.
  if (SavePlantRecord(true)) SetFormOnBrowse();
}

void TPlantList::Cancel() {
  if (!controls_.Cancel) return;
  try {
    // Undoes only what was typed; the row of a new plant is already in the database, as
    // CreatePlant wrote it, and needs the DELETE below.
    if (Rows().Active() && (Rows().State() == dsEdit || Rows().State() == dsInsert)) Rows().Cancel();
    // A new plant that never got its name goes again.
    if (unnamedPlant_ != 0) {
      TQuery remove;
      // The name test in the statement protects a plant that has been given a name meanwhile:
      // COALESCE turns a NULL name into '' and TRIM reduces one made of spaces to '', and just
      // such rows match.
      BindQuery(remove, database_,
                "DELETE FROM Impianti WHERE ImpCodice = :code AND TRIM(COALESCE(ImpDescrizione, '')) = ''");
      remove.ParamByName("code").SetAsInteger(unnamedPlant_);
      remove.ExecSQL();
      unnamedPlant_ = 0;
      Rows().Refresh();
      LocatePlant(plantBeforeNew_);
      MakeCursorRowCurrent();
    }
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot cancel the changes"), e.what());
  }
  SetFormOnBrowse();
}

void TPlantList::ChangePassword() {
  try {
    if (!Rows().Active() || Rows().IsEmpty()) return;
    std::string password;
    if (!services_.AskNewPassword(Rows().FieldByName("ImpPassword").AsString(), password)) return;
    // With an edit already open StartEditing changes nothing, and Post stores the typed fields
    // together with the password. Post also applies its name check, so a row without a name stays
    // in edit mode with the new password pending.
    StartEditing();
    Rows().FieldByName("ImpPassword").SetAsString(password);
    Post();
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot change the password"), e.what());
  }
}

void TPlantList::NewPlant() {
  if (!controls_.NewPlant) return;
  plantBeforeNew_ = shell_.PlantCode();
  try {
    ApriDataSet();
    // The row is written at once, with an empty name, and then edited like an existing one;
    // unnamedPlant_ marks it until SavePlantRecord stores a name.
    const int code = CreatePlant(database_, shell_.PlantKind(), {});
    shell_.SetCurrentPlant(code, {});
    Rows().Refresh();
    if (!LocatePlant(code)) ShowMessage(Translate(kRecordNotFound));
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot create the project"), e.what());
    SetFormOnBrowse();
    return;
  }
  // Worked out again with the new plant current. If the list was empty before, ProjectInformation
  // was false, and SetFormOnEdit would only carry that value over.
  SetFormOnBrowse();
  unnamedPlant_ = shell_.PlantCode();
  controls_.ProjectInformation = shell_.PlantCode() != 0;
  StartEditing();
}

void TPlantList::DeletePlant() {
  if (!controls_.DeletePlant) return;
  // This makes the row under the cursor the shell's plant, so the code and name in the question
  // belong to the row the user sees selected.
  if (!SavePlantRecord(false)) return;
  const int code = shell_.PlantCode();
  if (code == 0) return;
  // The box names the plant it deletes.
  const std::string question = Translate("Delete current project ?") + "\n\n" + shell_.PlantName() + " (" +
                               Translate("Number") + " " + std::to_string(code) + ")";
  if (ShowMessage(question, {}, MsgIcon::Question, MsgButtons::YesNo) != mrYes) return;
  THourglass hourglass(shell_);
  try {
    DeletePlantWithNotes(database_, code);
    RefreshRows();
    // The deleted plant must not stay current; the row now under the cursor takes its place, or
    // none when the list is empty.
    MakeCursorRowCurrent();
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot delete the project"), e.what());
    try {
      RefreshRows();
    } catch (const std::exception&) {
      // The error above has been reported already.
    }
  }
  SetFormOnBrowse();
}

void TPlantList::EditNotes() {
  if (!SavePlantRecord(false)) return;
  try {
    services_.EditNotes();
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot edit the project notes"), e.what());
  }
}

void TPlantList::CopyPlant() {
  if (!controls_.CopyPlant) return;
  if (!SavePlantRecord(false)) return;
  std::string name;
  if (!services_.AskValue(Translate("Project copy"), Translate("Insert new project name"), name)) return;
  if (IsBlankName(name)) {
    ShowMessage(Translate(kEmptyName), {}, MsgIcon::Error);
    return;
  }
  THourglass hourglass(shell_);
  // Remembered because SetCurrentPlant moves the shell to the copy; if a later step fails, the
  // cursor goes back to this plant.
  const int source = shell_.PlantCode();
  try {
    // The new plant row and its copied rows are one change: no half copy stays.
    const int code = CopyPlantAs(database_, source, name, shell_.PlantKind());
    shell_.SetCurrentPlant(code, name);
    RefreshRows();
    if (!LocatePlant(code)) ShowMessage(Translate(kRecordNotFound));
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot copy the project"), e.what());
    try {
      RefreshRows();
      LocatePlant(source);
    } catch (const std::exception&) {
      // The error above has been reported already.
    }
  }
  SetFormOnBrowse();
}

void TPlantList::ExportPlant() {
  // SetFormOnEdit turns this control off, so the command starts in browse mode, and the early
  // returns below can leave the mode as it is.
  if (!controls_.ExportPlant) return;
  if (!SavePlantRecord(false)) return;
  const int code = shell_.PlantCode();
  const std::string name = shell_.PlantName();
  const std::string folder = database_.Folder();
  std::string file;
  try {
    if (!services_.ChooseSaveFile(FormatWithText(TranslateFormat("Export '%s' to ..."), {name}),
                                  ArchiveFileName(name), folder, file))
      return;
    std::error_code ec;
    if (fs::exists(file, ec) &&
        ShowMessage(Translate("File") + " " + file + " " + Translate("already exists") + ". " +
                        Translate("Overwrite?"),
                    Translate("Warning"), MsgIcon::Question, MsgButtons::YesNo) != mrYes)
      return;
    std::string error;
    bool done;
    {
      // The inner block ends the hourglass before the result box waits for the user.
      THourglass hourglass(shell_);
      done = ExportProject(folder, file, code, name, &error);
    }
    if (done)
      ShowMessage(Translate(" Done "), {}, MsgIcon::Information, MsgButtons::Ok);
    else
      ShowMessage(Translate(" FAIL! ") + " (" + error + ")", {}, MsgIcon::Error, MsgButtons::Ok);
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot export the project"), e.what());
  }
  SetFormOnBrowse();
}

void TPlantList::ImportPlant() {
  if (!controls_.ImportPlant) return;
  std::string file;
  try {
    if (!services_.ChooseOpenFile(Translate("Import from ..."), database_.Folder(), file)) return;
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot import the project"), e.what());
    return;
  }
  ImportArchive(file);
}

void TPlantList::ImportSample() {
  if (!controls_.Samples) return;
  std::string path;
  try {
    if (!services_.ChooseSample(path)) return;
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot import the project"), e.what());
    return;
  }
  ImportArchive(path);
}

void TPlantList::ImportArchive(const std::string& archive) {
  // If the rows were closed, this method opens them for its search and closes them again at the
  // end; open rows stay open.
  const bool wasOpen = Rows().Active();
  // Stays true until ImportProject succeeds, so a file without a project name and an exception
  // both end in the " FAIL! " box.
  bool failed = true;
  std::string message, rowsError;
  try {
    const std::string name = GetArchiveProjectName(archive);
    if (name.empty()) {
      message = Translate("The file is not a project archive");
    } else {
      ApriDataSet();
      // -1 means not chosen yet, and no row can give it, as CursorPlantCode refuses negative
      // codes. If "Villa" exists with code 3, Yes imports into 3; No takes a code from
      // NextPlantCode instead.
      int code = -1;
      if (Rows().Locate("ImpDescrizione", {TValue(name)})) {
        const std::string question = FormatWithText(
            TranslateFormat("WARNING:\nProject '%s' already exists.\nDo you want to replace it ?"), {name});
        if (ShowMessage(question, {}, MsgIcon::Question, MsgButtons::YesNo) == mrYes)
          code = CursorPlantCode();
      }
      if (code < 0) code = NextPlantCode(database_);
      THourglass hourglass(shell_);
      // The import removes what the code held in its own transaction, so a
      // failed import leaves a replaced plant as it was.
      TProjectImportOptions options;
      options.PlantKind = shell_.PlantKind();
      options.ReplacePlant = true;
      failed = !ImportProject(database_.Folder(), archive, code, message, options);
      // The import's own reason is the one shown; the rows are read again
      // after it whatever it did.
      try {
        RefreshRows();
        if (!failed) {
          shell_.SetCurrentPlant(code, name);
          LocatePlant(code);
        }
      } catch (const std::exception& e) {
        // Kept apart from `message`, so an import that worked still shows " Done ", followed by
        // the list error.
        rowsError = e.what();
      }
    }
  } catch (const std::exception& e) {
    failed = true;
    message = e.what();
  }
  SetFormOnBrowse();
  if (failed)
    ShowMessage(Translate(" FAIL! ") + " (" + message + ")", {}, MsgIcon::Error, MsgButtons::Ok);
  else
    ShowMessage(Translate(" Done "), {}, MsgIcon::Information, MsgButtons::Ok);
  if (!rowsError.empty()) ReportError(Translate("Cannot open the plant list"), rowsError);
  try {
    if (!wasOpen) ChiudiDataSet();
  } catch (const std::exception& e) {
    ReportError(Translate("Cannot close the plant list"), e.what());
  }
}
