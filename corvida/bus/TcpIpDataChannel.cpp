// The TCP/IP data channel over a POSIX client socket, polled on the GUI thread.
#include "corvida/bus/TcpIpDataChannel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "corvida/bus/BusWait.h"
#include "corvida/bus/ConfigurationText.h"
#include "corvida/bus/HexText.h"
#include "corvida/bus/networks/lon/LonNetwork.h"
#include "platform/Logger.h"
#include "platform/SystemError.h"

namespace {

void Trace(const std::string& text) {
  if (!DebugOutputEnabled()) return;
  logger_t<log_sink_ods_t> log;
  log << text;
}

// "RX(5): 8266..." / "TX(5): ...": a count and the bytes as upper-case hex;
// the count alone while codes travel (TCodeFrameScope).
void TraceBytes(const char* direction, const char* data, int count) {
  if (!DebugOutputEnabled()) return;
  logger_t<log_sink_ods_t> log;
  log << direction << "(" << count << "): ";
  if (CodeFramesTravel())
    log << "codes travel, not shown";
  else
    log << StrToHex(std::string_view(data, static_cast<std::size_t>(count)), count);
}

bool SetBlocking(int socket, bool blocking) {
  int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(socket, F_SETFL, flags) == 0;
}

}  // namespace

TTCPIPDataChannel::TTCPIPDataChannel() {
  if (!MakeSocket()) return;
  Name = "TCPIPDataChannel";
  Initialised = true;
}

TTCPIPDataChannel::~TTCPIPDataChannel() {
  StopPolling();
  CloseSocket();
  Initialised = false;
  Connected = false;
  Suspended = false;
}

bool TTCPIPDataChannel::MakeSocket() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    LastError = errno;
    return false;
  }
  // A close returns at once and never lingers over unsent bytes.
  linger noLinger{0, 0};
  if (::setsockopt(s, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger) < 0) {
    LastError = errno;
    ::close(s);
    return false;
  }
  Socket = s;
  used_ = false;
  return true;
}

void TTCPIPDataChannel::CloseSocket() {
  if (Socket < 0) return;
  ::shutdown(Socket, SHUT_RDWR);  // fails harmlessly on a socket never connected
  // No second close on failure: on Linux the descriptor is gone either way,
  // and closing the number again could close someone else's file.
  if (::close(Socket) < 0) {
    Trace("TCPIPDataChannel: Cannot close data channel: " +
          FormatSystemError(static_cast<unsigned long>(errno)));
  }
  Socket = -1;
}

bool TTCPIPDataChannel::Setup() { return true; }
bool TTCPIPDataChannel::HasSetupDialog() { return false; }

std::string TTCPIPDataChannel::GetConfiguration() {
  return std::string(kConfigurationDeclaration) + "<REMOTE ip=" + Ip + " port=" + PortText + ">";
}

bool TTCPIPDataChannel::SetConfiguration(const std::string& text) {
  return ReadRemoteConfiguration(text, Ip, PortText);
}

