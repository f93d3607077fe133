// Another program, for tests: a child process that takes something (a
// database folder's lock, a connection) and keeps it until End (or the
// object goes), then ends without giving it back, as a program that stops
// does.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/data/FolderLock.h"

class TChildProgram {
 public:
  // Forks; the child runs `take` and keeps what it took until End. `take`
  // runs in the child alone: it may only make what it holds (no thread, no
  // lock of the parent's).
  explicit TChildProgram(const std::function<bool()>& take) {
    int ready[2], finish[2];
    if (::pipe(ready) != 0 || ::pipe(finish) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(finish[1]);
      char byte = take() ? 'y' : 'n';
      [[maybe_unused]] ssize_t io = ::write(ready[1], &byte, 1);
      io = ::read(finish[0], &byte, 1);
      ::_exit(0);  // what it took goes with the process, unreleased
    }
    ::close(ready[1]);
    ::close(finish[0]);
    finish_ = finish[1];
    char byte = 0;
    held_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  ~TChildProgram() { End(); }
  TChildProgram(const TChildProgram&) = delete;
  TChildProgram& operator=(const TChildProgram&) = delete;
  // Whether the child took what it was to take.
  bool Held() const { return held_; }
  pid_t Pid() const { return pid_; }
  void End() {
    if (finish_ < 0) return;
    ::close(finish_);
    finish_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int finish_ = -1;
  bool held_ = false;
};

// A second program on a database folder: it takes the folder's lock.
class TOtherProgram : public TChildProgram {
 public:
  explicit TOtherProgram(const std::filesystem::path& folder)
      : TChildProgram([&folder] {
          // Held by the child until it ends.
          auto* lock = new TFolderLock(folder.string());
          return lock->Held();
        }) {}
};
