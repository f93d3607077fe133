// Database files, table names, sessions, transactions and whole-file jobs of
// the dataset layer.
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>

#include "DataFixture.h"
#include "platform/data/FolderLock.h"
#include "platform/data/WriteFaults.h"
#include "tests/support/OtherProgram.h"

using ::testing::HasSubstr;

using TableNameTest = DataTest;

// Case, surrounding blanks and one trailing ".db" are ignored, and the resolved name comes back in
// the spelling of the schema. Each spelling is also used to open a table, so that lookup and
// opening cannot drift apart.
TEST_F(TableNameTest, NamesMatchWithoutCaseAndWithOrWithoutDb) {
  AddDevice(1, 1, "A", "V");
  for (const char* name :
       {"Dispositivi", "dispositivi", "Dispositivi.db", "DISPOSITIVI.DB", " Dispositivi.Db "}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(db.TableExists(name));
    EXPECT_EQ(db.ResolveTableName(name), "Dispositivi");
    TTable table(name, "TestDb");
    table.Open();
    EXPECT_EQ(table.FieldByName("DspNeuronId").AsString(), "A");
  }
  // Only the exact ending ".db" is dropped; ".dbx" stays part of the name and matches nothing.
  EXPECT_FALSE(db.TableExists("Dispositivi.dbx"));
  EXPECT_EQ(db.GetTableNames(), (std::vector<std::string>{"Dispositivi", "Impianti", "Monitor"}));
}

TEST_F(TableNameTest, MissingTableOrFieldIsAnErrorNamingIt) {
  TTable missing("Velmar.db", "TestDb");
  try {
    missing.Open();
    // FAIL returns from the test instead of throwing, so the handler below sees only errors raised
    // by Open.
    FAIL() << "a missing table opened";
  } catch (const EDatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Velmar.db"));
    EXPECT_THAT(e.what(), HasSubstr("Corvida.sqlite"));
  }
  EXPECT_FALSE(missing.Active());

  TTable table("Dispositivi", "TestDb");
  table.Open();
  // FindField answers null for an unknown field where FieldByName throws, so callers can use it to
  // probe for optional columns.
  EXPECT_EQ(table.FindField("CfgAddr"), nullptr);
  try {
    table.FieldByName("CfgAddr");
    FAIL() << "a missing field was found";
  } catch (const EDatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr("CfgAddr"));
    EXPECT_THAT(e.what(), HasSubstr("Dispositivi"));
  }
  EXPECT_NE(table.FindField("dspneuronid"), nullptr);
}

TEST_F(TableNameTest, SchemaChangesAreSeenByTheNextOpen) {
  db.ExecuteDirect("CREATE TABLE Velmar (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgAddr INTEGER)");
  TTable table("Velmar.DB", "TestDb");
  table.Open();
  EXPECT_EQ(table.FieldCount(), 3);
  table.Close();
  db.ExecuteDirect("ALTER TABLE Velmar ADD COLUMN CfgNode INTEGER");
  // The same TTable object is reopened, so the column list has to be read again on each Open
  // rather than kept from the first one: 3 columns become 4.
  table.Open();
  EXPECT_EQ(table.FieldCount(), 4);
}

