// The simulated porter switchboard (DronikDevice.h).
#include "DronikDevice.h"

namespace sim {

namespace {
constexpr int kConfigurationRequest = 0x83;
constexpr int kConfigurationPreset = 0xA5;
constexpr int kConfigurationStatus = 0xA6;
constexpr int kWordMessage = 0xBD;
// The call transfer's place in the configuration bytes.
constexpr std::size_t kTransferAt = 11;
}  // namespace

DronikDevice::DronikDevice(const std::string& neuronIdHex, const std::string& programId)
    : RecordListDevice(neuronIdHex, programId) {
  // Bytes 7 to 19, 13 in all, replace the whole configuration, so the preset also overwrites a
  // call transfer set earlier by a word message.
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    Configuration.assign(m.begin() + 7, m.begin() + 20);
    ++ConfigurationPresets;
  });
  SetHandler(kWordMessage, [this](const Bytes& m) {
    // Only bytes 11 and 12 change here, and the preset count stays as it is.
    Configuration[kTransferAt] = m[7];
    Configuration[kTransferAt + 1] = m[8];
  });
  SetHandler(kConfigurationRequest, [this](const Bytes&) { Send(kConfigurationStatus, Configuration); });
}

int DronikDevice::CallTransfer() const {
  // High byte first: bytes 0x01 and 0x2C give 1 * 256 + 44 = 300.
  return Configuration[kTransferAt] * 256 + Configuration[kTransferAt + 1];
}

std::string DronikDevice::HoldsMore() const {
  return " configuration " + ToHex(Configuration) + RecordListDevice::HoldsMore();
}

}  // namespace sim
