#include "corvida/plant/DatabaseFolder.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantNotesChange.h"
#include "corvida/plant/TarFiles.h"
#include "corvida/plant/TemporaryFolder.h"
#include "platform/FileReplacement.h"
#include "platform/Logger.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/SystemError.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/data/FolderLock.h"
#include "platform/data/WriteFaults.h"

namespace fs = std::filesystem;

namespace {

using DebugLine = logger_t<log_sink_ods_t>;

constexpr const char* kTableList = "TabelleInDB";
constexpr const char* kTableListFile = "TabelleInDB.db";
constexpr const char* kMissedFileMarker = "$$$$$ Missed filename $$$$$";

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// The database of one folder, under a name of its own in a session of its
// own: the folder is looked at whatever the main database is connected to.
// Queries made here must go before the object does.
class FolderDatabase {
 public:
  explicit FolderDatabase(const std::string& folder)
      : session_("DatabaseFolder#" + std::to_string(++counter_)), database_("Folder", session_) {
    database_.SetFolder(folder);
  }

  // Opens the database; throws EDatabaseError naming the file when it is
  // missing, not a database of ours or damaged (the file is left as it was).
  TDatabase& Open() {
    database_.Open();
    return database_;
  }

  const std::string& DatabaseName() const { return database_.DatabaseName(); }
  const std::string& SessionName() const { return session_.SessionName(); }

  std::unique_ptr<TQuery> Query(const std::string& sql) {
    auto query = std::make_unique<TQuery>(sql, database_.DatabaseName());
    query->SetSessionName(session_.SessionName());
    return query;
  }

 private:
  static inline int counter_ = 0;
  TSession session_;
  TDatabase database_;
};

// One row of TabelleInDB.
struct ListedTable {
  std::string name;
  std::string description;
};

// The rows of TabelleInDB in table order. Rows without a name list nothing
// and are left out. Throws EDatabaseError when the table cannot be read.
std::vector<ListedTable> ReadTableList(FolderDatabase& folder) {
  auto query = folder.Query("SELECT TblNome, TblDescrizione FROM TabelleInDB ORDER BY rowid");
  query->Open();
  std::vector<ListedTable> tables;
  for (; !query->Eof(); query->Next()) {
    ListedTable row{query->FieldByName("TblNome").AsString(),
                    query->FieldByName("TblDescrizione").AsString()};
    if (!Trim(row.name).empty()) tables.push_back(std::move(row));
  }
  return tables;
}

void AppendToList(std::string& list, const std::string& item) {
  if (!list.empty()) list += ", ";
  list += item;
}

// The names of the plants' notes files in `folder`, in name order. False
// with `error` naming the folder when it cannot be listed.
bool NotesFilesIn(const std::string& folder, std::vector<std::string>& names, std::string& error) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (IsPlantNotesFileName(name) && it->is_regular_file(kind) && !it->is_symlink(kind))
      names.push_back(name);
  }
  if (ec) {
    error = "Cannot list the folder " + folder + ": " + ec.message();
    return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}

// Writes `text` whole as the file `to` (written beside it, synced and
// renamed over it). False with `error` naming the file and the cause.
bool WriteWhole(const std::string& to, const std::string& text, std::string& error) {
  TFileReplacement copy;
  std::string reason;
  if (!copy.Open(to, reason) || !copy.Write(text) || !copy.Commit(reason)) {
    error = "Cannot write " + to + ": " + reason;
    return false;
  }
  return true;
}

// A plant's notes file as a copy of the database holds it.
struct TNotesCopy {
  std::string name;
  std::string text;
  std::time_t modified = 0;
};

