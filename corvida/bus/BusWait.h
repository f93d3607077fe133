// The long waits of the bus layer (a connection attempt, a file transfer)
// run on the GUI thread and keep its events running, so that the window stays
// alive, and end early when the installer cancels. What "cancel" means is the
// command's: while it runs it opens a TBusCancelScope over its wait window's
// Abort; outside any scope nothing cancels. GUI thread only.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <functional>

// Whether the installer asked the running bus operation to stop: any open
// scope's check answers true.
bool BusCancelRequested();

// While one lives, BusCancelRequested also asks `check`. Scopes nest.
class TBusCancelScope {
 public:
  explicit TBusCancelScope(std::function<bool()> check);
  ~TBusCancelScope();
  TBusCancelScope(const TBusCancelScope&) = delete;
  TBusCancelScope& operator=(const TBusCancelScope&) = delete;

 private:
  std::function<bool()> check_;
};

// Connects the TCP socket `socket` to `address` without blocking the GUI
// thread: its events run until the connection is made or refused, `limit`
// has passed on the GUI-thread clock, or the installer cancels. Leaves the
// socket non-blocking. 0 on success, otherwise the reason as an errno value
// (ETIMEDOUT for the limit, ECANCELED for a cancel).
int ConnectWithin(int socket, const sockaddr_in& address, std::chrono::milliseconds limit);
