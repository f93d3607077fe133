// The rules of the database folder chooser.
#include "corvida/shell/DatabaseFolderChooser.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/ShellState.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/FolderLock.h"

namespace fs = std::filesystem;

// Lets the user point the program at another plant database folder, by switching to one that holds
// a database, copying the current database there, or filling it from an archive. The chooser
// decides and reports; closing windows, connecting and changing the cursor go through the
// callbacks, which are bound here to the global data module and the shell. The select path tests
// the folder, copies if agreed and then switches, while the create path asks first and does its
// work once the dialog has closed. The shell is captured by reference, so it must outlive the
// returned actions.
TDatabaseFolderActions PlantDatabaseActions(TShellState& shell, std::function<void()> closeChild,
                                            std::function<void()> showSites) {
  TDatabaseFolderActions actions;
  actions.CloseChild = std::move(closeChild);
  // The data module is looked up on every call, not captured. Without one the path is empty, which
  // sends Begin to the stored setting.
  actions.DatabasePath = [] { return DatMdlMain ? DatMdlMain->DB.Folder() : std::string(); };
  actions.ConnectDatabase = [](const std::string& folder) {
    // Thrown so that a missing data module takes the same route as a failed connection, the
    // handlers in SwitchTo and FinishCreate.
    if (!DatMdlMain) throw std::runtime_error("no plant database");
    DatMdlMain->DB.Close();
    DatMdlMain->DB.SetFolder(folder);
    DatMdlMain->DB.Open();
    TellReadOnlyDatabase(DatMdlMain->DB);
  };
  actions.SetCurrentPlant = [&shell](int code, const std::string& name) {
    shell.SetCurrentPlant(code, name);
  };
  actions.ShowSites = std::move(showSites);
  actions.SetHourglass = [&shell](bool hourglass) { shell.SetHourglassCursor(hourglass); };
  return actions;
}

std::vector<int> ArrangeButtonLefts(int panelWidth, int buttonWidth, int count) {
  std::vector<int> lefts;
  const int step = buttonWidth + 10;
  // The first edge is the rightmost one, and the loop steps leftwards. The + 10 takes back the gap
  // counted after the last button. With a panel of 400, a width of 80 and 3 buttons, step is 90,
  // the margin (400 - 270 + 10) / 2 = 70, and the edges are 250, 160 and 70.
  int left = panelWidth - buttonWidth - (panelWidth - count * step + 10) / 2;
  for (int i = 0; i < count; ++i, left -= step) lefts.push_back(left);
  return lefts;
}

namespace {
template <class F, class... A>
void Call(const F& f, A&&... args) {
  // An action left unset is skipped. ConnectDatabase is called directly instead, so it has to be
  // set.
  if (f) f(std::forward<A>(args)...);
}
}  // namespace

std::string TDatabaseFolderChooser::Begin(bool createMode) {
  createMode_ = createMode;
  // The folder of the database open, not the setting another program may
  // have changed meanwhile; the setting only while none is open.
  previousFolder_ = actions_.DatabasePath ? actions_.DatabasePath() : std::string();
  if (previousFolder_.empty()) previousFolder_ = ReadIniString("DirectoryDB");
  return previousFolder_;
}

bool TDatabaseFolderChooser::SwitchTo(const std::string& folder, bool showSites) {
  Call(actions_.CloseChild);
  std::string error;
  // A setting that cannot be written is reported but does not stop the switch. It is written
  // before the connection is tried, so it keeps the new folder even if connecting fails.
  if (!WriteIniString("DirectoryDB", folder, &error)) ShowMessage(error, {}, MsgIcon::Error);
  try {
    actions_.ConnectDatabase(folder);
    Call(actions_.SetCurrentPlant, 0, std::string());
    if (showSites) Call(actions_.ShowSites);
    return true;
  } catch (const std::exception& e) {
    DebugOutput((std::string("Database connection failed: ") + e.what()).c_str());
    Call(actions_.SetHourglass, false);
    ShowMessage(Translate(kConnectionFailedMessage) + "\n" + e.what(), {}, MsgIcon::Error);
    // Reached also when SetCurrentPlant or ShowSites throws, not just the connection itself.
    return false;
  } catch (...) {
  }
  Call(actions_.SetHourglass, false);
  ShowMessage(Translate(kConnectionFailedMessage), {}, MsgIcon::Error);
  return false;
}