TEST(DeclaredTypes, GiveKindAndWidth) {
  struct Case {
    const char* declared;
    TFieldKind kind;
    int size;
  } cases[] = {
      {"INTEGER", TFieldKind::Integer, 0}, {"TEXT(12)", TFieldKind::Text, 12},
      {"text", TFieldKind::Text, 0},       {"BOOLEAN", TFieldKind::Truth, 0},
      {"REAL", TFieldKind::Number, 0},     {"TIMESTAMP", TFieldKind::Timestamp, 0},
      {"BLOB", TFieldKind::Blob, 0},       {"VARCHAR(250)", TFieldKind::Text, 250},
      {"", TFieldKind::Text, 0},           {"DOUBLE", TFieldKind::Number, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    TFieldKind kind;
    // Starts at -1 so that a type without a width passes only if the parser itself sets the size
    // to 0.
    int size = -1;
    ParseDeclaredType(c.declared, kind, size);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(size, c.size);
  }
}

// ---- Files that are not sound databases -------------------------------------------

class RefusedFileTest : public ::testing::Test {
 protected:
  // A sound database file with a few rows, closed again.
  static void MakeDatabase(const std::filesystem::path& folder) {
    // Open does not create a missing file, so the file has to be made first.
    TDatabase::CreateDatabaseFile(folder.string());
    TDatabase db("MakeDb");
    db.SetFolder(folder.string());
    db.Open();
    db.ExecuteDirect(kTestSchema);
    // One transaction around the 300 inserts avoids a commit for each row. It is declared after
    // the database, so it is destroyed before it.
    TTransaction transaction(db);
    TTable table("Dispositivi", "MakeDb");
    table.Open();
    // Enough rows to give the file content beyond its first 4096 bytes, which the scribbled case
    // overwrites.
    for (int i = 0; i < 300; ++i) {
      table.Append();
      table.FieldByName("ImpCodice").SetAsInteger(1);
      table.FieldByName("DspStato").SetAsString("V");
      table.FieldByName("DspDescrizione").SetAsString("DEVICE " + std::to_string(i));
      table.Post();
    }
    transaction.Commit();
  }
};

TEST_F(RefusedFileTest, FileIsRefusedWithItsNameAndLeftByteIdentical) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& file)> make;
    const char* says;
  } cases[] = {
      {"text", [](const std::filesystem::path& file) { WriteBytes(file, std::string(4096, 'x')); },
       "not a Corvida database"},
      {"empty", [](const std::filesystem::path& file) { WriteBytes(file, ""); }, "not a Corvida database"},
      {"truncated",
       [](const std::filesystem::path& file) {
         MakeDatabase(file.parent_path());
         std::string bytes = ReadBytes(file);
         // Losing 100 bytes leaves the last page incomplete while the header still looks right, so
         // a check of the header alone would accept the file.
         WriteBytes(file, bytes.substr(0, bytes.size() - 100));
       },
       "damaged"},
      {"scribbled pages",
       [](const std::filesystem::path& file) {
         MakeDatabase(file.parent_path());
         std::string bytes = ReadBytes(file);
         // The first 4096 bytes stay as they were, including SQLite's header, so the damage shows
         // only when the later pages are examined. The pattern depends on the position alone and
         // is the same in each run.
         for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
         WriteBytes(file, bytes);
       },
       "damaged"},
      {"other program",
       [](const std::filesystem::path& file) {
         MakeDatabase(file.parent_path());
         std::string bytes = ReadBytes(file);
         // Bytes 68 to 71 of an SQLite header hold the application ID. Changing them leaves a
         // sound database that belongs to someone else, hence a message other than "damaged".
         bytes.replace(68, 4, "ABCD");
         WriteBytes(file, bytes);
       },
       "another program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path folder = FreshFolder("refused");
    std::filesystem::path file = folder / TDatabase::kFileName;
    c.make(file);
    // Taken after the case has made its file, so later differences can only come from the check
    // and the attempts to open.
    const std::string before = ReadBytes(file);
    // Comparing the names in the folder reveals a journal or lock file that a refused open would
    // leave beside the database.
    auto names = [&folder] {
      std::set<std::string> found;
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.insert(entry.path().filename().string());
      return found;
    };
    const std::set<std::string> namesBefore = names();

    std::string message;
    EXPECT_FALSE(TDatabase::CheckDatabaseFile(file.string(), &message));
    EXPECT_THAT(message, HasSubstr(file.string()));
    EXPECT_THAT(message, HasSubstr(c.says));

    TDatabase db("RefusedDb");
    db.SetFolder(folder.string());
    try {
      db.Open();
      FAIL() << "the file was opened";
    } catch (const EDatabaseError& e) {
      // Open has to report the same text as the stand-alone check, so a change to one message must
      // reach both paths.
      EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_FALSE(db.Connected());
    // A dataset opens its closed database by itself, so this is a second way in and must be
    // refused too.
    TTable table("Dispositivi", "RefusedDb");
    EXPECT_THROW(table.Open(), EDatabaseError);
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(names(), namesBefore) << "a refused open leaves nothing behind";
  }
}

TEST(DatabaseFile, OpeningNeverCreatesAndCreatingIsExplicit) {
  std::filesystem::path folder = FreshFolder("create");
  TDatabase db("CreateDb");
  db.SetFolder(folder.string());
  try {
    db.Open();
    FAIL() << "a missing file opened";
  } catch (const EDatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr((folder / TDatabase::kFileName).string()));
  }
  // The failed open must leave neither an empty database nor a lock file.
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  TDatabase::CreateDatabaseFile(folder.string());
  // Creating over an existing file throws instead of replacing it, which protects the data already
  // there.
  EXPECT_THROW(TDatabase::CreateDatabaseFile(folder.string()), EDatabaseError);
  EXPECT_TRUE(TDatabase::CheckDatabaseFile(db.FileName()));
  db.Open();
  EXPECT_TRUE(db.Connected());
  EXPECT_TRUE(db.GetTableNames().empty());
  // The folder is fixed while the database is connected.
  EXPECT_THROW(db.SetFolder("/elsewhere"), EDatabaseError);
  // Creation makes the file only; a missing folder is an error.
  EXPECT_THROW(TDatabase::CreateDatabaseFile((folder / "missing").string()), EDatabaseError);
}

