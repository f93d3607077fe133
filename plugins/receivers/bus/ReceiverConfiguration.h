// The receiver's side of the bus: its one configuration message, the
// "Brovina configuration preset" (0xAB), which the device acknowledges with
// its configuration status (0xAC), and the routine that builds and sends it.
// The host carries the message; the plug-in never opens the bus.
#pragma once

#include <string>

namespace receivers {

// The values of one configuration message, filled by the caller.
struct TReceiverConfiguration {
  std::string PhysicalId;
  int Addr1 = 0;           // system address; sent as 16 bits, 0 when negative
  int Addr2 = 0;           // second call address; low 16 bits
  int Addr3 = 0;           // third call address; low 16 bits
  int IntercommIndex = 0;  // intercom call number; low 8 bits
  int CallProgress = 0;    // call-progress address; low 16 bits
};
// The record under each member's name.
using TLustraConfiguration = TReceiverConfiguration;
using TPendorConfiguration = TReceiverConfiguration;
using TBrovinaConfiguration = TReceiverConfiguration;
using TOldraConfiguration = TReceiverConfiguration;

// What a factory reset writes into the receiver `physicalId`: every address
// 0xFFFF, intercom call number 1.
TReceiverConfiguration FactoryConfiguration(const std::string& physicalId);

// The configuration message for the receiver `physicalId` as upper-case
// hexadecimal text: the frame's ReceiverPresetText (16 bytes for a Neuron
// identifier, 14 for a Zq one); "" when the identifier is not 8 or 12
// hexadecimal digits, so that nothing is sent.
std::string ConfigurationPresetText(const std::string& physicalId, const TReceiverConfiguration& record);

// Sends the configuration message and waits for the acknowledgement, then
// pauses 2500 ms. False, with nothing sent, while not connected or for an
// identifier that is not 8 or 12 hexadecimal digits; false when no
// acknowledgement came or an error arose.
[[nodiscard]] bool SendConfigurationPreset(const std::string& physicalId,
                                           const TReceiverConfiguration& record);

}  // namespace receivers