// The plants' notes of `folder`, read whole. False with `error` naming the
// file or the folder when one cannot be read.
bool ReadNotesOf(const std::string& folder, std::vector<TNotesCopy>& notes, std::string& error) {
  std::vector<std::string> names;
  notes.clear();
  if (!NotesFilesIn(folder, names, error)) return false;
  for (const std::string& name : names) {
    const std::string path = (fs::path(folder) / name).string();
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char block[8192];
    while (in.read(block, sizeof block) || in.gcount() > 0)
      text.append(block, static_cast<std::size_t>(in.gcount()));
    if (!in.eof() || in.bad()) {
      error = "Cannot read " + path + ": " + FormatSystemError(static_cast<unsigned long>(errno));
      return false;
    }
    notes.push_back({name, std::move(text), ModificationTime(path)});
  }
  return true;
}

// How often a copy is taken again while the source's notes are those of a
// change that did not commit in the state copied (another program's change
// under way: its commit waits for the copy's hold, and the next try finds it
// committed).
constexpr int kSnapshotTries = 5;

// Copies the database of `folder` into the file `copy` and reads its plants'
// notes into `notes`, as one state: the notes are read while the copied
// state is held (TDatabase::BackupTo), and taken again while a change that
// did not commit in that state has its notes in place. False with `error`
// naming the file and the cause when the database cannot be read or copied,
// or the notes never went with the state copied.
bool SnapshotOf(const std::string& folder, const std::string& copy, std::vector<TNotesCopy>& notes,
                std::string& error) {
  try {
    FolderDatabase source(folder);
    TDatabase& database = source.Open();
    std::string beyond;
    for (int attempt = 0; attempt < kSnapshotTries; ++attempt) {
      database.BackupTo(copy, [&] {
        std::string why;
        if (!ReadNotesOf(folder, notes, why)) throw EDatabaseError(why);
        beyond = NotesChangesBeyond(folder, database.CommittedMark());
      });
      if (beyond.empty()) return true;
    }
    error = "The database in " + folder + " is being changed (" + beyond + "): no copy was made";
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

// Writes the data of the current member into `target`, through a temporary
// file in the same folder that replaces `target` once it is complete.
bool WriteMemberTo(archive* reader, const std::string& path, const std::string& target, std::string& error) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int rc;
    while ((rc = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
      out.seekp(static_cast<std::streamoff>(offset));
      out.write(static_cast<const char*>(block), static_cast<std::streamsize>(size));
    }
    if (rc != ARCHIVE_EOF) {
      error = ArchiveError(reader, "cannot read the member");
      return false;
    }
    out.flush();
    if (!out) {
      error = "Cannot write " + target + ": " + FormatSystemError(static_cast<unsigned long>(errno));
      return false;
    }
  }
  return true;
}

bool ExtractMember(archive* reader, const std::string& target, std::string& error) {
  TTemporaryFile guard;
  if (!guard.MakeBeside(target, error)) return false;
  return WriteMemberTo(reader, guard.path(), target, error) && guard.Replace(target, error);
}

// ---- A database arriving with its plants' notes --------------------------------
//
// A database that arrives in a folder (a copy, a restore, a new one) and the
// plants' notes are one unit: notes already there belong to the database
// being replaced and are set aside under names of their own, the new notes
// come in, and the new database, whole beside its name since before the
// first of these steps, takes its name last. A record beside the database
// names that new file and every note set aside, written before anything
// moves: while the new file is still beside its name, the arrival did not
// finish, and the next open (or the arrival's own failure) puts the old
// notes back and takes the new ones away; once it has its name, the record
// goes and the notes set aside stay, named, for the installer.

constexpr const char* kArrivalRecord = "Corvida.sqlite.arrival";

std::string FolderEntry(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

bool Refuse(std::string& problem, const std::string& path, int error) {
  problem = path + ": " + FormatSystemError(static_cast<unsigned long>(error));
  return false;
}

// Renames `from` to `to` as one of the program's steps; false with `problem`.
bool RenameStep(const std::string& from, const std::string& to, std::string& problem) {
  const int refused = FileStep();
  if (!refused && ::rename(from.c_str(), to.c_str()) == 0) return true;
  return Refuse(problem, from, refused ? refused : errno);
}

bool RemoveStep(const std::string& path, std::string& problem) {
  const int refused = FileStep();
  if (!refused && (::unlink(path.c_str()) == 0 || errno == ENOENT)) return true;
  return Refuse(problem, path, refused ? refused : errno);
}

bool SyncFolderStep(const std::string& folder, std::string& problem) {
  if (SyncFolderOf(FolderEntry(folder, kDatabaseFileName))) return true;
  return Refuse(problem, folder, errno);
}

bool SyncFileStep(const std::string& path, std::string& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Refuse(problem, path, errno);
  const int refused = FileStep(TFileStepKind::FileSync, path);
  const bool synced = !refused && ::fsync(fd) == 0;
  const int error = refused ? refused : errno;
  ::close(fd);
  return synced || Refuse(problem, path, error);
}

// Settles the arrival a stopped program left in `folder` (see above). Safe
// to repeat after a stop. False with `problem` naming the file and the
// cause when a step fails; the record then stays.
bool SettleDatabaseArrival(const std::string& folder, std::string& problem) {
  const std::string record = FolderEntry(folder, kArrivalRecord);
  struct stat st {};
  if (::lstat(record.c_str(), &st) != 0) return true;
  std::ifstream in(record, std::ios::binary);
  std::string partial, line;
  if (!S_ISREG(st.st_mode) || !in || !std::getline(in, partial))
    return Refuse(problem, record, in ? EINVAL : errno);
  std::string target;
  if (!IsPartialName(partial, target) || target != kDatabaseFileName ||
      partial.find('/') != std::string::npos)
    return Refuse(problem, record, EINVAL);
  std::vector<std::pair<std::string, std::string>> moved;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string name = line.substr(0, tab), aside = line.substr(tab + 1);
    if (!IsPlantNotesFileName(name) || aside.find('/') != std::string::npos)
      return Refuse(problem, record, EINVAL);
    moved.emplace_back(name, aside);
  }
  if (::lstat(FolderEntry(folder, partial).c_str(), &st) == 0) {
    // The new database never took its name: the folder goes back to its
    // notes as they were.
    std::vector<std::string> listed;
    for (const auto& [name, aside] : moved) {
      listed.push_back(name);
      if (::lstat(FolderEntry(folder, aside).c_str(), &st) == 0 &&
          !RenameStep(FolderEntry(folder, aside), FolderEntry(folder, name), problem))
        return false;
    }
    std::vector<std::string> now;
    if (!NotesFilesIn(folder, now, problem)) return false;
    for (const std::string& name : now)
      if (std::find(listed.begin(), listed.end(), name) == listed.end() &&
          !RemoveStep(FolderEntry(folder, name), problem))
        return false;
    if (!SyncFolderStep(folder, problem)) return false;
  }
  return RemoveStep(record, problem) && SyncFolderStep(folder, problem);
}

// Puts `database`, a whole new database file beside the database of
// `folder` (the folder held and without a journal), in place together with
// its plants' notes (and whatever else comes with it), which `writeNotes`
// writes into the folder; `notesArrive` says whether notes are among them.
// The notes that were there are set aside, their new names
// listed in `setAside`. False with `error` when any step fails before the
// database took its name: the folder is then as it was (or, when putting it
// back failed too, as the next open settles it). Once the database has its
// name the arrival is done: a step after it that fails (the folder's sync,
// the record's removal) is left in `leftToDo`, naming it, and the next open
// finishes it.
bool ReceiveDatabase(const std::string& folder, TTemporaryFile& database, bool notesArrive,
                     const std::function<bool(std::string&)>& writeNotes, std::string& setAside,
                     std::string& error, std::string& leftToDo) {
  const std::string target = DatabaseFilePath(folder);
  // The database has taken its name, whether or not what followed the
  // rename went through.
  auto arrived = [&] { return database.path().empty(); };
  std::vector<std::string> old;
  if (!NotesFilesIn(folder, old, error)) return false;
  if (old.empty() && !notesArrive) {
    if (!writeNotes(error)) return false;
    if (database.Replace(target, error)) return true;
    if (!arrived()) return false;
    // Renamed, the folder not synced: once more, else the installer hears
    // what a power cut could still undo.
    std::string problem;
    if (SyncFolderStep(folder, problem)) return true;
    leftToDo = "the folder " + folder + " could not be written to the disk (" + problem +
               "): a power cut before it is may bring back the database it replaced";
    return true;
  }
  // The new database and its name are on the disk before the record names it.
  if (!SyncFileStep(database.path(), error) || !SyncFolderStep(folder, error)) return false;
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  std::string text = fs::path(database.path()).filename().string() + "\n";
  std::vector<std::pair<std::string, std::string>> moves;
  for (const std::string& name : old) {
    std::string aside = name + ".set-aside-" + stamp;
    struct stat st {};
    for (int n = 1; ::lstat(FolderEntry(folder, aside).c_str(), &st) == 0; ++n)
      aside = name + ".set-aside-" + stamp + "-" + std::to_string(n);
    moves.emplace_back(name, aside);
    text += name + "\t" + aside + "\n";
  }
  {
    TFileReplacement record;
    std::string reason;
    if (!record.Open(FolderEntry(folder, kArrivalRecord), reason) || !record.Write(text) ||
        !record.Commit(reason)) {
      error = "Cannot write " + FolderEntry(folder, kArrivalRecord) + ": " + reason;
      return false;
    }
  }
  bool done = true;
  for (const auto& [name, aside] : moves)
    if (done) done = RenameStep(FolderEntry(folder, name), FolderEntry(folder, aside), error);
  if (done) done = SyncFolderStep(folder, error) && writeNotes(error);
  if (done) done = database.Replace(target, error);
  // Settled as the next open would: undone when the database did not
  // arrive, the record dropped when it did.
  std::string problem;
  const bool settled = SettleDatabaseArrival(folder, problem);
  if (!arrived()) {
    if (!settled) error += "; " + problem;
    return false;
  }
  // The notes found there were set aside for good: the installer is told
  // where, whatever step after the arrival failed.
  for (const auto& [name, aside] : moves) AppendToList(setAside, FolderEntry(folder, aside));
  // A failed sync of the rename was made good by the settle's own.
  if (!settled)
    leftToDo = "its last step failed (" + problem + "); the next opening of the database in " + folder +
               " finishes it";
  return true;
}

}  // namespace

