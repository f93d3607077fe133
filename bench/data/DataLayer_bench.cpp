// Writes a plant of 5,000 device rows and 4,000 user rows and reads them back,
// once through the dataset layer (TTable, Append/Post, FieldByName) and once
// through the SQLite C API directly, each in one transaction, and prints both
// times and their ratio (layer / direct). Target: a ratio of at most 3.
// The tables mirror the columns of Dispositivi and Utenti and are made here.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"

namespace {

// Both sides get these same tables and indexes, so both pay for index upkeep on insert. SQLite
// does not enforce widths such as TEXT(16). The column lists below repeat these names and must
// change along with them.
const char* kSchema = R"(
CREATE TABLE Dispositivi (
  ImpCodice INTEGER NOT NULL, DspCodice INTEGER, DspDescrizione TEXT(16), DspProgramId TEXT(8),
  DspNeuronId TEXT(12), DspStato TEXT(1) NOT NULL, DspCdcFiglio INTEGER, DspCdcFratello INTEGER);
CREATE INDEX Dispositivi_Device ON Dispositivi (ImpCodice, DspNeuronId);
CREATE TABLE Utenti (
  ImpCodice INTEGER, DspNeuronId TEXT(12), UtnIndirizzoVyr INTEGER, FntCodice INTEGER,
  UtnNomeLinea1 TEXT(20), UtnNomeLinea2 TEXT(20), UtnNomeLinea3 TEXT(20), UtnNomeLinea4 TEXT(20),
  UtnCodPersonalizzato TEXT(10), UtnCodPersonalizzatoDronik TEXT(10), UtnCodPrecedente TEXT(10),
  UtnTelefono TEXT(23), UtnDefaultCodApriporta TEXT(9), UtnDefaultCodAusiliario TEXT(9),
  UtnDefaultCodSegreto1 TEXT(9), UtnDefaultCodSegreto2 TEXT(9), UtnDefaultCodSegreto3 TEXT(9),
  UtnDefaultIndirizzoFarsel1 INTEGER, UtnDefaultIndirizzoFarsel2 INTEGER, UtnDefaultIndirizzoFarsel3 INTEGER,
  UtnDefaultIndiceRele1 INTEGER, UtnDefaultIndiceRele2 INTEGER, UtnDefaultIndiceRele3 INTEGER,
  UtnDisplayOnPlate BOOLEAN, UtnChgPersonalizzato TEXT(5), DspStato TEXT(1),
  UtnNomeAlias1 TEXT(80), UtnNomeAlias2 TEXT(80), UtnNomeAlias3 TEXT(80));
CREATE INDEX Utenti_Device ON Utenti (ImpCodice, DspNeuronId);
)";

constexpr int kDevices = 5000;
constexpr int kUsers = 4000;

// Selects how a cell's prepared text is converted, written and read back; the direct side stores
// Truth as the integer 1 or 0.
enum class Kind { Integer, Text, Truth };

struct Column {
  const char* name;
  Kind kind;
  size_t width = 0;  // text columns: the declared width, which the data keeps to
};

// ImpCodice must stay first, because CellText gives column 0 the constant plant code 1. The
// position of each other column goes into its generated values.
const std::vector<Column> kDeviceColumns = {
    {"ImpCodice", Kind::Integer},    {"DspCodice", Kind::Integer},      {"DspDescrizione", Kind::Text, 16},
    {"DspProgramId", Kind::Text, 8}, {"DspNeuronId", Kind::Text, 12},   {"DspStato", Kind::Text, 1},
    {"DspCdcFiglio", Kind::Integer}, {"DspCdcFratello", Kind::Integer},
};

