// The modem lines of this computer: each line is a data modem on a serial
// port, driven with AT commands. The lines are the ports named in the setting
// "ModemPorts" (separated by ";", for ports the system does not list, such as
// a pseudo-terminal) followed by the serial ports the system lists. A line's
// permanent identifier is made from its port's device path, so it stays the
// same across runs and is what the setting "DialMode" keeps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "corvida/bus/SerialPortList.h"

inline constexpr char kModemPortsKey[] = "ModemPorts";
// The initialisation command of a line is kept under this prefix followed by
// the line's permanent identifier in decimal.
inline constexpr char kModemInitKeyPrefix[] = "ModemInit";
// No echo, verbose result codes, busy and dial tone reported.
inline constexpr char kDefaultModemInit[] = "ATE0V1X4";

// Lists serial ports to a callback (EnumerateSerialPorts, or a test's list).
using TPortLister = std::function<void(const TSerialPortCallback& callback)>;

struct TModemLineInfo {
  long long PermanentId = 0;
  std::string Port;  // the device path
  std::string Name;  // as the lists show it
};

// The permanent identifier of the line on `port` (a port name or device
// path): a non-negative number below 2^31, the same in every run.
long long ModemLinePermanentId(const std::string& port);

// The lines in order: the ports of "ModemPorts", then those `ports` lists
// (EnumerateSerialPorts when empty); a device met twice is listed once.
std::vector<TModemLineInfo> ListModemLines(const TPortLister& ports = {});

// Whether `command` may be sent to a modem as its initialisation: "AT" in
// either case, then printable ASCII only, at most 60 characters in all.
bool ValidModemCommand(const std::string& command);
// The initialisation command of line `permanentId`: its setting when that is
// a valid command, the default otherwise.
std::string ModemLineInit(long long permanentId);
// Stores the initialisation command of a line; false (with `error`) when the
// command is not valid or the settings file cannot be written.
bool SetModemLineInit(long long permanentId, const std::string& command, std::string* error = nullptr);

// Whether `number` may be dialled: what a modem's dial string takes
// (DialNumberProblem of platform/TextFunctions.h: digits, "+", "*", "#", ",",
// "W", "P", "T", with blanks, "-", ".", "/", "(" and ")" as separators).
// Anything else could carry a modem command and is refused.
bool ValidDialNumber(const std::string& number);
// The dial string of a number that may be dialled: its separators dropped.
std::string DialString(const std::string& number);
