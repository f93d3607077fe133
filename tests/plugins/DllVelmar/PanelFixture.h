// The fixture of the door panel's tests: the host harness with the Velmar
// type of libDllVelmar.so, the plant node and grouping devices of their real
// libraries, and the panel's neighbours (block controllers, relay modules,
// switchboards, push-button panels, users) played by DllVelmarNeighbour.
// Texts are in the Italian test catalogue of this folder, so that captions
// match only in their translated form.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/plugins/common/PluginFamilyFixture.h"

namespace velmar_test {

inline THostHarnessOptions PanelHarnessOptions() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db")};
  for (const char* grouping : {"MAIN", "PORTER", "PLATEVyr", "USERS"})
    options.Types.push_back(PluginType(grouping, "libDllTrevna.so"));
  for (const char* neighbour : {"Garvo", "Dronik", "Farsel", "Tobrin", "USER"})
    options.Types.push_back(PluginType(neighbour, "libDllVelmarNeighbour.so", "Neighbour"));
  options.Types.push_back(PluginType("Velmar", "libDllVelmar.so", "Velmar.db"));
  options.Sql = {plugin_family_test::kNeighbourTableSql};
  return options;
}

using plugin_family_test::TraceCapture;

class PanelTest : public plugin_family_test::PluginFamilyTest {
 protected:
  PanelTest() : PluginFamilyTest(PanelHarnessOptions(), std::string(CORVIDA_TEST_SOURCE_DIR) + "/locale") {}

  // A node of class `classId` under `parent`, made directly (as a loaded
  // tree holds it) with a real-looking identifier; a neighbour also gets its
  // row, with its call address and its four lines.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, int address = 0,
                 const std::vector<std::string>& lines = {"", "", "", ""}) {
    TTreeNode* node = NewNode(parent, classId);
    if (IsNeighbour(classId)) AddNeighbourRow(node, address, lines);
    return node;
  }

  // A panel inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop("Velmar", parent, "Velmar", physicalId);
  }

  // PLANT > MAIN > PLATEVyr, or PLANT > MAIN > Garvo > PLATEVyr with a
  // block controller of the given lines.
  TTreeNode* Plate(bool underController = false, const std::vector<std::string>& lines = {"", "", "", ""}) {
    TTreeNode* plant = harness.Tree().GetFirstNode();
    if (!plant) plant = Add(nullptr, "PLANT");
    TTreeNode* entrance = Add(plant, "MAIN");
    return Add(underController ? Add(entrance, "Garvo", 0, lines) : entrance, "PLATEVyr");
  }

  // How many rows of `table` belong to `panel`.
  std::string Count(const std::string& table, TTreeNode* panel) {
    return harness.Scalar("SELECT COUNT(*) FROM " + table + " WHERE DspNeuronId = :id", {Id(panel)});
  }
};

}  // namespace velmar_test
