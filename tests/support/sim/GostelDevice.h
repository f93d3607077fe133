// A simulated door-open module: it takes the receivers' configuration preset
// (0xAB) with its own contents, keeps its values and answers the
// configuration status (0xAC).
#pragma once

#include "SimulatedDevice.h"

namespace sim {

class GostelDevice : public SimulatedDevice {
 public:
  GostelDevice(const std::string& neuronIdHex, const std::string& programId);

  // The values of the last preset, as the device decoded them.
  int SystemAddress = 0;
  int DoorOpenTime = 0;
  int CallTime = 0;
  int TalkTime = 0;
  int ConfigurationPresets = 0;

  // One record: the system address.
  std::vector<Bytes> ZqRecords() const override;
};

}  // namespace sim
