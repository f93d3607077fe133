// The fixture of the push-button controller's tests: the host harness with
// the Tobrin type of libDllTobrin.so, the plant node, grouping devices and
// users of their real libraries, and the block controllers, door panels and
// switchboards a controller looks at played by the door panel's test
// neighbour (DllVelmarNeighbour, table Neighbour).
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
#include "tests/support/host/HostHarness.h"

namespace tobrin_test {

inline THostHarnessOptions ControllerHarnessOptions() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db")};
  for (const char* grouping : {"MAIN", "PORTER", "PLATEVyr", "USERS"})
    options.Types.push_back(PluginType(grouping, "libDllTrevna.so"));
  options.Types.push_back(PluginType("USER", "libDllYelm.so", "Utenti.db"));
  for (const char* neighbour : {"Garvo", "Dronik", "Velmar"})
    options.Types.push_back(PluginType(neighbour, "libDllVelmarNeighbour.so", "Neighbour"));
  options.Types.push_back(PluginType("Tobrin", "libDllTobrin.so", "Tobrin.db"));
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
  int Count(const std::string& part) const {
    int count = 0;
    for (const std::string& line : lines) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }
  std::vector<std::string> lines;
};

class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest() : harness(ControllerHarnessOptions()) {}

  void SetUp() override {
    ResetTranslation();
    ASSERT_TRUE(harness.Ready());
  }
  void TearDown() override { ResetTranslation(); }

  TMainInterface& Main() { return harness.Main(); }

  // A node of class `classId` under `parent`, made directly with a
  // real-looking identifier; a neighbour gets its row with its call address
  // and its lines, a user its Utenti row with its address.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, int address = 0,
                 const std::vector<std::string>& lines = {"", "", "", ""}) {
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
      harness.Execute(
          "INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr, CfgLine1, CfgLine2, CfgLine3, CfgLine4) "
          "VALUES (1, :id, :address, NULLIF(:l1, ''), NULLIF(:l2, ''), NULLIF(:l3, ''), NULLIF(:l4, ''))",
          {id, std::to_string(address), lines[0], lines[1], lines[2], lines[3]});
    if (classId == "USER")
      harness.Execute(
          "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, UtnNomeLinea1, DspStato) "
          "VALUES (1, :id, :address, 'User', 'I')",
          {id, std::to_string(address)});
    return node;
  }
  // `count` users under `parent` with the addresses first, first + 1, ...
  void AddUsers(TTreeNode* parent, int first, int count) {
    for (int i = 0; i < count; ++i) Add(parent, "USER", first + i);
  }

  TTreeNode* Drop(TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop("Tobrin", parent, "Tobrin", physicalId);
  }
  TTreeNode* Plant() {
    TTreeNode* plant = harness.Tree().GetFirstNode();
    return plant ? plant : Add(nullptr, "PLANT");
  }
  // PLANT > MAIN > PLATEVyr, or PLANT > MAIN > Garvo > PLATEVyr with a
  // block controller of the given lines.
  TTreeNode* Plate(bool underController = false, const std::vector<std::string>& lines = {"", "", "", ""}) {
    TTreeNode* entrance = Add(Plant(), "MAIN");
    return Add(underController ? Add(entrance, "Garvo", 0, lines) : entrance, "PLATEVyr");
  }
  void ClearTree() {
    TTreeNodes& tree = harness.Tree();
    for (TTreeNode* top = tree.GetFirstNode(); top; top = top->GetNextSibling()) FreeNodeData(top);
    tree.Clear();
  }

  std::string Field(TTreeNode* node, const std::string& field) { return Main().GetRecord(node, field); }
  std::string Key(TTreeNode* node, int button) {
    char field[24];
    std::snprintf(field, sizeof field, "CfgAddressKey%02d", button);
    return Field(node, field);
  }
  // Buttons `first` to `last` of the row as "first..last=a,b,c".
  std::string Keys(TTreeNode* node, int first, int last) {
    std::string text;
    for (int button = first; button <= last; ++button) text += (button > first ? "," : "") + Key(node, button);
    return text;
  }
  void SetKeys(TTreeNode* node, const std::vector<int>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      char field[40];
      std::snprintf(field, sizeof field, "CfgAddressKey%02zu", i + 1);
      Main().SetRecord(node, field, std::to_string(keys[i]));
    }
  }
  std::string Get(TTreeNode* node, const std::string& name) { return Main().GetData(node, name); }
  bool Set(TTreeNode* node, const std::string& name, const std::string& value) {
    return Main().SetData(node, name, value);
  }
  static TTreeNodeDeviceData& Data(TTreeNode* node) {
    return *static_cast<TTreeNodeDeviceData*>(node->Data());
  }
  static std::string Id(TTreeNode* node) { return Data(node).PhysicalId; }
  int Post(TTreeNode* node, std::uint8_t code, void* record) {
    return Main().PostEventExtended(nullptr, code, record, node, 0);
  }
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

}  // namespace tobrin_test
