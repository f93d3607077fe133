// The delivered empty database as the build makes it: every listed table is
// there and every table is listed, the tables keep the rules the program and
// the project archives rely on, the reference rows are complete and coherent,
// and ZeroDB.tar holds exactly the delivered file.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::optional<std::string>>;

// Table names are compared in lower case because SQLite itself ignores their case. The cast to
// unsigned char is needed since std::tolower is undefined for negative values, which a plain char
// can hold.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Cuts a final ".db" in any case of letters: "Tolma.db" and "Tolma.DB" both give "Tolma". A name
// without the suffix comes back unchanged, and so does a bare ".db", as the size must exceed 3.
std::string TableOf(const std::string& listedName) {
  if (listedName.size() > 3 && Lower(listedName.substr(listedName.size() - 3)) == ".db") {
    return listedName.substr(0, listedName.size() - 3);
  }
  return listedName;
}

// Owns one SQLite connection from construction to destruction. Failures to open or prepare are
// recorded as non-fatal expectations, so the calling test goes on with empty results and may
// report further failures that follow from the first.
class Database {
 public:
  // Opens `path` read-only, or an in-memory copy of it to change freely.
  explicit Database(const std::string& path, bool copy = false) {
    sqlite3* file = nullptr;
    // Without the create flag a wrong path is an error here; otherwise SQLite would quietly make a
    // new empty database.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << path;
    if (!copy) {
      db_ = file;
      return;
    }
    // The backup copies whole pages, so the copy keeps the schema, indexes and defaults as well as
    // the rows. A step of -1 takes all pages at once, and finish returns any lasting error the
    // step met. The file is closed only after finish, since sqlite3_close refuses a connection
    // whose backup is still open.
    sqlite3_open(":memory:", &db_);
    sqlite3_backup* backup = sqlite3_backup_init(db_, "main", file, "main");
    sqlite3_backup_step(backup, -1);
    EXPECT_EQ(sqlite3_backup_finish(backup), SQLITE_OK);
    sqlite3_close(file);
  }
  ~Database() { sqlite3_close(db_); }

  // Every row of `sql` with its values as text (nullopt for null).
  std::vector<Row> Query(const std::string& sql) const {
    sqlite3_stmt* statement = nullptr;
    // When the statement does not compile, `statement` stays null: the loop is skipped, finalizing
    // null does nothing, and the caller gets no rows.
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db_);
    std::vector<Row> rows;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      Row row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        // The type is asked before the text is fetched, because fetching can convert the value and
        // leave its type undefined.
        if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
          row.push_back(std::nullopt);
        } else {
          const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
          // The byte count is read after the text, so it is the length of the converted text;
          // passing it on keeps zero bytes inside a value.
          row.push_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, i))));
        }
      }
      rows.push_back(std::move(row));
    }
    // Finalizing here also lets the destructor's close succeed, which it would not with a
    // statement left open.
    sqlite3_finalize(statement);
    return rows;
  }

  // First column of the first row. No row, a null and an empty text all give "", so a test that
  // must tell them apart needs Query.
  std::string Value(const std::string& sql) const {
    auto rows = Query(sql);
    return rows.empty() || rows[0].empty() || !rows[0][0] ? std::string() : *rows[0][0];
  }

  // Returns SQLite's result code without recording a failure, so that tests can also expect a
  // refusal. On an object opened without `copy`, a write is refused because the connection is
  // read-only.
  int Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

  std::vector<std::string> Tables() const {
    std::vector<std::string> names;
    // Tables that SQLite makes for itself, such as sqlite_sequence, would appear here too and
    // would then have to be listed in TabelleInDB.
    for (const Row& row : Query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      names.push_back(*row[0]);
    }
    return names;
  }

  struct Column {
    std::string name;
    std::string type;
    bool notNull;
    bool primaryKey;
  };
  std::vector<Column> Columns(const std::string& table) const {
    std::vector<Column> columns;
    for (const Row& row :
         Query("SELECT name, type, \"notnull\", pk FROM pragma_table_info('" + table + "')")) {
      // pk is the column's place in the primary key, counted from 1, and 0 outside it. The second
      // column of a composite key gives 2, hence the test against "0" and not for "1".
      columns.push_back({*row[0], *row[1], *row[2] == "1", *row[3] != "0"});
    }
    return columns;
  }
  // The comparison is exact in case, stricter than SQLite's own. An unknown table has no columns
  // and gives false.
  bool HasColumn(const std::string& table, const std::string& column) const {
    for (const Column& c : Columns(table)) {
      if (c.name == column) return true;
    }
    return false;
  }

 private:
  sqlite3* db_ = nullptr;
};

