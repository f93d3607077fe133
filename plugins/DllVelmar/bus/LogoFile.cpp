// LOGO.BIN, the door panel's logo beside the program (VelmarBus.h).
#include "plugins/DllVelmar/bus/LogoFile.h"

#include <fstream>

#include "platform/ProgramPaths.h"
#include "plugins/DllVelmar/bus/BuiltInLogo.h"

namespace velmar {

namespace {

std::string& LogoFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

void SetLogoFolder(const std::string& folder) { LogoFolder() = folder; }

std::string LogoFile() { return (LogoFolder().empty() ? ProgramFolder() : LogoFolder()) + "/LOGO.BIN"; }

bool LoadLogo(std::string& bytes) {
  std::ifstream file(LogoFile(), std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  file.seekg(0, std::ios::beg);
  // A file no picture can fill is not read into memory, let alone sent.
  if (!file || length < 0 || length > static_cast<std::streamoff>(kMaxLogoBytes)) return false;
  bytes.assign(static_cast<std::size_t>(length), '\0');
  if (!file.read(bytes.data(), length)) bytes = BuiltInLogo();
  return true;
}

}  // namespace velmar
