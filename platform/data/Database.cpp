// Database, session, statement cache and whole-file jobs of the dataset layer.
#include "platform/data/Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>

#include "platform/FileReplacement.h"
#include "platform/data/DataSet.h"
#include "platform/data/FolderLock.h"
#include "platform/data/WriteFaults.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

std::string JoinFile(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Reads the literal of a DEFAULT clause as PRAGMA table_info reports it.
TValue ParseDefaultLiteral(const char* raw) {
  if (!raw) return {};
  std::string text = raw;
  while (text.size() >= 2 && text.front() == '(' && text.back() == ')')
    text = text.substr(1, text.size() - 2);
  if (text.empty() || Upper(text) == "NULL") return {};
  if (text.front() == '\'' && text.size() >= 2 && text.back() == '\'') {
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      out += text[i];
      if (text[i] == '\'' && i + 2 < text.size() && text[i + 1] == '\'') ++i;
    }
    return TValue(out);
  }
  if (Upper(text) == "TRUE") return TValue(1);
  if (Upper(text) == "FALSE") return TValue(0);
  std::int64_t i = 0;
  if (ValueToInteger(TValue(text), i) && text.find_first_of(".eE") == std::string::npos)
    return TValue(static_cast<long long>(i));
  double d = 0;
  if (ValueToNumber(TValue(text), d)) return TValue(d);
  return {};  // an expression: not a literal the layer can seed rows with
}

// SQLite's reason `said` for the failure `rc`, in plain words where SQLite's
// own mislead: a file replaced or removed under the open connection is
// refused as "a readonly database".
std::string ReasonOf(int rc, const std::string& said) {
  if (rc == SQLITE_READONLY_DBMOVED)
    return "the database file was replaced or removed by another program while it was open";
  return said;
}

// How long a statement or a check waits for another program's lock on the
// file (a commit, a pack) before it gives up.
constexpr int kBusyTimeoutMs = 3000;

std::vector<TSession*>& AllSessions() {
  static std::vector<TSession*>* sessions = new std::vector<TSession*>();
  return *sessions;
}

}  // namespace

// ---- Declared types --------------------------------------------------------

void ParseDeclaredType(const std::string& declared, TFieldKind& kind, int& size) {
  std::string type = Upper(declared);
  size = 0;
  int width = 0;
  size_t open = type.find('(');
  if (open != std::string::npos) {
    for (size_t i = open + 1; i < type.size() && type[i] >= '0' && type[i] <= '9'; ++i) {
      width = width * 10 + (type[i] - '0');
      if (width > 1000000000) break;
    }
    type = type.substr(0, open);
  }
  auto has = [&](const char* part) { return type.find(part) != std::string::npos; };
  if (has("BOOL")) {
    kind = TFieldKind::Truth;
  } else if (has("INT")) {
    kind = TFieldKind::Integer;
  } else if (has("TIMESTAMP") || has("DATETIME") || has("DATE") || has("TIME")) {
    kind = TFieldKind::Timestamp;
  } else if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL") || has("NUMBER")) {
    kind = TFieldKind::Number;
  } else if (has("BLOB") || has("BINARY") || has("GRAPHIC")) {
    kind = TFieldKind::Blob;
  } else {
    kind = TFieldKind::Text;
    size = width;
  }
}

// ---- Sessions ----------------------------------------------------------------

TSession::TSession(const std::string& sessionName) : name_(sessionName) { AllSessions().push_back(this); }

