// Database folder upkeep: the folder check, packing, the backup archive and
// making a folder from an archive, on database folders built in temporary
// folders from the delivered ZeroDB.tar beside the test program; and the two
// identifier checks.
#include "corvida/plant/DatabaseFolder.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PlantTestFolders.h"
#include "corvida/plant/PlantNotesChange.h"
#include "platform/FileReplacement.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/Settings.h"
#include "platform/data/Database.h"
#include "platform/data/FolderLock.h"
#include "platform/data/WriteFaults.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A connection for the test's own changes and reads.
class Db {
 public:
  explicit Db(const std::string& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  }
  ~Db() { sqlite3_close(db_); }
  void Exec(const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << sql << ": " << message;
  }
  sqlite3* get() const { return db_; }

  // Every table's rows in table order, each value as its type and bytes.
  std::map<std::string, std::vector<std::vector<std::pair<int, std::string>>>> Dump() const {
    std::map<std::string, std::vector<std::vector<std::pair<int, std::string>>>> dump;
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list, nullptr);
    while (sqlite3_step(list) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const std::string& table : tables) {
      sqlite3_stmt* rows = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(db_, ("SELECT * FROM \"" + table + "\" ORDER BY rowid").c_str(), -1, &rows,
                                   nullptr),
                SQLITE_OK);
      auto& out = dump[table];
      while (sqlite3_step(rows) == SQLITE_ROW) {
        std::vector<std::pair<int, std::string>> row;
        for (int i = 0; i < sqlite3_column_count(rows); ++i) {
          const void* bytes = sqlite3_column_blob(rows, i);
          int size = sqlite3_column_bytes(rows, i);
          row.emplace_back(
              sqlite3_column_type(rows, i),
              bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : "");
        }
        out.push_back(std::move(row));
      }
      sqlite3_finalize(rows);
    }
    return dump;
  }

 private:
  sqlite3* db_ = nullptr;
};

struct Member {
  std::string name;
  std::string content = {};
  unsigned type = AE_IFREG;
  std::string link = {};  // symbolic or hard link target
};

void WriteArchive(const std::string& path, const std::vector<Member>& members) {
  std::unique_ptr<archive, int (*)(archive*)> tar(archive_write_new(), archive_write_free);
  archive_write_set_format_pax_restricted(tar.get());
  ASSERT_EQ(archive_write_open_filename(tar.get(), path.c_str()), ARCHIVE_OK);
  for (const Member& member : members) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), member.name.c_str());
    archive_entry_set_filetype(entry.get(), member.type);
    archive_entry_set_perm(entry.get(), 0644);
    if (member.type == AE_IFLNK) archive_entry_set_symlink(entry.get(), member.link.c_str());
    if (member.type == AE_IFREG && !member.link.empty())
      archive_entry_set_hardlink(entry.get(), member.link.c_str());
    archive_entry_set_size(entry.get(), member.type == AE_IFREG && member.link.empty()
                                            ? static_cast<la_int64_t>(member.content.size())
                                            : 0);
    ASSERT_EQ(archive_write_header(tar.get(), entry.get()), ARCHIVE_OK);
    if (member.type == AE_IFREG && member.link.empty()) {
      archive_write_data(tar.get(), member.content.data(), member.content.size());
    }
  }
  archive_write_close(tar.get());
}

std::vector<Member> ReadArchive(const std::string& path) {
  std::vector<Member> members;
  std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  archive_read_support_format_tar(reader.get());
  EXPECT_EQ(archive_read_open_filename(reader.get(), path.c_str(), 16384), ARCHIVE_OK);
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    Member member{archive_entry_pathname(entry), {}, archive_entry_filetype(entry), {}};
    char buffer[16384];
    la_ssize_t count;
    while ((count = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0) {
      member.content.append(buffer, static_cast<size_t>(count));
    }
    members.push_back(std::move(member));
  }
  return members;
}

