// Plant maintenance on the plant database, each operation in one transaction.
#include "corvida/plant/PlantMaintenance.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include "corvida/plant/DataModules.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Profiler.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"

TDatMdlPlant* DatMdlPlant = nullptr;

namespace {

using TParamList = std::vector<std::pair<std::string, TValue>>;

// Record state letters the operations test and set.
const TValue kCancelled("C");
const TValue kOutOfTree("#");
const TValue kCreated("?");
const TValue kInStep("X");

// Collected rows that have no number are numbered from here upward.
constexpr long long kFirstCollectedNumber = 1000000;

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The plant database: the database "Ostrel" of session "Default", opened.
TDatabase& PlantDatabase() {
  TSession* session = FindSession(kPlantSessionName);
  TDatabase* database = session ? session->FindDatabase(kPlantDatabaseName) : nullptr;
  if (database == nullptr)
    throw EDatabaseError(std::string("The database ") + kPlantDatabaseName + " is not set up");
  database->Open();
  return *database;
}

// The database named `databaseName` in session `sessionName`, opened.
TDatabase& NamedDatabase(const std::string& databaseName, const std::string& sessionName) {
  TSession* session = FindSession(sessionName);
  TDatabase* database = session ? session->FindDatabase(databaseName) : nullptr;
  if (database == nullptr) throw EDatabaseError("The database " + databaseName + " is not set up");
  database->Open();
  return *database;
}

// Runs statements with bound parameters on one database and remembers the
// statement last started, for the reports of a failure.
class TStatementRunner {
 public:
  explicit TStatementRunner(TDatabase& database) : database_(database) {}

  TDatabase& Database() const { return database_; }
  const std::string& Current() const { return current_; }

  // `tableName` as the database spells it, in double quotes, for SQL text.
  // Throws EDatabaseError when the database has no such table.
  std::string Table(const std::string& tableName) {
    const std::string real = database_.ResolveTableName(tableName);
    if (real.empty()) throw EDatabaseError("There is no table " + tableName + " in " + database_.FileName());
    std::string quoted = "\"";
    for (char c : real) {
      if (c == '"') quoted += '"';
      quoted += c;
    }
    return quoted + "\"";
  }

  // Runs a statement that returns no rows; the number of rows it changed.
  int Execute(const std::string& sql, const TParamList& params = {}) {
    TQuery query;
    Prepare(query, sql, params);
    query.ExecSQL();
    return query.RowsAffected();
  }

  // Opens a statement's rows.
  std::unique_ptr<TQuery> Open(const std::string& sql, const TParamList& params = {}) {
    auto query = std::make_unique<TQuery>();
    Prepare(*query, sql, params);
    query->Open();
    return query;
  }

  // The first column of the first row; null when there is no row.
  TValue Scalar(const std::string& sql, const TParamList& params = {}) {
    auto query = Open(sql, params);
    return query->Eof() ? TValue() : query->Fields(0).Value();
  }

  long long Count(const std::string& sql, const TParamList& params = {}) {
    std::int64_t count = 0;
    ValueToInteger(Scalar(sql, params), count);
    return count;
  }

  // Steps through a statement's rows without keeping them: `row` sees the
  // statement on each row (read its columns with sqlite3_column_*) and
  // answers whether to go on. Parameters the text does not hold are skipped.
  void Read(const std::string& sql, const TParamList& params, const std::function<bool(sqlite3_stmt*)>& row) {
    current_ = sql;
    TStatementLease lease(database_, sql);
    Bind(lease, params);
    while (lease.Step("Reading") && row(lease.get())) {
    }
  }

  // Runs a statement that returns no rows once for each of `values`, bound to
  // its parameter `name`.
  void ExecuteEach(const std::string& sql, const std::string& name, const std::vector<std::int64_t>& values) {
    current_ = sql;
    TStatementLease lease(database_, sql);
    for (std::int64_t value : values) {
      Bind(lease, {{name, TValue(static_cast<long long>(value))}});
      lease.Step("Running");
      sqlite3_reset(lease.get());
    }
  }

 private:
  static void Bind(TStatementLease& lease, const TParamList& params) {
    for (const auto& [name, value] : params) {
      const int index = sqlite3_bind_parameter_index(lease.get(), (":" + name).c_str());
      if (index > 0) lease.Bind(index, value, TFieldKind::Text);
    }
  }

