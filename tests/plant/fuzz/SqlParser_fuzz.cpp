// Fuzz target: the archive statement parser must end on any input, never read
// outside it, and keep its promises on what it accepts; and any text or blob
// quoted by the writer must read back as the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvida/plant/SqlDump.h"
#include "corvida/plant/TableConverter.h"

namespace {

const std::string kPlaceholder = "%%%%%_ImpCodice_%%%%%";
const std::string kSeparator = "\r\n---End-Of-SQL-Statement---\r\n";

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The input as an archive's statements text.
  int number = 0;
  for (const std::string& statement : SplitSqlStatements(text, kSeparator)) {
    ++number;
    TSqlInsert insert;
    std::string error;
    if (!ParseInsertStatement(statement, number, kPlaceholder, insert, error)) {
      Check(!error.empty());
      continue;
    }
    Check(!insert.Columns.empty() && insert.Columns.size() == insert.Values.size());
    Check(!insert.Table.empty());
    std::vector<TSqlInsert> rows;
    if (IsOldTolmaStatement(insert) && ConvertOldTolmaRows(insert, rows, error))
      for (const TSqlInsert& row : rows) Check(row.Columns.size() == row.Values.size());
  }

  // The input as a value: quoted by the writer and read through the whole
  // statement grammar, it comes back unchanged.
  const std::string statement = "INSERT INTO \"T.db\" (\r\n a, b\r\n) VALUES (\r\n " + QuoteSqlText(text) +
                                ", " + BlobToSqlText(text) + "\r\n)";
  TSqlInsert insert;
  std::string error;
  Check(ParseInsertStatement(statement, 1, kPlaceholder, insert, error));
  Check(insert.Values.size() == 2);
  Check(insert.Values[0].Kind == TSqlLiteralKind::Text && insert.Values[0].Value == TValue(text));
  Check(insert.Values[1].Kind == TSqlLiteralKind::Blob && insert.Values[1].Value == TValue(text));

  TDateTime when = 0;
  (void)ReadSqlDateTime(text, when);
  return 0;
}
