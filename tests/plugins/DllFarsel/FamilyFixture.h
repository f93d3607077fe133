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

#include "tests/plugins/common/PluginFamilyFixture.h"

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
  options.Sql = {plugin_family_test::kNeighbourTableSql};
  return options;
}

using plugin_family_test::TraceCapture;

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
class FamilyTest : public plugin_family_test::PluginFamilyTest {
 protected:
  FamilyTest(THostHarnessOptions options, const char* classId)
      : PluginFamilyTest(std::move(options)), classId_(classId) {}

  // A node made directly with a real-looking identifier; a neighbour gets
  // its row with its call address and its four lines, a user its Utenti row
  // with its address and its text as name.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, int address = 0, const std::string& text = "",
                 const std::vector<std::string>& lines = {"", "", "", ""}) {
    TTreeNode* node = NewNode(parent, classId, text);
    if (IsNeighbour(classId)) AddNeighbourRow(node, address, lines);
    if (classId == "USER")
      harness.Execute(
          "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, UtnNomeLinea1, DspStato) "
          "VALUES (1, :id, :address, :name, 'I')",
          {Id(node), std::to_string(address), node->Text()});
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

  // The data sheet as evDisplayCustomizable builds it: one line per row,
  // "name|type|key|access|max|value".
  std::vector<std::string> Rows(TTreeNode* node) { return SheetRows(node); }

 private:
  std::string classId_;
};

}  // namespace family_test
