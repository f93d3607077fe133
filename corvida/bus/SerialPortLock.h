// One program per serial line: an advisory lock (flock) on the open port,
// taken for the whole connection beside TIOCEXCL, which the superuser passes.
// The firmware upgrade tool takes the same lock on its port, so neither
// program opens a line the other one drives. A refused lock names, where the
// system tells it, the program that holds the port.
#pragma once

#include <string>

// Takes the exclusive lock on the port `path`, open as `fd`, without
// waiting. True when taken; false when another opening holds it (errno is
// EWOULDBLOCK and `holder` names that program, as SerialPortHolder does) or
// the lock failed otherwise (errno kept, `holder` empty).
bool LockSerialPort(int fd, const std::string& path, std::string& holder);

// The program holding a lock on the port `path`, as "name, process N" from
// the system's lock table; empty when it does not say.
std::string SerialPortHolder(const std::string& path);
