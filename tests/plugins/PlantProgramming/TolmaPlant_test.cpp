// Line routers programmed end to end: the real plant editor's device
// commands, over the real connection form and engine, program a line router
// with its blocks and a panel router into simulated routers behind the
// simulated bus adapter, read them back (the block stream, and a line
// router whose device reports two lines turning into a panel router), and
// reset a router to its factory state. All of it on virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimulatedAdapter.h"
#include "TolmaDevice.h"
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
#include "tests/plugins/DllTolma/RouterFixture.h"
#include "tests/plugins/PlantProgramming/PlantRigTest.h"
#include "tests/plugins/common/DescriptionCases.h"
#include "tests/support/host/HostHarness.h"

namespace {

const std::string kLineRouter = "0A1B2C3D0101";
const std::string kPanelRouter = "0A1B2C3D0102";
const std::string kController = "0A1B2C3D0103";

// The device commands' dialogs: every confirmation taken, the service pin
// pressed on `Pin` when set.
class CommandsUi : public plant_rig::TServicePinUi {
 public:
  CommandsUi() { PinClass = "Tolma.S"; }
};

std::string Hex(const sim::Bytes& bytes) { return sim::ToHex(bytes); }

class TolmaPlant : public plant_rig::TPlantRigTest<CommandsUi> {
 protected:
  TolmaPlant() : TPlantRigTest(tolma_test::RouterHarnessOptions(), {&line, &panel}) {}

  void SetUp() override {
    TPlantRigTest::SetUp();
    if (HasFatalFailure()) return;
    Build();
  }

  // Plant > Garvo (users 1 to 40, panels 50 to 51), line router on line 7
  // with three blocks of line A; plant > push-button panel > panel router.
  void Build() {
    TMainInterface& main = harness.Main();
    plant = harness.Drop("PLANT", nullptr, "Plant");
    ASSERT_NE(plant, nullptr);
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    garvo = harness.Drop("Garvo", plant, "Garvo", &kController);
    router = harness.Drop("Tolma.S", plant, "Tolma", &kLineRouter);
    ASSERT_NE(router, nullptr);
    harness.Execute(
        "UPDATE Garvo SET CfgUserFirst = 1, CfgUserLast = 40, CfgBlockFirst = 50, CfgBlockLast = 51");
    main.SetRecord(router, "CfgLine1", "7");
    main.SetRecord(router, "CfgPorter1", "1250");
    for (int i = 0; i < 3; ++i) Block(router, i, 1, 100 * (i + 1), 100 * (i + 1) + 9, 50 + i);
    TTreeNode* pushButtons = main.AddNode(plant);
    auto* data = new TTreeNodeDeviceData;
    data->ProgramId = "Tobrin";
    data->PhysicalId = "0A1B2C3D0104";
    data->State = kStateIdentified;
    pushButtons->SetData(data);
    pushButtons->SetText("Push buttons");
    pushButtons->SetImageIndex(main.GetImageIndex("Tobrin"));
    harness.Execute(
        "INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr, CfgLine1) VALUES (1, :id, 33, 3)",
        {data->PhysicalId});
    panelRouter = harness.Drop("Tolma.M", pushButtons, "Tolma.M", &kPanelRouter);
    ASSERT_NE(panelRouter, nullptr);
    main.SetRecord(panelRouter, "CfgLine2", "4");
    editor.SavePlant();
    harness.Prompter().ClearRecord();
  }

