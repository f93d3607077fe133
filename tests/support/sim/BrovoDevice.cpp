// The simulated call module of group C (BrovoDevice.h).
#include "BrovoDevice.h"

namespace sim {

namespace {
// Stores the two-byte address of a configuration preset and sends the same two bytes back as the
// status; ZqRecords reports the stored value.
constexpr int kConfigurationPreset = 0x8E;
constexpr int kConfigurationStatus = 0x8F;
}  // namespace

BrovoDevice::BrovoDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    const std::size_t at = PayloadAt();
    // A preset too short for the address is neither stored, counted nor answered.
    if (m.size() < at + 2) return;
    // High byte first: 01 2C gives 300.
    SystemAddress = (m[at] << 8) | m[at + 1];
    ++ConfigurationPresets;
    Send(kConfigurationStatus, Bytes(m.begin() + at, m.begin() + at + 2));
  });
}

std::vector<Bytes> BrovoDevice::ZqRecords() const {
  Bytes fields;
  AppendWord(fields, SystemAddress);
  return {ZqRecord(NeuronId(), fields)};
}

}  // namespace sim
