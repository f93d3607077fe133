// A second program on a database folder, for tests: a child process that
// takes the folder's lock and keeps it until End (or the object goes), then
// ends without releasing it, as a program that stops does.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/data/FolderLock.h"

class TOtherProgram {
 public:
  explicit TOtherProgram(const std::filesystem::path& folder) {
    int ready[2], finish[2];
    if (::pipe(ready) != 0 || ::pipe(finish) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(finish[1]);
      TFolderLock lock(folder.string());
      char byte = lock.Held() ? 'y' : 'n';
      [[maybe_unused]] ssize_t io = ::write(ready[1], &byte, 1);
      io = ::read(finish[0], &byte, 1);
      ::_exit(0);  // the lock goes with the process, unreleased
    }
    ::close(ready[1]);
    ::close(finish[0]);
    finish_ = finish[1];
    char byte = 0;
    held_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  ~TOtherProgram() { End(); }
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