std::string DatabaseFilePath(const std::string& folder) {
  return (fs::path(folder) / kDatabaseFileName).string();
}

std::string ConfiguredDatabaseFolder() {
  std::string folder = ReadIniString("DirectoryDB");
  if (folder.empty()) {
    std::error_code ec;
    return (fs::current_path(ec) / "Data").string();
  }
  return NativePath(folder);
}

bool CheckPath(const std::string& folder, std::string* missing, std::string* unsettled) {
  std::string path = DatabaseFilePath(folder);
  std::error_code ec;
  bool exists = fs::is_regular_file(path, ec);
  {
    DebugLine line;
    line << "CheckPath: path = " << path << ", IsCorrect = " << (exists ? 1 : 0);
  }
  std::string missingList;
  bool result = true;
  if (!exists) {
    missingList = kDatabaseFileName;
    result = false;
  } else {
    std::string current;
    try {
      FolderDatabase database(folder);
      TDatabase& db = database.Open();
      current = kTableListFile;
      if (!db.TableExists(kTableList)) {
        missingList = kTableListFile;
        result = false;
      } else {
        for (const ListedTable& table : ReadTableList(database)) {
          current = table.name;
          if (!db.TableExists(table.name)) {
            DebugLine line;
            line << "Failed to open table " << table.name;
            AppendToList(missingList, table.name);
            result = false;
          }
        }
      }
    } catch (const EUnsettledChange& e) {
      result = false;
      AppendToList(missingList, e.what());
      if (unsettled != nullptr) *unsettled = e.what();
    } catch (const std::exception& e) {
      result = false;
      AppendToList(missingList, e.what());
      DebugLine line;
      line << "Exception in processing table" << current << ", Msg = " << e.what();
    }
  }
  if (!result) {
    DebugLine line;
    line << "Missing tables in DB: " << missingList;
  }
  if (missing != nullptr) *missing = missingList;
  return result;
}

