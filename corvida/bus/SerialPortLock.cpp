// The serial port's advisory lock; see SerialPortLock.h.
#include "corvida/bus/SerialPortLock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// A process's name as the system keeps it, printable characters only.
std::string ProcessName(long pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(file, name);
  std::string shown;
  for (char c : name) {
    if (c >= 0x20 && c < 0x7F) shown += c;
  }
  return shown;
}

}  // namespace

bool LockSerialPort(int fd, const std::string& path, std::string& holder) {
  holder.clear();
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  const int error = errno;
  if (error == EWOULDBLOCK) holder = SerialPortHolder(path);
  errno = error;
  return false;
}

std::string SerialPortHolder(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return {};
  // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF": the holder's process and
  // the locked file as device major:minor (hexadecimal) and inode. Waiters
  // are listed with "->" and hold nothing.
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long>(file.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") continue;
    if (kind != "FLOCK" || !(fields >> mode >> access >> pid >> where)) continue;
    if (where != wanted || pid <= 0) continue;
    const std::string name = ProcessName(pid);
    return (name.empty() ? std::string("process ") : name + ", process ") + std::to_string(pid);
  }
  return {};
}
