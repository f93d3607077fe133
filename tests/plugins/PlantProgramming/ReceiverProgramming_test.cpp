// Receivers and multi-user interfaces programmed end to end: the real plant
// editor's device commands, over the real connection form, drive the real
// plug-ins of the plant node, grouping devices, users, receivers and
// multi-user interfaces to simulated devices behind the simulated bus
// adapter on a pseudo-terminal, on virtual time. The block controller above
// them is played by the door panel tests' DllVelmarNeighbour and stands
// outside the programming (state "#"), so the programming passes it by; a
// simulated block controller behind its
// identifier keeps the interfaces' keys in its table of Zq devices, which
// their programming reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "GarvoDevice.h"
#include "KemraDevice.h"
#include "ReceiverDevice.h"
#include "SimulatedAdapter.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/Translation.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/PlantProgramming/PlantRigTest.h"
#include "tests/plugins/common/PluginFamilyFixture.h"
#include "tests/support/host/HostHarness.h"

namespace {

// Zq identifiers, as the product gives them: 8 characters, the type's model first.
const std::string kLustra = "42A1B701";
const std::string kBrovina = "40A1B702";
const std::string kTervin = "43A1B703";
const std::string kUnit = "A11B2C01";
const std::string kSide = "A01B2C02";
const std::string kController = "0A1B2C3D0001";

THostHarnessOptions Options() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db"),
                   PluginType("MAIN", "libDllTrevna.so"),
                   PluginType("USERS", "libDllTrevna.so"),
                   PluginType("USER", "libDllYelm.so", "Utenti.db"),
                   PluginType("Garvo", "libDllVelmarNeighbour.so", "Neighbour"),
                   PluginType("Kemra.U", "libDllKemra.so", "Kemra.db"),
                   PluginType("Kemra.O", "libDllKemra.so", "Kemra.db"),
                   PluginType("Lustra", "libDllLustra.so", "Lustra.db"),
                   PluginType("Brovina", "libDllBrovina.so", "Brovina.db"),
                   PluginType("Tervin", "libDllOldra.so", "Oldra.db")};
  options.Sql = {plugin_family_test::kNeighbourTableSql};
  return options;
}

class CommandsUi : public TDeviceCommandsUi {
 public:
  bool ConfirmProgramming(TProgrammingOptions& options) override {
    options = TProgrammingOptions{};
    return true;
  }
};

class ReceiverProgramming : public plant_rig::TPlantRigTest<CommandsUi> {
 protected:
  ReceiverProgramming()
      : TPlantRigTest(Options(), {&lustra, &brovina, &tervin, &unit, &side, &blockController}, false) {
    blockController.Served = {&unit, &side};
  }

  void SetUp() override {
    TPlantRigTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Build());
    harness.Prompter().ClearRecord();
  }

  // PLANT > MAIN > Garvo > (Kemra.U > USERS > two users, a Lustra under the
  // first, a Brovina under the second) and (USERS > a user > Kemra.O > a
  // Tervin receiver).
  bool Build() {
    TTreeNode* plant = Drop("PLANT", nullptr);
    TTreeNode* entrance = plant ? Drop("MAIN", plant) : nullptr;
    if (!entrance) return false;
    controller = VirtualController(entrance);
    auto* controllerData = static_cast<TTreeNodeDeviceData*>(controller->Data());
    controllerData->PhysicalId = kController;
    controllerData->State = kStateNotInTree;
    unitNode = Drop("Kemra.U", controller, kUnit);
    TTreeNode* unitUsers = unitNode ? Drop("USERS", unitNode) : nullptr;
    users[0] = unitUsers ? Drop("USER", unitUsers) : nullptr;
    users[1] = unitUsers ? Drop("USER", unitUsers) : nullptr;
    TTreeNode* blockUsers = Drop("USERS", controller);
    users[2] = blockUsers ? Drop("USER", blockUsers) : nullptr;
    if (!users[0] || !users[1] || !users[2]) return false;
    lustraNode = Drop("Lustra", users[0], kLustra);
    brovinaNode = Drop("Brovina", users[1], kBrovina);
    sideNode = Drop("Kemra.O", users[2], kSide);
    tervinNode = sideNode ? Drop("Tervin", sideNode, kTervin) : nullptr;
    return lustraNode && brovinaNode && tervinNode &&
           harness.Main().SetData(lustraNode, Translate("Intercom call"), "3");
  }

  sim::ReceiverDevice lustra{kLustra, "LUSTRA01"};
  sim::ReceiverDevice brovina{kBrovina, "BROVINA1"};
  sim::ReceiverDevice tervin{kTervin, "TERVIN01"};
  sim::KemraDevice unit{kUnit, "KEMRA001"};
  sim::KemraDevice side{kSide, "KEMRA001"};
  sim::GarvoDevice blockController{kController, "GARVO001"};
  TTreeNode* controller = nullptr;
  TTreeNode* users[3] = {nullptr, nullptr, nullptr};
  TTreeNode *unitNode = nullptr, *sideNode = nullptr;
  TTreeNode *lustraNode = nullptr, *brovinaNode = nullptr, *tervinNode = nullptr;
};

