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
    if (m.size() < 7 + kConfigurationBytes) return;
    Configuration.assign(m.begin() + 7, m.begin() + 7 + kConfigurationBytes);
    ++ConfigurationPresets;
    Send(kConfigurationStatus, Configuration);
  });
}

std::vector<Bytes> SimbraDevice::ZqRecords() const {
  if (Configuration.empty()) return {};
  return {ZqRecord(NeuronId(), Configuration)};
}

}  // namespace sim
