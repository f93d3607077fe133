// The identifier tools' text helpers; see IdentifyText.h.
#include "corvida/sync/identify/IdentifyText.h"

namespace {

// Trims and upper-cases text byte by byte, independent of the locale. Each byte up to the space,
// NUL included, counts as blank; the unsigned cast keeps bytes above 127 from comparing as
// negative and being trimmed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string TrimBlanks(const std::string& text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  return TrimTrailingBlanks(text.substr(first));
}

std::string TrimTrailingBlanks(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string UpperCaseAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}
