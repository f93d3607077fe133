// A simulated call module (or PABX interface): it takes the call modules'
// configuration preset (0xB7), keeps its four addresses and answers the
// configuration status (0xB8).
#pragma once

#include "SimulatedDevice.h"

namespace sim {

class CallModuleDevice : public SimulatedDevice {
 public:
  CallModuleDevice(const std::string& neuronIdHex, const std::string& programId);

  // The addresses of the last preset, as the device decoded them.
  int Addr1 = 0;
  int Addr2 = 0;
  int Addr3 = 0;
  int CallProgress = 0;
  int ConfigurationPresets = 0;

  // One record: the three addresses and the call progress.
  std::vector<Bytes> ZqRecords() const override;
};

}  // namespace sim