  void Prepare(TQuery& query, const std::string& sql, const TParamList& params) {
    current_ = sql;
    query.SetDatabaseName(database_.DatabaseName());
    query.SetSessionName(database_.GetSession().SessionName());
    query.SetSQL(sql);
    for (const auto& [name, value] : params) query.ParamByName(name).SetValue(value);
  }

  TDatabase& database_;
  std::string current_;
};

// The rowids of the rows a statement selects, in its order.
std::vector<std::int64_t> ReadRowIds(TStatementRunner& sql, const std::string& statement,
                                     const TParamList& params) {
  std::vector<std::int64_t> ids;
  auto query = sql.Open(statement, params);
  for (; !query->Eof(); query->Next()) {
    std::int64_t id = 0;
    if (!ValueToInteger(query->Fields(0).Value(), id)) throw EDatabaseError("A row has no number");
    ids.push_back(id);
  }
  return ids;
}

// The largest DspCodice of the plant's collected rows; null when there is none.
TValue LargestCollectedNumber(TStatementRunner& sql, int plantCode) {
  return sql.Scalar(
      "SELECT MAX(DspCodice) FROM Dispositivi WHERE ImpCodice = :Plant AND DspStato = :OutOfTree",
      {{"Plant", TValue(plantCode)}, {"OutOfTree", kOutOfTree}});
}

// Shows the failure of a statement as the table services do; inside a
// caller's transaction (`nested`) the caller reports it, once for its whole
// change.
void ShowStatementFailure(const std::string& statement, const std::exception& error, bool nested) {
  DebugOutput(("Plant maintenance: " + std::string(error.what())).c_str());
  if (!nested) ShowMessage(Translate("Cannot open the table") + statement);
}

void TraceFailure(const char* operation, const std::exception& error) {
  DebugOutput((std::string(operation) + ": " + error.what()).c_str());
}

// "%06d$": the start of every virtual identifier of plant `plantCode`.
std::string VirtualIdPrefix(int plantCode) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%06d$", plantCode);
  return buffer;
}

// `id` with the plant part of a virtual identifier replaced; `id` itself when
// it holds no "$".
std::string ReprefixVirtualId(const std::string& id, int plantCode) {
  const std::size_t dollar = id.find('$');
  if (dollar == std::string::npos) return id;
  return VirtualIdPrefix(plantCode) + id.substr(dollar + 1);
}

// One Dispositivi row of the plant as the check reads it.
struct TTreeRow {
  std::int64_t RowId = 0;
  std::optional<std::int64_t> Number;  // DspCodice
  bool Tree = false;                   // state neither "C" nor "#" (a null state is neither)
  bool Kept = true;                    // false once deleted as unlinked
  std::optional<std::string> LiveId;   // DspNeuronId when the state is not "C"
};

// The plant's Dispositivi rows, read once for the whole check.
struct TPlantRows {
  std::vector<TTreeRow> Rows;       // in table order
  std::vector<std::int64_t> Links;  // every DspCdcFratello and DspCdcFiglio that is not null
  // False when a number or a link is neither an integer nor null, or an
  // identifier neither a text nor null (a damaged file): SQL compares such
  // values by rules of its own, so the check then leaves that work to SQL.
  bool IntegerNumbers = true;
  bool TextIds = true;
};

