// Program, settings and data folders, found from the executable and the XDG
// environment variables.
#include "platform/ProgramPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
  std::string home = EnvValue("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// $<variable>/corvida, or $HOME/<fallback>/corvida when the variable is unset
// or not an absolute path (as the XDG rules ask).
std::string XdgFolder(const char* variable, const char* fallback) {
  std::string base = EnvValue(variable);
  if (base.empty() || base.front() != '/') base = HomeFolder() + "/" + fallback;
  return (fs::path(base) / "corvida").lexically_normal().string();
}

std::string WithoutFinalSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return fs::current_path(ec).string();
  return exe.parent_path().string();
}

std::string SettingsFolder() {
  std::string override = EnvValue("CORVIDA_CONFIG_DIR");
  if (!override.empty()) return WithoutFinalSlash(override);
  std::string program = ProgramFolder();
  if (access(program.c_str(), W_OK) == 0) return program;
  return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string UserDataFolder() {
  std::string folder = XdgFolder("XDG_DATA_HOME", ".local/share");
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}
