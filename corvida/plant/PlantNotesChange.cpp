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
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/FileReplacement.h"
#include "platform/SystemError.h"
#include "platform/data/Database.h"
#include "platform/data/WriteFaults.h"

namespace fs = std::filesystem;

namespace {

std::string SystemText(int error) { return FormatSystemError(static_cast<unsigned long>(error)); }

// Gives the file `from` the name `to`, which must not exist: true when done.
// A hard link keeps `from` in place (`moved` false); where the file system
// has none, the file is renamed (`moved` true).
bool KeepAside(const std::string& from, const std::string& to, bool moveAway, int& error) {
  if (!moveAway) {
    if (const int refused = FileStep())
      errno = refused;
    else if (::link(from.c_str(), to.c_str()) == 0)
      return true;
    if (errno == EEXIST) {
      error = errno;
      return false;
    }
  }
  if (const int refused = FileStep())
    errno = refused;
  else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return false;
  // A file system without rename flags: the name is this process's own
  // (AsideName), so a plain rename replaces nothing once it is known free.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    error = EEXIST;
    return false;
  }
  FileStep();
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  error = errno;
  return false;
}

// Makes `mark` the mark of the new file `made`: a second name of it, or
// where the file system has no hard links, a small file that names it by
// device and inode (a rename keeps both). False, errno set, when neither
// can be made.
bool MakeMark(const std::string& made, const std::string& mark) {
  if (const int refused = FileStep())
    errno = refused;
  else if (::link(made.c_str(), mark.c_str()) == 0)
    return true;
  if (errno == EEXIST || errno == ENOENT || errno == ENOSPC || errno == EROFS || errno == EIO) return false;
  struct stat st {};
  if (::lstat(made.c_str(), &st) != 0) return false;
  FileStep();
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const std::string text = std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
                           std::to_string(static_cast<unsigned long long>(st.st_ino)) + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       FileStep(TFileStepKind::FileSync, mark) == 0 && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (written) return true;
  ::unlink(mark.c_str());
  errno = error;
  return false;
}

// Whether the mark `mark` (stat `marked`) marks the file `now`: a second
// name of it, or a mark that names it by device and inode.
bool MarksFile(const std::string& mark, const struct stat& marked, const struct stat& now) {
  if (marked.st_dev == now.st_dev && marked.st_ino == now.st_ino) return true;
  if (marked.st_size > 64) return false;
  std::FILE* file = std::fopen(mark.c_str(), "rb");
  if (!file) return false;
  unsigned long long device = 0, inode = 0;
  const bool named = std::fscanf(file, "%llu %llu", &device, &inode) == 2;
  std::fclose(file);
  return named && device == static_cast<unsigned long long>(now.st_dev) &&
         inode == static_cast<unsigned long long>(now.st_ino);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void Trace(const std::string& text) { DebugOutput(("Plant notes: " + text).c_str()); }

// Removes the name `path`: true when it is gone, else false with `problem`
// naming it and the cause.
bool RemoveName(const std::string& path, std::string& problem) {
  const int refused = FileStep();
  if (!refused && (::unlink(path.c_str()) == 0 || errno == ENOENT)) return true;
  problem = path + ": " + SystemText(refused ? refused : errno);
  Trace(problem);
  return false;
}

// The file kept aside as `aside` takes the name `path` back. Both names may
// hold the same file (the kept one was linked and the change never put a new
// file in place): the kept name then simply goes, as a rename between two
// links of one file would change nothing. Safe to repeat after a stop. False
// with `problem` naming the file and the cause when it could not be done.
bool PutBack(const std::string& aside, const std::string& path, std::string& problem) {
  struct stat kept {
  }, now{};
  if (::lstat(aside.c_str(), &kept) != 0) return true;
  if (::lstat(path.c_str(), &now) == 0 && SameFile(kept, now)) return RemoveName(aside, problem);
  const int refused = FileStep();
  if (!refused && ::rename(aside.c_str(), path.c_str()) == 0) return true;
  problem = aside + ": " + SystemText(refused ? refused : errno);
  Trace(problem);
  return false;
}

// Makes what was just done in the folder of `path` last through a power
// cut: false with `problem` naming the folder and the cause when it cannot.
bool SyncFolder(const std::string& path, std::string& problem) {
  if (SyncFolderOf(path)) return true;
  problem = fs::path(path).parent_path().string() + ": " + SystemText(errno);
  Trace(problem);
  return false;
}

constexpr const char* kKeptSuffix = ".kept-";
constexpr const char* kMadeSuffix = ".made-";

// A name beside `path` that nothing holds yet, for the file kept aside (or
// the mark of a new file) by the change of commit mark `mark`.
std::string AsideName(const std::string& path, std::int64_t mark, int attempt, const char* suffix) {
  static int counter = 0;
  return path + suffix + std::to_string(mark) + "-" + std::to_string(++counter + attempt);
}

}  // namespace