// The names in `folder`, sorted.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DatabaseFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvida-dbfolder-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    prompter_.SetUnansweredHandler(
        [](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Path(const std::string& name) const { return (root_ / name).string(); }

  // A new database folder made from the delivered empty database.
  std::string NewDatabase(const std::string& name) {
    std::string folder = Path(name);
    std::string error;
    EXPECT_TRUE(ExtractDatabaseArchive(ZeroArchive(), folder, &error)) << error;
    return folder;
  }

  static std::string ZeroArchive() { return ProgramFolder() + "/ZeroDB.tar"; }

  // A plant with rows in several tables, with bytes outside ASCII, nulls, a
  // number, a time of day and a picture.
  static void AddPlant(const std::string& folder) {
    Db db(DatabaseFilePath(folder));
    db.Exec(
        "INSERT INTO Impianti (ImpCodice, ImpDescrizione, ImpStato, ImpProgramId, ImpTelefono) "
        "VALUES (7, 'Via \"Roma\" 12', 'V', 'Vyr', '0123P45');"
        "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspDescrizione, DspProgramId, DspNeuronId, DspStato, "
        "DspCdcFiglio, DspCdcFratello) VALUES (7, 1, 'Plant', 'PLANT', '000007$00001', 'V', 2, NULL),"
        "(7, 2, 'Panel', 'Velmar', '04A1B7C3D9E2', 'I', NULL, 3), (7, 3, 'User', 'USER', '000007$00002', "
        "'V', "
        "NULL, NULL);"
        "INSERT INTO Velmar (ImpCodice, DspNeuronId, CfgAddr, CfgModeEPType, CfgLu_Start, CfgCodePage) "
        "VALUES (7, '04A1B7C3D9E2', 10000, 0, '1899-12-30 09:30:00', 'Ostrel866');"
        "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, UtnNomeLinea1, UtnChgPersonalizzato) "
        "VALUES (7, '000007$00002', -1, 'Rossi ' || char(254) || char(24), 'TRUE');"
        "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, FntCodice, TstStato, TstImmagine) "
        "VALUES (7, '04A1B7C3D9E2', 1, 1, 0, 'I', x'7A0000FF01');"
        "INSERT INTO Monitor (MntNumber, MntTimestamp, MntMessage) VALUES (1.5, '2008-03-15 09:05:07', 'U "
        "x');");
  }

  fs::path root_;
  ScriptedPrompter prompter_;
};

TEST_F(DatabaseFolderTest, FolderMadeFromZeroArchivePassesTheCheck) {
  std::string folder = NewDatabase("new");
  std::string missing = "unchanged";
  EXPECT_TRUE(CheckPath(folder, &missing));
  EXPECT_EQ(missing, "");
  EXPECT_EQ(ReadFile(DatabaseFilePath(folder)), ReadArchive(ZeroArchive()).at(0).content);
}

TEST_F(DatabaseFolderTest, CheckNamesWhatIsMissing) {
  struct Case {
    const char* drop;
    const char* missing;
  };
  for (const Case& c :
       {Case{"", "Corvida.sqlite"}, Case{"Testi", "Testi.db"},
        Case{"Testi; DROP TABLE Velmar", "Testi.db, Velmar.db"}, Case{"TabelleInDB", "TabelleInDB.db"}}) {
    SCOPED_TRACE(c.drop);
    std::string folder = Path(std::string("case-") + c.missing);
    if (*c.drop == '\0') {
      fs::create_directories(folder);
    } else {
      folder = NewDatabase(std::string("case-") + c.missing);
      Db(DatabaseFilePath(folder)).Exec(std::string("DROP TABLE ") + c.drop);
    }
    std::string missing;
    EXPECT_FALSE(CheckPath(folder, &missing));
    EXPECT_EQ(missing, c.missing);
  }
}

TEST_F(DatabaseFolderTest, TableNamesMatchWithoutRegardToCaseOrExtension) {
  std::string folder = NewDatabase("names");
  Db(DatabaseFilePath(folder))
      .Exec(
          "UPDATE TabelleInDB SET TblNome = 'DISPOSITIVI.DB' WHERE TblNome = 'Dispositivi.db';"
          "UPDATE TabelleInDB SET TblNome = 'testi' WHERE TblNome = 'Testi.db'");
  EXPECT_TRUE(CheckPath(folder));
}

