// A plant of two block controllers programmed end to end: the editor's two
// building wizards make the controllers with their users and a Zq block with
// three plates, the whole plant's address computation gives every range,
// and the editor's device commands, over the real connection form and
// engine, program the controllers, the plates and the door panels behind
// the simulated bus adapter, read a controller back and reset a controller
// and a plate to their factory state. All of it on virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "DoorPanelDevice.h"
#include "GarvoDevice.h"
#include "SimbraDevice.h"
#include "SimulatedAdapter.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/editor/wizards/BuildingWizards.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/StringList.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/DllGarvo/BlockFixture.h"
#include "tests/plugins/PlantProgramming/PlantRigTest.h"
#include "tests/plugins/PlantProgramming/WizardAnswers.h"
#include "tests/plugins/common/DescriptionCases.h"
#include "tests/support/host/HostHarness.h"

namespace {

const std::string kControllers[2] = {"0A1B2C3D0001", "0A1B2C3D0002"};
const std::string kPanels[2] = {"0A1B2C3D0011", "0A1B2C3D0012"};
const std::string kPlates[3] = {"C0000001", "C0000002", "C0000003"};

// The device commands' dialogs: every confirmation taken, the service pin
// pressed on `Pin` (of class `PinClass`) when set.
using CommandsUi = plant_rig::TServicePinUi;

class BlockControllerPlant : public plant_rig::TPlantRigTest<CommandsUi> {
 protected:
  BlockControllerPlant()
      : TPlantRigTest(block_test::BlockHarnessOptions(), {&controllers[0], &controllers[1], &panels[0],
                                                          &panels[1], &plates[0], &plates[1], &plates[2]}) {}

  void SetUp() override {
    TPlantRigTest::SetUp();
    if (HasFatalFailure()) return;
    Build();
  }

  // Drops `classId` on `target` through the wizard the editor runs for it.
  void Wizard(const std::string& classId, TTreeNode* target, const char* name) {
    PlayWizard(harness, wizardAnswers, classId, target, name);
  }

  // Plant > Block 1 (two calls, a plate with a door panel, a Zq block with
  // three plates and two calls), Block 2 (two calls); Main > plate > door
  // panel. Identifiers are given to the devices on the bus.
  void Build() {
    TMainInterface& main = harness.Main();
    plant = harness.Drop("PLANT", nullptr, "Plant");
    ASSERT_NE(plant, nullptr);
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    wizardAnswers.Copies = 2;
    wizardAnswers.Calls = 2;
    Wizard("Garvo", plant, kWizardGarvo);
    ASSERT_EQ(plant->Count(), 2);
    for (int i = 0; i < 2; ++i) {
      blocks[i] = main.GetFirstChild(plant);
      if (i == 1) blocks[i] = main.GetNextSibling(blocks[0]);
      ASSERT_TRUE(main.SetData(blocks[i], kMetaPhysicalId, kControllers[i]));
    }
    wizardAnswers.Copies = 1;
    wizardAnswers.Entries = 3;
    Wizard("BLOCKZq", blocks[0], kWizardZq);
    TTreeNode* position = main.FindNodeByClass(blocks[0], 2147483647, "PLATEZq");
    ASSERT_NE(position, nullptr);
    ASSERT_EQ(position->Count(), 3);
    int n = 0;
    for (TTreeNode* plate = position->GetFirstChild(); plate; plate = plate->GetNextSibling(), ++n) {
      simbras[n] = plate;
      ASSERT_TRUE(main.SetData(plate, kMetaPhysicalId, kPlates[n]));
    }
    doors[0] = harness.Drop("Velmar", harness.Drop("PLATEVyr", blocks[0], "Plate"), "Velmar", &kPanels[0]);
    TTreeNode* entrance = harness.Drop("MAIN", plant, "Main");
    doors[1] = harness.Drop("Velmar", harness.Drop("PLATEVyr", entrance, "Plate"), "Velmar", &kPanels[1]);
    ASSERT_NE(doors[0], nullptr);
    ASSERT_NE(doors[1], nullptr);
    editor.RecomputePlant();
    editor.SavePlant();
    harness.Prompter().ClearRecord();
  }

