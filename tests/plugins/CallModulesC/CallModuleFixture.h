// The fixture of the call modules' tests: the host harness with DllMarlo,
// DllBrovo and DllGostel, the real block controller (DllGarvo) and users
// played by the door panel tests' DllVelmarNeighbour, whose "$$AddressVyr"
// is the CfgAddr of its row. Texts are in the Italian test catalogue of this
// folder, so that captions match only in their translated form.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/plugins/common/PluginFamilyFixture.h"

namespace callmodules_test {

inline constexpr const char* kMembers[] = {"Marlo", "Brovo", "Gostel"};

inline THostHarnessOptions CallModuleHarnessOptions() {
  THostHarnessOptions options;
  options.Types = {PluginType("USER", "libDllVelmarNeighbour.so", "Neighbour"),
                   PluginType("Garvo", "libDllGarvo.so", "Garvo.db")};
  for (const char* member : kMembers)
    options.Types.push_back(
        PluginType(member, "libDll" + std::string(member) + ".so", std::string(member) + ".db"));
  options.Sql = {plugin_family_test::kNeighbourTableSql};
  return options;
}

using plugin_family_test::TraceCapture;

class CallModuleTest : public plugin_family_test::PluginFamilyTest {
 protected:
  CallModuleTest()
      : PluginFamilyTest(CallModuleHarnessOptions(),
                         std::string(CORVIDA_SOURCE_DIR) + "/tests/plugins/CallModulesC/locale") {}

  // A node of class `classId` under `parent`, made directly (as a loaded tree
  // holds it) with a real-looking identifier and its row: a user's with its
  // call address, a block controller's with its call and talk times.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, int address = 0, int callTime = 0,
                 int talkTime = 0) {
    TTreeNode* node = NewNode(parent, classId);
    if (classId == "USER")
      AddNeighbourRow(node, address);
    else
      harness.Execute(
          "INSERT INTO Garvo (ImpCodice, DspNeuronId, CfgCallTmt, CfgComTmt) VALUES (1, :id, :c, :t)",
          {Id(node), std::to_string(callTime), std::to_string(talkTime)});
    return node;
  }

  // A block controller with call time `callTime` and talk time `talkTime`.
  TTreeNode* Controller(int callTime = 30, int talkTime = 60, TTreeNode* parent = nullptr) {
    return Add(parent, "Garvo", 0, callTime, talkTime);
  }
  // A user with call address `address` under `parent` (a fresh block
  // controller when null).
  TTreeNode* User(int address, TTreeNode* parent = nullptr) {
    return Add(parent ? parent : Controller(), "USER", address);
  }

  // Gives a user a new call address, loaded on the next question.
  void Renumber(TTreeNode* user, const std::string& address) { RenumberNeighbour(user, address); }

  // A device inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(const std::string& classId, TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop(classId, parent, "dragged " + classId, physicalId);
  }
};

}  // namespace callmodules_test