// Files that are not a sound plant database are named in the report and left
// exactly as they were by every operation.
TEST_F(DatabaseFolderTest, ForeignOrDamagedFilesAreReportedAndLeftAlone) {
  std::string damaged = NewDatabase("damaged");
  {
    Db db(DatabaseFilePath(damaged));
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT rootpage FROM sqlite_master WHERE name = 'Impianti'", -1, &statement,
                       nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    int page = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    std::fstream file(DatabaseFilePath(damaged), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * 4096);
    file.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
  }
  std::string text = Path("text");
  fs::create_directories(text);
  WriteFile(DatabaseFilePath(text), "TblNome;TblDescrizione\nImpianti.db;Plants\n");
  std::string empty = Path("empty");
  fs::create_directories(empty);
  WriteFile(DatabaseFilePath(empty), "");
  std::string foreign = Path("foreign");
  fs::create_directories(foreign);
  {
    sqlite3* db = nullptr;
    sqlite3_open(DatabaseFilePath(foreign).c_str(), &db);
    sqlite3_exec(db, "PRAGMA application_id = 42; CREATE TABLE TabelleInDB (TblNome, TblDescrizione)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }

  for (const std::string& folder : {damaged, text, empty, foreign}) {
    SCOPED_TRACE(folder);
    std::string file = DatabaseFilePath(folder);
    std::string before = ReadFile(file);
    const std::vector<std::string> names = Names(folder);
    std::string missing, error;
    EXPECT_FALSE(CheckPath(folder, &missing));
    EXPECT_NE(missing.find(file), std::string::npos) << missing;
    EXPECT_FALSE(BackupDatabase(folder, Path("backup.tar"), &error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(Path("backup.tar")));
    PackDatabase(folder);
    DeviceIdMatchesType("04A1B7C3D9E2", "Velmar", folder);
    EXPECT_EQ(ReadFile(file), before);
    // Nothing is made beside it (the lock file of the folder's making aside).
    EXPECT_EQ(Names(folder), names);
    EXPECT_EQ(names.back(), "Corvida.sqlite");
  }
}

TEST_F(DatabaseFolderTest, BackupAndRestoreKeepEveryRow) {
  std::string folder = NewDatabase("plant");
  AddPlant(folder);
  std::string tar = Path("plant.tar");
  WriteFile(tar, "an older backup");
  std::string error;
  ASSERT_TRUE(BackupDatabase(folder, tar, &error)) << error;
  auto members = ReadArchive(tar);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "Corvida.sqlite");

  std::string restored = Path("restored");
  ASSERT_TRUE(ExtractDatabaseArchive(tar, restored, &error)) << error;
  EXPECT_TRUE(CheckPath(restored));
  auto original = Db(DatabaseFilePath(folder)).Dump();
  EXPECT_EQ(Db(DatabaseFilePath(restored)).Dump(), original);
  EXPECT_EQ(original.at("Utenti").size(), 1u);
  EXPECT_EQ(original.at("Testi").at(0).back(),
            std::make_pair(SQLITE_BLOB, std::string("\x7A\0\0\xFF\x01", 5)));
}

// A backup carries the plants' notes, and its restore brings them back with
// the plants; notes already in the folder it is restored into (of a plant
// of the same number) are set aside, named, never shown with its plants.
TEST_F(DatabaseFolderTest, BackupAndRestoreCarryThePlantsNotes) {
  std::string folder = NewDatabase("plant");
  AddPlant(folder);
  WriteFile((fs::path(folder) / "PlantNotes1.txt").string(), "Haus Sonnenweg: Schl\xFCssel beim Nachbarn");
  WriteFile((fs::path(folder) / "PlantNotes60000.txt").string(), "Anlage 60000");
  std::string tar = Path("plant.tar");
  std::string error;
  ASSERT_TRUE(BackupDatabase(folder, tar, &error)) << error;
  auto members = ReadArchive(tar);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[1].name, "PlantNotes1.txt");
  EXPECT_EQ(members[2].content, "Anlage 60000");

  std::string restored = NewDatabase("restored");
  WriteFile((fs::path(restored) / "PlantNotes1.txt").string(), "Notes of the old Ringstrasse plant 1");
  std::string setAside;
  ASSERT_TRUE(ExtractDatabaseArchive(tar, restored, &error, &setAside)) << error;
  EXPECT_EQ(ReadFile((fs::path(restored) / "PlantNotes1.txt").string()),
            "Haus Sonnenweg: Schl\xFCssel beim Nachbarn");
  EXPECT_EQ(ReadFile((fs::path(restored) / "PlantNotes60000.txt").string()), "Anlage 60000");
  ASSERT_NE(setAside.find("PlantNotes1.txt.set-aside-"), std::string::npos) << setAside;
  EXPECT_EQ(ReadFile(setAside), "Notes of the old Ringstrasse plant 1");
  EXPECT_EQ(Db(DatabaseFilePath(restored)).Dump(), Db(DatabaseFilePath(folder)).Dump());
}

// What a stopped backup, export or copy left in the database folder (a
// file written beside its name) goes at the next open of the folder; a
// file of the installer's that only looks like one stays.
TEST_F(DatabaseFolderTest, LeftoversOfAStoppedJobGoAtTheNextOpen) {
  std::string folder = NewDatabase("plant");
  const std::vector<std::string> left = {"Sicherung 2026.tar.Ab3x9Q.partial", "Projekt.tar.q1W2e3.partial",
                                         "Corvida.sqlite.zZ0099.partial"};
  const std::vector<std::string> mine = {"Sicherung 2026.tar", "notes.partial", "x.tar.ab.partial"};
  for (const std::string& name : left) WriteFile((fs::path(folder) / name).string(), "stopped");
  for (const std::string& name : mine) WriteFile((fs::path(folder) / name).string(), "mine");
  {
    TSession session("Leftovers");
    TDatabase database("Leftovers", session);
    database.SetFolder(folder);
    database.Open();
  }
  for (const std::string& name : left) EXPECT_FALSE(fs::exists(fs::path(folder) / name)) << name;
  for (const std::string& name : mine)
    EXPECT_EQ(ReadFile((fs::path(folder) / name).string()), "mine") << name;
}

// The archive holds the database as committed, whatever another connection
// is in the middle of writing.
TEST_F(DatabaseFolderTest, BackupHoldsAConsistentCopyWhileTheDatabaseIsInUse) {
  std::string folder = NewDatabase("busy");
  AddPlant(folder);
  Db writer(DatabaseFilePath(folder));
  writer.Exec("BEGIN; INSERT INTO Impianti (ImpCodice, ImpStato) VALUES (8, 'V'); DELETE FROM Dispositivi");
  std::string tar = Path("busy.tar");
  std::string error;
  ASSERT_TRUE(BackupDatabase(folder, tar, &error)) << error;
  writer.Exec("ROLLBACK");
  ASSERT_TRUE(ExtractDatabaseArchive(tar, Path("busy-restored"), &error)) << error;
  EXPECT_EQ(Db(DatabaseFilePath(Path("busy-restored"))).Dump(), writer.Dump());
}

TEST_F(DatabaseFolderTest, BackupMarksEachMissingTable) {
  std::string folder = NewDatabase("incomplete");
  Db(DatabaseFilePath(folder)).Exec("DROP TABLE Fonts; DROP TABLE Testi");
  std::string tar = Path("incomplete.tar");
  std::string error;
  EXPECT_FALSE(BackupDatabase(folder, tar, &error));
  EXPECT_NE(error.find("Fonts.db, Testi.db"), std::string::npos) << error;
  auto members = ReadArchive(tar);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].name, "Corvida.sqlite");
  EXPECT_EQ(members[1].name, folder + "/Fonts.db");
  EXPECT_EQ(members[1].content, "$$$$$ Missed filename $$$$$");
  EXPECT_EQ(members[2].name, folder + "/Testi.db");
  EXPECT_EQ(members[2].content, "$$$$$ Missed filename $$$$$");
}

