// A simulated receiver interface: it takes the receiver configuration preset
// (0xAB), keeps its values and answers the configuration status (0xAC).
#pragma once

#include "SimulatedDevice.h"

namespace sim {

class ReceiverDevice : public SimulatedDevice {
 public:
  ReceiverDevice(const std::string& neuronIdHex, const std::string& programId);

  // The values of the last preset, as the device decoded them.
  int Addr1 = 0;
  int Addr2 = 0;
  int Addr3 = 0;
  int Intercom = 0;
  int CallProgress = 0;
  int ConfigurationPresets = 0;

  // One record: the three addresses, the intercom index and the call progress.
  std::vector<Bytes> ZqRecords() const override;
};

}  // namespace sim
