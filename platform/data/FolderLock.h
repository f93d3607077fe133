// One program per database folder. A program that opens a database folder
// takes an exclusive lock (flock) on the file "Corvida.lock" in it and keeps
// it while any database of the process is open on the folder; the system
// drops the lock when the process ends, however it ends, so a crash leaves
// nothing stale. The file holds the holder's process id and host name, so
// that a second program can say who has the folder. Within one process the
// lock is shared: every holder of the same folder counts on one lock. The
// file itself is never removed (removing it would let two programs each
// lock a file of that name). GUI thread only.
#pragma once

#include <memory>
#include <string>

class TFolderLock {
 public:
  // The lock file's name inside a database folder.
  static constexpr const char* kFileName = "Corvida.lock";

  // Takes the lock of `folder`, or a share of it when this process holds it
  // already. Never blocks: see Held() and the reasons below. Without
  // `create`, a folder without the lock file is taken as free and left
  // without one (no program has a database open there).
  explicit TFolderLock(const std::string& folder, bool create = true);
  // Gives the share back; the last share of the process drops the lock.
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // Whether this process holds the folder.
  bool Held() const { return held_ != nullptr; }
  // Whether this object took the folder, rather than a share of the lock
  // another holder of this process has: no other connection of ours was
  // using the folder.
  bool Taken() const { return taken_; }
  // Another program holds the folder: its process id and host name as it
  // wrote them (either may be empty when it had not written them yet).
  bool HeldByAnother() const { return heldByAnother_; }
  const std::string& HolderProcess() const { return holderProcess_; }
  const std::string& HolderHost() const { return holderHost_; }
  // Why the lock file could not be made or locked, when neither holds
  // (a folder that cannot be written, for one): the system's text.
  const std::string& Problem() const { return problem_; }

  // The lock of one folder, shared by the holders of this process.
  struct TShared;

 private:
  std::shared_ptr<TShared> held_;
  bool taken_ = false;
  bool heldByAnother_ = false;
  std::string holderProcess_;
  std::string holderHost_;
  std::string problem_;
};
