// The fixture of the receiver interfaces' and the multi-user interface's
// tests: the host harness with the four receiver libraries (Oldra's with
// some of its receiver types), the multi-user interface's library, and the
// nodes around them (users, block controllers, a PABX interface, a porter
// switchboard, a plate) played by the door panel tests' DllVelmarNeighbour,
// whose "$$AddressVyr" is the CfgAddr of its row. Texts are in the Italian
// test catalogue of this folder, so that captions match only in their
// translated form.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/plugins/common/PluginFamilyFixture.h"

namespace receiver_test {

inline constexpr const char* kMembers[] = {"Lustra", "Pendor", "Brovina", "Oldra"};
inline constexpr const char* kOldraTypes[] = {"Tervin", "Quendo", "Solkana", "Dreva", "Wimbo", "Orsel"};
inline constexpr const char* kNeighbours[] = {"USER", "Haskel", "Garvo", "BLOCKZq", "Dronik", "PLATEVyr"};

inline THostHarnessOptions ReceiverHarnessOptions() {
  THostHarnessOptions options;
  options.Types.clear();
  for (const char* neighbour : kNeighbours)
    options.Types.push_back(PluginType(neighbour, "libDllVelmarNeighbour.so", "Neighbour"));
  for (const char* member : kMembers)
    options.Types.push_back(
        PluginType(member, "libDll" + std::string(member) + ".so", std::string(member) + ".db"));
  for (const char* type : kOldraTypes)
    options.Types.push_back(PluginType(type, "libDllOldra.so", "Oldra.db"));
  for (const char* side : {"Kemra.U", "Kemra.O"})
    options.Types.push_back(PluginType(side, "libDllKemra.so", "Kemra.db"));
  options.Sql = {plugin_family_test::kNeighbourTableSql};
  return options;
}

using plugin_family_test::TraceCapture;

class ReceiverTest : public plugin_family_test::PluginFamilyTest {
 protected:
  ReceiverTest()
      : PluginFamilyTest(ReceiverHarnessOptions(),
                         std::string(CORVIDA_SOURCE_DIR) + "/tests/plugins/receivers/locale") {}

  // A node of class `classId` under `parent`, made directly (as a loaded tree
  // holds it) with a real-looking identifier; a neighbour also gets its row
  // with its call address.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, int address = 0) {
    TTreeNode* node = NewNode(parent, classId);
    if (IsNeighbour(classId)) AddNeighbourRow(node, address);
    return node;
  }

  // A user with call address `address` under a fresh block controller.
  TTreeNode* User(int address, TTreeNode* parent = nullptr) {
    return Add(parent ? parent : Add(nullptr, "Garvo"), "USER", address);
  }

  // Gives a neighbour a new call address, loaded on the next question.
  void Renumber(TTreeNode* neighbour, int address) { RenumberNeighbour(neighbour, std::to_string(address)); }

  // A device inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(const std::string& classId, TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop(classId, parent, "dragged " + classId, physicalId);
  }
};

}  // namespace receiver_test