std::uint16_t TTCPIPDataChannel::PortNumber() const {
  if (PortText.empty() || PortText.size() > 5) return kDefaultPort;
  unsigned value = 0;
  for (char c : PortText) {
    if (c < '0' || c > '9') return kDefaultPort;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535 ? static_cast<std::uint16_t>(value) : kDefaultPort;
}

bool TTCPIPDataChannel::Connect() {
  if (Suspended) {
    if (Socket >= 0) SetBlocking(Socket, false);
    ResumeConnection();
    StartPolling();
    return true;
  }
  if (Connected) return true;
  if (!Initialised) return false;
  BeginOpening();

  // A socket that went through an attempt (or a connection) is not reused.
  if (used_ || Socket < 0) {
    CloseSocket();
    if (!MakeSocket()) {
      lastErrorText_ = "Cannot make a socket: " + FormatSystemError(static_cast<unsigned long>(LastError));
      Trace("TCPIPDataChannel: " + lastErrorText_);
      return FinishOpening(false);
    }
  }

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(PortNumber());
  if (::inet_pton(AF_INET, Ip.c_str(), &address.sin_addr) != 1) {
    lastErrorText_ = "\"" + Ip + "\" is not an IPv4 address.";
    Trace("TCPIPDataChannel: " + lastErrorText_);
    return FinishOpening(false);
  }

  used_ = true;
  // The GUI thread's events keep running while the peer is asked: a core that
  // drops the attempts is given up at the limit, or when the installer cancels.
  std::shared_ptr<const bool> alive = AliveToken();
  const int error = ConnectWithin(Socket, address, std::chrono::milliseconds(kConnectTimeoutMs));
  // The events that ran meanwhile may have closed the channel.
  if (!*alive) return false;
  const bool opened = error == 0;
  if (opened) {
    lastErrorText_.clear();
    StartPolling();
  } else {
    LastError = error;
    lastErrorText_ =
        "Cannot connect to " + Ip + ":" + std::to_string(PortNumber()) + ": " +
        (error == ECANCELED   ? std::string("cancelled")
         : error == ETIMEDOUT ? "no answer within " + std::to_string(kConnectTimeoutMs / 1000) + " s"
                              : FormatSystemError(static_cast<unsigned long>(LastError)));
    Trace("TCPIPDataChannel: " + lastErrorText_);
    // The state of a socket after a failed connect is unspecified: the next
    // attempt starts on a fresh one.
    CloseSocket();
    MakeSocket();
  }
  return FinishOpening(opened);
}

bool TTCPIPDataChannel::Disconnect() { return SuspendConnection(); }

bool TTCPIPDataChannel::IsConnected() { return Connected; }

int TTCPIPDataChannel::InputCount() {
  if (Socket < 0) return 0;
  char buffer[kBlockSize];
  ssize_t n = ::recv(Socket, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 ? static_cast<int>(n) : 0;
}

bool TTCPIPDataChannel::Send(const std::uint8_t* data, int count) {
  if (!Connected || Socket < 0 || count < 0 || (data == nullptr && count > 0)) return false;
  std::shared_ptr<const bool> alive = AliveToken();
  BeginSend();
  if (!*alive) return false;
  ssize_t sent =
      count == 0 ? 0 : ::send(Socket, data, static_cast<std::size_t>(count), MSG_NOSIGNAL | MSG_DONTWAIT);
  int error = sent < 0 ? errno : 0;
  bool ok = sent == count;
  if (!ok) LastError = sent < 0 ? error : EAGAIN;
  TraceBytes("TX", reinterpret_cast<const char*>(data), count);
  EndSend();
  if (!*alive) return ok;
  if (error == EPIPE || error == ECONNRESET || error == ENOTCONN) ConnectionLost(error);
  return ok;
}

int TTCPIPDataChannel::Read(std::uint8_t* buffer, int size) {
  if (!Connected || Socket < 0 || buffer == nullptr || size <= 0) return 0;
  return static_cast<int>(::recv(Socket, buffer, static_cast<std::size_t>(size), MSG_DONTWAIT));
}

void TTCPIPDataChannel::Poll() {
  if ((!Connected && !Suspended) || Polling || Socket < 0) return;
  Polling = true;
  std::shared_ptr<const bool> alive = AliveToken();
  char buffer[kBlockSize];
  ssize_t waiting = ::recv(Socket, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
  if (waiting == 0) {
    Polling = false;
    ConnectionLost(0);
    return;
  }
  if (waiting < 0) {
    int error = errno;
    Polling = false;
    if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) ConnectionLost(error);
    return;
  }
  bool take = Suspended || CanReceive();
  if (!*alive) return;
  if (take && Socket >= 0) {
    ssize_t got = ::recv(Socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      TraceBytes("RX", buffer, static_cast<int>(got));
      if (!Suspended) {
        NotifyRx(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<int>(got));
        if (!*alive) return;
      }
    }
  }
  Polling = false;
}

void TTCPIPDataChannel::StartPolling() {
  if (pollTimer_ != 0) return;
  std::shared_ptr<const bool> alive = AliveToken();
  timerServices_ = &Gui();
  pollTimer_ = Gui().StartTimer(GuiThreadServices::Millis(kPollIntervalMs), true, [this, alive] {
    if (*alive) Poll();
  });
}

void TTCPIPDataChannel::StopPolling() {
  // A timer started in another back end is not ours to stop here; its
  // callback checks the alive token.
  if (pollTimer_ != 0 && timerServices_ == &Gui()) Gui().StopTimer(pollTimer_);
  pollTimer_ = 0;
}

void TTCPIPDataChannel::ConnectionLost(int error) {
  LastError = error;
  lastErrorText_ = "The connection to " + Ip + ":" + std::to_string(PortNumber());
  lastErrorText_ += error == 0 ? " was closed by the peer."
                               : " was lost: " + FormatSystemError(static_cast<unsigned long>(error)) + ".";
  Trace("TCPIPDataChannel: " + lastErrorText_);
  StopPolling();
  CloseSocket();
  MakeSocket();
  Connected = false;
  Suspended = false;
  Status = static_cast<TDataChannelStatus>(Status & ~(dcsConnected | dcsSuspended));
  ReportStatus();
}
