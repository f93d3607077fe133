// The SQL text of project archives: table rows written as INSERT statements
// (the dump writer) and read back (the statement parser), and the insertion
// of a parsed row into a table with every value bound as a parameter.
//
// The writer and the parser agree on one literal form for each field kind, so
// that every row an export writes reads back byte for byte:
//   null       NULL
//   integer    decimal digits with an optional "-"
//   truth      True or False
//   number     the shortest decimal text that reads back exactly, "." as the
//              decimal separator whatever the locale (an exponent may follow)
//   text       between double quotes; a double quote inside is written \" and
//              a backslash \\ (a doubled "" and a backslash before any other
//              character, as older archives have them, are read as well)
//   timestamp  a text "mm.dd.yyyy", followed by " hh:mm:ss" unless midnight
//   blob       X'...' with two hexadecimal digits per byte
// The key field's value is a placeholder token written bare.
//
// Archive text is never executed: the parser accepts only the statement
//   INSERT INTO "Table.db" ( column, ... ) VALUES ( literal, ... )
// and a parsed row is inserted through a statement of our own, built from the
// table's own spelling of its name and columns, with the values bound.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"

// A field value that has no SQL literal (a number that is not finite, a date
// outside the years 1 to 9999, a stored value that does not fit the field's
// kind). The message names the field.
class ESqlDumpError : public std::runtime_error {
 public:
  explicit ESqlDumpError(const std::string& message) : std::runtime_error(message) {}
};

// ---------------------------------------------------------------------------
// Writer

// `text` between double quotes, with every double quote and every backslash
// in it preceded by a backslash. All other bytes are kept as they are.
std::string QuoteSqlText(const std::string& text);

// X'...' with the bytes in upper-case hexadecimal.
std::string BlobToSqlText(const std::string& bytes);

// The literal of `field` on its dataset's current row (see the table at the
// top). Throws ESqlDumpError naming the field when the value has no literal,
// and EDatabaseError when the row cannot be read.
std::string FieldToSqlText(const TField& field);

// The INSERT statement of the table's current row:
//   INSERT INTO "<TableName()>" (CR LF  f1, f2 CR LF) VALUES ( CR LF  v1, v2 CR LF)
// where the value of the field named exactly `keyField` is `placeholder`,
// written bare. Throws like FieldToSqlText.
std::string BuildInsertStatement(TTable& table, const std::string& keyField, const std::string& placeholder);

// Appends to `statements` the INSERT statement of every row of the open
// table, first to last, each followed by `separator`. True on success (also
// for a table without rows, which adds nothing). False when a value cannot be
// written, a row cannot be read, or a statement would hold `separator` inside
// a value: then nothing is appended and `error` (when given) names the table
// and the fault. The table's current row is the same afterwards.
bool DumpTableRows(TTable& table, const std::string& keyField, const std::string& placeholder,
                   const std::string& separator, std::string& statements, std::string* error = nullptr);

// ---------------------------------------------------------------------------
// Parser

// The tokenizer and grammar of one INSERT statement. `head` receives the
// tokens before the first "(", `columns` the column list and `values` the
// value list; each token keeps its text as written, a quoted token with its
// quotes and escapes. An object parses one statement and is then discarded.
//
// Tokens: a quoted token from a double quote to the closing one (a backslash
// takes the next character into the token, and "" inside stands for one
// quote); "(", ")" and "," on their own; any other run of characters up to a
// blank, CR, LF, tab, "(", ")" or ",".
class sql_parser_t {
 public:
  std::vector<std::string> head;
  std::vector<std::string> columns;
  std::vector<std::string> values;

  // Reads `statement` as: head tokens "(" list ")" VALUES "(" list ")", with
  // nothing but blanks after the last ")". VALUES is matched without regard
  // to case. False on any other shape (no "(", an empty list, elements not
  // separated by ",", a list not closed, a missing VALUES, a quoted token
  // without its closing quote, tokens after the end); error() says which.
  bool parse(const std::string& statement);

  // The next token from `position`, blanks skipped; `position` moves behind
  // it. At the end of the statement: the empty text, `position` at the end.
  // A quoted token without its closing quote gives the empty text, moves to
  // the end and records the fault in error().
  std::string read_token(const std::string& statement, std::size_t& position);

  // Reads "element , element , ... )" behind an opening parenthesis into
  // `list`. False, with error() set, when an element is missing, two
  // elements are not separated by ",", or the statement ends first.
  bool read_list(const std::string& statement, std::size_t& position, std::vector<std::string>& list);

  const std::string& error() const { return error_; }

 private:
  std::string error_;
};

enum class TSqlLiteralKind { Null, Integer, Number, Truth, Text, Blob, Placeholder };

// One value of a statement: its kind, its token as written, and its value:
// null for NULL and the placeholder, the integer, the number, 1 or 0 for a
// truth, the decoded bytes for a text or a blob.
struct TSqlLiteral {
  TSqlLiteralKind Kind = TSqlLiteralKind::Null;
  std::string Token;
  TValue Value;
};

