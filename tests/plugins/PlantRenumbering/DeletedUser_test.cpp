// A user deleted from the plant as the editor deletes one (its node removed
// through its plug-in, then the host's own address computation): the users
// after it move down, and every device that called the deleted user's
// address holds -1 for it, never the address that another user now has.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "tests/support/host/HostHarness.h"

namespace {

THostHarnessOptions Options() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db")};
  for (const char* grouping : {"MAIN", "ACCESS", "USERS"})
    options.Types.push_back(PluginType(grouping, "libDllTrevna.so"));
  options.Types.push_back(PluginType("Garvo", "libDllGarvo.so", "Garvo.db"));
  options.Types.push_back(PluginType("Farsel", "libDllFarsel.so", "Farsel.db"));
  options.Types.push_back(PluginType("USER", "libDllYelm.so", "Utenti.db"));
  options.Types.push_back(PluginType("Wendro", "libDllWendro.so", "Wendro.db"));
  // The delivered recompute orders: relay modules before users.
  for (THarnessDeviceType& type : options.Types) {
    if (type.ProgramId == "Farsel") type.RecomputeOrder = 50;
    if (type.ProgramId == "USER") type.RecomputeOrder = 90;
  }
  options.Sql = {};
  return options;
}

class DeletedUser : public testing::Test {
 protected:
  // Plant > Garvo > Users > three users, the first with a call module that
  // calls the other two; plant > Main > Access > a relay module whose
  // relays 2 and 3 open for the other two.
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    TTreeNode* plant = Drop("PLANT", nullptr);
    TTreeNode* controller = Drop("Garvo", plant);
    TTreeNode* group = Drop("USERS", controller);
    ASSERT_NE(group, nullptr);
    for (TTreeNode*& user : users) {
      user = Drop("USER", group);
      ASSERT_NE(user, nullptr);
    }
    module = Drop("Wendro", users[0]);
    TTreeNode* access = Drop("ACCESS", Drop("MAIN", plant));
    ASSERT_NE(access, nullptr);
    relays = Drop("Farsel", access);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(relays, nullptr);
    ASSERT_TRUE(main.ComputeAddesses(true));
    ASSERT_EQ(Address(users[0]) + " " + Address(users[1]) + " " + Address(users[2]), "11000 11001 11002");
    for (const auto& [node, second, third] :
         {std::tuple{module, "CfgAddr2", "CfgAddr3"}, std::tuple{relays, "CfgRelayAddr2", "CfgRelayAddr3"}}) {
      ASSERT_TRUE(main.SetRecord(node, second, "11001"));
      ASSERT_TRUE(main.SetRecord(node, third, "11002"));
    }
  }

  TTreeNode* Drop(const std::string& classId, TTreeNode* parent) {
    return harness.Drop(classId, parent, classId);
  }
  std::string Address(TTreeNode* user) { return main.GetData(user, kMetaAddressVyr); }

  THostHarness harness{Options()};
  TMainInterface& main = harness.Main();
  TTreeNode* users[3] = {nullptr, nullptr, nullptr};
  TTreeNode* module = nullptr;
  TTreeNode* relays = nullptr;
};

TEST_F(DeletedUser, DevicesCallingItHoldMinusOneAndTheMovedUserItsNewAddress) {
  ASSERT_EQ(main.PostEventExtended(nullptr, evNodeRemove, nullptr, users[1], 0), 1);
  ASSERT_TRUE(main.ComputeAddesses(true));

  EXPECT_EQ(Address(users[2]), "11001");
  EXPECT_EQ(main.GetRecord(module, "CfgAddr2") + " " + main.GetRecord(module, "CfgAddr3"), "-1 11001");
  EXPECT_EQ(main.GetRecord(relays, "CfgRelayAddr2") + " " + main.GetRecord(relays, "CfgRelayAddr3"),
            "-1 11001");
  EXPECT_TRUE(harness.Prompter().Boxes().empty());
}

}  // namespace