// The users are numbered, the receivers and interfaces follow their users
// and receivers, and the whole plant is programmed: each receiver holds its
// user's address and its intercom call, each interface its keys and push
// buttons, key by key, and every device is in step.
TEST_F(ReceiverProgramming, RenumbersAndProgramsReceiversAndInterfaces) {
  ASSERT_TRUE(harness.Host().ComputeAddesses(true));
  const int a = Address(users[0]);
  const int b = Address(users[1]);
  const int c = Address(users[2]);
  ASSERT_GT(a, 0);
  ASSERT_NE(a, b);
  EXPECT_EQ(harness.Main().GetRecord(lustraNode, "CfgAddr1"), std::to_string(a));
  EXPECT_EQ(harness.Main().GetRecord(tervinNode, "CfgAddr1"), std::to_string(c));
  editor.SavePlant();
  harness.Prompter().ClearRecord();

  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_EQ(lustra.Addr1, a);
  EXPECT_EQ(lustra.Intercom, 3);
  EXPECT_EQ(brovina.Addr1, b);
  EXPECT_EQ(brovina.Intercom, 1);
  EXPECT_EQ(tervin.Addr1, c);
  EXPECT_EQ(tervin.Intercom, 1);
  using Preset = sim::KemraDevice::Preset;
  // The unit: its two users on keys 1 and 2, buttons 1 and 2 by the
  // receivers' positions holding their intercom calls; the receiver side:
  // its user on key 1, button 1 its receiver's call.
  EXPECT_EQ(unit.Sequence, (std::vector<Preset>{{0, 0}, {a, 3}, {b, 1}, {0, 0}}));
  EXPECT_EQ(side.Sequence, (std::vector<Preset>{{0, 0}, {c, 1}, {0, 0}}));
  for (TTreeNode* node : {lustraNode, brovinaNode, tervinNode, unitNode, sideNode})
    EXPECT_EQ(State(node), kStateInStep) << node->Text();
}

// A receiver that does not answer is reported by name and is not in step,
// while the others are programmed.
TEST_F(ReceiverProgramming, ASilentReceiverIsReported) {
  brovina.Silent = true;
  commands.ProgramPlant();
  EXPECT_NE(commands.FailureText().find(brovinaNode->Text() + "(" + kBrovina + ")"), std::string::npos)
      << commands.FailureText();
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Device 'Brovina' (" + kBrovina + ") not found. Continue ?",
                                      "Some devices couldn't be programmed\n\n" + commands.FailureText()}));
  EXPECT_EQ(State(brovinaNode), kStateModified);
  EXPECT_EQ(State(lustraNode), kStateInStep);
  EXPECT_EQ(lustra.ConfigurationPresets, 1);
}

// Receivers and multi-user interfaces cannot be read back: Read device
// says so, naming the device, sends nothing and leaves the node in step.
TEST_F(ReceiverProgramming, ADeviceThatCannotBeReadSaysSoAndStaysInStep) {
  commands.ProgramPlant();
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  const std::pair<TTreeNode*, const sim::SimulatedDevice*> devices[] = {
      {lustraNode, &lustra}, {tervinNode, &tervin}, {unitNode, &unit}};
  // The messages that named `device` (not those to every device).
  const auto addressed = [](const sim::SimulatedDevice& device) {
    return std::count_if(device.Received.begin(), device.Received.end(),
                         [&](const sim::Bytes& message) { return device.IsAddressedBy(message); });
  };
  for (const auto& [node, device] : devices) {
    const std::string named = node->Text() + " (" + Data(node).PhysicalId + ")";
    harness.Prompter().ClearRecord();
    const auto received = addressed(*device);
    editor.Tree().Select(node);
    EXPECT_FALSE(commands.ReadDevice()) << named;
    EXPECT_EQ(addressed(*device), received) << named;
    EXPECT_EQ(State(node), kStateInStep) << named;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Reading failed\n" + named + "\nNothing read from " +
                                                   named + ": a device of its kind cannot be read"});
  }
}

}  // namespace
