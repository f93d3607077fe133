// Datasets of the dataset layer: TTable (a table's rows, editable) and TQuery
// (the rows of one SQL statement with ":name" parameters, read-only), with
// their fields, navigation, Locate, Filter, ranges, editing, hooks and
// bookmarks. They reach their database by database name and session name
// (Database.h), so every part of the program that opens a table by the same
// name sees the same rows.
//
// Behaviour kept from the datasets these replace:
// - Fields are found by name without regard to case. Text longer than its
//   field's width is cut to the width when assigned; an empty text is stored
//   as null; null reads as "", 0, false or 0.0; truth fields read "True" and
//   "False" through AsString.
// - Open positions on the first row; Next at the last row sets Eof and stays;
//   Prior at the first sets Bof; an empty dataset has both. Delete moves to the
//   next row (Eof when the last was deleted). Edit on an empty dataset inserts.
// - Moving (First, Next, Locate...) posts a pending edit when a field was
//   changed and cancels it otherwise; Close drops it.
// - A row posted stays where it is in the current view until the dataset is
//   re-read (Refresh, reopening, a change of filter, range or order), even when
//   it no longer passes the filter or range; a new row takes its place in the
//   dataset's order. Insert and Append both add a row.
// - Field validators run when a value is assigned (the value is refused and the
//   old one kept when they throw); the before-post hook runs first in Post and
//   refuses the post by throwing, leaving the dataset in its editing state.
// Tables read their rows lazily: a Locate on a table that has not been walked
// yet runs as one indexed SQL look-up with bound values (the filter, when on,
// is checked on the rows found), and so does GotoBookmark, so that opening a
// big table to reach one row stays cheap. Rows are read in full only when the
// dataset is walked or counted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataValue.h"
#include "platform/data/Database.h"

class TDataSet;
class TFilterExpression;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Options of Locate: compare texts without regard to case (ASCII and the
// letters of code page 1252), and accept a field that only begins with the
// value looked for.
struct TLocateOptions {
  bool CaseInsensitive = false;
  bool PartialKey = false;
};

// A place in a dataset: the row's rowid in a table, its position in a query.
struct TBookmark {
  std::int64_t Id = 0;
  bool Valid = false;
};

// A field of an open dataset: reads and writes the current row. A reference to
// a field stays good across Close and Open as long as the dataset's columns
// keep their names; the dataset owns its fields.
class TField {
 public:
  TField(TDataSet& dataset, int index, const TFieldDef& def);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return def_.Name; }
  TFieldKind Kind() const { return def_.Kind; }
  // The width of a text field; 0 for no limit and for other kinds.
  int Size() const { return def_.Size; }
  bool Required() const { return def_.Required; }
  const TValue& DefaultValue() const { return def_.Default; }
  int Index() const { return index_; }
  TDataSet& DataSet() const { return dataset_; }

  // Reading. A value that cannot be read as asked (AsInteger of a text that
  // is no number, or of a number beyond the 32-bit range, which is never cut)
  // throws EDatabaseError naming the field and the table.
  bool IsNull() const;
  std::string AsString() const;
  int AsInteger() const;
  std::int64_t AsLargeInt() const;
  bool AsBoolean() const;
  double AsFloat() const;
  TDateTime AsDateTime() const;
  // The stored value (null, integer, number or text).
  TValue Value() const;

  // Writing, in the dataset's edit or insert state only (else EDatabaseError).
  // The value is brought into the field's stored form (NormalizeValue); one
  // that cannot be (SetAsString("x") on an integer field) throws and leaves
  // the field as it was.
  void SetAsString(const std::string& value);
  void SetAsInteger(std::int64_t value);
  void SetAsBoolean(bool value);
  void SetAsFloat(double value);
  void SetAsDateTime(TDateTime value);
  void SetValue(const TValue& value);
  void Clear();

 private:
  friend class TDataSet;
  TDataSet& dataset_;
  int index_;
  TFieldDef def_;
  std::function<void(TField&)> validator_;
};

