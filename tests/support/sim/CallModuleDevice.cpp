// The simulated call module (CallModuleDevice.h).
#include "CallModuleDevice.h"

namespace sim {

namespace {
constexpr int kConfigurationPreset = 0xB7;
constexpr int kConfigurationStatus = 0xB8;
// The preset's four words after its code and the 6-byte target.
constexpr std::size_t kValuesAt = 7;
constexpr std::size_t kValuesSize = 8;

int Word(const Bytes& m, std::size_t at) { return (m[at] << 8) | m[at + 1]; }
}  // namespace

CallModuleDevice::CallModuleDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    if (m.size() < kValuesAt + kValuesSize) return;
    Addr1 = Word(m, 7);
    Addr2 = Word(m, 9);
    Addr3 = Word(m, 11);
    CallProgress = Word(m, 13);
    ++ConfigurationPresets;
    Send(kConfigurationStatus, Bytes(m.begin() + kValuesAt, m.begin() + kValuesAt + kValuesSize));
  });
}

std::vector<Bytes> CallModuleDevice::ZqRecords() const {
  Bytes fields;
  for (int word : {Addr1, Addr2, Addr3, CallProgress}) AppendWord(fields, word);
  return {ZqRecord(NeuronId(), fields)};
}

}  // namespace sim