TSession::~TSession() {
  auto& all = AllSessions();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

bool TSession::IsDatabaseName(const std::string& databaseName) const {
  return FindDatabase(databaseName) != nullptr;
}

std::string TSession::GetDatabaseFolder(const std::string& databaseName) const {
  TDatabase* database = FindDatabase(databaseName);
  return database ? database->Folder() : std::string();
}

TDatabase* TSession::FindDatabase(const std::string& databaseName) const {
  if (databaseName.empty()) return nullptr;
  for (TDatabase* database : databases_)
    if (SameName(database->DatabaseName(), databaseName)) return database;
  return nullptr;
}

std::vector<std::string> TSession::GetDatabaseNames() const {
  std::vector<std::string> names;
  for (TDatabase* database : databases_) names.push_back(database->DatabaseName());
  return names;
}

void TSession::Register(TDatabase* database) { databases_.push_back(database); }

void TSession::Unregister(TDatabase* database) {
  databases_.erase(std::remove(databases_.begin(), databases_.end(), database), databases_.end());
}

TSession& Session() {
  // Never destroyed: databases made by static objects may outlive any order
  // of destruction at exit.
  static TSession* session = new TSession("Default");
  return *session;
}

TSession* FindSession(const std::string& sessionName) {
  if (sessionName.empty() || SameName(sessionName, "Default")) return &Session();
  for (TSession* session : AllSessions())
    if (SameName(session->SessionName(), sessionName)) return session;
  return nullptr;
}

// ---- Database ------------------------------------------------------------------

TDatabase::TDatabase(const std::string& databaseName, TSession& session) : session_(&session) {
  SetDatabaseName(databaseName);
}

TDatabase::~TDatabase() {
  Close();
  session_->Unregister(this);
}

void TDatabase::SetDatabaseName(const std::string& databaseName) {
  if (databaseName == name_ && (name_.empty() || session_->FindDatabase(name_) == this)) return;
  if (Connected()) throw EDatabaseError("Cannot rename database '" + name_ + "' while it is open");
  TDatabase* other = session_->FindDatabase(databaseName);
  if (other && other != this)
    throw EDatabaseError("Duplicate database name '" + databaseName + "' in session " +
                         session_->SessionName());
  session_->Unregister(this);
  name_ = databaseName;
  if (!name_.empty()) session_->Register(this);
}

void TDatabase::SetFolder(const std::string& folder) {
  if (folder == folder_) return;
  if (Connected())
    throw EDatabaseError("Cannot change the folder of database '" + name_ + "' while it is open");
  folder_ = folder;
}

std::string TDatabase::FileName() const { return JoinFile(folder_, kFileName); }

std::string TDatabase::NormalizeTableName(const std::string& tableName) {
  size_t b = 0, e = tableName.size();
  while (b < e && (tableName[b] == ' ' || tableName[b] == '\t')) ++b;
  while (e > b && (tableName[e - 1] == ' ' || tableName[e - 1] == '\t')) --e;
  std::string name = tableName.substr(b, e - b);
  if (name.size() > 3 && SameName(name.substr(name.size() - 3), ".db")) name.resize(name.size() - 3);
  return name;
}

namespace {

// The outcome of checking a file: sound, sound but with a journal that only a
// writing connection may roll back, or refused.
enum class FileCheck { Sound, NeedsRecovery, Refused };

// What tells one state of a file from another: a file written in any way
// (or replaced) after its stamp was taken has another stamp, except for a
// write within the file clock's tick of the previous one (see Trusted).
struct TFileStamp {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  std::int64_t Modified = 0;  // nanoseconds
  std::int64_t Changed = 0;
  bool operator==(const TFileStamp&) const = default;
};

std::int64_t Nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

TFileStamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

// A file known to be sound, with its stamp then. File times advance in ticks
// of the kernel's coarse clock: a stamp taken within a tick of the file's
// last change could miss a write in that same tick, so it is trusted only
// when the change is older than this margin.
struct TSoundFile {
  TFileStamp Stamp;
  bool Trusted = false;
};
constexpr std::int64_t kFileClockMargin = 50'000'000;  // 50 ms, well above a tick

// The database files of this process known to be sound: checked and found
// sound, or left so by a connection of ours that was closed. A file whose
// trusted stamp is unchanged is not checked again, so a start that opens the
// database several times checks the file once; any other writer, a replaced
// file or a journal left beside it brings the full check back.
std::map<std::string, TSoundFile>& SoundFiles() {
  static std::map<std::string, TSoundFile> files;
  return files;
}

void RememberSound(const std::string& path, const struct stat& st) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t changed = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
  SoundFiles()[path] = {StampOf(st), Nanoseconds(now) - changed > kFileClockMargin};
}

bool HasJournal(const std::string& path) {
  struct stat st {};
  return ::stat((path + "-journal").c_str(), &st) == 0 || ::stat((path + "-wal").c_str(), &st) == 0;
}

// Removes the rollback journal beside the database file `path` when it holds
// nothing to roll back: SQLite leaves its header zeroed until the journal is
// complete and passes over such a journal at every open, so a change stopped
// early leaves it for good. Only while no connection may be writing the file.
void RemoveIdleJournal(const std::string& path) {
  const std::string journal = path + "-journal";
  const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  char first = 0;
  const ssize_t got = ::pread(fd, &first, 1, 0);
  ::close(fd);
  if (got < 0 || (got == 1 && first != 0)) return;
  FileStep();
  if (::unlink(journal.c_str()) == 0) SyncFolderOf(journal);
}

FileCheck FullCheck(const std::string& path, std::string* message);

FileCheck CheckFile(const std::string& path, std::string* message) {
  // The stamp is taken before the check: a change while checking makes the
  // next check a full one.
  struct stat st {};
  const bool found = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  auto known = SoundFiles().find(path);
  if (found && known != SoundFiles().end() && known->second.Trusted && known->second.Stamp == StampOf(st) &&
      !HasJournal(path))
    return FileCheck::Sound;
  const FileCheck check = FullCheck(path, message);
  if (found && check == FileCheck::Sound)
    RememberSound(path, st);
  else
    SoundFiles().erase(path);
  return check;
}

// The file as the last connection of ours left it, when it is still the
// file that connection opened.
void RememberClosedFile(const std::string& path, dev_t device, ino_t inode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode && !HasJournal(path))
    RememberSound(path, st);
}

