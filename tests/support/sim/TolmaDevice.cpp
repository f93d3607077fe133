// The simulated line router (TolmaDevice.h).
#include "TolmaDevice.h"

namespace sim {

namespace {
constexpr int kConfigurationRequest = 0x83;
constexpr int kConfigurationPreset = 0xB9;
constexpr int kConfigurationStatus = 0xBA;
constexpr int kBlockPreset = 0xBB;
constexpr int kBlockStatus = 0xBC;
constexpr std::size_t kConfigurationBytes = 20;
constexpr std::size_t kBlockBytes = 14;
// The block status carries an entry without its plate.
constexpr std::size_t kBlockStatusBytes = 12;
constexpr std::size_t kMaxEntries = 64;

bool IsEndMark(const Bytes& entry) {
  for (std::size_t i = 1; i < entry.size() && i < kBlockStatusBytes; ++i)
    if (entry[i] != 0) return false;
  return true;
}
}  // namespace

TolmaDevice::TolmaDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    if (m.size() < 7 + kConfigurationBytes) return;
    Configuration.assign(m.begin() + 7, m.begin() + 7 + kConfigurationBytes);
    Blocks.clear();
    ++ConfigurationPresets;
  });
  SetHandler(kBlockPreset, [this](const Bytes& m) {
    if (m.size() < 7 + kBlockBytes) return;
    Blocks.emplace_back(m.begin() + 7, m.begin() + 7 + kBlockBytes);
  });
  SetHandler(kConfigurationRequest, [this](const Bytes&) {
    Send(kConfigurationStatus, Configuration);
    if (Configuration[0] == 0 || Configuration[0] != Configuration[1]) return;
    std::size_t sent = 0;
    for (const Bytes& entry : Blocks) {
      if (IsEndMark(entry)) break;
      Bytes status = entry;
      status.resize(kBlockStatusBytes, 0);
      Send(kBlockStatus, status);
      if (++sent == kMaxEntries) return;
    }
    if (SendsEndMark) Send(kBlockStatus, Bytes(kBlockStatusBytes, 0));
  });
}

std::string TolmaDevice::HoldsMore() const {
  // The table is what its entries say up to the first end mark: the
  // configuration preset clears it, so an end mark after the last entry
  // adds nothing the router acts on or answers.
  std::string text = " configuration " + ToHex(Configuration) + " blocks";
  for (const Bytes& block : Blocks) {
    if (IsEndMark(block)) break;
    text += " " + ToHex(block);
  }
  return text;
}

}  // namespace sim
