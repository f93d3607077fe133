// Both monitor decoders on arbitrary device messages (any characters, not
// only hexadecimal digits), one message per input line, through one decoder
// so that repetitions meet. Nothing may crash; every message gives exactly
// one line, which opens with a known class mark.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvida/sync/monitor/MonitorDecoder.h"

namespace {

class CheckingSink : public monitor::TMonitorSink {
 public:
  std::string AddressName(int address) override {
    if (address < 0 || address > 0xFFFF) std::abort();
    return address == 0 ? "0 (broadcast) " : std::to_string(address);
  }
  void LogMessage(int subSecond, const std::string& text) override {
    if (subSecond < -1 || subSecond > 0xFFFF || text.empty()) std::abort();
    if (std::string(" UDud+-").find(text[0]) == std::string::npos) std::abort();
    ++lines;
  }
  int lines = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckingSink sink;
  monitor::TMonitorDecoder decoder(sink);
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t from = 0;
  int messages = 0;
  while (from <= text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string message = text.substr(from, end - from);
    // The first character of a line chooses the Zq decoder with raw mode on
    // or off, or the entry point.
    if (!message.empty() && message[0] == 'R') {
      decoder.DecodeZqPacket(message.substr(1), true);
    } else if (!message.empty() && message[0] == 'Z') {
      decoder.DecodeZqPacket(message.substr(1), false);
    } else {
      decoder.DecodeBusMessage(message);
    }
    ++messages;
    if (sink.lines != messages) std::abort();
    from = end + 1;
  }
  return 0;
}
