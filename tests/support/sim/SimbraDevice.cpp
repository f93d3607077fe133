// The simulated Zq plate (SimbraDevice.h).
#include "SimbraDevice.h"

namespace sim {

namespace {
constexpr int kConfigurationPreset = 0xB1;
constexpr int kConfigurationStatus = 0xB2;
constexpr std::size_t kConfigurationBytes = 10;
}  // namespace

SimbraDevice::SimbraDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    const std::size_t at = PayloadAt();
    // A shorter preset leaves the previous Configuration and the counter as they were and gets no
    // status; bytes beyond the ten are ignored.
    if (m.size() < at + kConfigurationBytes) return;
    Configuration.assign(m.begin() + at, m.begin() + at + kConfigurationBytes);
    ++ConfigurationPresets;
    Send(kConfigurationStatus, Configuration);
  });
}

std::vector<Bytes> SimbraDevice::ZqRecords() const {
  // The handler stores ten bytes at a time, so an empty Configuration stands for no accepted
  // preset.
  if (Configuration.empty()) return {};
  return {ZqRecord(NeuronId(), Configuration)};
}

}  // namespace sim
