// Table and record services of the host.
#include "corvida/plant/TableServices.h"

#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Profiler.h"
#include "platform/Translation.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"

namespace {

// The report of an internal consistency check: the condition that failed, the
// source file and the line.
[[noreturn]] void ConsistencyFailure(const char* condition, const char* file, int line) {
  std::string name = file;
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  throw std::logic_error(std::string(condition) + " (" + name + ", line " + std::to_string(line) + ")");
}

#define CHECK_TABLE(pointer) \
  if (!(pointer)) ConsistencyFailure("Table != NULL", __FILE__, __LINE__)
#define CHECK_QUERY(pointer) \
  if (!(pointer)) ConsistencyFailure("Query != NULL", __FILE__, __LINE__)

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// Field names as SameText compares them: without regard to case.
struct TNameHash {
  size_t operator()(const std::string& name) const {
    size_t hash = 14695981039346656037ull;
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(UpperAscii(c))) * 1099511628211ull;
    return hash;
  }
};
struct TSameName {
  bool operator()(const std::string& a, const std::string& b) const { return SameText(a, b); }
};

bool FieldNamed(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& each : names)
    if (SameText(each, name)) return true;
  return false;
}

const TTreeNodeDeviceData* RecordOf(const TTreeNode* node) {
  return node ? static_cast<const TTreeNodeDeviceData*>(node->Data()) : nullptr;
}

void ShowCannotOpen(const std::string& what, const EDatabaseError& error) {
  DebugOutput(("Data layer: " + std::string(error.what())).c_str());
  ShowMessage(Translate("Cannot open the table") + what);
}

// Frees a table made by AccessRecord when the scope ends.
class TableHolder {
 public:
  TableHolder(TTableServices& services) : services_(services) {}
  ~TableHolder() { services_.CloseTable(&table_); }
  TTable** Reference() { return &table_; }
  TTable* Table() const { return table_; }

 private:
  TTableServices& services_;
  TTable* table_ = nullptr;
};

// How many lookups of one data table a transaction makes, without a change
// in between, before the table's rows of the plant are read at once (sooner
// inside a TBulkLookups scope).
constexpr int kLookupsBeforeReading = 16;

}  // namespace

// The rows of one data table for one plant, read through the data layer
// inside a transaction and kept while the database's read stamp stays the
// same: no row can change then without the stamp changing, so a row found
// here is the row a table opened anew would locate. Outside a transaction,
// or after any change, every lookup opens the table as before. Only the
// fields asked for before the reading are read (the plug-ins ask a few of
// many); a field asked for later has the rows read again in every field.
struct TTableServices::TCachedTable {
  TDatabase::TReadStamp Stamp;
  int Plant = 0;
  int Lookups = 0;
  bool Read = false;
  std::vector<TFieldDef> TableFields;  // every field of the table
  // The index in TableFields of each field name, in any case (the first of
  // two names that differ only in case, as a search would find).
  std::unordered_map<std::string, int, TNameHash, TSameName> FieldIndex;
  std::vector<std::string> Asked;  // the fields asked for, as the table spells them
  TRowSet Rows;                    // the plant's rows, in the fields asked for
  std::vector<int> Column;         // index in TableFields -> column of Rows; -1 not read
  // Matched on DspNeuronId: the first row of each identifier that is not
  // blank. Without that field, the plant's first row answers every node.
  bool ByIdentifier = true;
  std::unordered_map<std::string, int> RowOfIdentifier;
};

std::string TRecordServicesHost::DataTableName(const std::string& programId) const {
  for (const TRegisteredDataTable& type : GetRegisteredDataTables())
    if (SameText(type.ProgramId, programId)) return type.DataTable;
  return {};
}

TTableServices::TTableServices(TDatabase& database, TRecordServicesHost& host)
    : database_(database), host_(host) {}

TTableServices::~TTableServices() {
  // A caller that failed between opening and closing (a plug-in whose write
  // threw) left these behind; they go with the services.
  for (TDataSet* dataset : handedOut_) {
    DebugOutput(("A table or query opened for a caller was never closed: " + dataset->Describe()).c_str());
    try {
      dataset->Close();
    } catch (const std::exception&) {
      // Closing only fails on a broken database; the object is freed anyway.
    }
    delete dataset;
  }
}

