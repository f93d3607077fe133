// Conversion of old wide Tolma rows into Tolma and TolmaBlocks rows.
#include "corvida/plant/TableConverter.h"

#include <exception>
#include <iterator>
#include <utility>

namespace {

// The number 0 stands for an unknown place in the archive, so it gives no prefix and the message
// starts with the fault itself.
std::string StatementPrefix(int number) {
  return number > 0 ? "Statement " + std::to_string(number) + ": " : std::string();
}

// Folds only the letters a to z, so the result does not depend on the locale; other bytes must
// match exactly.
bool SameName(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  // Both names must end together: "TolmaBlocks" against "Tolma" leaves the loop at i = 5 with text
  // remaining, and does not match.
  return i == a.size() && !b[i];
}

// A block without a device line: the value NULL or a zero.
bool HasNoDeviceLine(const TSqlLiteral& line) {
  // Only a null or a numeric zero counts as empty. A text, even "0", takes the default branch, and
  // its block is converted.
  switch (line.Kind) {
    case TSqlLiteralKind::Null:
      return true;
    case TSqlLiteralKind::Integer:
      return line.Value.Integer() == 0;
    case TSqlLiteralKind::Number:
      return line.Value.Number() == 0;
    default:
      return false;
  }
}

// The order must follow the pushes in BuildTolmaBlockStatement, since names and values are paired
// only by position.
const char* const kBlockColumns[] = {"ImpCodice",     "DspNeuronId",   "CfgIndex",      "CfgDeviceLine",
                                     "CfgUserFirst",  "CfgUserLast",   "CfgBlockFirst", "CfgBlockLast",
                                     "CfgSimbraBase", "CfgSimbraCount"};

}  // namespace

bool IsOldTolmaStatement(const TSqlInsert& statement) {
  if (!SameName(statement.Table, "Tolma")) return false;
  for (const std::string& column : statement.Columns)
    if (SameName(column, "CfgDeviceLine1")) return true;
  return false;
}

TSqlInsert BuildTolmaMainStatement(const TSqlInsert& old) {
  TSqlInsert row;
  row.Number = old.Number;
  row.TableToken = "\"Tolma.db\"";
  row.Table = "Tolma";
  // A placeholder among the values is copied as it is; InsertSqlRow puts the code text in its
  // place later.
  for (int i = 0; i < kTolmaKeptColumns; ++i) {
    row.Columns.push_back(old.Columns.at(i));
    row.Values.push_back(old.Values.at(i));
  }
  return row;
}

bool BuildTolmaBlockStatement(const TSqlInsert& old, int block, TSqlInsert& row) {
  if (block < 0 || block >= kTolmaBlockCount) return false;
  // Block 2 starts at 16 + 2 * 7 = 30 and takes values 30 to 36; the last block, 15, ends at value
  // 127.
  const std::size_t first = static_cast<std::size_t>(kTolmaKeptColumns + block * kTolmaBlockWidth);
  if (old.Values.size() < first + kTolmaBlockWidth) return false;
  if (HasNoDeviceLine(old.Values[first])) return false;
  TSqlInsert made;
  made.Number = old.Number;
  made.TableToken = "\"TolmaBlocks.db\"";
  made.Table = "TolmaBlocks";
  made.Columns.assign(std::begin(kBlockColumns), std::end(kBlockColumns));
  made.Values.push_back(old.Values[0]);
  made.Values.push_back(old.Values[1]);
  TSqlLiteral index;
  index.Kind = TSqlLiteralKind::Integer;
  index.Token = std::to_string(block);
  index.Value = TValue(block);
  made.Values.push_back(index);
  for (int i = 0; i < kTolmaBlockWidth; ++i) made.Values.push_back(old.Values[first + i]);
  row = std::move(made);
  return true;
}

bool ConvertOldTolmaRows(const TSqlInsert& old, std::vector<TSqlInsert>& rows, std::string& error) {
  // Equal list lengths matter too: the main row reads Columns and Values at the same positions
  // with at(), which would throw on a shorter list.
  if (old.Values.size() < static_cast<std::size_t>(kOldTolmaValueCount) ||
      old.Columns.size() != old.Values.size()) {
    error = StatementPrefix(old.Number) + "an old Tolma row needs " + std::to_string(kOldTolmaValueCount) +
            " values, it has " + std::to_string(old.Values.size());
    return false;
  }
  rows.clear();
  rows.push_back(BuildTolmaMainStatement(old));
  for (int block = 0; block < kTolmaBlockCount; ++block) {
    TSqlInsert row;
    // A skipped block does not renumber the later ones: with device lines in blocks 0 and 3 only,
    // CfgIndex is 0 and 3.
    if (BuildTolmaBlockStatement(old, block, row)) rows.push_back(std::move(row));
  }
  return true;
}

TTolmaConversion ConvertOldTolmaStatement(TDatabase& database, const TSqlInsert& statement,
                                          const std::string& codeText, std::string* error) {
  if (!IsOldTolmaStatement(statement)) return TTolmaConversion::NotOldLayout;
  std::string why;
  std::vector<TSqlInsert> rows;
  if (ConvertOldTolmaRows(statement, rows, why)) {
    try {
      database.Open();
      // Lives inside the try block, so that leaving it before Commit, by a refused row or an
      // exception, gives up the rows already inserted.
      TTransaction transaction(database);
      bool inserted = true;
      for (const TSqlInsert& row : rows)
        if (!InsertSqlRow(database, row, codeText, why)) {
          inserted = false;
          break;
        }
      if (inserted) {
        transaction.Commit();
        return TTolmaConversion::Converted;
      }
    } catch (const std::exception& e) {
      // An exception's text lacks the statement number, so it is added here; the errors returned
      // through `why` already carry it.
      why = StatementPrefix(statement.Number) + e.what();
    }
  }
  if (error) *error = why;
  return TTolmaConversion::Failed;
}