// The checks themselves: the file's kind and header, then SQLite's quick
// integrity check on a read-only connection.
FileCheck FullCheck(const std::string& path, std::string* message) {
  auto refuse = [&](const std::string& why) {
    if (message) *message = why;
    return FileCheck::Refused;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return refuse("Database file not found: " + path);
  if (!S_ISREG(st.st_mode)) return refuse("The database file " + path + " is not a file");
  if (st.st_size == 0) return refuse("The file " + path + " is empty: it is not a Corvida database");

  unsigned char header[100] = {};
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse("Cannot read the database file " + path);
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (in.gcount() < static_cast<std::streamsize>(sizeof header) ||
        std::memcmp(header, "SQLite format 3", 16) != 0)
      return refuse("The file " + path + " is not a Corvida database");
  }
  std::uint32_t pageSize = (std::uint32_t(header[16]) << 8) | header[17];
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0 ||
      static_cast<std::uint64_t>(st.st_size) % pageSize != 0)
    return refuse("The database file " + path + " is damaged (bad page layout)");
  std::uint32_t application = BigEndian32(header + 68);
  if (application != 0 && application != static_cast<std::uint32_t>(TDatabase::kApplicationId))
    return refuse("The file " + path + " belongs to another program: it is not a Corvida database");

  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    return refuse("Cannot open the database file " + path + ": " + why);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
  std::string result;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      result = text ? reinterpret_cast<const char*>(text) : "";
      rc = SQLITE_OK;
    }
  }
  std::string why = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  if (rc == SQLITE_READONLY_ROLLBACK) return FileCheck::NeedsRecovery;
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
    return refuse("The database file " + path + " is in use by another program: " + why);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    if ((rc & 0xff) == SQLITE_NOTADB) return refuse("The file " + path + " is not a Corvida database");
    return refuse("The database file " + path + " is damaged: " + why);
  }
  if (result != "ok") return refuse("The database file " + path + " is damaged: " + result);
  return FileCheck::Sound;
}

std::vector<TDatabase::TWritableOpenHook>& WritableOpenHooks() {
  static std::vector<TDatabase::TWritableOpenHook> hooks;
  return hooks;
}

std::vector<TDatabase::TReadOnlyOpenHook>& ReadOnlyOpenHooks() {
  static std::vector<TDatabase::TReadOnlyOpenHook> hooks;
  return hooks;
}

}  // namespace