// One parameter of a query, named by its ":name" in the SQL text. A value is
// bound as given: an empty text binds as the empty text, while the layer
// stores an empty field as null, so a statement tests blank fields with
// IS NULL.
class TParam {
 public:
  explicit TParam(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }

  void SetAsString(const std::string& value) { Set(TValue(value), false); }
  void SetAsInteger(std::int64_t value) { Set(TValue(static_cast<long long>(value)), false); }
  void SetAsBoolean(bool value) { Set(TValue(value), false); }
  void SetAsFloat(double value) { Set(TValue(value), false); }
  void SetAsDateTime(TDateTime value) { Set(TValue(DateTimeToText(value)), false); }
  void SetAsBlob(const std::string& bytes) { Set(TValue(bytes), true); }
  void SetValue(const TValue& value) { Set(value, false); }
  // Binds null.
  void Clear() { Set(TValue(), false); }

  // Whether a value was given; a parameter without one refuses to run.
  bool Bound() const { return bound_; }
  bool IsNull() const { return value_.IsNull(); }
  const TValue& Value() const { return value_; }
  bool IsBlob() const { return blob_; }
  std::string AsString() const { return ValueToText(value_, TFieldKind::Text); }

 private:
  void Set(const TValue& value, bool blob) {
    value_ = value;
    blob_ = blob;
    bound_ = true;
  }
  std::string name_;
  TValue value_;
  bool blob_ = false;
  bool bound_ = false;
};

// The parameters of a query, in the order of their first use in the text.
class TParams {
 public:
  int Count() const { return static_cast<int>(params_.size()); }
  TParam& operator[](int index) { return params_.at(static_cast<size_t>(index)); }
  // The parameter of that name (without regard to case, without ":"); throws
  // EDatabaseError when the text has none.
  TParam& ParamByName(const std::string& name);
  TParam* FindParam(const std::string& name);

 private:
  friend class TQuery;
  std::vector<TParam> params_;
};

// The ":name" parameters of an SQL text in order of first use, each name once;
// quoted texts, quoted names and comments are skipped.
std::vector<std::string> ScanParamNames(const std::string& sql);

class TRowSet;

// What TTable and TQuery share.
class TDataSet {
 public:
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // The database by name ("Ostrel"), in the session by name ("Default" when
  // empty). Changed only while closed.
  void SetDatabaseName(const std::string& name);
  const std::string& DatabaseName() const { return databaseName_; }
  void SetSessionName(const std::string& name);
  const std::string& SessionName() const { return sessionName_; }

  // Restricts the dataset to these fields (the persistent fields of a data
  // module); empty means every column. A new row leaves the other columns to
  // the table's defaults.
  void SetFieldNames(const std::vector<std::string>& names);
  // Settings of a field that hold across Close and Open: a validator run at
  // each assignment, and the default that seeds new rows (a null value: no
  // default; otherwise in place of the table's DEFAULT).
  void SetValidator(const std::string& fieldName, std::function<void(TField&)> validator);
  void SetDefault(const std::string& fieldName, const TValue& value);

  // Hooks: run before the dataset opens, and at the start of Post.
  std::function<void(TDataSet&)> BeforeOpen;
  std::function<void(TDataSet&)> BeforePost;

  // Opens the dataset on the first row. The database is opened when it is
  // closed. Throws EDatabaseError (table or query, database name or file) and
  // stays closed on any failure.
  void Open();
  void Close();
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  TDataSetState State() const { return state_; }
  // True for tables; queries are read-only.
  virtual bool CanModify() const = 0;

  // Navigation.
  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof();
  bool Bof();
  int RecordCount();
  bool IsEmpty() { return RecordCount() == 0; }
  // Re-reads the rows, staying on the current row when it is still there.
  void Refresh();