// ---- Sessions --------------------------------------------------------------------------

TEST_F(DataTest, SessionKnowsDatabaseNamesAndFolders) {
  EXPECT_TRUE(Session().IsDatabaseName("testdb"));
  EXPECT_FALSE(Session().IsDatabaseName("Ostrel"));
  EXPECT_EQ(Session().GetDatabaseFolder("TESTDB"), folder.string());
  EXPECT_EQ(Session().GetDatabaseFolder("Nothing"), "");
  // The empty name and "default" in any case both mean the default session.
  EXPECT_EQ(FindSession(""), &Session());
  EXPECT_EQ(FindSession("default"), &Session());
  EXPECT_EQ(FindSession("Other"), nullptr);
  // Names are unique within a session without regard to case, so "TESTDB" collides with the
  // fixture's "TestDb" and the constructor throws.
  EXPECT_THROW(TDatabase("TESTDB"), EDatabaseError);

  TTable unknown("Dispositivi", "Nothing");
  EXPECT_THROW(unknown.Open(), EDatabaseError);
  TTable elsewhere("Dispositivi", "TestDb");
  // No session named "Other" exists yet, so the open fails although the database name is known in
  // the default session.
  elsewhere.SetSessionName("Other");
  EXPECT_THROW(elsewhere.Open(), EDatabaseError);

  {
    // The session is declared before its database and so outlives it. Leaving the block destroys
    // both, after which the name "Other" must no longer be found.
    TSession other("Other");
    TDatabase second("TestDb", other);  // the same name in another session
    EXPECT_EQ(other.FindDatabase("testdb"), &second);
    EXPECT_EQ(Session().FindDatabase("testdb"), &db);
  }
  EXPECT_EQ(FindSession("Other"), nullptr);
}

// ---- Transactions ------------------------------------------------------------------------

using TransactionTest = DataTest;

TEST_F(TransactionTest, RollbackAfterAnErrorUndoesEveryRowAndRereadsOpenTables) {
  // A second dataset that takes no part in the writing shows whether the rollback refreshes every
  // open table or just the one that failed.
  TTable watcher("Dispositivi", "TestDb");
  watcher.Open();
  TTable table("Dispositivi", "TestDb");
  table.Open();
  db.StartTransaction();
  try {
    // The empty text is stored as null, which the required column refuses, so two rows are posted
    // before the third fails.
    for (const char* state : {"V", "V", ""}) {  // the third row lacks its required state
      table.Append();
      table.FieldByName("ImpCodice").SetAsInteger(1);
      table.FieldByName("DspStato").SetAsString(state);
      table.Post();
    }
    db.Commit();
    FAIL() << "the failing row was posted";
  } catch (const EDatabaseError&) {
    // Drops the row that could not be posted, so that the count below covers only the two posted
    // ones.
    table.Cancel();
    EXPECT_EQ(watcher.RecordCount(), 2);  // inside the transaction the rows are there
    db.Rollback();
  }
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 0);
  EXPECT_EQ(watcher.RecordCount(), 0);
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_TRUE(table.Eof());
}

