// The small text helpers the identifier tools share: identifiers and
// program identifiers compared and stored without surrounding blanks and in
// upper case.
#pragma once

#include <string>

// `text` without the blanks and control characters at either end.
std::string TrimBlanks(const std::string& text);
// `text` without the blanks and control characters at its end.
std::string TrimTrailingBlanks(const std::string& text);
// `text` with the ASCII letters a to z in upper case.
std::string UpperCaseAscii(std::string text);
