// A file written in another's place; see FileReplacement.h.
#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/SystemError.h"
#include "platform/Translation.h"

namespace {

// How many names are tried before the folder counts as unusable.
constexpr int kNameAttempts = 100;

std::string SystemText(int error) { return FormatSystemError(static_cast<unsigned long>(error)); }

// Six letters or digits that no other writer guesses.
std::string RandomSuffix() {
  static const char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kCharacters - 2);
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += kCharacters[pick(generator)];
  return suffix;
}

}  // namespace

std::string ReplaceableFileProblem(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? std::string() : SystemText(errno);
  if (S_ISREG(info.st_mode)) return {};
  if (S_ISLNK(info.st_mode)) return Translate("it is a link, not a file");
  if (S_ISDIR(info.st_mode)) return Translate("it is a folder");
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return Translate("it is a device");
  return Translate("it is not a regular file");
}

TFileReplacement::~TFileReplacement() { Discard(); }

bool TFileReplacement::Open(const std::string& target, std::string& reason) {
  Discard();
  target_ = target;
  writeError_ = 0;
  reason = ReplaceableFileProblem(target);
  if (!reason.empty()) return false;
  struct stat existing {};
  const bool exists = ::lstat(target.c_str(), &existing) == 0;
  for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
    const std::string name = target + "." + RandomSuffix() + ".partial";
    // Made here or not at all: a name that exists (a file, a planted link)
    // is left alone and another one is tried.
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      partial_ = name;
    } else if (errno != EEXIST) {
      reason = SystemText(errno);
      return false;
    }
  }
  struct stat made {};
  if (fd_ < 0 || ::fstat(fd_, &made) != 0) {
    reason = SystemText(fd_ < 0 ? EEXIST : errno);
    Discard();
    return false;
  }
  device_ = made.st_dev;
  inode_ = made.st_ino;
  if (exists) ::fchmod(fd_, existing.st_mode & 0777);
  return true;
}

bool TFileReplacement::Write(const void* data, std::size_t size) {
  if (fd_ < 0 || writeError_ != 0) return false;
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, next, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      writeError_ = errno;
      return false;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool TFileReplacement::StillOurs() const {
  struct stat now {};
  return !partial_.empty() && ::lstat(partial_.c_str(), &now) == 0 && now.st_dev == device_ &&
         now.st_ino == inode_;
}

bool TFileReplacement::Commit(std::string& reason) {
  if (fd_ < 0) {
    reason = SystemText(EBADF);
    return false;
  }
  int failure = writeError_;
  if (failure == 0 && ::fsync(fd_) != 0) failure = errno;
  if (failure != 0) {
    reason = SystemText(failure);
    Discard();
    return false;
  }
  // The target is looked at again right before it is replaced.
  reason = ReplaceableFileProblem(target_);
  if (reason.empty() && !StillOurs()) reason = Translate("the new file was replaced by another");
  if (reason.empty() && ::rename(partial_.c_str(), target_.c_str()) != 0) reason = SystemText(errno);
  if (!reason.empty()) {
    Discard();
    return false;
  }
  partial_.clear();
  const int fd = fd_;
  fd_ = -1;
  ::close(fd);
  return true;
}

void TFileReplacement::Discard() {
  if (StillOurs()) ::unlink(partial_.c_str());
  partial_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