std::string TTableServices::GetDatabaseName() const { return database_.DatabaseName(); }

std::string TTableServices::GetSessionName() const { return database_.GetSession().SessionName(); }

std::string TTableServices::GetDataTableName(const std::string& programId) const {
  return host_.DataTableName(programId);
}

std::string TTableServices::ReadDataTableName(const std::string& programId) {
  TTable* table = nullptr;
  std::string name;
  try {
    if (OpenTable(0, "TipiDispositivo", &table) && table->Locate("DspProgramId", {programId}))
      name = table->FieldByName("TipDspDataTable").AsString();
  } catch (const EDatabaseError&) {
    name.clear();
  }
  CloseTable(&table);
  return name;
}

bool TTableServices::LocateRecord(TTreeNode* node, TDataSet* dataset) {
  CHECK_TABLE(dataset);
  const TTreeNodeDeviceData* record = RecordOf(node);
  if (!record) return false;
  const int plant = host_.GetPlantCode();
  if (dataset->FindField("DspNeuronId"))
    return dataset->Locate("ImpCodice;DspNeuronId", {plant, record->PhysicalId});
  return dataset->Locate("ImpCodice", {plant});
}

bool TTableServices::OpenRecordTable(TTreeNode* node, TTable* table) {
  CHECK_TABLE(table);
  const TTreeNodeDeviceData* record = RecordOf(node);
  if (!record) return false;
  const std::string tableName = GetDataTableName(record->ProgramId);
  try {
    table->Close();
    table->SetDatabaseName(GetDatabaseName());
    table->SetSessionName(GetSessionName());
    table->SetTableName(tableName);
    table->Open();
    return true;
  } catch (const EDatabaseError& error) {
    table->Close();
    ShowCannotOpen(tableName, error);
    return false;
  }
}

bool TTableServices::OpenTable(int, const std::string& tableName, TTable** table) {
  CHECK_TABLE(table);
  *table = nullptr;
  auto made = std::make_unique<TTable>();
  try {
    made->SetDatabaseName(GetDatabaseName());
    made->SetSessionName(GetSessionName());
    made->SetTableName(tableName);
    made->Open();
  } catch (const EDatabaseError& error) {
    made->Close();
    ShowCannotOpen(tableName, error);
    return false;
  }
  *table = made.release();
  handedOut_.insert(*table);
  return true;
}

bool TTableServices::OpenQueryObject(const std::string& sql, const TQueryParamValues* params,
                                     TQuery** query) {
  CHECK_QUERY(query);
  *query = nullptr;
  auto made = std::make_unique<TQuery>();
  try {
    made->SetDatabaseName(GetDatabaseName());
    made->SetSessionName(GetSessionName());
    made->SetSQL(sql);
    if (params)
      for (const auto& [name, value] : *params) made->ParamByName(name).SetValue(value);
    made->Open();
  } catch (const EDatabaseError& error) {
    made->Close();
    ShowCannotOpen(sql, error);
    return false;
  }
  *query = made.release();
  handedOut_.insert(*query);
  return true;
}

bool TTableServices::OpenQuery(int, const std::string& sql, TQuery** query) {
  return OpenQueryObject(sql, nullptr, query);
}

bool TTableServices::OpenQueryWithParams(int, const std::string& sql, const TQueryParamValues& params,
                                         TQuery** query) {
  return OpenQueryObject(sql, &params, query);
}

bool TTableServices::ExecStatement(const std::string& sql, const TQueryParamValues* params) {
  ProfileScope profile(__FILE__, __LINE__, "TMainInterface::ExecSQL");
  TQuery query;
  try {
    query.SetDatabaseName(GetDatabaseName());
    query.SetSessionName(GetSessionName());
    query.SetSQL(sql);
    if (params)
      for (const auto& [name, value] : *params) query.ParamByName(name).SetValue(value);
    query.ExecSQL();
    return true;
  } catch (const EDatabaseError& error) {
    ShowCannotOpen(sql, error);
    return false;
  }
}

bool TTableServices::ExecSQL(int, const std::string& sql) { return ExecStatement(sql, nullptr); }

