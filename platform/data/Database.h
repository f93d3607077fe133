// The database side of the dataset layer: a named database bound to a folder
// that holds one SQLite file ("Corvida.sqlite"), the sessions that keep the
// database names, the layer's one error type and whole-file jobs (check,
// create, pack, backup). Datasets (DataSet.h) reach a database by its name.
//
// Schema convention. Every table of a Corvida database keeps to these declared
// column types; the layer learns each field's kind and width from them
// (PRAGMA table_info) and never from the stored values:
//   INTEGER     integer field
//   TEXT(n)     text of at most n bytes; a longer text is cut to n when assigned
//   TEXT        text without a limit (memo)
//   BOOLEAN     truth, stored 0/1, read as "True"/"False" through AsString
//   REAL        number
//   TIMESTAMP   date and time, stored as text "YYYY-MM-DD HH:MM:SS"
//   BLOB        bytes
// Other spellings are read by their look (INT..., CHAR/VARCHAR(n), DOUBLE,
// FLOAT, DATETIME, DATE, BOOL...); a column without a type is unlimited text.
// NOT NULL makes a field required: a row whose required field is null is
// refused at Post. DEFAULT takes a literal (a number, 'text', TRUE, FALSE or
// NULL), which seeds new rows; other default expressions are ignored.
// Tables declare no key: the layer tells rows apart by SQLite's rowid (writes
// and bookmarks use it), so no constraint can refuse the rows the program
// makes. An empty text is stored as NULL, as blank fields always were, and
// null reads as empty text, 0 or false. Table names match without regard to
// case and with or without ".db" ("Dispositivi.DB" is table Dispositivi).
//
// Everything here runs on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/DataValue.h"

struct sqlite3;
struct sqlite3_stmt;

class TDataSet;
class TDatabase;
class TFolderLock;

// Every failure of the layer: a missing database file, table or field, a file
// that is not a database, a refused value, a failed constraint. The message
// names the table or the file; callers turn it into a message for the user.
class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

// An open stopped because what a stopped change left beside the file could
// not be settled (or, read-only, not shown with it): the folder is neither
// missing nor damaged, and nothing may be copied over it.
class EUnsettledChange : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// One column of a table or of a query's result.
struct TFieldDef {
  std::string Name;  // as the table spells it
  TFieldKind Kind = TFieldKind::Text;
  int Size = 0;           // width of a text field; 0 = no limit
  bool Required = false;  // NOT NULL
  TValue Default;         // DEFAULT literal in stored form; null when none
};

// The kind and width a declared column type stands for (see the convention
// above). `size` is 0 unless the type is text with a width.
void ParseDeclaredType(const std::string& declared, TFieldKind& kind, int& size);

// A set of database names. Datasets find their database through the session
// named by their SessionName ("Default" when empty). A database registers
// itself in its session when it gets a name. Names compare without regard to
// case. A session outlives the databases registered in it.
class TSession {
 public:
  explicit TSession(const std::string& sessionName);
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  const std::string& SessionName() const { return name_; }
  // Whether a database of that name is known in this session.
  bool IsDatabaseName(const std::string& databaseName) const;
  // The folder the named database is bound to; "" when the name is unknown.
  std::string GetDatabaseFolder(const std::string& databaseName) const;
  // The database of that name; null when unknown.
  TDatabase* FindDatabase(const std::string& databaseName) const;
  // The names of the session's databases, in the order they were registered.
  std::vector<std::string> GetDatabaseNames() const;

 private:
  friend class TDatabase;
  void Register(TDatabase* database);
  void Unregister(TDatabase* database);

  std::string name_;
  std::vector<TDatabase*> databases_;
};

// The session "Default", made on first use.
TSession& Session();
// The session of that name ("" and "Default" give Session()); null when no
// such session exists.
TSession* FindSession(const std::string& sessionName);

class TCommitCompanion;

// Why a database was opened read-only (TDatabase::ReadOnlyCause).
enum class TReadOnlyCause {
  None,
  OtherProgram,  // another program holds the database folder (TFolderLock)
  Folder,        // the folder cannot be written (no journal can be made there)
  File,          // the database file cannot be written
  LockFile,      // the folder's lock file cannot be used (LockProblem says why)
};

