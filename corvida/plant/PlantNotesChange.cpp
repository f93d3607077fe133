// The notes file's part of a plant change; see PlantNotesChange.h.
#include "corvida/plant/PlantNotesChange.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/FileReplacement.h"
#include "platform/SystemError.h"
#include "platform/data/Database.h"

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

constexpr const char* kKeptSuffix = ".kept-";
constexpr const char* kMadeSuffix = ".made-";

// A name beside `path` that nothing holds yet, for the file kept aside (or
// the mark of a new file).
std::string AsideName(const std::string& path, int attempt, const char* suffix = kKeptSuffix) {
  static int counter = 0;
  return path + suffix + std::to_string(::getpid()) + "-" + std::to_string(++counter + attempt);
}

// Whether `name` is "PlantNotes<code>.txt" followed by `suffix` and
// "<number>-<number>", as AsideName makes them; `notes` is then the notes
// file's name.
bool IsAsideName(const std::string& name, const std::string& suffix, std::string& notes) {
  const std::string head = "PlantNotes";
  const std::size_t txt = name.find(".txt" + suffix);
  if (name.compare(0, head.size(), head) != 0 || txt == std::string::npos || txt == head.size()) return false;
  for (std::size_t i = head.size(); i < txt; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  const std::string tail = name.substr(txt + 4 + suffix.size());
  const std::size_t dash = tail.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (i != dash && !std::isdigit(static_cast<unsigned char>(tail[i]))) return false;
  notes = name.substr(0, txt + 4);
  return true;
}

bool IsRegularFile(const std::string& path, struct stat& st) {
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
    // A new file where there was none is marked, so that a program stopped
    // before the commit ends has it taken away at the next open.
    if (aside_.empty()) {
      for (int attempt = 0; attempt < 100 && mark_.empty(); ++attempt) {
        const std::string name = AsideName(path_, attempt, kMadeSuffix);
        if (::link(path_.c_str(), name.c_str()) == 0)
          mark_ = name;
        else if (errno != EEXIST)
          break;
      }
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
  DropMark();
}

void TPlantNotesChange::DropMark() {
  if (!mark_.empty() && ::unlink(mark_.c_str()) != 0) Trace(mark_ + ": " + SystemText(errno));
  mark_.clear();
}

void TPlantNotesChange::Restore() {
  applied_ = false;
  DropMark();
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

void SettleInterruptedNotesChanges(const std::string& folder, bool rolledBack) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  // Each entry: the name left beside the notes, and the notes file's name.
  std::vector<std::pair<std::string, std::string>> kept, marks;
  while (const dirent* entry = ::readdir(dir)) {
    std::string notes;
    if (IsAsideName(entry->d_name, kKeptSuffix, notes)) kept.emplace_back(entry->d_name, notes);
    if (IsAsideName(entry->d_name, kMadeSuffix, notes)) marks.emplace_back(entry->d_name, notes);
  }
  ::closedir(dir);
  std::sort(kept.begin(), kept.end());
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (const auto& [name, notes] : marks) {
    const std::string mark = base + name, path = base + notes;
    struct stat marked {
    }, now{};
    if (!IsRegularFile(mark, marked)) continue;
    // The new file goes only when it is still the one marked.
    if (rolledBack && IsRegularFile(path, now) && now.st_dev == marked.st_dev &&
        now.st_ino == marked.st_ino) {
      Trace(path + ": made by a change that did not commit; taken away");
      ::unlink(path.c_str());
    }
    ::unlink(mark.c_str());
  }
  for (const auto& [name, notes] : kept) {
    const std::string aside = base + name, path = base + notes;
    struct stat st {};
    if (!IsRegularFile(aside, st)) continue;
    if (rolledBack) {
      Trace(path + ": back as it was before a change that did not commit");
      if (::rename(aside.c_str(), path.c_str()) != 0) Trace(aside + ": " + SystemText(errno));
    } else if (::unlink(aside.c_str()) != 0) {
      Trace(aside + ": " + SystemText(errno));
    }
  }
}

namespace {
// Every open of a plant database that may write settles what a stopped
// program left of its notes changes.
const bool kSettlesAtOpen = (TDatabase::AddWritableOpenHook(&SettleInterruptedNotesChanges), true);
}  // namespace