bool TTableServices::ExecSQLWithParams(int, const std::string& sql, const TQueryParamValues& params) {
  return ExecStatement(sql, &params);
}

void TTableServices::CloseTable(TTable** table) {
  CHECK_TABLE(table);
  if (!*table) return;
  handedOut_.erase(*table);
  (*table)->Close();
  delete *table;
  *table = nullptr;
}

void TTableServices::CloseQuery(TQuery** query) {
  CHECK_QUERY(query);
  if (!*query) return;
  handedOut_.erase(*query);
  (*query)->Close();
  delete *query;
  *query = nullptr;
}

bool TTableServices::AccessRecord(TTreeNode* node, TTable** table) {
  ProfileScope profile(__FILE__, __LINE__, "TMainInterface::AccessRecord");
  CHECK_TABLE(table);
  *table = new TTable();
  handedOut_.insert(*table);
  try {
    if (!OpenRecordTable(node, *table)) return false;
    return LocateRecord(node, *table);
  } catch (const EDatabaseError& error) {
    DebugOutput(("Data layer: " + std::string(error.what())).c_str());
    handedOut_.erase(*table);
    delete *table;
    *table = nullptr;
    return false;
  }
}

TTableServices::TCachedTable* TTableServices::CachedTableOf(TTreeNode* node, const std::string& field,
                                                            int& column) {
  const TTreeNodeDeviceData* record = RecordOf(node);
  TDatabase::TReadStamp stamp;
  if (!record || !database_.ReadStamp(stamp)) return nullptr;
  const std::string tableName = GetDataTableName(record->ProgramId);
  if (tableName.empty()) return nullptr;
  std::unique_ptr<TCachedTable>& cached = cache_[tableName];
  const int plant = host_.GetPlantCode();
  size_t fieldIndex = 0;
  try {
    if (!cached || !(cached->Stamp == stamp) || cached->Plant != plant) {
      cached = std::make_unique<TCachedTable>();
      cached->Stamp = stamp;
      cached->Plant = plant;
      cached->TableFields = database_.GetTableFields(tableName);
      for (size_t i = 0; i < cached->TableFields.size(); ++i)
        cached->FieldIndex.try_emplace(cached->TableFields[i].Name, static_cast<int>(i));
      cached->ByIdentifier = cached->FieldIndex.count("DspNeuronId") > 0;
    }
    // A field the table lacks takes the way of the table opened anew, which
    // answers or reports it.
    const auto found = cached->FieldIndex.find(field);
    if (found == cached->FieldIndex.end() || (cached->ByIdentifier && record->PhysicalId.empty()))
      return nullptr;
    fieldIndex = static_cast<size_t>(found->second);
    const TFieldDef* def = &cached->TableFields[fieldIndex];
    if (cached->Read && cached->Column[fieldIndex] >= 0) {
      column = cached->Column[fieldIndex];
      return cached.get();
    }
    if (cached->Read) {
      // Asked for after the reading: read them again with every field, once.
      cached->Asked.clear();
      for (const TFieldDef& each : cached->TableFields) cached->Asked.push_back(each.Name);
    } else {
      const bool askedBefore = FieldNamed(cached->Asked, field);
      if (!askedBefore) cached->Asked.push_back(def->Name);
      if (++cached->Lookups < kLookupsBeforeReading && !(bulkLookups_ > 0 && askedBefore)) return nullptr;
    }
    ReadCachedRows(tableName, *cached);
  } catch (const EDatabaseError& error) {
    // The lookups go on opening the table, which reports what is wrong.
    DebugOutput(("Data layer: " + std::string(error.what())).c_str());
    cached.reset();
    return nullptr;
  }
  // Reading left the stamp as it was; anything else would be a change.
  TDatabase::TReadStamp after;
  if (!database_.ReadStamp(after) || !(after == stamp)) {
    cached.reset();
    return nullptr;
  }
  column = cached->Column[fieldIndex];
  return cached.get();
}

