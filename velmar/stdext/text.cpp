// Text helpers of the firmware upgrade tool.
#include "stdext/text.h"

#include <stdexcept>

namespace stdext {

// A message is kept as pieces, with argument text flagged so that later arguments pass it by, and
// str joins them. The other functions stand alone: they turn numbers into digits and back, convert
// UTF-8 both ways, and trim, lower or split text for the readers. They keep nothing between calls;
// read_token moves its caller's stream forward.
format_text_t::format_text_t(std::wstring text) { pieces_.emplace_back(std::move(text), false); }

// Arguments are chained, each taking the lowest number left: "%2: %1" filled with x becomes "%1:
// x", and the next argument then goes in front.
format_text_t& format_text_t::operator%(const std::wstring& argument) {
  // Every "%1" of the message's own text takes the argument: a message may
  // name the same value in more than one place. A doubled percent sign is
  // stepped over as a whole, then the placeholders that remain are
  // renumbered (%2 becomes %1 and so on).
  std::vector<std::pair<std::wstring, bool>> filled;
  for (auto& [piece, is_argument] : pieces_) {
    if (is_argument) {
      filled.emplace_back(std::move(piece), true);
      continue;
    }
    std::wstring text;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const wchar_t next = i + 1 < piece.size() ? piece[i + 1] : L'\0';
      if (piece[i] != L'%' || next == L'\0') {
        text += piece[i];
      } else if (next == L'1') {
        // A placeholder number is one digit, so "%10" gives the argument followed by a plain 0.
        filled.emplace_back(std::move(text), false);
        filled.emplace_back(argument, true);
        // The move above leaves the text in an unspecified state; clearing it gives the next piece
        // a known empty start.
        text.clear();
        ++i;
      } else {
        text += piece[i];
        // Both characters are consumed together, so in "%%1" the 1 is ordinary text and takes no
        // argument.
        text += next >= L'2' && next <= L'9' ? static_cast<wchar_t>(next - 1) : next;
        ++i;
      }
    }
    filled.emplace_back(std::move(text), false);
  }
  pieces_ = std::move(filled);
  return *this;
}

std::wstring format_text_t::str() const {
  std::wstring text;
  for (const auto& piece : pieces_) text += piece.first;
  return text;
}

std::wstring to_text(unsigned long long value, int base, int min_digits) {
  if (base < 2 || base > 16) throw std::invalid_argument("to_text: base out of range");
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring reversed;
  // The digits come out lowest first, and the loop runs at least once so that 0 has a digit. For
  // 26 in base 16 with four digits: "A1", padded to "A100", reversed to "001A".
  do {
    reversed.push_back(digits[value % static_cast<unsigned>(base)]);
    value /= static_cast<unsigned>(base);
  } while (value != 0);
  while (static_cast<int>(reversed.size()) < min_digits) reversed.push_back(L'0');
  return std::wstring(reversed.rbegin(), reversed.rend());
}

int hex_value(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// Going through unsigned char turns bytes from 0x80 up into positive values, which match no digit
// range and give -1.
int hex_value(char c) { return hex_value(static_cast<wchar_t>(static_cast<unsigned char>(c))); }

std::string to_utf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<unsigned long>(static_cast<std::make_unsigned_t<wchar_t>>(wc));
    // The value was made unsigned above, so a negative wchar_t lands here too.
    if (c > 0x10FFFF) c = 0xFFFF;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // U+20AC is split into 4, 6 and 6 bits: 0x2, 0x02 and 0x2C, written as E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::wstring from_utf8(const std::string& text) {
  std::wstring out;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned lead = static_cast<unsigned char>(text[i]);
    // to_utf8 writes a 0 character as a 0 byte, so a text holding one comes back cut at that
    // place.
    if (lead == 0) break;
    int follow;
    unsigned long c;
    if (lead < 0x80) {
      follow = 0, c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      follow = 1, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      follow = 2, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      follow = 3, c = lead & 0x07;
    } else {
      // One byte is passed over, so decoding resumes at the very next one.
      out.push_back(static_cast<wchar_t>(0xFFFF));
      ++i;
      continue;
    }
    ++i;
    for (int k = 0; k < follow; ++k, ++i) {
      if (i >= n || text[i] == 0) {  // cut short: mark it and end the text
        out.push_back(static_cast<wchar_t>(0xFFFF));
        return out;
      }
      // Each step appends six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
      c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

std::wstring to_lower_ascii(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

std::string trim_blanks(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  // An empty or all-blank text must leave here, since substr throws for a start of npos.
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string read_token(std::istream& in, const std::string& delimiters, const std::string& skip) {
  std::string token;
  int c;
  // The result stays an int so that byte 0xFF differs from the end mark. Skipping comes first: a
  // character in both sets is passed over, not returned as a delimiter.
  while ((c = in.get()) != std::char_traits<char>::eof() &&
         skip.find(static_cast<char>(c)) != std::string::npos) {
  }
  if (c == std::char_traits<char>::eof()) return token;
  token.push_back(static_cast<char>(c));
  if (delimiters.find(static_cast<char>(c)) != std::string::npos) return token;
  // Peeking leaves the ending character for the next call: with "=" as delimiter and blank as
  // skip, "ab = 3" gives "ab", "=" and "3".
  while ((c = in.peek()) != std::char_traits<char>::eof()) {
    char ch = static_cast<char>(c);
    if (delimiters.find(ch) != std::string::npos || skip.find(ch) != std::string::npos) break;
    token.push_back(ch);
    in.get();
  }
  return token;
}

}  // namespace stdext
