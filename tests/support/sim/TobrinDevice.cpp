// The simulated push-button controller (TobrinDevice.h).
#include "TobrinDevice.h"

namespace sim {

namespace {
constexpr int kConfigurationRequest = 0x83;
constexpr int kConfigurationPreset = 0x84;
constexpr int kConfigurationStatus = 0x85;
constexpr int kPushbuttonsPreset = 0x86;
constexpr int kPushbuttonsStatus = 0x87;

// Uses the same layout as bytes 7 to 10 of a push-button preset, with the address high byte first:
// address 0x1234 goes out as 0x12, 0x34.
Bytes RunPayload(int first, int last, int address) {
  return {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last),
          static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address & 0xFF)};
}
}  // namespace

TobrinDevice::TobrinDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kConfigurationPreset, [this](const Bytes& m) {
    Configuration.assign(m.begin() + 7, m.begin() + 27);
    ++ConfigurationPresets;
  });
  SetHandler(kPushbuttonsPreset, [this](const Bytes& m) {
    const int first = m[7];
    const int last = m[8];
    const int address = m[9] * 256 + m[10];
    PushbuttonPresets.push_back({first, last, address});
    // Buttons outside 1 to 64 are not stored, and a first button of 0 stores nothing, though the
    // preset is still recorded above. First 3, last 5, address 0x0100 puts 0x0100 to 0x0102 in
    // Keys[2] to Keys[4]; addresses wrap from 0xFFFF to 0.
    for (int button = first; button >= 1 && button <= last && button <= 64; ++button)
      Keys[static_cast<std::size_t>(button - 1)] = (address + button - first) & 0xFFFF;
  });
  SetHandler(kConfigurationRequest, [this](const Bytes&) {
    const std::optional<Bytes> own = ReplySource;
    if (StatusSource) ReplySource = StatusSource;
    Send(kConfigurationStatus, Configuration);
    // Restored before the push-button statuses, so that StatusSource marks the configuration
    // status alone.
    ReplySource = own;
    const auto key = [&](int button) { return Keys[static_cast<std::size_t>(button - 1)]; };
    for (int first = 1; first <= AnswerButtonsUpTo;) {
      if (first == SkipButton) {
        ++first;
        continue;
      }
      int last = first;
      // A run grows while the next button's address is one higher, modulo 0x10000, and ends before
      // SkipButton. With the initial all-zero keys no two buttons join, so each goes out as its
      // own run.
      while (last < AnswerButtonsUpTo && last + 1 != SkipButton &&
             key(last + 1) == ((key(last) + 1) & 0xFFFF))
        ++last;
      Send(kPushbuttonsStatus, RunPayload(first, last, key(first)));
      first = last + 1;
    }
  });
}

std::string TobrinDevice::HoldsMore() const {
  std::string text = " configuration " + ToHex(Configuration) + " keys";
  for (const int key : Keys) text += " " + std::to_string(key);
  return text;
}

}  // namespace sim
