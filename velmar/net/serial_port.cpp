// POSIX serial port of the tool.
#include "net/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "stdext/message.h"
#include "stdext/text.h"

namespace net {

int baud_rate_of(int baud_index) {
  switch (baud_index) {
    case 1:
      return 19200;
    case 2:
      return 38400;
    case 3:
      return 57600;
    case 4:
      return 115200;
    default:
      return 9600;
  }
}

namespace posix {
namespace {

speed_t speed_of(int baud_index) {
  switch (baud_index) {
    case 1:
      return B19200;
    case 2:
      return B38400;
    case 3:
      return B57600;
    case 4:
      return B115200;
    default:
      return B9600;
  }
}

std::wstring hex_bytes(const packet_t& packet) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring text;
  text.reserve(packet.size() * 2);
  for (std::uint8_t b : packet) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 0x0F]);
  }
  return text;
}

// Waits until the descriptor can be read (or written); false on time-out.
// An error or hang-up counts as ready, so that the following call reports it.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeout_ms);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;
  }
}

// The program that holds the lock on the port `path`, as "name, process N"
// from the system's lock table ("1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0
// EOF": the device major:minor in hexadecimal and the inode); empty when the
// table does not say.
std::wstring port_holder(const std::wstring& path) {
  struct stat file {};
  if (::stat(stdext::to_utf8(path).c_str(), &file) != 0) return {};
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long>(file.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;
    if (!(fields >> mode >> access >> pid >> where) || where != wanted || pid <= 0) continue;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    std::wstring shown;
    for (char c : name) {
      if (c >= 0x20 && c < 0x7F) shown += static_cast<wchar_t>(c);
    }
    if (!shown.empty()) shown += L", ";
    return shown + L"process " + std::to_wstring(pid);
  }
  return {};
}

}  // namespace

serial_port_imp_t::serial_port_imp_t(std::wstring name) : name_(std::move(name)) {}

serial_port_imp_t::~serial_port_imp_t() { close(); }

void serial_port_imp_t::fail_and_close(const wchar_t* message, int error, const std::wstring& holder) {
  if (is_open()) close();
  // The message and the system's reason read as two parts: "Cannot open COM
  // port. No such file or directory (/dev/ttyUSB0)"; a port in use names the
  // program that holds it when the system tells it.
  std::wstring text = stdext::translate(message);
  text += !text.empty() && text.back() == L'.' ? L" " : L": ";
  text += stdext::system_error_text(error) + L" (" + name_ + L")";
  if (!holder.empty()) text += L", " + stdext::translate(L"held by") + L" " + holder;
  stdext::debug_line_t() << text << L'\n';
  stdext::raise_error(text);
}

bool serial_port_imp_t::open(int baud_index) {
  if (is_open()) close();
  std::wstring path = name_.find(L'/') == std::wstring::npos ? L"/dev/" + name_ : name_;
  int fd = ::open(stdext::to_utf8(path).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    fail_and_close(L"Cannot open COM port.", error, error == EBUSY ? port_holder(path) : std::wstring());
  }
  fd_.store(fd);
  // No sharing: refuse a port that another program holds (Corvida takes the
  // same lock on its line), and keep others out.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) fail_and_close(L"Cannot open COM port.", EBUSY, port_holder(path));
    fail_and_close(L"Cannot open COM port.", error);
  }
  ::ioctl(fd, TIOCEXCL);
  stdext::debug_line_t() << L"Opened port " << name_ << L'\n';

  termios line{};
  if (::tcgetattr(fd, &line) != 0) fail_and_close(L"Cannot get COM port state", errno);
  ::cfmakeraw(&line);
  ::cfsetispeed(&line, speed_of(baud_index));
  ::cfsetospeed(&line, speed_of(baud_index));
  line.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
  line.c_cflag |= CS8 | CLOCAL | CREAD;
  line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &line) != 0) fail_and_close(L"Cannot change COM port state", errno);
  // DTR off; a pseudo-terminal has no modem lines, which is no error.
  int dtr = TIOCM_DTR;
  ::ioctl(fd, TIOCMBIC, &dtr);
  return true;
}

void serial_port_imp_t::close() {
  int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
  stdext::debug_line_t() << L"Port " << name_ << L" closed." << L'\n';
}

void serial_port_imp_t::write(const packet_t& packet) {
  packet_t copy = packet;
  if (copy.size() == 64) copy.push_back(0x0D);
  std::lock_guard<std::mutex> lock(write_mutex_);
  const int fd = fd_.load();
  if (fd < 0) stdext::raise_error(stdext::system_error_text(EBADF));
  std::size_t done = 0;
  while (done < copy.size()) {
    ssize_t n = ::write(fd, copy.data() + done, copy.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) stdext::raise_error(stdext::system_error_text(errno));
    // The line is busy: give it up to two seconds to take more bytes.
    if (!wait_for(fd, POLLOUT, 2000)) stdext::raise_error(stdext::system_error_text(ETIMEDOUT));
  }
  stdext::debug_line_t() << L"Written " << copy.size() << L" bytes (w) " << hex_bytes(copy) << L'\n';
}

bool serial_port_imp_t::read(packet_t& packet) {
  const int fd = fd_.load();
  if (fd < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(read_total_timeout_ms));
    return false;
  }
  std::uint8_t buffer[read_chunk];
  std::size_t got = 0;
  int timeout = read_total_timeout_ms;
  while (got < read_chunk && wait_for(fd, POLLIN, timeout)) {
    ssize_t n = ::read(fd, buffer + got, read_chunk - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      timeout = read_interval_timeout_ms;
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Hang-up or error: the read ends; pace the caller's loop as a silent
    // line would, so that a vanished device does not make it spin.
    if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(read_total_timeout_ms));
    break;
  }
  if (got == 0) return false;
  packet.append(buffer, buffer + got);
  stdext::debug_line_t() << L"Read " << packet.size() << L" bytes (r) " << hex_bytes(packet) << L'\n';
  return true;
}

}  // namespace posix
}  // namespace net