TEST_F(TransactionTest, NestedLevelsEndOneAtATime) {
  db.StartTransaction();
  AddDevice(1, 1, "OUTER", "V");
  db.StartTransaction();
  EXPECT_EQ(db.TransactionDepth(), 2);
  AddDevice(1, 2, "INNER", "V");
  // Undoes the inner level only: INNER goes, OUTER stays, and AFTER then joins the outer level.
  // The commit therefore stores two rows.
  db.Rollback();
  AddDevice(1, 3, "AFTER", "V");
  db.Commit();
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi WHERE DspNeuronId IN ('OUTER', 'AFTER')"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 2);
  // With no level left, both calls throw rather than pass silently, which exposes unbalanced
  // calls.
  EXPECT_THROW(db.Commit(), EDatabaseError);
  EXPECT_THROW(db.Rollback(), EDatabaseError);
}

TEST_F(TransactionTest, GuardRollsBackWhenTheBlockEndsWithoutCommit) {
  try {
    TTransaction transaction(db);
    AddDevice(1, 1, "A", "V");
    // An exception that is not a database error shows that the guard's destructor does the
    // rollback, whatever unwinds the block.
    throw std::runtime_error("step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 0);
  {
    TTransaction transaction(db);
    AddDevice(1, 1, "A", "V");
    transaction.Commit();
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 1);
}

TEST_F(TransactionTest, CloseRollsBackAndClosesDatasets) {
  TTable table("Dispositivi", "TestDb");
  table.Open();
  db.StartTransaction();
  AddDevice(1, 1, "A", "V");
  // Closed with the transaction still open: the row must not be stored, and the table must not
  // stay active on a closed connection.
  db.Close();
  EXPECT_FALSE(table.Active());
  db.Open();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 0);
}

// ---- Pack and backup -----------------------------------------------------------------------

TEST_F(DataTest, PackAndBackupKeepEveryRow) {
  // Odd numbers get "V" and even ones "#", so the purge removes 25 of the 50 rows and leaves free
  // space for Pack to work on.
  for (int i = 0; i < 50; ++i) AddDevice(1, i, "N" + std::to_string(i), i % 2 ? "V" : "#");
  TQuery purge("DELETE FROM Dispositivi WHERE DspStato = :State", "TestDb");
  purge.ParamByName("State").SetAsString("#");
  purge.ExecSQL();
  TTable table("Dispositivi", "TestDb");
  table.Open();
  // N7 is odd and survives the purge. Standing on it means Pack runs while a dataset is open and
  // positioned.
  ASSERT_TRUE(table.Locate("DspNeuronId", {"N7"}));
  db.Pack();
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.RecordCount(), 25);

  std::filesystem::path copyFolder = FreshFolder("backup");
  const std::filesystem::path copy = copyFolder / TDatabase::kFileName;
  db.StartTransaction();
  // A backup is refused while a transaction is open, so a copy cannot be taken in the middle of a
  // change.
  EXPECT_THROW(db.BackupTo(copy.string()), EDatabaseError);
  db.Rollback();
  db.BackupTo(copy.string());
  EXPECT_TRUE(TDatabase::CheckDatabaseFile(copy.string()));
  TDatabase restored("RestoredDb");
  restored.SetFolder(copyFolder.string());
  // Joins the ids into one string, so a single comparison covers both which rows were copied and
  // the order they are read in.
  TQuery rows("SELECT group_concat(DspNeuronId, ',') AS Ids FROM Dispositivi", "RestoredDb");
  rows.Open();
  TQuery original("SELECT group_concat(DspNeuronId, ',') AS Ids FROM Dispositivi", "TestDb");
  original.Open();
  EXPECT_EQ(rows.FieldByName("Ids").AsString(), original.FieldByName("Ids").AsString());
  EXPECT_TRUE(restored.Connected());  // opened by its dataset
}

