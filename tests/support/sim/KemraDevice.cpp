// The simulated multi-user push-button interface (KemraDevice.h).
#include "KemraDevice.h"

namespace sim {

namespace {
constexpr int kConfigurationPreset = 0xAE;
constexpr int kConfigurationStatus = 0xAF;
// The preset's values, after its code and the device's identifier.
constexpr std::size_t kValuesSize = 3;
}  // namespace

KemraDevice::KemraDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    const std::size_t at = PayloadAt();
    if (m.size() < at + kValuesSize) return;
    // Recorded before the answer count is looked at, so a preset that gets no status still counts
    // towards the runs.
    Sequence.push_back({(m[at] << 8) | m[at + 1], m[at + 2]});
    if (AnswersLeft == 0) return;
    // A negative count is left alone and answers without end, while 2 answers two presets and then
    // stays at 0.
    if (AnswersLeft > 0) --AnswersLeft;
    Send(kConfigurationStatus, Bytes(m.begin() + at, m.begin() + at + kValuesSize));
  });
}

// Replays the whole of Sequence on each call, so nothing needs resetting between runs. A 0/0
// preset opens a run when none is open and closes it otherwise: 0/0, 5/1, 6/2, 0/0 leaves Last as
// 5/1, 6/2. Keys outside a run are dropped.
KemraDevice::Runs KemraDevice::Followed() const {
  Runs runs;
  for (const Preset& preset : Sequence) {
    const bool boundary = preset.Address == 0 && preset.Value == 0;
    if (!boundary) {
      if (runs.Open) runs.Current.push_back(preset);
    } else if (runs.Open) {
      // Last changes only here, so an unfinished run never disturbs the records of the one before
      // it.
      runs.Last = runs.Current;
      runs.Open = false;
    } else {
      runs.Current.clear();
      runs.Open = true;
    }
  }
  return runs;
}

std::string KemraDevice::HoldsMore() const {
  const Runs runs = Followed();
  if (!runs.Open) return {};
  std::string text = " run open:";
  for (const Preset& key : runs.Current)
    text += " " + std::to_string(key.Address) + "/" + std::to_string(key.Value);
  return text;
}

std::vector<Bytes> KemraDevice::ZqRecords() const {
  std::vector<Bytes> records;
  for (const Preset& key : Followed().Last) {
    Bytes fields;
    AppendWord(fields, key.Address);
    fields.push_back(static_cast<std::uint8_t>(key.Value));
    records.push_back(ZqRecord(NeuronId(), fields));
  }
  records.push_back(ZqRecord(NeuronId(), Bytes(3, 0)));
  return records;
}

}  // namespace sim
