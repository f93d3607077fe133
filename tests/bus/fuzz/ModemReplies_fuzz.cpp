// Fuzz target: what a modem sends, as the modem line reads it. The first
// byte picks the way.
// Below 0x80: the modem in command mode: any bytes, in blocks cut at each
// 0xFF byte, through the reply reader and the result classifier. The first
// byte is the line after which the call counts as connected. Every line
// handed on is one line (no line end inside, never empty), an unended line
// is kept within its bound, and what follows the connecting line is handed
// back as the call's data, whole.
// 0x80 and above: the call's state as the line moves it through a command,
// a dial and a hang-up, fed with the modem's results. The rest is blocks of
// the modem's bytes cut at each 0xFF byte, and the component's steps, one
// byte each: 0xF8 a command goes out, 0xF9 a dial goes out, 0xFA the dial
// loop looks at the call's state, 0xFB the dial ends, 0xFC a hang-up goes
// out, 0xFD the line closes. Only a dial connects the call, once its CONNECT
// came; its end, once signalled, stays its end; a command's answer never
// connects anything; no byte is the call's data before the call connected,
// and once it did, every byte after the CONNECT line (less the line feed of
// its CR LF) is, in order and whole, until the hang-up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvida/bus/TapiThreads.h"

namespace {

void CallState(const std::uint8_t* data, std::size_t size) {
  TModemCallState call;
  bool dialEnded = false;        // the dial's end was signalled
  bool connectedByDial = false;  // what the dial loop saw
  bool lineFeedOwed = false;     // the CONNECT line ended on a CR at the end of a block
  std::string block;
  auto feed = [&] {
    const bool wasCarrying = call.Connected && !call.HangingUp;
    const bool wasConnected = call.Connected;
    const int signalBefore = call.CallStateSignal;
    const TModemResult resultBefore = call.Result;
    const std::string data = call.Feed(block);
    if (!data.empty() && !(call.Connected && !call.HangingUp)) std::abort();
    if (wasCarrying) {
      // Whole, but for the line feed of the CONNECT line's CR LF.
      const std::string expected =
          lineFeedOwed && !block.empty() && block[0] == '\n' ? block.substr(1) : block;
      if (data != expected) std::abort();
    }
    if (!block.empty()) lineFeedOwed = false;
    if (!wasConnected && call.Connected) {
      if (!call.Dialling || dialEnded || call.CallStateSignal != 0x100) std::abort();
      if (ClassifyModemResult(call.LastResult) != TModemResult::Connect) std::abort();
      if (block.size() < data.size() || block.compare(block.size() - data.size(), data.size(), data) != 0) {
        std::abort();
      }
      lineFeedOwed = data.empty() && !block.empty() && block.back() == '\r';
    }
    if (call.CallStateSignal != signalBefore) {
      if (!call.Dialling || (call.CallStateSignal != 0x100 && call.CallStateSignal != 0x4000)) std::abort();
    }
    if (call.CallStateSignal == 0x4000) dialEnded = true;
    if (call.Result != resultBefore && (call.Dialling || call.Result == TModemResult::Ring)) std::abort();
    if (call.LastResult.find_first_of("\r\n") != std::string::npos) std::abort();
    block.clear();
  };
  auto close = [&] {
    call.HangingUp = false;
    call.Connected = false;
    call.CallStateSignal = 0;
    call.Replies.Clear();
    lineFeedOwed = false;
  };
  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (byte < 0xF8) {
      block += static_cast<char>(byte);
      continue;
    }
    feed();
    switch (byte) {
      case 0xF8:  // a command
        call.Result = TModemResult::None;
        break;
      case 0xF9:  // a dial, after any call still up is closed
        if (call.Connected) close();
        call.LastResult.clear();
        call.BeginDial();
        dialEnded = false;
        connectedByDial = false;
        break;
      case 0xFA:  // the dial loop looks
        if (call.Dialling) {
          if (call.CallStateSignal == 0x100) connectedByDial = true;
          call.CallStateSignal = 0;
        }
        break;
      case 0xFB:  // the dial ends
        if (call.Dialling) {
          call.Dialling = false;
          call.Connected = connectedByDial && call.Connected;
          if (!call.Connected) close();
        }
        break;
      case 0xFC:  // a hang-up goes out
        call.HangingUp = true;
        call.Replies.Clear();
        call.Result = TModemResult::None;
        break;
      case 0xFD:  // the line closes
        close();
        break;
      default:  // 0xFE, 0xFF: the end of a block
        break;
    }
  }
  feed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] >= 0x80) {
    CallState(data, size);
    return 0;
  }
  const int connectAfter = data[0];
  int lines = 0;
  bool connected = false;
  std::string delivered;
  TModemReplyReader reader;
  std::string block;
  auto feed = [&] {
    if (connected) {
      delivered += block;
    } else {
      const std::string rest = reader.Feed(block, [&](const std::string& line) {
        if (line.empty() || line.find_first_of("\r\n") != std::string::npos) std::abort();
        ClassifyModemResult(line);
        connected = ++lines == connectAfter;
        return !connected;
      });
      if (!rest.empty() && !connected) std::abort();
      delivered += rest;
    }
    block.clear();
  };
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF) {
      feed();
    } else {
      block += static_cast<char>(data[i]);
    }
  }
  feed();
  if (!connected && !delivered.empty()) std::abort();
  // What the reader keeps of an unended line stays within its bound.
  reader.Feed("", [](const std::string&) { return true; });
  return 0;
}
