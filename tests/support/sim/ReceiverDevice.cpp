// The simulated receiver interface (ReceiverDevice.h).
#include "ReceiverDevice.h"

namespace sim {

namespace {
constexpr int kConfigurationPreset = 0xAB;
constexpr int kConfigurationStatus = 0xAC;
// The preset's values after its code and the 6-byte target.
constexpr std::size_t kValuesAt = 7;
constexpr std::size_t kValuesSize = 9;

int Word(const Bytes& m, std::size_t at) { return (m[at] << 8) | m[at + 1]; }
}  // namespace

ReceiverDevice::ReceiverDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    if (m.size() < kValuesAt + kValuesSize) return;
    Addr1 = Word(m, 7);
    Addr2 = Word(m, 9);
    Addr3 = Word(m, 11);
    Intercom = m[13];
    CallProgress = Word(m, 14);
    ++ConfigurationPresets;
    Send(kConfigurationStatus, Bytes(m.begin() + kValuesAt, m.begin() + kValuesAt + kValuesSize));
  });
}

std::vector<Bytes> ReceiverDevice::ZqRecords() const {
  Bytes fields;
  for (int word : {Addr1, Addr2, Addr3}) AppendWord(fields, word);
  fields.push_back(static_cast<std::uint8_t>(Intercom));
  AppendWord(fields, CallProgress);
  return {ZqRecord(NeuronId(), fields)};
}

}  // namespace sim
