// The program's settings: single keys of section "Environment" of the file
// "Ostrel.INI" in the settings folder (see SettingsFolder()). Every call opens
// and closes the file and nothing is cached, so a value written anywhere in
// the process is seen at once by the next read. A missing key reads as "" and
// the caller applies its own default.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The full path of the settings file.
std::string GetIniFileName();

// The value of `key` in section "Environment"; "" when the file or key is
// missing.
std::string ReadIniString(const std::string& key);

// ReadIniString(key), or `def` when that gives "".
std::string ReadIniStringDefault(const std::string& key, const std::string& def);

// Writes key=value into section "Environment", creating the settings folder,
// file, section or key as needed. On failure the file stays as it was, the
// function returns false, *error (when given) holds a message naming the file
// and the reason, and the message also goes to the debug output.
bool WriteIniString(const std::string& key, const std::string& value, std::string* error = nullptr);
// Writes several keys into the settings file as one change (WriteIniValues):
// all of them or, on failure (reported as by WriteIniString), none.
bool WriteIniStrings(const std::vector<std::pair<std::string, std::string>>& values,
                     std::string* error = nullptr);