// ---- A change is whole or not made -----------------------------------------------------------

// Two devices and a plant row in one transaction, the way an operation whose
// steps catch their own failures (a plug-in) writes them: each failure is
// caught and the work goes on.
int WriteSwallowingFailures(TDatabase& db) {
  int caught = 0;
  // If Commit throws, the guard's destructor still ends the transaction, which is why callers can
  // expect InTransaction to be false afterwards.
  TTransaction transaction(db);
  for (const char* id : {"A", "B", "C"}) {
    try {
      TQuery insert("INSERT INTO Dispositivi (ImpCodice, DspNeuronId, DspStato) VALUES (1, :id, 'V')",
                    "TestDb");
      // The padding makes the rows large, so the transaction needs several file writes that can be
      // made to fail one at a time. The first letter still identifies the row, and the refusal
      // triggers select on it.
      insert.ParamByName("id").SetAsString(std::string(id) + std::string(3000, 'x'));
      insert.ExecSQL();
    } catch (const EDatabaseError&) {
      ++caught;
    }
  }
  // Throws if a statement failed earlier, even though the loop caught that failure. The count is
  // returned only when the commit succeeds.
  transaction.Commit();
  return caught;
}

// Whatever write, sync or deletion of the file fails, and whatever the code
// that caught the failure does next, the transaction's rows are stored all
// or none, the commit never answers success without them, and the failure
// says the file's own reason.
TEST_F(TransactionTest, AFailedWriteAnywhereLeavesAllOrNothingAndCommitSaysWhy) {
  // Zero arms no fault but starts the count, so this clean run measures how many writes there are
  // to fail.
  ArmWriteFault(0);
  WriteSwallowingFailures(db);
  // Read before the DELETE, whose own writes must not be counted.
  const std::int64_t writes = WritesCounted();
  ASSERT_GT(writes, 2);
  db.ExecuteDirect("DELETE FROM Dispositivi");
  for (std::int64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    ArmWriteFault(n);
    std::string failure;
    try {
      WriteSwallowingFailures(db);
    } catch (const EDatabaseError& e) {
      failure = e.what();
    }
    EXPECT_TRUE(WriteFaultFired());
    // Disarmed before the checks, so that counting the rows and clearing the table run without a
    // fault.
    ArmWriteFault(0);
    EXPECT_FALSE(db.InTransaction());
    const int stored = Count("SELECT COUNT(*) FROM Dispositivi");
    // Three rows are a valid outcome even with a fault: one that strikes after the change has
    // become durable cannot undo it. One or two rows would mean a torn transaction.
    EXPECT_TRUE(stored == 0 || stored == 3) << stored << " rows stored";
    // With nothing stored the commit must have thrown, and the text has to be SQLite's own reason,
    // not a general remark that the transaction failed.
    if (stored == 0) {
      EXPECT_TRUE(failure.find("database or disk is full") != std::string::npos ||
                  failure.find("disk I/O error") != std::string::npos)
          << failure;
    }
    // Each round starts from an empty table, so a count of 3 can only come from its own inserts.
    db.ExecuteDirect("DELETE FROM Dispositivi");
  }
  // The connection goes on as before.
  EXPECT_EQ(WriteSwallowingFailures(db), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 3);
}

