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

#include "tests/plugins/common/PluginFamilyFixture.h"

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
  options.Sql = {plugin_family_test::kNeighbourTableSql};
  return options;
}

// The debug output while the object lives.
using plugin_family_test::TraceCapture;

class BlockTest : public plugin_family_test::PluginFamilyTest {
 protected:
  explicit BlockTest(const std::string& plantKind = "Vyr") : BlockTest(BlockHarnessOptions(plantKind)) {}
  // A harness of more types than the block controllers' (the routers' tests).
  explicit BlockTest(THostHarnessOptions options)
      : PluginFamilyTest(std::move(options), std::string(CORVIDA_TEST_SOURCE_DIR) + "/locale") {}

  void SetUp() override {
    PluginFamilyTest::SetUp();
    if (HasFatalFailure()) return;
    plant = harness.Drop("PLANT", nullptr, "Plant");
    ASSERT_NE(plant, nullptr);
  }

  // A device inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(const std::string& classId, TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop(classId, parent, classId, physicalId);
  }

  // A neighbour node (class Dronik, Tobrin or Norvik) made directly, with its
  // row and its call address.
  TTreeNode* Neighbour(TTreeNode* parent, const std::string& classId, int address = 0) {
    TTreeNode* node = NewNode(parent, classId);
    AddNeighbourRow(node, address);
    return node;
  }

  // Empties the plant tree below the plant node, its records freed.
  void ClearBelowPlant() {
    while (TTreeNode* child = plant->GetFirstChild()) {
      FreeNodeData(child);
      harness.Tree().Delete(child);
    }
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

  TTreeNode* plant = nullptr;
};

}  // namespace block_test