bool IsPlantNotesFileName(const std::string& name) {
  const std::string head = "PlantNotes", tail = ".txt";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  for (std::size_t i = head.size(); i < name.size() - tail.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

namespace {

bool IsNotesName(const std::string& name) { return IsPlantNotesFileName(name); }

// Whether `name` is a notes file's name followed by `suffix` and
// "<mark>-<number>", as AsideName makes them; `notes` is then the notes
// file's name and `mark` the change's commit mark.
bool IsAsideName(const std::string& name, const std::string& suffix, std::string& notes, std::int64_t& mark) {
  const std::size_t txt = name.find(".txt" + suffix);
  if (txt == std::string::npos || !IsNotesName(name.substr(0, txt + 4))) return false;
  const std::string tail = name.substr(txt + 4 + suffix.size());
  const std::size_t dash = tail.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == tail.size() || dash > 18) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (i != dash && !std::isdigit(static_cast<unsigned char>(tail[i]))) return false;
  notes = name.substr(0, txt + 4);
  mark = std::stoll(tail.substr(0, dash));
  return true;
}

bool IsRegularFile(const std::string& path, struct stat& st) {
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A record a notes change leaves beside the notes: the name left, the notes
// file's name and the change's commit mark.
struct TRecord {
  std::string name;
  std::string notes;
  std::int64_t mark = 0;
  bool operator<(const TRecord& other) const { return name < other.name; }
};

// The records in `folder`: the files kept aside, the marks of new files and
// the new notes a program was writing (`partial`). False with `problem`
// naming the folder when it cannot be listed.
bool ListRecords(const std::string& folder, std::vector<TRecord>& kept, std::vector<TRecord>& marks,
                 std::vector<std::string>& partial, std::string& problem) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    problem = folder + ": " + SystemText(errno);
    return false;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    TRecord record{entry->d_name, {}, 0};
    if (IsAsideName(record.name, kKeptSuffix, record.notes, record.mark)) kept.push_back(record);
    if (IsAsideName(record.name, kMadeSuffix, record.notes, record.mark)) marks.push_back(record);
    std::string notes;
    if (IsPartialName(entry->d_name, notes) && IsNotesName(notes)) partial.emplace_back(entry->d_name);
  }
  const int listed = errno;
  ::closedir(dir);
  if (listed != 0) {
    problem = folder + ": " + SystemText(listed);
    return false;
  }
  std::sort(kept.begin(), kept.end());
  std::sort(marks.begin(), marks.end());
  return true;
}

// The names of the records in `folder` whose mark is not `mark` (every
// record when `mark` is negative), joined by ", "; the problem when the
// folder cannot be listed.
std::string RecordsBeyond(const std::string& folder, std::int64_t mark) {
  std::vector<TRecord> kept, marks;
  std::vector<std::string> partial;
  std::string found;
  if (!ListRecords(folder, kept, marks, partial, found)) return found;
  for (const auto* records : {&kept, &marks})
    for (const TRecord& record : *records)
      if (mark < 0 || record.mark != mark) found += (found.empty() ? "" : ", ") + record.name;
  return found;
}

}  // namespace

TPlantNotesChange::TPlantNotesChange(TDatabase& database, std::string path)
    : database_(database), path_(std::move(path)) {}

TPlantNotesChange::~TPlantNotesChange() {
  std::string ignored;
  Undo(ignored);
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
  // An earlier change whose records are still there would be decided by a
  // mark this one moves on: it is settled first, by a writing open.
  const std::string folder = fs::path(path_).parent_path().string();
  const std::string earlier = RecordsBeyond(folder.empty() ? "." : folder, -1);
  if (!earlier.empty()) {
    reason = path_ + ": an earlier change of the notes did not end (" + earlier +
             "); the database must be opened again to settle it";
    return false;
  }
  std::int64_t mark = 0;
  try {
    mark = database_.WriteCommitMark();
  } catch (const EDatabaseError& e) {
    reason = e.what();
    return false;
  }
  aside_.clear();
  const bool moved = staged_ == TStaged::Remove;
  if (exists) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && aside_.empty() && error == EEXIST; ++attempt) {
      const std::string name = AsideName(path_, mark, attempt, kKeptSuffix);
      if (KeepAside(path_, name, moved, error)) aside_ = name;
    }
    if (aside_.empty()) {
      reason = path_ + ": " + SystemText(error);
      return false;
    }
  }
  if (staged_ == TStaged::Replace && aside_.empty()) {
    // A new file where there was none is marked before it takes its name,
    // so that a program stopped before the commit ends has it taken away at
    // the next open.
    for (int attempt = 0; attempt < 100 && mark_.empty(); ++attempt) {
      const std::string name = AsideName(path_, mark, attempt, kMadeSuffix);
      if (MakeMark(replacement_->PartialPath(), name))
        mark_ = name;
      else if (errno != EEXIST)
        break;
    }
    if (mark_.empty()) {
      reason = path_ + ": " + SystemText(errno);
      return false;
    }
  }
  // What the next open needs to settle the change is on the disk before
  // the change is.
  if (!SyncFolder(path_, reason)) {
    std::string ignored;
    applied_ = true;
    Undo(ignored);
    return false;
  }
  if (staged_ == TStaged::Replace) {
    struct stat made {};
    if (::lstat(replacement_->PartialPath().c_str(), &made) == 0) {
      device_ = made.st_dev;
      inode_ = made.st_ino;
    }
    if (!replacement_->Commit(reason)) {
      reason = path_ + ": " + reason;
      std::string ignored;
      applied_ = true;
      Undo(ignored);
      return false;
    }
  }
  applied_ = true;
  return true;
}

