// The communication settings without their window; see CommunicationSettings.h.
#include "corvida/bus/ui/CommunicationSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "corvida/bus/ConfigurationText.h"
#include "platform/Settings.h"

namespace {

// Turns the stored configuration texts into dialog choices and back. Loading passes "DialMode"
// through the strict number parser below and the channel text through PortOfConfiguration; saving
// rebuilds that text with SerialConfiguration and hands every value to one WriteIniStrings call.
// The parser takes the whole text or nothing: "12" gives 12, while "12a", an empty text or an
// overflowing number gives the fallback.
long long DecimalOr(const std::string& text, long long fallback) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && at == end && !text.empty() ? value : fallback;
}

}  // namespace

TCommunicationSettings LoadCommunicationSettings() {
  TCommunicationSettings settings;
  settings.ModemChosen = ReadIniString("Interface") == "MODEM";
  settings.PortName = PortOfConfiguration(ReadIniString("DataChannelConfiguration"));
  settings.DialMode = DecimalOr(ReadIniString("DialMode"), -1);
  return settings;
}

std::optional<std::string> PortOfConfiguration(const std::string& text) {
  static constexpr char kPort[] = "port=";
  const std::size_t at = text.find(kPort);
  if (at == std::string::npos) return std::nullopt;
  // sizeof kPort is 6 with its terminating zero, so 5 characters are skipped: in "<SERIAL
  // port=COM3>" the match is at 8, "COM3>" starts at 13 and "COM3" remains. A text ending in
  // "port=" gives an empty name, which is not the same as no value.
  std::string port = text.substr(at + sizeof kPort - 1);
  if (!port.empty()) port.pop_back();
  return port;
}

std::string SerialConfiguration(const std::string& port) {
  return std::string(kConfigurationDeclaration) + "<SERIAL port=" + port + ">";
}

int PreselectedPortEntry(const std::vector<std::string>& entries, const std::optional<std::string>& port) {
  if (!port || entries.empty()) return -1;
  int selected = 0;
  // The loop does not stop at a match, so a later duplicate wins: names COM1, COM3, COM3 with port
  // COM3 give 2.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (PortNameOfEntry(entries[i]) == *port) selected = static_cast<int>(i);
  }
  return selected;
}

bool SerialPortUsable(const std::string& portName) {
  const std::string device = SerialDevicePath(portName);
  if (device.empty()) return false;
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
  // becoming the controlling terminal.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // Refused, busy, or a device that does not answer in time: it is there.
  switch (errno) {
    case EACCES:
    case EPERM:
    case EBUSY:
    case EIO:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

bool SaveCommunicationSettings(const std::string& portEntry, bool modemChosen,
                               std::optional<long long> dialMode, std::string* error) {
  // One change of the file: a stop never leaves the line on one port and
  // the interface of another.
  std::vector<std::pair<std::string, std::string>> values;
  if (!portEntry.empty())
    values.emplace_back("DataChannelConfiguration", SerialConfiguration(PortNameOfEntry(portEntry)));
  values.emplace_back("Interface", modemChosen ? "MODEM" : "LOCAL");
  // DecimalOr reads the empty text back as -1.
  values.emplace_back("DialMode", dialMode ? std::to_string(*dialMode) : std::string());
  return WriteIniStrings(values, error);
}
