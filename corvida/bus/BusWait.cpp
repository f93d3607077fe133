// The bus layer's cancellable waits.
#include "corvida/bus/BusWait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/GuiThread.h"

namespace {

std::vector<const std::function<bool()>*>& Checks() {
  static std::vector<const std::function<bool()>*> checks;
  return checks;
}

// How long one look at the socket may block in real time: short enough for
// the window to stay responsive, long enough for a loopback handshake, which
// the kernel completes without waiting for any thread.
constexpr int kSocketLookMs = 1;

}  // namespace

bool BusCancelRequested() {
  const auto& checks = Checks();
  return std::any_of(checks.begin(), checks.end(),
                     [](const std::function<bool()>* check) { return *check && (*check)(); });
}

TBusCancelScope::TBusCancelScope(std::function<bool()> check) : check_(std::move(check)) {
  Checks().push_back(&check_);
}

TBusCancelScope::~TBusCancelScope() {
  auto& checks = Checks();
  checks.erase(std::remove(checks.begin(), checks.end(), &check_), checks.end());
}

int ConnectWithin(int socket, const sockaddr_in& address, std::chrono::milliseconds limit) {
  const int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  bool settled = false;
  bool cancelled = false;
  Gui().WaitUntil(
      [&] {
        pollfd look{socket, POLLOUT, 0};
        settled = ::poll(&look, 1, kSocketLookMs) > 0;
        cancelled = !settled && BusCancelRequested();
        return settled || cancelled;
      },
      limit);
  if (cancelled) return ECANCELED;
  if (!settled) return ETIMEDOUT;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}