// Reads one value token (see the table at the top; NULL, True and False in
// any case). A bare token equal to `placeholder` (when not empty) is the
// placeholder. False for anything that is not a literal.
bool ParseSqlLiteral(const std::string& token, const std::string& placeholder, TSqlLiteral& literal);

// Reads the archive form of a date and time: "mm.dd.yyyy", optionally
// followed by a blank and "hh:mm" or "hh:mm:ss"; a time alone, "hh:mm:ss"
// (on the day 0 of the date numbers); or the stored form "yyyy-mm-dd
// hh:mm:ss". False, `value` untouched, for anything else or an impossible
// date or time.
bool ReadSqlDateTime(const std::string& text, TDateTime& value);

// A parsed INSERT statement.
struct TSqlInsert {
  int Number = 0;          // the statement's number in its archive; 0 when not known
  std::string TableToken;  // the table as written: "\"Impianti.db\""
  std::string Table;       // the bare table name: "Impianti"
  std::vector<std::string> Columns;
  std::vector<TSqlLiteral> Values;  // one per column
};

// Parses `statement` as an INSERT INTO a named table with a column list of
// plain names (each once, compared without regard to case) and an equally
// long list of literals. The table may be written in double quotes and with
// ".db" ("\"Impianti.db\"" is table Impianti); its bare name is made of
// letters, digits and "_". `number` goes into the result and into the error
// message ("Statement 12: ..."). False with `error` set on anything else.
bool ParseInsertStatement(const std::string& statement, int number, const std::string& placeholder,
                          TSqlInsert& insert, std::string& error);

// Splits an archive's statements text at every `separator` into statements,
// statement i + 1 being element i. The text after the last separator is a
// statement when it is not empty. Nothing is trimmed.
std::vector<std::string> SplitSqlStatements(const std::string& text, const std::string& separator);

// True when `statement` holds only blanks, CR, LF and tabs.
bool IsBlankStatement(std::string_view statement);

// ---------------------------------------------------------------------------
// Insertion

// The stored value that `literal` gives a field of `field`'s kind and width,
// the placeholder standing for `codeText`: texts are cut to the width, a
// timestamp is read with ReadSqlDateTime, a blob goes only into a blob field.
// False with `error` set (naming the field) when the value does not fit.
bool SqlLiteralToFieldValue(const TSqlLiteral& literal, const TFieldDef& field, const std::string& codeText,
                            TValue& value, std::string& error);

// Inserts parsed rows into the tables of one database, with every value bound
// as a parameter of a statement built from the table's own names. For each
// table and column list it keeps the matched fields and the prepared
// statement, so a run of rows of one table costs one look-up of names. The
// writer holds its statements until it goes: let it go before the
// transaction it writes in ends.
class TSqlRowWriter {
 public:
  explicit TSqlRowWriter(TDatabase& database);
  ~TSqlRowWriter();
  TSqlRowWriter(const TSqlRowWriter&) = delete;
  TSqlRowWriter& operator=(const TSqlRowWriter&) = delete;

  // Matches the row of `insert` to its table and converts its values, the
  // placeholder standing for `codeText` (SqlLiteralToFieldValue). False with
  // `error` set (naming the statement number, the table, the column) when the
  // table or a column is missing or a value does not fit.
  bool Prepare(const TSqlInsert& insert, const std::string& codeText, std::string& error);
  // The stored value of column `column` (exact spelling of the table) of the
  // prepared row; null when the row does not set it.
  const TValue* Value(const char* column) const;
  // The table of the prepared row as the database spells it.
  const std::string& Table() const;
  // Inserts the prepared row; false with `error` set when the database
  // refuses it (nothing is inserted then).
  bool Insert(std::string& error);

 private:
  struct TTarget;
  TTarget* Find(const TSqlInsert& insert, std::string& error);

  TDatabase& database_;
  std::map<std::string, std::unique_ptr<TTarget>> targets_;  // by table and columns as written
  TTarget* last_ = nullptr;                                  // the target of the row before
  TTarget* current_ = nullptr;                               // the target of the prepared row
  int number_ = 0;
  std::vector<TValue> values_;
};

// Inserts the row of `insert` into its table of `database`, the placeholder
// standing for `codeText` (the plant code in decimal). The table and each
// column must exist (matched without regard to case); the values are bound
// as parameters of a statement built from the table's own names. False with
// `error` set (naming the statement number, the table, the column) when the
// table or a column is missing, a value does not fit, or the database refuses
// the row; nothing is inserted then. Open datasets do not see the new row
// until they are read again.
bool InsertSqlRow(TDatabase& database, const TSqlInsert& insert, const std::string& codeText,
                  std::string& error);

// Parses `statement` and inserts its row (ParseInsertStatement, then
// InsertSqlRow). False on any fault, `error` (when given) saying which.
bool ExecuteStatement(TDatabase& database, const std::string& statement, const std::string& placeholder,
                      const std::string& codeText, std::string* error = nullptr);
