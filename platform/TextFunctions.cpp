// Text functions shared by the program and the plug-ins.
#include "platform/TextFunctions.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "platform/Translation.h"

namespace {

// The value of a hexadecimal digit, or -1.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Changes only "A" to "Z", whatever the C locale; bytes from 0x80 up pass unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

std::string ExtractBefore(const std::string& text, const std::string& separator) {
  // find would report an empty separator at position 0 and the result would be "", so this case is
  // settled first.
  if (separator.empty()) return text;
  size_t at = text.find(separator);
  return at == std::string::npos ? text : text.substr(0, at);
}

std::string ExtractAfter(const std::string& text, const std::string& separator) {
  if (separator.empty()) return "";
  size_t at = text.find(separator);
  return at == std::string::npos ? "" : text.substr(at + separator.size());
}

std::string ReplaceText(const std::string& text, const std::string& pattern, const std::string& replacement,
                        bool replaceAll) {
  // An empty pattern is found at every position without moving `rest` on, so replacing all would
  // never end.
  if (pattern.empty()) return text;
  std::string result;
  size_t rest = 0;
  for (size_t at; (at = text.find(pattern, rest)) != std::string::npos;) {
    result.append(text, rest, at - rest);
    result += replacement;
    // The search goes on in the source text behind the match, so inserted text is never searched
    // again: "aaa" with "aa" replaced by "a" gives "aa".
    rest = at + pattern.size();
    if (!replaceAll) break;
  }
  // Copies what follows the last replacement; without a match `rest` is still 0 and this is the
  // whole text.
  result.append(text, rest, std::string::npos);
  return result;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  std::string head = folder;
  // At most one backslash is taken from each side: "C:\A\" and "\B" give "C:\A\B".
  if (head.size() > 1 && head.back() == '\\') head.pop_back();
  std::string tail = name;
  if (tail.size() >= 2 && tail.front() == '\\') tail.erase(0, 1);
  return head + "\\" + tail;
}

std::string NativePath(const std::string& path) {
  std::string result = path;
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

std::string MakePair(int a, int b) { return std::to_string(a) + ":" + std::to_string(b); }

void SplitPair(const std::string& text, int& a, int& b, const std::string& /*separator*/) {
  // Only the first colon splits: "12:3" gives 12 and 3, while "1:2:3" gives 1 and 0 because "2:3"
  // is not a number. The parts follow TryStrToInt, so "$1F:2" gives 31 and 2.
  size_t colon = text.find(':');
  if (colon == std::string::npos) {
    a = StrToIntDef(text, 0);
    b = 0;
    return;
  }
  a = StrToIntDef(text.substr(0, colon), 0);
  b = StrToIntDef(text.substr(colon + 1), 0);
}

bool InRange(int value, int low, int high) { return low <= value && value <= high; }

bool RangesOverlap(int first1, int last1, int first2, int last2) {
  // The two ranges are not interchangeable: for 1..5, a second range 0..1 counts by the first
  // test, but 5..8 meets none of the three.
  return (first2 < first1 && first1 <= last2) || (first2 < last1 && last1 <= last2) ||
         (first1 <= first2 && last2 <= last1);
}

std::string FitToWidth(const std::string& text, int width) {
  if (width <= 0) return "";
  std::string result = text.substr(0, size_t(width));
  // Pads a short text; one that was cut already has this length.
  result.resize(size_t(width), ' ');
  return result;
}

std::string GetFixedField(const std::string& text, int index, int width) {
  if (index < 0 || width <= 0) return FitToWidth("", width);
  // Multiplied as size_t, after negative values have been turned away above.
  size_t start = size_t(index) * size_t(width);
  // substr throws when it starts beyond the end, hence the test; a field past the end comes back
  // as blanks. "AB  CD" with index 1 and width 4 starts at 4 and gives "CD  ".
  return FitToWidth(start < text.size() ? text.substr(start, size_t(width)) : "", width);
}

std::string SetFixedField(const std::string& text, const std::string& value, int index, int count,
                          int width) {
  if (count <= 0 || width <= 0) return "";
  // Fitting the whole text first makes sure the field exists, and the new value has the same
  // width, so the length stays count x width. "AB" with "X" at index 2, count 3, width 2 becomes
  // "AB  X ".
  std::string result = FitToWidth(text, count * width);
  if (index >= 0 && index < count)
    result.replace(size_t(index) * size_t(width), size_t(width), FitToWidth(value, width));
  return result;
}

std::string DecodeEscapes(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both following characters must exist before they are read. "\41" becomes "A" (4 * 16 + 1 =
    // 65), "\n1" becomes "n1", and "\4" at the end of the text is copied unchanged.
    if (text[i] != '\\' || i + 2 >= text.size()) {
      result.push_back(text[i]);
      continue;
    }
    int high = HexDigitValue(text[i + 1]);
    int low = HexDigitValue(text[i + 2]);
    if (high >= 0 && low >= 0) {
      result.push_back(char(high * 16 + low));
      // Skips the two digits; the loop itself steps over the backslash.
      i += 2;
    } else {
      result.push_back(text[i + 1]);
      i += 1;
    }
  }
  return result;
}

int HexTextToInt(const std::string& text) {
  // Unsigned, so that bits shifted out at the top are simply lost. "1G2" runs 1, 16, 258: the "G"
  // still takes up a digit's place.
  uint32_t value = 0;
  for (char c : text) {
    int digit = HexDigitValue(c);
    value = (value << 4) + uint32_t(digit < 0 ? 0 : digit);
  }
  return int(value);
}

std::string DigitKeySet() {
  std::string keys = "0123456789";
  for (char c = 0x60; c <= 0x72; ++c) keys.push_back(c);
  return keys;
}

std::string HexKeySet() { return DigitKeySet() + "ABCDEF"; }

bool SameText(const std::string& a, const std::string& b) {
  // Equal sizes also keep the index into `b` valid in the loop.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool TryStrToInt(const std::string& text, int& value) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  bool negative = false;
  // `i` moves past the sign only when there is one; a blank after the sign is then refused as a
  // non-digit.
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses a sign or prefix with no digits after it, such as "-", "$" or "0x".
  if (i >= text.size()) return false;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int digit = HexDigitValue(text[i]);
    // One test for both bases: "A" has value 10, which is refused in decimal and accepted in
    // hexadecimal. A trailing blank fails here too.
    if (digit < 0 || digit >= base) return false;
    magnitude = magnitude * base + digit;
    // Allows one more than the largest int so that "-2147483648" can be read; the sign is applied
    // later. Testing after each digit also keeps `magnitude` far from the limit of 64 bits.
    if (magnitude > int64_t(std::numeric_limits<int>::max()) + 1) return false;
  }
  int64_t result = negative ? -magnitude : magnitude;
  // Only 2147483648 without a minus sign is still too large here.
  if (result > std::numeric_limits<int>::max()) return false;
  value = int(result);
  return true;
}

int StrToIntDef(const std::string& text, int fallback) {
  int value = fallback;
  return TryStrToInt(text, value) ? value : fallback;
}

std::string DialNumberProblem(const std::string& number, std::string* dial) {
  static const std::string kDialCharacters = "0123456789+*#,WwPpTt";
  static const std::string kSeparators = " -./()";
  std::string kept;
  bool digit = false;
  for (const char c : number) {
    if (kDialCharacters.find(c) != std::string::npos) {
      kept += c;
      // "+", "W" or "," alone does not make a number; at least one real digit is needed.
      digit = digit || (c >= '0' && c <= '9');
    } else if (kSeparators.find(c) == std::string::npos) {
      // A plain char may be negative and would print as more than two hexadecimal digits.
      const unsigned char code = static_cast<unsigned char>(c);
      char shown[8];
      if (code < 0x20 || code >= 0x7F) {
        std::snprintf(shown, sizeof shown, "0x%02X", code);
      } else {
        std::snprintf(shown, sizeof shown, "\"%c\"", c);
      }
      // Leaves at the first such character, so `*dial` is not written, just as when no digit is
      // found.
      return Translate("A modem cannot dial the character") + " " + shown + ".";
    }
  }
  if (!digit) return Translate("The number holds no digit.");
  // For "+39 (02) 12-34" this gives "+39021234".
  if (dial) *dial = kept;
  return {};
}
