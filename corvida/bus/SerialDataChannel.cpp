// The serial data channel over termios, with its reader thread.
#include "corvida/bus/SerialDataChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

#include "corvida/bus/ConfigurationText.h"
#include "corvida/bus/SerialPortList.h"
#include "corvida/bus/SerialPortLock.h"
#include "platform/GuiThread.h"
#include "platform/Logger.h"
#include "platform/SystemError.h"

namespace {

// Runs a serial port as a data channel, with a reader thread that waits for input and the GUI
// thread that handles everything else. The reader never touches the channel's state: it posts
// bytes or a line loss to the GUI thread, where OnBytes and OnLineLost check that the channel
// still exists and that the event belongs to the current opening. Received bytes gather in held_
// and leave through Deliver or Read. Connect opens the port and starts the reader, Disconnect only
// suspends and pauses it, and ClosePort stops the thread before the descriptor is closed.
TSerialSetupDialog& SetupDialog() {
  static TSerialSetupDialog dialog;
  return dialog;
}

// How long a write waits for room in the port's output buffer before the
// line counts as stuck.
constexpr int kWriteWaitMs = 1000;

void Trace(const std::string& text) {
  if (!DebugOutputEnabled()) return;
  logger_t<log_sink_ods_t> log;
  log << "TSerialDataChannel: " << text;
}

}  // namespace

std::string SerialOpenErrorText(const std::string& path, int error, const std::string& holder) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "Permission denied on serial port " + path +
             ": the user must be a member of the \"dialout\" group (log in again after adding it).";
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "Serial port " + path + " does not exist.";
    case EBUSY:
    case EWOULDBLOCK:
      return "Serial port " + path + " is in use by another program" +
             (holder.empty() ? std::string() : " (" + holder + ")") + ".";
    default:
      return "Cannot open serial port " + path + ": " + FormatSystemError(static_cast<unsigned long>(error));
  }
}

void SetSerialSetupDialog(TSerialSetupDialog dialog) { SetupDialog() = std::move(dialog); }

// What the GUI thread and the reader thread of one opening share.
struct TSerialDataChannel::Reader {
  int fd = -1;    // the port (owned by the channel)
  int wake = -1;  // eventfd: stop or pause changed
  // Stamped from the channel's counter when the reader starts, so that events still queued from an
  // earlier opening can be recognised and dropped.
  std::uint64_t generation = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> paused{false};
  // Set from before a read until what it took is posted.
  mutable std::atomic<bool> handing{false};
  // Tested inside the posted closures, on the GUI thread, before the channel pointer is used.
  std::shared_ptr<const bool> alive;
  TSerialDataChannel* channel = nullptr;

  void Wake() const {
    std::uint64_t one = 1;
    ssize_t written = ::write(wake, &one, sizeof one);
    (void)written;  // the counter is only a doorbell; a full counter still rings
  }

  void PostBytes(std::string bytes) const {
    // The closure copies what it needs instead of keeping a pointer to the Reader, which may be
    // gone by the time the GUI thread runs it.
    Gui().Post(
        [alive = alive, channel = channel, generation = generation, bytes = std::move(bytes)]() mutable {
          if (*alive) channel->OnBytes(generation, std::move(bytes));
        });
  }

  void PostLineLost(int error) const {
    Gui().Post([alive = alive, channel = channel, generation = generation, error] {
      if (*alive) channel->OnLineLost(generation, error);
    });
  }