void TDatabase::AddWritableOpenHook(TWritableOpenHook hook) {
  auto& hooks = WritableOpenHooks();
  if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void TDatabase::AddReadOnlyOpenHook(TReadOnlyOpenHook hook) {
  auto& hooks = ReadOnlyOpenHooks();
  if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

bool TDatabase::ClearJournal(const std::string& folder, std::string& message) {
  const std::string path = JoinFile(folder, kFileName);
  struct stat st {};
  int rc = SQLITE_CANTOPEN;
  std::int64_t mark = 0;
  if (::stat(path.c_str(), &st) == 0) {
    // Reading the file rolls back what a stopped change left in it; its
    // mark then tells which changes with files committed.
    TSession session("ClearJournal");
    TDatabase database("ClearJournal", session);
    database.folder_ = folder;
    sqlite3* db = nullptr;
    rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, CountingVfsName());
    if (rc == SQLITE_OK) {
      sqlite3_extended_result_codes(db, 1);
      sqlite3_busy_timeout(db, kBusyTimeoutMs);
      rc = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
      database.db_ = db;
      try {
        mark = database.CommittedMark();
      } catch (const EDatabaseError&) {
        rc = SQLITE_CORRUPT;  // not a file of ours to take a mark from
      }
      database.ClearStatements();
      database.db_ = nullptr;
    }
    sqlite3_close_v2(db);
    if ((rc & 0xff) == SQLITE_BUSY) {
      message = "The database file " + path + " is in use by another program";
      return false;
    }
    RemoveIdleJournal(path);
  }
  // A journal SQLite cannot roll back into its file (there is none, or it is
  // no database) is nobody's to keep: the file is replaced.
  if (rc != SQLITE_OK && ::stat((path + "-journal").c_str(), &st) == 0) {
    FileStep();
    if (::unlink((path + "-journal").c_str()) == 0) SyncFolderOf(path);
  }
  SoundFiles().erase(path);
  if (::stat((path + "-journal").c_str(), &st) == 0) {
    message = "The journal beside " + path + " cannot be rolled back or removed";
    return false;
  }
  // What stopped changes left beside the file settles by the file's mark.
  for (TWritableOpenHook hook : WritableOpenHooks()) {
    std::string problem;
    if (!hook(folder, mark, problem)) {
      message = "The database in " + folder + " cannot be settled: " + problem;
      return false;
    }
  }
  return true;
}

bool TDatabase::CheckDatabaseFile(const std::string& path, std::string* message) {
  return CheckFile(path, message) != FileCheck::Refused;
}

void TDatabase::Open() {
  if (db_) return;
  if (folder_.empty()) throw EDatabaseError("No folder is set for database '" + name_ + "'");
  const std::string path = FileName();
  std::string message;
  FileCheck check = CheckFile(path, &message);
  if (check == FileCheck::Refused) throw EDatabaseError(message);
  // The folder is ours for as long as the database is open, unless another
  // program has it: then nothing here may change what that program shows.
  auto lock = std::make_unique<TFolderLock>(folder_);
  TReadOnlyCause readOnly = TReadOnlyCause::None;
  if (lock->HeldByAnother())
    readOnly = TReadOnlyCause::OtherProgram;
  else if (::access(folder_.c_str(), W_OK) != 0)
    readOnly = TReadOnlyCause::Folder;
  else if (::access(path.c_str(), W_OK) != 0)
    readOnly = TReadOnlyCause::File;
  else if (!lock->Held())
    readOnly = TReadOnlyCause::LockFile;  // unlocked, another program could write beside us
  // A journal left by a write of this file can only be rolled back by a
  // connection that may write.
  if (readOnly != TReadOnlyCause::None && check == FileCheck::NeedsRecovery)
    throw EDatabaseError("The database file " + path +
                         " holds an interrupted change that only a program that may write it can undo");
  // Only the first connection of ours to the folder, which may write, settles
  // what a stopped program left beside the file (SettleAtOpen, once the file
  // is open): no other one can be in the middle of a change.
  const bool settles = readOnly == TReadOnlyCause::None && lock->Taken();
  if (settles) {
    RemoveIdleJournal(path);
  } else if (readOnly != TReadOnlyCause::None) {
    // Nothing settles here: a folder with a change that did not end is
    // refused rather than shown half changed.
    for (TReadOnlyOpenHook hook : ReadOnlyOpenHooks()) {
      std::string problem;
      if (!hook(folder_, problem))
        throw EUnsettledChange("The database in " + folder_ + " cannot be opened read-only: " + problem);
    }
  }
  sqlite3* db = nullptr;
  // Only the GUI thread uses the connection: SQLite need not lock it around
  // every call (reading a row's columns took a lock each).
  const int access = readOnly == TReadOnlyCause::None ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  int rc = sqlite3_open_v2(path.c_str(), &db, access | SQLITE_OPEN_NOMUTEX, CountingVfsName());
  if (rc != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw EDatabaseError("Cannot open the database file " + path + ": " + why);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (readOnly == TReadOnlyCause::None && sqlite3_db_readonly(db, "main") == 1)
    readOnly = TReadOnlyCause::File;
  // A commit is on the disk before it is reported: SQLite syncs the journal
  // and the file, and with EXTRA also the folder once the journal is
  // deleted, which is the commit itself.
  if (readOnly == TReadOnlyCause::None)
    sqlite3_exec(db, "PRAGMA synchronous = EXTRA", nullptr, nullptr, nullptr);
  db_ = db;
  depth_ = 0;
  failure_.clear();
  readOnly_ = readOnly;
  holderProcess_ = lock->HolderProcess();
  holderHost_ = lock->HolderHost();
  lockProblem_ = lock->Problem();
  lock_ = std::move(lock);
  ++generation_;
  struct stat st {};
  const bool found = ::stat(path.c_str(), &st) == 0;
  openedDevice_ = found ? static_cast<std::uint64_t>(st.st_dev) : 0;
  openedInode_ = found ? static_cast<std::uint64_t>(st.st_ino) : 0;
  schemaChanged_ = true;
  sqlite3_set_authorizer(db_, &TDatabase::WatchSchema, this);
  if (check == FileCheck::NeedsRecovery) {
    // The journal of an interrupted write was rolled back by this connection;
    // make sure what remains is sound before anything uses it.
    std::string result;
    try {
      TStatementLease lease(*this, "PRAGMA quick_check");
      if (lease.Step("Checking the database"))
        result = lease.Column(0).IsText() ? lease.Column(0).Text() : "";
    } catch (const EDatabaseError& e) {
      result = e.what();
    }
    if (result != "ok") {
      openedInode_ = 0;  // not to be remembered as sound
      Close();
      SoundFiles().erase(path);
      throw EDatabaseError("The database file " + path + " is damaged: " + result);
    }
  }
  if (settles) SettleAtOpen();
}

void TDatabase::SettleAtOpen() {
  // The first read rolls back what a stopped program left unfinished in the
  // file; its mark then decides each change with files, and a stop during
  // this open finds the same at the next one.
  std::int64_t mark = 0;
  std::string problem;
  try {
    mark = CommittedMark();
  } catch (const EDatabaseError& e) {
    problem = e.what();
  }
  for (TWritableOpenHook hook : WritableOpenHooks()) {
    if (!problem.empty()) break;
    if (!hook(folder_, mark, problem) && problem.empty()) problem = "a change left there cannot be settled";
  }
  if (problem.empty()) return;
  Close();
  throw EUnsettledChange("The database in " + folder_ + " cannot be opened: " + problem);
}

void TDatabase::Close() {
  if (!db_) return;
  ++generation_;
  if (depth_ > 0) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    depth_ = 0;
  }
  std::vector<TDataSet*> open = datasets_;
  for (TDataSet* dataset : open) dataset->Close();
  datasets_.clear();
  ClearStatements();
  tables_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  failure_.clear();
  commitMark_ = 0;
  readOnly_ = TReadOnlyCause::None;
  holderProcess_.clear();
  holderHost_.clear();
  lockProblem_.clear();
  lock_.reset();
  RememberClosedFile(FileName(), static_cast<dev_t>(openedDevice_), static_cast<ino_t>(openedInode_));
}

sqlite3* TDatabase::Handle() {
  if (!db_) throw EDatabaseError("Database '" + name_ + "' is not open");
  return db_;
}

void TDatabase::Fail(const std::string& context) {
  std::string why = db_ ? sqlite3_errmsg(db_) : "database not open";
  throw EDatabaseError(context + ": " + why + " (" + FileName() + ")");
}

void TDatabase::CheckTransaction() {
  if (depth_ == 0 || !db_) return;
  if (failure_.empty() && sqlite3_get_autocommit(db_))
    failure_ = "The transaction was rolled back after an error (" + FileName() + ")";
  if (!failure_.empty()) throw EDatabaseError(failure_);
}

void TDatabase::NoteFailure(const std::string& message) {
  if (depth_ == 0 || !db_ || !failure_.empty()) return;
  failure_ = message;
}

void TDatabase::EndDoomedLevel() {
  --depth_;
  if (depth_ > 0) return;
  commitMark_ = 0;
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  failure_.clear();
  schemaChanged_ = true;
  RereadDataSets();
}

sqlite3_stmt* TDatabase::Acquire(const std::string& sql, bool& cached) {
  sqlite3* db = Handle();
  auto it = statements_.find(sql);
  if (it != statements_.end() && !it->second.busy) {
    it->second.busy = true;
    cached = true;
    return it->second.stmt;
  }
  // A statement refused before it runs dooms an open transaction as one
  // refused while it runs does: the change would otherwise lack its work.
  auto refuse = [this](const std::string& message) {
    NoteFailure(message);
    throw EDatabaseError(message);
  };
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
    std::string why = sqlite3_errmsg(db);
    refuse("Invalid statement: " + why + " in \"" + sql + "\" (" + FileName() + ")");
  }
  if (!stmt) refuse("Empty statement (" + FileName() + ")");
  // One statement per text: anything after it would be silently skipped.
  if (tail && *tail) {
    sqlite3_stmt* next = nullptr;
    const char* rest = tail;
    while (*rest == ';' || *rest == ' ' || *rest == '\n' || *rest == '\r' || *rest == '\t') ++rest;
    if (*rest) {
      int rc = sqlite3_prepare_v2(db, rest, -1, &next, nullptr);
      sqlite3_finalize(next);
      if (rc != SQLITE_OK || next) {
        sqlite3_finalize(stmt);
        refuse("Only one statement is allowed in \"" + sql + "\"");
      }
    }
  }
  cached = it == statements_.end();
  if (cached) {
    if (statements_.size() >= 256) {
      for (auto e = statements_.begin(); e != statements_.end();) {
        if (!e->second.busy) {
          sqlite3_finalize(e->second.stmt);
          e = statements_.erase(e);
        } else {
          ++e;
        }
      }
    }
    statements_[sql] = CachedStatement{stmt, true};
  }
  return stmt;
}

