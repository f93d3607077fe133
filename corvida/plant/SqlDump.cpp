// The SQL text of project archives: writer, parser and bound insertion.
#include "corvida/plant/SqlDump.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>

namespace {

// These four characters are the whole blank set, shared by the tokenizer and IsBlankStatement, so
// both agree on what counts as empty text.
bool IsBlankChar(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
// These end a bare token in read_token. A double quote is not among them, so a quote inside a bare
// word stays part of that word.
bool IsDelimiter(char c) { return IsBlankChar(c) || c == '(' || c == ')' || c == ','; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Folds ASCII letters only and ignores the locale, so bytes of UTF-8 text pass through unchanged
// and compare byte for byte.
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(const std::string& text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

// Both strings must run out together, so neither "VALUE" nor "VALUESX" matches "VALUES".
bool SameWord(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return i == a.size() && !b[i];
}

// A token as a message shows it: cut to 40 bytes, control bytes as "?".
std::string ShowToken(const std::string& token) {
  constexpr std::size_t kLimit = 40;
  std::string shown = token.substr(0, kLimit);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (token.size() > kLimit) shown += "...";
  return "\"" + shown + "\"";
}

// The number 0 means the statement has no position worth reporting, as in ExecuteStatement, and
// yields no prefix.
std::string StatementPrefix(int number) {
  return number > 0 ? "Statement " + std::to_string(number) + ": " : std::string();
}

// Whether `name` is made of letters, digits and "_" and does not start with a
// digit.
bool IsPlainName(const std::string& name) {
  // The empty name is refused here, which is what catches a quoted empty name that UnquoteName
  // lets through.
  if (name.empty() || IsDigit(name[0])) return false;
  for (char c : name)
    if (!IsLetter(c) && !IsDigit(c) && c != '_') return false;
  return true;
}

// A name token as written, bare or between double quotes (without escapes).
bool UnquoteName(const std::string& token, std::string& name) {
  if (!token.empty() && token[0] == '"') {
    if (token.size() < 2 || token.back() != '"') return false;
    name = token.substr(1, token.size() - 2);
    return name.find_first_of("\"\\") == std::string::npos;
  }
  name = token;
  return true;
}

// The text between the quotes of a quoted token, escapes resolved. False when
// the token is not one quoted text.
bool DecodeQuoted(const std::string& token, std::string& text) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return false;
  // Index of the closing quote. The loop stays below it, and a two-character escape must fit below
  // it too.
  const std::size_t end = token.size() - 1;
  text.clear();
  text.reserve(end);
  for (std::size_t i = 1; i < end;) {
    const char c = token[i];
    if (c == '\\') {
      if (i + 1 >= end) return false;  // the closing quote would be escaped
      const char next = token[i + 1];
      if (next == '\\' || next == '"') {
        text += next;
        i += 2;
      } else {
        text += c;  // older archives: a backslash before anything else is itself
        ++i;
      }
    } else if (c == '"') {
      // A lone quote inside the token would mean the text ended earlier, so only a doubled one is
      // accepted.
      if (i + 1 >= end || token[i + 1] != '"') return false;
      text += '"';
      i += 2;
    } else {
      text += c;
      ++i;
    }
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes X'...' with an even number of hex digits in either case. X'4F0a' gives the two bytes 0x4F
// and 0x0A, and X'' succeeds with no bytes.
bool DecodeBlob(const std::string& token, std::string& bytes) {
  if (token.size() < 3 || (token[0] != 'X' && token[0] != 'x') || token[1] != '\'' || token.back() != '\'')
    return false;
  const std::size_t first = 2, last = token.size() - 1;
  if ((last - first) % 2 != 0) return false;
  bytes.clear();
  bytes.reserve((last - first) / 2);
  for (std::size_t i = first; i < last; i += 2) {
    const int high = HexDigit(token[i]), low = HexDigit(token[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

// Whether `token` is [+-]digits[.digits][(e|E)[+-]digits] with at least one
// digit in the mantissa; `integral` when it has neither "." nor exponent.
bool IsNumberToken(const std::string& token, bool& integral) {
  // A single pass from left to right; the token is a number only if the scan ends exactly at its
  // last character. "-.5" and "1." pass, while "." and "1e" fail for want of digits.
  std::size_t i = 0;
  const std::size_t n = token.size();
  if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && IsDigit(token[i])) ++i, ++digits;
  // Decides which conversion ParseSqlLiteral uses: "10" stays an integer, while "10.0" and "1e1"
  // are read as floating point.
  integral = true;
  if (i < n && token[i] == '.') {
    integral = false;
    ++i;
    while (i < n && IsDigit(token[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    integral = false;
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < n && IsDigit(token[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == n;
}

std::string NumberLiteral(double value) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double and
  // always uses "." whatever the locale. A whole value such as 5.0 comes out as "5", which the
  // parser then takes for an integer literal.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) throw ESqlDumpError("a number cannot be written");
  return std::string(buffer, end);
}

// Takes exactly `count` digits at a fixed offset and keeps them as text, leading zeros included,
// because ReadSqlDateTime pastes them into another date string.
bool ReadDigits(const std::string& text, std::size_t at, std::size_t count, std::string& out) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (!IsDigit(text[i])) return false;
  out = text.substr(at, count);
  return true;
}

// Quotes an identifier for SQLite, where an inner quote is doubled: a"b becomes "a""b". This
// differs from QuoteSqlText, whose backslash escapes belong to the archive text and are not SQLite
// syntax.
std::string QuoteName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string FieldDescription(const TField& field) { return "field " + field.FieldName(); }

}  // namespace

// ---------------------------------------------------------------------------
// Writer

std::string QuoteSqlText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string BlobToSqlText(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Two digits for each byte plus three characters for X and the two quotes.
  out.reserve(bytes.size() * 2 + 3);
  out += "X'";
  for (char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and the shift would index before
    // kHex; the cast keeps both indexes within 0 to 15.
    const unsigned char b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  out += '\'';
  return out;
}

// Writes one value in a form ParseSqlLiteral reads back, choosing the form from the field's kind
// and not from what the value happens to hold. A value that does not convert to that kind throws
// ESqlDumpError, which DumpTableRows turns into its error text.
std::string FieldToSqlText(const TField& field) {
  if (field.IsNull()) return "NULL";
  const TValue value = field.Value();
  switch (field.Kind()) {
    case TFieldKind::Integer: {
      std::int64_t i = 0;
      if (!ValueToInteger(value, i)) throw ESqlDumpError(FieldDescription(field) + " holds no integer");
      return std::to_string(i);
    }
    case TFieldKind::Truth: {
      bool b = false;
      if (!ValueToBoolean(value, b)) throw ESqlDumpError(FieldDescription(field) + " holds no truth value");
      return b ? "True" : "False";
    }
    case TFieldKind::Number: {
      double d = 0;
      // Infinity and NaN have no form that IsNumberToken accepts, so they are stopped at writing
      // time instead of failing on import.
      if (!ValueToNumber(value, d) || !std::isfinite(d))
        throw ESqlDumpError(FieldDescription(field) + " holds no finite number");
      return NumberLiteral(d);
    }
    case TFieldKind::Text:
      return QuoteSqlText(value.IsText() ? value.Text() : ValueToText(value, TFieldKind::Text));
    case TFieldKind::Timestamp: {
      TDateTime t = 0;
      if (!ValueToDateTime(value, t) || !std::isfinite(t))
        throw ESqlDumpError(FieldDescription(field) + " holds no date");
      int y, mo, d, h, mi, s;
      DecodeDateTime(t, y, mo, d, h, mi, s);
      // ReadSqlDateTime works with fixed offsets and a year of exactly four digits, so a year
      // outside 1 to 9999 could not be read back.
      if (y < 1 || y > 9999) throw ESqlDumpError(FieldDescription(field) + " holds a date out of range");
      char buffer[40];
      // Midnight is written as the date alone. The reader fills in 00:00:00, so the value is the
      // same after a round trip. The order is month, day, year: 15 March 2024 becomes
      // "03.15.2024".
      if (h == 0 && mi == 0 && s == 0)
        std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", mo, d, y);
      else
        std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:%02d:%02d", mo, d, y, h, mi, s);
      return QuoteSqlText(buffer);
    }
    case TFieldKind::Blob:
      return BlobToSqlText(value.IsText() ? value.Text() : ValueToText(value, TFieldKind::Blob));
  }
  throw ESqlDumpError(FieldDescription(field) + " has a kind that cannot be written");
}

// Describes the row the table cursor stands on. Names and values are built in the same loop
// because the parser pairs them by position alone. The key field gets the placeholder instead of
// its own value, so the importer can supply a new key through `codeText`.
std::string BuildInsertStatement(TTable& table, const std::string& keyField, const std::string& placeholder) {
  std::string names, values;
  const int count = table.FieldCount();
  for (int i = 0; i < count; ++i) {
    const TField& field = table.Fields(i);
    const char* lead = i == 0 ? " " : ", ";
    names += lead;
    names += field.FieldName();
    values += lead;
    values += field.FieldName() == keyField ? placeholder : FieldToSqlText(field);
  }
  return "INSERT INTO \"" + table.TableName() + "\" (\r\n" + names + "\r\n) VALUES (\r\n" + values + "\r\n)";
}

// Moves the table's cursor over the rows and then puts it back where it was. A failure leaves
// `statements` untouched, since rows collect in a local text that is appended only after the whole
// table has succeeded.
bool DumpTableRows(TTable& table, const std::string& keyField, const std::string& placeholder,
                   const std::string& separator, std::string& statements, std::string* error) {
  std::string text;
  std::string fault;
  bool failed = false;
  TBookmark mark;
  try {
    mark = table.GetBookmark();
    for (table.First(); !table.Eof(); table.Next()) {
      std::string statement = BuildInsertStatement(table, keyField, placeholder);
      // The importer splits at the separator: a value holding it would cut
      // its statement in two.
      if (!separator.empty() && statement.find(separator) != std::string::npos)
        throw ESqlDumpError("a value holds the statement separator");
      text += statement;
      // The separator follows every statement, the last one included, so dumps of several tables
      // can be appended one after another. SplitSqlStatements makes no extra piece from the final
      // separator.
      text += separator;
    }
  } catch (const std::exception& e) {
    failed = true;
    fault = e.what();
  }
  // Runs after success and failure alike, and has its own try block so that a failed jump back
  // does not replace the result of the dump.
  try {
    if (mark.Valid) table.GotoBookmark(mark);
  } catch (const std::exception&) {
    // The row was there a moment ago; staying at the end is all that is left.
  }
  if (failed) {
    if (error) *error = "Table " + table.TableName() + " cannot be written: " + fault;
    return false;
  }
  statements += text;
  return true;
}

// ---------------------------------------------------------------------------
// Parser

std::string sql_parser_t::read_token(const std::string& statement, std::size_t& position) {
  const std::size_t n = statement.size();
  std::size_t i = std::min(position, n);
  while (i < n && IsBlankChar(statement[i])) ++i;
  if (i >= n) {
    position = n;
    return {};
  }
  const std::size_t start = i;
  const char c = statement[i];
  if (c == '"') {
    for (++i; i < n;) {
      if (statement[i] == '\\') {
        // Skips the escaped character unseen, so an escaped quote does not close the text. At the
        // end of the statement this can step past n, which simply ends the loop and reports the
        // text as not closed.
        i += 2;
      } else if (statement[i] == '"') {
        // A doubled quote belongs to the text, so one character of lookahead is needed before a
        // quote counts as the closing one.
        if (i + 1 < n && statement[i + 1] == '"') {
          i += 2;
        } else {
          position = i + 1;
          return statement.substr(start, position - start);
        }
      } else {
        ++i;
      }
    }
    // The first error is kept, since later ones would only be consequences of it.
    if (error_.empty()) error_ = "a quoted text is not closed";
    position = n;
    return {};
  }
  if (c == '(' || c == ')' || c == ',') {
    position = i + 1;
    return std::string(1, c);
  }
  while (i < n && !IsDelimiter(statement[i])) ++i;
  position = i;
  return statement.substr(start, i - start);
}

// Reads up to and including the closing parenthesis; the caller has already consumed the opening
// one. At the top of the loop `token` is always the start of an element, so (a,,b) and (a,) are
// both reported as a missing element. Nested parentheses are refused, which rules out expressions
// and function calls as values.
bool sql_parser_t::read_list(const std::string& statement, std::size_t& position,
                             std::vector<std::string>& list) {
  auto fail = [this](const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
  };
  std::string token = read_token(statement, position);
  for (;;) {
    // Must come before the test for an empty token, because read_token also returns an empty token
    // after an error.
    if (!error_.empty()) return false;
    if (token.empty()) return fail("the statement ends inside a list");
    if (token == ")" && list.empty()) return fail("a list is empty");
    if (token == "(" || token == ")" || token == ",")
      return fail("a list element is missing before " + ShowToken(token));
    // The token is moved away and assigned again on the next line, so later messages take the
    // element from list.back().
    list.push_back(std::move(token));
    token = read_token(statement, position);
    if (!error_.empty()) return false;
    if (token == ")") return true;
    if (token.empty()) return fail("the statement ends inside a list");
    if (token != ",")
      return fail("\",\" or \")\" expected after " + ShowToken(list.back()) + ", found " + ShowToken(token));
    token = read_token(statement, position);
  }
}

// Splits a statement into the tokens before the first parenthesis, the column list and the value
// list, all still as written. It checks only this shape; ParseInsertStatement judges the words and
// names. All results are cleared first, so one parser can be used for several statements.
bool sql_parser_t::parse(const std::string& statement) {
  head.clear();
  columns.clear();
  values.clear();
  error_.clear();
  auto fail = [this](const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
  };
  std::size_t position = 0;
  for (;;) {
    std::string token = read_token(statement, position);
    if (!error_.empty()) return false;
    if (token.empty())
      return fail(head.empty() ? "the statement is empty" : "the statement has no column list");
    if (token == "(") break;
    // Any token except an opening parenthesis lands here, even a stray comma. ParseInsertStatement
    // catches such cases by requiring exactly three head tokens.
    head.push_back(std::move(token));
  }
  if (!read_list(statement, position, columns)) return false;
  std::string token = read_token(statement, position);
  if (!error_.empty()) return false;
  if (!SameWord(token, "VALUES"))
    return fail(token.empty() ? "the statement ends after the column list"
                              : "VALUES expected after the column list, found " + ShowToken(token));
  token = read_token(statement, position);
  if (!error_.empty()) return false;
  if (token != "(")
    return fail(token.empty() ? "the statement ends after VALUES"
                              : "\"(\" expected after VALUES, found " + ShowToken(token));
  if (!read_list(statement, position, values)) return false;
  token = read_token(statement, position);
  if (!error_.empty()) return false;
  if (!token.empty()) return fail("unexpected text after the value list: " + ShowToken(token));
  return true;
}

// Classifies one raw token. A false result leaves the literal as Null with the token kept, so
// callers must check the result before trusting Kind.
bool ParseSqlLiteral(const std::string& token, const std::string& placeholder, TSqlLiteral& literal) {
  literal.Token = token;
  literal.Value = TValue();
  literal.Kind = TSqlLiteralKind::Null;
  if (token.empty()) return false;
  // Tested first and against the raw token, so the placeholder wins over any other reading of the
  // same characters. A quoted text that merely contains it remains text.
  if (!placeholder.empty() && token == placeholder) {
    literal.Kind = TSqlLiteralKind::Placeholder;
    return true;
  }
  if (token[0] == '"') {
    std::string text;
    if (!DecodeQuoted(token, text)) return false;
    literal.Kind = TSqlLiteralKind::Text;
    literal.Value = TValue(std::move(text));
    return true;
  }
  if (SameWord(token, "NULL")) return true;
  if (SameWord(token, "TRUE") || SameWord(token, "FALSE")) {
    literal.Kind = TSqlLiteralKind::Truth;
    literal.Value = TValue(SameWord(token, "TRUE"));
    return true;
  }
  // No other accepted literal starts with X, so a failed blob decode settles the matter and the
  // number test is not tried.
  if (token[0] == 'X' || token[0] == 'x') {
    std::string bytes;
    if (!DecodeBlob(token, bytes)) return false;
    literal.Kind = TSqlLiteralKind::Blob;
    literal.Value = TValue(std::move(bytes));
    return true;
  }
  bool integral = false;
  if (!IsNumberToken(token, integral)) return false;
  // std::from_chars accepts a leading minus but not a plus, so the plus, already checked by
  // IsNumberToken, is stepped over.
  const char* first = token.data() + (token[0] == '+' ? 1 : 0);
  const char* last = token.data() + token.size();
  if (integral) {
    long long i = 0;
    auto [ptr, ec] = std::from_chars(first, last, i);
    // An integer beyond 64 bits is refused rather than rounded into a double: 9223372036854775807
    // passes, 9223372036854775808 does not.
    if (ec != std::errc() || ptr != last) return false;
    literal.Kind = TSqlLiteralKind::Integer;
    literal.Value = TValue(i);
    return true;
  }
  double d = 0;
  auto [ptr, ec] = std::from_chars(first, last, d, std::chars_format::general);
  if (ec != std::errc() || ptr != last || !std::isfinite(d)) return false;
  literal.Kind = TSqlLiteralKind::Number;
  literal.Value = TValue(d);
  return true;
}

// Accepts three layouts, told apart by position and length: year first with "-" at index 4, a time
// of 8 characters, and MM.DD.YYYY with an optional time. The last two are rearranged into
// year-first text, so TextToDateTime does the conversion in every case. "03.15.2024 08:30" becomes
// "2024-03-15 08:30:00".
bool ReadSqlDateTime(const std::string& text, TDateTime& value) {
  std::string month, day, year, hour = "00", minute = "00", second = "00";
  const std::size_t n = text.size();
  // This test has to precede the length checks, since a year-first date can be 10 or 19 characters
  // long as well.
  if (n >= 5 && text[4] == '-') return TextToDateTime(text, value);
  if (n == 8) {
    // A time alone.
    if (!ReadDigits(text, 0, 2, hour) || text[2] != ':' || !ReadDigits(text, 3, 2, minute) ||
        text[5] != ':' || !ReadDigits(text, 6, 2, second))
      return false;
    // A time needs some date to stand on, and 1899-12-30 is day zero of TDateTime, so the value is
    // just the fraction of the day.
    return TextToDateTime("1899-12-30 " + hour + ":" + minute + ":" + second, value);
  }
  // The lengths are those of a date alone, a date with HH:MM and a date with HH:MM:SS. They also
  // guarantee that the fixed indexes used below exist.
  if (n != 10 && n != 16 && n != 19) return false;
  if (!ReadDigits(text, 0, 2, month) || text[2] != '.' || !ReadDigits(text, 3, 2, day) || text[5] != '.' ||
      !ReadDigits(text, 6, 4, year))
    return false;
  if (n > 10) {
    if (text[10] != ' ' || !ReadDigits(text, 11, 2, hour) || text[13] != ':' ||
        !ReadDigits(text, 14, 2, minute))
      return false;
    if (n == 19 && (text[16] != ':' || !ReadDigits(text, 17, 2, second))) return false;
  }
  if (year == "0000") return false;
  return TextToDateTime(year + "-" + month + "-" + day + " " + hour + ":" + minute + ":" + second, value);
}

// Turns statement text into a checked TSqlInsert without touching the database; whether the table
// and columns exist is settled later by TSqlRowWriter::Find. On failure `insert` may be partly
// filled and `error` says why.
bool ParseInsertStatement(const std::string& statement, int number, const std::string& placeholder,
                          TSqlInsert& insert, std::string& error) {
  insert = TSqlInsert();
  insert.Number = number;
  const std::string prefix = StatementPrefix(number);
  auto fail = [&](const std::string& why) {
    error = prefix + why;
    return false;
  };
  sql_parser_t parser;
  // The result is held back for a moment: "DELETE FROM T" fails to parse for lack of a column
  // list, but the parser's head already shows that it is no INSERT.
  const bool parsed = parser.parse(statement);
  // Say first what kind of statement it is: that is what matters to the reader.
  if (!parser.head.empty() && !SameWord(parser.head[0], "INSERT"))
    return fail("not an INSERT statement (it begins with " + ShowToken(parser.head[0]) + ")");
  if (!parsed) return fail(parser.error());
  const auto& head = parser.head;
  if (head.empty()) return fail("not an INSERT statement");
  if (head.size() < 2 || !SameWord(head[1], "INTO")) return fail("INTO expected after INSERT");
  if (head.size() != 3) return fail("one table name expected after INSERT INTO");
  insert.TableToken = head[2];
  std::string name;
  if (!UnquoteName(head[2], name)) return fail("not a table name: " + ShowToken(head[2]));
  insert.Table = TDatabase::NormalizeTableName(name);
  // Checked after normalization, because that is the name later looked up in the database.
  if (!IsPlainName(insert.Table)) return fail("not a table name: " + ShowToken(head[2]));

  if (parser.columns.size() != parser.values.size())
    return fail(std::to_string(parser.columns.size()) + " columns but " +
                std::to_string(parser.values.size()) + " values");
  std::set<std::string> seen;
  insert.Columns.reserve(parser.columns.size());
  for (const std::string& token : parser.columns) {
    std::string column;
    if (!UnquoteName(token, column) || !IsPlainName(column))
      return fail("not a column name: " + ShowToken(token));
    // Compared in upper case, so "Id" and "ID" count as the same column, in line with SameName in
    // Find.
    if (!seen.insert(Upper(column)).second) return fail("the column " + column + " is given twice");
    insert.Columns.push_back(std::move(column));
  }
  insert.Values.resize(parser.values.size());
  for (std::size_t i = 0; i < parser.values.size(); ++i)
    if (!ParseSqlLiteral(parser.values[i], placeholder, insert.Values[i]))
      return fail("the value of column " + insert.Columns[i] +
                  " is not a literal: " + ShowToken(parser.values[i]));
  return true;
}

// Cuts at every occurrence of the separator without regard to quotes, which is why DumpTableRows
// refuses values that contain it. With ";" the text "A;B;" gives "A" and "B", while "A;;B" gives
// an empty piece in the middle. An empty separator means the whole text is one statement.
std::vector<std::string> SplitSqlStatements(const std::string& text, const std::string& separator) {
  std::vector<std::string> statements;
  if (separator.empty()) {
    if (!text.empty()) statements.push_back(text);
    return statements;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t found = text.find(separator, start);
    if (found == std::string::npos) {
      statements.push_back(text.substr(start));
      break;
    }
    statements.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  return statements;
}

bool IsBlankStatement(std::string_view statement) {
  for (char c : statement)
    if (!IsBlankChar(c)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Insertion

bool SqlLiteralToFieldValue(const TSqlLiteral& literal, const TFieldDef& field, const std::string& codeText,
                            TValue& value, std::string& error) {
  auto refuse = [&]() {
    error = "the value " + ShowToken(literal.Token) + " does not fit the " + FieldKindName(field.Kind) +
            " field " + field.Name;
    return false;
  };
  TValue source;
  switch (literal.Kind) {
    case TSqlLiteralKind::Null:
      value = TValue();
      return true;
    case TSqlLiteralKind::Placeholder:
      // The key code arrives as text and is converted like any other value, so it must fit the
      // field where the placeholder stands.
      source = TValue(codeText);
      break;
    case TSqlLiteralKind::Blob:
      if (field.Kind != TFieldKind::Blob) return refuse();
      // An empty blob is stored as null.
      value = literal.Value.Text().empty() ? TValue() : literal.Value;
      return true;
    case TSqlLiteralKind::Truth:
      // A text field receives the same words the writer uses for truth values; other kinds get the
      // truth value itself and leave its conversion to NormalizeValue.
      source =
          field.Kind == TFieldKind::Text ? TValue(literal.Value.Integer() ? "True" : "False") : literal.Value;
      break;
    case TSqlLiteralKind::Text:
      if (field.Kind == TFieldKind::Timestamp) {
        // An empty text in a timestamp field means no date, so it becomes null instead of being
        // refused as malformed.
        if (literal.Value.Text().empty()) {
          value = TValue();
          return true;
        }
        TDateTime t = 0;
        if (!ReadSqlDateTime(literal.Value.Text(), t)) return refuse();
        // Timestamps are handed on in the database's own text form, whichever of the accepted
        // layouts the archive used.
        value = TValue(DateTimeToText(t));
        return true;
      }
      source = literal.Value;
      break;
    case TSqlLiteralKind::Integer:
    case TSqlLiteralKind::Number:
      source = literal.Value;
      break;
  }
  if (!NormalizeValue(source, field.Kind, field.Size, value)) return refuse();
  return true;
}

// Everything worked out once for a table and column list and reused for each further row: the
// matched fields and the statement lease. Fields has one entry per column, in the order the
// columns were written, which is also the order of the bound parameters.
struct TSqlRowWriter::TTarget {
  std::string TableToken;            // as written, to tell a run of rows of one target
  std::vector<std::string> Columns;  // as written
  std::string Table;                 // as the database spells it
  std::vector<TFieldDef> Fields;     // the field of each column
  std::unique_ptr<TStatementLease> Lease;
};

TSqlRowWriter::TSqlRowWriter(TDatabase& database) : database_(database) {}

// Defined here because destroying the owned targets needs the complete TTarget, which only this
// source file has.
TSqlRowWriter::~TSqlRowWriter() = default;

// Returns the target for the insert's table and columns, building it on first use. The pointer
// stays owned by targets_. Failures are not cached, so a later row with the same columns is looked
// up again.
TSqlRowWriter::TTarget* TSqlRowWriter::Find(const TSqlInsert& insert, std::string& error) {
  const std::string prefix = StatementPrefix(insert.Number);
  auto fail = [&](const std::string& why) -> TTarget* {
    error = prefix + why;
    return nullptr;
  };
  // Rows of one table usually follow each other, so comparing with the previous target avoids
  // building the map key for each of them.
  if (last_ && last_->TableToken == insert.TableToken && last_->Columns == insert.Columns) return last_;
  // The key uses the names as written. Two spellings of one table, or the same columns in another
  // order, get separate targets, which keeps the parameter order right for each.
  std::string key = insert.TableToken;
  for (const std::string& column : insert.Columns) key += "\n" + column;
  auto found = targets_.find(key);
  if (found != targets_.end()) return last_ = found->second.get();

  // Tables whose names start with "sqlite_" are SQLite's internal ones and are refused in any
  // letter case. The name is checked here as well because a TSqlInsert need not come from
  // ParseInsertStatement.
  if (!IsPlainName(insert.Table) || SameWord(insert.Table.substr(0, 7), "SQLITE_"))
    return fail("not a table name: " + ShowToken(insert.Table));
  database_.Open();
  auto target = std::make_unique<TTarget>();
  target->TableToken = insert.TableToken;
  target->Columns = insert.Columns;
  target->Table = database_.ResolveTableName(insert.Table);
  if (target->Table.empty()) return fail("there is no table " + insert.Table + " in the database");
  const std::vector<TFieldDef>& fields = database_.GetTableFields(target->Table);
  std::vector<bool> used(fields.size(), false);
  std::string names, marks;
  for (std::size_t i = 0; i < insert.Columns.size(); ++i) {
    std::size_t f = 0;
    while (f < fields.size() && !SameName(fields[f].Name, insert.Columns[i])) ++f;
    if (f == fields.size()) return fail("table " + target->Table + " has no column " + insert.Columns[i]);
    if (used[f]) return fail("the column " + insert.Columns[i] + " is given twice");
    used[f] = true;
    target->Fields.push_back(fields[f]);
    // The statement uses the database's spelling of the column, not the one in the archive.
    names += (i ? ", " : "") + QuoteName(fields[f].Name);
    // Numbered parameters start at 1, so two columns give "?1, ?2", and Insert binds values_[i] to
    // i + 1.
    marks += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  target->Lease = std::make_unique<TStatementLease>(
      database_, "INSERT INTO " + QuoteName(target->Table) + " (" + names + ") VALUES (" + marks + ")");
  return last_ = (targets_[key] = std::move(target)).get();
}

// Converts all values before anything is bound, so a row that does not fit never reaches the
// statement. Between Prepare and Insert the caller can inspect the row through Table and Value.
bool TSqlRowWriter::Prepare(const TSqlInsert& insert, const std::string& codeText, std::string& error) {
  // Dropped first, so a failed Prepare cannot leave the previous row ready for Insert.
  current_ = nullptr;
  if (insert.Columns.empty() || insert.Columns.size() != insert.Values.size()) {
    error = StatementPrefix(insert.Number) + "the row of table " + insert.Table +
            " has no matching columns and values";
    return false;
  }
  try {
    TTarget* target = Find(insert, error);
    if (!target) return false;
    values_.resize(insert.Values.size());
    for (std::size_t i = 0; i < insert.Values.size(); ++i) {
      std::string why;
      if (!SqlLiteralToFieldValue(insert.Values[i], target->Fields[i], codeText, values_[i], why)) {
        error = StatementPrefix(insert.Number) + "table " + target->Table + ": " + why;
        return false;
      }
    }
    // Set only after every value has converted; a non-null current_ means values_ matches its
    // fields one for one.
    current_ = target;
    number_ = insert.Number;
    return true;
  } catch (const std::exception& e) {
    error = StatementPrefix(insert.Number) + e.what();
    return false;
  }
}

// Compares with the field name as the database spells it, including letter case. The pointer leads
// into values_, so it should not be kept across the next Prepare.
const TValue* TSqlRowWriter::Value(const char* column) const {
  if (!current_) return nullptr;
  for (std::size_t i = 0; i < current_->Fields.size(); ++i)
    if (current_->Fields[i].Name == column) return &values_[i];
  return nullptr;
}

const std::string& TSqlRowWriter::Table() const {
  // Gives the returned reference something lasting to refer to when no row is prepared.
  static const std::string none;
  return current_ ? current_->Table : none;
}

// Uses up the prepared row whether or not it succeeds, so each Insert needs its own Prepare.
bool TSqlRowWriter::Insert(std::string& error) {
  if (!current_) {
    error = StatementPrefix(number_) + "no row is prepared";
    return false;
  }
  TStatementLease& lease = *current_->Lease;
  bool done = true;
  try {
    for (std::size_t i = 0; i < values_.size(); ++i)
      lease.Bind(static_cast<int>(i + 1), values_[i], current_->Fields[i].Kind);
    lease.Step(("Inserting a row into table " + current_->Table).c_str());
  } catch (const std::exception& e) {
    // The message is copied before the reset below, which touches the same statement.
    error = StatementPrefix(number_) + e.what();
    done = false;
  }
  // Done after failures too, because the lease is reused for the next row: SQLite refuses to bind
  // to a statement that has been stepped and not reset. Resetting keeps the bindings, so they are
  // cleared separately.
  sqlite3_reset(lease.get());
  sqlite3_clear_bindings(lease.get());
  current_ = nullptr;
  return done;
}

// The writer lives for this one call, so the table lookup and statement lease are not shared
// between calls. For many rows, keep one TSqlRowWriter and call Prepare and Insert on it.
bool InsertSqlRow(TDatabase& database, const TSqlInsert& insert, const std::string& codeText,
                  std::string& error) {
  TSqlRowWriter writer(database);
  return writer.Prepare(insert, codeText, error) && writer.Insert(error);
}

bool ExecuteStatement(TDatabase& database, const std::string& statement, const std::string& placeholder,
                      const std::string& codeText, std::string* error) {
  TSqlInsert insert;
  std::string why;
  // Insertion runs only if parsing succeeded, and both steps report through `why`, so the caller
  // may pass a null `error`.
  const bool done = ParseInsertStatement(statement, 0, placeholder, insert, why) &&
                    InsertSqlRow(database, insert, codeText, why);
  if (!done && error) *error = why;
  return done;
}