// A database by name, bound to a folder holding "Corvida.sqlite". Opening
// never creates a file: the file is checked first (see CheckDatabaseFile) and
// only a sound SQLite file is opened. The open database holds its folder's
// lock (TFolderLock) until it closes; a folder that another program holds,
// that cannot be written or whose lock file cannot be used, or a file that
// cannot be written, is opened read-only, and ReadOnlyCause says why. Datasets open the database on their
// own when it is closed. One connection serves every dataset of the database.
class TDatabase {
 public:
  static constexpr const char* kFileName = "Corvida.sqlite";
  // The application id a Corvida database carries in its header ('CRVD').
  static constexpr std::int32_t kApplicationId = 0x43525644;

  // A database under `databaseName` in `session` ("" registers no name yet).
  explicit TDatabase(const std::string& databaseName = "", TSession& session = Session());
  // Closes the database (and with it every dataset on it) and drops its name.
  ~TDatabase();
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  // The name datasets use. Throws EDatabaseError when the database is open or
  // the session already knows another database by that name.
  void SetDatabaseName(const std::string& databaseName);
  const std::string& DatabaseName() const { return name_; }
  TSession& GetSession() const { return *session_; }

  // The folder that holds the database file. Throws EDatabaseError when open.
  void SetFolder(const std::string& folder);
  const std::string& Folder() const { return folder_; }
  // The database file: Folder() + "/" + kFileName.
  std::string FileName() const;

  // Checks the file and opens it. Throws EDatabaseError naming the file when
  // it is missing, not a database of ours, or damaged; the file is then left
  // exactly as it was. Nothing when already open.
  void Open();
  // Rolls back an open transaction, closes every dataset on the database and
  // the connection. Nothing when closed.
  void Close();
  bool Connected() const { return db_ != nullptr; }
  void SetConnected(bool connected) { connected ? Open() : Close(); }

  // Whether the open database takes no changes, and why; while another
  // program holds the folder, its process id and host name as it wrote them.
  bool ReadOnly() const { return readOnly_ != TReadOnlyCause::None; }
  TReadOnlyCause ReadOnlyCause() const { return readOnly_; }
  const std::string& HolderProcess() const { return holderProcess_; }
  const std::string& HolderHost() const { return holderHost_; }
  const std::string& LockProblem() const { return lockProblem_; }

  // Transactions. They nest: StartTransaction inside a transaction opens a
  // savepoint, and Commit/Rollback end the innermost level (a Rollback undoes
  // only that level's changes). Rollback also re-reads every open dataset, so
  // no dataset keeps showing rows that were undone; a dataset being edited is
  // cancelled first. Commit or Rollback without a transaction throws.
  //
  // A change is whole or not made: once a statement inside a transaction
  // fails, whatever SQLite's reason (a full disk, an I/O error, a read-only
  // or locked file or table, a damaged page, no memory, a constraint or a
  // trigger that refused it), or SQLite has ended the transaction itself,
  // the whole transaction, its outermost level included,
  // can only end undone, whatever the code that caught the failure does
  // next. Every later statement, savepoint or Commit inside it throws
  // EDatabaseError with that first failure's own reason; each Commit or
  // Rollback still ends its level, and the outermost one undoes everything.
  // A Commit of the outermost level that the file refuses undoes the whole
  // transaction and throws with SQLite's reason.
  //
  // A commit of the outermost level may take `companion`, files that change
  // together with the transaction: they are put in place right before the
  // commit and only when the transaction is not doomed, kept when the commit
  // went through, and put back before anything of the transaction is undone.
  // What such a change leaves beside the file until it ends carries the
  // change's commit mark (WriteCommitMark), by which the next open tells
  // whether it committed.
  void StartTransaction();
  void Commit(TCommitCompanion* companion = nullptr);
  void Rollback();
  bool InTransaction() const { return depth_ > 0; }
  int TransactionDepth() const { return depth_; }
  // The reason of the failure that dooms the open transaction; "" when none.
  const std::string& TransactionFailure() const { return failure_; }

  // A stamp of what this connection reads inside its transaction. Every
  // change through the connection (a row written, a change of schema, a
  // rollback) and every transaction begun or ended gives a new stamp, and no
  // other connection can commit into a transaction's view: two equal stamps
  // mean the same rows. False, and no stamp, when the database is closed or
  // no transaction is open (another connection may then commit at any time).
  struct TReadStamp {
    std::uint64_t Generation = 0;
    std::int64_t Changes = 0;
    bool operator==(const TReadStamp&) const = default;
  };
  bool ReadStamp(TReadStamp& stamp) const;

