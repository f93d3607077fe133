// Fuzz target: the program's command line, whatever an installer's shortcut
// or a script passes. The input, cut at each zero byte, is the arguments
// after the program's name, handed over as the program receives them. Every
// option the program reads (the plant kind, the debug switch, the recovery's
// test import and read-plant-only, the debug session) must read as the rule
// says, checked against a model of its own: the first argument naming the
// option decides, "--name" alone gives the present value, "--name=rest"
// the rest (a number its leading decimal reading, saturated at the 32-bit
// limits; a switch whether that reading is not 0); a longer word that only
// begins with the name is another option. The same holds for a name taken
// from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "corvida/shell/LoginMode.h"
#include "corvida/sync/recovery/PlantRecovery.h"
#include "platform/CommandLine.h"

namespace {

// The model: what the first argument naming `name` says of it (nothing: no
// argument does; an empty inner value: "--name" alone).
std::optional<std::optional<std::string>> Named(const std::vector<std::string>& arguments,
                                                const std::string& name) {
  const std::string alone = "--" + name;
  for (const std::string& argument : arguments) {
    if (argument == alone) return std::optional<std::string>();
    if (argument.rfind(alone + "=", 0) == 0)
      return std::optional<std::string>(argument.substr(alone.size() + 1));
  }
  return std::nullopt;
}

std::int32_t Decimal(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return 0;
  const bool negative = text[i] == '-';
  if (text[i] == '+' || text[i] == '-') ++i;
  long double value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::string Text(const std::vector<std::string>& arguments, const std::string& name,
                 const std::string& fallback, const std::string& present) {
  const auto named = Named(arguments, name);
  return !named ? fallback : named->has_value() ? **named : present;
}

std::int32_t Number(const std::vector<std::string>& arguments, const std::string& name, std::int32_t fallback,
                    std::int32_t present) {
  const auto named = Named(arguments, name);
  return !named ? fallback : named->has_value() ? Decimal(**named) : present;
}

bool Switch(const std::vector<std::string>& arguments, const std::string& name, bool fallback, bool present) {
  const auto named = Named(arguments, name);
  return !named ? fallback : named->has_value() ? Decimal(**named) != 0 : present;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  // As the program receives them: its name first, then the arguments.
  std::vector<char*> argv;
  std::string program = "Corvida";
  argv.push_back(program.data());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  SetCommandLine(static_cast<int>(argv.size() - 1), argv.data());
  if (CommandLineArguments() != arguments) std::abort();

  const std::string plant = Text(arguments, "plant", "", "");
  const TPlantKindChoice kind = PlantKindFromCommandLine();
  // An unknown kind is refused (the installer is told) and the user chooses.
  const TPlantKindChoice expected = plant == "Vyr"      ? TPlantKindChoice::Vyr
                                    : plant == "Norvik" ? TPlantKindChoice::Vusk
                                                        : TPlantKindChoice::Ask;
  if (kind != expected) std::abort();
  if (DebugSwitchOn() != Switch(arguments, "debug", false, true)) std::abort();
  if (recovery::TestImportOption() != Number(arguments, "test-import", 0, 1)) std::abort();
  if (recovery::ReadPlantOnlyOption() != Switch(arguments, "read-plant-only", false, true)) std::abort();
  if (cmd_line_opt_t<std::string>::read("debug-session", "", "") != Text(arguments, "debug-session", "", ""))
    std::abort();
  // A name the input gives: the first argument after its two dashes, up to
  // its "=".
  {
    const std::string& first = arguments[0];
    std::string name = first.substr(first.rfind("--", 0) == 0 ? 2 : 0);
    name = name.substr(0, name.find('='));
    if (cmd_line_opt_t<std::string>::read(name, "-", "+") != Text(arguments, name, "-", "+")) std::abort();
    if (cmd_line_opt_t<std::int32_t>::read(name, -7, 7) != Number(arguments, name, -7, 7)) std::abort();
    if (cmd_line_opt_t<bool>::read(name, false, true) != Switch(arguments, name, false, true)) std::abort();
  }
  return 0;
}