struct ListedTable {
  std::string name;
  std::string description;
  // A leading "*" in the description marks a table without per-plant rows. An empty description
  // counts as per-plant.
  bool PerPlant() const { return description.empty() || description[0] != '*'; }
};

std::vector<ListedTable> TableList(const Database& db) {
  std::vector<ListedTable> list;
  for (const Row& row : db.Query("SELECT TblNome, TblDescrizione FROM TabelleInDB ORDER BY rowid")) {
    // A null becomes "", so a missing name or description fails an expectation in the tests
    // instead of being dereferenced.
    list.push_back({row[0].value_or(""), row[1].value_or("")});
  }
  return list;
}

// Filled by position in DeviceTypes: the fields must keep the order of the columns in its SELECT,
// and a new field needs its column at the same place.
struct TypeRow {
  std::string id, description, dataTable, icon, object, model, kind, family;
  int recomputeOrder, loadOrder;
};

std::vector<TypeRow> DeviceTypes(const Database& db) {
  std::vector<TypeRow> types;
  for (const Row& r : db.Query("SELECT DspProgramId, TipDspDescrizione, TipDspDataTable, TipDspIcona, "
                               "TipDspObject, TipDspModello, TipDspTipoId, TipDspFamiglia, "
                               "TipDspRecomputeOrder, TipDspLoadOrder FROM TipiDispositivo ORDER BY rowid")) {
    // A null order becomes -1, which TypeRowsAreCoherent rejects in either order field. Text that
    // does not start with a number makes std::stoi throw.
    types.push_back({r[0].value_or(""), r[1].value_or(""), r[2].value_or(""), r[3].value_or(""),
                     r[4].value_or(""), r[5].value_or(""), r[6].value_or(""), r[7].value_or(""),
                     std::stoi(r[8].value_or("-1")), std::stoi(r[9].value_or("-1"))});
  }
  return types;
}

// GoogleTest builds a new fixture for each test, so each one opens its own read-only connection
// and cannot affect the next.
class DeliveredDatabase : public testing::Test {
 protected:
  Database db{CORVIDA_DELIVERED_DATABASE};
};

