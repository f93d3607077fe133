// A simulated Dronik porter switchboard: the record lists of a
// RecordListDevice (its user list and device lists), plus the configuration
// preset (0xA5) and the call-transfer word message (0xBD) it keeps, answered
// on a configuration request (0x83) with its configuration status (0xA6).
#pragma once

#include "RecordListDevice.h"

namespace sim {

class DronikDevice : public RecordListDevice {
 public:
  DronikDevice(const std::string& neuronIdHex, const std::string& programId);

  // The 13 configuration bytes after the target of the last 0xA5 preset
  // (call address to call transfer), as the status answers them.
  Bytes Configuration = Bytes(13, 0);
  // The value of the last 0xBD word message.
  int TransferWord = -1;
  int ConfigurationPresets = 0;

 protected:
  std::string HoldsMore() const override;
};

}  // namespace sim
