// The configuration preset 0xAB as text (ReceiverPreset.h).
#include "plugins/frame/ReceiverPreset.h"

#include "plugins/frame/BusRules.h"

// Chains the five values onto the code and identifier; the second argument counts hexadecimal
// digits, so 4 sends 16 bits and 2 sends 8.
std::string ReceiverPresetText(const std::string& physicalId, const TReceiverPresetValues& values) {
  return TBusMessage(0xAB, physicalId)
      .LowBits(values.First, 4)
      .LowBits(values.Second, 4)
      .LowBits(values.Third, 4)
      .LowBits(values.Fourth, 2)
      .LowBits(values.Fifth, 4)
      .Text();
}
