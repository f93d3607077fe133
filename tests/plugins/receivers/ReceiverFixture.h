// The fixture of the receiver interfaces' and the multi-user interface's
// tests: the host harness with the four receiver libraries (Oldra's with
// some of its receiver types), the multi-user interface's library, and the
// nodes around them (users, block controllers, a PABX interface, a porter
// switchboard, a plate) played by the door panel tests' DllVelmarNeighbour,
// whose "$$AddressVyr" is the CfgAddr of its row. Texts are in the Italian
// test catalogue of this folder, so that captions match only in their
// translated form.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "corvida/plant/TreePersistence.h"
#include "platform/DebugOutput.h"
#include "platform/Translation.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/DllVelmar/PanelFixture.h"
#include "tests/support/host/HostHarness.h"

namespace receiver_test {

inline constexpr const char* kMembers[] = {"Lustra", "Pendor", "Brovina", "Oldra"};
inline constexpr const char* kOldraTypes[] = {"Tervin", "Quendo", "Solkana", "Dreva", "Wimbo", "Orsel"};
inline constexpr const char* kNeighbours[] = {"USER", "Haskel", "Garvo", "BLOCKZq", "Dronik", "PLATEVyr"};

inline THostHarnessOptions ReceiverHarnessOptions() {
  THostHarnessOptions options;
  options.Types.clear();
  for (const char* neighbour : kNeighbours)
    options.Types.push_back(PluginType(neighbour, "libDllVelmarNeighbour.so", "Neighbour"));
  for (const char* member : kMembers)
    options.Types.push_back(
        PluginType(member, "libDll" + std::string(member) + ".so", std::string(member) + ".db"));
  for (const char* type : kOldraTypes)
    options.Types.push_back(PluginType(type, "libDllOldra.so", "Oldra.db"));
  for (const char* side : {"Kemra.U", "Kemra.O"})
    options.Types.push_back(PluginType(side, "libDllKemra.so", "Kemra.db"));
  options.Sql = {
      "CREATE TABLE Neighbour (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgAddr INTEGER, CfgLine1 INTEGER, "
      "CfgLine2 INTEGER, CfgLine3 INTEGER, CfgLine4 INTEGER, CfgGarvoFirst INTEGER, CfgGarvoLast INTEGER)"};
  return options;
}

// The debug output while the object lives (the door panel tests' own).
using velmar_test::TraceCapture;

class ReceiverTest : public ::testing::Test {
 protected:
  ReceiverTest() : harness(ReceiverHarnessOptions()) {}

  void SetUp() override {
    ResetTranslation();
    SetLocaleFolder(std::string(CORVIDA_SOURCE_DIR) + "/tests/plugins/receivers/locale");
    UseLanguage("it");
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(harness.Prompter().Boxes().empty());
  }
  void TearDown() override { ResetTranslation(); }

  TMainInterface& Main() { return harness.Main(); }

  // A node of class `classId` under `parent`, made directly (as a loaded tree
  // holds it) with a real-looking identifier; a neighbour also gets its row
  // with its call address.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, int address = 0) {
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
    if (Main().GetDataTableName(classId) == "Neighbour")
      harness.Execute("INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr) VALUES (1, :id, :address)",
                      {id, std::to_string(address)});
    return node;
  }

  // A user with call address `address` under a fresh block controller.
  TTreeNode* User(int address, TTreeNode* parent = nullptr) {
    return Add(parent ? parent : Add(nullptr, "Garvo"), "USER", address);
  }

  // Gives a neighbour a new call address, loaded on the next question.
  void Renumber(TTreeNode* neighbour, int address) {
    harness.Execute("UPDATE Neighbour SET CfgAddr = :address WHERE DspNeuronId = :id",
                    {std::to_string(address), Id(neighbour)});
    Data(neighbour).AddressLoaded = -1;
  }

  // A device inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(const std::string& classId, TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop(classId, parent, "dragged " + classId, physicalId);
  }

  // The answer of `classId`'s plug-in to a drop under `parent`.
  bool Accepts(const std::string& classId, TTreeNode* parent) {
    TAcceptDropRecord accept{&classId, parent};
    return harness.Registry().Find(classId)->Interface->HandleEvent(nullptr, nullptr, evAcceptDrop,
                                                                    &accept) == 1;
  }

  // Empties the plant tree, its records freed.
  void ClearTree() {
    TTreeNodes& tree = harness.Tree();
    for (TTreeNode* top = tree.GetFirstNode(); top; top = top->GetNextSibling()) FreeNodeData(top);
    tree.Clear();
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

}  // namespace receiver_test
