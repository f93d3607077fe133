#include "corvida/plant/TemporaryFolder.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/SystemError.h"

namespace fs = std::filesystem;

TemporaryFolder::~TemporaryFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

namespace {

// Removes the scratch folders in `base` that a process of this user which no
// longer runs left (a program stopped in the middle of a job): their names
// carry that process's id. Folders of a live process, or of another user,
// stay.
void RemoveLeftFolders(const fs::path& base) {
  const std::string head = "corvida-";
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::size_t dash = name.find('-', head.size());
    if (name.compare(0, head.size(), head) != 0 || dash == std::string::npos || dash == head.size()) continue;
    const std::string pid = name.substr(head.size(), dash - head.size());
    if (pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    const pid_t owner = static_cast<pid_t>(std::stol(pid));
    if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code removal;
    fs::remove_all(it->path(), removal);
  }
}

}  // namespace

bool TemporaryFolder::Make(std::string& error) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  RemoveLeftFolders(base);
  std::string pattern = (base / ("corvida-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error = "Cannot create a folder in " + base.string() + ": " +
            FormatSystemError(static_cast<unsigned long>(errno));
    return false;
  }
  path_ = pattern;
  return true;
}
