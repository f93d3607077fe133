// Datasets, fields and parameters of the dataset layer.
#include "platform/data/DataSet.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/data/Filter.h"

namespace {

// Folds ASCII letters only. The result is the key form of validators_ and defaults_, so both maps
// must be written and searched through this function or an entry is missed.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Compares names without regard to ASCII letter case and without building folded copies. Bytes
// above 127 must match exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Strips blanks and tabs at both ends. A text made of nothing else gives the empty text, which
// callers use to detect a blank filter, table name or SQL text.
std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

// Splits a list of field names at semicolons, trims each piece and drops empty ones: "A; B;" gives
// "A" and "B", and an empty list gives no names.
std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  // The test is <= so that the piece after the last semicolon is handled too; start then becomes
  // size + 1, which ends the loop.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string name = Trim(list.substr(start, end - start));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

// Upper case of a byte in code page 1252 (ASCII and the Latin letters).
unsigned char FoldByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  // The accented lower-case letters lie 0x20 above their capitals, so 0xE9 becomes 0xC9. 0xF7 is
  // the division sign in the middle of that range and must stay as it is.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  // These four letters do not follow the 0x20 distance and are mapped one by one.
  switch (c) {
    case 0x9A:
      return 0x8A;
    case 0x9C:
      return 0x8C;
    case 0x9E:
      return 0x8E;
    case 0xFF:
      return 0x9F;
    default:
      return c;
  }
}

// Used on both sides of a case-insensitive Locate. The length never changes, because one byte maps
// to one byte, so a prefix comparison on folded texts stays valid.
std::string Fold(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
  return out;
}

// Timestamps and blobs count as text here. Locate therefore compares them as text, and the store's
// search accepts an empty string as a blank value for them.
bool IsTextKind(TFieldKind kind) {
  return kind == TFieldKind::Text || kind == TFieldKind::Timestamp || kind == TFieldKind::Blob;
}

// Makes an SQL identifier: the name goes in double quotes and a quote inside it is doubled, so a"b
// becomes "a""b". Table and column names are put into statements through this, which lets them
// hold blanks or reserved words.
std::string Quote(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// CurrentValue returns a reference, so the null it gives when there is no row must be an object
// that outlives the call.
const TValue& NullValue() {
  static const TValue null;
  return null;
}

}  // namespace

// ---- Parameters ------------------------------------------------------------

TParam& TParams::ParamByName(const std::string& name) {
  TParam* param = FindParam(name);
  if (!param) throw EDatabaseError("Parameter '" + name + "' not found");
  return *param;
}

// Accepts the name with or without its leading colon and ignores ASCII letter case. The pointer
// refers into params_, so it is good only until TQuery::SetSQL replaces that list.
TParam* TParams::FindParam(const std::string& raw) {
  std::string name = !raw.empty() && raw[0] == ':' ? raw.substr(1) : raw;
  for (TParam& param : params_)
    if (SameName(param.Name(), name)) return &param;
  return nullptr;
}

// Collects the distinct :name parameters of a statement in order of first appearance, skipping
// quoted texts and comments. "SELECT ':a', :b, :B" gives just "b": the first stands in a literal
// and the last differs from the second only in letter case.
std::vector<std::string> ScanParamNames(const std::string& sql) {
  std::vector<std::string> names;
  auto isNameChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  size_t i = 0;
  const size_t n = sql.size();
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : c;
      ++i;
      while (i < n) {
        if (sql[i] == close) {
          // A doubled quote inside a quoted text stands for the quote itself and does not end it.
          // Bracketed names have no such doubling, so the first ] closes them.
          if (close != ']' && i + 1 < n && sql[i + 1] == close) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      // Steps over the closing quote. For a text that is never closed, i ends at n + 1, which
      // still ends the outer loop.
      ++i;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      // A block comment without an end swallows the rest of the statement.
      i = end == std::string::npos ? n : end + 2;
    } else if (c == ':' && i + 1 < n && isNameChar(sql[i + 1]) && (i == 0 || sql[i - 1] != ':')) {
      size_t start = ++i;
      while (i < n && isNameChar(sql[i])) ++i;
      std::string name = sql.substr(start, i - start);
      bool seen = false;
      for (const std::string& existing : names) seen = seen || SameName(existing, name);
      if (!seen) names.push_back(name);
    } else {
      ++i;
    }
  }
  return names;
}

// ---- Fields ------------------------------------------------------------------

TField::TField(TDataSet& dataset, int index, const TFieldDef& def)
    : dataset_(dataset), index_(index), def_(def) {}

// Uses the same IsBlank test that Post applies to required fields, so the two agree on what counts
// as having no value.
bool TField::IsNull() const { return IsBlank(dataset_.CurrentValue(index_)); }

TValue TField::Value() const { return dataset_.CurrentValue(index_); }

// The accessors read through CurrentValue, so during an edit or insert they see the edit buffer
// and otherwise the stored row.
std::string TField::AsString() const { return ValueToText(dataset_.CurrentValue(index_), def_.Kind); }

// Reads the wide value first and then checks it against int, so 3000000000 raises an error instead
// of wrapping to a negative number.
int TField::AsInteger() const {
  const std::int64_t value = AsLargeInt();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    dataset_.Fail("'" + std::to_string(value) + "' is beyond the integer range of field '" + def_.Name + "'");
  return static_cast<int>(value);
}

std::int64_t TField::AsLargeInt() const {
  const TValue& value = dataset_.CurrentValue(index_);
  std::int64_t out = 0;
  // A truth field goes through the boolean conversion, which yields 1 or 0. When a conversion
  // fails, control falls through to Fail, which throws, so no value is returned.
  if (def_.Kind == TFieldKind::Truth) {
    bool b = false;
    if (ValueToBoolean(value, b)) return b ? 1 : 0;
  } else if (ValueToInteger(value, out)) {
    return out;
  }
  dataset_.Fail("'" + ValueToText(value, def_.Kind) + "' is not a valid integer value for field '" +
                def_.Name + "'");
}

bool TField::AsBoolean() const {
  const TValue& value = dataset_.CurrentValue(index_);
  bool out = false;
  if (!ValueToBoolean(value, out))
    dataset_.Fail("'" + ValueToText(value, def_.Kind) + "' is not a valid boolean value for field '" +
                  def_.Name + "'");
  return out;
}

double TField::AsFloat() const {
  const TValue& value = dataset_.CurrentValue(index_);
  double out = 0;
  if (!ValueToNumber(value, out))
    dataset_.Fail("'" + ValueToText(value, def_.Kind) + "' is not a valid number for field '" + def_.Name +
                  "'");
  return out;
}

TDateTime TField::AsDateTime() const {
  const TValue& value = dataset_.CurrentValue(index_);
  TDateTime out = 0;
  if (!ValueToDateTime(value, out))
    dataset_.Fail("'" + ValueToText(value, def_.Kind) + "' is not a valid date and time for field '" +
                  def_.Name + "'");
  return out;
}

void TField::SetAsString(const std::string& value) { dataset_.SetFieldValue(*this, TValue(value)); }

// std::int64_t is long on some platforms and long long on others; the cast gives TValue the same
// type on both.
void TField::SetAsInteger(std::int64_t value) {
  dataset_.SetFieldValue(*this, TValue(static_cast<long long>(value)));
}

void TField::SetAsBoolean(bool value) {
  // A text-like field stores the words "True" and "False"; other kinds get the boolean itself and
  // leave the conversion to NormalizeValue in SetFieldValue.
  if (IsTextKind(def_.Kind))
    dataset_.SetFieldValue(*this, TValue(value ? "True" : "False"));
  else
    dataset_.SetFieldValue(*this, TValue(value));
}