void TPlantNotesChange::Keep() {
  if (!applied_) return;
  applied_ = false;
  // What stays when a step fails is settled by the next open as committed.
  std::string problem;
  if (!aside_.empty()) RemoveName(aside_, problem);
  aside_.clear();
  if (!mark_.empty()) RemoveName(mark_, problem);
  mark_.clear();
  SyncFolder(path_, problem);
}

bool TPlantNotesChange::Undo(std::string& reason) {
  if (!applied_) return true;
  applied_ = false;
  bool done = true;
  if (!aside_.empty()) {
    done = PutBack(aside_, path_, reason);
  } else if (staged_ == TStaged::Replace) {
    // There was no file: the one put in place goes, when it is still ours.
    struct stat now {};
    if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_)
      done = RemoveName(path_, reason);
  }
  // The record stays while the notes are not back: the next open settles
  // them by it.
  if (!done) return false;
  aside_.clear();
  if (!mark_.empty() && !RemoveName(mark_, reason)) return false;
  mark_.clear();
  return SyncFolder(path_, reason);
}

bool SettleInterruptedNotesChanges(const std::string& folder, std::int64_t committedMark,
                                   std::string& problem) {
  // Each entry: the name left beside the notes, and the notes file's name.
  std::vector<TRecord> kept, marks;
  std::vector<std::string> partial;
  // A folder that cannot be listed may hold records: nothing is decided.
  if (!ListRecords(folder, kept, marks, partial, problem)) return false;
  if (kept.empty() && marks.empty() && partial.empty()) return true;
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // Each step can be made again: a stop in the middle leaves names the next
  // open settles the same way, the mark of a new file going last. The first
  // step that fails ends the settle, leaving the rest for the next open.
  for (const TRecord& record : marks) {
    const std::string mark = base + record.name, path = base + record.notes;
    struct stat marked {
    }, now{};
    if (!IsRegularFile(mark, marked)) continue;
    // The new file goes only when it is still the one marked.
    if (record.mark != committedMark && IsRegularFile(path, now) && MarksFile(mark, marked, now)) {
      Trace(path + ": made by a change that did not commit; taken away");
      if (!RemoveName(path, problem)) return false;
    }
    if (!RemoveName(mark, problem)) return false;
  }
  for (const TRecord& record : kept) {
    const std::string aside = base + record.name, path = base + record.notes;
    struct stat st {};
    if (!IsRegularFile(aside, st)) continue;
    if (record.mark != committedMark) {
      Trace(path + ": back as it was before a change that did not commit");
      if (!PutBack(aside, path, problem)) return false;
    } else if (!RemoveName(aside, problem)) {
      return false;
    }
  }
  for (const std::string& name : partial) {
    struct stat st {};
    if (IsRegularFile(base + name, st) && !RemoveName(base + name, problem)) return false;
  }
  return SyncFolder(base + ".", problem);
}

bool NotesChangeUnsettled(const std::string& folder, std::string& problem) {
  const std::string found = RecordsBeyond(folder, -1);
  if (found.empty()) return true;
  problem = "the notes " + found + " belong to a change that did not end; only a program that may write " +
            folder + " can settle them";
  return false;
}

std::string NotesChangesBeyond(const std::string& folder, std::int64_t committedMark) {
  return RecordsBeyond(folder, committedMark);
}

namespace {
// Every open of a plant database that may write settles what a stopped
// program left of its notes changes.
const bool kSettlesAtOpen = (TDatabase::AddWritableOpenHook(&SettleInterruptedNotesChanges),
                             TDatabase::AddReadOnlyOpenHook(&NotesChangeUnsettled), true);
}  // namespace