  std::string Address(TTreeNode* node) { return harness.Main().GetData(node, kMetaAddressVyr); }
  static std::string Hex(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
  }

  sim::GarvoDevice controllers[2] = {{kControllers[0], "GARVO001"}, {kControllers[1], "GARVO001"}};
  sim::DoorPanelDevice panels[2] = {{kPanels[0], "VELMAR01"}, {kPanels[1], "VELMAR01"}};
  sim::SimbraDevice plates[3] = {
      {kPlates[0], "SIMBRA01"}, {kPlates[1], "SIMBRA01"}, {kPlates[2], "SIMBRA01"}};
  WizardAnswers wizardAnswers;

  TTreeNode* plant = nullptr;
  TTreeNode* blocks[2] = {nullptr, nullptr};
  TTreeNode* simbras[3] = {nullptr, nullptr, nullptr};
  TTreeNode* doors[2] = {nullptr, nullptr};
};

// The whole plant's computation gives every controller its ranges and every
// plate its place in the group; programming writes exactly the rows into
// the devices and brings every device in step; a controller read back into
// an emptied row restores it.
TEST_F(BlockControllerPlant, RangesAreProgrammedAndReadBack) {
  // Panels first (main entrance 1, the block's 2), then the plates' group
  // from 3; each controller's users in a block of its own.
  EXPECT_EQ(Address(doors[1]), "1");
  EXPECT_EQ(Address(doors[0]), "2");
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Field(simbras[n], "CfgAddr"), std::to_string(3 + n)) << n;
  const std::string users = harness.Main().GetData(blocks[0], "CfgUserFirst");
  const int firstUser = std::stoi(users);
  EXPECT_EQ(Field(blocks[0], "CfgUserLast"), std::to_string(firstUser + 3));  // two calls + two Zq calls
  const std::string row1 = Field(blocks[0], "CfgBlockFirst") + " " + Field(blocks[0], "CfgBlockLast") + " " +
                           Field(blocks[0], "CfgMainFirst") + " " + Field(blocks[0], "CfgMainLast") + " " +
                           Field(blocks[0], "CfgSimbraBase") + " " +
                           Field(blocks[0], "CfgSimbraMasterCount") + " " +
                           Field(blocks[0], "CfgDefDoorOpen") + " " + Field(blocks[0], "CfgLine1");
  EXPECT_EQ(row1, "2 2 1 1 3 1 2 1");
  EXPECT_EQ(Field(blocks[1], "CfgSimbraMasterCount") + " " + Field(blocks[1], "CfgBlockFirst"), "0 0");
  EXPECT_EQ(blocks[0]->Text(), "Block 1");
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(Field(simbras[n], "CfgLastSimbraAddr"), "5") << n;
    EXPECT_EQ(Field(simbras[n], "CfgBlockUserFirst"), std::to_string(firstUser + 2)) << n;
    EXPECT_EQ(Field(simbras[n], "CfgBlockUserCount"), "2") << n;
  }

  // The second controller has no panels of its own: it serves its block
  // plate's address, which its row keeps apart.
  harness.Main().SetRecord(blocks[1], "CfgBlockPlate", "305");
  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_EQ(sim::ToHex(controllers[0].Configuration), Hex(firstUser, 4) + Hex(firstUser + 3, 4) + "01000000" +
                                                          "0002" + "0002" + "0001" + "0001" + "0002" +
                                                          "0003" + "3C" + "1E" + "00" + "01");
  EXPECT_EQ(controllers[0].Description.substr(0, 7), "Block 1");
  EXPECT_EQ(controllers[0].Subnet, Data(blocks[0]).Subnet);
  EXPECT_EQ(controllers[0].Node, Data(blocks[0]).Node);
  EXPECT_EQ(controllers[0].Group, 3);
  EXPECT_EQ(controllers[0].Domain, sim::Bytes{0x17});
  EXPECT_EQ(sim::ToHex(controllers[1].Configuration).substr(16, 8), "01310131");
  EXPECT_EQ(Field(blocks[1], "CfgBlockFirst") + " " + Field(blocks[1], "CfgBlockLast"), "0 0");
  // Address, group's last address, the Zq block's first user and count, the
  // first called user's offset, one button, the master flag.
  const std::string zqUsers = Hex(firstUser + 2, 4) + "02" + "00" + "01";
  EXPECT_EQ(sim::ToHex(plates[0].Configuration),
            "0003"
            "0005" +
                zqUsers + "01");
  EXPECT_EQ(sim::ToHex(plates[2].Configuration),
            "0005"
            "0005" +
                zqUsers + "00");
  for (TTreeNode* node : {blocks[0], blocks[1], simbras[0], simbras[1], simbras[2], doors[0], doors[1]})
    EXPECT_EQ(Data(node).State, kStateInStep) << node->Text();
  EXPECT_EQ(panels[0].ConfigurationPresets, 1);

  // Read back into an emptied row: the device's values, the block plate kept.
  harness.Execute(
      "UPDATE Garvo SET CfgUserFirst = 0, CfgUserLast = 0, CfgSimbraBase = 0, CfgComTmt = 0, CfgLine1 = 9,"
      " CfgBlockPlate = 77 WHERE DspNeuronId = :id",
      {kControllers[0]});
  blocks[0]->SetText("renamed");
  harness.Prompter().ClearRecord();
  editor.Tree().Select(blocks[0]);
  ASSERT_TRUE(commands.ReadDevice()) << harness.Shell().GetStatusText();
  EXPECT_EQ(blocks[0]->Text(), "Block 1");
  EXPECT_EQ(Field(blocks[0], "CfgUserFirst"), users);
  EXPECT_EQ(Field(blocks[0], "CfgSimbraBase"), "3");
  EXPECT_EQ(Field(blocks[0], "CfgComTmt"), "60");
  EXPECT_EQ(Field(blocks[0], "CfgLine1"), "1");
  EXPECT_EQ(Field(blocks[0], "CfgBlockPlate"), "77");
  EXPECT_EQ(Field(blocks[0], "Software"), "GARVO001");
}