void TField::SetAsFloat(double value) { dataset_.SetFieldValue(*this, TValue(value)); }

void TField::SetAsDateTime(TDateTime value) {
  // Text-like fields, timestamps among them, keep a date as the text DateTimeToText writes; other
  // kinds receive the number.
  if (def_.Kind == TFieldKind::Timestamp || IsTextKind(def_.Kind))
    dataset_.SetFieldValue(*this, TValue(DateTimeToText(value)));
  else
    dataset_.SetFieldValue(*this, TValue(value));
}

void TField::SetValue(const TValue& value) { dataset_.SetFieldValue(*this, value); }

// Clearing is an ordinary assignment of null: it needs edit or insert mode, runs the validator and
// marks the field as changed.
void TField::Clear() { dataset_.SetFieldValue(*this, TValue()); }

// ---- Packed rows -----------------------------------------------------------------
// A row's values follow each other in one byte buffer: a tag byte, then for an
// integer or a number its 8 bytes, for a text a 4-byte length and the bytes.

namespace {

// The tag tells the readers how many bytes follow. PackValue, PackColumn, UnpackAt and SkipAt must
// agree on the tags and sizes; a new kind has to be added to all four.
enum : char { kTagNull = 0, kTagInteger = 1, kTagNumber = 2, kTagText = 3 };

template <typename T>
void AppendRaw(std::string& data, const T& value) {
  data.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Values start at arbitrary offsets in the buffer, after a tag byte, so they are copied out with
// memcpy; reading through a cast pointer could be misaligned.
template <typename T>
T ReadRaw(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The length is kept in 32 bits ahead of the bytes, so a text may contain zero bytes. "ab" takes 7
// bytes: the tag, the length 2 in four bytes, and the two characters.
void PackText(std::string& data, const char* text, std::size_t size) {
  data += kTagText;
  AppendRaw(data, static_cast<std::uint32_t>(size));
  data.append(text, size);
}

// Appends column `index` of the statement's current row.
void PackColumn(std::string& data, sqlite3_stmt* stmt, int index) {
  // Chooses by the storage class SQLite reports for this value, not by the field's declared kind,
  // so no conversion happens here and one column may hold different tags in different rows.
  switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
      data += kTagInteger;
      AppendRaw(data, static_cast<std::int64_t>(sqlite3_column_int64(stmt, index)));
      break;
    case SQLITE_FLOAT:
      data += kTagNumber;
      AppendRaw(data, sqlite3_column_double(stmt, index));
      break;
    case SQLITE_TEXT: {
      const unsigned char* text = sqlite3_column_text(stmt, index);
      // The byte count is asked for after the text was fetched, because it then describes exactly
      // the form that sqlite3_column_text returned.
      PackText(data, reinterpret_cast<const char*>(text),
               static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)));
      break;
    }
    case SQLITE_BLOB: {
      const void* blob = sqlite3_column_blob(stmt, index);
      // Blobs share the text tag; only the field's kind tells them apart from text once they are
      // packed.
      PackText(data, static_cast<const char*>(blob),
               static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)));
      break;
    }
    default:
      data += kTagNull;
  }
}

// Reads the value at `p` into `value`; returns the position after it.
const char* UnpackAt(const char* p, TValue& value) {
  switch (*p++) {
    case kTagInteger:
      value.SetInteger(ReadRaw<std::int64_t>(p));
      return p + 8;
    case kTagNumber:
      value.SetNumber(ReadRaw<double>(p));
      return p + 8;
    case kTagText: {
      std::uint32_t size = ReadRaw<std::uint32_t>(p);
      value.SetText(p + 4, size);
      return p + 4 + size;
    }
    default:
      value.SetNull();
      return p;
  }
}

// Moves past one value without decoding it, which lets UnpackColumn reach a later column cheaply.
// The step sizes must match UnpackAt.
const char* SkipAt(const char* p) {
  switch (*p++) {
    case kTagInteger:
    case kTagNumber:
      return p + 8;
    case kTagText:
      return p + 4 + ReadRaw<std::uint32_t>(p);
    default:
      return p;
  }
}

}  // namespace

// Packs a value held in memory in the same layout PackColumn gives a value read from the database,
// so posted rows and loaded rows can be read alike.
void TDataSet::PackValue(std::string& data, const TValue& value) {
  if (value.IsNull()) {
    data += kTagNull;
  } else if (value.IsInteger()) {
    data += kTagInteger;
    AppendRaw(data, value.Integer());
  } else if (value.IsNumber()) {
    data += kTagNumber;
    AppendRaw(data, value.Number());
  } else {
    PackText(data, value.Text().data(), value.Text().size());
  }
}

void TDataSet::PackRow(std::string& data, const std::vector<TValue>& values) {
  data.clear();
  for (const TValue& value : values) PackValue(data, value);
}

// Decodes a whole row. The vector's existing elements are filled again instead of being rebuilt,
// which matters because filters and searches call this for row after row with the same scratch
// vector.
void TDataSet::UnpackRow(const std::string& data, std::vector<TValue>& values) {
  const char* p = data.data();
  const char* end = p + data.size();
  std::size_t count = 0;
  while (p < end) {
    if (count == values.size()) values.emplace_back();
    p = UnpackAt(p, values[count++]);
  }
  // Cuts off values left over from a longer row decoded into the same vector before.
  values.resize(count);
}

// Decodes a single column by skipping those ahead of it. The caller must pass a column that the
// row has, because the walk checks no end of the buffer; TRowSet::Value tests the range first.
TValue TDataSet::UnpackColumn(const std::string& data, int column) {
  const char* p = data.data();
  for (int i = 0; i < column; ++i) p = SkipAt(p);
  TValue value;
  UnpackAt(p, value);
  return value;
}

// ---- Dataset -------------------------------------------------------------------

TDataSet::TDataSet() = default;

// A virtual call made here no longer reaches a derived class. TTable and TQuery therefore call
// Close in their own destructors, and this call then finds the dataset inactive.
TDataSet::~TDataSet() { Close(); }

// Throws with the dataset's own description in front, so that a message names the table or query.
// It never returns, and callers rely on that after a failed test.
void TDataSet::Fail(const std::string& what) const { throw EDatabaseError(Describe() + ": " + what); }

void TDataSet::ThrowReadOnly() const { Fail("cannot modify a read-only dataset"); }

// Guards the settings that OpenCursor and Connect read once at opening; a change while open would
// leave the statements and columns at odds with them.
void TDataSet::CheckInactive(const char* what) const {
  if (Active()) Fail(std::string("cannot change ") + what + " while the dataset is open");
}

void TDataSet::CheckActive() const {
  if (!Active()) Fail("dataset not open");
}

void TDataSet::SetDatabaseName(const std::string& name) {
  // Setting the name it already has is accepted even while the dataset is open.
  if (name == databaseName_) return;
  CheckInactive("the database name");
  databaseName_ = name;
}

void TDataSet::SetSessionName(const std::string& name) {
  if (name == sessionName_) return;
  CheckInactive("the session name");
  sessionName_ = name;
}

// Unlike the name setters, this refuses any call while open, even with the same list. The order
// given here becomes the column order of a table.
void TDataSet::SetFieldNames(const std::vector<std::string>& names) {
  CheckInactive("the fields");
  fieldNames_ = names;
}

// Remembers the validator by folded field name so that it survives Close and Open, and on an open
// dataset also hands it to the live field. A name that matches no column is reported by Open, not
// here.
void TDataSet::SetValidator(const std::string& fieldName, std::function<void(TField&)> validator) {
  validators_[Upper(fieldName)] = validator;
  if (TField* field = Active() ? FindField(fieldName) : nullptr) field->validator_ = std::move(validator);
}