// Reads every row of the plant, whatever its state. SQL itself tests the
// states, so those tests keep SQL's comparison.
TPlantRows ReadPlantRows(TStatementRunner& sql, const TParamList& tree) {
  TPlantRows plant;
  sql.Read(
      "SELECT rowid, DspCodice, DspCdcFratello, DspCdcFiglio, (DspStato <> :Cancelled AND DspStato <> "
      ":OutOfTree), CASE WHEN DspStato <> :Cancelled THEN DspNeuronId END FROM Dispositivi WHERE ImpCodice = "
      ":Plant",
      tree, [&](sqlite3_stmt* stmt) {
        for (int column = 1; column <= 3; ++column) {
          const int type = sqlite3_column_type(stmt, column);
          if (type == SQLITE_NULL) continue;
          if (type != SQLITE_INTEGER) plant.IntegerNumbers = false;
          if (column > 1) plant.Links.push_back(sqlite3_column_int64(stmt, column));
        }
        TTreeRow row;
        row.RowId = sqlite3_column_int64(stmt, 0);
        if (sqlite3_column_type(stmt, 1) != SQLITE_NULL) row.Number = sqlite3_column_int64(stmt, 1);
        row.Tree = sqlite3_column_int64(stmt, 4) != 0;  // null reads as 0
        const int idType = sqlite3_column_type(stmt, 5);
        if (idType == SQLITE_TEXT)
          row.LiveId.emplace(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 5)),
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt, 5)));
        else if (idType != SQLITE_NULL)
          plant.TextIds = false;
        plant.Rows.push_back(std::move(row));
        return true;
      });
  return plant;
}

// Marks the tree rows that no row links to as deleted (the root, number 1,
// excepted; a row without a number is linked by none) and gives their rowids.
std::vector<std::int64_t> MarkUnlinked(std::vector<TTreeRow>& rows, std::vector<std::int64_t> links) {
  std::sort(links.begin(), links.end());
  std::vector<std::int64_t> unlinked;
  for (TTreeRow& row : rows) {
    if (!row.Tree) continue;
    if (row.Number && (*row.Number == 1 || std::binary_search(links.begin(), links.end(), *row.Number)))
      continue;
    row.Kept = false;
    unlinked.push_back(row.RowId);
  }
  return unlinked;
}

// Whether tree rows other than a root are left.
bool HasTreeRowsBesideRoot(const std::vector<TTreeRow>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const TTreeRow& row) {
    return row.Kept && row.Tree && (!row.Number || *row.Number != 1);
  });
}

// Whether two tree rows left share a number other than 1.
bool HasDuplicatedNumbers(const std::vector<TTreeRow>& rows) {
  std::vector<std::int64_t> numbers;
  for (const TTreeRow& row : rows)
    if (row.Kept && row.Tree && row.Number && *row.Number != 1) numbers.push_back(*row.Number);
  std::sort(numbers.begin(), numbers.end());
  return std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end();
}

// The identifiers of the plant's devices that are kept and not "C": those a
// data row may name.
std::unordered_set<std::string> LiveIds(const std::vector<TTreeRow>& rows) {
  std::unordered_set<std::string> ids;
  for (const TTreeRow& row : rows)
    if (row.Kept && row.LiveId) ids.insert(*row.LiveId);
  return ids;
}

// Whether the data table `quoted` may hold rows of the plant (`plant` binds
// :Plant) whose DspNeuronId is not in `liveIds`: true at the first row
// without an identifier, with one not in the set, or with one that is not a
// text. A walk of the table's (plant, identifier) index; false means there is
// none.
bool MayHaveOrphans(TStatementRunner& sql, const std::string& quoted, const TParamList& plant,
                    const std::unordered_set<std::string>& liveIds) {
  bool found = false;
  std::string id;
  sql.Read("SELECT DspNeuronId FROM " + quoted + " WHERE ImpCodice = :Plant", plant, [&](sqlite3_stmt* stmt) {
    if (sqlite3_column_type(stmt, 0) == SQLITE_TEXT) {
      id.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
      found = liveIds.count(id) == 0;
    } else {
      found = true;
    }
    return !found;
  });
  return found;
}

}  // namespace

std::vector<std::string> ReadDeviceDataTables(TDatabase& database) {
  TStatementRunner sql(database);
  auto query = sql.Open(
      "SELECT TipDspDataTable AS Tabella FROM TipiDispositivo WHERE TipDspDataTable IS NOT NULL AND "
      "TipDspDataTable <> '' AND TipDspDataTable NOT LIKE 'Impianti%' ORDER BY rowid");
  std::vector<std::string> tables;
  std::set<std::string> seen;
  for (; !query->Eof(); query->Next()) {
    std::string table = query->FieldByName("Tabella").AsString();
    if (seen.insert(UpperCase(TDatabase::NormalizeTableName(table))).second)
      tables.push_back(std::move(table));
  }
  return tables;
}