void TDatabase::Release(const std::string& sql, sqlite3_stmt* stmt, bool cached) {
  if (!stmt) return;
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (!cached) {
    sqlite3_finalize(stmt);
    return;
  }
  auto it = statements_.find(sql);
  if (it != statements_.end() && it->second.stmt == stmt)
    it->second.busy = false;
  else
    sqlite3_finalize(stmt);
}

void TDatabase::ClearStatements() {
  for (auto& entry : statements_) sqlite3_finalize(entry.second.stmt);
  statements_.clear();
}

void TDatabase::RunSimple(const std::string& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(Handle(), sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string why = ReasonOf(rc, error ? error : "unknown error");
    sqlite3_free(error);
    const std::string message = why + " (" + FileName() + ")";
    NoteFailure(message);
    throw EDatabaseError(message);
  }
}

void TDatabase::CheckSchema() {
  if (!schemaChanged_) return;
  tables_.clear();
  schemaChanged_ = false;
}

int TDatabase::WatchSchema(void* database, int action, const char*, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_ALTER_TABLE:
      static_cast<TDatabase*>(database)->schemaChanged_ = true;
      ++static_cast<TDatabase*>(database)->generation_;
      break;
    default:
      break;
  }
  return SQLITE_OK;
}

TDatabase::TableInfo* TDatabase::FindTable(const std::string& tableName) {
  CheckSchema();
  const std::string normalized = NormalizeTableName(tableName);
  const std::string key = Upper(normalized);
  auto it = tables_.find(key);
  if (it != tables_.end()) return &it->second;
  if (normalized.empty()) return nullptr;
  TableInfo info;
  {
    TStatementLease lease(
        *this, "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE");
    lease.Bind(1, TValue(normalized), TFieldKind::Text);
    if (!lease.Step("Looking up a table")) return nullptr;
    info.name = lease.Column(0).Text();
  }
  {
    TStatementLease lease(*this, "SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?1)");
    lease.Bind(1, TValue(info.name), TFieldKind::Text);
    while (lease.Step("Reading the columns of a table")) {
      TFieldDef def;
      def.Name = reinterpret_cast<const char*>(sqlite3_column_text(lease.get(), 0));
      const unsigned char* type = sqlite3_column_text(lease.get(), 1);
      ParseDeclaredType(type ? reinterpret_cast<const char*>(type) : "", def.Kind, def.Size);
      def.Required = sqlite3_column_int(lease.get(), 2) != 0;
      TValue literal =
          ParseDefaultLiteral(reinterpret_cast<const char*>(sqlite3_column_text(lease.get(), 3)));
      if (!NormalizeValue(literal, def.Kind, def.Size, def.Default)) def.Default = TValue();
      info.fields.push_back(std::move(def));
    }
  }
  return &tables_.emplace(key, std::move(info)).first->second;
}

