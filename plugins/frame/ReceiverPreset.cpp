// The configuration preset 0xAB as text (ReceiverPreset.h).
#include "plugins/frame/ReceiverPreset.h"

#include "plugins/frame/UserDevices.h"

std::string ReceiverPresetText(const std::string& physicalId, const TReceiverPresetValues& values) {
  if (!IsPhysicalIdText(physicalId)) return {};
  return "AB" + physicalId + HexDigits(values.First, 4) + HexDigits(values.Second, 4) +
         HexDigits(values.Third, 4) + HexDigits(values.Fourth, 2) + HexDigits(values.Fifth, 4);
}