TEST_F(DeliveredDatabase, IsSoundAndMarkedAsOurs) {
  // integrity_check gives the single row "ok" for a sound file; otherwise its first row describes
  // a problem, which the failure message then shows.
  EXPECT_EQ(db.Value("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(db.Value("PRAGMA application_id"), "1129469508");
  EXPECT_EQ(db.Value("PRAGMA user_version"), "1");
}

TEST_F(DeliveredDatabase, ListsEveryTableItHoldsAndHoldsEveryTableItLists) {
  std::set<std::string> listed;
  for (const ListedTable& table : TableList(db)) {
    std::string name = TableOf(table.name);
    // The lower-case key makes "Tolma.db" and "TOLMA.db" count as the same table listed twice.
    EXPECT_TRUE(listed.insert(Lower(name)).second) << table.name << " is listed twice";
    // Rebuilding the name demands the exact suffix: "Tolma" and "Tolma.DB" both fail, as
    // "Tolma.db" is expected.
    EXPECT_EQ(table.name, name + ".db") << "TabelleInDB names tables by their file name";
    EXPECT_FALSE(table.description.empty()) << table.name;
  }
  std::set<std::string> held;
  for (const std::string& table : db.Tables()) held.insert(Lower(table));
  EXPECT_EQ(listed, held);
  // The equality above would still hold if a table were gone from both the list and the schema, so
  // the core names are asked for separately.
  for (const char* core : {"TabelleInDB", "Impianti", "Dispositivi", "TipiDispositivo", "Stati", "Fonts",
                           "ListaDispositivi", "Testi", "Utenti", "Monitor", "TolmaBlocks"}) {
    EXPECT_TRUE(held.count(Lower(core))) << core;
  }
}

// Only the tables without per-plant rows carry "*", since packing and project
// export skip them, and everything else is exported by plant code and has its
// virtual identifiers renumbered on import.
TEST_F(DeliveredDatabase, PerPlantTablesHavePlantCodeAndIdentifier) {
  std::set<std::string> starred;
  for (const ListedTable& table : TableList(db)) {
    std::string name = TableOf(table.name);
    if (!table.PerPlant()) {
      starred.insert(name);
      continue;
    }
    EXPECT_TRUE(db.HasColumn(name, "ImpCodice")) << name;
    // Impianti holds the plants themselves, so it needs the plant code but no device identifier.
    if (name != "Impianti") {
      EXPECT_TRUE(db.HasColumn(name, "DspNeuronId")) << name;
    }
    // Matches a table with "utenti" anywhere in its name, whatever the case.
    if (Lower(name).find("utenti") != std::string::npos) {
      EXPECT_TRUE(db.HasColumn(name, "DspStato")) << name;
    }
  }
  // The exact set is compared, so a new table without plant rows must be added here as well as
  // starred in TabelleInDB.
  EXPECT_EQ(starred, (std::set<std::string>{"TabelleInDB", "TipiDispositivo", "Stati", "Fonts", "Monitor"}));
}

TEST_F(DeliveredDatabase, ColumnsUseTheDeclaredTypesOfTheFieldKinds) {
  // regex_match must cover the whole type: "TEXT(20)" passes, while "TEXT(0)", "text(20)" and
  // "VARCHAR(20)" fail.
  const std::regex known(R"(INTEGER|TEXT\([1-9][0-9]*\)|TEXT|BOOLEAN|REAL|TIMESTAMP|BLOB)");
  std::set<std::string> perPlant;
  for (const ListedTable& table : TableList(db)) {
    if (table.PerPlant()) perPlant.insert(TableOf(table.name));
  }
  for (const std::string& table : db.Tables()) {
    for (const auto& column : db.Columns(table)) {
      EXPECT_TRUE(std::regex_match(column.type, known)) << table << "." << column.name << " " << column.type;
      // A memo value cannot be written into a project archive.
      if (perPlant.count(table)) {
        EXPECT_NE(column.type, "TEXT") << table << "." << column.name;
      }
      EXPECT_FALSE(column.primaryKey) << table << "." << column.name;
    }
    // A UNIQUE constraint shows up here as a unique index. The primary key check above is still
    // needed, since an INTEGER PRIMARY KEY is the rowid itself and has no index to list.
    for (const Row& index : db.Query("SELECT name, \"unique\" FROM pragma_index_list('" + table + "')")) {
      EXPECT_EQ(*index[1], "0") << table << ": unique index " << *index[0];
    }
  }
}

TEST_F(DeliveredDatabase, LookUpsHaveIndexes) {
  // True when some index has exactly these columns in this order. An index on
  // "ImpCodice,DspNeuronId,CfgIndex" does not satisfy "ImpCodice,DspNeuronId", which is why the
  // loop below names each accepted form.
  auto indexed = [&](const std::string& table, const std::string& columns) {
    for (const Row& index : db.Query("SELECT name FROM pragma_index_list('" + table + "')")) {
      std::string joined;
      for (const Row& column :
           db.Query("SELECT name FROM pragma_index_info('" + *index[0] + "') ORDER BY seqno")) {
        joined += (joined.empty() ? "" : ",") + *column[0];
      }
      if (joined == columns) return true;
    }
    return false;
  };
  EXPECT_TRUE(indexed("Dispositivi", "ImpCodice,DspNeuronId"));
  EXPECT_TRUE(indexed("Dispositivi", "ImpCodice,DspCodice"));
  EXPECT_TRUE(indexed("Impianti", "ImpCodice"));
  EXPECT_TRUE(indexed("Testi", "ImpCodice,DspNeuronId,TstTipo,TstPagina"));
  for (const ListedTable& table : TableList(db)) {
    std::string name = TableOf(table.name);
    if (table.PerPlant() && name != "Impianti" && name != "Testi") {
      EXPECT_TRUE(indexed(name, "ImpCodice,DspNeuronId") ||
                  indexed(name, "ImpCodice,DspNeuronId,DspNeuronIdList") ||
                  indexed(name, "ImpCodice,DspNeuronId,CfgIndex"))
          << name;
    }
  }
}

// Archives of the older Tolma layout are converted by position: the first
// sixteen columns of Tolma must be the ones they carry, in that order.
TEST_F(DeliveredDatabase, TolmaKeepsItsSixteenLeadingColumns) {
  std::vector<std::string> names;
  for (const auto& column : db.Columns("Tolma")) names.push_back(column.name);
  // Must stop the test: on a shorter table the resize would pad the list with empty names. Columns
  // after the sixteenth are free to change.
  ASSERT_GE(names.size(), 16u);
  names.resize(16);
  EXPECT_EQ(names, (std::vector<std::string>{"ImpCodice", "DspNeuronId", "CfgSubnet", "CfgNode", "CfgLine1",
                                             "CfgLine2", "CfgLine3", "CfgLine4", "CfgPorter1", "CfgPorter2",
                                             "CfgPorter3", "CfgPorter4", "CfgPorter5", "CfgPorter6",
                                             "CfgPorter7", "CfgPorter8"}));
}

TEST(DeliveredDatabaseRows, TakesTheRowsTheProgramMakes) {
  // The inserts go to the in-memory copy, so the delivered file stays empty of plants.
  Database db(CORVIDA_DELIVERED_DATABASE, true);
  // A plant row gets the plant table's defaults.
  ASSERT_EQ(db.Exec("INSERT INTO Impianti (ImpCodice, ImpStato) VALUES (3, 'V')"), SQLITE_OK);
  // The insert gave only the code and the state, so these values come from the schema. Query
  // returns text, hence "127" for a number; the password has no default and stays null.
  EXPECT_EQ(db.Query("SELECT ImpMonitorFlag, ImpSubnet, ImpNode, ImpDomainLen, ImpDomain, ImpPassword "
                     "FROM Impianti WHERE ImpCodice = 3"),
            (std::vector<Row>{{"1", "1", "127", "1", "17", std::nullopt}}));
  // New users all start with call address -1; devices may share an identifier.
  EXPECT_EQ(db.Exec("INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr) VALUES "
                    "(3, '000003$00001', -1), (3, '000003$00002', -1), (3, '000003$00002', -1)"),
            SQLITE_OK);
  // Both rows repeat the plant code and the identifier, so a unique index on that pair would break
  // this insert. The refused insert further down lacks the DspStato given here.
  EXPECT_EQ(db.Exec("INSERT INTO Dispositivi (ImpCodice, DspNeuronId, DspStato) VALUES "
                    "(3, '04A1B7C3D9E2', '#'), (3, '04A1B7C3D9E2', '#')"),
            SQLITE_OK);
  // Required fields stay required.
  EXPECT_NE(db.Exec("INSERT INTO Dispositivi (ImpCodice, DspNeuronId) VALUES (3, 'X')"), SQLITE_OK);
  // Refused for want of DspNeuronId. EXPECT_NE accepts any error, a misspelt column included, so
  // the names must follow the schema for this to prove anything.
  EXPECT_NE(db.Exec("INSERT INTO Testi (ImpCodice, TstTipo, TstPagina) VALUES (3, 1, 1)"), SQLITE_OK);
}

TEST_F(DeliveredDatabase, HasTheStatesAndFonts) {
  // Sorting by rowid makes the order of the rows part of what is checked, not just their presence.
  EXPECT_EQ(db.Query("SELECT StsCodice FROM Stati ORDER BY rowid"),
            (std::vector<Row>{{"?"}, {"V"}, {"I"}, {"M"}, {"X"}, {"C"}, {"#"}}));
  for (const Row& row : db.Query("SELECT StsIcona FROM Stati")) {
    EXPECT_TRUE(std::regex_match(row[0].value_or(""), std::regex(R"([A-Za-z0-9_.]+\.svg)"))) << *row[0];
  }
  EXPECT_EQ(db.Query("SELECT FntCodice FROM Fonts ORDER BY rowid"),
            (std::vector<Row>{{"0"}, {"1"}, {"2"}, {"4"}}));
}

// Every class the plug-ins serve has its type row.
TEST_F(DeliveredDatabase, HasATypeForEveryClass) {
  std::set<std::string> ids;
  // Identifiers are compared with their case. Types beyond the list below are allowed; only
  // missing or repeated ones fail.
  for (const TypeRow& type : DeviceTypes(db)) EXPECT_TRUE(ids.insert(type.id).second) << type.id << " twice";
  for (const char* id :
       {"PLANT",  "MAIN",    "ACCESS",  "PORTER", "PLATEVyr", "USERS",   "BLOCKZq", "PLATEZq",
        "USER",   "Velmar",  "Dronik",  "Garvo",  "Tolma.S",  "Tolma.M", "Simbra",  "Norvik",
        "Farsel", "Tobrin",  "Lustra",  "Pendor", "Brovina",  "Oldra",   "Tervin",  "Tervix",
        "Orsel",  "Orsan",   "Pavro",   "Pavno",  "Mirsk",    "Quendo",  "Solkana", "Dreva",
        "Wimbo",  "Kemra.U", "Kemra.O", "Pilder", "Mirsa",    "Solk",    "Wendro",  "Brovel",
        "Zolmer", "Ruskan",  "Feldra",  "Marlo",  "Brovo",    "Haskel",  "Gostel"}) {
    EXPECT_TRUE(ids.count(id)) << id;
  }
}

TEST_F(DeliveredDatabase, TypeRowsAreCoherent) {
  std::set<std::string> listed;
  // These names keep their ".db", because TipDspDataTable carries it too; TableOf strips it only
  // where the schema is asked.
  for (const ListedTable& table : TableList(db)) listed.insert(table.name);
  std::set<std::string> zqModels;
  // Starting at -1 lets the first type have load order 0. The comparison is strict, so 0, 1, 1
  // fails at the third row, while gaps such as 0, 2, 5 pass.
  int previousLoadOrder = -1;
  for (const TypeRow& type : DeviceTypes(db)) {
    // Adds the type's identifier to each failure message of this round of the loop.
    SCOPED_TRACE(type.id);
    EXPECT_LE(type.id.size(), 8u);
    EXPECT_FALSE(type.description.empty());
    // Plug-ins and icons are plain file names beside the program.
    EXPECT_TRUE(std::regex_match(type.object, std::regex(R"(libDll[A-Za-z]+\.so)"))) << type.object;
    EXPECT_EQ(type.icon, type.id + ".svg");
    // A type without its icon greets the installer with "Missing file" at start-up.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(CORVIDA_SOURCE_DIR) / "share/icons" / type.icon))
        << type.icon << " is not delivered";
    // The registry loads in table order; the load order follows it.
    EXPECT_GT(type.loadOrder, previousLoadOrder);
    previousLoadOrder = type.loadOrder;
    EXPECT_GE(type.recomputeOrder, 0);
    if (!type.dataTable.empty()) {
      EXPECT_TRUE(listed.count(type.dataTable)) << type.dataTable << " is not in TabelleInDB";
      EXPECT_TRUE(db.HasColumn(TableOf(type.dataTable), "ImpCodice")) << type.dataTable;
    }
    // The kind decides what the model means: a two-digit code for "A", a leading part of the
    // identifier for "P", and nothing for an empty kind. Any other kind fails in the last branch.
    if (type.kind == "A") {
      // The Zq kind byte: unique, so the first-match look-up finds the right type.
      EXPECT_TRUE(std::regex_match(type.model, std::regex("[0-9A-F]{2}"))) << type.model;
      EXPECT_TRUE(zqModels.insert(type.model).second) << type.model << " twice";
      EXPECT_FALSE(type.family.empty());
    } else if (type.kind == "P") {
      // An empty model would pass the prefix check below for every identifier.
      EXPECT_FALSE(type.model.empty());
      // "Vel" fits "Velmar" by its first three characters. Tolma.S and Tolma.M need their full
      // identifiers as models, since "Tolma" would fit both.
      EXPECT_EQ(type.id.compare(0, type.model.size(), type.model), 0) << type.model;
      EXPECT_TRUE(type.family.empty());
    } else {
      EXPECT_EQ(type.kind, "");
      EXPECT_EQ(type.model, "");
      EXPECT_EQ(type.family, "");
    }
  }
}

// Values the other parts of the program spell out themselves.
TEST_F(DeliveredDatabase, TypeRowsCarryTheNamesTheProgramUses) {
  // The fields are plain C strings, compared below with std::string members, so the comparison is
  // by content and "" stands for an empty or null column.
  struct Expected {
    const char* id;
    const char* dataTable;
    const char* object;
    const char* kind;
    const char* model;
  };
  const Expected cases[] = {
      {"PLANT", "Impianti.db", "libDllPlosk.so", "", ""},
      {"USERS", "", "libDllTrevna.so", "", ""},
      {"USER", "Utenti.db", "libDllYelm.so", "", ""},
      {"Velmar", "Velmar.db", "libDllVelmar.so", "P", "Vel"},
      {"Norvik", "Norvik.db", "libDllNorvik.so", "", ""},
      {"Tolma.S", "Tolma.db", "libDllTolma.so", "P", "Tolma.S"},
      {"Tolma.M", "Tolma.db", "libDllTolma.so", "P", "Tolma.M"},
      {"Brovo", "Brovo.db", "libDllBrovo.so", "A", "00"},
      {"Brovina", "Brovina.db", "libDllBrovina.so", "A", "40"},
      {"Tervin", "Oldra.db", "libDllOldra.so", "A", "43"},
      {"Kemra.O", "Kemra.db", "libDllKemra.so", "A", "A0"},
      {"Haskel", "Haskel.db", "libDllHaskel.so", "A", "90"},
      {"Simbra", "Simbra.db", "libDllSimbra.so", "A", "C0"},
  };
  auto types = DeviceTypes(db);
  for (const Expected& expected : cases) {
    auto type =
        std::find_if(types.begin(), types.end(), [&](const TypeRow& t) { return t.id == expected.id; });
    // The iterator is dereferenced next, so a missing type must end the test here; the cases after
    // it are then not checked.
    ASSERT_NE(type, types.end()) << expected.id;
    EXPECT_EQ(type->dataTable, expected.dataTable) << expected.id;
    EXPECT_EQ(type->object, expected.object) << expected.id;
    EXPECT_EQ(type->kind, expected.kind) << expected.id;
    EXPECT_EQ(type->model, expected.model) << expected.id;
  }
  // The wizards give new nodes these descriptions.
  EXPECT_EQ(db.Value("SELECT TipDspDescrizione FROM TipiDispositivo WHERE DspProgramId = 'PLATEZq'"),
            "Zq plate");
  EXPECT_EQ(db.Value("SELECT TipDspDescrizione FROM TipiDispositivo WHERE DspProgramId = 'USERS'"), "Users");
}

TEST(ZeroArchive, HoldsExactlyTheDeliveredDatabase) {
  // The deleter frees the reader on each way out, including the early return of a failed ASSERT.
  std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  // Only the tar format is enabled and no compression filter, so a compressed archive would not be
  // read.
  archive_read_support_format_tar(reader.get());
  ASSERT_EQ(archive_read_open_filename(reader.get(), CORVIDA_ZERO_ARCHIVE, 16384), ARCHIVE_OK);
  std::vector<std::string> names;
  std::string content;
  archive_entry* entry = nullptr;
  // The end of the archive and an error both end the loop. A damaged archive is caught afterwards,
  // when the names or the content do not match.
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    names.push_back(archive_entry_pathname(entry));
    EXPECT_EQ(archive_entry_filetype(entry), AE_IFREG);
    char buffer[16384];
    la_ssize_t count;
    // Zero ends the entry and a negative count is an error; either way the content stays as read
    // so far, and a short one fails the comparison below. Data of further entries would be
    // appended to the same string, but the check of the names allows one entry.
    while ((count = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0) {
      content.append(buffer, static_cast<size_t>(count));
    }
  }
  EXPECT_EQ(names, std::vector<std::string>{"Corvida.sqlite"});
  std::ifstream file(CORVIDA_DELIVERED_DATABASE, std::ios::binary);
  std::string delivered((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A delivered file that cannot be opened reads as empty and would equal an empty archive entry.
  EXPECT_FALSE(delivered.empty());
  // Compared inside EXPECT_TRUE so that a difference does not print two whole binary databases, as
  // EXPECT_EQ would.
  EXPECT_TRUE(content == delivered) << "ZeroDB.tar differs from Data/Corvida.sqlite";
}

}  // namespace
