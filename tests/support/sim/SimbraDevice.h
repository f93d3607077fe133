// A simulated Zq plate: it keeps the configuration preset (0xB1) addressed
// to it and acknowledges it with its configuration status (0xB2). It
// answers nothing else: a plate is never read back.
#pragma once

#include "SimulatedDevice.h"

namespace sim {

class SimbraDevice : public SimulatedDevice {
 public:
  SimbraDevice(const std::string& neuronIdHex, const std::string& programId);

  // The bytes after the target of the last preset: address, last address
  // and first user (two bytes each), user count, call offset, buttons, flags.
  Bytes Configuration;
  int ConfigurationPresets = 0;

  // One record: the preset's bytes as they came (none before a preset).
  std::vector<Bytes> ZqRecords() const override;
};

}  // namespace sim