  // The thread: reads whatever arrives while not paused and posts it, until
  // told to stop or the line goes away.
  void Run() const {
    char buffer[kBlockSize];
    while (!stop.load()) {
      const bool reading = !paused.load();
      // poll ignores a negative descriptor, so a paused reader sleeps on the eventfd alone and
      // unread input stays in the system's buffer.
      pollfd fds[2] = {{wake, POLLIN, 0}, {reading ? fd : -1, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        PostLineLost(errno);
        return;
      }
      if (fds[0].revents != 0) {
        std::uint64_t count;
        // Reading resets the eventfd's counter to zero; otherwise the next poll would return at
        // once and the loop would spin.
        ssize_t got = ::read(wake, &count, sizeof count);
        (void)got;
        continue;  // look at the flags again
      }
      if (!reading) continue;
      if ((fds[1].revents & POLLIN) != 0) {
        // Raised before the read and lowered after the post, so ReaderQuiet cannot answer true
        // while bytes have left the port but are not yet in the GUI queue.
        handing.store(true);
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) PostBytes(std::string(buffer, static_cast<std::size_t>(n)));
        handing.store(false);
        if (n > 0) continue;
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // A read of 0 bytes means the line hung up and carries no errno, so 0 is passed and the
        // message goes without a system reason.
        PostLineLost(n < 0 ? errno : 0);
        return;
      }
      if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        PostLineLost(0);
        return;
      }
    }
  }
};

TSerialDataChannel::TSerialDataChannel() {
  Name = "SerialDataChannel";
  Initialised = true;
}

TSerialDataChannel::~TSerialDataChannel() {
  try {
    // This joins the reader thread; destroying a std::thread that is still joinable would
    // terminate the program.
    ClosePort();
  } catch (...) {
    // Closing must not fail the destruction of the owner.
  }
  Initialised = false;
  Connected = false;
  Suspended = false;
}

bool TSerialDataChannel::Setup() {
  // Works on a copy, so replacing the dialog while it is open does not destroy the function being
  // run.
  TSerialSetupDialog dialog = SetupDialog();
  if (!dialog) return false;
  std::string chosen = PortName;
  try {
    if (!dialog(chosen)) return false;
  } catch (const std::exception& error) {
    Trace(std::string("set-up dialog failed: ") + error.what());
    return false;
  }
  // The dialog edits its own copy of the name, so a cancelled or failed dialog leaves PortName
  // alone, and confirming the same port answers false.
  bool changed = chosen != PortName;
  PortName = chosen;
  return changed;
}

bool TSerialDataChannel::HasSetupDialog() { return true; }

std::string TSerialDataChannel::GetConfiguration() {
  return std::string(kConfigurationDeclaration) + "<SERIAL port=" + PortName + ">";
}

bool TSerialDataChannel::SetConfiguration(const std::string& text) {
  return ReadSerialConfiguration(text, PortName);
}

// Has three outcomes: a suspended channel resumes on the port it still holds, a connected one is
// left as it is, and otherwise the port is opened afresh.
bool TSerialDataChannel::Connect() {
  if (Suspended) {
    ResumeConnection();
    SetReaderPaused(false);
    if (!held_.empty()) {
      // What arrived while suspended is handed on as the next event.
      std::shared_ptr<const bool> alive = AliveToken();
      std::uint64_t generation = generation_;
      // Delivery is posted rather than called so that Connect returns before the receive handler
      // runs; the generation test drops it if the port was reopened meanwhile.
      Gui().Post([this, alive, generation] {
        if (*alive && generation == generation_) Deliver();
      });
    }
    return true;
  }
  if (Connected) return true;
  if (!Initialised) return false;
  BeginOpening();
  ClosePort();
  std::string error;
  bool opened = OpenPort(error);
  if (opened) {
    lastError_.clear();
    StartReader();
  } else {
    lastError_ = error;
    Trace(error);
    // OpenPort may fail after it has stored the descriptor, for instance when the lock is refused,
    // and this call releases it.
    ClosePort();
  }
  return FinishOpening(opened);
}

bool TSerialDataChannel::Disconnect() {
  SuspendConnection();
  if (Suspended) SetReaderPaused(true);
  return true;
}

bool TSerialDataChannel::IsConnected() { return Connected; }

bool TSerialDataChannel::ReaderQuiet() const { return !reader_ || !reader_->handing.load(); }

