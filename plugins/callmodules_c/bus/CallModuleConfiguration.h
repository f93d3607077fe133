// The call module's side of the bus: its one configuration message, the
// "Brovo configuration preset" (0x8E) with the module's system address,
// which the device acknowledges with its configuration status (0x8F). The
// host carries the message; the plug-in never opens the bus.
#pragma once

#include <string>

namespace callmodules_c {

// The values of one configuration message, filled by the caller.
struct TCallModuleConfiguration {
  std::string PhysicalId;
  int SystemAddress = 0;  // sent as its low 16 bits
};
// The record under each member's name.
using TMarloConfiguration = TCallModuleConfiguration;
using TBrovoConfiguration = TCallModuleConfiguration;

// The configuration message for the module `physicalId` as upper-case
// hexadecimal text (9 bytes for a Neuron identifier, 7 for a Zq one), the
// identifier inserted as it stands; "" when it is not 8 or 12 hexadecimal
// digits, so that nothing is sent (the installer is told).
std::string ConfigurationPresetText(const std::string& physicalId, const TCallModuleConfiguration& record);

// Sends the configuration message (SendPreset's outcome).
[[nodiscard]] bool SendConfigurationPreset(const std::string& physicalId,
                                           const TCallModuleConfiguration& record);

}  // namespace callmodules_c
