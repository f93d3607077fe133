// A simulated line router: it keeps the configuration preset (0xB9: four
// line bytes, eight porter words) and the block presets (0xBB) that follow
// it, and answers a configuration request (0x83) with its configuration
// status (0xBA); in block mode (its first two lines equal and not 0) the
// status is followed by one block status (0xBC) per kept entry and, unless
// 64 were sent, an all-zero entry as the end mark.
#pragma once

#include <vector>

#include "SimulatedDevice.h"

namespace sim {

class TolmaDevice : public SimulatedDevice {
 public:
  TolmaDevice(const std::string& neuronIdHex, const std::string& programId);

  // The 20 bytes after the target of the last 0xB9 preset.
  Bytes Configuration = Bytes(20, 0);
  int ConfigurationPresets = 0;
  // The entries of the block presets since the last 0xB9, each the 14 bytes
  // after the target (line, block range, user range, Zq base, Zq count,
  // plate), the end mark included.
  std::vector<Bytes> Blocks;
  // False: no end mark after the entries (the reader then waits them out).
  bool SendsEndMark = true;

 protected:
  std::string HoldsMore() const override;
};

}  // namespace sim