  void Block(TTreeNode* node, int index, int line, int userFirst, int userLast, int blockFirst) {
    harness.Execute(
        "INSERT INTO TolmaBlocks (ImpCodice, DspNeuronId, CfgIndex, CfgDeviceLine, CfgBlock, CfgUserFirst,"
        " CfgUserLast, CfgBlockFirst, CfgBlockLast, CfgSimbraBase, CfgSimbraCount)"
        " VALUES (1, :id, :i, :l, '', :uf, :ul, :bf, :bl, 0, 0)",
        {Id(node), std::to_string(index), std::to_string(line), std::to_string(userFirst),
         std::to_string(userLast), std::to_string(blockFirst), std::to_string(blockFirst)});
  }
  std::vector<std::string> Blocks(const sim::TolmaDevice& device) {
    std::vector<std::string> blocks;
    for (const sim::Bytes& entry : device.Blocks) blocks.push_back(Hex(entry));
    return blocks;
  }
  std::string BlockRows() {
    return harness.Scalar(
        "SELECT GROUP_CONCAT(CfgIndex || ':' || CfgDeviceLine || ':' || CfgUserFirst || '-' || CfgUserLast, "
        "' ')"
        " FROM (SELECT * FROM TolmaBlocks WHERE DspNeuronId = :id ORDER BY CfgIndex)",
        {kLineRouter});
  }
  bool Program(TTreeNode* node) {
    editor.Tree().Select(node);
    return commands.ProgramDevice();
  }
  bool Read(TTreeNode* node) {
    editor.Tree().Select(node);
    return commands.ReadDevice();
  }

  sim::TolmaDevice line{kLineRouter, "TOLMAS01"};
  sim::TolmaDevice panel{kPanelRouter, "TOLMAM01"};

  TTreeNode* plant = nullptr;
  TTreeNode* garvo = nullptr;
  TTreeNode* router = nullptr;
  TTreeNode* panelRouter = nullptr;
};

// The line router gets its line twice (the block-mode mark), its porters,
// its blocks with the block range before the user range, and the end mark;
// the panel router its two lines and its parent as first porter, no blocks.
TEST_F(TolmaPlant, ProgramsLinesPortersAndBlocksWithTheEndMark) {
  ASSERT_TRUE(Program(router)) << harness.Shell().GetStatusText();
  EXPECT_EQ(Hex(line.Configuration),
            "07070000"
            "04E2" +
                std::string(28, '0'));
  EXPECT_EQ(Blocks(line), (std::vector<std::string>{"01"
                                                    "0032"
                                                    "0032"
                                                    "0064"
                                                    "006D"
                                                    "0000"
                                                    "00"
                                                    "0000",
                                                    "01"
                                                    "0033"
                                                    "0033"
                                                    "00C8"
                                                    "00D1"
                                                    "0000"
                                                    "00"
                                                    "0000",
                                                    "01"
                                                    "0034"
                                                    "0034"
                                                    "012C"
                                                    "0135"
                                                    "0000"
                                                    "00"
                                                    "0000",
                                                    std::string(28, '0')}));
  EXPECT_EQ(line.Subnet, Data(router).Subnet);
  EXPECT_EQ(line.Group, 3);
  EXPECT_EQ(Data(router).State, kStateInStep);

  ASSERT_TRUE(Program(panelRouter));
  EXPECT_EQ(Hex(panel.Configuration),
            "03040000"
            "0021" +
                std::string(28, '0'));
  EXPECT_TRUE(panel.Blocks.empty());

  // A row with nothing but its line ends the list there.
  harness.Execute(
      "UPDATE TolmaBlocks SET CfgUserFirst = 0, CfgUserLast = 0, CfgBlockFirst = 0, CfgBlockLast = 0"
      " WHERE CfgIndex = 1");
  ASSERT_TRUE(Program(router));
  ASSERT_EQ(line.Blocks.size(), 2u);
  EXPECT_EQ(Hex(line.Blocks[1]), "01" + std::string(26, '0'));
  for (const std::string& box : TakeBoxes()) EXPECT_EQ(box, " Done ");

  // A porter released by a renumbering (-1) goes out as FFFF, as the
  // device takes "none"; a line no rule gives is refused and nothing sent.
  harness.Main().SetRecord(router, "CfgPorter2", "-1");
  const int presets = line.ConfigurationPresets;
  ASSERT_TRUE(Program(router));
  EXPECT_EQ(line.ConfigurationPresets, presets + 1);
  EXPECT_EQ(Hex(line.Configuration).substr(8 + 4, 4), "FFFF");
  for (const std::string& box : TakeBoxes()) EXPECT_EQ(box, " Done ");
  harness.Main().SetRecord(router, "CfgLine3", "256");
  EXPECT_FALSE(Program(router));
  EXPECT_EQ(line.ConfigurationPresets, presets + 1);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("CfgLine3 256 is out of range"), std::string::npos) << boxes.back();
}

