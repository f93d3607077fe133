// A file written in another's place; see FileReplacement.h.
#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <random>

#include "platform/MessageBox.h"
#include "platform/SystemError.h"
#include "platform/Translation.h"
#include "platform/data/WriteFaults.h"

namespace {

// How many names are tried before the folder counts as unusable.
constexpr int kNameAttempts = 100;

std::string SystemText(int error) { return FormatSystemError(static_cast<unsigned long>(error)); }

const char kPartialEnd[] = ".partial";

// The folder of `path` ("." when it names none).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The system's limit of one name's length in `folder`.
std::size_t LongestName(const std::string& folder) {
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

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
  if (S_ISREG(info.st_mode)) {
    // The owner's own write permission counts, whoever the program runs as:
    // a file its owner made read-only is not overwritten behind his back.
    const bool writable =
        info.st_uid == ::geteuid() ? (info.st_mode & S_IWUSR) != 0 : ::access(path.c_str(), W_OK) == 0;
    return writable ? std::string() : Translate("it is read-only");
  }
  if (S_ISLNK(info.st_mode)) return Translate("it is a link, not a file");
  if (S_ISDIR(info.st_mode)) return Translate("it is a folder");
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return Translate("it is a device");
  return Translate("it is not a regular file");
}

bool ConfirmReplacement(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return true;
  return ShowMessage(path + "\n" + Translate("This file already exists. Do you want to replace it?"), {},
                     MsgIcon::Question, MsgButtons::YesNo) == mrYes;
}

std::string PartialName(const std::string& target, const std::string& suffix, std::size_t longest) {
  const std::size_t slash = target.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t added = 1 + suffix.size() + sizeof kPartialEnd - 1;
  std::size_t keep = target.size() - start;
  if (keep + added > longest) {
    keep = longest > added ? longest - added : 0;
    // A character of several bytes (UTF-8) is kept whole or not at all.
    while (keep > 0 && (static_cast<unsigned char>(target[start + keep]) & 0xC0) == 0x80) --keep;
  }
  return target.substr(0, start + keep) + "." + suffix + kPartialEnd;
}

namespace {

// Opens `path` with `flags` and syncs it to the disk; false, errno set, when
// either fails.
bool SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return false;
  const int refused =
      FileStep((flags & O_DIRECTORY) != 0 ? TFileStepKind::FolderSync : TFileStepKind::FileSync, path);
  const bool synced = refused == 0 && ::fsync(fd) == 0;
  if (refused) errno = refused;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

}  // namespace

bool SyncFolderOf(const std::string& path) { return SyncPath(FolderOf(path), O_DIRECTORY); }

bool RenameDurably(const std::string& from, const std::string& to) {
  if (!SyncPath(from, O_NOFOLLOW)) return false;
  FileStep();
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  return SyncFolderOf(to);
}

bool IsPartialName(const std::string& name, std::string& target) {
  constexpr std::size_t kRandom = 6;
  const std::size_t end = sizeof kPartialEnd - 1;
  if (name.size() <= end + kRandom + 1 || name.compare(name.size() - end, end, kPartialEnd) != 0)
    return false;
  const std::size_t dot = name.size() - end - kRandom - 1;
  if (name[dot] != '.' || name.find('/') != std::string::npos) return false;
  for (std::size_t i = dot + 1; i < dot + 1 + kRandom; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  target = name.substr(0, dot);
  return true;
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
  const std::string folder = FolderOf(target);
  const std::size_t longest = LongestName(folder);
  for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
    const std::string name = PartialName(target, RandomSuffix(), longest);
    // Made here or not at all: a name that exists (a file, a planted link)
    // is left alone and another one is tried.
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      partial_ = name;
    } else if (errno != EEXIST) {
      // Nothing can be made there: the folder is the cause.
      reason = Translate("the folder cannot be written:") + " " + folder + " (" + SystemText(errno) + ")";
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
    FileStep();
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
  if (failure == 0) FileStep(TFileStepKind::FileSync, partial_);
  if (failure == 0 && ::fsync(fd_) != 0) failure = errno;
  if (failure != 0) {
    reason = SystemText(failure);
    Discard();
    return false;
  }
  // The target is looked at again right before it is replaced.
  reason = ReplaceableFileProblem(target_);
  if (reason.empty() && !StillOurs()) reason = Translate("the new file was replaced by another");
  if (reason.empty()) FileStep();
  if (reason.empty() && ::rename(partial_.c_str(), target_.c_str()) != 0) reason = SystemText(errno);
  if (!reason.empty()) {
    Discard();
    return false;
  }
  partial_.clear();
  const int fd = fd_;
  fd_ = -1;
  ::close(fd);
  // The new name is on the disk before the caller counts the file written.
  if (!SyncFolderOf(target_)) {
    reason = SystemText(errno);
    return false;
  }
  return true;
}

void TFileReplacement::Discard() {
  if (StillOurs()) {
    FileStep();
    ::unlink(partial_.c_str());
  }
  partial_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
