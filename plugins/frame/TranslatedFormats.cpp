// Translated two-value formats (see TranslatedFormats.h).
#include "plugins/frame/TranslatedFormats.h"

#include <cstdio>
#include <vector>

#include "platform/FormatCheck.h"
#include "plugins/frame/CommonHandlers.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

// Translates the format, checks its conversions, then formats twice: once to measure, once to
// write.
std::string FormatTextAndNumber(const char* englishFormat, const std::string& text, int number) {
  std::string format = TranslateFormatText(englishFormat);
  // Only a format of exactly these two conversions is filled in.
  const std::vector<std::string> conversions = FormatConversions(format);
  // Any other sequence of conversions would make snprintf read its arguments wrongly, so such a
  // format is returned unfilled.
  if (conversions != std::vector<std::string>{"s", "d"}) return format;
  const int length = std::snprintf(nullptr, 0, format.c_str(), text.c_str(), number);
  if (length <= 0) return {};
  // The extra character takes the terminating null that snprintf writes; the resize drops it
  // again.
  std::string result(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(result.data(), result.size(), format.c_str(), text.c_str(), number);
  result.resize(static_cast<std::size_t>(length));
  return result;
}

#pragma GCC diagnostic pop
