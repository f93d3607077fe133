// The set-clock dialog's texts, apart from its window: the date and the time
// as the dialog's masked edits show them, and the date-time value read back
// from what the user typed. The date's order comes from a format text that a
// language may change ("mm/dd/yyyy" in English); the time is "hh:mm:ss".
#pragma once

#include <string>

#include "platform/data/DataValue.h"

// The English date format of the dialog (translated before use).
inline constexpr char kClockDateFormat[] = "mm/dd/yyyy";

// The date of `value` in `format`: "dd", "mm" and "yyyy" (letter case does
// not count) stand for the day, month and year with leading zeros, separated
// by "/". A format that lacks one of them gives "mm/dd/yyyy".
std::string FormatClockDate(TDateTime value, const std::string& format);
// The time of day of `value` as "hh:mm:ss".
std::string FormatClockTime(TDateTime value);

// Reads the typed date (three numbers separated by "/", in the order of
// `format`; blanks around a number do not count) and time ("h:m:s", each part
// a number, the seconds optional) into one value. False, with `value`
// untouched and `error` naming the text, when either is not a valid
// calendar date or time of day.
bool ParseClockDateTime(const std::string& date, const std::string& time, const std::string& format,
                        TDateTime& value, std::string& error);