void DeletePlantRows(TDatabase& database, int plantCode) {
  TStatementRunner sql(database);
  const TParamList plant = {{"Plant", TValue(plantCode)}};
  std::vector<std::string> tables = {"Dispositivi", "ListaDispositivi", "Testi", "TolmaBlocks.db"};
  for (const std::string& table : ReadDeviceDataTables(database)) tables.push_back(table);
  for (const std::string& table : tables) {
    sql.Execute("DELETE FROM " + sql.Table(table) + " WHERE ImpCodice = :Plant", plant);
  }
}

TDatMdlPlant::TDatMdlPlant(std::function<int()> currentPlantCode)
    : currentPlantCode_(std::move(currentPlantCode)) {
  TblDispositivi.SetDatabaseName(kPlantDatabaseName);
  TblDispositivi.SetSessionName(kPlantSessionName);
  TblDispositivi.SetTableName("Dispositivi.DB");
  DatMdlPlant = this;
}

TDatMdlPlant::~TDatMdlPlant() {
  if (DatMdlPlant == this) DatMdlPlant = nullptr;
}

void TDatMdlPlant::CheckPlantDatabase(std::string& report) {
  report.clear();
  std::unique_ptr<TStatementRunner> sql;
  try {
    sql = std::make_unique<TStatementRunner>(PlantDatabase());
    const int plant = currentPlantCode_();
    const TParamList tree = {{"Plant", TValue(plant)}, {"Cancelled", kCancelled}, {"OutOfTree", kOutOfTree}};
    const std::string treeRows =
        "FROM Dispositivi WHERE ImpCodice = :Plant AND DspStato <> :Cancelled AND DspStato <> :OutOfTree";
    TTransaction transaction(sql->Database());

    // The check works from one read of the plant's rows; the work that rows
    // of a damaged file would make inexact is left to the statements.
    TPlantRows read;
    bool hasRoot;
    {
      ProfileScope scope(__FILE__, __LINE__, "CheckPlantDatabase,check root");
      read = ReadPlantRows(*sql, tree);
      if (read.IntegerNumbers)
        hasRoot = std::any_of(read.Rows.begin(), read.Rows.end(),
                              [](const TTreeRow& row) { return row.Number == 1; });
      else
        hasRoot = sql->Count("SELECT COUNT(*) FROM Dispositivi WHERE ImpCodice = :Plant AND DspCodice = 1",
                             {{"Plant", TValue(plant)}}) > 0;
    }
    {
      ProfileScope scope(__FILE__, __LINE__, "CheckPlantDatabase,unlinked nodes");
      bool treeRowsLeft;
      if (read.IntegerNumbers) {
        const std::vector<std::int64_t> unlinked = MarkUnlinked(read.Rows, std::move(read.Links));
        if (!unlinked.empty())
          sql->ExecuteEach("DELETE FROM Dispositivi WHERE rowid = :Row", "Row", unlinked);
        treeRowsLeft = HasTreeRowsBesideRoot(read.Rows);
      } else {
        // A tree row without a number cannot be linked to.
        sql->Execute("DELETE " + treeRows +
                         " AND (DspCodice IS NULL OR (DspCodice <> 1"
                         " AND DspCodice NOT IN (SELECT DspCdcFratello FROM Dispositivi"
                         " WHERE ImpCodice = :Plant AND DspCdcFratello IS NOT NULL)"
                         " AND DspCodice NOT IN (SELECT DspCdcFiglio FROM Dispositivi"
                         " WHERE ImpCodice = :Plant AND DspCdcFiglio IS NOT NULL)))",
                     tree);
        const std::string left = "SELECT COUNT(*) " + treeRows + " AND (DspCodice IS NULL OR DspCodice <> 1)";
        treeRowsLeft = sql->Count(left, tree) > 0;
      }
      if (!hasRoot && treeRowsLeft) report += Translate("Missed devices tree root") + "\n\r";
    }
    {
      ProfileScope scope(__FILE__, __LINE__, "CheckPlantDatabase,duplicated nodes");
      const bool duplicated =
          read.IntegerNumbers
              ? HasDuplicatedNumbers(read.Rows)
              : !sql->Scalar("SELECT DspCodice " + treeRows +
                                 " AND DspCodice <> 1 GROUP BY DspCodice HAVING COUNT(*) > 1 LIMIT 1",
                             tree)
                     .IsNull();
      if (duplicated) report += Translate("Devices tree has duplicated records") + "\n\r";
    }
    {
      ProfileScope scope(__FILE__, __LINE__, "CheckPlantDatabase,referential integrity in TipiDispositivo");
      // A table whose rows all name a device kept (known only when this check
      // made the deletions itself, on texts that compare byte by byte) has no
      // orphans; the others are counted and repaired by the statements.
      const bool knownIds = read.IntegerNumbers && read.TextIds;
      const std::unordered_set<std::string> liveIds =
          knownIds ? LiveIds(read.Rows) : std::unordered_set<std::string>();
      const TParamList params = {{"Plant", TValue(plant)}, {"Cancelled", kCancelled}};
      for (const std::string& table : ReadDeviceDataTables(sql->Database())) {
        const std::string quoted = sql->Table(table);
        if (knownIds && !MayHaveOrphans(*sql, quoted, params, liveIds)) continue;
        // One probe of Dispositivi's (plant, identifier) index per data row; a
        // row without an identifier matches no device.
        const std::string orphans =
            " WHERE ImpCodice = :Plant AND NOT EXISTS (SELECT 1 FROM Dispositivi AS d"
            " WHERE d.ImpCodice = :Plant AND d.DspNeuronId = " +
            quoted + ".DspNeuronId AND d.DspStato <> :Cancelled)";
        // One pass counts the orphans and those to report: a cancelled user is
        // still listed until the next commit, so it is deleted unreported.
        const std::string reported = UpperCase(table).find("UTENTI") != std::string::npos
                                         ? "SUM(DspStato IS NULL OR DspStato <> :Cancelled)"
                                         : "COUNT(*)";
        auto counts = sql->Open("SELECT COUNT(*), " + reported + " FROM " + quoted + orphans, params);
        std::int64_t all = 0, shown = 0;
        ValueToInteger(counts->Fields(0).Value(), all);
        ValueToInteger(counts->Fields(1).Value(), shown);
        counts.reset();
        if (shown > 0) report += Translate("Table has devices not on tree") + table + "\n\r";
        if (all > 0) sql->Execute("DELETE FROM " + quoted + orphans, params);
      }
    }
    transaction.Commit();
  } catch (const std::exception& e) {
    report +=
        "FATAL exception: " + std::string(e.what()) + "\n\rSQL:\n\r" + (sql ? sql->Current() : std::string());
  }
}

