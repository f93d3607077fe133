// The simulated relay module (FarselDevice.h).
#include "FarselDevice.h"

namespace sim {

namespace {
constexpr int kConfigurationRequest = 0x83;
constexpr int kConfigurationPreset = 0x8B;
constexpr int kConfigurationStatus = 0x8C;
}  // namespace

FarselDevice::FarselDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    // Bytes 7 to 30 of the preset, 24 in all, replace the whole configuration.
    Configuration.assign(m.begin() + 7, m.begin() + 31);
    ++ConfigurationPresets;
  });
  SetHandler(kConfigurationRequest, [this](const Bytes&) {
    // The reply source is swapped for this one Send and put back afterwards; without the restore,
    // later answers would go out with StatusSource too.
    const std::optional<Bytes> own = ReplySource;
    if (StatusSource) ReplySource = StatusSource;
    Send(kConfigurationStatus, Configuration);
    ReplySource = own;
  });
}

std::string FarselDevice::HoldsMore() const { return " configuration " + ToHex(Configuration); }

}  // namespace sim
