// The simulated call module of group C (BrovoDevice.h).
#include "BrovoDevice.h"

namespace sim {

namespace {
constexpr int kConfigurationPreset = 0x8E;
constexpr int kConfigurationStatus = 0x8F;
// The system address after the code and the 6-byte target.
constexpr std::size_t kAddressAt = 7;
}  // namespace

BrovoDevice::BrovoDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    if (m.size() < kAddressAt + 2) return;
    SystemAddress = (m[kAddressAt] << 8) | m[kAddressAt + 1];
    ++ConfigurationPresets;
    Send(kConfigurationStatus, Bytes(m.begin() + kAddressAt, m.begin() + kAddressAt + 2));
  });
}

std::vector<Bytes> BrovoDevice::ZqRecords() const {
  Bytes fields;
  AppendWord(fields, SystemAddress);
  return {ZqRecord(NeuronId(), fields)};
}

}  // namespace sim