  // Commit marks: how a change that carries files beside the database (a
  // plant's notes, TCommitCompanion) is known to have committed or not. The
  // database keeps the mark of the last such change that committed, in a
  // table of its own ("CommitMarks", made on first use and listed nowhere).
  // WriteCommitMark, inside a transaction, writes the mark of that
  // transaction's change there (one more than the mark kept; the same mark
  // again within one transaction) and answers it; throws EDatabaseError,
  // dooming the transaction, when it cannot. The change committed exactly
  // when CommittedMark() answers its mark afterwards: the file itself tells,
  // whatever became of its journal.
  std::int64_t WriteCommitMark();
  // The mark of the last change with files that committed, as this
  // connection reads the file (inside a transaction: as of its state); 0
  // when none. Throws EDatabaseError when it cannot be read.
  std::int64_t CommittedMark();

  // The tables of the database, as they are spelled, in name order.
  std::vector<std::string> GetTableNames();
  // Whether `tableName` names a table (without regard to case, with or without
  // ".db").
  bool TableExists(const std::string& tableName);
  // The table's own spelling of `tableName`; "" when there is no such table.
  std::string ResolveTableName(const std::string& tableName);
  // The columns of a table, kinds and widths read from the declared types.
  // Throws EDatabaseError naming the table when it does not exist.
  const std::vector<TFieldDef>& GetTableFields(const std::string& tableName);

  // Runs SQL text of our own that carries no values (schema statements); one
  // or more statements. Never pass text that holds outside input.
  void ExecuteDirect(const std::string& sql);

  // Packs the file (VACUUM). Refused inside a transaction. Open datasets are
  // re-read afterwards (bookmarks taken before do not survive a pack).
  void Pack();
  // Writes a consistent copy of the whole database into the file `path`
  // (replaced when it exists; written beside it first and renamed, so a
  // failure leaves it as it was). `alongside`, when given, runs after the
  // copy while the state copied is still held by a read transaction: no
  // other connection or program can commit meanwhile, so files that change
  // with a commit, read there, are those of the copied state unless a change
  // that did not commit in it has its files in place already (its records
  // say so: CommittedMark() tells the copy's mark). An exception of
  // `alongside` ends the hold and is passed on.
  void BackupTo(const std::string& path, const std::function<void()>& alongside = nullptr);

  // Creates an empty database file in `folder` (which must exist), marked as
  // a Corvida database. Throws EDatabaseError when the file already exists or
  // cannot be made.
  static void CreateDatabaseFile(const std::string& folder);
  // Quick check of a database file without changing it: it exists, is a
  // SQLite file, carries no other application's id and passes SQLite's quick
  // integrity check. On failure `message` (when given) names the file and the
  // fault.
  static bool CheckDatabaseFile(const std::string& path, std::string* message = nullptr);
  // Leaves the database file of `folder` with no journal beside it, before
  // another file takes its name (a new or restored database must never meet
  // the old one's journal): a change a stopped program left in the file is
  // rolled back by SQLite, then a journal with nothing to roll back, or
  // beside no file, is removed, and the files the folder's changes left
  // beside it are settled by the writable-open hooks with the file's commit
  // mark (0 when there is no file, or none that can be read as a database).
  // The caller holds the folder (TFolderLock). False with `message` naming
  // the file when a journal or a record stays.
  static bool ClearJournal(const std::string& folder, std::string& message);
  // `tableName` without blanks around it and without a final ".db" (any case).
  static std::string NormalizeTableName(const std::string& tableName);

  // Run at an open that may write and takes the folder (no other connection
  // of this program has it), once SQLite rolled back what a stopped program
  // left unfinished in the file, with the folder and the file's commit mark
  // (CommittedMark): files that change together with the database settle
  // there, each change by whether its mark is the one committed. A stop
  // during that open finds the same file and records at the next one. A
  // hook must not throw.
  // A hook that cannot settle what it found answers false with `problem`
  // naming the file and the cause: the open then stops with that problem
  // and leaves every record the hooks read as it is, so that a later open
  // settles them.
  using TWritableOpenHook = bool (*)(const std::string& folder, std::int64_t committedMark,
                                     std::string& problem);
  static void AddWritableOpenHook(TWritableOpenHook hook);
  // Run at an open that may not write (the folder is another program's, or
  // cannot be written): a hook that finds a change there that did not end
  // (its records beside the file) answers false with `problem` naming them,
  // and the open stops: nothing is shown that a writing open could still
  // settle otherwise.
  using TReadOnlyOpenHook = bool (*)(const std::string& folder, std::string& problem);
  static void AddReadOnlyOpenHook(TReadOnlyOpenHook hook);

 private:
  friend class TDataSet;
  friend class TTable;
  friend class TQuery;
  friend class TStatementLease;

  struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool busy = false;
  };
  struct TableInfo {
    std::string name;
    std::vector<TFieldDef> fields;
  };

  sqlite3* Handle();
  // Throws EDatabaseError with `context`, SQLite's message and the file name.
  [[noreturn]] void Fail(const std::string& context);
  // Before a statement runs: throws the transaction's failure when it is
  // doomed (see Transactions above).
  void CheckTransaction();
  // After a statement failed with `message`: dooms an open transaction.
  void NoteFailure(const std::string& message);
  // Ends the innermost level of a doomed transaction; the outermost one
  // rolls back what SQLite still holds and re-reads the datasets.
  void EndDoomedLevel();
  // Prepared statements, cached by text. A statement in use is never handed
  // out twice: a second user gets a fresh one that is finalized on release.
  sqlite3_stmt* Acquire(const std::string& sql, bool& cached);
  void Release(const std::string& sql, sqlite3_stmt* stmt, bool cached);
  void ClearStatements();
  // Forgets the tables' columns after a change of schema on this connection
  // (seen by an authorizer hook when statements are prepared, and after a
  // rollback, which may undo one).
  void CheckSchema();
  static int WatchSchema(void* database, int action, const char*, const char*, const char*, const char*);
  TableInfo* FindTable(const std::string& tableName);
  void RegisterDataSet(TDataSet* dataset);
  void UnregisterDataSet(TDataSet* dataset);
  void RereadDataSets();
  void RunSimple(const std::string& sql);
  // Runs the writable-open hooks on the folder with the file's mark; throws
  // EUnsettledChange (the connection closed) when one fails.
  void SettleAtOpen();

  std::string name_;
  TSession* session_;
  std::string folder_;
  sqlite3* db_ = nullptr;
  int depth_ = 0;
  std::string failure_;  // what dooms the open transaction
  TReadOnlyCause readOnly_ = TReadOnlyCause::None;
  std::string holderProcess_;
  std::string holderHost_;
  std::string lockProblem_;
  std::unique_ptr<TFolderLock> lock_;
  std::uint64_t generation_ = 0;  // raised by what ReadStamp must tell apart
  std::int64_t commitMark_ = 0;   // written in the open transaction; 0 when none
  // The file the connection opened, to tell it from one put in its place.
  std::uint64_t openedDevice_ = 0;
  std::uint64_t openedInode_ = 0;
  std::unordered_map<std::string, CachedStatement> statements_;
  bool schemaChanged_ = true;
  std::map<std::string, TableInfo> tables_;  // by upper-case name
  std::vector<TDataSet*> datasets_;
};

// Holds a transaction for a block: starts one, and rolls it back when the
// block ends without Commit (an exception, an early return).
// Files that change together with a transaction of a database (a plant's
// notes file), committed with it by TDatabase::Commit.
class TCommitCompanion {
 public:
  virtual ~TCommitCompanion() = default;
  // Puts the change in place inside the open transaction, leaving the record
  // a later open settles, which carries the transaction's commit mark
  // (TDatabase::WriteCommitMark). False with `reason` naming the file when
  // it cannot; nothing is changed then.
  virtual bool Apply(std::string& reason) = 0;
  // The commit went through: the record goes.
  virtual void Keep() = 0;
  // The commit did not go through: the files are back as they were before
  // Apply. False with `reason` naming the file when they could not be put
  // back (the record then stays).
  virtual bool Undo(std::string& reason) = 0;
};

class TTransaction {
 public:
  explicit TTransaction(TDatabase& database);
  ~TTransaction();
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;
  // Commits, with `companion` when given (see TDatabase::Commit).
  void Commit(TCommitCompanion* companion = nullptr);

 private:
  TDatabase& database_;
  bool open_;
};

// A prepared statement borrowed from a database's cache for one use: reset and
// unbound when the lease ends.
class TStatementLease {
 public:
  TStatementLease(TDatabase& database, const std::string& sql);
  ~TStatementLease();
  TStatementLease(const TStatementLease&) = delete;
  TStatementLease& operator=(const TStatementLease&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

  // Binds `value` to parameter `index` (1-based) as stored data of `kind`.
  void Bind(int index, const TValue& value, TFieldKind kind);
  // Runs one step: true for a row, false when done. A failure throws
  // EDatabaseError with `action` and the description of `subject`.
  bool Step(const char* action, const TDataSet* subject = nullptr);
  // Column `index` of the current row as a value.
  TValue Column(int index) const;

 private:
  TDatabase& database_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
  bool cached_ = false;
};
