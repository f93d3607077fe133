// The simulated door-open module (GostelDevice.h).
#include "GostelDevice.h"

namespace sim {

namespace {
constexpr int kConfigurationPreset = 0xAB;
constexpr int kConfigurationStatus = 0xAC;
// The values after the code and the device's identifier: three words, a byte,
// a word.
constexpr std::size_t kValuesSize = 9;

int Word(const Bytes& m, std::size_t at) { return (m[at] << 8) | m[at + 1]; }
}  // namespace

GostelDevice::GostelDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    const std::size_t at = PayloadAt();
    if (m.size() < at + kValuesSize) return;
    SystemAddress = Word(m, at);
    DoorOpenTime = Word(m, at + 2);
    CallTime = Word(m, at + 4);
    TalkTime = Word(m, at + 7);
    ++ConfigurationPresets;
    Send(kConfigurationStatus, Bytes(m.begin() + at, m.begin() + at + kValuesSize));
  });
}

std::vector<Bytes> GostelDevice::ZqRecords() const {
  Bytes fields;
  AppendWord(fields, SystemAddress);
  return {ZqRecord(NeuronId(), fields)};
}

}  // namespace sim
