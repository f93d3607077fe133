// The fixture of the call modules' and the PABX interface's tests: the host
// harness with the six call-module libraries (Pilder's with its classes
// Mirsa and Solk), the PABX interface's library, and the nodes around them
// (users, users' groups, block controllers, plate controllers, porter
// switchboards, receiver sides and multi-user units) played by the door panel
// tests' DllVelmarNeighbour, whose "$$AddressVyr" is the CfgAddr of its row.
// Texts are in the Italian test catalogue of this folder, so that captions
// match only in their translated form.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "corvida/plant/TreePersistence.h"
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

namespace callmodule_test {

inline constexpr const char* kMembers[] = {"Pilder", "Wendro", "Brovel", "Zolmer", "Ruskan", "Feldra"};
// The members whose data sheet and printout show the call progress.
inline bool ShowsCallProgress(const std::string& member) {
  return member == "Pilder" || member == "Wendro" || member == "Brovel";
}
inline constexpr const char* kNeighbours[] = {"MAIN",   "USER",   "USERS",   "Garvo",
                                              "Simbra", "Dronik", "Kemra.U", "Kemra.O"};

inline THostHarnessOptions CallModuleHarnessOptions() {
  THostHarnessOptions options;
  options.Types.clear();
  for (const char* neighbour : kNeighbours)
    options.Types.push_back(PluginType(neighbour, "libDllVelmarNeighbour.so", "Neighbour"));
  for (const char* member : kMembers)
    options.Types.push_back(
        PluginType(member, "libDll" + std::string(member) + ".so", std::string(member) + ".db"));
  for (const char* type : {"Mirsa", "Solk"})
    options.Types.push_back(PluginType(type, "libDllPilder.so", "Pilder.db"));
  options.Types.push_back(PluginType("Haskel", "libDllHaskel.so", "Haskel.db"));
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
    SetLocaleFolder(std::string(CORVIDA_SOURCE_DIR) + "/tests/plugins/CallModulesB/locale");
    UseLanguage("it");
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(harness.Prompter().Boxes().empty());
  }
  void TearDown() override { ResetTranslation(); }

  TMainInterface& Main() { return harness.Main(); }

  // A node of class `classId` under `parent` (under the one top node, of
  // class MAIN, when null), made directly (as a loaded tree holds it) with a
  // real-looking identifier; a neighbour also gets its row with its call
  // address.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, int address = 0) {
    if (!parent && classId != "MAIN") {
      if (!top_) top_ = Add(nullptr, "MAIN");
      parent = top_;
    }
    TTreeNode* node = Main().AddNode(parent);
    auto* data = new TTreeNodeDeviceData;
    data->ProgramId = classId;
    char id[16];
    std::snprintf(id, sizeof id, "%012X", ++made_);
    data->PhysicalId = id;
    data->State = kStateIdentified;
    node->SetData(data);
    node->SetText(classId + " " + std::to_string(address));
    node->SetImageIndex(Main().GetImageIndex(classId));
    if (Main().GetDataTableName(classId) == "Neighbour")
      harness.Execute("INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr) VALUES (1, :id, :address)",
                      {id, std::to_string(address)});
    return node;
  }

  // A user with call address `address` under `parent`, or under a fresh
  // block controller.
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
    top_ = nullptr;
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

  // The title and body of the node's printout band (detailed or summary).
  std::string Print(TTreeNode* node, std::uint8_t code) {
    int indent = 12;
    std::string title;
    std::string body;
    TNodePrintRecord print{&indent, &title, &body};
    Post(node, code, &print);
    return title + "|" + std::to_string(indent) + "|" + body;
  }

  // Renumbers with `map` (old address to new, -1 released).
  void RenumberingDone(TTreeNode* node, const TRenumberingMap& map) {
    TRenumberingDoneRecord done{&map};
    Post(node, evRenumberingDone, &done);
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
  TTreeNode* top_ = nullptr;
};

}  // namespace callmodule_test
