// Writing a file whole; see whole_file.h.
#include "stdext/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace stdext {
namespace {

// The folder part of `path` ("." when it has none).
std::string folder_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For a file directly under the root, cutting at the slash would leave an empty path, which open
  // rejects.
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int sync_folder_of(const std::string& file) {
  const int folder = ::open(folder_part(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno;
  // The error is saved before close, which may change errno.
  const int error = ::fsync(folder) != 0 ? errno : 0;
  ::close(folder);
  return error;
}

int write_whole_file(const std::string& target, const std::string& text, unsigned mode) {
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep concurrent writers apart; staying in the target's folder lets
  // rename replace it in one step.
  const std::string side = target + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const int fd =
      ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
  // Nothing is unlinked here: a file already bearing this name belongs to someone else.
  if (fd < 0) return errno;
  std::size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of no bytes sets no errno and would loop forever, so it counts as EIO.
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a power cut could leave the target's name
  // on incomplete contents.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(side.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(side.c_str());
    return error;
  }
  return sync_folder_of(target) == 0 ? 0 : kFolderNotSynced;
}

}  // namespace stdext
