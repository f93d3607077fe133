// A simulated multi-user push-button interface: it takes the configuration
// presets (0xAE) of a programming run, keeps each one's address word and
// value byte in order, and answers each with the configuration status (0xAF)
// while it has answers left.
#pragma once

#include <vector>

#include "SimulatedDevice.h"

namespace sim {

class KemraDevice : public SimulatedDevice {
 public:
  KemraDevice(const std::string& neuronIdHex, const std::string& programId);

  // One preset: its address word and its value byte.
  struct Preset {
    int Address;
    int Value;
    bool operator==(const Preset&) const = default;
  };
  // Every preset taken, in order (opening and closing ones are 0, 0).
  std::vector<Preset> Sequence;
  // Presets still answered; negative: every one.
  int AnswersLeft = -1;

  // The keys of the last complete programming run (between its opening and
  // closing presets), one record each (address word, value byte, as sent),
  // then an empty record that ends the interface's list.
  std::vector<Bytes> ZqRecords() const override;

 protected:
  // A run left open (an opening taken, its closing not yet) and the keys it
  // took so far: what the interface holds besides its last run.
  std::string HoldsMore() const override;

 private:
  // The presets followed in order: the keys of the last complete run, and
  // whether a run stands open with the keys it took.
  struct Runs {
    std::vector<Preset> Last;
    std::vector<Preset> Current;
    bool Open = false;
  };
  Runs Followed() const;
};

}  // namespace sim