// Keeps the raw value for later openings. On an open dataset it also converts the value to the
// field's kind at once and updates both copies of the definition; StartInsert reads the one in
// columns_.
void TDataSet::SetDefault(const std::string& fieldName, const TValue& value) {
  defaults_[Upper(fieldName)] = value;
  if (!Active()) return;
  if (TField* field = FindField(fieldName)) {
    TFieldDef& def = columns_[static_cast<size_t>(field->Index())];
    // A default that cannot be converted to the field's kind is dropped, so a new row starts with
    // null in that field.
    if (!NormalizeValue(value, def.Kind, def.Size, def.Default)) def.Default = TValue();
    field->def_.Default = def.Default;
  }
}

// Resolves session and database by name on each call and opens the database if needed. Open and
// ExecSQL both come through here, so a statement can run without the dataset being open.
TDatabase& TDataSet::Connect() {
  TSession* session = FindSession(sessionName_);
  if (!session) throw EDatabaseError(Describe() + ": unknown session '" + sessionName_ + "'");
  TDatabase* database = session->FindDatabase(databaseName_);
  if (!database) throw EDatabaseError(Describe() + ": unknown database '" + databaseName_ + "'");
  database->Open();
  return *database;
}

// Opens the cursor, rebuilds or refreshes the fields, then checks validators and compiles the
// filter. No row is positioned yet: that waits for the first access (EnsurePositioned). Opening an
// open dataset does nothing.
void TDataSet::Open() {
  if (Active()) return;
  if (BeforeOpen) BeforeOpen(*this);
  // Set before OpenCursor, because the table and query implementations reach the connection
  // through Database().
  database_ = &Connect();
  std::vector<TFieldDef> columns;
  try {
    // Fills a local list, so a failure leaves the previous columns_ and fields_ untouched; the
    // handler clears whatever the cursor had built up.
    OpenCursor(columns);
  } catch (...) {
    CloseCursor();
    database_ = nullptr;
    throw;
  }
  columns_ = std::move(columns);
  // Fields stay the same objects across Close and Open while the columns keep
  // their names, so that references callers hold stay good.
  bool sameFields = fields_.size() == columns_.size();
  for (size_t i = 0; sameFields && i < columns_.size(); ++i)
    sameFields = fields_[i]->FieldName() == columns_[i].Name;
  // One differing name, or another count or order of columns, discards all the field objects, and
  // references to them become invalid.
  if (!sameFields) fields_.clear();
  for (size_t i = 0; i < columns_.size(); ++i) {
    TFieldDef& def = columns_[i];
    auto d = defaults_.find(Upper(def.Name));
    if (d != defaults_.end() && !NormalizeValue(d->second, def.Kind, def.Size, def.Default))
      def.Default = TValue();
    // The field object is kept but its definition is replaced, since kind, size or default may
    // have changed since the last opening.
    if (sameFields)
      fields_[i]->def_ = def;
    else
      fields_.push_back(std::make_unique<TField>(*this, static_cast<int>(i), def));
    auto v = validators_.find(Upper(def.Name));
    fields_[i]->validator_ = v != validators_.end() ? v->second : nullptr;
  }
  // The state changes before the remaining checks, because Close does nothing on an inactive
  // dataset and is what undoes the opening if one of them throws.
  state_ = dsBrowse;
  Invalidate();
  database_->RegisterDataSet(this);
  try {
    // A validator for a column that does not exist would never run, so a misspelt name stops the
    // opening.
    for (const auto& entry : validators_)
      if (!FindField(entry.first)) Fail("field '" + entry.first + "' of a validator not found");
    CompileFilter();
  } catch (...) {
    Close();
    throw;
  }
}

// Discards an edit or insert in progress without posting it. The field objects stay, so that a
// later Open can use them again.
void TDataSet::Close() {
  if (!Active()) return;
  state_ = dsInactive;
  buffer_.clear();
  changed_.clear();
  Invalidate();
  filterExpression_.reset();
  CloseCursor();
  // Must come before database_ is set to null, as it is the only link to the connection that lists
  // this dataset.
  if (database_) database_->UnregisterDataSet(this);
  database_ = nullptr;
}

// Leaves no expression when filtering is off or the text is blank, and PassesFilter then accepts
// every row. A faulty filter text is therefore not noticed until filtering is switched on for an
// open dataset or the dataset is opened.
void TDataSet::CompileFilter() {
  filterExpression_.reset();
  if (filtered_ && !Trim(filter_).empty()) filterExpression_ = TFilterExpression::Compile(filter_, columns_);
}

// Forgets rows and position but stays open; the next access finds the first row again. The rows
// live in one of three states: nothing read, a single row known (hasSingle_), or the whole view in
// memory (loaded_).
void TDataSet::Invalidate() {
  rows_.clear();
  loaded_ = false;
  hasSingle_ = false;
  cur_ = -1;
  bof_ = eof_ = true;
  // Every change to row storage raises this number, so CurrentValue does not take decoded values
  // for current ones when a new row lands at an old address.
  ++generation_;
}

// Decodes into scratch_, not decoded_, so testing other rows leaves alone the values that
// CurrentValue has handed out by reference.
bool TDataSet::PassesFilter(const TRow& row) {
  if (!filterExpression_) return true;
  UnpackRow(row.Data, scratch_);
  return filterExpression_->Matches(scratch_);
}

// Reads the whole view, filter applied. It does not set cur_, bof_ or eof_: each caller must
// position afterwards, because the old index may no longer fit.
void TDataSet::LoadAll() {
  std::vector<TRow> all;
  LoadRows(all);
  if (filterExpression_) {
    rows_.clear();
    for (TRow& row : all)
      if (PassesFilter(row)) rows_.push_back(std::move(row));
  } else {
    rows_ = std::move(all);
  }
  loaded_ = true;
  hasSingle_ = false;
  ++generation_;
}

// Holds one row found by a look-up without reading the rest. The row's neighbours are unknown
// here, so moving from it goes through EnsureLoaded first.
void TDataSet::SetSingle(TRow row) {
  single_ = std::move(row);
  hasSingle_ = true;
  loaded_ = false;
  rows_.clear();
  cur_ = -1;
  bof_ = eof_ = false;
  ++generation_;
}

// In an empty view both bof_ and eof_ are true and cur_ is -1; otherwise only bof_ is set.
void TDataSet::GoFirst() {
  cur_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
}

// Gives the dataset a current row as cheaply as possible. Every query of position or value passes
// through here, which is why Open, First and Invalidate can leave the position undecided.
void TDataSet::EnsurePositioned() {
  CheckActive();
  if (loaded_ || hasSingle_) return;
  // Only the first row is needed yet: look it up when the store can.
  TRow first;
  // Tells two negative answers apart: the store cannot search at all (false), or it searched and
  // found nothing (true with no hit).
  bool handled = false;
  const bool hit = LocateInStore(
      {}, {}, [this](const TRow& row) { return PassesFilter(row); }, first, handled);
  if (!handled) {
    LoadAll();
    GoFirst();
  } else if (hit) {
    SetSingle(std::move(first));
    // SetSingle clears bof_, but this row is the first in the view's order.
    bof_ = true;
  } else {
    rows_.clear();  // nothing passes: the whole view is known to be empty
    loaded_ = true;
    ++generation_;
    GoFirst();
  }
}

// Turns a single row into the full view while staying on the same record, found again by its id.
// If that record is not in the view any more, the first row becomes current.
void TDataSet::EnsureLoaded() {
  CheckActive();
  if (loaded_) return;
  const bool had = hasSingle_;
  const std::int64_t id = single_.Id;
  LoadAll();
  if (had) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].Id == id) {
        cur_ = static_cast<int>(i);
        bof_ = eof_ = false;
        return;
      }
    }
  }
  GoFirst();
}

