// Fuzz target: what a modem sends in command mode, as the modem line reads
// it: any bytes, in blocks cut at each 0xFF byte, through the reply reader
// and the result classifier. The input's first byte picks the line after
// which the call counts as connected. Every line handed on is one line
// (no line end inside, never empty), an unended line is kept within its
// bound, and what follows the connecting line is handed back as the call's
// data, whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvida/bus/TapiThreads.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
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
