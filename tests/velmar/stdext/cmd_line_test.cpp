// Command-line parameters: the registry order and the value parsing.
#include "stdext/cmd_line.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

// Checks that the list of registered parameters runs from the newest to the oldest, and that
// values are parsed whole or refused.
TEST(VelmarCmdLine, ParametersAreListedFromTheLastRegistered) {
  std::vector<std::wstring> names;
  for (auto* p = details::cmd_line_text_t::head(); p; p = p->next()) names.push_back(p->long_name());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"emulate-speed", L"emulate", L"debug"}));
  EXPECT_EQ(cmd_line_debug.value(), 0);
  EXPECT_EQ(cmd_line_emulate.value(), L"");
  EXPECT_EQ(cmd_line_emulate_speed.value(), 1);
}

TEST(VelmarCmdLine, IntegersMustBeWholeNumbers) {
  cmd_line_param_t<int> number(L"test-number", L"", 7);
  number.parse(L"42");
  EXPECT_EQ(number.value(), 42);
  number.parse(L"-3");
  EXPECT_EQ(number.value(), -3);
  // No digits, a trailing letter, a leading space and a number too large for an int must each
  // throw, and the -3 parsed before must survive them.
  for (const wchar_t* bad : {L"", L"abc", L"4x", L" 4", L"99999999999"})
    EXPECT_THROW(number.parse(bad), std::bad_cast) << bad;
  EXPECT_EQ(number.value(), -3);

  cmd_line_param_t<std::wstring> text(L"test-text", L"", L"");
  text.parse(L"Diagnostic.txt");
  EXPECT_EQ(text.value(), L"Diagnostic.txt");
}
