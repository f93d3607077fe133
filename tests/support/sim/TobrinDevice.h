// A simulated Tobrin push-button controller: it keeps the 20 configuration
// bytes of the last configuration preset (0x84: call address to flags) and
// the call address of each of its 64 buttons as the push-button presets
// (0x86) set them, and answers a configuration request (0x83) with its
// configuration status (0x85) followed by push-button statuses (0x87), one
// per run of consecutive addresses, the last one ending at button 64.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "SimulatedDevice.h"

namespace sim {

class TobrinDevice : public SimulatedDevice {
 public:
  TobrinDevice(const std::string& neuronIdHex, const std::string& programId);

  Bytes Configuration = Bytes(20, 0);
  // The call address of buttons 1 to 64.
  std::array<int, 64> Keys{};
  // Every push-button preset taken: first button, last button, address.
  struct Run {
    int First;
    int Last;
    int Address;
  };
  std::vector<Run> PushbuttonPresets;
  int ConfigurationPresets = 0;
  // The configuration status goes out with this source identifier in place
  // of the device's own (its other messages and answers keep its own).
  std::optional<Bytes> StatusSource;

  // ---- Fault knobs ----------------------------------------------------------
  // The status runs stop after this button (64: the whole table).
  int AnswerButtonsUpTo = 64;
  // The status runs leave this button out (0: none).
  int SkipButton = 0;

 protected:
  std::string HoldsMore() const override;
};

}  // namespace sim