// Builds the 29 columns in the order of the schema, group by group, so the text groups can share
// one loop each. ImpCodice comes first here too, as CellText expects.
std::vector<Column> UserColumns() {
  std::vector<Column> columns = {{"ImpCodice", Kind::Integer},
                                 {"DspNeuronId", Kind::Text, 12},
                                 {"UtnIndirizzoVyr", Kind::Integer},
                                 {"FntCodice", Kind::Integer}};
  const std::pair<const char*, size_t> texts[] = {
      {"UtnNomeLinea1", 20},          {"UtnNomeLinea2", 20},        {"UtnNomeLinea3", 20},
      {"UtnNomeLinea4", 20},          {"UtnCodPersonalizzato", 10}, {"UtnCodPersonalizzatoDronik", 10},
      {"UtnCodPrecedente", 10},       {"UtnTelefono", 23},          {"UtnDefaultCodApriporta", 9},
      {"UtnDefaultCodAusiliario", 9}, {"UtnDefaultCodSegreto1", 9}, {"UtnDefaultCodSegreto2", 9},
      {"UtnDefaultCodSegreto3", 9}};
  for (const auto& [name, width] : texts) columns.push_back({name, Kind::Text, width});
  for (const char* name :
       {"UtnDefaultIndirizzoFarsel1", "UtnDefaultIndirizzoFarsel2", "UtnDefaultIndirizzoFarsel3",
        "UtnDefaultIndiceRele1", "UtnDefaultIndiceRele2", "UtnDefaultIndiceRele3"})
    columns.push_back({name, Kind::Integer});
  columns.push_back({"UtnDisplayOnPlate", Kind::Truth});
  const std::pair<const char*, size_t> tail[] = {{"UtnChgPersonalizzato", 5},
                                                 {"DspStato", 1},
                                                 {"UtnNomeAlias1", 80},
                                                 {"UtnNomeAlias2", 80},
                                                 {"UtnNomeAlias3", 80}};
  for (const auto& [name, width] : tail) columns.push_back({name, Kind::Text, width});
  return columns;
}

// The value of column `c` in row `r`, as the text both sides write.
std::string CellText(const std::vector<Column>& columns, size_t c, int r) {
  const Column& column = columns[c];
  switch (column.kind) {
    case Kind::Integer:
      // Row 10, column 1 gives 10 * 7 + 1 = 71. At the present row counts the values stay below
      // 100000, so the modulo only matters if the tables grow.
      return std::to_string(c == 0 ? 1 : (r * 7 + static_cast<int>(c)) % 100000);
    case Kind::Truth:
      // Rows 0, 3, 6 and so on are false, the rest true.
      return r % 3 ? "1" : "0";
    case Kind::Text:
      break;
  }
  std::string name = column.name;
  // Cycles through the four letters by row: row 5 gives 'I'.
  if (name == "DspStato") return std::string(1, "VIXM"[r % 4]);
  if (name == "DspNeuronId") {
    char id[16];
    // The product wraps modulo 2^32, and as the multiplier is odd, different rows get different
    // ids. They come in scattered order, so index inserts are not sequential. Row 1 gives
    // 00009E3779B1; twelve digits and the terminator fit the buffer.
    std::snprintf(id, sizeof id, "%012X", static_cast<unsigned>(r * 2654435761u));
    return id;
  }
  std::string text = "R";
  text += std::to_string(r);
  text += 'C';
  text += std::to_string(c);
  text += " NAME OF THE ROW";
  // Row 12, column 2 with width 16 gives "R12C2 NAME OF TH". A width beyond the text's length,
  // such as 80, leaves it whole.
  return text.substr(0, column.width);
}

// One table's columns and prepared data; cells[r][c] belongs to columns[c], so both must keep the
// same order.
struct Table {
  const char* name;
  std::vector<Column> columns;
  int rows;
  std::vector<std::vector<std::string>> cells;  // prepared once, shared by both sides
};

// Makes all cell texts before any clock starts, so generating them counts for neither side.
std::vector<Table> MakeTables() {
  std::vector<Table> tables = {{"Dispositivi", kDeviceColumns, kDevices, {}},
                               {"Utenti", UserColumns(), kUsers, {}}};
  for (Table& table : tables) {
    table.cells.resize(static_cast<size_t>(table.rows));
    for (int r = 0; r < table.rows; ++r)
      for (size_t c = 0; c < table.columns.size(); ++c)
        table.cells[static_cast<size_t>(r)].push_back(CellText(table.columns, c, r));
  }
  return tables;
}

