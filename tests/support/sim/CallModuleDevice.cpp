// The simulated call module (CallModuleDevice.h).
#include "CallModuleDevice.h"

namespace sim {

namespace {
// Stores the four words of a configuration preset and echoes their eight bytes as the status;
// ZqRecords reports the stored words.
constexpr int kConfigurationPreset = 0xB7;
constexpr int kConfigurationStatus = 0xB8;
// The preset's four words, after its code and the device's identifier.
constexpr std::size_t kValuesSize = 8;

// High byte first: 01 2C gives 300. The caller makes sure that both bytes exist.
int Word(const Bytes& m, std::size_t at) { return (m[at] << 8) | m[at + 1]; }
}  // namespace

CallModuleDevice::CallModuleDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    const std::size_t at = PayloadAt();
    // A short preset changes nothing and gets no answer, so the four values always come from one
    // message.
    if (m.size() < at + kValuesSize) return;
    Addr1 = Word(m, at);
    Addr2 = Word(m, at + 2);
    Addr3 = Word(m, at + 4);
    CallProgress = Word(m, at + 6);
    ++ConfigurationPresets;
    Send(kConfigurationStatus, Bytes(m.begin() + at, m.begin() + at + kValuesSize));
  });
}

std::vector<Bytes> CallModuleDevice::ZqRecords() const {
  Bytes fields;
  // The same order as in the preset.
  for (int word : {Addr1, Addr2, Addr3, CallProgress}) AppendWord(fields, word);
  return {ZqRecord(NeuronId(), fields)};
}

}  // namespace sim
