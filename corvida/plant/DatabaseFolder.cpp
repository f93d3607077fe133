#include "corvida/plant/DatabaseFolder.h"

#include <archive.h>
#include <archive_entry.h>
#include <sqlite3.h>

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

// Writes the data of the current member into `target`, through a temporary
// file in the same folder that replaces `target` once it is complete.
bool ExtractMember(archive* reader, const std::string& target, std::string& error) {
  TTemporaryFile guard;
  if (!guard.MakeBeside(target, error)) return false;
  {
    std::ofstream out(guard.path(), std::ios::binary | std::ios::trunc);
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
  return guard.Replace(target, error);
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

bool CheckPath(const std::string& folder, std::string* missing) {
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
  // so that the archive holds one consistent state of it even while it is in
  // use.
  TemporaryFolder copyFolder;
  std::string copy;
  std::vector<std::string> missingTables;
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
    db.BackupTo(copy);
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

// Removes the database file a stopped extraction into `folder` was writing.
// Run where nothing else writes the folder: at an open that may write, and
// by an extraction under the folder's lock.
void RemoveUnfinishedExtraction(const std::string& folder, bool) {
  std::error_code ec;
  bool removed = false;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string target;
    const std::string name = it->path().filename().string();
    if (IsPartialName(name, target) && target == kDatabaseFileName && it->is_regular_file(ec)) {
      FileStep();
      removed = fs::remove(it->path(), ec) || removed;
    }
  }
  if (removed) SyncFolderOf((fs::path(folder) / kDatabaseFileName).string());
}

const bool kRemovesAtOpen = (TDatabase::AddWritableOpenHook(&RemoveUnfinishedExtraction), true);

}  // namespace

bool ExtractDatabaseArchive(const std::string& tarFile, const std::string& folder, std::string* error) {
  std::string reason;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    DebugLine line;
    line << "ExtractDatabaseArchive: " << why;
    return false;
  };

  // First pass: every member must be one we may write.
  {
    TArchivePointer reader = OpenTarReader(tarFile, reason);
    if (!reader) return fail(reason);
    archive_entry* entry = nullptr;
    int rc;
    while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
      std::string refusal = MemberRefusal(entry);
      if (!refusal.empty()) return fail("The archive " + tarFile + " is refused: " + refusal + ".");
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
  RemoveUnfinishedExtraction(folder, false);

  TArchivePointer reader = OpenTarReader(tarFile, reason);
  if (!reader) return fail(reason);
  archive_entry* entry = nullptr;
  int rc;
  while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
    // The archive may have changed since the first pass.
    std::string refusal = MemberRefusal(entry);
    if (!refusal.empty()) return fail("The archive " + tarFile + " is refused: " + refusal + ".");
    std::string target = (fs::path(folder) / archive_entry_pathname(entry)).string();
    // The new database file never meets the old one's journal.
    if (archive_entry_pathname(entry) == std::string(kDatabaseFileName) &&
        !TDatabase::ClearJournal(folder, reason))
      return fail(reason);
    if (!ExtractMember(reader.get(), target, reason)) return fail(reason);
  }
  if (rc != ARCHIVE_EOF) {
    return fail("Cannot read the archive " + tarFile + ": " + ArchiveError(reader.get(), "unknown error"));
  }
  return true;
}

bool CopyDatabaseFile(const std::string& fromFolder, const std::string& toFolder, std::string& error) {
  const TFolderLock lock(toFolder);
  if (lock.HeldByAnother()) {
    error = DatabaseInUseText(toFolder, lock.HolderProcess(), lock.HolderHost());
    return false;
  }
  if (!lock.Held()) {
    error = "Cannot lock the folder " + toFolder + ": " + lock.Problem();
    return false;
  }
  const std::string from = DatabaseFilePath(fromFolder), to = DatabaseFilePath(toFolder);
  if (!TDatabase::ClearJournal(toFolder, error)) return false;
  TTemporaryFile copy;
  if (!copy.MakeBeside(to, error)) return false;
  std::error_code ec;
  fs::copy_file(from, copy.path(), fs::copy_options::overwrite_existing, ec);
  if (ec) {
    error = "Cannot copy " + from + " to " + to + ": " + ec.message();
    return false;
  }
  return copy.Replace(to, error);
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

bool DeviceIdMatchesType(const std::string& id, const std::string& programId) {
  TSession* session = FindSession(kPlantSessionName);
  if (session == nullptr || !session->IsDatabaseName(kPlantDatabaseName)) {
    return DeviceIdMatchesType(id, programId, ConfiguredDatabaseFolder());
  }
  return MatchIdentifier(id, programId, [&](std::string& model, std::string& kind) {
    return ReadIdentifierRule(kPlantDatabaseName, kPlantSessionName, programId, model, kind);
  });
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

void TellReadOnlyDatabase(const TDatabase& database) {
  // Start-up and the folder chooser may both open the same database: the
  // installer is told once, until a writable opening or another reason.
  static std::string told;
  const std::string text = ReadOnlyDatabaseText(database);
  if (!text.empty() && text != told) ShowMessage(text, {}, MsgIcon::Warning, MsgButtons::Ok);
  told = text;
}
