// A plant with a relay module and a push-button controller programmed end
// to end: the real plant editor's device commands, over the real connection
// form, drive the real plug-ins of the plant node, the grouping devices, the
// relay module and the push-button controller to a simulated module and a
// simulated controller behind the simulated bus adapter, on virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FarselDevice.h"
#include "SimulatedAdapter.h"
#include "TobrinDevice.h"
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
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/PlantProgramming/PlantRigTest.h"
#include "tests/support/host/HostHarness.h"

namespace {

const std::string kModule = "0C0000000001";
const std::string kController = "0D0000000001";

THostHarnessOptions Options() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db"),
                   PluginType("MAIN", "libDllTrevna.so"),
                   PluginType("ACCESS", "libDllTrevna.so"),
                   PluginType("PLATEVyr", "libDllTrevna.so"),
                   PluginType("Farsel", "libDllFarsel.so", "Farsel.db"),
                   PluginType("Tobrin", "libDllTobrin.so", "Tobrin.db")};
  return options;
}

// The dialogs: every confirmation accepted; the service pin pressed on `Pin`.
class CommandsUi : public TDeviceCommandsUi {
 public:
  const sim::SimulatedDevice* Pin = nullptr;
  std::string PinClass;
  bool ConfirmProgramming(TProgrammingOptions&) override { return true; }
  bool WaitServicePin(TServicePinAnswer& answer) override {
    if (!Pin) return false;
    answer.PhysicalId = Pin->NeuronIdHex();
    answer.ClassId = PinClass;
    answer.Software = Pin->ProgramId;
    return true;
  }
};

class RelaysAndButtons : public plant_rig::TPlantRigTest<CommandsUi> {
 protected:
  RelaysAndButtons() : TPlantRigTest(Options(), {&farsel, &tobrin}) {}

  void SetUp() override {
    TPlantRigTest::SetUp();
    if (HasFatalFailure()) return;
    TTreeNode* plant = harness.Drop("PLANT", nullptr, "Plant");
    ASSERT_NE(plant, nullptr);
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    TTreeNode* entrance = harness.Drop("MAIN", plant, "Main");
    ASSERT_NE(entrance, nullptr);
    TTreeNode* access = harness.Drop("ACCESS", entrance, "Access");
    TTreeNode* plate = harness.Drop("PLATEVyr", entrance, "Plate");
    ASSERT_NE(access, nullptr);
    ASSERT_NE(plate, nullptr);
    relays = harness.Drop("Farsel", access, "Farsel", &kModule);
    buttons = harness.Drop("Tobrin", plate, "Tobrin", &kController);
    ASSERT_NE(relays, nullptr);
    ASSERT_NE(buttons, nullptr);
    // Edited as the data sheet writes: a door lock, an aux range, two buttons.
    TMainInterface& main = harness.Main();
    ASSERT_TRUE(main.SetData(relays, "Relay 2 door lock select", "42"));
    ASSERT_TRUE(main.SetData(relays, "Relay3 aux button:first number", "5"));
    ASSERT_TRUE(main.SetData(buttons, "Call button 01", "11"));
    ASSERT_TRUE(main.SetData(buttons, "Call button 02", "12"));
    editor.SavePlant();
    harness.Prompter().ClearRecord();
  }

  sim::FarselDevice farsel{kModule, "FARSEL01"};
  sim::TobrinDevice tobrin{kController, "TOBRIN01"};
  TTreeNode* relays = nullptr;
  TTreeNode* buttons = nullptr;
};

// The plant is programmed whole; each device holds its row; a device read
// back into a changed row restores it.
TEST_F(RelaysAndButtons, ProgramsThePlantAndReadsTheDevicesBack) {
  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_EQ(farsel.Subnet, Data(relays).Subnet);
  EXPECT_EQ(tobrin.Node, Data(buttons).Node);
  // Module: address 0; relays 1 s with door open, AUX 2, AUX 1; the door
  // lock of relay 2; ranges 1 to 9999 (relay 3 from 5); every input.
  EXPECT_EQ(sim::ToHex(farsel.Configuration),
            "0000"
            "012111"
            "0000002A0000"
            "0001270F"
            "0001270F"
            "0005270F"
            "07");
  EXPECT_EQ(tobrin.Keys[0], 11);
  EXPECT_EQ(tobrin.Keys[1], 12);
  // Free first buttons carry their special blanks; the sending stopped at button 5.
  EXPECT_EQ(tobrin.Keys[2], 0xFFFE);
  EXPECT_EQ(tobrin.Keys[4], 0xFFC4);
  EXPECT_EQ(Data(relays).State, kStateInStep);
  EXPECT_EQ(Data(buttons).State, kStateInStep);

  TMainInterface& main = harness.Main();
  harness.Execute("UPDATE Farsel SET CfgRelayAddr2 = 0, CfgAuxRelay3UserFirst = 1");
  harness.Execute("UPDATE Tobrin SET CfgAddressKey02 = 0, CfgDoorTmt = 0");
  for (TTreeNode* node : {relays, buttons}) {
    harness.Prompter().ClearRecord();
    editor.Tree().Select(node);
    ASSERT_TRUE(commands.ReadDevice()) << harness.Shell().GetStatusText();
  }
  EXPECT_EQ(main.GetRecord(relays, "CfgRelayAddr2"), "42");
  EXPECT_EQ(main.GetRecord(relays, "CfgAuxRelay3UserFirst"), "5");
  EXPECT_EQ(main.GetRecord(relays, "Software"), "FARSEL01");
  EXPECT_EQ(main.GetRecord(buttons, "CfgAddressKey02"), "12");
  EXPECT_EQ(main.GetRecord(buttons, "CfgAddressKey03"), "0");
  EXPECT_EQ(main.GetRecord(buttons, "CfgDoorTmt"), "1");
}

// A factory reset through the service pin writes the factory configuration
// into each physical device and nothing into the rows.
TEST_F(RelaysAndButtons, AFactoryResetLeavesTheFactoryState) {
  ui.Pin = &farsel;
  ui.PinClass = "Farsel";
  commands.ResetToFactoryDefault();
  EXPECT_EQ(BoxTexts().back(), " Done ");
  EXPECT_EQ(sim::ToHex(farsel.Configuration),
            "4E20"
            "012111"
            "271000000000"
            "0001270F"
            "0001270F"
            "0001270F"
            "07");
  harness.Prompter().ClearRecord();
  ui.Pin = &tobrin;
  ui.PinClass = "Tobrin";
  commands.ResetToFactoryDefault();
  EXPECT_EQ(BoxTexts().back(), " Done ");
  EXPECT_EQ(tobrin.Keys[63], 64);
  EXPECT_EQ(harness.Main().GetRecord(buttons, "CfgAddressKey01"), "11");
  EXPECT_EQ(harness.Main().GetRecord(relays, "CfgRelayAddr2"), "42");
}

}  // namespace
