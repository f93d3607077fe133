// The fixture of the porter switchboard's tests: the host harness with the
// Dronik type of libDllDronik.so, the plant node and grouping devices of
// their real libraries, and the switchboard's neighbours (block controllers,
// door and push-button panels, relay modules, Zq plates, users) played by
// the door panel tests' DllVelmarNeighbour, each with a row in its table
// Neighbour. Texts are in the Italian test catalogue of this folder, so that
// captions match only in their translated form.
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
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

namespace dronik_test {

inline constexpr char kNeighbourTableSql[] =
    "CREATE TABLE Neighbour (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgAddr INTEGER, CfgLine1 INTEGER, "
    "CfgLine2 INTEGER, CfgLine3 INTEGER, CfgLine4 INTEGER, CfgGarvoFirst INTEGER, CfgGarvoLast INTEGER)";

inline THostHarnessOptions SwitchboardHarnessOptions() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db")};
  for (const char* grouping : {"MAIN", "PORTER", "PLATEVyr", "USERS"})
    options.Types.push_back(PluginType(grouping, "libDllTrevna.so"));
  for (const char* neighbour : {"Garvo", "Velmar", "Tobrin", "Farsel", "Simbra", "USER"})
    options.Types.push_back(PluginType(neighbour, "libDllVelmarNeighbour.so", "Neighbour"));
  options.Types.push_back(PluginType("Dronik", "libDllDronik.so", "Dronik.db"));
  options.Sql = {kNeighbourTableSql};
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

class SwitchboardTest : public ::testing::Test {
 protected:
  explicit SwitchboardTest(THostHarnessOptions options = SwitchboardHarnessOptions()) : harness(options) {}

  void SetUp() override {
    ResetTranslation();
    SetLocaleFolder(std::string(CORVIDA_TEST_SOURCE_DIR) + "/locale");
    UseLanguage("it");
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(harness.Prompter().Boxes().empty());
  }
  void TearDown() override { ResetTranslation(); }

  TMainInterface& Main() { return harness.Main(); }

  // A node of class `classId` under `parent`, made directly (as a loaded
  // tree holds it) with a real-looking identifier; a neighbour also gets its
  // row, with its call address and its four lines.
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
    node->SetText(classId + " " + std::to_string(made_ - 0x100));
    node->SetImageIndex(Main().GetImageIndex(classId));
    if (harness.Registry().Find(classId) && Main().GetDataTableName(classId) == "Neighbour") {
      harness.Execute(
          "INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr, CfgLine1, CfgLine2, CfgLine3, CfgLine4) "
          "VALUES (1, :id, :address, NULLIF(:l1, ''), NULLIF(:l2, ''), NULLIF(:l3, ''), NULLIF(:l4, ''))",
          {id, std::to_string(address), lines[0], lines[1], lines[2], lines[3]});
    }
    return node;
  }

  TTreeNode* Plant() {
    TTreeNode* plant = harness.Tree().GetFirstNode();
    return plant ? plant : Add(nullptr, "PLANT");
  }
  // PLANT > PORTER, or PLANT > MAIN > Garvo (of the given lines) > PORTER.
  TTreeNode* Porter(bool underController = false, const std::vector<std::string>& lines = {"", "", "", ""}) {
    TTreeNode* plant = Plant();
    return Add(underController ? Add(Add(plant, "MAIN"), "Garvo", 0, lines) : plant, "PORTER");
  }

  // A switchboard inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop("Dronik", parent, "Dronik", physicalId);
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
  static TTreeNodeDeviceData& Data(TTreeNode* node) {
    return *static_cast<TTreeNodeDeviceData*>(node->Data());
  }
  static std::string Id(TTreeNode* node) { return Data(node).PhysicalId; }
  static std::string Tr(const char* english) { return Translate(english); }
  int Post(TTreeNode* node, std::uint8_t code, void* record) {
    return Main().PostEventExtended(nullptr, code, record, node, 0);
  }
  // The links of `device`, "user:state" in row order.
  std::vector<std::string> Links(TTreeNode* device) {
    std::vector<std::string> links;
    const std::string count =
        harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspNeuronId = :id", {Id(device)});
    for (int i = 0; i < std::stoi(count); ++i)
      links.push_back(harness.Scalar(
          "SELECT DspNeuronIdList || ':' || DspStato FROM ListaDispositivi WHERE DspNeuronId = :id "
          "ORDER BY rowid LIMIT 1 OFFSET " +
              std::to_string(i),
          {Id(device)}));
    return links;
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

}  // namespace dronik_test
