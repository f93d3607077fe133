// Users and devices deleted from the plant as the editor deletes them (the
// node removed through its plug-in, then the host's own address
// computation): the users and devices after them move down, every device
// that called a deleted one holds -1 for it, never the address another now
// has, and every stored call to one that moved follows it, whatever the
// family keeps it in (keys, aux addresses, lists).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

namespace {

// A device type of the plant and its recompute order (the delivered one).
struct TPlantType {
  const char* ClassId;
  const char* Library;
  const char* Table;
  int RecomputeOrder;
};

// The plant node, the grouping devices and `types`.
THostHarnessOptions PlantOptions(std::initializer_list<TPlantType> types) {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db")};
  for (const char* grouping : {"MAIN", "ACCESS", "PORTER", "PLATEVyr", "USERS"})
    options.Types.push_back(PluginType(grouping, "libDllTrevna.so"));
  for (const TPlantType& each : types) {
    options.Types.push_back(PluginType(each.ClassId, each.Library, each.Table));
    options.Types.back().RecomputeOrder = each.RecomputeOrder;
  }
  options.Sql = {};
  return options;
}

// Relay modules before users, as delivered.
THostHarnessOptions Options() {
  return PlantOptions({{"Garvo", "libDllGarvo.so", "Garvo.db", 100},
                       {"Farsel", "libDllFarsel.so", "Farsel.db", 50},
                       {"USER", "libDllYelm.so", "Utenti.db", 90},
                       {"Wendro", "libDllWendro.so", "Wendro.db", 100}});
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

// ---- Stored calls of every kind ---------------------------------------------------------------

// The delivered recompute orders: door panels, push-button controllers,
// switchboards and relay modules, each class numbered in turn, users last.
THostHarnessOptions StoredCallsOptions() {
  return PlantOptions({{"Garvo", "libDllGarvo.so", "Garvo.db", 100},
                       {"Velmar", "libDllVelmar.so", "Velmar.db", 10},
                       {"Tobrin", "libDllTobrin.so", "Tobrin.db", 20},
                       {"Dronik", "libDllDronik.so", "Dronik.db", 40},
                       {"Farsel", "libDllFarsel.so", "Farsel.db", 50},
                       {"USER", "libDllYelm.so", "Utenti.db", 90},
                       {"Kemra.U", "libDllKemra.so", "Kemra.db", 100},
                       {"Haskel", "libDllHaskel.so", "Haskel.db", 100}});
}

// Plant > two block controllers and a main entrance. The first block: a
// plate with two door panels and a push-button controller, three users and
// a multi-user interface with two users of its own; the second: three users
// and a PABX interface among them. The main entrance: a door panel that
// lists every user, two relay modules and a porter switchboard. Numbered by
// the host.
class StoredCalls : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    TTreeNode* plant = Drop("PLANT", nullptr);
    TTreeNode* blockA = Drop("Garvo", plant);
    TTreeNode* plate = Drop("PLATEVyr", blockA);
    firstPanel = Drop("Velmar", plate);
    blockPanel = Drop("Velmar", plate);
    tobrin = Drop("Tobrin", plate);
    TTreeNode* groupA = Drop("USERS", blockA);
    for (TTreeNode*& user : a) user = Drop("USER", groupA);
    unit = Drop("Kemra.U", blockA);
    TTreeNode* unitUsers = Drop("USERS", unit);
    for (TTreeNode*& user : k) user = Drop("USER", unitUsers);
    TTreeNode* groupB = Drop("USERS", Drop("Garvo", plant));
    for (TTreeNode*& user : b) user = Drop("USER", groupB);
    pabx = Drop("Haskel", groupB);
    TTreeNode* entrance = Drop("MAIN", plant);
    mainPanel = Drop("Velmar", Drop("PLATEVyr", entrance));
    TTreeNode* access = Drop("ACCESS", entrance);
    for (TTreeNode*& module : relays) module = Drop("Farsel", access);
    switchboard = Drop("Dronik", Drop("PORTER", entrance));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(main.ComputeAddesses(true));
    ASSERT_EQ(Address(a[0]), "11000");
    ASSERT_EQ(Address(b[0]), "12000");
  }

  TTreeNode* Drop(const std::string& classId, TTreeNode* parent) {
    TTreeNode* node = harness.Drop(classId, parent, classId);
    EXPECT_NE(node, nullptr) << classId;
    return node;
  }
  std::string Address(TTreeNode* node) { return main.GetData(node, kMetaAddressVyr); }
  std::string Id(TTreeNode* node) { return static_cast<TTreeNodeDeviceData*>(node->Data())->PhysicalId; }
  std::string& State(TTreeNode* node) { return static_cast<TTreeNodeDeviceData*>(node->Data())->State; }
  // The node deleted as the editor deletes one, then the host's renumbering.
  void Delete(TTreeNode* node) {
    ASSERT_EQ(main.PostEventExtended(nullptr, evNodeRemove, nullptr, node, 0), 1);
    ASSERT_TRUE(main.ComputeAddesses(true));
  }