// A factory reset through the service pin writes the factory configuration
// into the controller (its list 11 erased) and into a plate; the rows stay.
TEST_F(BlockControllerPlant, FactoryResetsLeaveTheFactoryState) {
  ui.Pin = &controllers[1];
  ui.PinClass = "Garvo";
  commands.ResetToFactoryDefault();
  EXPECT_EQ(sim::ToHex(controllers[1].Configuration),
            "0001270F"
            "00000000"
            "27102710"
            "00000000"
            "2710"
            "0000"
            "3C1E"
            "06"
            "00");
  EXPECT_EQ(controllers[1].Subnet, 1);
  EXPECT_EQ(controllers[1].Node, 5);
  EXPECT_EQ(controllers[1].ListDeletions, 1);
  EXPECT_EQ(controllers[1].Description.find_first_not_of(std::string(1, '\0') + " "), std::string::npos);

  ui.Pin = &plates[1];
  ui.PinClass = "Simbra";
  commands.ResetToFactoryDefault();
  EXPECT_EQ(sim::ToHex(plates[1].Configuration),
            "0001"
            "0001"
            "0001"
            "64"
            "00"
            "04"
            "11");
  EXPECT_EQ(Field(simbras[1], "CfgAddr"), "4");
  EXPECT_EQ(Field(blocks[1], "CfgComTmt"), "60");
}