// The row the cursor stands on, or null for an empty view. The pointer goes bad as soon as rows_
// or single_ changes, so callers use it at once.
const TDataSet::TRow* TDataSet::CurrentRow() {
  EnsurePositioned();
  if (loaded_)
    return cur_ >= 0 && cur_ < static_cast<int>(rows_.size()) ? &rows_[static_cast<size_t>(cur_)] : nullptr;
  return hasSingle_ ? &single_ : nullptr;
}

const TValue& TDataSet::CurrentValue(int index) {
  CheckActive();
  // During an edit or insert the buffer is the record, so validators and BeforePost read the
  // values just assigned.
  if (state_ == dsEdit || state_ == dsInsert) return buffer_[static_cast<size_t>(index)];
  const TRow* row = CurrentRow();
  if (!row) return NullValue();
  // Decodes a row once for all its fields. The address alone would not do, because a reload can
  // put another row there; the generation covers that case, and the address covers plain cursor
  // moves, which do not raise it.
  if (row != decodedRow_ || generation_ != decodedGeneration_) {
    UnpackRow(row->Data, decoded_);
    decodedRow_ = row;
    decodedGeneration_ = generation_;
  }
  return decoded_[static_cast<size_t>(index)];
}

// Every field setter ends here: the value is converted to the field's kind, placed in the buffer,
// shown to the validator and then marked as changed. Nothing reaches the database before Post.
void TDataSet::SetFieldValue(TField& field, const TValue& value) {
  if (state_ != dsEdit && state_ != dsInsert) Fail("dataset not in edit or insert mode");
  const TFieldDef& def = columns_[static_cast<size_t>(field.Index())];
  TValue normalized;
  if (!NormalizeValue(value, def.Kind, def.Size, normalized))
    Fail("'" + ValueToText(value, TFieldKind::Text) + "' is not a valid " + FieldKindName(def.Kind) +
         " value for field '" + def.Name + "'");
  TValue& slot = buffer_[static_cast<size_t>(field.Index())];
  TValue old = std::move(slot);
  slot = std::move(normalized);
  if (field.validator_) {
    try {
      // The validator runs with the new value already in the buffer, so it reads it through the
      // field. If it throws, the old value returns and the field is not marked as changed by this
      // call.
      field.validator_(field);
    } catch (...) {
      buffer_[static_cast<size_t>(field.Index())] = std::move(old);
      throw;
    }
  }
  changed_[static_cast<size_t>(field.Index())] = true;
}

// Called before the cursor moves or the view changes. An edit with assigned fields is posted,
// which can throw and stop the move; one without any is dropped, so Append followed directly by
// Next adds no row.
void TDataSet::CheckBrowseMode() {
  if (state_ == dsEdit || state_ == dsInsert) {
    if (Modified())
      Post();
    else
      Cancel();
  }
}

// Counts assignments, not differences: setting a field to the value it already had makes the
// record modified.
bool TDataSet::Modified() const {
  return std::find(changed_.begin(), changed_.end(), true) != changed_.end();
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  if (loaded_) {
    GoFirst();
  } else {
    hasSingle_ = false;  // the first row is read when it is needed
    ++generation_;
  }
}

// eof_ becomes true only when a step is tried from the last row, and cur_ stays there. With three
// rows, the third call to Next from the first row sets it, so a loop on Eof visits all three.
void TDataSet::Next() {
  CheckActive();
  CheckBrowseMode();
  EnsureLoaded();
  if (rows_.empty()) {
    bof_ = eof_ = true;
  } else if (cur_ + 1 < static_cast<int>(rows_.size())) {
    ++cur_;
    bof_ = eof_ = false;
  } else {
    eof_ = true;
  }
}

// Mirrors Next: arriving at the first row leaves bof_ false, and the next attempt to go further
// back sets it.
void TDataSet::Prior() {
  CheckActive();
  CheckBrowseMode();
  EnsureLoaded();
  if (rows_.empty()) {
    bof_ = eof_ = true;
  } else if (cur_ > 0) {
    --cur_;
    bof_ = eof_ = false;
  } else {
    bof_ = true;
  }
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  EnsureLoaded();
  // Gives -1 for an empty view, which CurrentRow reads as no row.
  cur_ = static_cast<int>(rows_.size()) - 1;
  eof_ = true;
  bof_ = rows_.empty();
}

bool TDataSet::Eof() {
  EnsurePositioned();
  return eof_;
}

bool TDataSet::Bof() {
  EnsurePositioned();
  return bof_;
}

// Counts the rows of the view, after range and filter, and has to read them all to do so.
int TDataSet::RecordCount() {
  EnsureLoaded();
  return static_cast<int>(rows_.size());
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  Reread();
}

// Reads the store again and keeps to the same record if it is still there. Unlike Refresh, which
// first posts a modified record, it cancels any edit in progress.
void TDataSet::Reread() {
  if (!Active()) return;
  if (state_ == dsEdit || state_ == dsInsert) Cancel();
  ReloadStore();
  if (loaded_) {
    // The id must be taken before LoadAll, which replaces the rows that cur_ points into.
    const bool had = cur_ >= 0 && cur_ < static_cast<int>(rows_.size());
    const std::int64_t id = had ? rows_[static_cast<size_t>(cur_)].Id : 0;
    LoadAll();
    if (had) {
      for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].Id == id) {
          cur_ = static_cast<int>(i);
          bof_ = eof_ = false;
          return;
        }
      }
    }
    GoFirst();
  } else if (hasSingle_) {
    TRow row;
    // A fetch by id can replace the single row only if it also respects the range and the row
    // still passes the filter. Otherwise the position is dropped and the first row is found at the
    // next access.
    if (FetchHonoursRange() && FetchRow(single_.Id, row) && PassesFilter(row))
      SetSingle(std::move(row));
    else
      Invalidate();
  }
}

// Tests one row in memory against keys already converted by Locate. A blank key matches a blank
// value and nothing else.
bool TDataSet::Matches(const TRow& row, const std::vector<int>& fields, const std::vector<TValue>& values,
                       TLocateOptions options) {
  UnpackRow(row.Data, scratch_);
  for (size_t j = 0; j < fields.size(); ++j) {
    const TFieldDef& def = columns_[static_cast<size_t>(fields[j])];
    const TValue& value = scratch_[static_cast<size_t>(fields[j])];
    const TValue& key = values[j];
    if (IsBlank(key)) {
      if (!IsBlank(value)) return false;
      continue;
    }
    if (IsBlank(value)) return false;
    if (IsTextKind(def.Kind)) {
      std::string text = ValueToText(value, def.Kind);
      std::string wanted = ValueToText(key, def.Kind);
      if (options.CaseInsensitive) {
        text = Fold(text);
        wanted = Fold(wanted);
      }
      // With PartialKey the value must begin with the key: "Mil" finds "Miller", while "Mi" is too
      // short to match it. PartialKey and CaseInsensitive have no effect on fields of other kinds.
      bool equal = options.PartialKey ? text.compare(0, wanted.size(), wanted) == 0 : text == wanted;
      if (!equal) return false;
    } else if (CompareValues(value, key) != 0) {
      return false;
    }
  }
  return true;
}