TEST_F(DatabaseFolderTest, BackupWithoutADatabaseWritesNothing) {
  std::string tar = Path("old.tar");
  WriteFile(tar, "an older backup");
  fs::create_directories(Path("none"));
  EXPECT_FALSE(BackupDatabase(Path("none"), tar));
  EXPECT_EQ(ReadFile(tar), "an older backup");

  std::string folder = NewDatabase("nolist");
  Db(DatabaseFilePath(folder)).Exec("DROP TABLE TabelleInDB");
  EXPECT_FALSE(BackupDatabase(folder, tar));
  EXPECT_EQ(ReadFile(tar), "an older backup");
}

TEST_F(DatabaseFolderTest, PackingDropsFreePagesAndKeepsRows) {
  std::string folder = NewDatabase("pack");
  AddPlant(folder);
  {
    Db db(DatabaseFilePath(folder));
    db.Exec("BEGIN");
    for (int i = 0; i < 2000; ++i) {
      db.Exec(
          "INSERT INTO Dispositivi (ImpCodice, DspDescrizione, DspStato) VALUES (9, 'collected device', "
          "'#')");
    }
    db.Exec("COMMIT; DELETE FROM Dispositivi WHERE ImpCodice = 9");
  }
  auto rows = Db(DatabaseFilePath(folder)).Dump();
  auto before = fs::file_size(DatabaseFilePath(folder));
  PackDatabase(folder);
  EXPECT_LT(fs::file_size(DatabaseFilePath(folder)), before);
  EXPECT_EQ(Db(DatabaseFilePath(folder)).Dump(), rows);
  EXPECT_TRUE(CheckPath(folder));
}

