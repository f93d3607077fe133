// The lock of a database folder: flock on "Corvida.lock", shared within the
// process by the folder's device and inode.
#include "platform/data/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

// Gives this process exclusive use of a database folder and lets its later holders join the same
// lock. The constructor first looks the folder up in a process-wide map; a live entry is shared,
// otherwise the lock file is opened, locked without waiting and entered in the map. The shared
// object owns the descriptor, while the map holds only weak references, so the lock ends with its
// last holder. A constructor that gets no lock reports through the members behind the accessors.
struct TFolderLock::TShared {
  int Fd = -1;
  ~TShared() {
    if (Fd >= 0) ::close(Fd);  // drops the lock
  }
};

namespace {

using TFolderKey = std::pair<dev_t, ino_t>;

// Allocated once and never destroyed, so the map stays usable even while static objects are being
// torn down at exit.
std::map<TFolderKey, std::weak_ptr<TFolderLock::TShared>>& HeldFolders() {
  static auto* folders = new std::map<TFolderKey, std::weak_ptr<TFolderLock::TShared>>();
  return *folders;
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// "<pid> <host>\n" as the holder wrote it.
void ReadHolder(int fd, std::string& process, std::string& host) {
  char buffer[512] = {};
  const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (got <= 0) return;
  std::string text(buffer, static_cast<std::size_t>(got));
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  const std::size_t blank = text.find(' ');
  // Without a blank, the whole line becomes the process and the host is left untouched.
  process = text.substr(0, blank);
  if (blank != std::string::npos) host = text.substr(blank + 1);
}

}  // namespace

TFolderLock::TFolderLock(const std::string& folder, bool create) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    problem_ = folder + ": " + std::strerror(errno ? errno : ENOTDIR);
    return;
  }
  const TFolderKey key{st.st_dev, st.st_ino};
  auto& folders = HeldFolders();
  // This must come before the open: flock treats a second open of the file as a separate holder,
  // so this process would be refused by its own lock.
  if (auto found = folders.find(key); found != folders.end()) {
    held_ = found->second.lock();
    if (held_) return;
    folders.erase(found);
  }
  const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + kFileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0644);
  if (fd < 0) {
    if (!create && errno == ENOENT) return;
    problem_ = path + ": " + std::strerror(errno);
    return;
  }
  struct stat file {};
  if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
    problem_ = path + ": not a regular file";
    ::close(fd);
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      heldByAnother_ = true;
      ReadHolder(fd, holderProcess_, holderHost_);
    } else {
      problem_ = path + ": " + std::strerror(errno);
    }
    ::close(fd);
    return;
  }
  const std::string holder = std::to_string(::getpid()) + " " + HostName() + "\n";
  // Rewritten only once the lock is won, so a refused program cannot erase the holder's line.
  if (::ftruncate(fd, 0) == 0) {
    // Only a courtesy to the program that finds the folder taken.
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, holder.data(), holder.size(), 0);
  }
  held_ = std::make_shared<TShared>();
  held_->Fd = fd;
  folders[key] = held_;
  taken_ = true;
}

TFolderLock::~TFolderLock() = default;
