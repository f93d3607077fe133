// The notes file's part of a plant change; see PlantNotesChange.h.
#include "corvida/plant/PlantNotesChange.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/DebugOutput.h"
#include "platform/FileReplacement.h"
#include "platform/SystemError.h"

namespace {

std::string SystemText(int error) { return FormatSystemError(static_cast<unsigned long>(error)); }

// Gives the file `from` the name `to`, which must not exist: true when done.
// A hard link keeps `from` in place (`moved` false); where the file system
// has none, the file is renamed (`moved` true).
bool KeepAside(const std::string& from, const std::string& to, bool moveAway, int& error) {
  if (!moveAway && ::link(from.c_str(), to.c_str()) == 0) return true;
  if (!moveAway && errno == EEXIST) {
    error = errno;
    return false;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  error = errno;
  return false;
}

// A name beside `path` that nothing holds yet, for the file kept aside.
std::string AsideName(const std::string& path, int attempt) {
  static int counter = 0;
  return path + ".kept-" + std::to_string(::getpid()) + "-" + std::to_string(++counter + attempt);
}

void Trace(const std::string& text) { DebugOutput(("Plant notes: " + text).c_str()); }

}  // namespace

TPlantNotesChange::TPlantNotesChange(std::string path) : path_(std::move(path)) {}

TPlantNotesChange::~TPlantNotesChange() {
  if (applied_) Restore();
}

bool TPlantNotesChange::Replace(const std::string& content, std::string& reason) {
  replacement_ = std::make_unique<TFileReplacement>();
  if (!replacement_->Open(path_, reason) || !replacement_->Write(content)) {
    if (reason.empty()) reason = SystemText(errno);
    reason = path_ + ": " + reason;
    replacement_.reset();
    return false;
  }
  staged_ = TStaged::Replace;
  return true;
}

void TPlantNotesChange::Remove() {
  replacement_.reset();
  staged_ = TStaged::Remove;
}

bool TPlantNotesChange::Apply(std::string& reason) {
  if (staged_ == TStaged::Nothing || applied_) return true;
  struct stat old {};
  const bool exists = ::lstat(path_.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    reason = path_ + ": " + ReplaceableFileProblem(path_);
    return false;
  }
  if (!exists && staged_ == TStaged::Remove) {
    staged_ = TStaged::Nothing;
    return true;
  }
  aside_.clear();
  bool moved = staged_ == TStaged::Remove;
  if (exists) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && aside_.empty() && error == EEXIST; ++attempt) {
      const std::string name = AsideName(path_, attempt);
      if (KeepAside(path_, name, moved, error)) aside_ = name;
    }
    if (aside_.empty()) {
      reason = path_ + ": " + SystemText(error);
      return false;
    }
    // Without a hard link the old file was renamed away.
    struct stat now {};
    moved = moved || ::lstat(path_.c_str(), &now) != 0;
  }
  if (staged_ == TStaged::Replace) {
    if (!replacement_->Commit(reason)) {
      reason = path_ + ": " + reason;
      if (!aside_.empty()) {
        if (moved)
          ::rename(aside_.c_str(), path_.c_str());
        else
          ::unlink(aside_.c_str());
      }
      aside_.clear();
      return false;
    }
    struct stat made {};
    if (::lstat(path_.c_str(), &made) == 0) {
      device_ = made.st_dev;
      inode_ = made.st_ino;
    }
  }
  applied_ = true;
  return true;
}

void TPlantNotesChange::Keep() {
  if (!applied_) return;
  applied_ = false;
  if (!aside_.empty() && ::unlink(aside_.c_str()) != 0) Trace(aside_ + ": " + SystemText(errno));
  aside_.clear();
}

void TPlantNotesChange::Restore() {
  applied_ = false;
  if (!aside_.empty()) {
    // The old file takes its name back, over the new one.
    if (::rename(aside_.c_str(), path_.c_str()) != 0) Trace(aside_ + ": " + SystemText(errno));
    aside_.clear();
    return;
  }
  if (staged_ != TStaged::Replace) return;
  // There was no file: the one put in place goes, when it is still ours.
  struct stat now {};
  if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_)
    ::unlink(path_.c_str());
}
