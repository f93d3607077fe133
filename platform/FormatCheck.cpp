// Reading printf conversions out of a format text.
#include "platform/FormatCheck.h"

#include <cctype>
#include <string_view>

namespace {

constexpr std::string_view kFlags = "-+ #0'";
constexpr std::string_view kLengthLetters = "hlLqjzt";
constexpr std::string_view kConversionLetters = "diouxXeEfFgGaAcspnCS";

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Reads the conversion that starts after the "%" at format[i]; advances i past
// it and returns its signature.
std::string ReadConversion(const std::string& format, std::size_t& i) {
  std::string signature;
  const std::size_t n = format.size();

  // Argument position "N$".
  std::size_t j = i;
  while (j < n && IsDigit(format[j])) ++j;
  if (j > i && j < n && format[j] == '$') {
    signature = format.substr(i, j - i + 1);
    i = j + 1;
  }
  while (i < n && kFlags.find(format[i]) != std::string_view::npos) ++i;
  // Width and precision: literal digits do not matter, "*" (with an optional
  // position) takes an argument and does.
  auto readCount = [&] {
    if (i < n && format[i] == '*') {
      signature += '*';
      ++i;
      std::size_t k = i;
      while (k < n && IsDigit(format[k])) ++k;
      if (k > i && k < n && format[k] == '$') {
        signature += format.substr(i, k - i + 1);
        i = k + 1;
      }
    } else {
      while (i < n && IsDigit(format[i])) ++i;
    }
  };
  readCount();
  if (i < n && format[i] == '.') {
    ++i;
    signature += '.';
    readCount();
    if (signature.back() == '.') signature.pop_back();
  }
  while (i < n && kLengthLetters.find(format[i]) != std::string_view::npos) signature += format[i++];
  if (i >= n) return "?" + signature;
  const char letter = format[i++];
  if (kConversionLetters.find(letter) == std::string_view::npos) return "?" + signature + letter;
  return signature + letter;
}

}  // namespace

std::vector<std::string> FormatConversions(const std::string& format) {
  std::vector<std::string> conversions;
  for (std::size_t i = 0; i < format.size();) {
    if (format[i++] != '%') continue;
    if (i < format.size() && format[i] == '%') {
      ++i;
      continue;
    }
    conversions.push_back(ReadConversion(format, i));
  }
  return conversions;
}

bool SameConversions(const std::string& a, const std::string& b) {
  return FormatConversions(a) == FormatConversions(b);
}
