// The modem line list, the lines' initialisation commands and the dial check.
#include "corvida/bus/ModemLines.h"

#include <algorithm>
#include <cstdint>

#include "platform/Settings.h"
#include "platform/TextFunctions.h"

namespace {

// Builds the modem line list and guards what may be sent to a modem. ListModemLines passes
// configured ports and then listed ones through one helper, which trims, resolves and deduplicates
// them and derives each identifier by hashing the device path. That identifier also forms the
// settings key of a line's initialisation command, which is validated both when stored and when
// read back.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string InitKey(long long permanentId) { return kModemInitKeyPrefix + std::to_string(permanentId); }

}  // namespace

long long ModemLinePermanentId(const std::string& port) {
  // FNV-1a over the device path, folded to 31 bits.
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : SerialDevicePath(port)) {
    hash ^= c;
    hash *= 16777619u;
  }
  // Clearing the top bit keeps the result below 2^31: a hash of 0x80000005 becomes 5.
  return static_cast<long long>(hash & 0x7FFFFFFFu);
}

std::vector<TModemLineInfo> ListModemLines(const TPortLister& ports) {
  std::vector<TModemLineInfo> lines;
  auto add = [&lines](const std::string& port, const std::string& description) {
    const std::string path = SerialDevicePath(Trimmed(port));
    if (path.empty()) return;
    const bool known = std::any_of(lines.begin(), lines.end(),
                                   [&path](const TModemLineInfo& line) { return line.Port == path; });
    if (known) return;
    TModemLineInfo line;
    line.PermanentId = ModemLinePermanentId(path);
    line.Port = path;
    line.Name = "Modem on " + path + (description.empty() ? "" : ": " + description);
    lines.push_back(line);
  };
  const std::string configured = ReadIniString(kModemPortsKey);
  std::size_t start = 0;
  // For "a;b" the pieces start at 0 and 2; the last search finds no ";", so end becomes the size 3
  // and start 4, which ends the loop.
  while (start <= configured.size()) {
    const std::size_t end = std::min(configured.find(';', start), configured.size());
    add(configured.substr(start, end - start), "");
    start = end + 1;
  }
  const TSerialPortCallback callback = [&add](const TSerialPortInfo& port) {
    add(port.Name, port.Description);
  };
  if (ports) {
    ports(callback);
  } else {
    EnumerateSerialPorts(callback);
  }
  return lines;
}

bool ValidModemCommand(const std::string& command) {
  // The length test must come first, since the next line reads the first two characters.
  if (command.size() < 2 || command.size() > 60) return false;
  if ((command[0] != 'A' && command[0] != 'a') || (command[1] != 'T' && command[1] != 't')) return false;
  // Control characters fail this range, so a stored command cannot contain a carriage return that
  // would end it and begin another.
  return std::all_of(command.begin(), command.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::string ModemLineInit(long long permanentId) {
  const std::string command = ReadIniString(InitKey(permanentId));
  // The stored text is checked again because the settings may hold something SetModemLineInit
  // never accepted; an empty text is too short and gives the default.
  return ValidModemCommand(command) ? command : std::string(kDefaultModemInit);
}

bool SetModemLineInit(long long permanentId, const std::string& command, std::string* error) {
  if (!ValidModemCommand(command)) {
    if (error) *error = "\"" + command.substr(0, 60) + "\" is not a modem command";
    return false;
  }
  return WriteIniString(InitKey(permanentId), command, error);
}

bool ValidDialNumber(const std::string& number) { return DialNumberProblem(number).empty(); }

std::string DialString(const std::string& number) {
  std::string dial;
  DialNumberProblem(number, &dial);
  return dial;
}
