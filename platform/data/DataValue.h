// Values of the dataset layer: the field kinds of the plant tables, the value
// a field or a parameter holds (null, integer, number or byte text), the
// conversions between them that fields and filters share, and the date-time
// numbers that timestamp fields read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

// The kinds of field a table column can have (learnt from its declared type).
enum class TFieldKind { Integer, Text, Truth, Number, Timestamp, Blob };

// "Integer", "Text", ... for messages.
const char* FieldKindName(TFieldKind kind);

// Days since 1899-12-30 00:00:00, the fraction being the time of day: the
// convention of the program's date arithmetic. Local time, whole seconds in
// the database.
using TDateTime = double;

// The date-time number of a calendar date and time. Out-of-range parts are not
// checked here (use TextToDateTime for outside input).
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The calendar parts of `value`, rounded to the nearest second.
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second);
// "YYYY-MM-DD HH:MM:SS", the stored form of a timestamp.
std::string DateTimeToText(TDateTime value);
// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" (a "T" may
// stand for the blank; fractions of a second are dropped). False, with `value`
// untouched, when the text is not a valid date and time.
bool TextToDateTime(const std::string& text, TDateTime& value);
// The current local date and time, to the second.
TDateTime NowDateTime();

// One value: null, a 64-bit integer, a number or a byte text (texts and blobs
// alike; the field kind tells them apart).
class TValue {
 public:
  TValue() = default;
  TValue(int value) : v_(static_cast<std::int64_t>(value)) {}
  TValue(long value) : v_(static_cast<std::int64_t>(value)) {}
  TValue(long long value) : v_(static_cast<std::int64_t>(value)) {}
  TValue(bool value) : v_(static_cast<std::int64_t>(value ? 1 : 0)) {}
  TValue(double value) : v_(value) {}
  TValue(std::string value) : v_(std::move(value)) {}
  TValue(const char* value) : v_(std::string(value ? value : "")) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsInteger() const { return std::holds_alternative<std::int64_t>(v_); }
  bool IsNumber() const { return std::holds_alternative<double>(v_); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }

  // The held alternative; the caller checks which one is held first.
  std::int64_t Integer() const { return std::get<std::int64_t>(v_); }
  double Number() const { return std::get<double>(v_); }
  const std::string& Text() const { return std::get<std::string>(v_); }

  // In-place setters that reuse the text's storage when the value already
  // holds a text (decoding rows without allocating for each one).
  void SetNull() { v_ = std::monostate(); }
  void SetInteger(std::int64_t value) { v_ = value; }
  void SetNumber(double value) { v_ = value; }
  void SetText(const char* data, std::size_t size) {
    if (auto* text = std::get_if<std::string>(&v_))
      text->assign(data, size);
    else
      v_.emplace<std::string>(data, size);
  }

  friend bool operator==(const TValue& a, const TValue& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

// Orders two stored values the way SQLite's ORDER BY does with the binary
// collation: null first, then numbers (integers and reals compared by value),
// then texts byte by byte. Returns <0, 0 or >0.
int CompareValues(const TValue& a, const TValue& b);

// True when a value counts as null for a field: null itself, or an empty text
// (the tables keep no difference between blank and null text).
bool IsBlank(const TValue& value);

// Conversions used by fields, parameters and filters. Each returns false when
// the value cannot be read as asked (a text that is no number, for example);
// null reads as 0, false or the empty text.
bool ValueToInteger(const TValue& value, std::int64_t& out);
bool ValueToNumber(const TValue& value, double& out);
bool ValueToBoolean(const TValue& value, bool& out);
bool ValueToDateTime(const TValue& value, TDateTime& out);
// The text of a value as a field of `kind` shows it: "True"/"False" for truth,
// decimal for integers, up to 15 significant digits for numbers, the stored
// text otherwise.
std::string ValueToText(const TValue& value, TFieldKind kind);

// Brings `value` into the stored form of a field of `kind` (width `size` for
// text, 0 for no limit): integers for integer and truth, numbers for number,
// "YYYY-MM-DD HH:MM:SS" for timestamp, texts cut to the width, and null for an
// empty text. False when the value cannot be read as that kind.
bool NormalizeValue(const TValue& value, TFieldKind kind, int size, TValue& out);

// The text of a number as the program prints it: up to 15 significant digits,
// no trailing zeros, "." as decimal separator.
std::string NumberToText(double value);