std::vector<std::string> TDatabase::GetTableNames() {
  std::vector<std::string> names;
  TStatementLease lease(
      *this,
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
      "ORDER BY name");
  while (lease.Step("Listing the tables")) names.push_back(lease.Column(0).Text());
  return names;
}

bool TDatabase::TableExists(const std::string& tableName) { return FindTable(tableName) != nullptr; }

std::string TDatabase::ResolveTableName(const std::string& tableName) {
  TableInfo* info = FindTable(tableName);
  return info ? info->name : std::string();
}

const std::vector<TFieldDef>& TDatabase::GetTableFields(const std::string& tableName) {
  TableInfo* info = FindTable(tableName);
  if (!info) throw EDatabaseError("Table '" + tableName + "' does not exist in " + FileName());
  return info->fields;
}

void TDatabase::ExecuteDirect(const std::string& sql) {
  CheckTransaction();
  if (const int refused = StatementRefusal()) {
    const std::string message = ReasonOf(refused, sqlite3_errstr(refused)) + " (" + FileName() + ")";
    NoteFailure(message);
    throw EDatabaseError(message);
  }
  RunSimple(sql);
}

void TDatabase::StartTransaction() {
  ++generation_;
  CheckTransaction();
  RunSimple("SAVEPOINT corvida_" + std::to_string(depth_ + 1));
  ++depth_;
}

bool TDatabase::ReadStamp(TReadStamp& stamp) const {
  if (!db_ || depth_ == 0 || sqlite3_get_autocommit(db_)) return false;
  stamp.Generation = generation_;
  stamp.Changes = sqlite3_total_changes64(db_);
  return true;
}

void TDatabase::Commit(TCommitCompanion* companion) {
  if (depth_ == 0) throw EDatabaseError("No transaction is active on database '" + name_ + "'");
  ++generation_;
  Handle();
  if (failure_.empty() && sqlite3_get_autocommit(db_))
    failure_ = "The transaction was rolled back after an error (" + FileName() + ")";
  if (!failure_.empty()) {
    // Nothing of a doomed transaction is kept, so no commit reports success;
    // its companion files are never put in place.
    const std::string reason = failure_;
    EndDoomedLevel();
    throw EDatabaseError(reason);
  }
  if (companion) {
    std::string reason;
    if (!companion->Apply(reason)) {
      failure_ = reason;
      EndDoomedLevel();
      throw EDatabaseError(reason);
    }
  }
  const std::string name = "corvida_" + std::to_string(depth_);
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, ("RELEASE " + name).c_str(), nullptr, nullptr, &error);
  if (rc == SQLITE_OK) {
    if (--depth_ == 0) commitMark_ = 0;
    if (companion) companion->Keep();
    return;
  }
  std::string why = ReasonOf(rc, error ? error : sqlite3_errstr(rc));
  sqlite3_free(error);
  // The outermost level's release is the commit, which writes the file: when
  // the file refuses it, the whole transaction is undone, its companion
  // files first, while the journal still records the change.
  failure_ = "Cannot store the changes: " + why + " (" + FileName() + ")";
  std::string reason = failure_;
  if (companion) {
    std::string undone;
    if (!companion->Undo(undone)) reason += "; " + undone;
  }
  EndDoomedLevel();
  throw EDatabaseError(reason);
}