// Another program holds the folder (its lock, taken here on a descriptor of
// its own, is what that program's lock would be): the database opens
// read-only and the installer is told at once who has it; nothing of the
// folder is packed or replaced under that program.
TEST_F(DatabaseFolderTest, AFolderAnotherProgramHoldsIsReadOnlyNamedAndNeverReplacedOrPacked) {
  const std::string folder = NewDatabase("held");
  AddPlant(folder);
  const std::string before = ReadFile(DatabaseFilePath(folder));
  const int other = ::open((fs::path(folder) / TFolderLock::kFileName).c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(::write(other, "4242 yonder\n", 12), 12);

  TSession session("Held");
  TDatabase database("Held", session);
  database.SetFolder(folder);
  database.Open();
  ASSERT_TRUE(database.ReadOnly());
  prompter_.QueueAnswer(mrOk);
  TellReadOnlyDatabase(database);
  ASSERT_EQ(prompter_.Boxes().size(), 1u);
  EXPECT_EQ(prompter_.LastBox().text, "The database in " + folder +
                                          " is in use by process 4242 on yonder.\nThe database is opened "
                                          "read-only: no change is stored.");
  // Opened again as start-up and the folder chooser both do: told once.
  database.Close();
  database.Open();
  TellReadOnlyDatabase(database);
  EXPECT_EQ(prompter_.Boxes().size(), 1u);
  database.Close();

  PackDatabase(folder);
  std::string error;
  EXPECT_FALSE(ExtractDatabaseArchive(ZeroArchive(), folder, &error));
  EXPECT_EQ(error, "The database in " + folder + " is in use by process 4242 on yonder.");
  EXPECT_EQ(ReadFile(DatabaseFilePath(folder)), before);
  // Nor is another database copied over it.
  const std::string source = NewDatabase("source");
  EXPECT_FALSE(CopyDatabaseFile(source, folder, error));
  EXPECT_EQ(error, "The database in " + folder + " is in use by process 4242 on yonder.");
  EXPECT_EQ(ReadFile(DatabaseFilePath(folder)), before);

  ::close(other);
  database.Open();
  EXPECT_FALSE(database.ReadOnly());
  TellReadOnlyDatabase(database);  // says nothing
  EXPECT_EQ(prompter_.Boxes().size(), 1u);
}

// A program stopped in the middle of a commit leaves its journal beside the
// file (with the file) or alone (the file was then lost); a new or restored
// database, or a copy, that takes the file's name never meets that journal.
TEST_F(DatabaseFolderTest, ANewDatabaseNeverMeetsTheOldOnesJournal) {
  struct Case {
    const char* name;
    bool fileKept;
    bool byCopy;
  } const cases[] = {
      {"restored beside the old file and its journal", true, false},
      {"restored where only the journal is left", false, false},
      {"copied over the old file and its journal", true, true},
  };
  const std::string source = NewDatabase("copy-source");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = NewDatabase(std::string("journal-") + (c.byCopy ? "copy" : "restore") +
                                           (c.fileKept ? "-kept" : "-lost"));
    AddPlant(folder);
    const std::string journal = DatabaseFilePath(folder) + "-journal";
    ASSERT_TRUE(StopInTheMiddleOfACommit(
        DatabaseFilePath(folder),
        "CREATE TABLE Older (x); INSERT INTO Older WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
        "SELECT i + 1 FROM n WHERE i < 500) SELECT randomblob(300) FROM n;"
        "BEGIN; CREATE TABLE Big (x); INSERT INTO Big WITH RECURSIVE n(i) AS "
        "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) SELECT randomblob(300) FROM n;"));
    ASSERT_NE(ReadFile(journal).substr(0, 1), std::string(1, '\0')) << "no journal to roll back";
    if (!c.fileKept) fs::remove(DatabaseFilePath(folder));

    std::string error;
    if (c.byCopy)
      ASSERT_TRUE(CopyDatabaseFile(source, folder, error)) << error;
    else
      ASSERT_TRUE(ExtractDatabaseArchive(ZeroArchive(), folder, &error)) << error;
    EXPECT_FALSE(fs::exists(journal));
    TSession session("Journal");
    TDatabase database("Journal", session);
    database.SetFolder(folder);
    ASSERT_NO_THROW(database.Open());
    EXPECT_FALSE(database.TableExists("Big"));
    EXPECT_FALSE(database.TableExists("Older"));
    EXPECT_TRUE(database.TableExists("Impianti"));
    database.Close();
    EXPECT_TRUE(CheckPath(folder));
  }
}

TEST_F(DatabaseFolderTest, PackingWithoutListedTablesDoesNothing) {
  fs::create_directories(Path("nothing"));
  PackDatabase(Path("nothing"));
  EXPECT_TRUE(fs::is_empty(Path("nothing")));

  std::string folder = NewDatabase("starred");
  {
    Db db(DatabaseFilePath(folder));
    db.Exec(
        "UPDATE TabelleInDB SET TblDescrizione = '*' || TblDescrizione;"
        "CREATE TABLE Scratch (x); INSERT INTO Scratch VALUES (zeroblob(100000)); DROP TABLE Scratch");
  }
  auto before = ReadFile(DatabaseFilePath(folder));
  PackDatabase(folder);
  EXPECT_EQ(ReadFile(DatabaseFilePath(folder)), before);
}

TEST_F(DatabaseFolderTest, BdeCheckShowsNonZeroCodes) {
  EXPECT_EQ(BdeCheck(0), 0);
  EXPECT_TRUE(prompter_.Boxes().empty());
  prompter_.QueueAnswer(mrOk);
  prompter_.QueueAnswer(mrOk);
  EXPECT_EQ(BdeCheck(SQLITE_BUSY), SQLITE_BUSY);
  EXPECT_EQ(BdeCheck(SQLITE_FULL, "disk full while packing"), SQLITE_FULL);
  ASSERT_EQ(prompter_.Boxes().size(), 2u);
  EXPECT_EQ(prompter_.Boxes()[0].text, "  ERROR database is locked");
  EXPECT_EQ(prompter_.Boxes()[0].caption, "BDE Error");
  EXPECT_EQ(prompter_.Boxes()[0].icon, MsgIcon::Warning);
  EXPECT_EQ(prompter_.Boxes()[1].text, "  ERROR disk full while packing");
}

