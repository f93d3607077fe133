// The debug line logger: a trace line composed in a fixed buffer on the stack
// (no heap allocation) and handed to the debug output, once, when the logger
// goes out of scope. Text that does not fit is dropped without notice.
//
//   { logger_t<log_sink_ods_t> log; log << "Requested plant " << code; }
//
// Never append a password, login word or secret code: the line ends up in the
// debug output, readable by anyone who runs the program with traces on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/DebugOutput.h"

// A text of at most N characters, always followed by a zero character (also
// when all N are used). Appends beyond N characters are dropped.
template <std::size_t N>
class buffer_stream_t {
 public:
  buffer_stream_t() { text_[0] = '\0'; }

  // Appends the characters of a zero-terminated text (null appends nothing).
  buffer_stream_t& write_text(const char* text) {
    if (text == nullptr) return *this;
    while (*text != '\0' && length_ < static_cast<std::int32_t>(N)) text_[length_++] = *text++;
    text_[length_] = '\0';
    return *this;
  }

  // Appends `value` in `base` (2 to 36; any other base is taken as 10), with
  // "-" first for a negative value, digits from 10 up as lower-case letters and
  // leading zeros up to `minDigits` digits (1 or below: no padding). The most
  // negative value is written correctly.
  buffer_stream_t& write_int(std::int32_t value, int base = 10, int minDigits = 0) {
    if (base < 2 || base > 36) base = 10;
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
      append_char('-');
      magnitude = 0u - magnitude;
    }
    char digits[32];  // 32 binary digits at most
    int count = 0;
    do {
      std::uint32_t digit = magnitude % static_cast<std::uint32_t>(base);
      digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + (digit - 10));
      magnitude /= static_cast<std::uint32_t>(base);
    } while (magnitude != 0);
    for (int padding = minDigits - count; padding > 0 && length_ < static_cast<std::int32_t>(N); --padding) {
      append_char('0');
    }
    while (count > 0) append_char(digits[--count]);
    text_[length_] = '\0';
    return *this;
  }

  buffer_stream_t& operator<<(const char* text) { return write_text(text); }
  buffer_stream_t& operator<<(const std::string& text) { return write_text(text.c_str()); }
  buffer_stream_t& operator<<(std::int32_t value) { return write_int(value, 10, 0); }

  // Empties the text.
  void clear() {
    length_ = 0;
    text_[0] = '\0';
  }

  const char* c_str() const { return text_; }
  std::int32_t length() const { return length_; }

 private:
  void append_char(char c) {
    if (length_ < static_cast<std::int32_t>(N)) text_[length_++] = c;
    text_[length_] = '\0';
  }

  char text_[N + 1];
  std::int32_t length_ = 0;
};

// The sink that hands a finished line to the debug output, as it stands.
struct log_sink_ods_t {
  void write(const char* text) const { DebugOutput(text); }
};

// A 512-character line that is written to its sink, once, when the logger is
// destroyed; an empty logger writes an empty line.
template <class Sink>
class logger_t : public buffer_stream_t<512> {
 public:
  logger_t() = default;
  ~logger_t() { sink_.write(c_str()); }

  logger_t(const logger_t&) = delete;
  logger_t& operator=(const logger_t&) = delete;

 private:
  [[no_unique_address]] Sink sink_;
};
