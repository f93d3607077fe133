// Table and record services of the host: open tables and queries on the main
// data module's database for a caller, find a plant-tree node's row in its
// device type's data table, and read or write one field of it. The plug-ins
// reach them through TMainInterface, which forwards here.
//
// A node's row: the row of its type's data table whose ImpCodice is the
// current plant code and whose DspNeuronId is the node's physical identifier
// (ImpCodice alone for a table without DspNeuronId). Tables and queries
// opened here for a caller are closed and freed through CloseTable and
// CloseQuery; those a caller never closes go with the services. GUI thread
// only.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"

class TTreeNode;

// A registered device type's program identifier and data table.
struct TRegisteredDataTable {
  std::string ProgramId;
  std::string DataTable;
};

// What the services need of the rest of the host.
class TRecordServicesHost {
 public:
  virtual ~TRecordServicesHost() = default;
  // The current plant code.
  virtual int GetPlantCode() const = 0;
  // The registered device types, in registry order.
  virtual std::vector<TRegisteredDataTable> GetRegisteredDataTables() const = 0;
  // The DataTable of the first registered type `programId` (without regard to
  // case); "" when there is none. A host that can find one type directly
  // overrides this search of the whole list.
  virtual std::string DataTableName(const std::string& programId) const;
};

// Values for the ":name" parameters of a statement.
using TQueryParamValues = std::vector<std::pair<std::string, TValue>>;

class TTableServices {
 public:
  // `database` is the main data module's database; both outlive the services.
  TTableServices(TDatabase& database, TRecordServicesHost& host);
  ~TTableServices();

  // The database name and the session name every table and query made here
  // uses.
  std::string GetDatabaseName() const;
  std::string GetSessionName() const;

  // The DataTable of the registered type `programId` (compared without regard
  // to case); "" when there is none.
  std::string GetDataTableName(const std::string& programId) const;
  // TipDspDataTable of type `programId` read from table TipiDispositivo;
  // "" when the type is not there or on any error.
  std::string ReadDataTableName(const std::string& programId);

  // Moves the open dataset to the node's row; true when found. False for a
  // null node or one without a device record. A null dataset is a programming
  // error (std::logic_error "Table != NULL ...").
  bool LocateRecord(TTreeNode* node, TDataSet* dataset);
  // Gives `table` the database, the session and the node's data table and
  // opens it; on failure shows "Cannot open the table" + the table name and
  // gives false. A node without a device record gives false, no message.
  bool OpenRecordTable(TTreeNode* node, TTable* table);

  // The int first argument is part of the interface and not read. `table` and
  // `query` are the address of the caller's pointer: set to the new object on
  // success, null on failure (the failure is shown as "Cannot open the table"
  // followed by the table name or the statement). A null address is a
  // programming error.
  bool OpenTable(int unused, const std::string& tableName, TTable** table);
  bool OpenQuery(int unused, const std::string& sql, TQuery** query);
  // Runs a statement that returns no rows on a temporary query; on failure
  // shows "Cannot open the table" + the statement and gives false.
  bool ExecSQL(int unused, const std::string& sql);
  // The same with values bound to the statement's ":name" parameters: the way
  // for callers to keep every value out of the SQL text.
  bool OpenQueryWithParams(int unused, const std::string& sql, const TQueryParamValues& params,
                           TQuery** query);
  bool ExecSQLWithParams(int unused, const std::string& sql, const TQueryParamValues& params);
  // Closes (when open) and frees the object the reference holds, and sets the
  // reference to null; nothing when it holds none.
  void CloseTable(TTable** table);
  void CloseQuery(TQuery** query);

  // Makes a table into `*table`, opens the node's data table on it and moves
  // to the node's row; true when the row is current. The caller closes and
  // frees the table afterwards whatever the result; the reference is null
  // only when a data-layer error stopped it (no message is shown then).
  bool AccessRecord(TTreeNode* node, TTable** table);

  // The field of the node's row as text; "" when there is no row. A field the
  // table lacks throws the data layer's EDatabaseError.
  std::string GetRecord(TTreeNode* node, const std::string& field);
  // The field's text when the row and the field exist and the text is not "";
  // otherwise `def`.
  std::string GetRecordDefault(TTreeNode* node, const std::string& field, const std::string& def);
  // Writes the text into the field of the node's row when both exist. Returns
  // true, also when there is no row or no such field (nothing is written then).
  // A value the field refuses throws EDatabaseError (the row is left as it was).
  bool SetRecord(TTreeNode* node, const std::string& field, const std::string& value);

  // While one is alive, the lookups of a transaction read a data table's rows
  // of the plant as soon as the caller comes back to a field it asked before
  // (a walk over many nodes that asks each the same few fields), not after a
  // fixed number of lookups. The answers are the same either way; outside a
  // transaction nothing changes. For a caller that is about to look up the
  // rows of many nodes, such as the editor decorating a loaded plant.
  class TBulkLookups {
   public:
    explicit TBulkLookups(TTableServices& services) : services_(services) { ++services_.bulkLookups_; }
    ~TBulkLookups() { --services_.bulkLookups_; }
    TBulkLookups(const TBulkLookups&) = delete;
    TBulkLookups& operator=(const TBulkLookups&) = delete;

   private:
    TTableServices& services_;
  };

  // The values of the node's row in the fields named (empty names skipped),
  // leaving out those equal to `skipValue`, joined with ",".
  std::string JoinRecordFields(TTreeNode* node, const std::string& skipValue, const std::string& fieldName1,
                               const std::string& fieldName2, const std::string& fieldName3,
                               const std::string& fieldName4);

 private:
  bool OpenQueryObject(const std::string& sql, const TQueryParamValues* params, TQuery** query);
  bool ExecStatement(const std::string& sql, const TQueryParamValues* params);

  // The rows of the current plant in one data table, read at once for the
  // lookups of a transaction (see TRecordCache in the source).
  struct TCachedTable;
  // The cached table that answers the node's row in `field`, or null when the
  // lookup must open the table (no transaction, a change since, too few
  // lookups yet, a field the table lacks, a node without an identifier, or a
  // table the cache cannot serve). `column` is set to the field's column in
  // the cached rows.
  TCachedTable* CachedTableOf(TTreeNode* node, const std::string& field, int& column);
  // Reads the plant's rows of the table into `cached` in the fields asked for.
  // Throws EDatabaseError.
  void ReadCachedRows(const std::string& tableName, TCachedTable& cached);
  // The index of the node's row in `cached`; -1 when the node has none.
  int CachedRow(const TCachedTable& cached, TTreeNode* node) const;

  TDatabase& database_;
  TRecordServicesHost& host_;
  std::map<std::string, std::unique_ptr<TCachedTable>> cache_;  // by data table name
  int bulkLookups_ = 0;                                         // TBulkLookups alive
  // The tables and queries handed out and not closed yet: one a caller never
  // closes (a plug-in whose write threw in between) is freed with the
  // services.
  std::set<TDataSet*> handedOut_;
};