void PackDatabase(const std::string& folder) {
  std::string path = DatabaseFilePath(folder);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return;
  try {
    FolderDatabase database(folder);
    TDatabase& db = database.Open();
    // A database this program may not change (another program has the
    // folder) is not packed under that program.
    if (db.ReadOnly()) {
      DebugLine line;
      line << "PackDatabase: " << path << " is read-only here";
      return;
    }
    if (!db.TableExists(kTableList)) return;
    bool anyListed = false;
    for (const ListedTable& table : ReadTableList(database)) {
      if (table.description.rfind('*', 0) != 0 && db.TableExists(table.name)) anyListed = true;
    }
    if (!anyListed) return;
    try {
      db.Pack();
    } catch (const EDatabaseError& e) {
      BdeCheck(SQLITE_ERROR, e.what());
      ShowMessage(path, "Pack error", MsgIcon::Warning, MsgButtons::Ok);
    }
  } catch (const std::exception& e) {
    DebugLine line;
    line << "PackDatabase: " << e.what();
  }
}

int BdeCheck(int code, const std::string& message) {
  if (code == 0) return code;
  std::string text = "  ERROR " + (message.empty() ? std::string(sqlite3_errstr(code)) : message);
  ShowMessage(text, "BDE Error", MsgIcon::Warning, MsgButtons::Ok);
  return code;
}

