// The gateway host chooser's lines.
#include "corvida/sync/form/HostList.h"

// Turns the host list text into display lines and recovers the address from the line picked.
std::vector<std::string> HostLines(const std::string& hostList) {
  std::vector<std::string> lines;
  std::string rest = hostList;
  while (!rest.empty()) {
    const std::size_t bar = rest.find('|');
    const std::string entry = rest.substr(0, bar);
    // A final bar leaves nothing to read, so "a b|" gives one line, while "a b||c d" gives three,
    // the middle one blank around the separator.
    rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    const std::size_t blank = entry.find(' ');
    const std::string address = entry.substr(0, blank);
    const std::string name = blank == std::string::npos ? std::string() : entry.substr(blank + 1);
    lines.push_back(name + kHostLineSeparator + address);
  }
  return lines;
}

std::string HostAddressOfLine(const std::string& line) {
  const std::size_t at = line.find(kHostLineSeparator);
  if (at == std::string::npos) return {};
  // sizeof counts the closing zero: 8 - 1 skips the separator's 7 characters.
  return line.substr(at + sizeof(kHostLineSeparator) - 1);
}