  THostHarness harness{StoredCallsOptions()};
  TMainInterface& main = harness.Main();
  TTreeNode *firstPanel = nullptr, *blockPanel = nullptr, *tobrin = nullptr, *unit = nullptr, *pabx = nullptr,
            *mainPanel = nullptr, *switchboard = nullptr;
  TTreeNode* a[3] = {};
  TTreeNode* k[2] = {};
  TTreeNode* b[3] = {};
  TTreeNode* relays[2] = {};
};

// A door panel that lists a user who only moves (the user before it deleted,
// not listed) must be programmed again: its list holds the old address.
TEST_F(StoredCalls, APanelWhoseListedUserOnlyMovesIsModified) {
  harness.Execute("DELETE FROM ListaDispositivi WHERE DspNeuronId = :panel AND DspNeuronIdList = :user",
                  {Id(mainPanel), Id(b[1])});
  State(mainPanel) = kStateInStep;
  const std::string moved = Address(b[2]);
  Delete(b[1]);
  ASSERT_NE(Address(b[2]), moved);
  EXPECT_EQ(State(mainPanel), kStateModified);
  // A renumbering that moves none of its users leaves it in step.
  State(mainPanel) = kStateInStep;
  TTreeNode* added = Drop("USER", main.GetParent(b[0]));
  ASSERT_NE(added, nullptr);
  harness.Execute("DELETE FROM ListaDispositivi WHERE DspNeuronId = :panel AND DspNeuronIdList = :user",
                  {Id(mainPanel), Id(added)});
  State(mainPanel) = kStateInStep;
  ASSERT_TRUE(main.ComputeAddesses(true));
  EXPECT_EQ(State(mainPanel), kStateInStep);
}

// Keys of both push-button devices, hand-set calls to users of another
// block, the PABX interface's aux call address, the relay module of a
// panel's secret code and the switchboard's porter camera: each follows its
// user or device through the installer's deletions, and holds -1 once it
// was deleted.
TEST_F(StoredCalls, EveryStoredCallFollowsItsTargetThroughDeletions) {
  for (const auto& [node, field, target] :
       {std::tuple{tobrin, "CfgAddressKey06", b[2]}, std::tuple{tobrin, "CfgAddressKey07", b[0]},
        std::tuple{pabx, "CfgPabxAddrAuxA", b[2]},
        std::tuple{blockPanel, "UtnDefaultIndirizzoFarsel1", relays[1]},
        std::tuple{switchboard, "CfgPorterVideo", blockPanel}})
    ASSERT_TRUE(main.SetRecord(node, field, Address(target)));
  // The keys the host gave: the first block's users in tree order.
  const std::vector<TTreeNode*> keyed = {a[0], a[1], a[2], k[0], k[1]};
  for (std::size_t key = 0; key < keyed.size(); ++key)
    ASSERT_EQ(main.GetRecord(tobrin, "CfgAddressKey0" + std::to_string(key + 1)), Address(keyed[key]));
  const std::vector<TTreeNode*> moving = {a[2], k[1], b[2], relays[1], blockPanel};
  std::vector<std::string> before;
  for (TTreeNode* node : moving) before.push_back(Address(node));

  for (TTreeNode* node : {a[1], b[1], k[0], firstPanel, relays[0]}) Delete(node);

  for (std::size_t i = 0; i < moving.size(); ++i)
    ASSERT_NE(Address(moving[i]), before[i]) << moving[i]->Text();
  TTreeNode* const deleted = nullptr;
  const std::tuple<TTreeNode*, const char*, TTreeNode*> calls[] = {
      {tobrin, "CfgAddressKey01", a[0]},
      {tobrin, "CfgAddressKey02", deleted},
      {tobrin, "CfgAddressKey03", a[2]},
      {tobrin, "CfgAddressKey04", deleted},
      {tobrin, "CfgAddressKey05", k[1]},
      {tobrin, "CfgAddressKey06", b[2]},
      {tobrin, "CfgAddressKey07", b[0]},
      {unit, "CfgAddressKey01", deleted},
      {unit, "CfgAddressKey02", k[1]},
      {pabx, "CfgPabxAddrAuxA", b[2]},
      {blockPanel, "UtnDefaultIndirizzoFarsel1", relays[1]},
      {switchboard, "CfgPorterVideo", blockPanel},
  };
  for (const auto& [device, field, target] : calls)
    EXPECT_EQ(main.GetRecord(device, field), target ? Address(target) : "-1")
        << device->Text() << " " << field;
  // No user is left without a key, and no key calls anyone new.
  EXPECT_EQ(main.GetRecord(tobrin, "CfgAddressKey08") + main.GetRecord(unit, "CfgAddressKey03"), "00");
  EXPECT_TRUE(harness.Prompter().Boxes().empty());
}

}  // namespace
