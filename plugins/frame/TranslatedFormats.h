// Texts formatted with a translated format of two conversions, a text and a
// number in this order ("Cannot find device '%s' on plant %d"): the
// translation is used only when it carries the same conversions as its
// English source, else the English text.
#pragma once

#include <string>

// `englishFormat` (one "%s" then one "%d") translated and filled in.
std::string FormatTextAndNumber(const char* englishFormat, const std::string& text, int number);