// A block row the router never took (nothing acknowledges it) leaves the
// router out of step after its first try: read back, it lacks the row; the
// retry gives it every row.
TEST_F(TolmaPlant, ABlockRowThatNeverArrivedIsSentAgain) {
  const std::vector<std::string> all = (Program(router), Blocks(line));
  ASSERT_EQ(all.size(), 4u);
  for (int lost = 0; lost < 3; ++lost) {
    SCOPED_TRACE(lost);
    int seen = 0;
    line.Misses = [&](const sim::Bytes& m) { return m[0] == 0xBB && seen++ == lost; };
    Data(router).State = kStateModified;
    ASSERT_TRUE(Program(router)) << harness.Shell().GetStatusText();
    line.Misses = nullptr;
    EXPECT_GT(seen, 4);
    EXPECT_EQ(Blocks(line), all);
    EXPECT_EQ(Data(router).State, kStateInStep);
  }
}

// A router that holds a block row otherwise on every try (changed each time
// it is read) is not in step, and the box that ends the programming names
// the row by its place, the field and both values; so too a row read back
// where the end mark was sent.
TEST_F(TolmaPlant, ABlockRowHeldOtherwiseIsNamedInTheEndBox) {
  struct Case {
    const char* what;
    std::size_t row;
    std::string named;
  } cases[] = {
      {"the second row's block range", 1,
       "block row 2 TolmaBlocks.CfgBlockFirst read back as \"54321\", \"51\" was sent"},
      {"a row where the end mark was sent", 3, "block row 4 read back as \"L=0, User-range(0,0), Block-range(54321,0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    line.OnReceived = [&](const sim::Bytes& m) {
      if (m[0] != 0x83 || line.Blocks.size() <= c.row) return;
      line.Blocks[c.row][1] = 54321 >> 8;
      line.Blocks[c.row][2] = 54321 & 0xFF;
    };
    Data(router).State = kStateModified;
    EXPECT_FALSE(Program(router));
    line.OnReceived = nullptr;
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find(router->Text() + " (" + kLineRouter + "): " + c.named), std::string::npos)
        << boxes.back();
    EXPECT_NE(Data(router).State, kStateInStep);
  }
}

// More blocks on the two lines together than the device's table takes are
// refused with a message, before anything is sent.
TEST_F(TolmaPlant, MoreBlocksThanTheDeviceTakesAreRefused) {
  // 64 rows fit (the fourth, empty, ends what is sent).
  for (int i = 3; i < 64; ++i) Block(router, i, 2, i == 3 ? 0 : 1000 + i, i == 3 ? 0 : 1000 + i, 0);
  ASSERT_TRUE(Program(router));
  EXPECT_EQ(line.Blocks.size(), 4u);
  EXPECT_EQ(line.ConfigurationPresets, 1);
  const int subnet = line.Subnet;
  TakeBoxes();
  Block(router, 64, 2, 2000, 2000, 0);
  line.Subnet = 0;
  EXPECT_FALSE(Program(router));
  EXPECT_EQ(line.ConfigurationPresets, 1);
  EXPECT_EQ(line.Subnet, 0);  // not even the address was written
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.front().find("65"), std::string::npos) << boxes.front();
  EXPECT_NE(subnet, 0);
}

