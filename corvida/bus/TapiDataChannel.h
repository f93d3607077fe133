// The modem-line data channel: carries the adapter's bytes over the call that
// a TTapi holds. It only marks itself connected or not; the call is made,
// held and ended by the component. Received bytes reach the receive handlers
// on the GUI thread (the component posts them there). Every send and receive
// is traced with its bytes.
#pragma once

#include <cstdint>

#include "corvida/bus/DataChannel.h"

class TTapi;

class TTapiDataChannel : public TDataChannel {
 public:
  // Becomes the component's OnRx receiver; `tapi` must outlive the channel.
  explicit TTapiDataChannel(TTapi* tapi);
  // Stops being the component's receiver; the call is left alone.
  ~TTapiDataChannel() override;

  // Marks the channel connected (and reports it) when the call is up; false
  // without a call.
  bool Connect() override;
  // Marks the channel disconnected and reports it; true.
  bool Disconnect() override;
  bool IsConnected() override;
  // Hands the bytes to the call (the component waits for its writer at most
  // its WriteTimeout); true when they were written.
  bool Send(const std::uint8_t* data, int count) override;

  // The receive routine: what the call delivered, to the handlers.
  bool OnRxChar(const std::uint8_t* data, int count);

  TTapi* Tapi = nullptr;
};