void TDatabase::Rollback() {
  if (depth_ == 0) throw EDatabaseError("No transaction is active on database '" + name_ + "'");
  ++generation_;
  schemaChanged_ = true;  // a rollback may undo a change of schema
  commitMark_ = 0;        // and the mark written in its level
  Handle();
  if (failure_.empty() && sqlite3_get_autocommit(db_))
    failure_ = "The transaction was rolled back after an error (" + FileName() + ")";
  if (failure_.empty()) {
    const std::string name = "corvida_" + std::to_string(depth_);
    const int undone = sqlite3_exec(db_, ("ROLLBACK TO " + name).c_str(), nullptr, nullptr, nullptr);
    if (undone == SQLITE_OK &&
        sqlite3_exec(db_, ("RELEASE " + name).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
      --depth_;
      RereadDataSets();
      return;
    }
    // A level that cannot be undone on its own takes the whole transaction.
    failure_ = std::string("Cannot undo the changes: ") + sqlite3_errmsg(db_) + " (" + FileName() + ")";
  }
  EndDoomedLevel();
}

namespace {
constexpr const char* kCommitMarksTable = "CommitMarks";
}  // namespace

std::int64_t TDatabase::CommittedMark() {
  {
    TStatementLease table(*this, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
    table.Bind(1, TValue(std::string(kCommitMarksTable)), TFieldKind::Text);
    if (!table.Step("Reading the commit mark") || table.Column(0).Integer() == 0) return 0;
  }
  TStatementLease mark(*this, "SELECT coalesce(max(Mark), 0) FROM CommitMarks");
  if (!mark.Step("Reading the commit mark")) return 0;
  return mark.Column(0).Integer();
}

std::int64_t TDatabase::WriteCommitMark() {
  if (depth_ == 0) throw EDatabaseError("A commit mark needs a transaction (" + FileName() + ")");
  if (commitMark_ != 0) return commitMark_;
  const std::int64_t mark = CommittedMark() + 1;
  if (mark == 1) ExecuteDirect("CREATE TABLE IF NOT EXISTS CommitMarks (Mark INTEGER)");
  ExecuteDirect("DELETE FROM CommitMarks");
  {
    TStatementLease insert(*this, "INSERT INTO CommitMarks (Mark) VALUES (?1)");
    insert.Bind(1, TValue(static_cast<long long>(mark)), TFieldKind::Integer);
    insert.Step("Writing the commit mark");
  }
  commitMark_ = mark;
  return mark;
}

void TDatabase::RegisterDataSet(TDataSet* dataset) {
  if (std::find(datasets_.begin(), datasets_.end(), dataset) == datasets_.end()) datasets_.push_back(dataset);
}

void TDatabase::UnregisterDataSet(TDataSet* dataset) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), dataset), datasets_.end());
}

void TDatabase::RereadDataSets() {
  std::vector<TDataSet*> open = datasets_;
  for (TDataSet* dataset : open) {
    try {
      dataset->Reread();
    } catch (const EDatabaseError&) {
      dataset->Close();  // its table went with the undone changes
    }
  }
}

void TDatabase::Pack() {
  if (depth_ > 0) throw EDatabaseError("Cannot pack database '" + name_ + "' inside a transaction");
  RunSimple("VACUUM");
  RereadDataSets();
}

