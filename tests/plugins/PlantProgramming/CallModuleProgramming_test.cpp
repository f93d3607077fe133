// Call modules and the PABX interface end to end: the real plant editor's
// commands, over the real connection form, drive the real plug-ins of the
// plant node, grouping devices, users, call modules and PABX interface to
// simulated call modules behind the simulated bus adapter on a
// pseudo-terminal, on virtual time. The block controller above them is
// played by the door panel tests' DllVelmarNeighbour and keeps a virtual
// identifier, so the programming passes it by.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CallModuleDevice.h"
#include "SimulatedAdapter.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/editor/print/PrintJob.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/Translation.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/PlantProgramming/PlantRigTest.h"
#include "tests/plugins/common/PluginFamilyFixture.h"
#include "tests/support/host/HostHarness.h"

namespace {

// The call modules, each with its device's identifier; the PABX interface
// last. Zq identifiers, as the product gives them: 8 characters, the type's
// model first.
const std::vector<std::string> kModules = {"Pilder", "Wendro", "Brovel", "Zolmer", "Ruskan", "Feldra"};
constexpr int kDevices = 7;
std::string DeviceId(int index) {
  static const char* const kModels[kDevices] = {"61", "65", "60", "63", "64", "62", "90"};
  return std::string(kModels[index]) + "B1B70" + std::to_string(index + 1);
}

THostHarnessOptions Options() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db"),
                   PluginType("MAIN", "libDllTrevna.so"),
                   PluginType("USERS", "libDllTrevna.so"),
                   PluginType("USER", "libDllYelm.so", "Utenti.db"),
                   PluginType("Garvo", "libDllVelmarNeighbour.so", "Neighbour"),
                   PluginType("Haskel", "libDllHaskel.so", "Haskel.db")};
  for (const std::string& module : kModules)
    options.Types.push_back(PluginType(module, "libDll" + module + ".so", module + ".db"));
  options.Sql = {plugin_family_test::kNeighbourTableSql};
  return options;
}

// The dialogs: every confirmation accepted; the service pin pressed on `Pin`.
using CommandsUi = plant_rig::TServicePinUi;

class CallModuleProgramming : public plant_rig::TPlantRigTest<CommandsUi> {
 protected:
  CallModuleProgramming() : TPlantRigTest(Options(), {}, false) {}

  void SetUp() override {
    for (int i = 0; i < kDevices; ++i) {
      devices.push_back(std::make_unique<sim::CallModuleDevice>(DeviceId(i), "CALLMOD1"));
      AddToBus(*devices.back());
    }
    TPlantRigTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Build());
    harness.Prompter().ClearRecord();
  }

  // PLANT > MAIN > Garvo > USERS > a user for each call module, with its
  // module under it, a spare user, and the PABX interface with two users.
  bool Build() {
    TTreeNode* plant = Drop("PLANT", nullptr);
    TTreeNode* entrance = plant ? Drop("MAIN", plant) : nullptr;
    if (!entrance) return false;
    TTreeNode* controller = VirtualController(entrance);
    TTreeNode* users = Drop("USERS", controller);
    if (!users) return false;
    for (std::size_t i = 0; i < kModules.size(); ++i) {
      TTreeNode* user = Drop("USER", users);
      if (!user) return false;
      owners.push_back(user);
      nodes.push_back(Drop(kModules[i], user, DeviceId(static_cast<int>(i))));
    }
    spare = Drop("USER", users);
    pabx = Drop("Haskel", users, DeviceId(6));
    if (!spare || !pabx) return false;
    nodes.push_back(pabx);
    pabxUsers[0] = Drop("USER", pabx);
    pabxUsers[1] = Drop("USER", pabx);
    for (TTreeNode* node : nodes)
      if (!node) return false;
    return pabxUsers[0] && pabxUsers[1];
  }

  // Edits one row of the node's data sheet as the user does, and saves it.
  void Edit(TTreeNode* node, const std::string& caption, const std::string& value) {
    editor.Tree().Select(node);
    ASSERT_TRUE(editor.Customize()) << node->Text();
    harness.Shell().DataSheet().SetValue(Translate(caption), value);
    ASSERT_TRUE(editor.EndCustomize(true, true)) << node->Text();
  }

  // The detailed printout of `nodes`, one body per node.
  std::vector<std::string> PrintBodies() {
    TPrintJob job(harness.Main());
    std::vector<TTreeNode*> list = nodes;
    job.PrintNodeList("Plant", &list, true);
    job.BeforePrint();
    std::vector<std::string> bodies;
    TDetailBand band;
    while (job.NeedData(band, TLabelMetrics{})) bodies.push_back(band.Title.Text + "|" + band.Body.Text);
    job.Close();
    return bodies;
  }

  void ProgramAll() {
    harness.Prompter().ClearRecord();
    commands.ProgramPlant();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  }

  std::vector<std::unique_ptr<sim::CallModuleDevice>> devices;
  std::vector<TTreeNode*> owners;
  std::vector<TTreeNode*> nodes;
  TTreeNode* spare = nullptr;
  TTreeNode* pabx = nullptr;
  TTreeNode* pabxUsers[2] = {nullptr, nullptr};
};