// Moves to the first row, in view order, whose fields equal the keys. When nothing matches it
// returns false and leaves the record that was current in place.
bool TDataSet::Locate(const std::string& keyFields, const std::vector<TValue>& values,
                      TLocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  std::vector<int> fields;
  for (const std::string& name : SplitNames(keyFields)) fields.push_back(FieldByName(name).Index());
  if (fields.empty() || fields.size() != values.size())
    Fail("Locate on '" + keyFields + "' needs one value for each key field");
  // Keys are converted to the fields' kinds once, so that the store and Matches both compare like
  // with like; a key that cannot be converted is an error, not a miss.
  std::vector<TValue> keys(values.size());
  for (size_t j = 0; j < values.size(); ++j) {
    const TFieldDef& def = columns_[static_cast<size_t>(fields[j])];
    if (!NormalizeValue(values[j], def.Kind, 0, keys[j]))
      Fail("'" + ValueToText(values[j], TFieldKind::Text) + "' is not a valid " + FieldKindName(def.Kind) +
           " value for field '" + def.Name + "'");
  }
  // Only exact searches go to the store, and only while the view is not in memory; partial and
  // case-insensitive ones need Matches, with its code page folding.
  if (!loaded_ && !options.CaseInsensitive && !options.PartialKey) {
    // A look-up in the store: only the rows with the key values are read.
    TRow found;
    bool handled = false;
    const bool hit = LocateInStore(
        fields, keys, [this](const TRow& row) { return PassesFilter(row); }, found, handled);
    if (handled) {
      if (hit) SetSingle(std::move(found));
      return hit;
    }
  }
  EnsureLoaded();
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (Matches(rows_[i], fields, keys, options)) {
      cur_ = static_cast<int>(i);
      bof_ = eof_ = false;
      return true;
    }
  }
  return false;
}

// A text that does not compile is put back to the previous one before the error goes on, so the
// dataset stays usable. The position is dropped only when filtering is on, as the view is
// otherwise unaffected.
void TDataSet::SetFilter(const std::string& filter) {
  if (filter == filter_) return;
  if (!Active()) {
    filter_ = filter;
    return;
  }
  CheckBrowseMode();
  std::string previous = filter_;
  filter_ = filter;
  try {
    CompileFilter();
  } catch (...) {
    filter_ = previous;
    CompileFilter();
    throw;
  }
  if (filtered_) Invalidate();
}

// Switching filtering on is the moment a faulty filter text is found; the switch is then undone.
// On success the position is lost and the first passing row becomes current at the next access.
void TDataSet::SetFiltered(bool filtered) {
  if (filtered == filtered_) return;
  if (!Active()) {
    filtered_ = filtered;
    return;
  }
  CheckBrowseMode();
  filtered_ = filtered;
  try {
    CompileFilter();
  } catch (...) {
    filtered_ = !filtered;
    CompileFilter();
    throw;
  }
  Invalidate();
}

// Hands the loaded rows over without copying them. The dataset stays open but is left with nothing
// read, so its next access reads the rows anew.
void TDataSet::TakeRows(TRowSet& rows) {
  CheckActive();
  CheckBrowseMode();
  EnsureLoaded();
  rows.columns_ = columns_;
  rows.rows_ = std::move(rows_);
  Invalidate();
}

// Returns -1 for an unknown name, which Value in turn refuses.
int TRowSet::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (SameName(columns_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

TValue TRowSet::Value(int row, int column) const {
  const std::string& data = rows_.at(static_cast<size_t>(row)).Data;
  // Checked here because UnpackColumn would run past the end of the row's bytes; a bad row number
  // is caught by at() above.
  if (column < 0 || column >= static_cast<int>(columns_.size())) throw std::out_of_range("TRowSet column");
  return TDataSet::UnpackColumn(data, column);
}

std::string TRowSet::Text(int row, int column) const {
  return ValueToText(Value(row, column), columns_.at(static_cast<size_t>(column)).Kind);
}

// A bookmark holds the row's id, not its position in the view: the rowid for a table, the ordinal
// in the result for a query. For an empty view it is marked invalid.
TBookmark TDataSet::GetBookmark() {
  const TRow* row = CurrentRow();
  if (!row) return {};
  return TBookmark{row->Id, true};
}

// Tries the cheap ways first: the single row already held, then a fetch by id, and only then the
// whole view. A record that is gone or outside the view raises an error.
void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckActive();
  CheckBrowseMode();
  if (!bookmark.Valid) Fail("invalid bookmark");
  if (!loaded_) {
    if (hasSingle_ && single_.Id == bookmark.Id) return;
    if (FetchHonoursRange()) {
      TRow row;
      if (!FetchRow(bookmark.Id, row) || !PassesFilter(row)) Fail("record not found");
      SetSingle(std::move(row));
      return;
    }
  }
  EnsureLoaded();
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].Id == bookmark.Id) {
      cur_ = static_cast<int>(i);
      bof_ = eof_ = false;
      return;
    }
  }
  Fail("record not found");
}

// Answers whether GotoBookmark would find the record, by the same steps, but without posting an
// edit or moving to the record.
bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (!bookmark.Valid || !Active()) return false;
  if (!loaded_) {
    if (hasSingle_ && single_.Id == bookmark.Id) return true;
    if (FetchHonoursRange()) {
      TRow row;
      return FetchRow(bookmark.Id, row) && PassesFilter(row);
    }
  }
  EnsureLoaded();
  for (const TRow& row : rows_)
    if (row.Id == bookmark.Id) return true;
  return false;
}

// Fills the buffer with the defaults and leaves the rows and cursor alone, so the record that was
// current is current again after Cancel.
void TDataSet::StartInsert() {
  CheckActive();
  if (!CanModify()) ThrowReadOnly();
  CheckBrowseMode();
  buffer_.clear();
  for (const TFieldDef& def : columns_) buffer_.push_back(def.Default);
  // Defaults do not count as changes: a new record in which nothing was assigned is dropped, not
  // posted, when the cursor moves.
  changed_.assign(columns_.size(), false);
  bufferId_ = 0;
  state_ = dsInsert;
}

// Append and Insert do the same, because the place of the new row follows from the index order in
// Post and not from the cursor.
void TDataSet::Append() { StartInsert(); }

void TDataSet::Insert() { StartInsert(); }

// Copies the current row into the buffer for changing. On an empty dataset it starts an insert
// instead, and in edit or insert mode it does nothing.
void TDataSet::Edit() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (!CanModify()) ThrowReadOnly();
  const TRow* row = CurrentRow();
  if (!row) {
    StartInsert();
    return;
  }
  // Start from the row as it is stored now, so that a post writes over
  // nothing newer than what the edit began with.
  TRow fresh;
  if (!FetchRow(row->Id, fresh)) Fail("the row was deleted by another user");
  if (loaded_)
    rows_[static_cast<size_t>(cur_)].Data = fresh.Data;
  else
    single_.Data = fresh.Data;
  // The row's bytes changed in place at the same address, so only the new generation makes
  // CurrentValue decode them again.
  ++generation_;
  UnpackRow(fresh.Data, buffer_);
  bufferId_ = fresh.Id;
  changed_.assign(columns_.size(), false);
  state_ = dsEdit;
}

// Writes the buffer to the store and then brings the rows in memory into line. If anything throws
// before the end, the state and the buffer stay, so the user can correct the record and post
// again.
void TDataSet::Post() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) return;
  // Runs before the check of required fields and still in edit or insert mode, so a handler can
  // supply missing values.
  if (BeforePost) BeforePost(*this);
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].Required && IsBlank(buffer_[i]))
      Fail("field '" + columns_[i].Name + "' must have a value");
  if (state_ == dsInsert) {
    TRow row;
    row.Id = InsertRow(buffer_);
    PackRow(row.Data, buffer_);
    if (loaded_) {
      // Places the new row where the store's order would put it. This needs RowBefore to agree
      // with the ORDER BY of the view; among equal index values the row goes by its id.
      auto at = std::upper_bound(rows_.begin(), rows_.end(), row,
                                 [this](const TRow& a, const TRow& b) { return RowBefore(a, b); });
      cur_ = static_cast<int>(at - rows_.begin());
      rows_.insert(at, std::move(row));
      ++generation_;
    } else {
      SetSingle(std::move(row));
    }
  } else {
    // Writes only the assigned fields, so changes made elsewhere to other columns since the edit
    // began are kept.
    if (Modified()) UpdateRow(bufferId_, buffer_, changed_);
    std::string data;
    PackRow(data, buffer_);
    if (loaded_) {
      if (cur_ >= 0 && cur_ < static_cast<int>(rows_.size()) &&
          rows_[static_cast<size_t>(cur_)].Id == bufferId_) {
        rows_[static_cast<size_t>(cur_)].Data = std::move(data);
      } else {
        // The cursor is not on the edited record, so the row is looked for by its id.
        for (TRow& row : rows_)
          if (row.Id == bufferId_) row.Data = data;
      }
    } else if (hasSingle_ && single_.Id == bufferId_) {
      single_.Data = data;
    }
    ++generation_;
  }
  state_ = dsBrowse;
  changed_.clear();
  bof_ = eof_ = false;
}

