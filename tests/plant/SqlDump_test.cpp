// Tests of the archive SQL text: the statement parser on good and hostile
// statements, the literal forms of the writer, and the round trip of every
// field kind through dump, parse and bound insertion on the delivered schema.
#include "corvida/plant/SqlDump.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "corvida/plant/DatabaseFolder.h"
#include "platform/ProgramPaths.h"
#include "platform/data/DataSet.h"

namespace fs = std::filesystem;

namespace {

// Written in place of the plant code in a dump. The code is bound only at insertion, so the same
// text can be read back under another plant.
const std::string kPlaceholder = "%%%%%_ImpCodice_%%%%%";
// The line breaks belong to the separator: the dashes alone, without the first \r\n, do not end a
// statement.
const std::string kSeparator = "\r\n---End-Of-SQL-Statement---\r\n";

// Bytes of the device fonts and of the upper half of the code page.
const std::string kDeviceBytes = std::string("\x18\x19\xFE\x80\xA0\xFF", 6);

// Builds a string from numbers, so that zero bytes and values above 0x7F can be given; a plain
// literal would end at its first zero byte.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// ---------------------------------------------------------------------------
// Parser

struct GoodCase {
  const char* name;
  std::string statement;
  std::string table;
  std::vector<std::string> columns;
  // Runs parallel to columns and values: entry i of each describes the same field. The kind is
  // listed apart because values alone do not tell all literals apart: NULL and the placeholder
  // both hold an empty TValue, and "" and x'' both hold an empty text.
  std::vector<TSqlLiteralKind> kinds;
  std::vector<TValue> values;
};

// Accepted statements, checked down to the kind and value of each literal. Table names come back
// without their quotes and their .db ending, in whatever case that ending is written.
TEST(SqlParser, ReadsEveryLiteralKindAndEscape) {
  using K = TSqlLiteralKind;
  const std::vector<GoodCase> cases = {
      {"export format",
       "INSERT INTO \"Impianti.db\" (\r\n ImpCodice, ImpDescrizione, ImpMonitorFlag\r\n) VALUES (\r\n " +
           kPlaceholder + ", \"Via \\\"Roma\\\" 12\", True\r\n)",
       "Impianti",
       {"ImpCodice", "ImpDescrizione", "ImpMonitorFlag"},
       {K::Placeholder, K::Text, K::Truth},
       {TValue(), TValue("Via \"Roma\" 12"), TValue(true)}},
      {"quotes doubled and empty text",
       R"(INSERT INTO "Testi.db" (a, b, c) VALUES ("a""b", "", """"))",
       "Testi",
       {"a", "b", "c"},
       {K::Text, K::Text, K::Text},
       {TValue("a\"b"), TValue(""), TValue("\"")}},
      {"backslashes, new and old",
       R"(INSERT INTO "Testi.db" (a, b, c) VALUES ("C:\\dir\\", "a\b", "\\\""))",
       "Testi",
       {"a", "b", "c"},
       {K::Text, K::Text, K::Text},
       {TValue("C:\\dir\\"), TValue("a\\b"), TValue("\\\"")}},
      {"delimiters and device bytes inside a text",
       "INSERT INTO \"Testi.db\" (a, b) VALUES (\"x, (y)\r\n\tz\", \"" + kDeviceBytes + "\")",
       "Testi",
       {"a", "b"},
       {K::Text, K::Text},
       {TValue("x, (y)\r\n\tz"), TValue(kDeviceBytes)}},
      {"NULL and truth in any case",
       R"(INSERT INTO "Utenti.db" (a, b, c, d) VALUES (NULL, null, TRUE, false))",
       "Utenti",
       {"a", "b", "c", "d"},
       {K::Null, K::Null, K::Truth, K::Truth},
       {TValue(), TValue(), TValue(true), TValue(false)}},
      {"integers",
       R"(INSERT INTO "Velmar.db" (a, b, c, d) VALUES (-12, +7, 0, 9223372036854775807))",
       "Velmar",
       {"a", "b", "c", "d"},
       {K::Integer, K::Integer, K::Integer, K::Integer},
       {TValue(-12), TValue(7), TValue(0), TValue(std::numeric_limits<long long>::max())}},
      {"decimal numbers with a point",
       R"(INSERT INTO "Monitor.db" (a, b, c, d, e) VALUES (3.25, -0.5, 1e3, 2.5E-3, .5))",
       "Monitor",
       {"a", "b", "c", "d", "e"},
       {K::Number, K::Number, K::Number, K::Number, K::Number},
       {TValue(3.25), TValue(-0.5), TValue(1000.0), TValue(0.0025), TValue(0.5)}},
      {"blobs",
       R"(INSERT INTO "Testi.db" (TstImmagine, b) VALUES (X'00FF18', x''))",
       "Testi",
       {"TstImmagine", "b"},
       {K::Blob, K::Blob},
       {TValue(Bytes({0x00, 0xFF, 0x18})), TValue("")}},
      {"bare table name, lower-case keywords, no blanks",
       "insert into tolma.DB(a,\"b\")values(1,2)",
       "tolma",
       {"a", "b"},
       {K::Integer, K::Integer},
       {TValue(1), TValue(2)}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSqlInsert insert;
    std::string error;
    // The number is the caller's: 4 goes in and must come back in insert.Number, from where later
    // errors take it.
    ASSERT_TRUE(ParseInsertStatement(c.statement, 4, kPlaceholder, insert, error)) << error;
    EXPECT_EQ(insert.Number, 4);
    EXPECT_EQ(insert.Table, c.table);
    EXPECT_EQ(insert.Columns, c.columns);
    // Fatal, because the loop below indexes insert.Values by the length of kinds.
    ASSERT_EQ(insert.Values.size(), c.kinds.size());
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      EXPECT_EQ(insert.Values[i].Kind, c.kinds[i]) << "value " << i;
      EXPECT_EQ(insert.Values[i].Value, c.values[i]) << "value " << i;
    }
  }
}

// Shared by the parser test and the insertion test. The message is only a fragment, so the rest of
// the wording may change.
struct BadCase {
  const char* statement;
  const char* message;  // a part of the error text
};

// Whatever is not one INSERT of literals is refused with a message, so nothing else reaches the
// database through this parser.
TEST(SqlParser, RefusesEverythingElseNamingTheStatement) {
  // The near misses mark the borders of the grammar. "1,5" is no decimal number but two values for
  // one column. A blob needs pairs of hex digits, so X'ABC' fails. An integer beyond 64 bits is
  // refused instead of turned into a real, and 1e999 fails because it has no finite value. In
  // "abc\" the backslash takes the quote with it, so the text is never closed. Column names are
  // compared without case, so ImpCodice and impcodice clash.
  const std::vector<BadCase> cases = {
      // Not an INSERT.
      {"DELETE FROM \"Impianti.db\"", "not an INSERT statement (it begins with \"DELETE\")"},
      {"UPDATE Impianti SET ImpCodice = 1", "not an INSERT"},
      {"DROP TABLE Impianti", "not an INSERT"},
      {"SELECT load_extension(\"x\")", "not an INSERT"},
      {"INSERT OR REPLACE INTO Impianti (a) VALUES (1)", "INTO expected"},
      {"INSERT INTO a b (x) VALUES (1)", "one table name"},
      {"", "empty"},
      {" \r\n\t", "empty"},
      // Truncated and unterminated.
      {"INSERT INTO \"Impianti.db\"", "no column list"},
      {"INSERT INTO \"Impianti.db\" (ImpCodice, ImpDescrizione", "ends inside a list"},
      {"INSERT INTO \"Impianti.db\" (ImpCodice) VALUES (1", "ends inside a list"},
      {"INSERT INTO \"Impianti.db\" (ImpCodice) VALUES (1,", "ends inside a list"},
      {"INSERT INTO \"Impianti.db\" (ImpCodice)", "ends after the column list"},
      {"INSERT INTO \"Impianti.db\" (ImpCodice) VALUES", "ends after VALUES"},
      {"INSERT INTO \"Impianti.db\" (a, b) VALUES (1, \"abc", "not closed"},
      {"INSERT INTO \"Impianti.db\" (a, b) VALUES (1, \"abc\\\")", "not closed"},
      {"INSERT INTO \"Impianti.db", "not closed"},
      // Extra tokens.
      {"INSERT INTO \"Impianti.db\" (a) VALUES (1); DROP TABLE Impianti", "unexpected text"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (1))", "unexpected text"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (1) (2)", "unexpected text"},
      // Broken lists.
      {"INSERT INTO \"Impianti.db\" (a b) VALUES (1)", "\",\" or \")\" expected"},
      {"INSERT INTO \"Impianti.db\" (a,,b) VALUES (1, 2)", "element is missing"},
      {"INSERT INTO \"Impianti.db\" () VALUES ()", "list is empty"},
      {"INSERT INTO \"Impianti.db\" (a) (1)", "VALUES expected"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES 1", "\"(\" expected after VALUES"},
      {"INSERT INTO \"Impianti.db\" (a, b) VALUES (1)", "2 columns but 1 values"},
      // Names.
      {"INSERT INTO \"Impianti; DROP\" (a) VALUES (1)", "not a table name"},
      {"INSERT INTO \"main.Impianti\" (a) VALUES (1)", "not a table name"},
      {"INSERT INTO \".db\" (a) VALUES (1)", "not a table name"},
      {"INSERT INTO \"Impianti.db\" (ImpCodice, impcodice) VALUES (1, 2)", "given twice"},
      {"INSERT INTO \"Impianti.db\" (\"Imp Codice\") VALUES (1)", "not a column name"},
      {"INSERT INTO \"Impianti.db\" (a.b) VALUES (1)", "not a column name"},
      // Values that are not literals.
      {"INSERT INTO \"Impianti.db\" (a) VALUES (ImpCodice)", "not a literal: \"ImpCodice\""},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (1+2)", "not a literal"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES ((SELECT 1))", "element is missing before \"(\""},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (abs(1))", "expected after \"abs\""},
      {"INSERT INTO \"Impianti.db\" (a) VALUES ('x')", "not a literal"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (X'0G')", "not a literal"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (X'ABC')", "not a literal"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (1e)", "not a literal"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (1,5)", "1 columns but 2 values"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (99999999999999999999)", "not a literal"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (1e999)", "not a literal"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (inf)", "not a literal"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (nan)", "not a literal"},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (\"a\"\"b\"c\")", "expected after \"\"a\"\"b\"\""},
      {"INSERT INTO \"Impianti.db\" (a) VALUES (ab\"c)", "not a literal"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.statement);
    TSqlInsert insert;
    std::string error;
    EXPECT_FALSE(ParseInsertStatement(c.statement, 12, kPlaceholder, insert, error));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind("Statement 12: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// Works one level below ParseInsertStatement: sql_parser_t only cuts the text into tokens, and
// these keep their quotes, escapes and .db ending.
TEST(SqlParser, KeepsTokensAsWrittenAndEndsOnAnyInput) {
  sql_parser_t parser;
  ASSERT_TRUE(parser.parse("INSERT INTO \"Impianti.db\" (\r\n ImpCodice, ImpDescrizione\r\n) VALUES (\r\n " +
                           kPlaceholder + ", \"a\\\"b\"\r\n)"));
  // The head is what stands before the column list.
  EXPECT_EQ(parser.head, (std::vector<std::string>{"INSERT", "INTO", "\"Impianti.db\""}));
  EXPECT_EQ(parser.columns, (std::vector<std::string>{"ImpCodice", "ImpDescrizione"}));
  // The backslash is still there; it is resolved only when the token is read as a literal.
  EXPECT_EQ(parser.values, (std::vector<std::string>{kPlaceholder, "\"a\\\"b\""}));

  // Every prefix of a statement ends (most of them with a fault) and the
  // tokenizer never moves past the end.
  const std::string statement = "INSERT INTO \"T.db\" (a, b) VALUES (\"x\\\"y\", X'0A')";
  // Stops one short of the full length. Each proper prefix lacks at least the last bracket, so all
  // of them have to fail, the empty one at n = 0 included.
  for (size_t n = 0; n < statement.size(); ++n) {
    sql_parser_t prefix;
    EXPECT_FALSE(prefix.parse(statement.substr(0, n))) << n;
    // A refused prefix must also say why; callers build their message from this text.
    EXPECT_FALSE(prefix.error().empty()) << n;
  }
  sql_parser_t tokens;
  size_t position = 0;
  EXPECT_EQ(tokens.read_token(" \"open", position), "");
  // The text has 6 characters, a blank, a quote and four letters. An unclosed quote moves the
  // position to exactly that end and no further.
  EXPECT_EQ(position, 6u);
  EXPECT_FALSE(tokens.error().empty());
}

TEST(SqlParser, SplitsStatementsAtTheSeparator) {
  // A separator at the end closes the last statement and does not start another one.
  EXPECT_EQ(SplitSqlStatements("a" + kSeparator + "b" + kSeparator, kSeparator),
            (std::vector<std::string>{"a", "b"}));
  // Two separators in a row do give an empty statement between them, which IsBlankStatement can
  // recognise.
  EXPECT_EQ(SplitSqlStatements("a" + kSeparator + kSeparator + "c", kSeparator),
            (std::vector<std::string>{"a", "", "c"}));
  EXPECT_TRUE(SplitSqlStatements("", kSeparator).empty());
  EXPECT_TRUE(IsBlankStatement(" \r\n\t"));
  EXPECT_FALSE(IsBlankStatement(" x "));
}

// The dump form is month.day.year with a four-digit year, with an optional time that may leave out
// the seconds; the ISO form with a blank before the time is read as well.
TEST(SqlParser, ReadsTheArchiveDateForms) {
  struct Case {
    const char* text;
    const char* stored;  // nullptr: refused
  };
  // A time alone falls on 1899-12-30, the day zero of TDateTime. The calendar is checked too:
  // 02.29 exists in 2008 but not in 2007, and in 13.01.2008 the 13 is taken as a month and
  // refused, with no second try as a day.
  const Case cases[] = {
      {"03.15.2008", "2008-03-15 00:00:00"},
      {"03.15.2008 09:05:07", "2008-03-15 09:05:07"},
      {"03.15.2008 09:05", "2008-03-15 09:05:00"},
      {"12.30.1899 08:00:00", "1899-12-30 08:00:00"},
      {"09:05:07", "1899-12-30 09:05:07"},
      {"2008-03-15 09:05:07", "2008-03-15 09:05:07"},
      {"02.29.2008", "2008-02-29 00:00:00"},
      {"02.29.2007", nullptr},
      {"13.01.2008", nullptr},
      {"03.15.08", nullptr},
      {"03/15/2008", nullptr},
      {"03.15.2008 24:00:00", nullptr},
      {"03.15.2008T09:05:07", nullptr},
      {"00.00.0000", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TDateTime value = -1;
    // Accepted exactly when the table gives a stored form.
    EXPECT_EQ(ReadSqlDateTime(c.text, value), c.stored != nullptr);
    if (c.stored) {
      EXPECT_EQ(DateTimeToText(value), c.stored);
    }
  }
}

// ---------------------------------------------------------------------------
// Writer

TEST(SqlWriter, QuotesTextsAndBlobs) {
  // Only the quote and the backslash are escaped; device bytes go out as they are, because the
  // archive text is bytes and not UTF-8.
  EXPECT_EQ(QuoteSqlText("a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(QuoteSqlText("ends\""), "\"ends\\\"\"");
  // The backslash has to be doubled: a single one before the closing quote would be read as an
  // escaped quote and leave the text open.
  EXPECT_EQ(QuoteSqlText("C:\\"), "\"C:\\\\\"");
  EXPECT_EQ(QuoteSqlText(""), "\"\"");
  EXPECT_EQ(QuoteSqlText(kDeviceBytes), "\"" + kDeviceBytes + "\"");
  // Two upper-case hex digits for each byte, with the leading zero kept.
  EXPECT_EQ(BlobToSqlText(Bytes({0x00, 0x1F, 0xA5, 0xFF})), "X'001FA5FF'");
  EXPECT_EQ(BlobToSqlText(""), "X''");

  // Whatever the bytes, the literal reads back as the same text.
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  // Next to all 256 byte values stand the short texts in which quotes and backslashes meet, where
  // a wrong order of escaping would show.
  for (const std::string& text : {every, std::string("\\"), std::string("\\\""), std::string("\"\"\\\\")}) {
    TSqlLiteral literal;
    ASSERT_TRUE(ParseSqlLiteral(QuoteSqlText(text), kPlaceholder, literal));
    EXPECT_EQ(literal.Value, TValue(text));
    // The same literal object is used again, so the parser has to overwrite the kind and value
    // left by the text before it.
    ASSERT_TRUE(ParseSqlLiteral(BlobToSqlText(text), kPlaceholder, literal));
    EXPECT_EQ(literal.Kind, TSqlLiteralKind::Blob);
    EXPECT_EQ(literal.Value, TValue(text));
  }
}

// ---------------------------------------------------------------------------
// Writer, parser and insertion on a database

class SqlDumpDatabase : public ::testing::Test {
 protected:
  // Each test gets a fresh copy of the delivered database in a folder of its own, so the rows it
  // writes cannot reach another test.
  void SetUp() override {
    static int counter = 0;
    const char* root = std::getenv("CORVIDA_CONFIG_DIR");
    folder_ =
        fs::path(root ? root : fs::temp_directory_path().c_str()) / ("sqldump-" + std::to_string(++counter));
    fs::remove_all(folder_);
    std::string error;
    ASSERT_TRUE(ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", folder_.string(), &error)) << error;
    // Tables and queries find their database by this name, so it carries the counter as the folder
    // does.
    name_ = "SqlDumpTest" + std::to_string(counter);
    db_ = std::make_unique<TDatabase>(name_);
    db_->SetFolder(folder_.string());
    db_->Open();
    // A table with a field of every kind; the delivered tables have no number
    // field among the per-plant ones.
    db_->ExecuteDirect(
        "CREATE TABLE Kinds (ImpCodice INTEGER, Txt TEXT(40), Memo TEXT, Flag BOOLEAN, Num REAL, "
        "Stamp TIMESTAMP, Pic BLOB, Required TEXT(1) NOT NULL DEFAULT 'V')");
  }
  // Closes the database before its files are deleted.
  void TearDown() override {
    db_.reset();
    fs::remove_all(folder_);
  }

  // The name may be given with or without .db. The form given here is also the one a dump writes:
  // "Kinds.db" and "Kinds" give different statement texts.
  std::unique_ptr<TTable> Open(const std::string& tableName) {
    auto table = std::make_unique<TTable>(tableName, name_);
    table->Open();
    return table;
  }

  // Reads the first field of the first row, so the SQL must return a row, as COUNT(*) does.
  int Count(const std::string& sql) {
    TQuery query(sql, name_);
    query.Open();
    return query.Fields(0).AsInteger();
  }

  // The rows of `table` of plant `code` in rowid order, every field but
  // ImpCodice.
  std::vector<std::vector<TValue>> Rows(const std::string& tableName, int code) {
    auto table = Open(tableName);
    std::vector<std::vector<TValue>> rows;
    for (table->First(); !table->Eof(); table->Next()) {
      // Rows of other plants are passed over; continue still goes through Next(), so the loop
      // moves on.
      if (table->FieldByName("ImpCodice").AsInteger() != code) continue;
      // ImpCodice is left out because it is the one field that differs after a copy; without it
      // the rows of two plants can be compared directly.
      std::vector<TValue> row;
      for (int i = 0; i < table->FieldCount(); ++i)
        if (table->Fields(i).FieldName() != "ImpCodice") row.push_back(table->Fields(i).Value());
      rows.push_back(row);
    }
    return rows;
  }

  // Dumps the rows of plant `from` and inserts them again under `to`.
  void CopyThroughText(const std::string& tableName, int from, int to) {
    auto table = Open(tableName);
    // The range applies to the index fields, so the index is chosen first. The same value as lower
    // and upper bound leaves just the rows of plant `from`.
    table->SetIndexFieldNames("ImpCodice");
    table->SetRange({TValue(from)}, {TValue(from)});
    std::string text, error;
    // A failed ASSERT leaves only this helper. The calling test goes on, and its comparison of the
    // rows then fails as well.
    ASSERT_TRUE(DumpTableRows(*table, "ImpCodice", kPlaceholder, kSeparator, text, &error)) << error;
    // Closed before the same table is written to by the insertions below.
    table->Close();
    int number = 0;
    for (const std::string& statement : SplitSqlStatements(text, kSeparator)) {
      TSqlInsert insert;
      // Counted up before use, so the first statement is number 1 in an error text.
      ASSERT_TRUE(ParseInsertStatement(statement, ++number, kPlaceholder, insert, error)) << error;
      // The new code is passed as text and takes the place of each placeholder, which is how the
      // copy gets its other plant.
      ASSERT_TRUE(InsertSqlRow(*db_, insert, std::to_string(to), error)) << error;
    }
  }

  fs::path folder_;
  std::string name_;
  std::unique_ptr<TDatabase> db_;
};

TEST_F(SqlDumpDatabase, WritesTheExportStatementOfARow) {
  // Leaves out Memo and Required, so the expected texts also show how an unset field (NULL) and a
  // column default ("V") are written.
  db_->ExecuteDirect(
      "INSERT INTO Kinds (ImpCodice, Txt, Flag, Num, Stamp, Pic) VALUES "
      "(3, 'a\"b', 1, 2.5, '2008-03-15 00:00:00', x'18FE'), (3, NULL, 0, -0.1, '1899-12-30 09:05:07', NULL)");
  auto table = Open("Kinds.db");
  // All columns appear in table order. A stamp at midnight is written as a date alone, which
  // ReadSqlDateTime reads back with 00:00:00.
  EXPECT_EQ(BuildInsertStatement(*table, "ImpCodice", kPlaceholder),
            "INSERT INTO \"Kinds.db\" (\r\n ImpCodice, Txt, Memo, Flag, Num, Stamp, Pic, Required\r\n) "
            "VALUES (\r\n " +
                kPlaceholder + ", \"a\\\"b\", NULL, True, 2.5, \"03.15.2008\", X'18FE', \"V\"\r\n)");
  table->Next();
  // The second row has a time, so date and time are both written, and here the date is day zero.
  // -0.1 appears in its short form, not with the digits of its binary value.
  EXPECT_EQ(BuildInsertStatement(*table, "ImpCodice", kPlaceholder),
            "INSERT INTO \"Kinds.db\" (\r\n ImpCodice, Txt, Memo, Flag, Num, Stamp, Pic, Required\r\n) "
            "VALUES (\r\n " +
                kPlaceholder + ", NULL, NULL, False, -0.1, \"12.30.1899 09:05:07\", NULL, \"V\"\r\n)");
  // The key is matched by its exact name.
  EXPECT_NE(BuildInsertStatement(*table, "impcodice", kPlaceholder).find("VALUES (\r\n 3, "),
            std::string::npos);
}

TEST_F(SqlDumpDatabase, EveryFieldKindReadsBackByteForByte) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  struct Row {
    TValue txt, memo, flag, num, stamp, pic;
  };
  // Values picked to break a careless round trip: a text that contains the placeholder must not
  // receive the plant code, and the separator without its first \r\n must not cut the statement.
  // 1.0 / 3.0 needs all its digits, 1e300 needs an exponent, and -5e-324 is the smallest magnitude
  // a double can hold. Text ending in a backslash and a blob of one zero byte test the two literal
  // forms.
  const std::vector<Row> rows = {
      {TValue("Rossi " + kDeviceBytes), TValue("line 1\r\nline 2, (x) \"q\" \\"), TValue(true), TValue(0.1),
       TValue("2008-03-15 09:05:07"), TValue(every)},
      {TValue("ends with \\"), TValue("\"\""), TValue(false), TValue(-1234567.890123456789),
       TValue("2008-03-15 00:00:00"), TValue(std::string(1, '\0'))},
      {TValue("%%%%%_ImpCodice_%%%%% stays"), TValue(kSeparator.substr(2)), TValue(), TValue(1e300),
       TValue("1899-12-30 23:59:59"), TValue()},
      {TValue(), TValue(), TValue(), TValue(1.0 / 3.0), TValue(), TValue(kDeviceBytes)},
      {TValue(), TValue(), TValue(), TValue(-5e-324), TValue(), TValue()},
  };
  {
    // The inner block closes this table before CopyThroughText opens it again.
    auto table = Open("Kinds");
    for (const Row& row : rows) {
      table->Append();
      table->FieldByName("ImpCodice").SetAsInteger(5);
      table->FieldByName("Txt").SetValue(row.txt);
      table->FieldByName("Memo").SetValue(row.memo);
      table->FieldByName("Flag").SetValue(row.flag);
      table->FieldByName("Num").SetValue(row.num);
      table->FieldByName("Stamp").SetValue(row.stamp);
      table->FieldByName("Pic").SetValue(row.pic);
      table->Post();
    }
  }
  // The text must not depend on the decimal separator of the locale.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // Locale names differ between systems, so the loop stops at the first name that is installed.
  // All four use a decimal comma; written with it, 0.1 would become 0,1 and count as two values.
  for (const char* comma : {"de_DE.UTF-8", "it_IT.UTF-8", "de_DE", "it_IT"})
    if (std::setlocale(LC_ALL, comma)) break;
  CopyThroughText("Kinds", 5, 17);
  // The locale belongs to the whole process, so it is put back before the results are compared and
  // before other tests run.
  std::setlocale(LC_ALL, saved.c_str());

  EXPECT_EQ(Rows("Kinds", 17), Rows("Kinds", 5));
  // Two empty lists would be equal too, so the number of rows is checked as well.
  EXPECT_EQ(Rows("Kinds", 17).size(), rows.size());
}

TEST_F(SqlDumpDatabase, DeliveredTablesReadBackWithPicturesAndDeviceBytes) {
  // The PNG signature followed by a zero byte, a quote (0x22), a backslash (0x5C) and 0xFF: bytes
  // that would end or change a quoted text but mean nothing special in a hex blob.
  const std::string picture = Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x22, 0x5C, 0xFF});
  {
    auto testi = Open("Testi.db");
    testi->Append();
    testi->FieldByName("ImpCodice").SetAsInteger(4);
    testi->FieldByName("DspNeuronId").SetAsString("04A1B7C3D9E2");
    testi->FieldByName("TstTipo").SetAsInteger(1);
    testi->FieldByName("TstPagina").SetAsInteger(2);
    testi->FieldByName("FntCodice").SetAsInteger(0);
    testi->FieldByName("TstMessaggioLinea1").SetAsString("Up " + std::string(1, '\x18') + " down \x19");
    // The length counts five bytes: three from the upper half of the code page, then a quote and a
    // backslash at the very end.
    testi->FieldByName("TstMessaggioLinea2").SetAsString(std::string("\xFE\x80\x9F\"\\", 5));
    testi->FieldByName("TstStato").SetAsString("X");
    testi->FieldByName("TstImmagine").SetValue(TValue(picture));
    testi->Post();
    auto impianti = Open("Impianti.db");
    impianti->Append();
    impianti->FieldByName("ImpCodice").SetAsInteger(4);
    // 0xE8 alone is not valid UTF-8, so this field shows that the text passes as plain bytes.
    impianti->FieldByName("ImpDescrizione").SetAsString("Via \"Roma\" \xE8");
    impianti->FieldByName("ImpStato").SetAsString("V");
    impianti->FieldByName("ImpPassword").SetAsString("98076");
    impianti->Post();
  }
  CopyThroughText("Testi.db", 4, 9);
  CopyThroughText("Impianti.db", 4, 9);
  EXPECT_EQ(Rows("Testi", 9), Rows("Testi", 4));
  EXPECT_EQ(Rows("Impianti", 9), Rows("Impianti", 4));
  // Shows that the comparison above was made on a real row and not on two empty lists.
  ASSERT_EQ(Rows("Testi", 9).size(), 1u);
}

TEST_F(SqlDumpDatabase, DumpKeepsTheCurrentRowAndAnEmptyTableAddsNothing) {
  db_->ExecuteDirect("INSERT INTO Kinds (ImpCodice, Txt) VALUES (1, 'a'), (1, 'b'), (1, 'c')");
  auto table = Open("Kinds");
  // Moves to row b, because a dump that simply went back to the first row would pass unnoticed
  // from row a.
  table->Next();
  std::string text = "before";
  ASSERT_TRUE(DumpTableRows(*table, "ImpCodice", kPlaceholder, kSeparator, text));
  // The dump goes through all three rows and then returns to the one it started from.
  EXPECT_EQ(table->FieldByName("Txt").AsString(), "b");
  EXPECT_EQ(SplitSqlStatements(text, kSeparator).size(), 3u);
  // The dump adds to the text it is given and does not replace it. The table was opened as
  // "Kinds", so the name has no .db here.
  EXPECT_EQ(text.rfind("beforeINSERT INTO \"Kinds\"", 0), 0u);

  // A table without rows is no error: the result is true and the text stays as it was.
  auto empty = Open("Dispositivi.db");
  std::string nothing;
  EXPECT_TRUE(DumpTableRows(*empty, "ImpCodice", kPlaceholder, kSeparator, nothing));
  EXPECT_EQ(nothing, "");
}

TEST_F(SqlDumpDatabase, ATableThatCannotBeWrittenFailsNamingIt) {
  struct Case {
    std::string row;  // the values of ImpCodice, Txt, Num
    const char* fault;
  };
  // SQLite reads 9e999 as infinity, for which the archive has no literal. The second row holds the
  // whole separator, so splitting the dump would end the statement inside the text.
  const std::vector<Case> cases = {
      {"(1, 'x', 9e999)", "Num"},                       // a number that is not finite
      {"(1, 'x" + kSeparator + "y', 0)", "separator"},  // would cut its statement in two
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    db_->ExecuteDirect("DELETE FROM Kinds");
    // The first row can be written and only the second fails, so a dump that appended row by row
    // would already have changed the text.
    db_->ExecuteDirect("INSERT INTO Kinds (ImpCodice, Txt, Num) VALUES (1, 'fine', 0), " + c.row);
    auto table = Open("Kinds.db");
    std::string text = "kept", error;
    EXPECT_FALSE(DumpTableRows(*table, "ImpCodice", kPlaceholder, kSeparator, text, &error));
    // The text is all or nothing: the good first row is not left in it.
    EXPECT_EQ(text, "kept");
    EXPECT_NE(error.find("Kinds.db"), std::string::npos) << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    // The cursor returns to its starting row after a failure too.
    EXPECT_EQ(table->FieldByName("Txt").AsString(), "fine");
  }
}

TEST_F(SqlDumpDatabase, InsertBindsThePlantCodeForEveryPlaceholder) {
  std::string error;
  // Table and column names match without regard to case: KINDS.DB and num reach Kinds and Num.
  ASSERT_TRUE(ExecuteStatement(*db_,
                               "INSERT INTO \"KINDS.DB\" (ImpCodice, num, Txt) VALUES (" + kPlaceholder +
                                   ", " + kPlaceholder + ", \"" + kPlaceholder + "\")",
                               kPlaceholder, "17", &error))
      << error;
  // The two bare placeholders became 17, in the key as well as in Num; the one between quotes is
  // ordinary text and is stored unchanged.
  EXPECT_EQ(
      Count("SELECT COUNT(*) FROM Kinds WHERE ImpCodice = 17 AND Num = 17 AND Txt = '" + kPlaceholder + "'"),
      1);
  // Texts longer than their field are cut to its width, as on every post.
  ASSERT_TRUE(ExecuteStatement(
      *db_, "INSERT INTO Kinds (ImpCodice, Txt) VALUES (2, \"" + std::string(50, 'w') + "\")", kPlaceholder,
      "17", &error))
      << error;
  // Txt is TEXT(40), so 40 of the 50 letters remain.
  EXPECT_EQ(Count("SELECT LENGTH(Txt) FROM Kinds WHERE ImpCodice = 2"), 40);
}

TEST_F(SqlDumpDatabase, InsertRefusesRowsThatDoNotFitAndWritesNothing) {
  // Most of these pass the parser and fail only against the schema or the field: a hex blob does
  // not go into a text field, and "31.12.2008" is no date because 31 is read as the month. The NOT
  // NULL case is checked by the rule of the column.
  const std::vector<BadCase> cases = {
      {"INSERT INTO \"Nowhere.db\" (ImpCodice) VALUES (1)", "no table Nowhere"},
      {"INSERT INTO sqlite_master (name) VALUES (\"x\")", "not a table name"},
      {"INSERT INTO \"Kinds.db\" (ImpCodice, Colour) VALUES (1, 2)", "no column Colour"},
      {"INSERT INTO \"Kinds.db\" (ImpCodice, Num) VALUES (1, \"abc\")", "Num"},
      {"INSERT INTO \"Kinds.db\" (ImpCodice, Txt) VALUES (1, X'41')", "Txt"},
      {"INSERT INTO \"Kinds.db\" (ImpCodice, Stamp) VALUES (1, \"31.12.2008\")", "Stamp"},
      {"INSERT INTO \"Kinds.db\" (ImpCodice, ImpCodice) VALUES (1, 1)", "given twice"},
      {"INSERT INTO \"Kinds.db\" (ImpCodice, Required) VALUES (1, NULL)", "NOT NULL"},
      {"DELETE FROM Kinds", "not an INSERT"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.statement);
    std::string error;
    EXPECT_FALSE(ExecuteStatement(*db_, c.statement, kPlaceholder, "1", &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // One count after all the cases is enough, since a row left by one of them would still be there.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Kinds"), 0);
  // sqlite_master is the schema table of SQLite itself, so it is checked apart from Kinds.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'x'"), 0);

  // An error of a numbered statement names the statement.
  TSqlInsert insert;
  std::string error;
  // The parser does not know the schema and accepts the column Colour; only InsertSqlRow finds
  // that Kinds has no such column.
  ASSERT_TRUE(
      ParseInsertStatement("INSERT INTO \"Kinds.db\" (Colour) VALUES (1)", 31, kPlaceholder, insert, error));
  EXPECT_FALSE(InsertSqlRow(*db_, insert, "1", error));
  // The 31 given to the parser travels in insert.Number, which lets the insertion name the
  // statement although it never sees its text.
  EXPECT_EQ(error.rfind("Statement 31: ", 0), 0u) << error;
}

}  // namespace