bool BackupDatabase(const std::string& folder, const std::string& tarFile, std::string* error) {
  std::string path = DatabaseFilePath(folder);
  std::string reason;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    DebugLine line;
    line << "BackupDatabase: " << why;
    return false;
  };

  // The database is copied first, into a folder only this user can read,
  // with its notes as one state (SnapshotOf), so that the archive holds one
  // consistent state of them even while they are in use.
  TemporaryFolder copyFolder;
  std::string copy;
  std::vector<std::string> missingTables;
  std::vector<TNotesCopy> notes;
  try {
    FolderDatabase database(folder);
    TDatabase& db = database.Open();
    if (!db.TableExists(kTableList)) {
      return fail("The database file " + path + " has no table " + kTableList + ".");
    }
    for (const ListedTable& table : ReadTableList(database)) {
      if (!db.TableExists(table.name)) missingTables.push_back(table.name);
    }
    if (!copyFolder.Make(reason)) return fail(reason);
    copy = copyFolder.path() + "/" + kDatabaseFileName;
    if (!SnapshotOf(folder, copy, notes, reason)) return fail(reason);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  std::time_t databaseTime = ModificationTime(path);

  // The archive is written beside its final name and takes that name only
  // when it is complete, so a failure leaves an older archive as it was.
  TTemporaryFile partial;
  if (!partial.MakeBeside(tarFile, reason)) return fail(reason);
  {
    TTarWriter tar;
    bool written = tar.Open(partial.path(), TTarWriter::TFormat::PaxRestricted, reason) &&
                   tar.AddFile(kDatabaseFileName, copy, databaseTime, reason);
    // The plants' notes go with them.
    for (const TNotesCopy& file : notes) {
      if (!written) break;
      written = tar.AddText(file.name, file.text, file.modified, reason);
    }
    std::time_t now = std::time(nullptr);
    for (const std::string& table : missingTables) {
      if (!written) break;
      std::error_code pathError;
      std::string fullPath = (fs::absolute(folder, pathError) / table).string();
      written = tar.AddText(fullPath, kMissedFileMarker, now, reason);
      DebugLine line;
      line << "BackupDatabase: missing table " << table;
    }
    if (written) written = tar.Close(reason);
    if (!written) return fail("Cannot write the archive " + tarFile + ": " + reason);
  }
  if (!partial.Replace(tarFile, reason)) return fail("Cannot write the archive " + tarFile + ": " + reason);
  if (!missingTables.empty()) {
    std::string list;
    for (const std::string& table : missingTables) AppendToList(list, table);
    if (error != nullptr) *error = "Missing tables in " + path + ": " + list;
    return false;
  }
  return true;
}