TEST_F(DatabaseFolderTest, ArchivesWithMembersOutsideTheFolderAreRefusedWhole) {
  const Member good{"Corvida.sqlite", "data"};
  const std::vector<Member> bad = {
      {"/tmp/corvida-outside", "x"},
      {"../outside", "x"},
      {"sub/inside", "x"},
      {"..", "x"},
      {"link", "", AE_IFLNK, "/etc/passwd"},
      {"hard", "", AE_IFREG, "Corvida.sqlite"},
      {"folder", "", AE_IFDIR},
  };
  for (const Member& member : bad) {
    SCOPED_TRACE(member.name);
    std::string tar = Path("bad.tar");
    WriteArchive(tar, {good, member});
    std::string target = Path("target");
    fs::create_directories(target);
    std::string error;
    EXPECT_FALSE(ExtractDatabaseArchive(tar, target, &error));
    EXPECT_NE(error.find(member.name), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(target));
  }
  EXPECT_FALSE(fs::exists("/tmp/corvida-outside"));
  EXPECT_FALSE(fs::exists(root_ / "outside"));
}

TEST_F(DatabaseFolderTest, ExtractionReplacesFilesAndRefusesWhatIsNoArchive) {
  std::string target = Path("replace");
  fs::create_directories(target);
  WriteFile(target + "/Corvida.sqlite", "old");
  WriteFile(target + "/Other.txt", "kept");
  WriteArchive(Path("two.tar"), {{"Corvida.sqlite", "new"}, {"Notes.txt", "notes"}});
  std::string error;
  ASSERT_TRUE(ExtractDatabaseArchive(Path("two.tar"), target, &error)) << error;
  EXPECT_EQ(ReadFile(target + "/Corvida.sqlite"), "new");
  EXPECT_EQ(ReadFile(target + "/Notes.txt"), "notes");
  EXPECT_EQ(ReadFile(target + "/Other.txt"), "kept");

  WriteFile(Path("plain.txt"), std::string(2048, 'x'));
  EXPECT_FALSE(ExtractDatabaseArchive(Path("plain.txt"), target, &error));
  EXPECT_NE(error.find(Path("plain.txt")), std::string::npos) << error;
  EXPECT_FALSE(ExtractDatabaseArchive(Path("absent.tar"), target, &error));
  EXPECT_EQ(ReadFile(target + "/Corvida.sqlite"), "new");
}

TEST(DeviceIdFormat, TakesEightOrTwelveUpperCaseHexDigits) {
  struct Case {
    const char* id;
    bool valid;
  };
  for (const Case& c : {Case{"0123ABCD", true}, Case{"04A1B7C3D9E2", true}, Case{"0123abcd", false},
                        Case{"0123ABCG", false}, Case{"0123ABC", false}, Case{"0123456789", false},
                        Case{"04A1B7C3D9E2F", false}, Case{"", false}, Case{"000007$00001", false}}) {
    EXPECT_EQ(IsDeviceIdFormat(c.id), c.valid) << c.id;
  }
}

TEST_F(DatabaseFolderTest, IdentifiersAreCheckedAgainstTheirType) {
  std::string folder = NewDatabase("types");
  struct Case {
    const char* id;
    const char* type;
    bool fits;
  };
  for (const Case& c : {
           Case{"40A1B2C3", "Brovina", true},       // kind A: 8 digits beginning with the model
           Case{"40a1b2c3", "Brovina", true},       // upper-cased first
           Case{"41A1B2C3", "Brovina", false},      // another model
           Case{"40A1B2C3D4E5", "Brovina", false},  // 12 digits for kind A
           Case{"04A1B7C3D9E2", "Velmar", true},    // kind P: the type begins with the model
           Case{"04A1B7C3D9E2", "Velmar  ", true},  // a padded program identifier finds the type
           Case{"04A1B7C3", "Velmar", false},       // 8 digits for kind P
           Case{"04A1B7C3D9E2", "USER", false},     // no identifier kind
           Case{"04A1B7C3D9E2", "Unknown", false},  // no such type
           Case{"04A1B7C3D9E2", "", false},         // no type
           Case{"04A1B7C3D9XY", "Velmar", false},   // not hexadecimal
       }) {
    EXPECT_EQ(DeviceIdMatchesType(c.id, c.type, folder), c.fits) << c.id << " " << c.type;
  }
  // Without a plant database the check reads none, whatever folder the
  // settings name.
  ASSERT_TRUE(WriteIniString("DirectoryDB", folder));
  EXPECT_FALSE(DeviceIdMatchesType("C0000001", "Simbra"));
  // Once the main database is connected, the check reads it.
  TDatabase main("Ostrel");
  main.SetFolder(folder);
  EXPECT_TRUE(DeviceIdMatchesType("C0000001", "Simbra"));
  EXPECT_FALSE(DeviceIdMatchesType("C1000001", "Simbra"));
}

