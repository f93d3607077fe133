// The data channel base: receive handlers, status reports and suspension.
#include "corvida/bus/DataChannel.h"

#include <exception>
#include <utility>

#include "platform/Logger.h"

namespace {

void TraceHandlerFailure(int index, const char* what) {
  if (!DebugOutputEnabled()) return;
  logger_t<log_sink_ods_t> log;
  log << "TDataChannel: receive handler " << index << " removed: " << (what ? what : "");
}

}  // namespace

TDataChannel::TDataChannel() : Name("VirtualDataChannel"), alive_(std::make_shared<bool>(true)) {}

// Copies of the token share this flag and outlive the channel, so a NotifyRx or CanReceive still
// on the stack can see that the channel is gone.
TDataChannel::~TDataChannel() { *alive_ = false; }

bool TDataChannel::Setup() { return false; }
bool TDataChannel::HasSetupDialog() { return false; }
std::string TDataChannel::GetConfiguration() { return {}; }
bool TDataChannel::SetConfiguration(const std::string&) { return false; }
bool TDataChannel::Connect() { return false; }
bool TDataChannel::IsEmulated() { return false; }
bool TDataChannel::Disconnect() { return false; }
bool TDataChannel::IsConnected() { return Connected; }
int TDataChannel::InputCount() { return 0; }

int TDataChannel::AddRxHandler(TRxHandler handler) {
  // An empty handler is refused because an empty entry is what marks a free place in the table.
  if (RxHandlerCount >= kMaxRxHandlers || !handler) return -1;
  // Freed places are used again: after adding three handlers and removing index 1, the next one
  // gets index 1 while RxHandlerCount goes to 4.
  for (int i = 0; i < kMaxRxHandlers; ++i) {
    if (!RxHandlers[i]) {
      RxHandlers[i] = std::move(handler);
      ++RxHandlerCount;
      return i;
    }
  }
  return -1;
}

int TDataChannel::RemoveRxHandler(int index) {
  if (index == -1) {
    for (auto& handler : RxHandlers) handler = nullptr;
  } else if (index >= 0 && index < RxHandlerCount && index < kMaxRxHandlers) {
    RxHandlers[index] = nullptr;
  }
  return 0;
}

bool TDataChannel::Send(const std::uint8_t*, int) { return false; }
int TDataChannel::Read(std::uint8_t*, int) { return 0; }

bool TDataChannel::NotifyRx(const std::uint8_t* data, int count) {
  // A local copy, since the member itself goes away with the channel. After each call out it is
  // checked before any member is touched.
  auto alive = alive_;
  if (count > 0 && OnStatus) {
    Status |= dcsReceiving;
    ReportStatus();
    if (!*alive) return true;
  }
  bool ok = true;
  for (int i = 0; i < kMaxRxHandlers; ++i) {
    if (!RxHandlers[i]) continue;
    // A copy, so that a handler may remove itself (or the owner may clear the
    // table) while it runs.
    TRxHandler handler = RxHandlers[i];
    try {
      handler(data, count);
    } catch (const std::exception& error) {
      if (!*alive) return false;
      TraceHandlerFailure(i, error.what());
      // Only the entry is freed; RxHandlerCount keeps counting the addition.
      RxHandlers[i] = nullptr;
      ok = false;
    }
    // Once a handler has destroyed the channel, the remaining handlers are not called, as the
    // table is gone too.
    if (!*alive) return ok;
  }
  if (count > 0 && OnStatus) ReportStatus();
  return ok;
}

bool TDataChannel::CanReceive() {
  auto alive = alive_;
  for (int i = 0; i < kMaxRxHandlers; ++i) {
    if (!RxHandlers[i]) continue;
    TRxHandler handler = RxHandlers[i];
    try {
      // A refusal returns without the alive check because no member is read after it.
      if (!handler(nullptr, 0)) return false;
    } catch (const std::exception& error) {
      if (*alive) {
        TraceHandlerFailure(i, error.what());
        RxHandlers[i] = nullptr;
      }
      return false;
    }
    if (!*alive) return false;
  }
  return true;
}

void TDataChannel::ReportStatus() {
  if (!OnStatus) return;
  // Runs a copy, so that the callback may replace OnStatus or destroy the channel while it is
  // running.
  TDataChannelStatusEvent report = OnStatus;
  report(Status);
}

bool TDataChannel::ResumeConnection() {
  if (!Suspended) return false;
  Suspended = false;
  Connected = true;
  // For example 0x05 (connecting, suspended) becomes 0x03 (connecting, connected). The cast is
  // needed because the bit operations yield an int.
  Status = static_cast<TDataChannelStatus>((Status | dcsConnected) & ~dcsSuspended);
  ReportStatus();
  return true;
}

void TDataChannel::BeginOpening() {
  Status |= dcsConnecting;
  ReportStatus();
}

bool TDataChannel::FinishOpening(bool opened) {
  Connected = opened;
  if (opened) {
    // Counted before the report, so a status callback already sees the new number.
    ++openings_;
    Status |= dcsConnected;
    ReportStatus();
  }
  // Answers from the parameter and not from Connected, since the callback may have destroyed the
  // channel.
  return opened;
}

bool TDataChannel::SuspendConnection() {
  // Must come before Connected is cleared. Keeping an earlier Suspended lets a second disconnect
  // leave the channel resumable, while one that was never connected does not become suspended.
  Suspended = Connected || Suspended;
  Connected = false;
  Status = static_cast<TDataChannelStatus>(Status & ~dcsConnected);
  if (Suspended) Status |= dcsSuspended;
  ReportStatus();
  return true;
}

void TDataChannel::BeginSend() {
  Status |= dcsSending;
  ReportStatus();
}

// dcsSending stays set, so this report carries the same bit again.
void TDataChannel::EndSend() { ReportStatus(); }
