// A simulated door panel: the record lists of a RecordListDevice, plus the
// configuration preset (0x90) and the seven tradesman presets (0x98) it
// keeps, answered on a configuration request (0x83) with its configuration
// status (0x91) and seven tradesman statuses (0x99), Monday first.
#pragma once

#include <array>

#include "RecordListDevice.h"

namespace sim {

class DoorPanelDevice : public RecordListDevice {
 public:
  DoorPanelDevice(const std::string& neuronIdHex, const std::string& programId);

  // The 21 configuration bytes after the target of the last 0x90 preset
  // (call address to Farsel address), as the status answers them.
  Bytes Configuration = Bytes(21, 0);
  // Per weekday (0 Monday): start hour, start minute, stop hour, stop minute.
  std::array<Bytes, 7> TimeBands;
  int ConfigurationPresets = 0;
  int TradesmanPresets = 0;

 protected:
  std::string HoldsMore() const override;
};

}  // namespace sim