// The description of plant 7 in the database of `folder`, opened as a
// program does (which settles what a stopped change left there); "~" when
// there is no such plant.
std::string PlantSeven(const std::string& folder) {
  TSession session("PlantSeven");
  TDatabase database("PlantSeven", session);
  database.SetFolder(folder);
  database.Open();
  TQuery query("SELECT ImpDescrizione FROM Impianti WHERE ImpCodice = 7", "PlantSeven");
  query.SetSessionName("PlantSeven");
  query.Open();
  return query.Eof() ? "~" : query.Fields(0).AsString();
}

// A backup restored over a folder of an older database with notes, one step
// of it refused by the disk (each step in turn, each error): it fails with
// the folder as it was, or it is done, the backup's plant and notes in
// place and the notes found there set aside and named, with a step that
// failed after the arrival told as what is left to do. A failure is never
// told over a database that arrived.
TEST_F(DatabaseFolderTest, ARestoreWithAStepRefusedFailsWholeOrIsDoneAndSaysWhatIsLeft) {
  const std::string source = NewDatabase("source");
  AddPlant(source);
  WriteFile((fs::path(source) / "PlantNotes7.txt").string(), "Notizen der Sicherung, \xE9t\xE9");
  const std::string tar = Path("backup.tar");
  std::string error;
  ASSERT_TRUE(BackupDatabase(source, tar, &error)) << error;
  const std::string pristine = NewDatabase("pristine");
  WriteFile((fs::path(pristine) / "PlantNotes7.txt").string(), "old notes of plant 7");
  const std::string folder = Path("target");
  int done = 0, failed = 0, doneBut = 0;
  for (const int refused : {EIO, ENOSPC, EROFS}) {
    bool fired = true;
    for (int step = 1; fired; ++step) {
      SCOPED_TRACE(std::string(std::strerror(refused)) + " at step " + std::to_string(step));
      fs::remove_all(folder);
      fs::copy(pristine, folder);
      std::string why, setAside, leftToDo;
      ArmStepRefusal(step, refused);
      const bool restored = ExtractDatabaseArchive(tar, folder, &why, &setAside, &leftToDo);
      fired = StepRefusalFired();
      ArmStepRefusal(0, 0);
      const std::string notes = (fs::path(folder) / "PlantNotes7.txt").string();
      if (restored) {
        ++(leftToDo.empty() ? done : doneBut);
        EXPECT_EQ(PlantSeven(folder), "Via \"Roma\" 12");
        EXPECT_EQ(ReadFile(notes), "Notizen der Sicherung, \xE9t\xE9");
        ASSERT_NE(setAside.find("PlantNotes7.txt.set-aside-"), std::string::npos) << setAside;
        EXPECT_EQ(ReadFile(setAside), "old notes of plant 7");
      } else {
        ++failed;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(setAside, "");
        EXPECT_EQ(PlantSeven(folder), "~");
        EXPECT_EQ(ReadFile(notes), "old notes of plant 7");
      }
      EXPECT_EQ(std::count_if(fs::directory_iterator(folder), fs::directory_iterator(),
                              [](const fs::directory_entry& entry) {
                                std::string target;
                                const std::string name = entry.path().filename().string();
                                return IsPartialName(name, target) ||
                                       name.find(".arrival") != std::string::npos;
                              }),
                0);
    }
  }
  EXPECT_GT(done, 0);
  EXPECT_GT(failed, 0);
  EXPECT_GT(doneBut, 0);
  std::printf("restores with a refused step: %d done, %d done but, %d failed\n", done, doneBut, failed);
}

// A program that copies the database of a folder another program holds,
// while that program commits a change of a plant with its notes, at each
// step of the copy in turn: the copy is one state, the plant and its notes
// both as they were or both as the change made them.
struct TCommitDuringTheCopy {
  int go = -1;       // tells the other program to commit
  int applied = -1;  // its notes are in place and its commit under way
  int at = 0;        // the copy's stopping point it commits at
  int seen = 0;
};
TCommitDuringTheCopy gCommitDuringTheCopy;

