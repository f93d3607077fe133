// What the communication settings dialog decides, without its window: the
// three settings it keeps (section "Environment": Interface,
// DataChannelConfiguration, DialMode), how the serial port is taken from and
// written into the configuration text, which ports are offered and which
// entry is preselected. No window header here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvida/bus/SerialPortList.h"

// The settings as the dialog shows them when it opens.
struct TCommunicationSettings {
  // The modem is chosen exactly when "Interface" is "MODEM" (case-sensitive).
  bool ModemChosen = false;
  // The port named by "DataChannelConfiguration"; empty (no value) when the
  // text holds no "port=".
  std::optional<std::string> PortName;
  // "DialMode" as a number; -1 when it is not a decimal number.
  long long DialMode = -1;
};

// Reads the three settings.
TCommunicationSettings LoadCommunicationSettings();

// The port of a configuration text: what follows the first "port=", less the
// text's last character (the closing ">"). No value when "port=" is absent.
std::optional<std::string> PortOfConfiguration(const std::string& text);

// The configuration text of a serial port: the XML declaration, "<SERIAL
// port=", `port` and ">".
std::string SerialConfiguration(const std::string& port);

// The entry to preselect among `entries` (sorted port entries) for `port`:
// none (-1) when there is no port or no entry; otherwise the last entry whose
// name equals `port` exactly, or the first entry when none does.
int PreselectedPortEntry(const std::vector<std::string>& entries, const std::optional<std::string>& port);

// Whether a port is offered: true when its device opens for reading and
// writing (it is closed again at once) or is there but busy or refused to
// us; false when it cannot be used at all (missing, not a device).
bool SerialPortUsable(const std::string& portName);

// Writes the choice: "DataChannelConfiguration" for `portEntry` (a list
// entry; nothing written when it is empty), "Interface" = "MODEM" or
// "LOCAL", and "DialMode" = `dialMode` in decimal or the empty text when no
// modem line is chosen. False, with `error` set, when the settings file
// cannot be written.
bool SaveCommunicationSettings(const std::string& portEntry, bool modemChosen,
                               std::optional<long long> dialMode, std::string* error = nullptr);
