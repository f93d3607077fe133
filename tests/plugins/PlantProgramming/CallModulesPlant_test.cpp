// The call modules of group C and the door-open module in a plant handled
// end to end: the real plant editor's device commands, over the real
// connection form, drive the real plug-ins of the plant node, the grouping
// devices, the block controller, the users and the modules to simulated
// modules behind the simulated bus adapter on a pseudo-terminal, on virtual
// time. The block controller keeps a virtual identifier, so the programming
// passes it by; its call and talk times still reach the door-open module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrovoDevice.h"
#include "GostelDevice.h"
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
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/PlantProgramming/PlantRigTest.h"
#include "tests/support/host/HostHarness.h"

namespace {

// Zq identifiers, as the product gives them: 8 characters, the type's model first.
const std::string kMarlo = "80000001";
const std::string kBrovo = "00000002";
const std::string kGostel = "81000003";

THostHarnessOptions Options() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db"),
                   PluginType("MAIN", "libDllTrevna.so"),
                   PluginType("USERS", "libDllTrevna.so"),
                   PluginType("USER", "libDllYelm.so", "Utenti.db"),
                   PluginType("Garvo", "libDllGarvo.so", "Garvo.db"),
                   PluginType("Marlo", "libDllMarlo.so", "Marlo.db"),
                   PluginType("Brovo", "libDllBrovo.so", "Brovo.db"),
                   PluginType("Gostel", "libDllGostel.so", "Gostel.db")};
  return options;
}

// The dialogs: every confirmation accepted; the service pin pressed on `Pin`.
using CommandsUi = plant_rig::TServicePinUi;

class CallModulesPlant : public plant_rig::TPlantRigTest<CommandsUi> {
 protected:
  CallModulesPlant() : TPlantRigTest(Options(), {&marlo, &brovo, &gostel}, false) {}

  void SetUp() override {
    TPlantRigTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Build());
    harness.Prompter().ClearRecord();
  }

  // PLANT > Garvo > USERS > three users, each with one module; the door-open
  // module edited as its data sheet writes, the controller's times too.
  bool Build() {
    TTreeNode* plant = Drop("PLANT", nullptr);
    controller = plant ? Drop("Garvo", plant) : nullptr;
    TTreeNode* users = controller ? Drop("USERS", controller) : nullptr;
    if (!users) return false;
    for (TTreeNode*& user : this->users) user = Drop("USER", users);
    marloNode = Drop("Marlo", this->users[0], kMarlo);
    brovoNode = Drop("Brovo", this->users[1], kBrovo);
    gostelNode = Drop("Gostel", this->users[2], kGostel);
    TMainInterface& main = harness.Main();
    return marloNode && brovoNode && gostelNode && main.SetData(gostelNode, "Door open time (s)", "5") &&
           main.SetData(controller, "Call time (s)", "45") &&
           main.SetData(controller, "Talk time (s)", "120");
  }

  // The detailed printout's body of `node`.
  std::string PrintedBody(TTreeNode* node) {
    std::vector<TTreeNode*> nodes = {node};
    TPrintJob job(harness.Main());
    job.PrintNodeList(PlantPrintTitle(true), &nodes, true);
    job.BeforePrint();
    TDetailBand band;
    EXPECT_TRUE(job.NeedData(band, TLabelMetrics{}));
    job.Close();
    return band.Body.Text;
  }

  sim::BrovoDevice marlo{kMarlo, "MARLO001"};
  sim::BrovoDevice brovo{kBrovo, "BROVO001"};
  sim::GostelDevice gostel{kGostel, "GOSTEL01"};
  TTreeNode* controller = nullptr;
  TTreeNode* users[3] = {nullptr, nullptr, nullptr};
  TTreeNode *marloNode = nullptr, *brovoNode = nullptr, *gostelNode = nullptr;
};