// Every call module and the interface are numbered with their users, edited
// on their data sheets, programmed, printed and reset; removing a user the
// interface calls drops the reference, and the next renumbering and
// programming follow the users that remain.
TEST_F(CallModuleProgramming, EveryModuleIsProgrammedPrintedResetAndRelinked) {
  ASSERT_TRUE(harness.Host().ComputeAddesses(true));
  for (std::size_t i = 0; i < kModules.size(); ++i)
    EXPECT_EQ(Field(nodes[i], "CfgAddr1"), std::to_string(Address(owners[i]))) << kModules[i];
  EXPECT_EQ(Field(pabx, "CfgPabxAddrA"), std::to_string(Address(pabxUsers[0])));
  EXPECT_EQ(Field(pabx, "CfgPabxAddrB"), std::to_string(Address(pabxUsers[1])));

  const int called = Address(spare);
  for (std::size_t i = 0; i < kModules.size(); ++i) Edit(nodes[i], "Call 2", std::to_string(called));
  Edit(pabx, "Call progress to", std::to_string(called));
  EXPECT_EQ(Field(nodes[1], "CfgAddr2"), std::to_string(called));
  EXPECT_EQ(Field(pabx, "CfgCallProgress"), std::to_string(called));
  editor.SavePlant();

  ProgramAll();
  for (std::size_t i = 0; i < kModules.size(); ++i) {
    SCOPED_TRACE(kModules[i]);
    EXPECT_EQ(devices[i]->Addr1, Address(owners[i]));
    EXPECT_EQ(devices[i]->Addr2, called);
    EXPECT_EQ(State(nodes[i]), kStateInStep);
  }
  EXPECT_EQ(devices[6]->Addr1, Address(pabxUsers[0]));
  EXPECT_EQ(devices[6]->Addr2, Address(pabxUsers[1]));
  EXPECT_EQ(devices[6]->CallProgress, called);
  EXPECT_EQ(State(pabx), kStateInStep);

  const std::vector<std::string> bodies = PrintBodies();
  ASSERT_EQ(bodies.size(), nodes.size());
  for (std::size_t i = 0; i < kModules.size(); ++i) {
    EXPECT_NE(bodies[i].find("S/N or Id code: " + DeviceId(static_cast<int>(i))), std::string::npos)
        << bodies[i];
    EXPECT_NE(bodies[i].find("Call 2: " + spare->Text()), std::string::npos) << bodies[i];
  }
  EXPECT_NE(bodies[6].find("Call progress to: " + spare->Text()), std::string::npos) << bodies[6];

  for (int i = 0; i < kDevices; ++i) {
    harness.Prompter().ClearRecord();
    ui.Pin = devices[static_cast<std::size_t>(i)].get();
    ui.PinClass = i < 6 ? kModules[static_cast<std::size_t>(i)] : "Haskel";
    commands.ResetToFactoryDefault();
    EXPECT_EQ(BoxTexts().back(), " Done ") << ui.PinClass;
    EXPECT_EQ(devices[static_cast<std::size_t>(i)]->CallProgress, 0xFFFF) << ui.PinClass;
    // The device no longer holds what the plant says: the next download
    // programs it.
    EXPECT_EQ(State(nodes[static_cast<std::size_t>(i)]), kStateModified) << ui.PinClass;
  }

  // The called user leaves the plant: the interface drops it at once.
  harness.Prompter().ClearRecord();
  editor.Tree().Select(spare);
  editor.Remove();
  EXPECT_EQ(Field(pabx, "CfgCallProgress"), "0");
  EXPECT_EQ(State(pabx), kStateModified);
  // Its first user too: the renumbering moves the second into first place.
  editor.Tree().Select(pabxUsers[0]);
  editor.Remove();
  ASSERT_TRUE(harness.Host().ComputeAddesses(true));
  EXPECT_EQ(Field(pabx, "CfgPabxAddrA"), std::to_string(Address(pabxUsers[1])));
  editor.SavePlant();
  ProgramAll();
  EXPECT_EQ(devices[6]->Addr1, Address(pabxUsers[1]));
  EXPECT_EQ(devices[6]->CallProgress, 0);
  for (TTreeNode* node : nodes) EXPECT_EQ(State(node), kStateInStep) << node->Text();
  // The download brought every reset module back to its calls.
  for (std::size_t i = 0; i < kModules.size(); ++i)
    EXPECT_EQ(devices[i]->Addr1, Address(owners[i])) << kModules[i];
}