// Order-sensitive checksum with unsigned wrap-around. The closing step marks the end of each text,
// so "ab", "c" and "a", "bc" give different sums, and an empty text still changes the sum.
std::uint64_t Mix(std::uint64_t sum, const std::string& text) {
  for (unsigned char ch : text) sum = sum * 131 + ch;
  return sum * 131 + 1;
}

// Integers and truth values go through this overload on both sides; using the text overload on one
// side would make the sums differ.
std::uint64_t Mix(std::uint64_t sum, std::int64_t value) {
  return sum * 1000003 + static_cast<std::uint64_t>(value);
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The timed layer side: opening, writing, committing and reading back all count. The tables reach
// the database only through the name "BenchLayer", so the three uses must agree.
std::uint64_t RunLayer(const std::filesystem::path& folder, std::vector<Table>& tables) {
  TDatabase db("BenchLayer");
  db.SetFolder(folder.string());
  db.Open();
  db.StartTransaction();
  for (Table& table : tables) {
    TTable out(table.name, "BenchLayer");
    out.Open();
    for (int r = 0; r < table.rows; ++r) {
      out.Append();
      const auto& row = table.cells[static_cast<size_t>(r)];
      for (size_t c = 0; c < table.columns.size(); ++c) {
        // The lookup by name is repeated for every cell, here and in the read loop, so its cost is
        // part of the figure.
        TField& field = out.FieldByName(table.columns[c].name);
        switch (table.columns[c].kind) {
          case Kind::Integer:
            // The direct side parses the same text with stoll too, so the conversion weighs on
            // both.
            field.SetAsInteger(std::stoll(row[c]));
            break;
          case Kind::Truth:
            field.SetAsBoolean(row[c] == "1");
            break;
          case Kind::Text:
            field.SetAsString(row[c]);
            break;
        }
      }
      out.Post();
    }
  }
  db.Commit();
  std::uint64_t sum = 0;
  for (Table& table : tables) {
    TTable in(table.name, "BenchLayer");
    in.Open();
    // The checksum depends on row order, so this walk must yield rows in the order they were
    // inserted, as the direct side's ORDER BY rowid does.
    for (in.First(); !in.Eof(); in.Next()) {
      for (const Column& column : table.columns) {
        TField& field = in.FieldByName(column.name);
        switch (column.kind) {
          case Kind::Integer:
            sum = Mix(sum, field.AsInteger());
            break;
          case Kind::Truth:
            sum = Mix(sum, field.AsBoolean() ? 1 : 0);
            break;
          case Kind::Text:
            sum = Mix(sum, field.AsString());
            break;
        }
      }
    }
  }
  return sum;
}

// Lets the three non-error codes through, so it serves both step and the other calls. Anything
// else ends the program with exit code 1.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// The timed counterpart of RunLayer: same rows, same single write transaction and same checksum
// order, with one prepared statement per table and direction.
std::uint64_t RunDirect(const std::filesystem::path& folder, std::vector<Table>& tables) {
  sqlite3* db = nullptr;
  // Without the CREATE flag a missing file is an error instead of a new, empty database.
  Check(sqlite3_open_v2((folder / TDatabase::kFileName).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db,
        "open");
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  for (Table& table : tables) {
    std::string names, marks;
    for (size_t c = 0; c < table.columns.size(); ++c) {
      if (c) names += ',';
      names += table.columns[c].name;
      marks += c ? ",?" : "?";
    }
    std::string sql = std::string("INSERT INTO ") + table.name + " (" + names + ") VALUES (" + marks + ")";
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db, "prepare insert");
    for (int r = 0; r < table.rows; ++r) {
      const auto& row = table.cells[static_cast<size_t>(r)];
      for (size_t c = 0; c < table.columns.size(); ++c) {
        // SQLite numbers parameters from 1, but result columns from 0, as in the read loop below.
        int index = static_cast<int>(c + 1);
        if (table.columns[c].kind == Kind::Text)
          sqlite3_bind_text(stmt, index, row[c].data(), static_cast<int>(row[c].size()), SQLITE_TRANSIENT);
        else
          sqlite3_bind_int64(stmt, index, std::stoll(row[c]));
      }
      Check(sqlite3_step(stmt), db, "insert");
      // A stepped statement must be reset before it can be bound again. The old bindings survive
      // the reset, but the next row overwrites every one.
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
  }
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  std::uint64_t sum = 0;
  for (Table& table : tables) {
    std::string names;
    for (size_t c = 0; c < table.columns.size(); ++c) {
      if (c) names += ',';
      names += table.columns[c].name;
    }
    std::string sql = std::string("SELECT ") + names + " FROM " + table.name + " ORDER BY rowid";
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db, "prepare select");
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (size_t c = 0; c < table.columns.size(); ++c) {
        int index = static_cast<int>(c);
        switch (table.columns[c].kind) {
          case Kind::Integer:
            // The generated integers are below 100000, so the pass through int leaves them
            // unchanged.
            sum = Mix(sum, static_cast<std::int64_t>(static_cast<int>(sqlite3_column_int64(stmt, index))));
            break;
          case Kind::Truth:
            sum = Mix(sum, sqlite3_column_int64(stmt, index) != 0 ? 1 : 0);
            break;
          case Kind::Text: {
            // The text is fetched before its byte count, so the count refers to the UTF-8 form. A
            // NULL gives a null pointer and count 0, hence an empty string.
            const unsigned char* text = sqlite3_column_text(stmt, index);
            sum = Mix(sum, std::string(text ? reinterpret_cast<const char*>(text) : "",
                                       static_cast<size_t>(sqlite3_column_bytes(stmt, index))));
            break;
          }
        }
      }
    }
    // Every statement has to be finalized before sqlite3_close, which otherwise refuses to close
    // the connection.
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return sum;
}

// Deletes what an earlier round left, so each run inserts into empty tables. The schema connection
// is local and ends with this function, before the timed side opens its own.
std::filesystem::path FreshDatabase(const std::filesystem::path& root, const std::string& name) {
  std::filesystem::path folder = root / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  TDatabase::CreateDatabaseFile(folder.string());
  TDatabase db("BenchSchema");
  db.SetFolder(folder.string());
  db.Open();
  db.ExecuteDirect(kSchema);
  return folder;
}

}  // namespace