namespace {

// Settles the arrival of a database a stopped program left in `folder`,
// then removes the files it, or a stopped backup, export or extraction,
// was writing there. Run where nothing else writes the folder: at an open
// that may write, and by an extraction under the folder's lock.
bool RemoveUnfinishedExtraction(const std::string& folder, std::int64_t, std::string& problem) {
  // An arrival is decided by whether its new database is still beside its
  // name: that is settled before the file goes.
  if (!SettleDatabaseArrival(folder, problem)) return false;
  std::error_code ec;
  bool removed = false;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string target;
    const std::string name = it->path().filename().string();
    // Every file written whole beside its name is made under such a name
    // (the database, a backup or an export in this folder, notes): what a
    // stopped program left of one is nobody's.
    std::error_code kind;
    if (IsPartialName(name, target) && it->is_regular_file(kind) && !it->is_symlink(kind)) {
      if (!RemoveStep(it->path().string(), problem)) return false;
      removed = true;
    }
  }
  return !removed || SyncFolderStep(folder, problem);
}

// An open that may not write shows no folder where a database arrives: the
// old database with the new notes, or without its own, is refused, naming
// the arrival's record.
bool ArrivalUnsettled(const std::string& folder, std::string& problem) {
  struct stat st {};
  const std::string record = FolderEntry(folder, kArrivalRecord);
  if (::lstat(record.c_str(), &st) != 0) return true;
  problem = "a database arriving there with its notes did not end (" + record +
            "); only a program that may write " + folder + " can settle it";
  return false;
}

const bool kRemovesAtOpen = (TDatabase::AddWritableOpenHook(&RemoveUnfinishedExtraction),
                             TDatabase::AddReadOnlyOpenHook(&ArrivalUnsettled), true);

}  // namespace

bool ExtractDatabaseArchive(const std::string& tarFile, const std::string& folder, std::string* error,
                            std::string* setAside, std::string* leftToDo) {
  std::string reason;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    DebugLine line;
    line << "ExtractDatabaseArchive: " << why;
    return false;
  };

  // First pass: every member must be one we may write.
  bool notesArrive = false;
  {
    TArchivePointer reader = OpenTarReader(tarFile, reason);
    if (!reader) return fail(reason);
    archive_entry* entry = nullptr;
    int rc;
    while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
      std::string refusal = MemberRefusal(entry);
      if (!refusal.empty()) return fail("The archive " + tarFile + " is refused: " + refusal + ".");
      notesArrive = notesArrive || IsPlantNotesFileName(archive_entry_pathname(entry));
      archive_read_data_skip(reader.get());
    }
    if (rc != ARCHIVE_EOF) {
      return fail("Cannot read the archive " + tarFile + ": " + ArchiveError(reader.get(), "unknown error"));
    }
  }

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return fail("Cannot create the folder " + folder + ".");
  // Never under another program that has the folder's database open, and
  // never without the folder's lock.
  const TFolderLock lock(folder);
  if (lock.HeldByAnother()) return fail(DatabaseInUseText(folder, lock.HolderProcess(), lock.HolderHost()));
  if (!lock.Held()) return fail("Cannot lock the folder " + folder + ": " + lock.Problem());
  // The new database file never meets the old one's journal; what the old
  // one's changes left beside it settles first.
  if (!TDatabase::ClearJournal(folder, reason)) return fail(reason);

  // The database first, beside its name; every other member then comes in
  // with it as one unit (ReceiveDatabase).
  const std::string target = DatabaseFilePath(folder);
  TTemporaryFile database;
  bool hasDatabase = false;
  auto extract = [&](bool databasePass, std::string& why) {
    TArchivePointer reader = OpenTarReader(tarFile, why);
    if (!reader) return false;
    archive_entry* entry = nullptr;
    int rc;
    while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
      // The archive may have changed since the first pass.
      std::string refusal = MemberRefusal(entry);
      if (!refusal.empty()) {
        why = "The archive " + tarFile + " is refused: " + refusal + ".";
        return false;
      }
      const bool isDatabase = archive_entry_pathname(entry) == std::string(kDatabaseFileName);
      if (isDatabase != databasePass) {
        archive_read_data_skip(reader.get());
        continue;
      }
      if (isDatabase) {
        hasDatabase = true;
        if (!database.MakeBeside(target, why) || !WriteMemberTo(reader.get(), database.path(), target, why))
          return false;
      } else if (!ExtractMember(reader.get(), FolderEntry(folder, archive_entry_pathname(entry)), why)) {
        return false;
      }
    }
    if (rc != ARCHIVE_EOF) {
      why = "Cannot read the archive " + tarFile + ": " + ArchiveError(reader.get(), "unknown error");
      return false;
    }
    return true;
  };
  if (!extract(true, reason)) return fail(reason);
  if (!hasDatabase) return extract(false, reason) || fail(reason);
  std::string aside, left;
  const bool received = ReceiveDatabase(
      folder, database, notesArrive, [&](std::string& why) { return extract(false, why); }, aside, reason,
      left);
  if (setAside != nullptr) *setAside = aside;
  if (leftToDo != nullptr) *leftToDo = left;
  return received || fail(reason);
}