// The rows in memory were never touched by the edit, so switching the state back is enough to show
// the stored values again.
void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  state_ = dsBrowse;
  changed_.clear();
}

// Deletes the current record and stands on the one that followed it, or on the new last one.
// During an insert it only abandons the new record; during an edit the changes are dropped and the
// stored row is deleted.
void TDataSet::Delete() {
  CheckActive();
  if (!CanModify()) ThrowReadOnly();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  Cancel();
  const TRow* row = CurrentRow();
  if (!row) Fail("cannot delete from an empty dataset");
  DeleteRow(row->Id);
  ++generation_;
  if (loaded_) {
    rows_.erase(rows_.begin() + cur_);
  } else {
    // Reached by a look-up: read the rows to stand on the one after it.
    const TRow gone = single_;
    hasSingle_ = false;
    LoadAll();
    // The deleted row is no longer in the list, but its values still tell where it stood: the
    // first row ordered after it becomes current.
    auto after = std::upper_bound(rows_.begin(), rows_.end(), gone,
                                  [this](const TRow& a, const TRow& b) { return RowBefore(a, b); });
    cur_ = static_cast<int>(after - rows_.begin());
  }
  if (rows_.empty()) {
    cur_ = -1;
    bof_ = eof_ = true;
  } else if (cur_ >= static_cast<int>(rows_.size())) {
    // The last record was deleted, so the cursor steps back to the new last one and eof_ is set,
    // which ends a loop that deletes until Eof.
    cur_ = static_cast<int>(rows_.size()) - 1;
    eof_ = true;
    bof_ = false;
  } else {
    bof_ = eof_ = false;
  }
}

TField* TDataSet::FindField(const std::string& name) {
  // Callers nearly always spell a field as the table does: try that first.
  for (auto& field : fields_)
    if (field->FieldName() == name) return field.get();
  for (auto& field : fields_)
    if (SameName(field->FieldName(), name)) return field.get();
  return nullptr;
}

// The checked form of FindField: the dataset must be open and the field present, so the reference
// is usable at once.
TField& TDataSet::FieldByName(const std::string& name) {
  CheckActive();
  TField* field = FindField(name);
  if (!field) Fail("field '" + name + "' not found");
  return *field;
}

std::vector<std::string> TDataSet::GetFieldNames() const {
  std::vector<std::string> names;
  for (const auto& field : fields_) names.push_back(field->FieldName());
  return names;
}

// ---- Table -------------------------------------------------------------------------

TTable::TTable(const std::string& tableName, const std::string& databaseName) : tableName_(tableName) {
  SetDatabaseName(databaseName);
}

TTable::~TTable() { Close(); }

void TTable::SetTableName(const std::string& tableName) {
  if (tableName == tableName_) return;
  CheckInactive("the table name");
  tableName_ = tableName;
}

// Opens the database if needed, but not the table.
bool TTable::Exists() { return Connect().TableExists(tableName_); }

// Falls back to the database's name while there is no connection, so that errors raised before or
// during opening can be described too.
std::string TTable::Describe() const {
  std::string where = HasDatabase() ? Database().FileName() : "database '" + DatabaseName() + "'";
  return "Table " + (tableName_.empty() ? std::string("(no name)") : tableName_) + " (" + where + ")";
}

std::string TTable::Quoted(const std::string& name) const { return Quote(name); }

// May be called while open: the statements are rebuilt and the rows read again, staying on the
// same record. An unknown field, or an empty list while a range is set, restores the previous
// order and raises the error.
void TTable::SetIndexFieldNames(const std::string& fields) {
  if (fields == indexFields_) return;
  std::string previous = indexFields_;
  indexFields_ = fields;
  if (!Active()) return;
  try {
    BuildStatements(Columns());
  } catch (...) {
    indexFields_ = previous;
    BuildStatements(Columns());
    throw;
  }
  Reread();
}

// Limits the view to rows whose index fields lie between the two lists, both ends included. A list
// may be shorter than the index, and then only the leading fields are compared. Set before
// opening, the need for index fields is checked in BuildStatements.
void TTable::SetRange(const std::vector<TValue>& start, const std::vector<TValue>& end) {
  if (Active() && orderDefs_.empty()) Fail("a range needs index fields");
  rangeStart_ = start;
  rangeEnd_ = end;
  ranged_ = true;
  if (Active()) {
    BuildStatements(Columns());
    Invalidate();
  }
}

void TTable::CancelRange() {
  if (!ranged_) return;
  ranged_ = false;
  rangeStart_.clear();
  rangeEnd_.clear();
  if (Active()) {
    BuildStatements(Columns());
    Invalidate();
  }
}