int TSerialDataChannel::InputCount() {
  if (fd_ < 0 || !Connected) return 0;
  int waiting = 0;
  if (::ioctl(fd_, FIONREAD, &waiting) < 0) waiting = 0;
  // Counts both places where input can wait: the system's buffer and the bytes the reader has
  // already handed over.
  return waiting + static_cast<int>(held_.size());
}

// Writes one byte at a time and lets the GUI process messages before each. Those messages may
// disconnect or even destroy the channel, hence the checks on every round. A false result can
// follow a partial write: if the third byte fails, two are already out.
bool TSerialDataChannel::Send(const std::uint8_t* data, int count) {
  if (!Connected || fd_ < 0) return false;
  std::shared_ptr<const bool> alive = AliveToken();
  BeginSend();
  if (!*alive) return false;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    Gui().ProcessMessages();
    // The object is gone here, so not even EndSend may be called.
    if (!*alive) return false;
    if (!Connected || fd_ < 0) {
      ok = false;
      break;
    }
    for (;;) {
      ssize_t n = ::write(fd_, data + i, 1);
      if (n == 1) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd out = {fd_, POLLOUT, 0};
        // A full output buffer gets one bounded wait; if room appears the same byte is tried
        // again, otherwise the send fails.
        if (::poll(&out, 1, kWriteWaitMs) > 0 && (out.revents & POLLOUT) != 0) continue;
      }
      Trace("write failed on " + PortName);
      ok = false;
      break;
    }
  }
  EndSend();
  return ok;
}

int TSerialDataChannel::Read(std::uint8_t* buffer, int size) {
  if (fd_ < 0 || !Connected || buffer == nullptr || size <= 0) return 0;
  int taken = 0;
  // Held bytes are older than those in the port, so they go first: with 3 held and a size of 8, up
  // to 5 more are read from the port.
  if (!held_.empty()) {
    taken = static_cast<int>(std::min<std::size_t>(held_.size(), static_cast<std::size_t>(size)));
    std::copy(held_.begin(), held_.begin() + taken, buffer);
    held_.erase(0, static_cast<std::size_t>(taken));
  }
  if (taken < size) {
    // The port is non-blocking, so with nothing waiting this returns -1 and the count stays at
    // what held_ gave.
    ssize_t n = ::read(fd_, buffer + taken, static_cast<std::size_t>(size - taken));
    if (n > 0) taken += static_cast<int>(n);
  }
  return taken;
}

bool TSerialDataChannel::OpenPort(std::string& error) {
  const std::string path = SerialDevicePath(PortName);
  if (path.empty()) {
    error = "No serial port chosen.";
    return false;
  }
  // O_NOCTTY keeps the port from becoming the program's controlling terminal, and O_NONBLOCK keeps
  // open from waiting for a carrier signal.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int why = errno;
    error = SerialOpenErrorText(path, why, why == EBUSY ? SerialPortHolder(path) : std::string());
    return false;
  }
  // Stored before the checks below so that the caller's ClosePort can close it whichever of them
  // fails.
  fd_ = fd;
  if (!::isatty(fd)) {
    error = path + " is not a serial port.";
    return false;
  }
  // One program per line, for the whole connection: the advisory lock that
  // the firmware upgrade tool takes too, which the superuser respects as well.
  std::string holder;
  if (!LockSerialPort(fd, path, holder)) {
    error = SerialOpenErrorText(path, errno, holder);
    return false;
  }
  // Another program opening the port now gets "busy", as on a serial port
  // under Windows.
  if (::ioctl(fd, TIOCEXCL) < 0) {
    error = SerialOpenErrorText(path, errno);
    return false;
  }
  termios settings{};
  if (::tcgetattr(fd, &settings) < 0) {
    error = SerialOpenErrorText(path, errno);
    return false;
  }
  ::cfmakeraw(&settings);
  // The character size is a multi-bit field, so it must be cleared before CS8 is set. Together
  // these lines give 8 data bits, no parity, one stop bit and no hardware flow control.
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  // With software flow control off, the bytes 0x11 and 0x13 pass as ordinary data.
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, B19200) < 0 || ::cfsetospeed(&settings, B19200) < 0 ||
      ::tcsetattr(fd, TCSANOW, &settings) < 0) {
    error = SerialOpenErrorText(path, errno);
    return false;
  }
  // A new connection starts clean: nothing received before it counts.
  ::tcflush(fd, TCIFLUSH);
  return true;
}

