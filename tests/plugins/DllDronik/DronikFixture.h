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

#include "tests/plugins/common/PluginFamilyFixture.h"

namespace dronik_test {

using plugin_family_test::kNeighbourTableSql;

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

using plugin_family_test::TraceCapture;

class SwitchboardTest : public plugin_family_test::PluginFamilyTest {
 protected:
  explicit SwitchboardTest(THostHarnessOptions options = SwitchboardHarnessOptions())
      : PluginFamilyTest(std::move(options), std::string(CORVIDA_TEST_SOURCE_DIR) + "/locale") {}

  // A node of class `classId` under `parent`, made directly (as a loaded
  // tree holds it) with a real-looking identifier; a neighbour also gets its
  // row, with its call address and its four lines.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, int address = 0,
                 const std::vector<std::string>& lines = {"", "", "", ""}) {
    TTreeNode* node = NewNode(parent, classId, classId + " " + std::to_string(NodesMade() + 1));
    if (IsNeighbour(classId)) AddNeighbourRow(node, address, lines);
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
};

}  // namespace dronik_test
