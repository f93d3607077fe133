// The plate's side of the bus: its configuration record and the one message
// it takes, the configuration preset 0xB1, which the programming and the
// factory reset send and the device acknowledges. The plate answers nothing
// else and is never read back.
#pragma once

#include <string>

namespace simbra {

struct TSimbraConfiguration {
  std::string NeuronId;
  int Address = 0;
  int LastAddress = 0;
  int BlockUserFirst = 0;
  int BlockUserCount = 0;
  int CallOffset = 0;
  int UsedButtons = 0;
  bool PlateType = false;
  bool ButtonMode = false;
  bool PEMode = false;
  bool PorterButtonEn = false;
  bool PEConfigMode = false;
};

// The configuration a factory reset writes into the plate `physicalId`.
TSimbraConfiguration FactoryConfiguration(const std::string& physicalId);

// The preset 0xB1 to `target` as hexadecimal text: code, the target as it
// stands, address, last address and first user (words: call addresses, a
// released one -1 as FFFF), user count, call offset, buttons (bytes), flags.
// The call offset may be negative down to -128 and goes in two's complement.
// "" when the target is not 8 or 12 hexadecimal digits or a value does not
// fit its field (the installer is told, BusRules.h).
std::string ConfigurationPreset(const std::string& target, const TSimbraConfiguration& configuration);

// Sends the preset and waits for the device's acknowledgement, then 2500 ms.
// False when not connected, the preset cannot be built (nothing is sent) or
// no acknowledgement came.
[[nodiscard]] bool SendSimbraConfigurationPreset(const std::string& target,
                                                 const TSimbraConfiguration& configuration);

}  // namespace simbra