// Faults on the bus: a value that does not fit its field sends nothing, and
// the read takes only whole replies of the controller asked, in the order
// asked.
TEST_F(BlockControllerPlant, BadValuesAndStrayRepliesAreRefused) {
  editor.Tree().Select(blocks[0]);
  harness.Execute("UPDATE Garvo SET CfgComTmt = 300 WHERE DspNeuronId = :id", {kControllers[0]});
  EXPECT_FALSE(commands.ProgramDevice());
  EXPECT_EQ(controllers[0].ConfigurationPresets, 0);
  EXPECT_EQ(controllers[0].Subnet, 0);  // not even the address was written

  harness.Execute("UPDATE Garvo SET CfgComTmt = 60");
  ASSERT_TRUE(commands.ProgramDevice());
  ASSERT_EQ(controllers[0].ConfigurationPresets, 1);

  // A configuration status before the description is not taken for it; the
  // description's first character comes without its top bit.
  sim::GarvoDevice& device = controllers[0];
  device.Description[0] = static_cast<char>(device.Description[0] | 0x80);
  device.SetHandler(0x80, [&device](const sim::Bytes&) {
    device.Send(0x8A, sim::Bytes(24, 0x11));
    sim::Bytes text(device.Description.begin(), device.Description.end());
    device.Send(0x82, text);
  });
  EXPECT_TRUE(commands.ReadDevice());
  EXPECT_EQ(Field(blocks[0], "CfgComTmt"), "60");
  EXPECT_EQ(blocks[0]->Text(), "Block 1");

  // Replies of another device, or cut short, are not taken: the read fails.
  sim::GarvoDevice& other = controllers[1];
  device.SetHandler(0x80, [&other](const sim::Bytes&) {
    other.Send(0x82, sim::Bytes(other.Description.begin(), other.Description.end()));
  });
  EXPECT_FALSE(commands.ReadDevice());
  device.SetHandler(0x80, [&device](const sim::Bytes&) {
    device.Send(0x82, sim::Bytes(device.Description.begin(), device.Description.end()));
  });
  device.Configuration.resize(10);
  device.PadsMessages = false;
  EXPECT_FALSE(commands.ReadDevice());
  EXPECT_EQ(Field(blocks[0], "CfgComTmt"), "60");
}

// The controller hands over the table of the Zq devices it serves one
// record at a time, each right after the code of its message, and ends the
// table with the list acknowledgement.
TEST_F(BlockControllerPlant, TheControllerHandsOverItsZqTableRecordByRecord) {
  controllers[0].ZqDevices = {{0xC0, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x05},
                              {0x40, 0x12, 0x34, 0x56, 0x2E, 0xE0}};
  std::vector<std::string> messages;
  form.PlantEditorUpdateArrived = [&messages](const std::string& hex) { messages.push_back(hex); };
  ASSERT_TRUE(link.Connect(""));
  TMainInterface& main = harness.Main();
  auto ask = [&](const std::string& code) {
    const std::size_t before = messages.size();
    main.SendConnectionMessage(code + kControllers[0]);
    main.StartTimeout(1000);
    Gui().WaitUntil([&] { return messages.size() > before || main.TimedOut(); },
                    GuiThreadServices::Millis(2000));
    main.StopTimeout();
    return messages.size() > before ? messages.back() : std::string();
  };
  EXPECT_EQ(ask("92"),
            "8F"
            "C0000001"
            "00030005" +
                std::string(44, '0'));
  EXPECT_EQ(ask("95"),
            "8F"
            "40123456"
            "2EE0" +
                std::string(48, '0'));
  EXPECT_EQ(ask("95").substr(0, 2), "FC");
  EXPECT_EQ(ask("92").substr(0, 10), "8FC0000001");

  // The user range the controller holds, read from it for the node the
  // replies are routed to.
  form.PlantEditorUpdateArrived = [this](const std::string& hex) { commands.OnUpdateArrived(hex); };
  controllers[0].Configuration[1] = 0x65;
  controllers[0].Configuration[3] = 0x6E;
  DeviceCommandState().ProgrammingNode = blocks[0];
  EXPECT_EQ(main.GetData(blocks[0], kMetaDeviceAddressVyr), "101-110");
  DeviceCommandState().ProgrammingNode = nullptr;
  link.Disconnect();
}

// A controller read back gives its node the description as it was typed,
// by the rule every family follows.
TEST_F(BlockControllerPlant, DescriptionsComeBackAsTyped) {
  // Only a device that was programmed has a node address to be read.
  editor.Tree().Select(blocks[0]);
  ASSERT_TRUE(commands.ProgramDevice());
  description_cases::ExpectDescriptionsComeBackAsTyped(
      blocks[0], [this](const std::string& held) { controllers[0].Description = held; },
      [this] {
        editor.Tree().Select(blocks[0]);
        return commands.ReadDevice();
      });
}

}  // namespace
