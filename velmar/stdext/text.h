// Text helpers of the firmware upgrade tool: messages with numbered
// placeholders, numbers as text, hex digits, UTF-8 conversion and the small
// string helpers that the readers of text files use. Free of shared state:
// every function may be called from any thread.
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace stdext {

// A message with numbered placeholders "%1", "%2", ... filled in order:
// each `%` puts its argument in place of every "%1" (a message may name one
// value twice) and renumbers the placeholders that remain ("%2" becomes
// "%1"). A doubled percent sign is left as it stands. Text that an argument
// brings in is never renumbered.
class format_text_t {
 public:
  explicit format_text_t(std::wstring text);

  // Fills every "%1" with the argument (dropped when the text has none).
  format_text_t& operator%(const std::wstring& argument);
  // The text as filled so far.
  std::wstring str() const;

 private:
  // Pieces of the text in order; `second` is true for argument text.
  std::vector<std::pair<std::wstring, bool>> pieces_;
};

// The digits of `value` in `base` (2 to 16; anything else throws
// std::invalid_argument), most significant first, letters A-F upper-case,
// padded with zeros on the left to `min_digits`. 0 gives one zero digit.
std::wstring to_text(unsigned long long value, int base, int min_digits);

// 0-9 for the digits, 10-15 for A-F and a-f, -1 for any other character.
int hex_value(wchar_t c);
int hex_value(char c);

// UTF-8 of the text: below 0x80 one byte, below 0x800 two, below 0x10000
// three (surrogate halves encoded one by one), up to 0x10FFFF four; a value
// past 0x10FFFF is written as U+FFFF.
std::string to_utf8(const std::wstring& text);

// Inverse of to_utf8. Decoding stops at a 0 byte or the end of the text.
// Continuation bytes are taken as they come; a lead byte of no known form
// gives U+FFFF, and a sequence cut short by the end gives U+FFFF and ends the
// text: nothing past the text is ever read.
std::wstring from_utf8(const std::string& text);

// A-Z become a-z; every other character is unchanged.
std::wstring to_lower_ascii(const std::wstring& text);

// The text without leading and trailing blanks (only ' ' counts).
std::string trim_blanks(const std::string& text);

// Reads one token: characters in `skip` are passed over; a character in
// `delimiters` is a token by itself; otherwise the token runs up to the next
// delimiter or skip character, which is left in the stream. At the end of
// the input the token is empty (or what was read so far).
std::string read_token(std::istream& in, const std::string& delimiters, const std::string& skip);

}  // namespace stdext