bool TDatabaseFolderChooser::ConfirmSelect(const std::string& folder) {
  Call(actions_.SetHourglass, true);
  bool close = false;
  std::string unsettled;
  // The order of the tests matters: copying is offered only after the folder proved to have no
  // usable database, no unsettled state and no other program holding it.
  if (CheckPath(folder, nullptr, &unsettled)) {
    SwitchTo(folder, false);
    close = true;
  } else if (!unsettled.empty()) {
    // Not missing, not damaged: nothing is copied over what it still holds.
    Call(actions_.SetHourglass, false);
    ShowMessage(unsettled, {}, MsgIcon::Error);
  } else if (const TFolderLock holder(folder, false); holder.HeldByAnother()) {
    // Another program has that folder's database: it is in use, not damaged,
    // and nothing is copied over it.
    Call(actions_.SetHourglass, false);
    ShowMessage(DatabaseInUseText(folder, holder.HolderProcess(), holder.HolderHost()), {}, MsgIcon::Error);
  } else if (CheckPath(actions_.DatabasePath())) {
    Call(actions_.SetHourglass, false);
    if (ShowMessage(Translate(kCopyQuestion), {}, MsgIcon::Question, MsgButtons::YesNo) == mrYes) {
      Call(actions_.SetHourglass, true);
      if (CopyTables(folder)) {
        SwitchTo(folder, true);
        close = true;
      }
    }
  } else {
    Call(actions_.SetHourglass, false);
    ShowMessage(Translate(kIncorrectDirectoryMessage), {}, MsgIcon::Error);
  }
  Call(actions_.SetHourglass, false);
  return close;
}

bool TDatabaseFolderChooser::ConfirmCreate(const std::string& folder) {
  std::error_code ec;
  // A check that fails counts as no file, because exists then returns false and puts the error in
  // ec instead of throwing.
  if (!fs::exists(DatabaseFilePath(folder), ec)) return true;
  return ShowMessage(Translate(kOverwriteQuestion), {}, MsgIcon::Question, MsgButtons::YesNo) == mrYes;
}

int TDatabaseFolderChooser::FinishCreate(const std::string& folder, const std::string& archive) {
  Call(actions_.SetHourglass, true);
  // Read before anything is rebound, since after ConnectDatabase the path would already be the new
  // folder.
  const std::string previousPath = actions_.DatabasePath ? actions_.DatabasePath() : std::string();
  std::string error, setAside, leftToDo;
  const bool extracted = ExtractDatabaseArchive(archive, folder, &error, &setAside, &leftToDo);
  if (!setAside.empty()) ShowMessage(NotesSetAsideText(folder, setAside), {}, MsgIcon::Information);
  // In place with a step after it failed: the new database is the folder's
  // now, and the program goes on with it.
  if (!leftToDo.empty()) ShowMessage(DoneButText(leftToDo), {}, MsgIcon::Warning);
  if (!extracted) {
    DebugOutput(("Empty database not restored: " + error).c_str());
    Call(actions_.SetHourglass, false);
    ShowMessage(Translate(kCopyFailedMessage) + "\n" + error, {}, MsgIcon::Error);
    // Leaves before the child window is closed or the database rebound, so the user carries on
    // where he was.
    return kCreateRestoreFailed;
  }
  Call(actions_.CloseChild);
  try {
    actions_.ConnectDatabase(folder);
    Call(actions_.SetCurrentPlant, 0, std::string());
    // Unlike SwitchTo, the setting is written only after the connection succeeded, so a failure
    // leaves it on the old folder.
    if (!WriteIniString("DirectoryDB", folder, &error)) ShowMessage(error, {}, MsgIcon::Error);
  } catch (...) {
    // A second failure is swallowed so that the message below still appears and the plant list is
    // still shown.
    try {
      actions_.ConnectDatabase(previousPath);
    } catch (...) {
    }
    Call(actions_.SetHourglass, false);
    ShowMessage(Translate(kConnectionFailedMessage), {}, MsgIcon::Error);
  }
  Call(actions_.ShowSites);
  Call(actions_.SetHourglass, false);
  return mrOk;
}

bool TDatabaseFolderChooser::CopyTables(const std::string& folder) {
  std::string error, setAside, leftToDo;
  const bool copied = CopyDatabaseFile(actions_.DatabasePath(), folder, error, &setAside, &leftToDo);
  // Notes that were in the folder are the installer's: he is told where
  // they went, whether the copy went through or not.
  if (!setAside.empty()) ShowMessage(NotesSetAsideText(folder, setAside), {}, MsgIcon::Information);
  if (!leftToDo.empty()) ShowMessage(DoneButText(leftToDo), {}, MsgIcon::Warning);
  if (copied) return true;
  DebugOutput(("Database copy to " + folder + " failed: " + error).c_str());
  // The hourglass is taken off only on failure, ahead of the message; after a copy that worked
  // ConfirmSelect goes straight on to the switch.
  Call(actions_.SetHourglass, false);
  ShowMessage(Translate(kCopyFailedMessage) + "\n" + error, {}, MsgIcon::Error);
  return false;
}

std::string TDatabaseFolderChooser::MakeNewFolder(const std::string& parent) {
  std::string name;
  if (!PromptText({}, Translate(kNewFolderPrompt), name)) return {};
  const std::string path = NativePath(JoinPath(parent, name));
  std::error_code ec;
  fs::create_directories(path, ec);
  // The result is judged by ec and by what is on disk, not by the return value, which is false for
  // a folder that already existed. Such a folder is returned like a new one.
  if (ec || !fs::is_directory(path, ec)) {
    ShowMessage(Translate(kNewFolderFailed), {}, MsgIcon::Error);
    return {};
  }
  return path;
}
