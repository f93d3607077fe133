// A pseudo-terminal pair for tests of serial code.
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace velmar_test {

// Opens both ends of a pseudo-terminal and moves raw bytes through the controlling end. That end
// must be granted and unlocked before the device side can be opened by its path. write() and
// read() then act on the controller, while the device descriptor is merely held open until
// destruction.
pseudo_terminal_t::pseudo_terminal_t() {
  controller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0)
    throw std::runtime_error("cannot open a pseudo-terminal");
  char name[128];
  if (ptsname_r(controller_, name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
  device_path_ = name;
  device_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (device_ < 0) throw std::runtime_error("cannot open the pseudo-terminal's device side");
  termios line{};
  tcgetattr(device_, &line);
  // Without raw mode the terminal layer would echo bytes back and translate line ends, which would
  // corrupt binary data.
  cfmakeraw(&line);
  tcsetattr(device_, TCSANOW, &line);
}

pseudo_terminal_t::~pseudo_terminal_t() {
  if (device_ >= 0) ::close(device_);
  if (controller_ >= 0) ::close(controller_);
}

std::wstring pseudo_terminal_t::device_name() const {
  return std::wstring(device_path_.begin(), device_path_.end());
}

void pseudo_terminal_t::write(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  // A write may take just part of the bytes, so the loop goes on from where the last one ended.
  while (done < bytes.size()) {
    ssize_t n = ::write(controller_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("pseudo-terminal write failed");
    done += static_cast<std::size_t>(n);
  }
}

std::vector<std::uint8_t> pseudo_terminal_t::read(std::size_t count, int wait_ms) {
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < count) {
    pollfd p{controller_, POLLIN, 0};
    // The wait starts anew for each chunk, so the whole call can last longer than wait_ms.
    int r = ::poll(&p, 1, wait_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    std::uint8_t buffer[512];
    // Never asks for more than is still missing, so later bytes stay for the next call: for a
    // count of 600, at most 512 and then the rest.
    ssize_t n = ::read(controller_, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

}  // namespace velmar_test