bool TDatMdlPlant::RenumberErasedDevices(int plantCode) {
  std::unique_ptr<TStatementRunner> sql;
  bool nested = false;
  try {
    sql = std::make_unique<TStatementRunner>(PlantDatabase());
    nested = sql->Database().InTransaction();
    TTransaction transaction(sql->Database());
    const TValue largest = LargestCollectedNumber(*sql, plantCode);
    std::int64_t next = kFirstCollectedNumber;
    if (!largest.IsNull() && ValueToInteger(largest, next) && next >= kFirstCollectedNumber)
      ++next;
    else
      next = kFirstCollectedNumber;
    const std::vector<std::int64_t> rows =
        ReadRowIds(*sql,
                   "SELECT rowid FROM Dispositivi WHERE ImpCodice = :Plant AND DspStato = :OutOfTree AND "
                   "(DspCodice IS NULL OR DspCodice = 0) ORDER BY rowid",
                   {{"Plant", TValue(plantCode)}, {"OutOfTree", kOutOfTree}});
    for (std::int64_t row : rows)
      sql->Execute(
          "UPDATE Dispositivi SET DspCodice = :Number WHERE rowid = :Row",
          {{"Number", TValue(static_cast<long long>(next++))}, {"Row", TValue(static_cast<long long>(row))}});
    transaction.Commit();
    return true;
  } catch (const std::exception& e) {
    ShowStatementFailure(sql ? sql->Current() : std::string(), e, nested);
    return false;
  }
}