// A statement refused for a reason of its own (a constraint, a rule of a
// trigger, a value of the wrong type), caught by the code that made it while
// the work goes on, dooms the change as a failed write does: nothing of it
// is stored and the commit says the refusal's reason.
TEST_F(TransactionTest, AStatementRefusedForAnyReasonDoomsTheWholeChange) {
  // The rule becomes the body of a trigger, so the same insert can be refused in three ways: by an
  // explicit ABORT, by a constraint and by a type mismatch. Each of these undoes only its own
  // statement in SQLite and leaves the transaction open, so without further care the other two
  // rows would be committed.
  struct Refusal {
    const char* rule;
    const char* reason;
  } const refusals[] = {
      {"SELECT RAISE(ABORT, 'refused by a rule')", "refused by a rule"},
      {"INSERT INTO Impianti (ImpCodice) VALUES (NULL)", "NOT NULL constraint failed"},
      {"INSERT INTO Impianti (rowid, ImpCodice) VALUES ('x', 7)", "datatype mismatch"},
  };
  for (const Refusal& refusal : refusals) {
    // Refusing the first, the middle and the last insert in turn covers failures with good rows
    // after, around and before them.
    for (const char* refused : {"A", "B", "C"}) {
      SCOPED_TRACE(std::string(refusal.rule) + " on insert " + refused);
      // A TEMP trigger belongs to this connection and is not stored in the database file. Its WHEN
      // clause picks the one row whose id starts with the chosen letter.
      db.ExecuteDirect(std::string("CREATE TEMP TRIGGER Refuse BEFORE INSERT ON Dispositivi WHEN "
                                   "substr(NEW.DspNeuronId, 1, 1) = '") +
                       refused + "' BEGIN " + refusal.rule + "; END");
      std::string failure;
      try {
        WriteSwallowingFailures(db);
      } catch (const EDatabaseError& e) {
        failure = e.what();
      }
      // Must go before the next round, which creates a trigger of the same name.
      db.ExecuteDirect("DROP TRIGGER temp.Refuse");
      EXPECT_FALSE(db.InTransaction());
      EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 0);
      EXPECT_NE(failure.find(refusal.reason), std::string::npos) << failure;
    }
  }
}

// A statement SQLite refuses before it runs (a column or a table an older
// database lacks), caught by the code that made it while the work goes on,
// dooms the change as one refused while it runs does.
TEST_F(TransactionTest, AStatementRefusedBeforeItRunsDoomsTheWholeChange) {
  // Both statements fail while SQLite prepares them, so no step is ever executed. The failure has
  // to be noted on that path as well as on the one that runs statements.
  struct Refused {
    const char* statement;
    const char* reason;
  } const refusals[] = {
      {"INSERT INTO Dispositivi (ImpCodice, DspNoSuchColumn) VALUES (1, 'x')", "has no column named DspNoSuchColumn"},
      {"UPDATE NoSuchTable SET x = 1", "no such table"},
  };
  for (const Refused& refused : refusals) {
    SCOPED_TRACE(refused.statement);
    std::string failure;
    try {
      TTransaction transaction(db);
      // Valid rows stand on both sides of the refused statement, so a count of 0 shows that work
      // done before it and work done after it are both discarded.
      AddDevice(1, 1, "BEFORE", "V");
      try {
        TQuery statement(refused.statement, "TestDb");
        statement.ExecSQL();
      } catch (const EDatabaseError&) {
      }
      AddDevice(1, 2, "AFTER", "V");
      transaction.Commit();
    } catch (const EDatabaseError& e) {
      failure = e.what();
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 0);
    EXPECT_NE(failure.find(refused.reason), std::string::npos) << failure;
  }
}

// A database another connection is packing or committing is in use, not
// damaged: the check waits for it a while, then says so.
TEST_F(DataTest, AFileAnotherConnectionHoldsIsInUseNotDamaged) {
  // The check opens the file through a connection of its own, so a lock taken here by the
  // fixture's connection is enough to block it. The transaction is begun by a plain statement and
  // so is ended by one.
  db.ExecuteDirect("BEGIN EXCLUSIVE");
  std::string message;
  EXPECT_FALSE(TDatabase::CheckDatabaseFile(db.FileName(), &message));
  EXPECT_NE(message.find("is in use by another program"), std::string::npos) << message;
  EXPECT_EQ(message.find("damaged"), std::string::npos) << message;
  db.ExecuteDirect("COMMIT");
  // The same file passes once the lock is gone, so the earlier refusal came from the lock alone.
  EXPECT_TRUE(TDatabase::CheckDatabaseFile(db.FileName(), &message)) << message;
}

