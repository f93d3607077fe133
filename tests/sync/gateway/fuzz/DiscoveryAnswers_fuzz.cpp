// Fuzz target: UDP discovery answers as any peer on the network may send
// them. The first four bytes are the sender's address, the rest the answer's
// bytes, cut in datagrams at each 0xFF byte. Every core kept must name its
// own sender, be an address a core can have, carry a MAC address, and the
// list must stay within its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvida/sync/gateway/GatewayCores.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string sender = std::to_string(data[0]) + "." + std::to_string(data[1]) + "." +
                             std::to_string(data[2]) + "." + std::to_string(data[3]);
  std::vector<TDiscoveryAnswer> answers(1, TDiscoveryAnswer{{}, sender});
  for (std::size_t i = 4; i < size; ++i) {
    if (data[i] == 0xFF) {
      answers.push_back({{}, sender});
    } else {
      answers.back().Text += static_cast<char>(data[i]);
    }
  }
  // The answer text ends at its first zero byte, as the discovery reads it.
  for (TDiscoveryAnswer& answer : answers) answer.Text = answer.Text.c_str();
  const TCoreList cores = ParseDiscoveryAnswers(answers);
  if (cores.size() > kMaxDiscoveredCores) std::abort();
  for (const TCoreEntry& core : cores) {
    if (core.Ip != sender || !IsCoreAddress(core.Ip) || !IsMacAddress(core.Mac)) std::abort();
  }
  if (!HostListText(cores).empty() == cores.empty()) std::abort();
  return 0;
}
