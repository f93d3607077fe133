// The simulated receiver interface (ReceiverDevice.h).
#include "ReceiverDevice.h"

namespace sim {

namespace {
constexpr int kConfigurationPreset = 0xAB;
constexpr int kConfigurationStatus = 0xAC;
// The preset's values, after its code and the device's identifier.
constexpr std::size_t kValuesSize = 9;

// The high byte comes first: 0x01 0x2C reads as 1 * 256 + 44 = 300. The bounds aren't checked
// here, so the caller must know that both bytes exist.
int Word(const Bytes& m, std::size_t at) { return (m[at] << 8) | m[at + 1]; }
}  // namespace

ReceiverDevice::ReceiverDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    const std::size_t at = PayloadAt();
    // A preset too short for its nine value bytes changes no field, isn't counted and gets no
    // status.
    if (m.size() < at + kValuesSize) return;
    Addr1 = Word(m, at);
    Addr2 = Word(m, at + 2);
    Addr3 = Word(m, at + 4);
    Intercom = m[at + 6];
    CallProgress = Word(m, at + 7);
    ++ConfigurationPresets;
    // The status echoes the value bytes as received instead of encoding the fields again.
    Send(kConfigurationStatus, Bytes(m.begin() + at, m.begin() + at + kValuesSize));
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