// A database file replaced under the open connection takes no change, and
// the refusal says the file was replaced rather than read-only.
TEST_F(TransactionTest, AChangeToAFileReplacedUnderTheProgramSaysSo) {
  AddDevice(1, 1, "MINE", "V");
  const std::filesystem::path other = FreshFolder("replacement");
  // The copy is made elsewhere and then renamed over the file. Copying straight onto it would
  // write into the file the connection has open, whereas the rename puts a different file under
  // the same name. Both folders must be on one file system for the rename to work.
  std::filesystem::copy_file(db.FileName(), other / "copy.sqlite");
  std::filesystem::rename(other / "copy.sqlite", db.FileName());
  std::string failure;
  try {
    TTransaction transaction(db);
    // The copy has the same content, so the refusal has to rest on which file it is, not on what
    // it holds.
    db.ExecuteDirect("DELETE FROM Dispositivi");
    transaction.Commit();
  } catch (const EDatabaseError& e) {
    failure = e.what();
  }
  EXPECT_NE(failure.find("replaced or removed by another program"), std::string::npos) << failure;
}

// ---- One program per database folder --------------------------------------------------------

TEST_F(DataTest, ASecondProgramOnTheFolderOpensItReadOnlyAndIsToldWhoHasIt) {
  AddDevice(1, 1, "MINE", "V");
  // Releases the folder, so that the other program can reserve it.
  db.Close();
  TOtherProgram other(folder);
  // Without the lock in the other process the rest would prove nothing, so the test stops here.
  ASSERT_TRUE(other.Held());

  db.Open();
  EXPECT_TRUE(db.ReadOnly());
  EXPECT_EQ(db.ReadOnlyCause(), TReadOnlyCause::OtherProgram);
  EXPECT_EQ(db.HolderProcess(), std::to_string(other.Pid()));
  EXPECT_FALSE(db.HolderHost().empty());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 1);  // it reads
  EXPECT_THROW(AddDevice(1, 2, "THEIRS", "V"), EDatabaseError);
  // Whether the database is read-only is decided when it opens, so it is closed and opened again
  // to gain write access once the other program is gone.
  db.Close();

  // The lock ends with the other program, however it ends.
  other.End();
  db.Open();
  EXPECT_FALSE(db.ReadOnly());
  AddDevice(1, 2, "MINE TOO", "V");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 2);
}

// The reservation belongs to the process, not to a connection: two databases in different sessions
// both open the folder for writing.
TEST_F(DataTest, DatabasesOfOneProgramShareTheFolder) {
  TSession other("SameProgram");
  TDatabase second("Second", other);
  second.SetFolder(folder.string());
  second.Open();
  EXPECT_FALSE(db.ReadOnly());
  EXPECT_FALSE(second.ReadOnly());
  db.Close();
  // The second database is still open here, yet its hold on the folder counts as this program's
  // own and not as another's.
  EXPECT_FALSE(TFolderLock(folder.string()).HeldByAnother());
}

// A lock file that is no file (a link planted there) cannot reserve the
// folder: the database is not written unreserved, it opens read-only and
// says why.
TEST_F(DataTest, AFolderThatCannotBeReservedOpensReadOnly) {
  db.Close();
  const std::filesystem::path lock = folder / TFolderLock::kFileName;
  std::filesystem::remove(lock);
  // The link points to a file that does not exist, so opening it carelessly with the right to
  // create would make that file.
  std::filesystem::create_symlink(folder / "elsewhere", lock);
  db.Open();
  // The cause differs from OtherProgram, because nobody holds the folder; LockProblem names the
  // lock file instead of a holder.
  EXPECT_EQ(db.ReadOnlyCause(), TReadOnlyCause::LockFile);
  EXPECT_THAT(db.LockProblem(), HasSubstr(lock.string()));
  EXPECT_THROW(AddDevice(1, 1, "UNRESERVED", "V"), EDatabaseError);
  // Shows that the link was not followed: its target has not been created.
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}