  // Moves to the first row (in the dataset's order and under its filter)
  // whose fields `keyFields` ("ImpCodice;DspNeuronId") hold `values`; true
  // when found, else the position is unchanged. Values are converted to each
  // field's kind; an empty text matches a null field.
  bool Locate(const std::string& keyFields, const std::vector<TValue>& values, TLocateOptions options = {});

  // Filtering (see Filter.h for the expressions). Changing either while open
  // re-reads the rows and goes to the first. A bad expression throws when it
  // is applied.
  void SetFilter(const std::string& filter);
  const std::string& Filter() const { return filter_; }
  void SetFiltered(bool filtered);
  bool Filtered() const { return filtered_; }

  // Hands every row in view (in the dataset's order, under its filter and
  // range) over to `rows` as they are held, without copying them; the dataset
  // reads its rows again when it is next used. A pending edit is posted or
  // cancelled first, as a move does.
  void TakeRows(TRowSet& rows);

  TBookmark GetBookmark();
  // Goes to the bookmarked row; throws EDatabaseError when it is not in the
  // dataset (deleted, or outside the filter).
  void GotoBookmark(const TBookmark& bookmark);
  bool BookmarkValid(const TBookmark& bookmark);

  // Editing (tables only; queries throw EDatabaseError).
  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  // Whether a field was assigned since Edit, Append or Insert.
  bool Modified() const;

