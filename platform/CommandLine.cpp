// The stored command line and the option readers.
#include "platform/CommandLine.h"

#include <cctype>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace {

std::mutex& ArgumentsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::string>& StoredArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

// Finds the first argument that names `name`. Returns nothing when none does;
// an empty optional inside when it stands alone; the text after "=" otherwise.
std::optional<std::optional<std::string>> FindOption(const std::string& name) {
  std::vector<std::string> arguments = CommandLineArguments();
  for (const std::string& argument : arguments) {
    if (argument.size() < name.size() + 2) continue;
    if (argument.compare(0, 2, "--") != 0) continue;
    if (argument.compare(2, name.size(), name) != 0) continue;
    if (argument.size() == name.size() + 2) return std::optional<std::string>();
    if (argument[name.size() + 2] == '=') return std::optional<std::string>(argument.substr(name.size() + 3));
    // The name only begins a longer word: not this option.
  }
  return std::nullopt;
}

// Leading white space, an optional sign, then decimal digits up to the first
// other character; no digits give 0; beyond the 32-bit range saturates.
std::int32_t ReadDecimal(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) magnitude = limit;  // keeps saturating over further digits
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; argv != nullptr && i < argc; ++i) {
    if (argv[i] != nullptr) arguments.emplace_back(argv[i]);
  }
  SetCommandLine(std::move(arguments));
}

void SetCommandLine(std::vector<std::string> arguments) {
  std::lock_guard<std::mutex> lock(ArgumentsMutex());
  StoredArguments() = std::move(arguments);
}

std::vector<std::string> CommandLineArguments() {
  std::lock_guard<std::mutex> lock(ArgumentsMutex());
  return StoredArguments();
}

namespace {

std::string ConvertValue(const std::string& rest, const std::string*) { return rest; }
std::int32_t ConvertValue(const std::string& rest, const std::int32_t*) { return ReadDecimal(rest); }
bool ConvertValue(const std::string& rest, const bool*) { return ReadDecimal(rest) != 0; }

}  // namespace

template <typename T>
T cmd_line_opt_t<T>::read(const std::string& name, const T& defaultValue, const T& valueIfPresent) {
  auto found = FindOption(name);
  if (!found) return defaultValue;
  if (!found->has_value()) return valueIfPresent;
  return ConvertValue(**found, static_cast<const T*>(nullptr));
}

template class cmd_line_opt_t<std::string>;
template class cmd_line_opt_t<std::int32_t>;
template class cmd_line_opt_t<bool>;