// Works out the columns and prepares the text of the statements that stay fixed while the table is
// open; BuildStatements adds the ones that depend on order and range.
void TTable::OpenCursor(std::vector<TFieldDef>& columns) {
  if (Trim(tableName_).empty()) Fail("no table name given");
  TDatabase::TableInfo* info = Database().FindTable(tableName_);
  if (!info) Fail("the table does not exist");
  const std::vector<TFieldDef>& all = info->fields;
  // Takes the spelling the database has, since tableName_ may have been written otherwise.
  realName_ = info->name;
  if (FieldNamesSetting().empty()) {
    columns = all;
  } else {
    for (const std::string& name : FieldNamesSetting()) {
      auto it = std::find_if(all.begin(), all.end(),
                             [&](const TFieldDef& def) { return SameName(def.Name, name); });
      if (it == all.end()) Fail("field '" + name + "' not found");
      columns.push_back(*it);
    }
  }
  // Each name is preceded by a comma because the list always follows rowid. Column i of the fields
  // is therefore column i + 1 of a result row.
  columnList_.clear();
  for (const TFieldDef& def : columns) columnList_ += ", " + Quote(def.Name);
  std::string list;
  std::string marks;
  for (size_t i = 0; i < columns.size(); ++i) {
    list += (i ? ", " : "") + Quote(columns[i].Name);
    marks += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  const std::string table = Quote(realName_);
  // Finds a row by rowid alone, without the range, which is why TDataSet consults
  // FetchHonoursRange before using it to decide what belongs to the view.
  selectOne_ = "SELECT rowid" + columnList_ + " FROM " + table + " WHERE rowid = ?1";
  insert_ = columns.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                            : "INSERT INTO " + table + " (" + list + ") VALUES (" + marks + ")";
  delete_ = "DELETE FROM " + table + " WHERE rowid = ?1";
  BuildStatements(columns);
}

// Index fields are looked up among all the table's fields, so a view may be ordered by a column it
// does not read. Both errors are raised before any member is changed.
void TTable::BuildStatements(const std::vector<TFieldDef>& columns) {
  // The order and the range: the settings that may change while open.
  const std::vector<TFieldDef>& all = Database().GetTableFields(realName_);
  std::vector<TFieldDef> defs;
  std::vector<int> positions;
  for (const std::string& name : SplitNames(indexFields_)) {
    auto it =
        std::find_if(all.begin(), all.end(), [&](const TFieldDef& def) { return SameName(def.Name, name); });
    if (it == all.end()) Fail("index field '" + name + "' not found");
    defs.push_back(*it);
    auto col = std::find_if(columns.begin(), columns.end(),
                            [&](const TFieldDef& def) { return SameName(def.Name, name); });
    // -1 marks an index field that is not among the columns read; RowBefore stops at it.
    positions.push_back(col == columns.end() ? -1 : static_cast<int>(col - columns.begin()));
  }
  if (ranged_ && defs.empty()) Fail("a range needs index fields");
  orderDefs_ = std::move(defs);
  orderColumns_ = std::move(positions);
  orderBy_.clear();
  for (const TFieldDef& def : orderDefs_) orderBy_ += Quote(def.Name) + ", ";
  // The closing rowid makes the order complete, so rows with equal index values always come in the
  // same sequence and RowBefore can reproduce it.
  orderBy_ += "rowid";
  int next = 1;
  selectAll_ = "SELECT rowid" + columnList_ + " FROM " + Quote(realName_) +
               (ranged_ ? " WHERE " + RangeClause(next) : "") + " ORDER BY " + orderBy_;
}

void TTable::CloseCursor() {
  realName_.clear();
  columnList_.clear();
  orderColumns_.clear();
  orderDefs_.clear();
}

// Builds the range condition with row values: for index fields A and B and two full lists it gives
// ("A", "B") >= (?1, ?2) AND ("A", "B") <= (?3, ?4). `next` is left at the first free parameter
// number.
std::string TTable::RangeClause(int& next) const {
  auto side = [&](const std::vector<TValue>& values, const char* op) {
    size_t count = std::min(values.size(), orderDefs_.size());
    // An empty list leaves that side open; "1" is a condition that is always true.
    if (count == 0) return std::string("1");
    std::string names, marks;
    for (size_t i = 0; i < count; ++i) {
      names += (i ? ", " : "") + Quote(orderDefs_[i].Name);
      marks += (i ? ", ?" : "?") + std::to_string(next++);
    }
    return "(" + names + ") " + op + " (" + marks + ")";
  };
  std::string low = side(rangeStart_, ">=");
  std::string high = side(rangeEnd_, "<=");
  return low + " AND " + high;
}

// Binds the start values and then the end values, in the order in which RangeClause numbered them
// and with the same limit on their count. The two must be changed together.
void TTable::BindRange(TStatementLease& lease, int& next) const {
  if (!ranged_) return;
  for (const std::vector<TValue>* values : {&rangeStart_, &rangeEnd_}) {
    size_t count = std::min(values->size(), orderDefs_.size());
    for (size_t i = 0; i < count; ++i) {
      TValue stored;
      if (!NormalizeValue((*values)[i], orderDefs_[i].Kind, 0, stored))
        Fail("'" + ValueToText((*values)[i], TFieldKind::Text) + "' is not a valid range value for field '" +
             orderDefs_[i].Name + "'");
      lease.Bind(next++, stored, orderDefs_[i].Kind);
    }
  }
}

void TTable::LoadRows(std::vector<TRow>& rows) {
  // A range that holds every index field to one value leaves rowid as the
  // only order within it: the rows are read in the index's order and sorted
  // here, which costs far less than the database's sorter.
  bool pinned = ranged_ && rangeStart_.size() >= orderDefs_.size() && rangeEnd_.size() >= orderDefs_.size();
  for (size_t i = 0; pinned && i < orderDefs_.size(); ++i) pinned = rangeStart_[i] == rangeEnd_[i];
  int next = 1;
  TStatementLease lease(Database(), pinned ? "SELECT rowid" + columnList_ + " FROM " + Quote(realName_) +
                                                 " WHERE " + RangeClause(next)
                                           : selectAll_);
  // RangeClause moved the counter on while numbering; binding starts from the first parameter
  // again.
  next = 1;
  BindRange(lease, next);
  const std::size_t first = rows.size();
  const int count = static_cast<int>(Columns().size());
  sqlite3_stmt* stmt = lease.get();
  std::size_t expected = 64;  // rows of a table are much alike: size each by the last one
  while (lease.Step("Reading", this)) {
    TRow row;
    row.Id = sqlite3_column_int64(stmt, 0);
    row.Data.reserve(expected);
    for (int i = 0; i < count; ++i) PackColumn(row.Data, stmt, i + 1);
    // A quarter is added to the last row's size so that slightly longer rows still fit without
    // growing the buffer: after a row of 80 bytes, 100 are reserved.
    expected = row.Data.size() + row.Data.size() / 4;
    rows.push_back(std::move(row));
  }
  if (pinned)
    std::sort(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end(),
              [](const TRow& a, const TRow& b) { return a.Id < b.Id; });
}

// Reads the row as stored now. False means that no row has this id any more, which Edit reports as
// a deletion.
bool TTable::FetchRow(std::int64_t id, TRow& row) {
  TStatementLease lease(Database(), selectOne_);
  lease.Bind(1, TValue(static_cast<long long>(id)), TFieldKind::Integer);
  if (!lease.Step("Reading", this)) return false;
  const int count = static_cast<int>(Columns().size());
  row.Id = id;
  row.Data.clear();
  for (int i = 0; i < count; ++i) PackColumn(row.Data, lease.get(), i + 1);
  return true;
}

// Searches with SQL, in view order, and stops at the first row that `accept` lets through, so
// later rows are not read. With no fields it finds the first row of the view, which is how
// EnsurePositioned uses it.
bool TTable::LocateInStore(const std::vector<int>& fields, const std::vector<TValue>& values,
                           const std::function<bool(const TRow&)>& accept, TRow& found, bool& handled) {
  handled = true;
  int next = 1;
  std::string where = ranged_ ? RangeClause(next) : std::string();
  // The keys are numbered after the range's parameters: with two range values they start at ?3.
  const int keyStart = next;
  for (size_t j = 0; j < fields.size(); ++j) {
    const TFieldDef& def = Columns()[static_cast<size_t>(fields[j])];
    const std::string name = Quote(def.Name);
    std::string test;
    // A comparison with = never holds for NULL, so a blank key needs its own test and takes no
    // parameter; the binding loop below skips the same keys.
    if (IsBlank(values[j]))
      test = IsTextKind(def.Kind) ? "(" + name + " IS NULL OR " + name + " = '')" : name + " IS NULL";
    else
      test = name + " = ?" + std::to_string(next++);
    where += (where.empty() ? "" : " AND ") + test;
  }
  std::string sql = "SELECT rowid" + columnList_ + " FROM " + Quote(realName_);
  if (!where.empty()) sql += " WHERE " + where;
  sql += " ORDER BY " + orderBy_;
  TStatementLease lease(Database(), sql);
  int bind = 1;
  BindRange(lease, bind);
  bind = keyStart;
  for (size_t j = 0; j < fields.size(); ++j)
    if (!IsBlank(values[j])) lease.Bind(bind++, values[j], Columns()[static_cast<size_t>(fields[j])].Kind);
  sqlite3_stmt* stmt = lease.get();
  const int count = static_cast<int>(Columns().size());
  while (lease.Step("Searching", this)) {
    TRow row;
    row.Id = sqlite3_column_int64(stmt, 0);
    for (int i = 0; i < count; ++i) PackColumn(row.Data, stmt, i + 1);
    if (accept(row)) {
      found = std::move(row);
      return true;
    }
  }
  return false;
}

// Writes every column, so the values in the buffer are what the row holds, defaults included. The
// returned rowid becomes the row's id in the view.
std::int64_t TTable::InsertRow(const std::vector<TValue>& values) {
  TStatementLease lease(Database(), insert_);
  for (size_t i = 0; i < values.size(); ++i)
    lease.Bind(static_cast<int>(i + 1), values[i], Columns()[i].Kind);
  lease.Step("Posting to", this);
  // Must be read before another insert on the same connection replaces it.
  return sqlite3_last_insert_rowid(Database().Handle());
}

// Builds the statement for the changed columns only. With the first and third of three changed it
// sets ?1 and ?2 and takes the id as ?3.
void TTable::UpdateRow(std::int64_t id, const std::vector<TValue>& values, const std::vector<bool>& changed) {
  std::string sets;
  int count = 0;
  for (size_t i = 0; i < values.size(); ++i)
    if (changed[i]) {
      ++count;
      sets += (count > 1 ? ", " : "") + Quote(Columns()[i].Name) + " = ?" + std::to_string(count);
    }
  if (count == 0) return;
  TStatementLease lease(Database(), "UPDATE " + Quote(realName_) + " SET " + sets + " WHERE rowid = ?" +
                                        std::to_string(count + 1));
  int bind = 1;
  for (size_t i = 0; i < values.size(); ++i)
    if (changed[i]) lease.Bind(bind++, values[i], Columns()[i].Kind);
  lease.Bind(bind, TValue(static_cast<long long>(id)), TFieldKind::Integer);
  lease.Step("Posting to", this);
  // No row changed means that the id no longer exists; without this test the edit would vanish
  // silently.
  if (sqlite3_changes(Database().Handle()) == 0) Fail("the row was deleted by another user");
}

void TTable::DeleteRow(std::int64_t id) {
  TStatementLease lease(Database(), delete_);
  lease.Bind(1, TValue(static_cast<long long>(id)), TFieldKind::Integer);
  lease.Step("Deleting from", this);
}

// Repeats in memory the order of the ORDER BY clause, for placing a posted row and for finding the
// successor of a deleted one.
bool TTable::RowBefore(const TRow& a, const TRow& b) const {
  for (int column : orderColumns_) {
    // The packed rows hold no value for this index field, so the comparison ends here and the id
    // decides.
    if (column < 0) break;
    int c = CompareValues(UnpackColumn(a.Data, column), UnpackColumn(b.Data, column));
    if (c != 0) return c < 0;
  }
  return a.Id < b.Id;
}

// ---- Query ---------------------------------------------------------------------------

TQuery::TQuery(const std::string& sql, const std::string& databaseName) {
  SetSQL(sql);
  SetDatabaseName(databaseName);
}

TQuery::~TQuery() { Close(); }

// Replaces the text and derives the parameters from it. Parameters whose names occur in the new
// text keep their values; the others are dropped.
void TQuery::SetSQL(const std::string& sql) {
  CheckInactive("the SQL text");
  sql_ = sql;
  std::vector<TParam> params;
  for (const std::string& name : ScanParamNames(sql)) {
    TParam* old = params_.FindParam(name);
    params.push_back(old ? *old : TParam(name));
  }
  params_.params_ = std::move(params);
}

std::string TQuery::Describe() const {
  // Long statements are cut to 200 characters so that error messages stay readable.
  std::string text = sql_.size() > 200 ? sql_.substr(0, 200) + "..." : sql_;
  return "Query \"" + text + "\" (" +
         (HasDatabase() ? Database().FileName() : "database '" + DatabaseName() + "'") + ")";
}

// Walks SQLite's own parameters, which distinguish letter case where ParamByName does not: ":Id"
// and ":ID" are two there and both take their value from the same TParam.
void TQuery::BindParams(TStatementLease& lease) {
  const int count = sqlite3_bind_parameter_count(lease.get());
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(lease.get(), i);
    // A plain ? has no name in SQLite, and other prefixes are refused too. The colon is part of
    // the reported name and is skipped for the look-up.
    if (!name || name[0] != ':') Fail("only :name parameters are supported");
    TParam* param = params_.FindParam(name + 1);
    if (!param) Fail(std::string("parameter '") + (name + 1) + "' not found");
    if (!param->Bound()) Fail("no value for parameter '" + param->Name() + "'");
    lease.Bind(i, param->Value(), param->IsBlob() ? TFieldKind::Blob : TFieldKind::Text);
  }
}