// The users are numbered, each module follows its user, the plant is
// programmed and printed; a second numbering after a user left re-links the
// modules that moved, and only those are programmed again.
TEST_F(CallModulesPlant, ModulesFollowTheirUsersAndAreProgrammedAndPrinted) {
  ASSERT_TRUE(harness.Host().ComputeAddesses(true));
  const int a = Address(users[0]);
  const int b = Address(users[1]);
  const int c = Address(users[2]);
  ASSERT_GT(a, 0);
  ASSERT_NE(a, b);
  TMainInterface& main = harness.Main();
  EXPECT_EQ(main.GetRecord(marloNode, "CfgAddr"), std::to_string(a));
  EXPECT_EQ(main.GetRecord(brovoNode, "CfgAddr"), std::to_string(b));
  EXPECT_EQ(main.GetRecord(gostelNode, "CfgAddr"), std::to_string(c));
  editor.SavePlant();
  harness.Prompter().ClearRecord();

  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_EQ(marlo.SystemAddress, a);
  EXPECT_EQ(brovo.SystemAddress, b);
  EXPECT_EQ(gostel.SystemAddress, c);
  EXPECT_EQ(gostel.DoorOpenTime, 5);
  EXPECT_EQ(gostel.CallTime, 45);
  EXPECT_EQ(gostel.TalkTime, 120);
  for (TTreeNode* node : {marloNode, brovoNode, gostelNode})
    EXPECT_EQ(State(node), kStateInStep) << node->Text();

  EXPECT_EQ(PrintedBody(gostelNode),
            "S/N or Id code: " + kGostel + "\n\rSystem Address: " + std::to_string(c));
  EXPECT_EQ(PrintedBody(marloNode), "S/N or Id code: " + kMarlo + "\n\rSystem Address: " + std::to_string(a));

  // The first user leaves: the others are numbered anew and their modules
  // follow them.
  harness.Prompter().ClearRecord();
  editor.Tree().Select(users[0]);
  editor.Remove();
  const int b2 = Address(users[1]);
  const int c2 = Address(users[2]);
  ASSERT_NE(b2, b);
  EXPECT_EQ(main.GetRecord(brovoNode, "CfgAddr"), std::to_string(b2));
  EXPECT_EQ(main.GetRecord(gostelNode, "CfgAddr"), std::to_string(c2));
  EXPECT_EQ(State(brovoNode), kStateModified);
  EXPECT_EQ(State(gostelNode), kStateModified);
  editor.SavePlant();
  harness.Prompter().ClearRecord();
  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_EQ(brovo.SystemAddress, b2);
  EXPECT_EQ(gostel.SystemAddress, c2);
  EXPECT_EQ(marlo.ConfigurationPresets, 1);
}

// A factory reset through the service pin sends each module the factory
// address 0xFFFF and leaves the rows alone.
TEST_F(CallModulesPlant, AFactoryResetSendsTheFactoryAddressToEachMember) {
  const std::vector<std::pair<const sim::SimulatedDevice*, const char*>> pins = {
      {&marlo, "Marlo"}, {&brovo, "Brovo"}, {&gostel, "Gostel"}};
  for (const auto& [device, classId] : pins) {
    harness.Prompter().ClearRecord();
    ui.Pin = device;
    ui.PinClass = classId;
    commands.ResetToFactoryDefault();
    EXPECT_EQ(BoxTexts().back(), " Done ") << classId;
  }
  EXPECT_EQ(marlo.SystemAddress, 0xFFFF);
  EXPECT_EQ(brovo.SystemAddress, 0xFFFF);
  EXPECT_EQ(gostel.SystemAddress, 0xFFFF);
  EXPECT_EQ(gostel.DoorOpenTime, 2);
  EXPECT_EQ(gostel.CallTime, 30);
  EXPECT_EQ(gostel.TalkTime, 60);
  EXPECT_EQ(harness.Main().GetRecord(gostelNode, "CfgDoorOpenTime"), "5");
}

}  // namespace
