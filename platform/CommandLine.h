// Named command-line options of the form "--name" or "--name=value". Nothing
// is parsed or cached: each read looks at the stored arguments again, so an
// option is read where and when its value matters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Stores the process's arguments (argv[1] to argv[argc - 1]; argv[0], the
// program name, is left out). Called once at start-up; null or empty argv
// stores no arguments.
void SetCommandLine(int argc, char** argv);
// Stores the given arguments as they stand (no program name first).
void SetCommandLine(std::vector<std::string> arguments);
// The stored arguments, in order.
std::vector<std::string> CommandLineArguments();

// Reads option `name` from the stored arguments. The first argument that names
// the option decides: "--" + name alone gives `valueIfPresent`, "--" + name +
// "=" + rest gives the rest converted to T; when no argument names it, the
// result is `defaultValue`. Names compare exactly and case-sensitively; there
// is no short form and an option never takes its value from the next argument.
//
// The three kinds:
//   std::string  the rest as it stands (may be empty or hold more "=").
//   int32_t      the decimal reading of the rest: leading white space, an
//                optional sign, then digits up to the first other character;
//                no digits read 0. A reading beyond the 32-bit range saturates
//                at the nearest limit (INT32_MAX or INT32_MIN).
//   bool         true exactly when the decimal reading of the rest is not 0.
template <typename T>
class cmd_line_opt_t {
 public:
  static T read(const std::string& name, const T& defaultValue, const T& valueIfPresent);
};

extern template class cmd_line_opt_t<std::string>;
extern template class cmd_line_opt_t<std::int32_t>;
extern template class cmd_line_opt_t<bool>;