// Runs the statement to its end and keeps all rows in result_, so the database is not held by a
// half-read query. `columns` is null on a reread, when the columns are already known.
void TQuery::Run(std::vector<TFieldDef>* columns) {
  result_.clear();
  TStatementLease lease(Database(), sql_);
  BindParams(lease);
  sqlite3_stmt* stmt = lease.get();
  const int count = sqlite3_column_count(stmt);
  // Tested before the first step, so a statement that returns no columns, such as an UPDATE, is
  // refused without having been carried out.
  if (count == 0) Fail("the statement returns no rows");
  std::int64_t ordinal = 0;
  // An expression's column has no declared type: its kind is what its values
  // are (the first value that is not null).
  std::vector<int> seen(static_cast<size_t>(count), SQLITE_NULL);
  while (lease.Step("Running", this)) {
    TRow row;
    // A query's rows have no rowid of their own; their position, counted from 1, serves as the id.
    row.Id = ++ordinal;
    for (int i = 0; i < count; ++i) {
      if (seen[static_cast<size_t>(i)] == SQLITE_NULL)
        seen[static_cast<size_t>(i)] = sqlite3_column_type(stmt, i);
      PackColumn(row.Data, stmt, i);
    }
    result_.push_back(std::move(row));
  }
  if (!columns) return;
  for (int i = 0; i < count; ++i) {
    TFieldDef def;
    const char* name = sqlite3_column_name(stmt, i);
    def.Name = name ? name : "";
    const char* declared = sqlite3_column_decltype(stmt, i);
    if (declared) {
      // A column taken straight from a table has a declared type, which decides kind and size
      // whatever the values are.
      ParseDeclaredType(declared, def.Kind, def.Size);
    } else {
      int type = seen[static_cast<size_t>(i)];
      // A column that is null in every row, or a result without rows, ends up as text.
      def.Kind = type == SQLITE_INTEGER ? TFieldKind::Integer
                 : type == SQLITE_FLOAT ? TFieldKind::Number
                 : type == SQLITE_BLOB  ? TFieldKind::Blob
                                        : TFieldKind::Text;
    }
    columns->push_back(std::move(def));
  }
}

void TQuery::OpenCursor(std::vector<TFieldDef>& columns) {
  if (Trim(sql_).empty()) Fail("no SQL text given");
  Run(&columns);
}

void TQuery::CloseCursor() { result_.clear(); }

// Runs the statement again with the parameters' present values. Ids are positions, so a reread
// stays at the same ordinal even if another record is there now.
void TQuery::ReloadStore() { Run(nullptr); }

// Copies, because result_ must remain complete: after a change of filter or TakeRows the view is
// built from it again without running the query.
void TQuery::LoadRows(std::vector<TRow>& rows) { rows = result_; }

// Id 1 is the first element of result_. Ids outside the result are reported as not found.
bool TQuery::FetchRow(std::int64_t id, TRow& row) {
  if (id < 1 || id > static_cast<std::int64_t>(result_.size())) return false;
  row = result_[static_cast<size_t>(id - 1)];
  return true;
}

// For statements run for their effect. It connects by itself and does not open the dataset; rows
// the statement may return are stepped over and discarded.
void TQuery::ExecSQL() {
  if (Trim(sql_).empty()) Fail("no SQL text given");
  TDatabase& database = Connect();
  TStatementLease lease(database, sql_);
  BindParams(lease);
  while (lease.Step("Running", this)) {
  }
  rowsAffected_ = sqlite3_changes(database.Handle());
}
