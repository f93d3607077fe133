// The simulated door panel (DoorPanelDevice.h).
#include "DoorPanelDevice.h"

namespace sim {

namespace {
// Keeps the configuration and the seven daily time bands that presets deliver, and plays them back
// on request as one configuration status followed by seven tradesman statuses. The presets
// themselves get no status from these handlers.
constexpr int kConfigurationRequest = 0x83;
constexpr int kConfigurationPreset = 0x90;
constexpr int kConfigurationStatus = 0x91;
constexpr int kTradesmanPreset = 0x98;
constexpr int kTradesmanStatus = 0x99;
}  // namespace

DoorPanelDevice::DoorPanelDevice(const std::string& neuronIdHex, const std::string& programId)
    : RecordListDevice(neuronIdHex, programId) {
  // Four zero bytes each, so a request before any preset still sends bands of full length.
  TimeBands.fill(Bytes(4, 0));
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    // Keeps 21 bytes, offsets 7 to 27.
    Configuration.assign(m.begin() + 7, m.begin() + 28);
    ++ConfigurationPresets;
  });
  SetHandler(kTradesmanPreset, [this](const Bytes& m) {
    const int day = m[7];
    // Days count from 1 in the message and from 0 in the array; another day changes no band but is
    // still counted.
    if (day >= 1 && day <= 7)
      TimeBands[static_cast<std::size_t>(day - 1)].assign(m.begin() + 8, m.begin() + 12);
    ++TradesmanPresets;
  });
  SetHandler(kConfigurationRequest, [this](const Bytes&) {
    Send(kConfigurationStatus, Configuration);
    for (int day = 0; day < 7; ++day) {
      Bytes payload{static_cast<std::uint8_t>(day + 1)};
      payload.insert(payload.end(), TimeBands[static_cast<std::size_t>(day)].begin(),
                     TimeBands[static_cast<std::size_t>(day)].end());
      Send(kTradesmanStatus, payload);
    }
  });
}

std::string DoorPanelDevice::HoldsMore() const {
  std::string text = " configuration " + ToHex(Configuration) + " bands";
  for (const Bytes& band : TimeBands) text += " " + ToHex(band);
  return text + RecordListDevice::HoldsMore();
}

}  // namespace sim