// At the chosen step of the copy the other program commits, and the copy
// goes on once the other program's notes are in place.
void CommitAtTheChosenStep(TFileStepKind, const std::string&, bool) {
  auto& commit = gCommitDuringTheCopy;
  if (commit.go < 0 || ++commit.seen != commit.at) return;
  char byte = 'g';
  EXPECT_EQ(::write(commit.go, &byte, 1), 1);
  ::close(commit.go);
  commit.go = -1;
  EXPECT_EQ(::read(commit.applied, &byte, 1), 1);
}

// Tells `said` once the change it wraps has its files in place.
class TTellsWhenApplied : public TCommitCompanion {
 public:
  TTellsWhenApplied(TCommitCompanion& change, int said) : change_(change), said_(said) {}
  bool Apply(std::string& reason) override {
    const bool applied = change_.Apply(reason);
    char byte = 'a';
    [[maybe_unused]] const ssize_t io = ::write(said_, &byte, 1);
    return applied;
  }
  void Keep() override { change_.Keep(); }
  bool Undo(std::string& reason) override { return change_.Undo(reason); }

 private:
  TCommitCompanion& change_;
  int said_;
};

TEST_F(DatabaseFolderTest, ACopyIsOneStateOfThePlantsAndTheirNotesWhileAnotherProgramCommits) {
  const std::string pristine = NewDatabase("pristine");
  AddPlant(pristine);
  WriteFile((fs::path(pristine) / "PlantNotes7.txt").string(), "alte Notizen, Schl\xFCssel beim Nachbarn");
  const std::string source = Path("source");
  const fs::path target = Path("target");
  int before = 0, after = 0;
  bool met = true;
  for (int step = 1; met; ++step) {
    SCOPED_TRACE("the other program commits at step " + std::to_string(step) + " of the copy");
    fs::remove_all(source);
    fs::copy(pristine, source);
    fs::remove_all(target);
    fs::create_directories(target);
    int ready[2], go[2], applied[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(applied), 0);
    const pid_t other = ::fork();
    if (other == 0) {
      ::close(go[1]);
      TSession session("OtherProgram");
      TDatabase database("OtherProgram", session);
      database.SetFolder(source);
      database.Open();
      char byte = 'r';
      if (database.ReadOnly() || ::write(ready[1], &byte, 1) != 1) ::_exit(2);
      if (::read(go[0], &byte, 1) != 1) ::_exit(0);  // the copy ended first
      TTransaction transaction(database);
      database.ExecuteDirect("UPDATE Impianti SET ImpDescrizione = 'Via Po, neu' WHERE ImpCodice = 7");
      TPlantNotesChange change(database, (fs::path(source) / "PlantNotes7.txt").string());
      std::string reason;
      if (!change.Replace("neue Notizen, Schl\xFCssel beim Hausmeister", reason)) ::_exit(3);
      TTellsWhenApplied told(change, applied[1]);
      transaction.Commit(&told);
      ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    gCommitDuringTheCopy = {go[1], applied[0], step, 0};
    SetFileStepObserver(&CommitAtTheChosenStep);
    std::string error;
    const bool copied = CopyDatabaseFile(source, target.string(), error);
    SetFileStepObserver(nullptr);
    met = gCommitDuringTheCopy.go < 0;
    if (!met) ::close(gCommitDuringTheCopy.go);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {ready[0], ready[1], go[0], applied[0], applied[1]}) ::close(fd);
    ASSERT_TRUE(copied) << error;
    const std::string plant = PlantSeven(target.string());
    const std::string notes = ReadFile((target / "PlantNotes7.txt").string());
    if (plant == "Via \"Roma\" 12" && notes == "alte Notizen, Schl\xFCssel beim Nachbarn")
      ++before;
    else if (plant == "Via Po, neu" && notes == "neue Notizen, Schl\xFCssel beim Hausmeister")
      ++after;
    else
      ADD_FAILURE() << plant << " with " << notes;
  }
  // The commit came both before the copy's state and after it.
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
  std::printf("commits during a copy: %d copies of the state before, %d of the state after\n", before, after);
}

TEST(ConfiguredDatabaseFolder, ReadsTheSettingAsALocalPath) {
  ASSERT_TRUE(WriteIniString("DirectoryDB", ""));
  EXPECT_EQ(ConfiguredDatabaseFolder(), (fs::current_path() / "Data").string());
  ASSERT_TRUE(WriteIniString("DirectoryDB", "/srv/plants"));
  EXPECT_EQ(ConfiguredDatabaseFolder(), "/srv/plants");
  ASSERT_TRUE(WriteIniString("DirectoryDB", "\\Data\\Plants"));
  EXPECT_EQ(ConfiguredDatabaseFolder(), "/Data/Plants");
  EXPECT_EQ(DatabaseFilePath("/srv/plants"), "/srv/plants/Corvida.sqlite");
}

}  // namespace