// A router in block mode hands its entries over after its configuration;
// the read stores them and the second line as 0, and keeps the class.
TEST_F(TolmaPlant, ReadsTheBlockStreamBack) {
  ASSERT_TRUE(Program(router));
  line.Configuration[0] = line.Configuration[1] = 4;
  harness.Execute("DELETE FROM TolmaBlocks");
  harness.Main().SetRecord(router, "CfgLine1", "9");
  ASSERT_TRUE(Read(router)) << harness.Shell().GetStatusText();
  EXPECT_EQ(Field(router, "CfgLine1") + " " + Field(router, "CfgLine2"), "4 0");
  EXPECT_EQ(Field(router, "CfgPorter1"), "1250");
  EXPECT_EQ(Field(router, "Software"), "TOLMAS01");
  EXPECT_EQ(BlockRows(), "0:1:100-109 1:1:200-209 2:1:300-309");
  EXPECT_EQ(Data(router).ProgramId, "Tolma.S");

  // Without the end mark a silence of the device is no end of the list:
  // the read fails and the rows stay as they were, with some entries come
  // or none.
  line.SendsEndMark = false;
  harness.Execute("UPDATE TolmaBlocks SET CfgUserLast = CfgUserLast + 1");
  EXPECT_FALSE(Read(router));
  EXPECT_EQ(BlockRows(), "0:1:100-110 1:1:200-210 2:1:300-310");
  line.Blocks.clear();
  EXPECT_FALSE(Read(router));
  EXPECT_EQ(BlockRows(), "0:1:100-110 1:1:200-210 2:1:300-310");
}

// Only the router asked is heard, and a block entry counts only once the
// configuration is in.
TEST_F(TolmaPlant, StrayBlockEntriesAreDropped) {
  ASSERT_TRUE(Program(router));
  line.Configuration[0] = line.Configuration[1] = 4;
  sim::TolmaDevice& device = line;
  sim::TolmaDevice& other = panel;
  device.SetHandler(0x83, [&device, &other](const sim::Bytes&) {
    device.Send(0xBC, {1, 0, 0, 0, 0, 0, 77, 0, 77, 0, 0, 0});
    device.Send(0xBA, device.Configuration);
    other.Send(0xBC, {1, 0, 0, 0, 0, 0, 88, 0, 88, 0, 0, 0});
    device.Send(0xBC, {1, 0, 0, 0, 0, 0, 99, 0, 99, 0, 0, 0});
    device.Send(0xBC, sim::Bytes(12, 0));
  });
  ASSERT_TRUE(Read(router)) << harness.Shell().GetStatusText();
  EXPECT_EQ(BlockRows(), "0:1:99-99");
}

// A line router whose device reports two different lines becomes a panel
// router: in the tree, with its picture, and in the plant's device list;
// its blocks are gone.
TEST_F(TolmaPlant, ALineRouterReadAsAPanelRouterChangesItsClassAndPicture) {
  ASSERT_TRUE(Program(router));
  line.Configuration[0] = 4;
  line.Configuration[1] = 6;
  ASSERT_TRUE(Read(router));
  EXPECT_EQ(Data(router).ProgramId, "Tolma.M");
  EXPECT_EQ(router->ImageIndex(), harness.Main().GetImageIndex("Tolma.M"));
  EXPECT_NE(router->ImageIndex(), harness.Main().GetImageIndex("Tolma.S"));
  EXPECT_EQ(harness.Scalar("SELECT DspProgramId FROM Dispositivi WHERE DspNeuronId = :id", {kLineRouter}),
            "Tolma.M");
  EXPECT_EQ(Field(router, "CfgLine1") + " " + Field(router, "CfgLine2"), "4 6");
  EXPECT_EQ(BlockRows(), "");
}

TEST_F(TolmaPlant, AFactoryResetWritesTheFactoryConfiguration) {
  ui.Pin = &line;
  commands.ResetToFactoryDefault();
  EXPECT_EQ(Hex(line.Configuration),
            "01020000"
            "3A98" +
                std::string(28, '0'));
  EXPECT_TRUE(line.Blocks.empty());
  EXPECT_EQ(line.Subnet, 1);
  EXPECT_EQ(line.Node, 20);
  EXPECT_EQ(Field(router, "CfgLine1"), "7");
}

// A router read back gives its node the description as it was typed, by
// the rule every family follows.
TEST_F(TolmaPlant, DescriptionsComeBackAsTyped) {
  ASSERT_TRUE(Program(router));
  description_cases::ExpectDescriptionsComeBackAsTyped(
      router, [this](const std::string& held) { line.Description = held; }, [this] { return Read(router); });
}

}  // namespace