void TTableServices::ReadCachedRows(const std::string& tableName, TCachedTable& cached) {
  cached.Read = false;
  cached.RowOfIdentifier.clear();
  std::vector<std::string> fields = cached.Asked;
  if (cached.ByIdentifier && !FieldNamed(fields, "DspNeuronId")) fields.push_back("DspNeuronId");
  TTable table(tableName, GetDatabaseName());
  table.SetSessionName(GetSessionName());
  table.SetFieldNames(fields);
  // Within the plant, rows of one identifier come in row order: the first
  // of each is the one a look-up finds (blank identifiers, null and empty
  // alike, are left to the look-up). The order follows the table's index on
  // both, so the rows need no sorting.
  table.SetIndexFieldNames(cached.ByIdentifier ? "ImpCodice;DspNeuronId" : "ImpCodice");
  table.Open();
  table.SetRange({TValue(cached.Plant)}, {TValue(cached.Plant)});
  table.TakeRows(cached.Rows);
  cached.Column.clear();
  for (const TFieldDef& def : cached.TableFields) cached.Column.push_back(cached.Rows.ColumnIndex(def.Name));
  if (cached.ByIdentifier) {
    const int identifier = cached.Rows.ColumnIndex("DspNeuronId");
    cached.RowOfIdentifier.reserve(static_cast<size_t>(cached.Rows.RowCount()));
    for (int row = 0; row < cached.Rows.RowCount(); ++row) {
      std::string key = cached.Rows.Text(row, identifier);
      if (!key.empty()) cached.RowOfIdentifier.try_emplace(std::move(key), row);
    }
  }
  cached.Read = true;
}

int TTableServices::CachedRow(const TCachedTable& cached, TTreeNode* node) const {
  if (!cached.ByIdentifier) return cached.Rows.RowCount() > 0 ? 0 : -1;
  auto found = cached.RowOfIdentifier.find(RecordOf(node)->PhysicalId);
  return found == cached.RowOfIdentifier.end() ? -1 : found->second;
}

std::string TTableServices::GetRecord(TTreeNode* node, const std::string& field) {
  ProfileScope profile(__FILE__, __LINE__, "TMainInterface::GetRecord");
  int column = -1;
  if (const TCachedTable* cached = CachedTableOf(node, field, column)) {
    const int row = CachedRow(*cached, node);
    return row >= 0 ? cached->Rows.Text(row, column) : std::string();
  }
  TableHolder holder(*this);
  if (!AccessRecord(node, holder.Reference())) return {};
  return holder.Table()->FieldByName(field).AsString();
}

std::string TTableServices::GetRecordDefault(TTreeNode* node, const std::string& field,
                                             const std::string& def) {
  ProfileScope profile(__FILE__, __LINE__, "TMainInterface::GetRecordDefault");
  int column = -1;
  if (const TCachedTable* cached = CachedTableOf(node, field, column)) {
    const int row = CachedRow(*cached, node);
    if (row < 0) return def;
    std::string value = cached->Rows.Text(row, column);
    return value.empty() ? def : value;
  }
  TableHolder holder(*this);
  if (!AccessRecord(node, holder.Reference())) return def;
  TField* found = holder.Table()->FindField(field);
  if (!found) return def;
  std::string value = found->AsString();
  return value.empty() ? def : value;
}

bool TTableServices::SetRecord(TTreeNode* node, const std::string& field, const std::string& value) {
  ProfileScope profile(__FILE__, __LINE__, "TMainInterface::SetRecord");
  TableHolder holder(*this);
  if (!AccessRecord(node, holder.Reference())) return true;
  TTable* table = holder.Table();
  TField* found = table->FindField(field);
  if (!found) return true;
  try {
    table->Edit();
    found->SetAsString(value);
    table->Post();
  } catch (...) {
    table->Cancel();
    throw;
  }
  return true;
}

std::string TTableServices::JoinRecordFields(TTreeNode* node, const std::string& skipValue,
                                             const std::string& fieldName1, const std::string& fieldName2,
                                             const std::string& fieldName3, const std::string& fieldName4) {
  std::string joined;
  bool first = true;
  for (const std::string* name : {&fieldName1, &fieldName2, &fieldName3, &fieldName4}) {
    if (name->empty()) continue;
    std::string value = GetRecord(node, *name);
    if (value == skipValue) continue;
    if (!first) joined += ",";
    joined += value;
    first = false;
  }
  return joined;
}
