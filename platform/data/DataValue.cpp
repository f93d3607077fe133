// Values, conversions and date-time numbers of the dataset layer.
#include "platform/data/DataValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day at the end of the year, so January and February
  // belong to the year before.
  y -= m <= 2;
  // Division rounds toward zero, so negative years are shifted first to round down: year -1 gives
  // era -1 and year 399 of it, where plain division would leave a negative year to wrap as
  // unsigned.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The month becomes 0 for March up to 11 for February, and (153 * month + 2) / 5 gives the days
  // before it. For 30 December: month 9, 275 days before it, day of year 304 counted from 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to 1970-01-01,
  // which makes the latter day 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: it finds the 400-year era, the year in it, then the March-based
// month and day.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing by 365. On the last day of an era, 146096 - 100 + 4 -
  // 1 = 145999 gives year 399; without the correction it would be 400, outside the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// This is -25569, so subtracting it turns 1970-01-01 into date-time number 25569.
const std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlankChar(text[b])) ++b;
  while (e > b && IsBlankChar(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// The whole trimmed text must be a number in range: "12x", "1.0" and an overflowing value fail,
// and `out` keeps its old value.
bool ParseInteger(const std::string& raw, std::int64_t& out) {
  std::string text = Trim(raw);
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars reads a minus sign but refuses a plus.
  if (*first == '+') ++first;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return false;
  out = value;
  return true;
}

bool ParseNumber(const std::string& raw, double& out) {
  std::string text = Trim(raw);
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  if (*first == '+') ++first;
  double value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars also accepts "inf" and "nan", which the finite test turns away.
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return false;
  out = value;
  return true;
}

// Case-insensitive: `text` is a non-empty beginning of `word`.
bool IsPrefixOf(const std::string& text, const char* word) {
  size_t n = std::strlen(word);
  // An empty text would otherwise match each word, and a longer one would read past the end of
  // `word`.
  if (text.empty() || text.size() > n) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char a = text[i], b = word[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// `month` indexes the table, so the caller must have checked that it is 1 to 12.
int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return days[month - 1];
}

// Reads `count` digits at `pos`.
bool ReadDigits(const std::string& text, size_t pos, size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

const char* FieldKindName(TFieldKind kind) {
  switch (kind) {
    case TFieldKind::Integer:
      return "Integer";
    case TFieldKind::Text:
      return "Text";
    case TFieldKind::Truth:
      return "Truth";
    case TFieldKind::Number:
      return "Number";
    case TFieldKind::Timestamp:
      return "Timestamp";
    case TFieldKind::Blob:
      return "Blob";
  }
  return "?";
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochDays;
  // The time counts forward from midnight before the epoch too: 1899-12-29 18:00 is -1 + 0.75 =
  // -0.25.
  return static_cast<double>(days) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  // Rounding the whole value before splitting it lets a time just short of midnight carry into the
  // next day, instead of showing 60 seconds.
  std::int64_t total = std::llround(value * 86400.0);
  // Rounds the day down for negative values, so the seconds left stay within 0 to 86399: -0.25 is
  // -21600 seconds, which gives day -1 and 64800 seconds, 18:00.
  std::int64_t days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  std::int64_t secs = total - days * 86400;
  CivilFromDays(days + kEpochDays, year, month, day);
  hour = static_cast<int>(secs / 3600);
  minute = static_cast<int>(secs % 3600 / 60);
  second = static_cast<int>(secs % 60);
}

std::string DateTimeToText(TDateTime value) {
  int y, mo, d, h, mi, s;
  DecodeDateTime(value, y, mo, d, h, mi, s);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buffer;
}

bool TextToDateTime(const std::string& raw, TDateTime& value) {
  std::string text = Trim(raw);
  int y, mo, d, h = 0, mi = 0, s = 0;
  // The order matters: the length test must come before text[4] and text[7] are read.
  if (!ReadDigits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !ReadDigits(text, 5, 2, mo) ||
      text[7] != '-' || !ReadDigits(text, 8, 2, d))
    return false;
  size_t pos = 10;
  if (pos < text.size()) {
    if (text[pos] != ' ' && text[pos] != 'T') return false;
    if (!ReadDigits(text, pos + 1, 2, h) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !ReadDigits(text, pos + 4, 2, mi))
      return false;
    // `pos` is now 16, just past the minutes; seconds, if present, take it to 19.
    pos += 6;
    if (pos < text.size()) {
      if (text[pos] != ':' || !ReadDigits(text, pos + 1, 2, s)) return false;
      pos += 3;
      if (pos < text.size()) {
        if (text[pos] != '.') return false;
        for (size_t i = pos + 1; i < text.size(); ++i)
          if (text[i] < '0' || text[i] > '9') return false;
      }
    }
  }
  // The month is tested before DaysInMonth uses it as an index.
  if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59) return false;
  value = EncodeDateTime(y, mo, d, h, mi, s);
  return true;
}

TDateTime NowDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec);
}

std::string NumberToText(double value) {
  char buffer[64];
  // Fifteen digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3. Large values take an
  // exponent, as in 1e+20.
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  // %g follows the C locale's decimal point only when the program changed
  // LC_NUMERIC; keep the stored form independent of it.
  for (char* p = buffer; *p; ++p)
    if (*p == ',') *p = '.';
  return buffer;
}

int CompareValues(const TValue& a, const TValue& b) {
  auto rank = [](const TValue& v) { return v.IsNull() ? 0 : (v.IsText() ? 2 : 1); };
  int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) return 0;
  if (ra == 2) {
    int c = a.Text().compare(b.Text());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Integers are compared as such because a double cannot tell 9007199254740993 from
  // 9007199254740992.
  if (a.IsInteger() && b.IsInteger())
    return a.Integer() < b.Integer() ? -1 : (a.Integer() > b.Integer() ? 1 : 0);
  double x = a.IsInteger() ? static_cast<double>(a.Integer()) : a.Number();
  double y = b.IsInteger() ? static_cast<double>(b.Integer()) : b.Number();
  return x < y ? -1 : (x > y ? 1 : 0);
}

// A text of spaces is not blank here; the parsers trim it to nothing and refuse it.
bool IsBlank(const TValue& value) { return value.IsNull() || (value.IsText() && value.Text().empty()); }

bool ValueToInteger(const TValue& value, std::int64_t& out) {
  if (IsBlank(value)) {
    out = 0;
    return true;
  }
  if (value.IsInteger()) {
    out = value.Integer();
    return true;
  }
  if (value.IsNumber()) {
    if (!std::isfinite(value.Number())) return false;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    out = std::llround(value.Number());
    return true;
  }
  return ParseInteger(value.Text(), out);
}

bool ValueToNumber(const TValue& value, double& out) {
  if (IsBlank(value)) {
    out = 0;
    return true;
  }
  if (value.IsInteger()) {
    out = static_cast<double>(value.Integer());
    return true;
  }
  if (value.IsNumber()) {
    out = value.Number();
    return true;
  }
  return ParseNumber(value.Text(), out);
}

bool ValueToBoolean(const TValue& value, bool& out) {
  if (IsBlank(value)) {
    out = false;
    return true;
  }
  if (value.IsInteger()) {
    out = value.Integer() != 0;
    return true;
  }
  if (value.IsNumber()) {
    out = value.Number() != 0;
    return true;
  }
  std::string text = Trim(value.Text());
  // Any beginning of the word will do, in either case: "t", "TR", "true". The text "2" is refused
  // although the integer 2 reads as true.
  if (text == "1" || IsPrefixOf(text, "True")) {
    out = true;
    return true;
  }
  if (text == "0" || IsPrefixOf(text, "False")) {
    out = false;
    return true;
  }
  return false;
}

bool ValueToDateTime(const TValue& value, TDateTime& out) {
  if (IsBlank(value)) {
    out = 0;
    return true;
  }
  if (value.IsInteger()) {
    out = static_cast<double>(value.Integer());
    return true;
  }
  if (value.IsNumber()) {
    out = value.Number();
    return true;
  }
  // A text must be a written date; digits such as "45000" are not taken as a day number.
  return TextToDateTime(value.Text(), out);
}

std::string ValueToText(const TValue& value, TFieldKind kind) {
  if (value.IsNull()) return {};
  if (kind == TFieldKind::Truth) {
    bool b = false;
    // A text that reads as neither true nor false falls through and is shown as it stands.
    if (ValueToBoolean(value, b)) return b ? "True" : "False";
  }
  if (kind == TFieldKind::Timestamp && !value.IsText()) {
    TDateTime t = 0;
    if (ValueToDateTime(value, t)) return DateTimeToText(t);
  }
  if (value.IsInteger()) return std::to_string(value.Integer());
  if (value.IsNumber()) return NumberToText(value.Number());
  return value.Text();
}

bool NormalizeValue(const TValue& value, TFieldKind kind, int size, TValue& out) {
  // Blanks end here for every kind; otherwise the conversions below would store them as 0 or false
  // instead of null.
  if (IsBlank(value)) {
    out = TValue();
    return true;
  }
  switch (kind) {
    case TFieldKind::Integer: {
      std::int64_t i = 0;
      // A number is rounded, so 2.5 is stored as 3, while the text "2.5" is refused.
      if (value.IsText()) {
        // An integer field takes a text only when it is a whole number.
        if (!ParseInteger(value.Text(), i)) return false;
      } else if (!ValueToInteger(value, i)) {
        return false;
      }
      out = TValue(static_cast<long long>(i));
      return true;
    }
    case TFieldKind::Truth: {
      bool b = false;
      if (!ValueToBoolean(value, b)) return false;
      out = TValue(b);
      return true;
    }
    case TFieldKind::Number: {
      double d = 0;
      if (!ValueToNumber(value, d)) return false;
      out = TValue(d);
      return true;
    }
    case TFieldKind::Timestamp: {
      TDateTime t = 0;
      if (!ValueToDateTime(value, t)) return false;
      // Going through the date-time number gives one spelling: "2024-03-05T07:30" is stored as
      // "2024-03-05 07:30:00".
      out = TValue(DateTimeToText(t));
      return true;
    }
    case TFieldKind::Text: {
      std::string text = ValueToText(value, kind);
      // The width counts bytes, not characters.
      if (size > 0 && text.size() > static_cast<size_t>(size)) text.resize(static_cast<size_t>(size));
      out = text.empty() ? TValue() : TValue(std::move(text));
      return true;
    }
    case TFieldKind::Blob: {
      // `size` is not applied to blobs, and a number is stored as its decimal text.
      std::string bytes = ValueToText(value, kind);
      out = bytes.empty() ? TValue() : TValue(std::move(bytes));
      return true;
    }
  }
  return false;
}
