// What the database folder chooser decides, without its window: switching the
// program to a chosen folder that holds a database, offering to copy the
// current database into a folder that has none, creating a new database from
// the empty-database archive (asking first when the folder already holds
// one), making a new folder, and the arrangement of the dialog's buttons.
// Whatever it needs of the main window and the data module goes through
// TDatabaseFolderActions, so tests run it on temporary folders.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class TShellState;

// The chooser's reach into the rest of the program.
struct TDatabaseFolderActions {
  // The main window closes and releases its child window.
  std::function<void()> CloseChild;
  // The folder the plant database is bound to now.
  std::function<std::string()> DatabasePath;
  // Disconnects the plant database, binds it to `folder` and connects it;
  // throws when it cannot connect.
  std::function<void(const std::string& folder)> ConnectDatabase;
  // Makes `code`/`name` the current plant.
  std::function<void(int code, const std::string& name)> SetCurrentPlant;
  // The main window's "&Sites" command.
  std::function<void()> ShowSites;
  // Hourglass (true) or default cursor (false).
  std::function<void(bool hourglass)> SetHourglass;
};

// The actions on the program's own plant database (DatMdlMain's database) and
// `shell`; `closeChild` and `showSites` are the main window's.
TDatabaseFolderActions PlantDatabaseActions(TShellState& shell, std::function<void()> closeChild,
                                            std::function<void()> showSites);

// The messages of the chooser (English; shown translated).
inline constexpr char kIncorrectDirectoryMessage[] = "Incorrect directory, chose another one";
inline constexpr char kCopyQuestion[] = "Copy all .db file into new selected directory?";
inline constexpr char kCopyFailedMessage[] = "Data base copy failed";
inline constexpr char kConnectionFailedMessage[] =
    "The connection to database is impossible, check the database's path";
inline constexpr char kOverwriteQuestion[] =
    "The selected folder already holds a database. Replace it with an empty one?";
inline constexpr char kNewFolderPrompt[] = "New folder name";
inline constexpr char kNewFolderFailed[] = " FAIL! ";

// The modal result of TDatabaseFolderChooser::FinishCreate when the empty
// database could not be restored.
inline constexpr int kCreateRestoreFailed = 3;

// The left edges of the buttons "&Ok", "&Exit" and, with `count` 3, "&New
// folder": each `buttonWidth` wide and 10 pixels apart, the group centred in
// a panel `panelWidth` wide, "&Ok" rightmost.
std::vector<int> ArrangeButtonLefts(int panelWidth, int buttonWidth, int count);

class TDatabaseFolderChooser {
 public:
  explicit TDatabaseFolderChooser(TDatabaseFolderActions actions) : actions_(std::move(actions)) {}

  // The dialog is shown: remembers the folder of the database open
  // (DatabasePath; the setting "DirectoryDB" while none is open) as the
  // previous folder and returns it (the folder the directory list starts
  // at).
  std::string Begin(bool createMode);
  bool CreateMode() const { return createMode_; }
  const std::string& PreviousFolder() const { return previousFolder_; }

  // "&Ok" in select mode on `folder`. When the folder holds a database the
  // program switches to it ("DirectoryDB" written first); otherwise, when the
  // current database is sound, the user is asked whether to copy it there,
  // and on Yes it is copied and the program switches to it and shows the
  // plant list; otherwise the message kIncorrectDirectoryMessage. True when
  // the dialog closes with OK (a failed connection is reported and still
  // closes); false when it stays open.
  bool ConfirmSelect(const std::string& folder);

  // "&Ok" in create mode on `folder`: true (close with OK) unless the folder
  // already holds a database file and the user declines to replace it.
  bool ConfirmCreate(const std::string& folder);

  // After the create-mode dialog closed with OK on `folder`: restores the
  // archive `archive` there; on success switches the program to the folder
  // (on a failure to connect the previous folder is connected again) and
  // shows the plant list, result 1 (a failure to connect is reported with
  // kConnectionFailedMessage). A restore in place whose last step failed
  // is a success, told first as "Done, but" with what is left to do. When
  // the restore fails: the message kCopyFailedMessage and result
  // kCreateRestoreFailed, with the database and settings unchanged.
  int FinishCreate(const std::string& folder, const std::string& archive);

  // Copies the database file of the folder the plant database is bound to
  // into `folder`, overwriting a file there (a copy in place whose last step
  // failed is told as "Done, but"). False after the message
  // kCopyFailedMessage.
  bool CopyTables(const std::string& folder);

  // "&New folder": asks for a name (kNewFolderPrompt) and makes
  // `parent`/name with every missing parent. The made folder, or empty when
  // the user cancelled or the folder could not be made (reported with
  // kNewFolderFailed in an error box).
  std::string MakeNewFolder(const std::string& parent);

 private:
  // Writes "DirectoryDB", connects `folder` and makes plant 0 current; the
  // connection failure message when that throws. True when it connected.
  bool SwitchTo(const std::string& folder, bool showSites);

  TDatabaseFolderActions actions_;
  bool createMode_ = false;
  std::string previousFolder_;
};
