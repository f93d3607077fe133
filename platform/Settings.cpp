// Settings file access: the "Environment" section of Ostrel.INI.
#include "platform/Settings.h"

#include <filesystem>
#include <system_error>

#include "platform/DebugOutput.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"

namespace {
// Maps each settings call onto one file, `Ostrel.INI` in the settings folder, and one section of
// it. The path is built afresh from SettingsFolder for every call, so no path is kept between
// calls. Reads pass straight to ReadIniValue; writes first create the folder, then report a
// failure through the debug output, `*error` and the result.
const char* const kSettingsFile = "Ostrel.INI";
const char* const kSection = "Environment";
}  // namespace

std::string GetIniFileName() { return (std::filesystem::path(SettingsFolder()) / kSettingsFile).string(); }

std::string ReadIniString(const std::string& key) { return ReadIniValue(GetIniFileName(), kSection, key); }

std::string ReadIniStringDefault(const std::string& key, const std::string& def) {
  std::string value = ReadIniString(key);
  // A key that is present with an empty value also gives `def`.
  return value.empty() ? def : value;
}

bool WriteIniStrings(const std::vector<std::pair<std::string, std::string>>& values, std::string* error) {
  std::string path = GetIniFileName();
  std::error_code ec;
  // `ec` is not examined: the write below decides success and supplies the message.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string message;
  if (WriteIniValues(path, kSection, values, &message)) return true;
  DebugOutput(message.c_str());
  if (error) *error = message;
  return false;
}

bool WriteIniString(const std::string& key, const std::string& value, std::string* error) {
  std::string path = GetIniFileName();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string message;
  if (WriteIniValue(path, kSection, key, value, &message)) return true;
  DebugOutput(message.c_str());
  if (error) *error = message;
  return false;
}
