// A factory reset or a programming whose description or configuration
// preset never reached the device, whatever the family: nothing acknowledges
// those presets, so only the read-back can tell. The cases every family's
// bus test runs through its own factory reset.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "SimulatedDevice.h"
#include "corvida/plant/BusRefusals.h"

namespace lost_preset_cases {

// The description preset's code, shared by every family.
constexpr int kDescriptionPreset = 0x81;

// The bytes of hexadecimal text.
inline sim::Bytes FromHex(const std::string& hex) {
  sim::Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The differences the host was told of since the last call, one line each.
inline std::string ToldMismatches() {
  std::string text;
  for (const std::string& mismatch : TakeBusMismatches()) text += mismatch + "\n";
  return text;
}

// Runs `reset` (the operation's answer, 1 when done) once with every
// message reaching `device`, then once each with its description preset and
// with its configuration preset `configurationPreset` lost on their way. The
// device holds a description and a configuration of the plant before each
// run (`holdPlantState` puts the configuration in place), so a lost preset
// leaves them behind. The whole run must end " Done " (`status`, the end
// text) with nothing named; a lost run must fail with " FAIL! " and
// `named` must give what the device was found to hold otherwise.
inline void ExpectLostPresetsFail(sim::SimulatedDevice& device, int configurationPreset,
                                  const std::function<void()>& holdPlantState,
                                  const std::function<int()>& reset,
                                  const std::function<std::string()>& status,
                                  const std::function<std::string()>& named = ToldMismatches) {
  struct Case {
    const char* What;
    int Lost;  // 0: none
  } const cases[] = {{"every preset arrives", 0},
                     {"the description preset is lost", kDescriptionPreset},
                     {"the configuration preset is lost", configurationPreset}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    device.Description = "Lodge \xC8st     ";
    holdPlantState();
    const int lost = each.Lost;
    device.Misses = [lost](const sim::Bytes& message) {
      return lost != 0 && !message.empty() && message[0] == lost;
    };
    TakeBusMismatches();
    const int answer = reset();
    device.Misses = nullptr;
    const std::string text = status();
    const std::string told = named();
    if (each.Lost == 0) {
      EXPECT_EQ(answer, 1) << text;
      EXPECT_NE(text.find(" Done "), std::string::npos) << text;
      EXPECT_EQ(told, "");
    } else {
      EXPECT_EQ(answer, 0) << text;
      EXPECT_NE(text.find(" FAIL! "), std::string::npos) << text;
      EXPECT_EQ(text.find(" Done "), std::string::npos) << text;
      EXPECT_NE(told, "") << text;
    }
  }
}

}  // namespace lost_preset_cases