int main() {
  // The process id keeps two runs at the same time out of each other's folders.
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     (std::string("corvida-bench-data-") + std::to_string(::getpid()));
  std::vector<Table> tables = MakeTables();
  // Starts far above any expected time, so the first round replaces it.
  double bestLayer = 1e9, bestDirect = 1e9;
  for (int round = 0; round < 3; ++round) {
    std::filesystem::path layerFolder = FreshDatabase(root, "layer");
    std::filesystem::path directFolder = FreshDatabase(root, "direct");
    // The clock starts only after both databases exist, and each side has its own, so neither
    // finds rows of the other.
    Clock::time_point start = Clock::now();
    std::uint64_t direct = RunDirect(directFolder, tables);
    bestDirect = std::min(bestDirect, Seconds(start));
    start = Clock::now();
    std::uint64_t layer = RunLayer(layerFolder, tables);
    bestLayer = std::min(bestLayer, Seconds(start));
    // Equal sums show that both sides read back the same values in the same order; without this a
    // side that skipped work would look fast. The comparison is outside both timings.
    if (layer != direct) {
      std::fprintf(stderr, "the two sides read different data\n");
      return 1;
    }
  }
  std::filesystem::remove_all(root);
  std::printf("plant of %d Dispositivi rows and %d Utenti rows, written and read back (best of 3)\n",
              kDevices, kUsers);
  std::printf("direct SQLite C API: %8.1f ms\n", bestDirect * 1000);
  std::printf("dataset layer:       %8.1f ms\n", bestLayer * 1000);
  // Divides the best times, which may come from different rounds: 100 ms against 40 ms prints
  // 2.50. The target is only printed and does not affect the exit code.
  std::printf("ratio layer/direct:  %8.2f (target: at most 3)\n", bestLayer / bestDirect);
  return 0;
}