  // Fields of the open dataset.
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int index) { return *fields_.at(static_cast<size_t>(index)); }
  TField& FieldByName(const std::string& name);
  TField* FindField(const std::string& name);
  std::vector<std::string> GetFieldNames() const;

  // "table Dispositivi (/data/Corvida.sqlite)" or "query ...": used in messages.
  virtual std::string Describe() const = 0;

 protected:
  // A row as the dataset keeps it: its id (rowid, or position in a query) and
  // its values packed into one buffer (see DataSet.cpp), so that a dataset of
  // thousands of rows holds one allocation per row.
  struct TRow {
    std::int64_t Id = 0;
    std::string Data;
  };

  TDataSet();

  // The subclass's part of Open: checks its settings and gives the columns.
  virtual void OpenCursor(std::vector<TFieldDef>& columns) = 0;
  virtual void CloseCursor() {}
  // Every row of the dataset in its order, before the filter.
  virtual void LoadRows(std::vector<TRow>& rows) = 0;
  // The row `id` as it is stored now; false when it is gone.
  virtual bool FetchRow(std::int64_t id, TRow& row) = 0;
  // Whether FetchRow gives only rows that belong to the dataset (false when a
  // range limits a table), so that a bookmark can be followed without reading
  // every row.
  virtual bool FetchHonoursRange() const { return true; }
  // Looks up, in the dataset's order, the rows whose key fields hold the
  // values (in stored form; no fields: every row) and gives in `found` the
  // first one `accept` takes. Sets `handled` false when the subclass cannot
  // look up in its store.
  virtual bool LocateInStore(const std::vector<int>& fields, const std::vector<TValue>& values,
                             const std::function<bool(const TRow&)>& accept, TRow& found, bool& handled) {
    handled = false;
    return false;
  }
  virtual std::int64_t InsertRow(const std::vector<TValue>& values) { ThrowReadOnly(); }
  virtual void UpdateRow(std::int64_t id, const std::vector<TValue>& values,
                         const std::vector<bool>& changed) {
    ThrowReadOnly();
  }
  virtual void DeleteRow(std::int64_t id) { ThrowReadOnly(); }
  // Orders two rows as the dataset's order does (for placing a new row).
  virtual bool RowBefore(const TRow& a, const TRow& b) const { return a.Id < b.Id; }
  // Re-runs what the rows come from (a query's statement) before a re-read.
  virtual void ReloadStore() {}

  // The dataset's database by its names, opened when closed; throws
  // EDatabaseError when the session or the database name is unknown.
  TDatabase& Connect();
  // The fields SetFieldNames asked for (empty: every column).
  const std::vector<std::string>& FieldNamesSetting() const { return fieldNames_; }
  [[noreturn]] void ThrowReadOnly() const;
  [[noreturn]] void Fail(const std::string& what) const;
  void CheckInactive(const char* what) const;
  void CheckActive() const;
  TDatabase& Database() const { return *database_; }
  // Whether the dataset is bound to its database (from Open to Close).
  bool HasDatabase() const { return database_ != nullptr; }
  const std::vector<TFieldDef>& Columns() const { return columns_; }
  // Re-reads the rows when open, keeping the position when possible (used
  // after a change of order, a rollback, a pack).
  void Reread();
  // Drops the rows read so far: the next access reads them again from the
  // first row.
  void Invalidate();

  // Packing of row values.
  static void PackValue(std::string& data, const TValue& value);
  static void PackRow(std::string& data, const std::vector<TValue>& values);
  static void UnpackRow(const std::string& data, std::vector<TValue>& values);
  static TValue UnpackColumn(const std::string& data, int column);

 private:
  friend class TField;
  friend class TDatabase;
  friend class TRowSet;

  const TRow* CurrentRow();
  const TValue& CurrentValue(int index);
  void SetFieldValue(TField& field, const TValue& value);
  void EnsurePositioned();
  void EnsureLoaded();
  void LoadAll();
  void CheckBrowseMode();
  void GoFirst();
  void StartInsert();
  bool PassesFilter(const TRow& row);
  bool Matches(const TRow& row, const std::vector<int>& fields, const std::vector<TValue>& values,
               TLocateOptions options);
  void CompileFilter();
  void SetSingle(TRow row);

  std::string databaseName_;
  std::string sessionName_;
  std::vector<std::string> fieldNames_;
  std::map<std::string, std::function<void(TField&)>> validators_;  // by upper-case name
  std::map<std::string, TValue> defaults_;                          // by upper-case name
  std::string filter_;
  bool filtered_ = false;

  TDatabase* database_ = nullptr;
  TDataSetState state_ = dsInactive;
  std::vector<TFieldDef> columns_;
  std::vector<std::unique_ptr<TField>> fields_;
  std::unique_ptr<TFilterExpression> filterExpression_;

  std::vector<TRow> rows_;  // the rows in view, when loaded_
  bool loaded_ = false;
  int cur_ = -1;  // index into rows_ when loaded_
  TRow single_;   // the current row when found by a look-up before loading
  bool hasSingle_ = false;
  bool bof_ = true;
  bool eof_ = true;
  // Raised whenever the rows or their contents change, so that the decoded
  // current row is decoded again.
  std::uint64_t generation_ = 0;
  std::vector<TValue> decoded_;
  const TRow* decodedRow_ = nullptr;
  std::uint64_t decodedGeneration_ = 0;
  std::vector<TValue> scratch_;

  std::vector<TValue> buffer_;  // the row being edited or inserted
  std::vector<bool> changed_;
  std::int64_t bufferId_ = 0;
};

// Rows taken from a dataset at once (TDataSet::TakeRows): read-only values by
// row and column, the columns of the dataset they came from. They stay as they
// were taken, whatever happens to the stored rows since.
class TRowSet {
 public:
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const std::vector<TFieldDef>& Columns() const { return columns_; }
  // The index of the column of that name (without regard to case); -1 when
  // there is none.
  int ColumnIndex(const std::string& name) const;
  // The value of a row (0 to RowCount() - 1) in a column, as Value() of the
  // dataset's field read it on that row.
  TValue Value(int row, int column) const;
  // The same as text, as AsString() read it.
  std::string Text(int row, int column) const;
  // The row's SQLite rowid (its bookmark's id).
  std::int64_t RowId(int row) const { return rows_[static_cast<std::size_t>(row)].Id; }

 private:
  friend class TDataSet;
  std::vector<TFieldDef> columns_;
  std::vector<TDataSet::TRow> rows_;
};