void TSerialDataChannel::ClosePort() {
  // The thread must have ended before the descriptor is closed, or it could poll a number the
  // system has since given to another file. Calling ClosePort on a closed port does nothing
  // harmful: both steps test for it.
  StopReader();
  held_.clear();
  if (fd_ >= 0) {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }
}

void TSerialDataChannel::StartReader() {
  auto reader = std::make_shared<Reader>();
  reader->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (reader->wake < 0) {
    // Without a doorbell the reader could never be stopped: read nothing.
    Trace("no reader: " + FormatSystemError(static_cast<unsigned long>(errno)));
    return;
  }
  reader->fd = fd_;
  // Raising the counter makes events of the previous opening stale: bytes posted under 1 are
  // dropped by OnBytes once this reader runs as 2.
  reader->generation = ++generation_;
  reader->alive = AliveToken();
  reader->channel = this;
  reader_ = reader;
  try {
    // The fields are filled in before the thread starts, so it sees them without a lock;
    // afterwards only the atomic flags change. The lambda's shared pointer keeps the Reader alive
    // while Run executes.
    readerThread_ = std::thread([reader] { reader->Run(); });
  } catch (const std::exception& error) {
    Trace(std::string("no reader: ") + error.what());
    ::close(reader->wake);
    reader_.reset();
  }
}

void TSerialDataChannel::StopReader() {
  if (!reader_) return;
  // The flag is set before the wake-up. In the other order the reader could wake, find it still
  // false and sleep again, and the join would never return.
  reader_->stop.store(true);
  reader_->Wake();
  if (readerThread_.joinable()) readerThread_.join();
  ::close(reader_->wake);
  reader_.reset();
}

void TSerialDataChannel::SetReaderPaused(bool paused) {
  if (!reader_) return;
  reader_->paused.store(paused);
  reader_->Wake();
}

void TSerialDataChannel::OnBytes(std::uint64_t generation, std::string bytes) {
  if (generation != generation_ || fd_ < 0) return;
  held_ += bytes;
  // A block read just before a pause can still arrive afterwards; while Connected is false it
  // stays in held_ until the connection resumes.
  if (Connected) Deliver();
}

void TSerialDataChannel::Deliver() {
  std::shared_ptr<const bool> alive = AliveToken();
  while (Connected && !held_.empty()) {
    std::size_t size = std::min<std::size_t>(held_.size(), kBlockSize);
    std::string block = held_.substr(0, size);
    // Removed before the handler runs, because the handler may call Read, which must not return
    // the same bytes, or may destroy the channel. The loop tests Connected again since the handler
    // may also disconnect.
    held_.erase(0, size);
    NotifyRx(reinterpret_cast<const std::uint8_t*>(block.data()), static_cast<int>(block.size()));
    if (!*alive) return;
  }
}

void TSerialDataChannel::OnLineLost(std::uint64_t generation, int error) {
  if (generation != generation_ || fd_ < 0) return;
  lastError_ = "The connection on serial port " + SerialDevicePath(PortName) + " was lost";
  if (error != 0) lastError_ += ": " + FormatSystemError(static_cast<unsigned long>(error));
  lastError_ += ".";
  Trace(lastError_);
  // Closing also clears held_, so undelivered bytes are dropped; the state is updated before
  // ReportStatus so that listeners see a closed channel.
  ClosePort();
  Connected = false;
  Suspended = false;
  Status = static_cast<TDataChannelStatus>(Status & ~(dcsConnected | dcsSuspended));
  ReportStatus();
}