void TDatabase::BackupTo(const std::string& path, const std::function<void()>& alongside) {
  sqlite3* source = Handle();
  if (depth_ > 0) throw EDatabaseError("Cannot back up database '" + name_ + "' inside a transaction");
  // A read transaction holds the state copied until `alongside` is done:
  // its first read takes the file's shared lock, which no commit passes.
  TTransaction hold(*this);
  CommittedMark();
  // The copy is made whole beside the target and renamed over it (synced
  // first, the folder after), so a failure or a power cut leaves the target
  // as it was.
  TFileReplacement copy;
  std::string failure;
  sqlite3* target = nullptr;
  if (!copy.Open(path, failure)) {
  } else if (sqlite3_open_v2(copy.PartialPath().c_str(), &target, SQLITE_OPEN_READWRITE, nullptr) !=
             SQLITE_OK) {
    failure = target ? sqlite3_errmsg(target) : "out of memory";
  } else {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) {
      failure = sqlite3_errmsg(target);
    } else {
      int rc = sqlite3_backup_step(backup, -1);
      sqlite3_backup_finish(backup);
      if (rc != SQLITE_DONE) failure = sqlite3_errstr(rc);
    }
  }
  if (target && sqlite3_close(target) != SQLITE_OK && failure.empty()) failure = "cannot close the copy";
  if (failure.empty()) copy.Commit(failure);
  if (!failure.empty()) throw EDatabaseError("Cannot back up " + FileName() + " to " + path + ": " + failure);
  if (alongside) alongside();
  hold.Commit();
}

void TDatabase::CreateDatabaseFile(const std::string& folder) {
  const std::string path = JoinFile(folder, kFileName);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw EDatabaseError("Cannot create the database file " + path + ": the folder does not exist");
  if (::stat(path.c_str(), &st) == 0) throw EDatabaseError("The database file " + path + " already exists");
  sqlite3* db = nullptr;
  std::string failure;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                      nullptr) != SQLITE_OK) {
    failure = db ? sqlite3_errmsg(db) : "out of memory";
  } else {
    const std::string sql = "PRAGMA application_id = " + std::to_string(kApplicationId);
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) failure = error ? error : "?";
    sqlite3_free(error);
  }
  sqlite3_close_v2(db);
  // SQLite synced the file; its name must last a power cut too.
  if (failure.empty() && !SyncFolderOf(path)) failure = std::strerror(errno);
  if (!failure.empty()) {
    std::remove(path.c_str());
    throw EDatabaseError("Cannot create the database file " + path + ": " + failure);
  }
}

// ---- Transaction guard -------------------------------------------------------

TTransaction::TTransaction(TDatabase& database) : database_(database), open_(false) {
  database_.StartTransaction();
  open_ = true;
}

TTransaction::~TTransaction() {
  if (!open_) return;
  try {
    database_.Rollback();
  } catch (...) {
    // A destructor must not throw; the connection ends the transaction at close.
  }
}

void TTransaction::Commit(TCommitCompanion* companion) {
  if (!open_) return;
  open_ = false;
  database_.Commit(companion);
}

// ---- Statement lease -----------------------------------------------------------

TStatementLease::TStatementLease(TDatabase& database, const std::string& sql)
    : database_(database), sql_(sql) {
  stmt_ = database_.Acquire(sql_, cached_);
}

TStatementLease::~TStatementLease() { database_.Release(sql_, stmt_, cached_); }

void TStatementLease::Bind(int index, const TValue& value, TFieldKind kind) {
  int rc;
  if (value.IsNull()) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (value.IsInteger()) {
    rc = sqlite3_bind_int64(stmt_, index, value.Integer());
  } else if (value.IsNumber()) {
    rc = sqlite3_bind_double(stmt_, index, value.Number());
  } else if (kind == TFieldKind::Blob) {
    rc = sqlite3_bind_blob64(stmt_, index, value.Text().data(), value.Text().size(), SQLITE_TRANSIENT);
  } else {
    rc = sqlite3_bind_text64(stmt_, index, value.Text().data(), value.Text().size(), SQLITE_TRANSIENT,
                             SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) database_.Fail("Binding a value");
}

bool TStatementLease::Step(const char* action, const TDataSet* subject) {
  database_.CheckTransaction();
  const int refused = sqlite3_stmt_busy(stmt_) || sqlite3_stmt_readonly(stmt_) ? 0 : StatementRefusal();
  int rc = refused ? refused : sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const std::string said = refused ? sqlite3_errstr(refused) : sqlite3_errmsg(database_.db_);
  std::string message;
  if (!subject) {
    message = std::string(action) + ": " + ReasonOf(rc, said) + " (" + database_.FileName() + ")";
  } else {
    std::string description = subject->Describe();
    if (!description.empty())
      description[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(description[0])));
    message = std::string(action) + " " + description + ": " + ReasonOf(rc, said);
  }
  database_.NoteFailure(message);
  throw EDatabaseError(message);
}

TValue TStatementLease::Column(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return TValue(static_cast<long long>(sqlite3_column_int64(stmt_, index)));
    case SQLITE_FLOAT:
      return TValue(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT: {
      const unsigned char* text = sqlite3_column_text(stmt_, index);
      int size = sqlite3_column_bytes(stmt_, index);
      return TValue(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)));
    }
    case SQLITE_BLOB: {
      const void* data = sqlite3_column_blob(stmt_, index);
      int size = sqlite3_column_bytes(stmt_, index);
      return TValue(std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
    }
    default:
      return TValue();
  }
}
