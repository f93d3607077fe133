// The fixture of the call modules' tests: the host harness with DllMarlo,
// DllBrovo and DllGostel, the real block controller (DllGarvo) and users
// played by the door panel tests' DllVelmarNeighbour, whose "$$AddressVyr"
// is the CfgAddr of its row. Texts are in the Italian test catalogue of this
// folder, so that captions match only in their translated form.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Translation.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/DllVelmar/PanelFixture.h"
#include "tests/support/host/HostHarness.h"

namespace callmodules_test {

inline constexpr const char* kMembers[] = {"Marlo", "Brovo", "Gostel"};

inline THostHarnessOptions CallModuleHarnessOptions() {
  THostHarnessOptions options;
  options.Types = {PluginType("USER", "libDllVelmarNeighbour.so", "Neighbour"),
                   PluginType("Garvo", "libDllGarvo.so", "Garvo.db")};
  for (const char* member : kMembers)
    options.Types.push_back(
        PluginType(member, "libDll" + std::string(member) + ".so", std::string(member) + ".db"));
  options.Sql = {
      "CREATE TABLE Neighbour (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgAddr INTEGER, CfgLine1 INTEGER, "
      "CfgLine2 INTEGER, CfgLine3 INTEGER, CfgLine4 INTEGER, CfgGarvoFirst INTEGER, CfgGarvoLast INTEGER)"};
  return options;
}

using velmar_test::TraceCapture;

class CallModuleTest : public ::testing::Test {
 protected:
  CallModuleTest() : harness(CallModuleHarnessOptions()) {}

  void SetUp() override {
    ResetTranslation();
    SetLocaleFolder(std::string(CORVIDA_SOURCE_DIR) + "/tests/plugins/CallModulesC/locale");
    UseLanguage("it");
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(harness.Prompter().Boxes().empty());
  }
  void TearDown() override { ResetTranslation(); }

  TMainInterface& Main() { return harness.Main(); }

  // A node of class `classId` under `parent`, made directly (as a loaded tree
  // holds it) with a real-looking identifier and its row: a user's with its
  // call address, a block controller's with its call and talk times.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, int address = 0, int callTime = 0,
                 int talkTime = 0) {
    TTreeNode* node = Main().AddNode(parent);
    auto* data = new TTreeNodeDeviceData;
    data->ProgramId = classId;
    char id[16];
    std::snprintf(id, sizeof id, "%012X", ++made_);
    data->PhysicalId = id;
    data->State = kStateIdentified;
    node->SetData(data);
    node->SetText(classId);
    node->SetImageIndex(Main().GetImageIndex(classId));
    if (classId == "USER")
      harness.Execute("INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr) VALUES (1, :id, :address)",
                      {id, std::to_string(address)});
    else
      harness.Execute(
          "INSERT INTO Garvo (ImpCodice, DspNeuronId, CfgCallTmt, CfgComTmt) VALUES (1, :id, :c, :t)",
          {id, std::to_string(callTime), std::to_string(talkTime)});
    return node;
  }

  // A block controller with call time `callTime` and talk time `talkTime`.
  TTreeNode* Controller(int callTime = 30, int talkTime = 60, TTreeNode* parent = nullptr) {
    return Add(parent, "Garvo", 0, callTime, talkTime);
  }
  // A user with call address `address` under `parent` (a fresh block
  // controller when null).
  TTreeNode* User(int address, TTreeNode* parent = nullptr) {
    return Add(parent ? parent : Controller(), "USER", address);
  }

  // Gives a user a new call address, loaded on the next question.
  void Renumber(TTreeNode* user, const std::string& address) {
    harness.Execute("UPDATE Neighbour SET CfgAddr = :address WHERE DspNeuronId = :id", {address, Id(user)});
    Data(user).AddressLoaded = -1;
  }

  // A device inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(const std::string& classId, TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop(classId, parent, "dragged " + classId, physicalId);
  }

  std::string Field(TTreeNode* node, const std::string& field) { return Main().GetRecord(node, field); }
  std::string Get(TTreeNode* node, const std::string& name) { return Main().GetData(node, name); }
  bool Set(TTreeNode* node, const std::string& name, const std::string& value) {
    return Main().SetData(node, name, value);
  }
  void SetField(TTreeNode* node, const std::string& field, const std::string& value) {
    ASSERT_TRUE(Main().SetRecord(node, field, value)) << field;
  }

  static TTreeNodeDeviceData& Data(TTreeNode* node) {
    return *static_cast<TTreeNodeDeviceData*>(node->Data());
  }
  static std::string Id(TTreeNode* node) { return Data(node).PhysicalId; }
  static std::string Tr(const char* english) { return Translate(english); }

  int Post(TTreeNode* node, std::uint8_t code, void* record = nullptr) {
    return Main().PostEventExtended(nullptr, code, record, node, 0);
  }

  // The message boxes shown so far, and none afterwards.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    harness.Prompter().ClearRecord();
    return texts;
  }

  THostHarness harness;

 private:
  int made_ = 0x100;
};

}  // namespace callmodules_test
