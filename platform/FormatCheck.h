// Checks that a translated text may stand in for its English source as a
// printf-style format: both must ask for the same arguments in the same order,
// so that no catalogue text can make a format read arguments it was not given.
#pragma once

#include <string>
#include <vector>

// The conversions of printf format `format`, in order, one signature each:
// the argument position ("2$") when given, a "*" for each width or precision
// taken from an argument, the length modifier and the conversion letter.
// Flags and literal widths and precisions are left out; "%%" is no conversion.
// A conversion cut short by the end of the text, or with a letter printf does
// not know, gives a signature that starts with "?".
std::vector<std::string> FormatConversions(const std::string& format);

// True when `a` and `b` carry the same conversions in the same order (equal
// FormatConversions); texts without any conversion are always alike.
bool SameConversions(const std::string& a, const std::string& b);