bool CopyDatabaseFile(const std::string& fromFolder, const std::string& toFolder, std::string& error,
                      std::string* setAside, std::string* leftToDo) {
  const TFolderLock lock(toFolder);
  if (lock.HeldByAnother()) {
    error = DatabaseInUseText(toFolder, lock.HolderProcess(), lock.HolderHost());
    return false;
  }
  if (!lock.Held()) {
    error = "Cannot lock the folder " + toFolder + ": " + lock.Problem();
    return false;
  }
  const std::string to = DatabaseFilePath(toFolder);
  if (!TDatabase::ClearJournal(toFolder, error)) return false;
  TTemporaryFile copy;
  if (!copy.MakeBeside(to, error)) return false;
  // The plants travel with their notes, as one unit (ReceiveDatabase), both
  // as one state of the source: SnapshotOf.
  std::vector<TNotesCopy> notes;
  if (!SnapshotOf(fromFolder, copy.path(), notes, error)) return false;
  std::string aside, left;
  const bool received = ReceiveDatabase(
      toFolder, copy, !notes.empty(),
      [&](std::string& why) {
        for (const TNotesCopy& file : notes)
          if (!WriteWhole(FolderEntry(toFolder, file.name), file.text, why)) return false;
        return true;
      },
      aside, error, left);
  if (setAside) *setAside = aside;
  if (leftToDo) *leftToDo = left;
  return received;
}

