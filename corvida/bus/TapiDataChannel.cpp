// The modem-line data channel.
#include "corvida/bus/TapiDataChannel.h"

#include <cstdio>
#include <string>

#include "corvida/bus/Tapi.h"
#include "platform/DebugOutput.h"

namespace {

// "<what>  <count> bytes". Only the count: the frames carry the login word,
// device passwords and door codes, which stay out of the debug output.
void TraceBytes(const char* what, const std::uint8_t*, int count) {
  // Testing this first avoids building the text for every block when nobody reads it.
  if (!DebugOutputEnabled()) return;
  TapiTrace(std::string(what) + "  " + std::to_string(count) + " bytes");
}

}  // namespace

TTapiDataChannel::TTapiDataChannel(TTapi* tapi) : Tapi(tapi) {
  Name = "TapiDataChannel";
  if (Tapi != nullptr) {
    // The lambda holds this channel's address, which is why the destructor has to clear OnRx. A
    // component has one receiver: a second channel on it would replace the first.
    Tapi->OnRx = [this](const std::uint8_t* data, int count) { return OnRxChar(data, count); };
  }
  Initialised = true;
}

TTapiDataChannel::~TTapiDataChannel() {
  if (Tapi != nullptr) Tapi->OnRx = nullptr;
}

bool TTapiDataChannel::Connect() {
  if (Connected) return true;
  if (Tapi == nullptr || !Tapi->IsConnected()) return false;
  BeginOpening();
  return FinishOpening(true);
}

bool TTapiDataChannel::Disconnect() {
  TapiTrace("TTapiDataChannel::Disconnect  ");
  Connected = false;
  Suspended = false;
  Status = static_cast<TDataChannelStatus>(Status & ~(dcsConnected | dcsSuspended));
  ReportStatus();
  return true;
}

bool TTapiDataChannel::IsConnected() {
  TapiTrace(std::string("TTapiDataChannel::IsConnected  ") + (Connected ? "1" : "0"));
  return Connected;
}

bool TTapiDataChannel::Send(const std::uint8_t* data, int count) {
  TraceBytes("TTapiDataChannel::Send", data, count);
  if (!Connected || Tapi == nullptr) return false;
  // The channel may be destroyed during BeginSend or the write, so the token is taken beforehand
  // and tested before members are used again.
  const auto alive = AliveToken();
  BeginSend();
  if (!*alive) return false;
  // An empty send succeeds without reaching the component, whose WriteBuffer answers 0 for it.
  // Otherwise the count must match in full.
  const bool sent = count <= 0 || Tapi->WriteBuffer(data, count) == count;
  if (*alive) EndSend();
  return sent;
}

bool TTapiDataChannel::OnRxChar(const std::uint8_t* data, int count) {
  TraceBytes("TTapiDataChannel::OnRxChar", data, count);
  // Bytes that arrive while the channel is not marked connected are dropped, even though the call
  // itself may be up.
  if (!Connected) return false;
  return NotifyRx(data, count);
}
