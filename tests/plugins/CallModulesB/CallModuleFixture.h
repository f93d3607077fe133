// The fixture of the call modules' and the PABX interface's tests: the host
// harness with the six call-module libraries (Pilder's with its classes
// Mirsa and Solk), the PABX interface's library, and the nodes around them
// (users, users' groups, block controllers, plate controllers, porter
// switchboards, receiver sides and multi-user units) played by the door panel
// tests' DllVelmarNeighbour, whose "$$AddressVyr" is the CfgAddr of its row.
// Texts are in the Italian test catalogue of this folder, so that captions
// match only in their translated form.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/plugins/common/PluginFamilyFixture.h"

namespace callmodule_test {

inline constexpr const char* kMembers[] = {"Pilder", "Wendro", "Brovel", "Zolmer", "Ruskan", "Feldra"};
// The members whose data sheet and printout show the call progress.
inline bool ShowsCallProgress(const std::string& member) {
  return member == "Pilder" || member == "Wendro" || member == "Brovel";
}
inline constexpr const char* kNeighbours[] = {"MAIN",   "USER",   "USERS",   "Garvo",
                                              "Simbra", "Dronik", "Kemra.U", "Kemra.O"};

inline THostHarnessOptions CallModuleHarnessOptions() {
  THostHarnessOptions options;
  options.Types.clear();
  for (const char* neighbour : kNeighbours)
    options.Types.push_back(PluginType(neighbour, "libDllVelmarNeighbour.so", "Neighbour"));
  for (const char* member : kMembers)
    options.Types.push_back(
        PluginType(member, "libDll" + std::string(member) + ".so", std::string(member) + ".db"));
  for (const char* type : {"Mirsa", "Solk"})
    options.Types.push_back(PluginType(type, "libDllPilder.so", "Pilder.db"));
  options.Types.push_back(PluginType("Haskel", "libDllHaskel.so", "Haskel.db"));
  options.Sql = {plugin_family_test::kNeighbourTableSql};
  return options;
}

using plugin_family_test::TraceCapture;

class CallModuleTest : public plugin_family_test::PluginFamilyTest {
 protected:
  CallModuleTest()
      : PluginFamilyTest(CallModuleHarnessOptions(),
                         std::string(CORVIDA_SOURCE_DIR) + "/tests/plugins/CallModulesB/locale") {}

  // A node of class `classId` under `parent` (under the one top node, of
  // class MAIN, when null), made directly (as a loaded tree holds it) with a
  // real-looking identifier; a neighbour also gets its row with its call
  // address.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, int address = 0) {
    if (!parent && classId != "MAIN") {
      if (!top_) top_ = Add(nullptr, "MAIN");
      parent = top_;
    }
    TTreeNode* node = NewNode(parent, classId, classId + " " + std::to_string(address));
    if (IsNeighbour(classId)) AddNeighbourRow(node, address);
    return node;
  }

  // A user with call address `address` under `parent`, or under a fresh
  // block controller.
  TTreeNode* User(int address, TTreeNode* parent = nullptr) {
    return Add(parent ? parent : Add(nullptr, "Garvo"), "USER", address);
  }

  // Gives a neighbour a new call address, loaded on the next question.
  void Renumber(TTreeNode* neighbour, int address) { RenumberNeighbour(neighbour, std::to_string(address)); }

  // A device inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(const std::string& classId, TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop(classId, parent, "dragged " + classId, physicalId);
  }

  // Empties the plant tree, its records freed.
  void ClearTree() {
    PluginFamilyTest::ClearTree();
    top_ = nullptr;
  }

 private:
  TTreeNode* top_ = nullptr;
};

}  // namespace callmodule_test
