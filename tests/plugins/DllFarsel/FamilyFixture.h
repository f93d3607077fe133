// What the tests of the relay module (DllFarsel) and of the push-button
// controller (DllTobrin) share: a fixture on the host harness that makes
// tree nodes directly (as a loaded tree holds them) with the rows their
// stand-ins answer from (FamilyBusFixture.h puts a device on the bus).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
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
#include "tests/support/host/HostHarness.h"

namespace family_test {

// The types around a device of the family: the plant node, the grouping
// devices and the users of their real libraries, the neighbours `neighbours`
// played by the door panel's test neighbour (table Neighbour), then the
// family's own type.
inline THostHarnessOptions FamilyOptions(const std::vector<const char*>& groupings,
                                         const std::vector<const char*>& neighbours, const char* classId) {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db")};
  for (const char* grouping : groupings) options.Types.push_back(PluginType(grouping, "libDllTrevna.so"));
  options.Types.push_back(PluginType("USER", "libDllYelm.so", "Utenti.db"));
  for (const char* neighbour : neighbours)
    options.Types.push_back(PluginType(neighbour, "libDllVelmarNeighbour.so", "Neighbour"));
  options.Types.push_back(
      PluginType(classId, std::string("libDll") + classId + ".so", std::string(classId) + ".db"));
  options.Sql = {
      "CREATE TABLE Neighbour (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgAddr INTEGER, CfgLine1 INTEGER, "
      "CfgLine2 INTEGER, CfgLine3 INTEGER, CfgLine4 INTEGER, CfgGarvoFirst INTEGER, CfgGarvoLast INTEGER)"};
  return options;
}

// The debug output while the object lives.
class TraceCapture {
 public:
  TraceCapture() {
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([this](const std::string& line) { lines.push_back(line); });
  }
  ~TraceCapture() {
    SetDebugOutputSink({});
    SetDebugOutputEnabled(false);
  }
  // Lines that hold `part`.
  int Count(const std::string& part) const {
    int count = 0;
    for (const std::string& line : lines) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }
  std::vector<std::string> lines;
};

inline TTreeNodeDeviceData& Data(TTreeNode* node) { return *static_cast<TTreeNodeDeviceData*>(node->Data()); }
inline std::string Id(TTreeNode* node) { return Data(node).PhysicalId; }

// A node of `classId` under `parent` with the identifier `id`, the text
// `text`, the type's picture and the state "I".
inline TTreeNode* AddNode(TMainInterface& main, TTreeNode* parent, const std::string& classId,
                          const std::string& id, const std::string& text) {
  TTreeNode* node = main.AddNode(parent);
  auto* data = new TTreeNodeDeviceData;
  data->ProgramId = classId;
  data->PhysicalId = id;
  data->State = kStateIdentified;
  node->SetData(data);
  node->SetText(text);
  node->SetImageIndex(main.GetImageIndex(classId));
  return node;
}

// The family's tests in the plant tree; `classId` is the family's type.
class FamilyTest : public ::testing::Test {
 protected:
  FamilyTest(THostHarnessOptions options, const char* classId)
      : harness(std::move(options)), classId_(classId) {}

  void SetUp() override {
    ResetTranslation();
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(harness.Prompter().Boxes().empty());
  }
  void TearDown() override { ResetTranslation(); }

  TMainInterface& Main() { return harness.Main(); }

  // A node made directly with a real-looking identifier; a neighbour gets
  // its row with its call address and its four lines, a user its Utenti row
  // with its address and its text as name.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, int address = 0, const std::string& text = "",
                 const std::vector<std::string>& lines = {"", "", "", ""}) {
    char id[16];
    std::snprintf(id, sizeof id, "%012X", ++made_);
    TTreeNode* node = AddNode(Main(), parent, classId, id, text.empty() ? classId : text);
    if (Main().GetDataTableName(classId) == "Neighbour")
      harness.Execute(
          "INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr, CfgLine1, CfgLine2, CfgLine3, CfgLine4) "
          "VALUES (1, :id, :address, NULLIF(:l1, ''), NULLIF(:l2, ''), NULLIF(:l3, ''), NULLIF(:l4, ''))",
          {id, std::to_string(address), lines[0], lines[1], lines[2], lines[3]});
    if (classId == "USER")
      harness.Execute(
          "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, UtnNomeLinea1, DspStato) "
          "VALUES (1, :id, :address, :name, 'I')",
          {id, std::to_string(address), node->Text()});
    return node;
  }

  // A device of the family inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop(classId_, parent, classId_, physicalId);
  }
  // The plant node, made on first use.
  TTreeNode* Plant() {
    TTreeNode* plant = harness.Tree().GetFirstNode();
    return plant ? plant : Add(nullptr, "PLANT");
  }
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
  int Post(TTreeNode* node, std::uint8_t code, void* record) {
    return Main().PostEventExtended(nullptr, code, record, node, 0);
  }
  // The message boxes shown so far, and none afterwards.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    harness.Prompter().ClearRecord();
    return texts;
  }
  // The data sheet as `code` (evDisplayCustomizable) builds it: one line per
  // row, "name|type|key|access|max|value".
  std::vector<std::string> Rows(TTreeNode* node) {
    Post(node, evDisplayCustomizable, nullptr);
    std::vector<std::string> rows;
    TDeviceData& sheet = *Main().GetDeviceData(node);
    for (int index = 0; index < sheet.Count(); ++index) {
      const TDeviceVariable& v = *sheet.GetVariable(index);
      rows.push_back(v.Name + "|" + v.Type + "|" + v.Key + "|" + std::to_string(v.Access) + "|" +
                     std::to_string(v.MaxLength) + "|" + v.Value);
    }
    return rows;
  }

  THostHarness harness;

 private:
  std::string classId_;
  int made_ = 0x100;
};

}  // namespace family_test
