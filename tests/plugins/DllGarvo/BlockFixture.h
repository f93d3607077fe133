// The fixture of the block controller's and the Zq plate's tests: the host
// harness with Garvo and Simbra of their real libraries, the plant node, the
// grouping devices, the users and the door panel of theirs, and the devices
// a controller only looks at (switchboards, push-button panels, gateways)
// played by DllVelmarNeighbour with a call address of their own. Texts are in
// the Italian test catalogue of this folder, so that captions match only in
// their translated form.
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
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/DllVelmar/PanelFixture.h"
#include "tests/support/host/HostHarness.h"

namespace block_test {

inline THostHarnessOptions BlockHarnessOptions(const std::string& plantKind = "Vyr") {
  THostHarnessOptions options;
  options.PlantKind = plantKind;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db")};
  for (const char* grouping : {"MAIN", "PLATEVyr", "USERS", "BLOCKZq", "PLATEZq"})
    options.Types.push_back(PluginType(grouping, "libDllTrevna.so"));
  options.Types.push_back(PluginType("Garvo", "libDllGarvo.so", "Garvo.db"));
  options.Types.push_back(PluginType("Simbra", "libDllSimbra.so", "Simbra.db"));
  options.Types.push_back(PluginType("Velmar", "libDllVelmar.so", "Velmar.db"));
  options.Types.push_back(PluginType("USER", "libDllYelm.so", "Utenti.db"));
  for (const char* neighbour : {"Dronik", "Tobrin", "Norvik"})
    options.Types.push_back(PluginType(neighbour, "libDllVelmarNeighbour.so", "Neighbour"));
  // The recompute orders of the delivered types: panels first, users last.
  for (THarnessDeviceType& type : options.Types) {
    if (type.ProgramId == "Velmar") type.RecomputeOrder = 10;
    if (type.ProgramId == "Tobrin") type.RecomputeOrder = 20;
    if (type.ProgramId == "Simbra") type.RecomputeOrder = 30;
    if (type.ProgramId == "Dronik") type.RecomputeOrder = 40;
    if (type.ProgramId == "USER") type.RecomputeOrder = 90;
  }
  // The neighbours' table, as the door panel tests make it.
  options.Sql = velmar_test::PanelHarnessOptions().Sql;
  return options;
}

// The debug output while the object lives (the door panel tests' own).
using velmar_test::TraceCapture;

class BlockTest : public ::testing::Test {
 protected:
  explicit BlockTest(const std::string& plantKind = "Vyr") : harness(BlockHarnessOptions(plantKind)) {}
  // A harness of more types than the block controllers' (the routers' tests).
  explicit BlockTest(THostHarnessOptions options) : harness(std::move(options)) {}

  void SetUp() override {
    ResetTranslation();
    SetLocaleFolder(std::string(CORVIDA_TEST_SOURCE_DIR) + "/locale");
    UseLanguage("it");
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(harness.Prompter().Boxes().empty());
    plant = harness.Drop("PLANT", nullptr, "Plant");
    ASSERT_NE(plant, nullptr);
  }
  void TearDown() override { ResetTranslation(); }

  TMainInterface& Main() { return harness.Main(); }

  // A device inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(const std::string& classId, TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop(classId, parent, classId, physicalId);
  }

  // A neighbour node (class Dronik, Tobrin or Norvik) made directly, with its
  // row and its call address.
  TTreeNode* Neighbour(TTreeNode* parent, const std::string& classId, int address = 0) {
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
    harness.Execute("INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr) VALUES (1, :id, :address)",
                    {id, std::to_string(address)});
    return node;
  }

  // Empties the plant tree below the plant node, its records freed.
  void ClearBelowPlant() {
    while (TTreeNode* child = plant->GetFirstChild()) {
      FreeNodeData(child);
      harness.Tree().Delete(child);
    }
  }

  std::string Field(TTreeNode* node, const std::string& field) { return Main().GetRecord(node, field); }
  std::string Get(TTreeNode* node, const std::string& name) { return Main().GetData(node, name); }
  bool Set(TTreeNode* node, const std::string& name, const std::string& value) {
    return Main().SetData(node, name, value);
  }
  int Post(TTreeNode* node, std::uint8_t code, void* record) {
    return Main().PostEventExtended(nullptr, code, record, node, 0);
  }

  static TTreeNodeDeviceData& Data(TTreeNode* node) {
    return *static_cast<TTreeNodeDeviceData*>(node->Data());
  }
  static std::string Id(TTreeNode* node) { return Data(node).PhysicalId; }
  static std::string Tr(const char* english) { return Translate(english); }

  // The message boxes shown so far, and none afterwards.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    harness.Prompter().ClearRecord();
    return texts;
  }

  // The data sheet as built by evDisplayCustomizable: one line per row,
  // "name|type|key|access|max|value".
  std::vector<std::string> SheetRows(TTreeNode* node) {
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

  // Title and body of the node's printout band for `code`.
  std::pair<std::string, std::string> Band(TTreeNode* node, std::uint8_t code) {
    int indent = 12;
    std::string title;
    std::string body;
    TNodePrintRecord record{&indent, &title, &body};
    Post(node, code, &record);
    EXPECT_EQ(indent, node->Level() * 8 + 10);
    return {title, body};
  }

  THostHarness harness;
  TTreeNode* plant = nullptr;

 private:
  int made_ = 0x100;
};

}  // namespace block_test
