// The command-line option readers.
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Feeds argument lists to SetCommandLine and checks what cmd_line_opt_t reads back as a switch, a
// number or a text. The list is state shared between the tests, so each case sets it before it
// reads. The helpers fix the two values passed after the name: read gives the first when the
// option is absent and the second when it stands without an equals sign.
class CommandLine : public testing::Test {
 protected:
  // The fixture is destroyed after a failed assertion too, so no test's arguments reach the next
  // one.
  ~CommandLine() override { SetCommandLine(std::vector<std::string>{}); }

  static bool Switch(const char* name) { return cmd_line_opt_t<bool>::read(name, false, true); }
  static std::int32_t Integer(const char* name) { return cmd_line_opt_t<std::int32_t>::read(name, 0, 1); }
  // Both values are empty here, so an absent option and a bare one look the same; tests that must
  // tell them apart call read directly.
  static std::string Text(const char* name) { return cmd_line_opt_t<std::string>::read(name, "", ""); }
};

// A value after the equals sign counts as a number: "-3" is on, while "yes" and an empty value
// give zero and so off. The name must match whole and in case, after two dashes.
TEST_F(CommandLine, SwitchIsOnAloneOrWithANonZeroNumber) {
  struct Case {
    std::vector<std::string> arguments;
    bool expected;
  } cases[] = {
      {{}, false},
      {{"--debug"}, true},
      {{"--debug=1"}, true},
      {{"--debug=-3"}, true},
      {{"--debug= 7"}, true},
      {{"--debug=0"}, false},
      {{"--debug=yes"}, false},
      {{"--debug="}, false},
      {{"--debug", "--debug=0"}, true},  // the first match decides
      {{"--debug=0", "--debug"}, false},
      {{"--DEBUG"}, false},
      {{"-debug"}, false},
      {{"debug"}, false},
      {{"--debugger"}, false},
      {{"--debug-session=x"}, false},
      {{"--debug-session=x", "--debug"}, true},
  };
  for (const Case& c : cases) {
    SetCommandLine(c.arguments);
    EXPECT_EQ(Switch("debug"), c.expected) << testing::PrintToString(c.arguments);
  }
}

// Reading stops at the first character that is no digit, so "12ab" gives 12, and "- 5" gives 0
// because the blank follows the sign. 2147483648, one past INT_MAX, stays at INT_MAX and does not
// wrap.
TEST_F(CommandLine, IntegerReadsLeadingDigitsAndSaturates) {
  struct Case {
    std::vector<std::string> arguments;
    std::int32_t expected;
  } cases[] = {
      {{}, 0},
      {{"--test-import"}, 1},
      {{"--test-import=abc"}, 0},
      {{"--test-import=12ab"}, 12},
      {{"--test-import=  -42"}, -42},
      {{"--test-import=\t+8"}, 8},
      {{"--test-import=- 5"}, 0},
      {{"--test-import=2147483647"}, INT_MAX},
      {{"--test-import=2147483648"}, INT_MAX},
      {{"--test-import=99999999999999999999"}, INT_MAX},
      {{"--test-import=-2147483648"}, INT_MIN},
      {{"--test-import=-99999999999999999999"}, INT_MIN},
      {{"--test-import=5", "--test-import=6"}, 5},
  };
  for (const Case& c : cases) {
    SetCommandLine(c.arguments);
    EXPECT_EQ(Integer("test-import"), c.expected) << testing::PrintToString(c.arguments);
  }
  SetCommandLine(std::vector<std::string>{});
  // Values other than 0 and 1 show that read hands back its own arguments, not fixed numbers.
  EXPECT_EQ(cmd_line_opt_t<std::int32_t>::read("test-import", -9, 4), -9);
  SetCommandLine(std::vector<std::string>{"--test-import"});
  EXPECT_EQ(cmd_line_opt_t<std::int32_t>::read("test-import", -9, 4), 4);
}

TEST_F(CommandLine, TextIsTheWholeRestAfterTheFirstEquals) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{"--plant=Vyr"}, "Vyr"},
      {{"--plant=Vyr=more"}, "Vyr=more"},
      {{"--plant"}, ""},
      {{"--plant="}, ""},
      {{"--plants=Norvik"}, ""},
      {{"--plantNorvik"}, ""},
      {{"--Plant=Vyr"}, ""},
      {{"--plants=Norvik", "--plant=Norvik"}, "Norvik"},
      {{"plant=Vyr", "--plant", "Vyr"}, ""},  // never the next argument
  };
  for (const Case& c : cases) {
    SetCommandLine(c.arguments);
    EXPECT_EQ(Text("plant"), c.expected) << testing::PrintToString(c.arguments);
  }
  SetCommandLine(std::vector<std::string>{"--debug-session"});
  EXPECT_EQ(Text("debug-session"), "");
  EXPECT_EQ(cmd_line_opt_t<std::string>::read("debug-session", "none", "alone"), "alone");
  EXPECT_EQ(cmd_line_opt_t<std::string>::read("plant", "none", "alone"), "none");
}

TEST_F(CommandLine, ArgvLeavesOutTheProgramName) {
  char program[] = "/usr/bin/corvida";
  char first[] = "--read-plant-only";
  char second[] = "--plant=Norvik";
  char* argv[] = {program, first, second, nullptr};
  SetCommandLine(3, argv);
  EXPECT_EQ(CommandLineArguments(), (std::vector<std::string>{"--read-plant-only", "--plant=Norvik"}));
  EXPECT_TRUE(Switch("read-plant-only"));
  EXPECT_EQ(Text("plant"), "Norvik");

  // A count of zero with a null argv is accepted and replaces the two arguments set above with an
  // empty list.
  SetCommandLine(0, nullptr);
  EXPECT_TRUE(CommandLineArguments().empty());
}

}  // namespace
