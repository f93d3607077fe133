// A simulated Dronik porter switchboard: the record lists of a
// RecordListDevice (its user list and device lists), plus its configuration,
// set by the configuration preset (0xA5) and answered on a configuration
// request (0x83) with its configuration status (0xA6). The switchboard holds
// one call transfer: the preset's last field sets it, the word message
// (0xBD) sets it too, and the status reports it.
#pragma once

#include "RecordListDevice.h"

namespace sim {

class DronikDevice : public RecordListDevice {
 public:
  DronikDevice(const std::string& neuronIdHex, const std::string& programId);

  // The 13 configuration bytes after the target of the 0xA5 preset (call
  // address to call transfer), as the status answers them; the last two
  // are the call transfer, which a word message replaces.
  Bytes Configuration = Bytes(13, 0);
  int ConfigurationPresets = 0;

  // The call transfer the switchboard holds (the configuration's last word).
  int CallTransfer() const;

 protected:
  std::string HoldsMore() const override;
};

}  // namespace sim
