// A device that holds, read back, something else than its programming sent
// fails, and the box that ends the programming names what differs: the
// device, the field (a button or a key by its own number, the node a
// device answers the domain query with) and both
// values. Each device below holds one value otherwise on every try: it is
// changed on the device each time the programming's read-back asks for it.
#include <gmock/gmock.h>

#include "tests/plugins/PlantProgramming/WholePlantFixture.h"

namespace {

using ::testing::HasSubstr;

// The word at `at` of `bytes`.
int WordAt(const sim::Bytes& bytes, std::size_t at) { return bytes[at] << 8 | bytes[at + 1]; }
void SetWord(sim::Bytes& bytes, std::size_t at, int word) {
  bytes[at] = static_cast<std::uint8_t>(word >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(word & 0xFF);
}

// What a device held otherwise: a value the device's read-back request
// turns into `Held`; `Sent` is what it held before, the programming's.
struct TChange {
  std::string Sent;
  std::string Held;
};

constexpr int kConfigurationRequest = 0x83;
constexpr int kTableRequest = 0x92;
// A value no field of the plant holds.
constexpr int kOther = 54321;

class ReadBackDifference : public WholePlant {};

TEST_F(ReadBackDifference, WhatADeviceHoldsOtherwiseIsNamedInTheEndBox) {
  TChange farselAddress, garvoUserFirst, tobrinAddress, tobrinButton, porter, key;
  // `device` changes the word at `at` of `bytes` whenever it is asked `request`.
  auto changeWord = [](sim::SimulatedDevice& device, int request, auto bytes, std::size_t at, TChange& change) {
    device.OnReceived = [&device, request, bytes, at, &change](const sim::Bytes& m) {
      sim::Bytes* held = bytes();
      if (m[0] != request || !held || held->size() < at + 2 || WordAt(*held, at) == kOther) return;
      change = {std::to_string(WordAt(*held, at)), std::to_string(kOther)};
      SetWord(*held, at, kOther);
    };
  };
  changeWord(farsel, kConfigurationRequest, [this] { return &farsel.Configuration; }, 0, farselAddress);
  changeWord(controllers[1], kConfigurationRequest, [this] { return &controllers[1].Configuration; }, 0,
             garvoUserFirst);
  changeWord(lineRouter, kConfigurationRequest, [this] { return &lineRouter.Configuration; }, 4, porter);
  // A block controller that keeps another node than it was set to: it
  // changes it when its description comes, right after the node was set.
  TChange node;
  controllers[2].OnReceived = [&](const sim::Bytes& m) {
    if (m[0] != 0x81 || controllers[2].Node == 99) return;
    node = {std::to_string(controllers[2].Node), "99"};
    controllers[2].Node = 99;
  };
  // The push-button controller: its call address, and button 3 (its word).
  tobrin.OnReceived = [&](const sim::Bytes& m) {
    if (m[0] != kConfigurationRequest || tobrin.Keys[2] == kOther) return;
    tobrinAddress = {std::to_string(WordAt(tobrin.Configuration, 0)), std::to_string(kOther)};
    tobrinButton = {std::to_string(tobrin.Keys[2]), std::to_string(kOther)};
    SetWord(tobrin.Configuration, 0, kOther);
    tobrin.Keys[2] = kOther;
  };
  // The multi-user interface's first key, as its block controller's table
  // shows it: every run that took holds it otherwise.
  controllers[0].OnReceived = [&](const sim::Bytes& m) {
    if (m[0] != kTableRequest) return;
    bool open = false;
    bool first = false;
    for (sim::KemraDevice::Preset& preset : multiUser.Sequence) {
      const bool boundary = preset.Address == 0 && preset.Value == 0;
      if (boundary) {
        open = !open;
        first = open;
      } else if (open && first) {
        first = false;
        if (preset.Address == kOther) continue;
        key = {std::to_string(preset.Address) + ", " + std::to_string(preset.Value),
               std::to_string(kOther) + ", " + std::to_string(preset.Value)};
        preset.Address = kOther;
      }
    }
  };

  commands.ProgramPlant();
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_FALSE(boxes.empty());
  const std::string& box = boxes.back();
  auto named = [this](TTreeNode* node) { return node->Text() + " (" + Id(node) + ")"; };
  struct Case {
    const char* what;
    TTreeNode* node;
    std::string field;
    const TChange& change;
  };
  const Case cases[] = {
      {"the relay module's call address", nodes.farsel, "configuration CfgAddr", farselAddress},
      {"a block controller's first user", blocks[1], "configuration CfgUserFirst", garvoUserFirst},
      {"the line router's first porter", nodes.lineRouter, "configuration CfgPorter1", porter},
      {"the push-button controller's call address", nodes.tobrin, "configuration CfgAddr", tobrinAddress},
      {"the multi-user interface's first key", nodes.multiUser, "key 1", key},
      {"a block controller's node", blocks[2], "node", node},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.change.Sent.empty()) << "never asked for";
    EXPECT_THAT(box, HasSubstr(named(c.node) + ": " + c.field + " read back as \"" + c.change.Held + "\", \"" +
                               c.change.Sent + "\" was sent"));
    EXPECT_NE(State(c.node), kStateInStep);
  }
  // The buttons are compared once the configuration holds as sent.
  tobrin.OnReceived = [&](const sim::Bytes& m) {
    if (m[0] == kConfigurationRequest) tobrin.Keys[2] = kOther;
  };
  editor.Tree().Select(nodes.tobrin);
  commands.ProgramDevice();
  EXPECT_THAT(TakeBoxes().back(), HasSubstr(named(nodes.tobrin) + ": button 3 read back as \"" +
                                            std::to_string(kOther) + "\", \"" + tobrinButton.Sent + "\" was sent"));
}

}  // namespace