bool TDatMdlPlant::DeletePlantTree() {
  ProfileScope scope(__FILE__, __LINE__, "TDatMdlPlant::DeletePlantTree");
  std::unique_ptr<TStatementRunner> sql;
  bool nested = false;
  try {
    sql = std::make_unique<TStatementRunner>(PlantDatabase());
    nested = sql->Database().InTransaction();
    const int plant = currentPlantCode_();
    const TParamList params = {{"Plant", TValue(plant)}};
    TTransaction transaction(sql->Database());
    sql->Execute("DELETE FROM Dispositivi WHERE ImpCodice = :Plant AND instr(DspNeuronId, '$') > 0", params);
    sql->Execute("DELETE FROM ListaDispositivi WHERE ImpCodice = :Plant", params);
    sql->Execute("DELETE FROM Testi WHERE ImpCodice = :Plant", params);
    if (plant == 0) {
      sql->Execute("DELETE FROM Dispositivi WHERE ImpCodice = :Plant", params);
    } else {
      const TValue largest = LargestCollectedNumber(*sql, plant);
      std::int64_t next = 0;
      if (!largest.IsNull()) ValueToInteger(largest, next);
      ++next;
      const std::vector<std::int64_t> rows =
          ReadRowIds(*sql,
                     "SELECT rowid FROM Dispositivi WHERE ImpCodice = :Plant AND DspStato <> :OutOfTree "
                     "ORDER BY rowid",
                     {{"Plant", TValue(plant)}, {"OutOfTree", kOutOfTree}});
      for (std::int64_t row : rows)
        sql->Execute(
            "UPDATE Dispositivi SET DspCodice = :Number, DspStato = :OutOfTree, DspDescrizione = NULL, "
            "DspCdcFratello = NULL, DspCdcFiglio = NULL WHERE rowid = :Row",
            {{"Number", TValue(static_cast<long long>(next++))},
             {"OutOfTree", kOutOfTree},
             {"Row", TValue(static_cast<long long>(row))}});
    }
    for (const std::string& table : ReadDeviceDataTables(sql->Database()))
      sql->Execute("DELETE FROM " + sql->Table(table) + " WHERE ImpCodice = :Plant", params);
    transaction.Commit();
    return true;
  } catch (const std::exception& e) {
    ShowStatementFailure(sql ? sql->Current() : std::string(), e, nested);
    return false;
  }
}

bool TDatMdlPlant::DeletePlant(int plantCode) {
  ProfileScope scope(__FILE__, __LINE__, "TDatMdlPlant::DeletePlant");
  try {
    TDatabase& database = PlantDatabase();
    TTransaction transaction(database);
    DeletePlantRows(database, plantCode);
    transaction.Commit();
    return true;
  } catch (const std::exception& e) {
    TraceFailure("DeletePlant", e);
    return false;
  }
}

namespace {

// The copy of one table's rows of plant `source` as rows of plant `target`;
// see TDatMdlPlant::CopyTable. Throws EDatabaseError on the first failure.
void CopyTableRows(TDatabase& database, const std::string& tableName, int target, int source) {
  TStatementRunner sql(database);
  TTransaction transaction(database);
  // The source rows are read whole before the first copy is added.
  auto rows = sql.Open("SELECT * FROM " + sql.Table(tableName) + " WHERE ImpCodice = :Source ORDER BY rowid",
                       {{"Source", TValue(source)}});
  TTable copy(tableName, database.DatabaseName());
  copy.SetSessionName(database.GetSession().SessionName());
  copy.Open();
  TField* id = copy.FindField("DspNeuronId");
  TField* listId = SameText(TDatabase::NormalizeTableName(tableName), "ListaDispositivi")
                       ? copy.FindField("DspNeuronIdList")
                       : nullptr;
  for (; !rows->Eof(); rows->Next()) {
    copy.Append();
    for (int i = 0; i < copy.FieldCount(); ++i) {
      TField& field = copy.Fields(i);
      if (TField* from = rows->FindField(field.FieldName())) field.SetValue(from->Value());
    }
    copy.FieldByName("ImpCodice").SetAsInteger(target);
    if (id != nullptr) id->SetAsString(ReprefixVirtualId(id->AsString(), target));
    if (listId != nullptr) listId->SetAsString(ReprefixVirtualId(listId->AsString(), target));
    copy.Post();
  }
  copy.Close();
  transaction.Commit();
}

}  // namespace

