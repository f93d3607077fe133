// The set-clock dialog's date and time texts.
#include "corvida/sync/form/ClockText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/Translation.h"

namespace {

// The values also serve as indexes into the three-element `parts` arrays, so they must stay 0 to
// 2.
enum Part { kDay = 0, kMonth = 1, kYear = 2 };

// Changes A to Z only, whatever the locale, and leaves other bytes as they are.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

// The parts in the order `format` names them.
std::array<Part, 3> FormatOrder(const std::string& format) {
  const std::string lower = Lower(format);
  const std::size_t day = lower.find("dd");
  const std::size_t month = lower.find("mm");
  const std::size_t year = lower.find("yyyy");
  if (day == std::string::npos || month == std::string::npos || year == std::string::npos) {
    return {kMonth, kDay, kYear};
  }
  std::array<std::pair<std::size_t, Part>, 3> at = {std::pair{day, kDay}, std::pair{month, kMonth},
                                                    std::pair{year, kYear}};
  // Pairs sort by position first. For "yyyy-mm-dd" the positions are year 0, month 5 and day 8, so
  // the order becomes year, month, day.
  std::sort(at.begin(), at.end());
  return {at[0].second, at[1].second, at[2].second};
}

// Gives one part more than there are separators, empty ones included: "1//2" gives "1", "" and
// "2", and the empty part then fails in Number.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A number of digits with optional blanks around it.
bool Number(const std::string& text, int& value) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const std::size_t last = text.find_last_not_of(' ');
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  // Four characters at most keep the value within 9999, so it cannot overflow; "00012" is refused
  // for its length.
  if (end - begin > 4) return false;
  const auto [rest, error] = std::from_chars(begin, end, value);
  // Requiring `rest == end` refuses "1x", and the sign test refuses "-1", which from_chars would
  // read.
  return error == std::errc() && rest == end && value >= 0;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // By the century rule 1900 is not a leap year, while 2000 is.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month must already be 1 to 12, as it indexes the table; ParseClockDateTime tests it
  // earlier in the same condition.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string Two(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

// Only the order is taken from the format; the separator is "/" whatever the format has between
// its parts.
std::string FormatClockDate(TDateTime value, const std::string& format) {
  int parts[3] = {};
  int hour = 0, minute = 0, second = 0;
  DecodeDateTime(value, parts[kYear], parts[kMonth], parts[kDay], hour, minute, second);
  char year[8];
  std::snprintf(year, sizeof year, "%04d", parts[kYear]);
  std::string text;
  for (Part part : FormatOrder(format)) {
    if (!text.empty()) text += '/';
    text += part == kYear ? std::string(year) : Two(parts[part]);
  }
  return text;
}

std::string FormatClockTime(TDateTime value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  DecodeDateTime(value, year, month, day, hour, minute, second);
  return Two(hour) + ":" + Two(minute) + ":" + Two(second);
}

// The first failed test clears `ok`, which skips the remaining loops and range tests, and `value`
// is written only at the very end.
bool ParseClockDateTime(const std::string& date, const std::string& time, const std::string& format,
                        TDateTime& value, std::string& error) {
  int parts[3] = {};
  bool ok = true;
  const std::vector<std::string> dateParts = Split(date, '/');
  const std::array<Part, 3> order = FormatOrder(format);
  if (dateParts.size() != 3) ok = false;
  // `ok` in the loop condition keeps it from indexing `dateParts` when there are not exactly three
  // parts.
  for (std::size_t i = 0; ok && i < 3; ++i) ok = Number(dateParts[i], parts[order[i]]);
  ok = ok && parts[kYear] >= 1 && parts[kYear] <= 9999 && parts[kMonth] >= 1 && parts[kMonth] <= 12 &&
       parts[kDay] >= 1 && parts[kDay] <= DaysInMonth(parts[kYear], parts[kMonth]);
  const std::vector<std::string> timeParts = Split(time, ':');
  // Starts at zero so that omitted seconds count as 0: "9:05" gives 9, 5, 0.
  int clock[3] = {};
  if (timeParts.size() < 2 || timeParts.size() > 3) ok = false;
  for (std::size_t i = 0; ok && i < timeParts.size(); ++i) ok = Number(timeParts[i], clock[i]);
  ok = ok && clock[0] <= 23 && clock[1] <= 59 && clock[2] <= 59;
  if (!ok) {
    error = "'" + date + " " + time + "' " + Translate("is not a valid date and time");
    return false;
  }
  value = EncodeDateTime(parts[kYear], parts[kMonth], parts[kDay], clock[0], clock[1], clock[2]);
  return true;
}
