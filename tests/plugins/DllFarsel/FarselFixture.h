// The fixture of the relay module's tests: the host harness with the Farsel
// type of libDllFarsel.so, the plant node, grouping devices and users of
// their real libraries, and the door panels, push-button controllers,
// switchboards and block controllers a module looks at played by the door
// panel's test neighbour (DllVelmarNeighbour, table Neighbour).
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

namespace farsel_test {

inline THostHarnessOptions ModuleHarnessOptions() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db")};
  for (const char* grouping : {"MAIN", "ACCESS", "PORTER", "PLATEVyr", "USERS"})
    options.Types.push_back(PluginType(grouping, "libDllTrevna.so"));
  options.Types.push_back(PluginType("USER", "libDllYelm.so", "Utenti.db"));
  for (const char* neighbour : {"Garvo", "Dronik", "Velmar", "Tobrin", "Simbra"})
    options.Types.push_back(PluginType(neighbour, "libDllVelmarNeighbour.so", "Neighbour"));
  options.Types.push_back(PluginType("Farsel", "libDllFarsel.so", "Farsel.db"));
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

class ModuleTest : public ::testing::Test {
 protected:
  explicit ModuleTest(THostHarnessOptions options = ModuleHarnessOptions()) : harness(std::move(options)) {}

  void SetUp() override {
    ResetTranslation();
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(harness.Prompter().Boxes().empty());
  }
  void TearDown() override { ResetTranslation(); }

  // Texts from the Italian test catalogue of this folder from now on.
  static void UseItalian() {
    SetLocaleFolder(std::string(CORVIDA_SOURCE_DIR) + "/tests/plugins/DllFarsel/locale");
    UseLanguage("it");
  }

  TMainInterface& Main() { return harness.Main(); }

  // A node of class `classId` under `parent`, made directly (as a loaded
  // tree holds it) with a real-looking identifier; a neighbour gets its row
  // with its call address, a user its Utenti row with its address and name.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, int address = 0, const std::string& text = "") {
    TTreeNode* node = Main().AddNode(parent);
    auto* data = new TTreeNodeDeviceData;
    data->ProgramId = classId;
    char id[16];
    std::snprintf(id, sizeof id, "%012X", ++made_);
    data->PhysicalId = id;
    data->State = kStateIdentified;
    node->SetData(data);
    node->SetText(text.empty() ? classId : text);
    node->SetImageIndex(Main().GetImageIndex(classId));
    if (Main().GetDataTableName(classId) == "Neighbour")
      harness.Execute("INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr) VALUES (1, :id, :address)",
                      {id, std::to_string(address)});
    if (classId == "USER")
      harness.Execute(
          "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, UtnNomeLinea1, DspStato) "
          "VALUES (1, :id, :address, :name, 'I')",
          {id, std::to_string(address), node->Text()});
    return node;
  }

  // A module inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop("Farsel", parent, "Farsel", physicalId);
  }

  // The plant node, made on first use.
  TTreeNode* Plant() {
    TTreeNode* plant = harness.Tree().GetFirstNode();
    return plant ? plant : Add(nullptr, "PLANT");
  }
  // PLANT > MAIN > ACCESS.
  TTreeNode* Access() { return Add(Add(Plant(), "MAIN"), "ACCESS"); }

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

}  // namespace farsel_test