void CopyPlantRows(TDatabase& database, int sourcePlantCode, int targetPlantCode) {
  // Copying a plant onto itself would delete it first.
  if (sourcePlantCode == targetPlantCode)
    throw EDatabaseError("A plant cannot be copied onto itself (plant " + std::to_string(sourcePlantCode) +
                         ")");
  TTransaction transaction(database);
  DeletePlantRows(database, targetPlantCode);
  std::vector<std::string> tables = {"TolmaBlocks.db", "Dispositivi.db", "ListaDispositivi.db", "Testi.db"};
  for (const std::string& table : ReadDeviceDataTables(database)) tables.push_back(table);
  for (const std::string& table : tables) CopyTableRows(database, table, targetPlantCode, sourcePlantCode);
  transaction.Commit();
}

bool TDatMdlPlant::CopyPlant(const std::string& sourcePlantCode, int targetPlantCode) {
  ProfileScope scope(__FILE__, __LINE__, "TDatMdlPlant::CopyPlant");
  int source = 0;
  if (!TryStrToInt(sourcePlantCode, source) || source == targetPlantCode) return false;
  try {
    CopyPlantRows(PlantDatabase(), source, targetPlantCode);
    return true;
  } catch (const std::exception& e) {
    TraceFailure("CopyPlant", e);
    return false;
  }
}

bool TDatMdlPlant::CopyTable(const std::string& databaseName, const std::string& sessionName,
                             const std::string& tableName, int targetPlantCode,
                             const std::string& sourcePlantCode) {
  int source = 0;
  if (!TryStrToInt(sourcePlantCode, source)) return false;
  try {
    CopyTableRows(NamedDatabase(databaseName, sessionName), tableName, targetPlantCode, source);
    return true;
  } catch (const std::exception& e) {
    TraceFailure("CopyTable", e);
    return false;
  }
}

bool TDatMdlPlant::CopyMatchingFields(TDataSet& target, TDataSet& source) {
  try {
    for (int i = 0; i < target.FieldCount(); ++i) {
      TField& field = target.Fields(i);
      if (TField* from = source.FindField(field.FieldName())) field.SetValue(from->Value());
    }
    return true;
  } catch (const std::exception& e) {
    TraceFailure("CopyMatchingFields", e);
    return false;
  }
}

bool TDatMdlPlant::SyncSucceed(int plantCode) {
  ProfileScope scope(__FILE__, __LINE__, "TDatMdlPlant::SyncSucceed");
  try {
    TStatementRunner sql(PlantDatabase());
    TTransaction transaction(sql.Database());
    const TParamList cancelled = {{"Plant", TValue(plantCode)}, {"Cancelled", kCancelled}};
    const TParamList settle = {
        {"Plant", TValue(plantCode)}, {"InStep", kInStep}, {"OutOfTree", kOutOfTree}, {"Created", kCreated}};
    sql.Execute("DELETE FROM Dispositivi WHERE ImpCodice = :Plant AND DspStato = :Cancelled", cancelled);
    sql.Execute("DELETE FROM ListaDispositivi WHERE ImpCodice = :Plant AND DspStato = :Cancelled", cancelled);
    sql.Execute(
        "UPDATE ListaDispositivi SET DspStato = :InStep WHERE ImpCodice = :Plant AND "
        "(DspStato IS NULL OR DspStato NOT IN (:OutOfTree, :Created))",
        settle);
    sql.Execute("DELETE FROM Testi WHERE ImpCodice = :Plant AND TstStato = :Cancelled", cancelled);
    sql.Execute(
        "UPDATE Testi SET TstStato = :InStep WHERE ImpCodice = :Plant AND TstStato NOT IN (:OutOfTree, "
        ":Created)",
        settle);
    for (const std::string& table : ReadDeviceDataTables(sql.Database()))
      sql.Execute("DELETE FROM " + sql.Table(table) +
                      " WHERE ImpCodice = :Plant AND (DspNeuronId IS NULL OR DspNeuronId NOT IN (SELECT "
                      "DspNeuronId FROM Dispositivi WHERE ImpCodice = :Plant AND DspNeuronId IS NOT NULL))",
                  {{"Plant", TValue(plantCode)}});
    transaction.Commit();
    return true;
  } catch (const std::exception& e) {
    TraceFailure("SyncSucceed", e);
    return false;
  }
}