// A table of the database by name ("Dispositivi", "Dispositivi.DB").
class TTable : public TDataSet {
 public:
  TTable() = default;
  explicit TTable(const std::string& tableName, const std::string& databaseName = {});
  ~TTable() override;

  // Changed only while closed.
  void SetTableName(const std::string& tableName);
  const std::string& TableName() const { return tableName_; }
  // Whether the table exists (the database is opened when needed).
  bool Exists();

  // The order of the rows and the fields of SetRange: "ImpCodice;DspCodice".
  // Empty: rowid order (the order rows were added). Changing it while open
  // re-reads the rows.
  void SetIndexFieldNames(const std::string& fields);
  const std::string& IndexFieldNames() const { return indexFields_; }
  // Keeps only the rows whose index fields lie between `start` and `end`
  // (both included, compared as tuples on as many leading index fields as
  // values are given). Needs index fields; re-reads the rows.
  void SetRange(const std::vector<TValue>& start, const std::vector<TValue>& end);
  void CancelRange();

  bool CanModify() const override { return true; }
  std::string Describe() const override;

 protected:
  void OpenCursor(std::vector<TFieldDef>& columns) override;
  void CloseCursor() override;
  void LoadRows(std::vector<TRow>& rows) override;
  bool FetchRow(std::int64_t id, TRow& row) override;
  bool FetchHonoursRange() const override { return !ranged_; }
  bool LocateInStore(const std::vector<int>& fields, const std::vector<TValue>& values,
                     const std::function<bool(const TRow&)>& accept, TRow& found, bool& handled) override;
  std::int64_t InsertRow(const std::vector<TValue>& values) override;
  void UpdateRow(std::int64_t id, const std::vector<TValue>& values,
                 const std::vector<bool>& changed) override;
  void DeleteRow(std::int64_t id) override;
  bool RowBefore(const TRow& a, const TRow& b) const override;

 private:
  void BuildStatements(const std::vector<TFieldDef>& columns);
  std::string RangeClause(int& next) const;
  void BindRange(TStatementLease& lease, int& next) const;
  std::string Quoted(const std::string& name) const;

  std::string tableName_;
  std::string indexFields_;
  std::vector<TValue> rangeStart_, rangeEnd_;
  bool ranged_ = false;

  // Set while open.
  std::string realName_;
  std::string columnList_;
  std::vector<int> orderColumns_;  // index fields among the columns (-1: not selected)
  std::vector<TFieldDef> orderDefs_;
  std::string orderBy_;
  std::string selectAll_, selectOne_, insert_, delete_;
};

// The rows of one SQL statement. Every value goes in through Params; the text
// is plain SQLite SQL with bare table names. The rows are read when the query
// opens.
class TQuery : public TDataSet {
 public:
  TQuery() = default;
  explicit TQuery(const std::string& sql, const std::string& databaseName = {});
  ~TQuery() override;

  // Sets the text and rebuilds Params from its ":name" placeholders (values of
  // parameters that keep their name are kept). Changed only while closed.
  void SetSQL(const std::string& sql);
  const std::string& SQL() const { return sql_; }
  TParams& Params() { return params_; }
  TParam& ParamByName(const std::string& name) { return params_.ParamByName(name); }

  // Runs a statement that returns no rows (INSERT, UPDATE, DELETE...). Throws
  // EDatabaseError naming the statement on failure.
  void ExecSQL();
  // Rows changed by the last ExecSQL.
  int RowsAffected() const { return rowsAffected_; }

  bool CanModify() const override { return false; }
  std::string Describe() const override;

 protected:
  void OpenCursor(std::vector<TFieldDef>& columns) override;
  void CloseCursor() override;
  void LoadRows(std::vector<TRow>& rows) override;
  bool FetchRow(std::int64_t id, TRow& row) override;
  void ReloadStore() override;

 private:
  void Run(std::vector<TFieldDef>* columns);
  void BindParams(TStatementLease& lease);

  std::string sql_;
  TParams params_;
  std::vector<TRow> result_;
  int rowsAffected_ = 0;
};