bool IsDeviceIdFormat(const std::string& id) {
  if (id.size() != 8 && id.size() != 12) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

namespace {

// The model and identifier kind of the type `programId` in the database
// `databaseName` of `session`; false when the type is not there. A program
// identifier padded with blanks finds the same type. Throws EDatabaseError
// when the table cannot be read.
bool ReadIdentifierRule(const std::string& databaseName, const std::string& session,
                        const std::string& programId, std::string& model, std::string& kind) {
  TQuery query(
      "SELECT TipDspModello, TipDspTipoId FROM TipiDispositivo WHERE rtrim(DspProgramId) = rtrim(:ProgramId) "
      "ORDER BY rowid",
      databaseName);
  query.SetSessionName(session);
  query.ParamByName("ProgramId").SetAsString(programId);
  query.Open();
  if (query.Eof()) return false;
  model = Trim(query.FieldByName("TipDspModello").AsString());
  kind = query.FieldByName("TipDspTipoId").AsString();
  return true;
}

// The identifier check of both forms of DeviceIdMatchesType; `readRule`
// fills the type's model and kind and answers whether the type exists.
bool MatchIdentifier(const std::string& id, const std::string& programId,
                     const std::function<bool(std::string& model, std::string& kind)>& readRule) {
  std::string upper = UpperCase(id);
  if (!IsDeviceIdFormat(upper) || programId.empty()) return false;
  std::string model, kind;
  try {
    if (!readRule(model, kind)) return false;
  } catch (const std::exception& e) {
    DebugLine line;
    line << "DeviceIdMatchesType: " << e.what();
    return false;
  }
  if (kind == "A") return upper.size() == 8 && StartsWithIgnoringCase(upper, model);
  if (kind == "P") return upper.size() == 12 && StartsWithIgnoringCase(programId, model);
  return false;
}

}  // namespace

bool DeviceIdMatchesType(const std::string& id, const std::string& programId, const std::string& folder) {
  return MatchIdentifier(id, programId, [&](std::string& model, std::string& kind) {
    FolderDatabase database(folder);
    database.Open();
    return ReadIdentifierRule(database.DatabaseName(), database.SessionName(), programId, model, kind);
  });
}

bool DeviceIdMatchesType(const std::string& id, const std::string& programId, TDatabase& database) {
  return MatchIdentifier(id, programId, [&](std::string& model, std::string& kind) {
    return ReadIdentifierRule(database.DatabaseName(), database.GetSession().SessionName(), programId, model,
                              kind);
  });
}

bool DeviceIdMatchesType(const std::string& id, const std::string& programId) {
  TSession* session = FindSession(kPlantSessionName);
  TDatabase* database = session != nullptr ? session->FindDatabase(kPlantDatabaseName) : nullptr;
  if (database == nullptr) {
    DebugLine line;
    line << "DeviceIdMatchesType: no plant database is open";
    return false;
  }
  return DeviceIdMatchesType(id, programId, *database);
}

std::string DatabaseInUseText(const std::string& folder, const std::string& process,
                              const std::string& host) {
  const std::string holder =
      process.empty() ? Translate("another program")
                      : ReplaceText(ReplaceText(TranslateFormat("process %s on %s"), "%s", process, false),
                                    "%s", host.empty() ? "?" : host, false);
  return ReplaceText(ReplaceText(TranslateFormat("The database in %s is in use by %s."), "%s", folder, false),
                     "%s", holder, false);
}

std::string ReadOnlyDatabaseText(const TDatabase& database) {
  std::string why;
  switch (database.ReadOnlyCause()) {
    case TReadOnlyCause::None:
      return {};
    case TReadOnlyCause::OtherProgram:
      why = DatabaseInUseText(database.Folder(), database.HolderProcess(), database.HolderHost());
      break;
    case TReadOnlyCause::Folder:
      why = ReplaceText(TranslateFormat("The database folder %s cannot be written."), "%s", database.Folder(),
                        false);
      break;
    case TReadOnlyCause::File:
      why = ReplaceText(TranslateFormat("The database file %s cannot be written."), "%s", database.FileName(),
                        false);
      break;
    case TReadOnlyCause::LockFile:
      why = ReplaceText(TranslateFormat("The database folder cannot be reserved for this program: %s"), "%s",
                        database.LockProblem(), false);
      break;
  }
  return why + "\n" + Translate("The database is opened read-only: no change is stored.");
}

std::string NotesSetAsideText(const std::string& folder, const std::string& setAside) {
  if (setAside.empty()) return {};
  return ReplaceText(
      ReplaceText(TranslateFormat("The notes found in %s were set aside as %s."), "%s", folder, false), "%s",
      setAside, false);
}

std::string DoneButText(const std::string& leftToDo) {
  if (leftToDo.empty()) return {};
  return Translate("Done, but") + " " + leftToDo;
}

void TellReadOnlyDatabase(const TDatabase& database) {
  // Start-up and the folder chooser may both open the same database: the
  // installer is told once, until a writable opening or another reason.
  static std::string told;
  const std::string text = ReadOnlyDatabaseText(database);
  if (!text.empty() && text != told) ShowMessage(text, {}, MsgIcon::Warning, MsgButtons::Ok);
  told = text;
}
