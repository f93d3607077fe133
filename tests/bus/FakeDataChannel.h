// Test doubles for the bus tests: a data channel that records what is sent
// and delivers what a test gives it, and a helper that frames reply bytes the
// way the adapter does.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "corvida/bus/DataChannel.h"

using Bytes = std::vector<std::uint8_t>;

// A channel kind over nothing: Connect opens at once (counting openings),
// Disconnect suspends, Send records each block.
class FakeDataChannel : public TDataChannel {
 public:
  FakeDataChannel() { Initialised = true; }

  bool Connect() override {
    if (ResumeConnection()) return true;
    if (Connected) return true;
    BeginOpening();
    ++openings;
    return FinishOpening(openSucceeds);
  }
  bool Disconnect() override { return SuspendConnection(); }
  bool Send(const std::uint8_t* data, int count) override {
    if (!Connected) return false;
    BeginSend();
    sent.emplace_back(data, data + count);
    if (onSend) onSend(sent.back());
    EndSend();
    return true;
  }

  // Hands `bytes` to the receive handlers, as a kind does on arrival.
  bool Deliver(const Bytes& bytes) { return NotifyRx(bytes.data(), static_cast<int>(bytes.size())); }

  bool openSucceeds = true;
  int openings = 0;
  std::vector<Bytes> sent;
  std::function<void(const Bytes&)> onSend;  // runs inside Send, after recording
};

// One adapter frame around `data`, escaped as the adapter sends it. The
// length byte is data.size() unless `length` is given.
inline Bytes Frame(std::uint8_t command, const Bytes& data, int length = -1) {
  auto needsEscape = [](std::uint8_t b) { return b == 0x1B || b == 0x82 || b == 0x83; };
  std::uint8_t len = static_cast<std::uint8_t>(length < 0 ? data.size() : static_cast<std::size_t>(length));
  Bytes out{0x82, command};
  std::uint8_t sum = static_cast<std::uint8_t>(command + len);
  auto put = [&](std::uint8_t b) {
    if (needsEscape(b)) out.push_back(0x1B);
    out.push_back(b);
  };
  put(len);
  for (std::uint8_t b : data) {
    sum = static_cast<std::uint8_t>(sum + b);
    put(b);
  }
  out.push_back(0x83);
  put(sum);
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