// A call module programmed a second time, after its call 2 was released and
// call 3 moved (26000, -1, 42001 where it held 26000, 42001, 42002), loses
// that preset, while the status of its first programming arrives in the
// preset's window: the module still holds its old calls, so it is not in
// step and the closing box names it.
TEST_F(CallModuleProgramming, AnEarlierProgrammingsStatusConfirmsNoPreset) {
  TTreeNode* node = nodes[0];
  sim::CallModuleDevice& device = *devices[0];
  TMainInterface& main = harness.Main();
  auto setCalls = [&](const char* second, const char* third) {
    ASSERT_TRUE(main.SetRecord(node, "CfgAddr1", "26000"));
    ASSERT_TRUE(main.SetRecord(node, "CfgAddr2", second));
    ASSERT_TRUE(main.SetRecord(node, "CfgAddr3", third));
    main.SetNodeState(node, nscModified);
  };
  setCalls("42001", "42002");
  ProgramAll();
  ASSERT_EQ(device.Addr2, 42001);
  ASSERT_EQ(State(node), kStateInStep);
  sim::Bytes earlier;
  for (int word : {device.Addr1, device.Addr2, device.Addr3, device.CallProgress})
    sim::AppendWord(earlier, word);
  // The status goes out from the source the first preset gave it: the
  // module's identifier and the preset's first word.
  device.ReplySource = sim::Bytes{0x61, 0xB1, 0xB7, 0x01, 0x65, 0x90};

  setCalls("-1", "42001");
  device.Misses = [&](const sim::Bytes& message) {
    if (message.empty() || message[0] != 0xB7) return false;
    Gui().StartTimer(GuiThreadServices::Millis(200), false,
                     [&device, earlier] { device.Send(0xB8, earlier); });
    return true;
  };
  harness.Prompter().ClearRecord();
  commands.ProgramPlant();
  EXPECT_EQ(device.Addr2, 42001);
  EXPECT_EQ(State(node), kStateModified);
  EXPECT_NE(commands.FailureText().find(node->Text() + "(" + DeviceId(0) + ")"), std::string::npos)
      << commands.FailureText();
  const std::vector<std::string> boxes = BoxTexts();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Some devices couldn't be programmed\n\n" + commands.FailureText());
}

}  // namespace
