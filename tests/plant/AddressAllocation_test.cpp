// Call-address and identifier allocation on a plant tree built in code, with
// a fake host (the tree, the settings and the broadcasts) and one fake plug-in
// for every device type that answers the "$$" variables from a table and
// takes new addresses as a device plug-in does.
#include "corvida/plant/AddressAllocation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/plant/VirtualIdIndex.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/TextFunctions.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/StubMainInterface.h"

namespace fs = std::filesystem;

namespace {

// One plug-in for every type: answers each node's "$$" variables from its
// device's entry, found by the node's physical identifier (so that a tree
// reloaded from the table finds its devices again), and moves a device's
// first address when the host renumbers it.
class TFakeDevices : public TDeviceInterface {
 public:
  // What a test says about one device. First and Count are the range it holds and Required the
  // number it asks for. Subnet or Node below 0 means it has none, so 0 stays a value a device can
  // really answer.
  struct TDevice {
    int Required = 0;
    int First = 0;
    int Count = 0;
    int Subnet = -1;
    int Node = -1;
  };

  std::map<std::string, TDevice> Devices;  // by physical identifier
  // One entry per renumbering event, in the order received. A device that is already right is
  // recognised by its absence here, so a test that computes twice clears the list in between.
  std::vector<std::pair<TTreeNode*, int>> NewAddresses;
  // When set, the exception leaves HandleEvent before anything is recorded, so neither
  // NewAddresses nor the device's entry changes.
  bool ThrowOnRenumbering = false;

  // Returns a reference, hence the static text for a node without a record: a local one would be
  // gone by the time the caller reads it. The node itself must not be null.
  static const std::string& IdOf(TTreeNode* node) {
    static const std::string none;
    auto* record = static_cast<TTreeNodeDeviceData*>(node->Data());
    return record ? record->PhysicalId : none;
  }

  int HandleEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) override {
    if (code != evRenumberingSetNewAddressVyr) return 0;
    if (ThrowOnRenumbering) throw std::runtime_error("device refused the address");
    const int first = static_cast<TRenumberingSetNewAddressRecord*>(record)->NewFirstAddress;
    NewAddresses.push_back({node, first});
    // Storing the new first address closes the loop: GetData reports it as the device's own from
    // now on, which is how a second computation finds the plant already in order.
    Devices[IdOf(node)].First = first;
    return 0;
  }

  std::string GetData(TTreeNode* node, const std::string& name) override {
    // Looks the entry up without creating one, unlike the [] used elsewhere. The node's record is
    // read below without a check, so no entry may be kept under the empty identifier that IdOf
    // gives for a node without a record.
    auto found = Devices.find(IdOf(node));
    if (found == Devices.end()) return {};
    const TDevice& device = found->second;
    const std::string& programId = static_cast<TTreeNodeDeviceData*>(node->Data())->ProgramId;
    if (name == kMetaClassId) return programId;
    if (name == kMetaRequiredAddresses) return std::to_string(device.Required);
    // The count decides, not the first address: a device added with one address from -1 still
    // answers a range starting at -1. The tests of nodes not numbered yet depend on the allocation
    // seeing such a range.
    if (name == kMetaOwnAddresses) return device.Count > 0 ? MakePair(device.First, device.Count) : "";
    if (name == kMetaSubnet) return device.Subnet < 0 ? "" : std::to_string(device.Subnet);
    if (name == kMetaNode) return device.Node < 0 ? "" : std::to_string(device.Node);
    return {};
  }

  bool SetData(TTreeNode* node, const std::string& name, const std::string& value) override { return false; }
};

// The host as the allocation sees it: the plant tree, a node's parameters
// through its plug-in, settings from a table, and the broadcasts it receives.
class TFakeMain : public TStubMain {
 public:
  explicit TFakeMain(TDeviceRegistry& registry) : registry_(registry) {}
  // The nodes hold plain pointers to records made with new, so they are freed here, while the tree
  // can still be walked: Tree is destroyed after this body has run.
  ~TFakeMain() override {
    for (TTreeNode* node : Tree) delete static_cast<TTreeNodeDeviceData*>(node->Data());
  }

  // One event received through PostEvent. Map is filled for evRenumberingDone and stays empty for
  // other codes.
  struct TBroadcast {
    std::uint8_t Code;
    TRenumberingMap Map;
  };

  TTreeNodes Tree;
  std::map<std::string, std::string> Settings;
  std::vector<TBroadcast> Broadcasts;
  // The plant number that Add writes into each identifier, so a test that wants another plant sets
  // it before adding nodes.
  int PlantCode = 1;

  TTreeNode* AddNode(TTreeNode* parent) override { return Tree.AddChild(parent, ""); }
  TTreeNode* GetRootNode() override { return Tree.GetFirstNode(); }
  TTreeNode* GetParent(TTreeNode* node) override { return node ? node->Parent() : nullptr; }
  // Takes the same way as a question in the program: the registry finds the node's plug-in, and a
  // node for which it finds none answers with an empty text.
  std::string GetData(TTreeNode* node, const std::string& name) override {
    TDeviceInterface* plugin = registry_.InterfaceOf(node);
    return plugin ? plugin->GetData(node, name) : std::string();
  }
  int PostEvent(TTreeNode* source, std::uint8_t code, void* record) override {
    TBroadcast broadcast{code, {}};
    // Copies the map while the event is being handled, since the record carries just a pointer.
    // The tests read this copy after the computation, when RenumberingMap() is already empty.
    if (code == evRenumberingDone) broadcast.Map = *static_cast<TRenumberingDoneRecord*>(record)->Map;
    Broadcasts.push_back(broadcast);
    return 0;
  }
  std::string ReadIniStringDefault(const std::string& key, const std::string& defaultValue) override {
    // A setting stored as an empty text counts as absent, so the caller's default is returned for
    // it too.
    auto found = Settings.find(key);
    return found == Settings.end() || found->second.empty() ? defaultValue : found->second;
  }
  int GetPlantCode() override { return PlantCode; }
  std::string GetDatabaseName() override { return kPlantDatabaseName; }
  std::string GetSessionName() override { return kPlantSessionName; }

 private:
  TDeviceRegistry& registry_;
};

// Device types with their recompute orders, as TipiDispositivo gives them.
const std::vector<std::pair<std::string, int>> kTypes = {{"PLANT", 100}, {"MAIN", 100},  {"Garvo", 100},
                                                         {"USER", 90},   {"Velmar", 10}, {"Farsel", 50},
                                                         {"Plain", 100}};

class AddressAllocationTest : public ::testing::Test {
 protected:
  // Registers every type with the same plug-in object and its own recompute order. The registry
  // keeps the address of `devices`, and `main` and `allocation` are built on the registry, so the
  // order in which these members are declared matters.
  AddressAllocationTest() : main(registry), allocation(main, registry) {
    for (const auto& [programId, order] : kTypes) {
      TDeviceInfo info;
      info.Description = programId;
      info.RecomputeOrder = order;
      info.Interface = &devices;
      registry.AddDeviceType(programId, info);
    }
    // Error boxes are answered with Ok without a script, so a computation that reports something
    // can run on to its end.
    prompter.SetDefaultAnswer(mrOk);
  }

  // A typed node of `programId` under `parent` (top level when null) whose
  // device needs `required` addresses and holds `required` from `first`.
  TTreeNode* Add(TTreeNode* parent, const std::string& programId, int required = 0, int first = 0) {
    TTreeNode* node = main.AddNode(parent);
    node->SetText(programId);
    auto* record = new TTreeNodeDeviceData;
    record->ProgramId = programId;
    // The sequence grows with each node and is not reset when the tree is cleared, so an
    // identifier is not handed out twice within a test. With plant 1 the first node gets
    // 000001$00001.
    record->PhysicalId = FormatVirtualId(main.PlantCode, ++lastSequence_);
    record->State = "V";
    node->SetData(record);
    // The image index is the type's position in the registry plus one, which leaves 0 for a node
    // without a type. Tests set it back to 0 to take a node out of the numbering.
    node->SetImageIndex(registry.IndexOf(programId) + 1);
    TFakeDevices::TDevice& device = devices.Devices[record->PhysicalId];
    device.Required = required;
    device.First = first;
    // The count is set even when `first` is 0 or -1, so a node not numbered yet still reports a
    // range of that length.
    device.Count = required;
    return node;
  }

  // Reads the address through the node's identifier rather than its pointer, so it also works for
  // the new nodes of a reloaded tree.
  int FirstOf(TTreeNode* node) { return devices.Devices[TFakeDevices::IdOf(node)].First; }
  std::vector<int> FirstsOf(const std::vector<TTreeNode*>& nodes) {
    std::vector<int> firsts;
    for (TTreeNode* node : nodes) firsts.push_back(FirstOf(node));
    return firsts;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : prompter.Boxes()) texts.push_back(box.text);
    return texts;
  }

  ScriptedPrompter prompter;
  TFakeDevices devices;
  TDeviceRegistry registry;
  TFakeMain main;
  TAddressAllocation allocation;

 private:
  int lastSequence_ = 0;
};

// ---- ComputeAddesses ----------------------------------------------------------------

TEST_F(AddressAllocationTest, UsersAfterABlockControllerTakeTheFirstBlockAndOtherDevicesCountFromOne) {
  TTreeNode* plant = Add(nullptr, "PLANT");
  TTreeNode* relay = Add(plant, "Farsel", 1, 500);  // recompute order 50: after the panels
  TTreeNode* panelA = Add(plant, "Velmar", 2, 7);   // recompute order 10: first
  TTreeNode* block = Add(plant, "Garvo");
  std::vector<TTreeNode*> users = {Add(block, "USER", 1), Add(block, "USER", 1), Add(block, "USER", 1)};
  TTreeNode* panelB = Add(plant, "Velmar", 2, 3);

  // Velmar comes first by its order of 10: panelA takes 1 and 2, panelB 3 and 4. The relay, order
  // 50, follows with 5. The users count apart, from 11000.
  ASSERT_TRUE(allocation.ComputeAddesses(false));

  EXPECT_EQ(FirstOf(panelA), 1);
  EXPECT_EQ(FirstOf(panelB), 3);  // already right: no event for it
  EXPECT_EQ(FirstOf(relay), 5);
  EXPECT_EQ(FirstsOf(users), (std::vector<int>{11000, 11001, 11002}));
  // Five devices move: panelA, the relay and the three users.
  EXPECT_EQ(devices.NewAddresses.size(), 5u);
  for (const auto& [node, first] : devices.NewAddresses) EXPECT_NE(node, panelB);

  ASSERT_EQ(main.Broadcasts.size(), 1u);
  EXPECT_EQ(main.Broadcasts[0].Code, evRenumberingDone);
  // The users held no address (first 0): nothing of theirs is mapped.
  const TRenumberingMap expected = {{7, 1}, {8, 2}, {500, 5}};
  // The map has one entry for each address, not for each device: panelA's move from 7..8 to 1..2
  // gives 7 to 1 and 8 to 2. The unmoved 3 and 4 of panelB do not appear.
  EXPECT_EQ(main.Broadcasts[0].Map, expected);
  // The shared map is emptied at the end, otherwise the next computation would broadcast these
  // moves again.
  EXPECT_TRUE(RenumberingMap().empty());
  EXPECT_TRUE(prompter.Boxes().empty());
}

// A node not numbered yet holds -1 or 0 as its first address: neither is a
// call address, so neither enters the map, whatever the node's count (a
// device that stores "none" or a released call must not take its new one).
TEST_F(AddressAllocationTest, ANodeNotNumberedYetMapsNothing) {
  TTreeNode* plant = Add(nullptr, "PLANT");
  TTreeNode* block = Add(plant, "Garvo");
  const std::vector<TTreeNode*> users = {Add(block, "USER", 1, 11000), Add(block, "USER", 1, -1),
                                         Add(block, "USER", 1, 11001)};
  // Four addresses from -1 would run over -1, 0, 1 and 2. The expected map holds none of them, so
  // a range with such a start is left out whole, including the part above zero.
  Add(plant, "Velmar", 4, -1);
  // The second user takes 11001, the address the third one held, and pushes that one to 11002.
  // This is the single real move of the plant.
  ASSERT_TRUE(allocation.ComputeAddesses(false));
  EXPECT_EQ(FirstsOf(users), (std::vector<int>{11000, 11001, 11002}));
  ASSERT_EQ(main.Broadcasts.size(), 1u);
  const TRenumberingMap expected = {{11001, 11002}};
  EXPECT_EQ(main.Broadcasts[0].Map, expected);
}

TEST_F(AddressAllocationTest, EachGroupOfUsersStartsANewBlock) {
  TTreeNode* plant = Add(nullptr, "PLANT");
  TTreeNode* main1 = Add(plant, "MAIN");
  // Already in place: two addresses from 11000, then one at 11002. These users therefore add
  // nothing to the map.
  std::vector<TTreeNode*> mainUsers = {Add(main1, "USER", 2, 11000), Add(main1, "USER", 1, 11002)};
  TTreeNode* block1 = Add(plant, "Garvo");
  std::vector<TTreeNode*> block1Users = {Add(block1, "USER", 1, 1), Add(block1, "USER", 1, 2)};
  TTreeNode* block2 = Add(plant, "Garvo");
  std::vector<TTreeNode*> block2Users = {Add(block2, "USER", 1, 3), Add(block2, "USER", 1, 4)};

  ASSERT_TRUE(allocation.ComputeAddesses(false));

  // Users under MAIN form group 0, which sorts first; each block controller
  // then begins the next block of MaxCallsPerBlock addresses.
  EXPECT_EQ(FirstsOf(mainUsers), (std::vector<int>{11000, 11002}));
  // A Garvo has no fixed block. In a plant without MAIN the first one starts at 11000, while here
  // the users of MAIN take that block and move it to 12000.
  EXPECT_EQ(FirstsOf(block1Users), (std::vector<int>{12000, 12001}));
  EXPECT_EQ(FirstsOf(block2Users), (std::vector<int>{13000, 13001}));
  ASSERT_EQ(main.Broadcasts.size(), 1u);
  const TRenumberingMap expected = {{1, 12000}, {2, 12001}, {3, 13000}, {4, 13001}};
  EXPECT_EQ(main.Broadcasts[0].Map, expected);
}

TEST_F(AddressAllocationTest, ASecondRunOnAnUnchangedPlantMovesNothing) {
  TTreeNode* plant = Add(nullptr, "PLANT");
  TTreeNode* block = Add(plant, "Garvo", 1);
  Add(block, "USER", 1);
  Add(block, "USER", 3);
  ASSERT_TRUE(allocation.ComputeAddesses(false));
  // Forgets the first run, so that the checks below speak of the second one alone.
  devices.NewAddresses.clear();
  main.Broadcasts.clear();

  ASSERT_TRUE(allocation.ComputeAddesses(false));
  EXPECT_TRUE(devices.NewAddresses.empty());
  EXPECT_TRUE(main.Broadcasts.empty());

  // With true the broadcast goes out even though nothing moved, with an empty map. With false, as
  // above, an unchanged plant stays silent.
  ASSERT_TRUE(allocation.ComputeAddesses(true));
  EXPECT_TRUE(devices.NewAddresses.empty());
  ASSERT_EQ(main.Broadcasts.size(), 1u);
  EXPECT_EQ(main.Broadcasts[0].Code, evRenumberingDone);
  EXPECT_TRUE(main.Broadcasts[0].Map.empty());
}

TEST_F(AddressAllocationTest, SettingsMoveTheBlocksAndASettingThatIsNoNumberFailsTheComputation) {
  struct Case {
    const char* key;
    const char* value;
    bool ok;
    int firstUser;
  };
  // Each row is tried with all other settings at their defaults. The first user stands one block
  // size above the first call address: 20000 + 1000 gives 21000, and a block size of 500 gives
  // 10000 + 500 = 10500.
  const Case cases[] = {
      {kFirstCallAddressKey, "20000", true, 21000}, {kMaxCallsPerBlockKey, "500", true, 10500},
      {kLastCallAddressKey, "1", true, 11000},  // read, never compared
      {kFirstCallAddressKey, "", true, 11000},  // empty: the default
      {kFirstCallAddressKey, "ten", false, 0},      {kMaxCallsPerBlockKey, "abc", false, 0},
      {kLastCallAddressKey, "60000x", false, 0},
  };
  TTreeNode* plant = Add(nullptr, "PLANT");
  TTreeNode* block = Add(plant, "Garvo");
  TTreeNode* user = Add(block, "USER", 1);
  TTreeNode* panel = Add(plant, "Velmar", 1, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    main.Settings = {{c.key, c.value}};
    // The rows share one tree, so both devices are put back to a wrong address. Otherwise a row
    // would find the work of the row before it and pass without moving anything.
    devices.Devices[TFakeDevices::IdOf(user)].First = 0;
    devices.Devices[TFakeDevices::IdOf(panel)].First = 9;
    devices.NewAddresses.clear();
    main.Broadcasts.clear();
    // Leaves 70 and 71 waiting in the shared map. A computation that succeeds must send them on,
    // and one that fails must still leave the map empty.
    ReleaseAddresses(70, 2);

    EXPECT_EQ(allocation.ComputeAddesses(true), c.ok);
    EXPECT_TRUE(RenumberingMap().empty());
    if (c.ok) {
      EXPECT_EQ(FirstOf(user), c.firstUser);
      EXPECT_EQ(FirstOf(panel), 1);
      ASSERT_EQ(main.Broadcasts.size(), 1u);
      EXPECT_EQ(main.Broadcasts[0].Map.at(70), -1);  // the releases reach the broadcast
    } else {
      // A setting that cannot be read stops the computation before the first device is told of a
      // new address, so the plant is not left half renumbered.
      EXPECT_TRUE(devices.NewAddresses.empty());
      EXPECT_TRUE(main.Broadcasts.empty());
    }
  }
}

TEST_F(AddressAllocationTest, AFullBlockIsReportedAndTheComputationGoesOn) {
  // With two calls to a block, the first block starts at 10000 + 2 = 10002.
  main.Settings[kMaxCallsPerBlockKey] = "2";
  TTreeNode* plant = Add(nullptr, "PLANT");
  TTreeNode* block = Add(plant, "Garvo");
  std::vector<TTreeNode*> users = {Add(block, "USER", 1), Add(block, "USER", 1), Add(block, "USER", 1)};

  // The result stays true although a block overflowed: the overflow is reported in boxes, and the
  // caller cannot tell it from the return value.
  EXPECT_TRUE(allocation.ComputeAddesses(false));

  // The block of the first group is 10002..10003: the second user fills it
  // and the third runs past its end.
  EXPECT_EQ(FirstsOf(users), (std::vector<int>{10002, 10003, 10004}));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Too many calls per block.", "Too many calls per block."}));
  EXPECT_EQ(prompter.LastBox().icon, MsgIcon::Error);
}

TEST_F(AddressAllocationTest, ABlockSizeOfZeroReportsTooManyCallsInPlant) {
  main.Settings[kMaxCallsPerBlockKey] = "0";
  TTreeNode* block = Add(Add(nullptr, "PLANT"), "Garvo");
  Add(block, "USER", 1);
  EXPECT_TRUE(allocation.ComputeAddesses(false));
  // Looks at the first box alone and leaves open whether others follow it.
  ASSERT_FALSE(prompter.Boxes().empty());
  EXPECT_EQ(prompter.Boxes().front().text, "Too many calls in plant.");
}

TEST_F(AddressAllocationTest, APlugInThatThrowsEndsTheComputationWithFalse) {
  TTreeNode* plant = Add(nullptr, "PLANT");
  Add(plant, "Velmar", 1, 40);
  devices.ThrowOnRenumbering = true;
  // The exception does not reach the caller but becomes a false result. No broadcast goes out,
  // although true asks for one even without moves, and the shared map is emptied.
  EXPECT_FALSE(allocation.ComputeAddesses(true));
  EXPECT_TRUE(main.Broadcasts.empty());
  EXPECT_TRUE(RenumberingMap().empty());
}

TEST_F(AddressAllocationTest, OnlyTypedNodesOfTheFirstNodesSubtreeWithAddressesTakePart) {
  TTreeNode* plant = Add(nullptr, "PLANT");
  TTreeNode* untyped = Add(plant, "Velmar", 2, 30);
  untyped->SetImageIndex(0);  // no device type: never asked
  TTreeNode* none = Add(plant, "Velmar", 0, 30);
  TTreeNode* panel = Add(plant, "Velmar", 2, 30);
  TTreeNode* secondRoot = Add(nullptr, "Velmar", 2, 30);  // outside the first node's subtree

  ASSERT_TRUE(allocation.ComputeAddesses(false));
  // The untyped node and the one without addresses stand before this panel in the tree. Had the
  // untyped one been counted, it would have taken 1 and 2 and the panel would start at 3.
  EXPECT_EQ(FirstOf(panel), 1);
  EXPECT_EQ(FirstOf(untyped), 30);
  EXPECT_EQ(FirstOf(none), 30);
  EXPECT_EQ(FirstOf(secondRoot), 30);
}

TEST_F(AddressAllocationTest, ReleasedAddressesKeepTheirFirstEntry) {
  // The map is shared by the whole program, so the test clears it before and after itself to stay
  // independent of the tests around it.
  RenumberingMap().clear();
  RenumberingMap()[10011] = 5;
  // Covers 10010 to 10012. The entry already made for 10011 keeps its 5, so a move recorded
  // earlier is not turned into a release.
  ReleaseAddresses(10010, 3);
  ReleaseAddresses(10020, 0);
  // A node never numbered (first -1 or 0) releases no "none" with it.
  ReleaseAddresses(-1, 3);
  // The release of three addresses from -1 covers -1, 0 and 1, of which 1 alone is a call address.
  // The release of zero addresses at 10020 adds nothing.
  const TRenumberingMap expected = {{1, -1}, {10010, -1}, {10011, 5}, {10012, -1}};
  EXPECT_EQ(RenumberingMap(), expected);
  RenumberingMap().clear();
}

// ---- Address ranges -------------------------------------------------------------------

TEST_F(AddressAllocationTest, AddressRangesCoverTheTypedNodesOfASubtree) {
  TTreeNode* plant = Add(nullptr, "PLANT");
  TTreeNode* block = Add(plant, "Garvo");  // typed, without addresses: first 0
  Add(block, "USER", 3, 11000);            // 11000..11002
  Add(block, "USER", 1, 11005);            // 11005
  TTreeNode* panels = Add(plant, "Plain");
  Add(panels, "Velmar", 2, 4);  // 4..5
  Add(panels, "Farsel", 1, 9);  // 9
  TTreeNode* untyped = Add(panels, "Velmar", 4, 100);
  untyped->SetImageIndex(0);

  struct Case {
    TTreeNode* node;
    const char* classText;  // null: GetSubtreeAddressRange
    TIntPair expected;
  };
  // The two calls answer in different forms: the subtree range is first and last address, the
  // class range first address and length. The length spans gaps: 11000 to 11005 gives 6, although
  // 11003 and 11004 belong to nobody. For the whole tree, 4 to 11005 gives 11002.
  const Case cases[] = {
      {block, nullptr, {0, 11005}},  // the controller counts with first 0
      {block, "USER", {11000, 6}},
      {panels, nullptr, {0, 9}},
      {panels, "Velmar;Farsel", {4, 6}},
      {panels, "xxVelmarxx", {4, 2}},  // a plain text search
      {panels, "USER", {0, 0}},
      {nullptr, "USER;Velmar", {4, 11002}},
      {nullptr, "", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classText ? c.classText : "(subtree)");
    const TIntPair range = c.classText ? allocation.GetClassAddressRange(c.node, c.classText)
                                       : allocation.GetSubtreeAddressRange(c.node);
    EXPECT_EQ(range.First, c.expected.First);
    EXPECT_EQ(range.Second, c.expected.Second);
  }
  // A subtree without any typed node gives 0 and 0, even though the device itself holds addresses
  // from 100.
  TIntPair none = allocation.GetSubtreeAddressRange(untyped);
  EXPECT_EQ(none.First, 0);
  EXPECT_EQ(none.Second, 0);
}

// ---- LON pairs ----------------------------------------------------------------------------

TEST_F(AddressAllocationTest, NewSubnetNodePairFollowsTheGreatestPair) {
  struct Pair {
    int subnet, node;
  };
  struct Case {
    std::vector<Pair> pairs;
    bool ok;
    int subnet, node;
  };
  // The subnet weighs more than the node: 3/5 is greater than 2/100, so 3/6 follows. A node number
  // ends at 127, after which the next subnet starts at node 1, and after 255/127 there is nothing
  // left to give.
  const Case cases[] = {
      {{}, true, 1, 1},
      {{{0, 0}}, true, 1, 1},
      {{{3, 5}, {2, 100}}, true, 3, 6},
      {{{3, 5}, {3, 127}, {1, 9}}, true, 4, 1},
      {{{255, 126}}, true, 255, 127},
      {{{255, 127}, {4, 4}}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pairs.size());
    // The records are freed before the nodes that point to them are cleared. Device entries of
    // earlier rows stay in the table, but no later node gets their identifiers.
    for (TTreeNode* node : main.Tree) delete static_cast<TTreeNodeDeviceData*>(node->Data());
    main.Tree.Clear();
    prompter.ClearRecord();
    TTreeNode* plant = Add(nullptr, "PLANT");
    // Greater than most pairs in the table, so counting it would show at once: the row without
    // pairs would give 200/101 instead of 1/1.
    devices.Devices[TFakeDevices::IdOf(plant)].Subnet = 200;  // the plant's own pair never counts
    devices.Devices[TFakeDevices::IdOf(plant)].Node = 100;
    for (const Pair& pair : c.pairs) {
      TTreeNode* node = Add(plant, "Farsel");
      devices.Devices[TFakeDevices::IdOf(node)].Subnet = pair.subnet;
      devices.Devices[TFakeDevices::IdOf(node)].Node = pair.node;
    }
    int subnet = 0;
    int node = 0;
    EXPECT_EQ(allocation.NewSubnetNodePair(nullptr, subnet, node), c.ok);
    if (c.ok) {
      EXPECT_EQ(subnet, c.subnet);
      EXPECT_EQ(node, c.node);
      EXPECT_TRUE(prompter.Boxes().empty());
    } else {
      ASSERT_EQ(prompter.Boxes().size(), 1u);
      EXPECT_EQ(prompter.LastBox().text,
                "Errore interno: non riesco a generare una coppia subnet/node: esaurite le coppie");
    }
  }
}

// ---- Virtual identifiers and the stored plant --------------------------------------------

TEST(VirtualIdText, FormatAndSequence) {
  // The sequence is read by number, so 12$7 counts for plant 12 without its leading zeros. The
  // answer -1 marks an identifier of another plant or of another form, while a missing sequence
  // reads as 0.
  EXPECT_EQ(FormatVirtualId(12, 10), "000012$00010");
  EXPECT_EQ(VirtualIdSequence("000012$00010", 12), 10);
  EXPECT_EQ(VirtualIdSequence("12$7", 12), 7);
  EXPECT_EQ(VirtualIdSequence("000013$00010", 12), -1);
  EXPECT_EQ(VirtualIdSequence("00A1B2C3D4E5", 12), -1);
  EXPECT_EQ(VirtualIdSequence("x00012$00003", 12), -1);
  EXPECT_EQ(VirtualIdSequence("000012$", 12), 0);
}

// The index of the tree's virtual identifiers answers what the walk of the
// tree answers, through the changes a plant goes through.
TEST_F(AddressAllocationTest, TheIndexedIdentifierIsTheWalkedOneAfterEveryChange) {
  TVirtualIdIndex index(main.Tree);
  TAddressAllocation indexed(main, registry, &index);
  // Gives a reference, so that a step can change the identifier inside the record itself.
  auto idOf = [](TTreeNode* node) -> std::string& {
    return static_cast<TTreeNodeDeviceData*>(node->Data())->PhysicalId;
  };
  TTreeNode* plant = Add(nullptr, "PLANT");  // 000001$00001
  TTreeNode* block = Add(plant, "Garvo");    // 2
  std::vector<TTreeNode*> users;
  for (int i = 0; i < 4; ++i) users.push_back(Add(block, "USER"));  // 3 to 6
  TTreeNode* top = nullptr;
  // A deleted node's record goes with it.
  auto remove = [&](TTreeNode* node) {
    delete static_cast<TTreeNodeDeviceData*>(node->Data());
    main.Tree.Delete(node);
  };

  struct Step {
    const char* what;
    std::function<void()> change;
    const char* expected;
  };
  // The steps build on each other and cannot be reordered. Each expected text is one above the
  // highest identifier of the current plant in the first node's subtree: with 6 deleted the
  // highest is 5, so 6 is given again. The last step gives 8 because Add's own counter has reached
  // 7.
  const std::vector<Step> steps = {
      {"a new plant", [] {}, "000001$00007"},
      {"the highest deleted", [&] { remove(users[3]); }, "000001$00006"},
      {"a subtree deleted",
       [&] {
         remove(users[2]);
         remove(users[1]);
       },
       "000001$00004"},
      {"moved out of the first subtree", [&] { main.Tree.MoveTo(users[0], nullptr, TNodeAttachMode::Add); },
       "000001$00003"},
      {"moved back", [&] { main.Tree.MoveTo(users[0], block, TNodeAttachMode::AddChild); }, "000001$00004"},
      {"renamed in place, then told",
       [&] {
         // Writing into the record bypasses the tree, so the index has to be told with
         // NodeTouched. Without that call it would have no notice of the new identifier.
         idOf(block) = "000001$00042";
         index.NodeTouched(block);
       },
       "000001$00043"},
      {"another plant's identifier", [&] { main.PlantCode = 2; }, "000002$00001"},
      {"back to the plant", [&] { main.PlantCode = 1; }, "000001$00043"},
      {"a node given its record after an answer",
       [&] {
         TTreeNode* node = main.AddNode(block);
         // Makes the index answer while the node has no record yet. The record set on the next
         // line must still be noticed, which an index that looks at a node just once, when it is
         // added, would miss.
         EXPECT_EQ(indexed.NewVirtualId(0), "000001$00043");
         node->SetData(new TTreeNodeDeviceData{"USER", "000001$00050", "V"});
       },
       "000001$00051"},
      {"a new first node", [&] { top = main.Tree.AddFirst(nullptr, "TOP"); }, "000001$00001"},
      {"the first node deleted", [&] { remove(top); }, "000001$00051"},
      {"the tree cleared",
       [&] {
         for (TTreeNode* node : main.Tree) delete static_cast<TTreeNodeDeviceData*>(node->Data());
         main.Tree.Clear();
       },
       "000001$00001"},
      {"a tree loaded", [&] { Add(nullptr, "PLANT"); }, "000001$00008"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Both are held against a written-out text and not merely against each other, so an error
    // common to the two would show as well.
    EXPECT_EQ(allocation.NewVirtualId(0), step.expected);
    EXPECT_EQ(indexed.NewVirtualId(0), step.expected);
  }
}

// The same, on a plant database made from the delivered ZeroDB.tar.
class AddressAllocationDatabaseTest : public AddressAllocationTest {
 protected:
  void SetUp() override {
    // Numbers the folders, so each test of this process works on a database of its own.
    static int counter = 0;
    const char* root = std::getenv("CORVIDA_CONFIG_DIR");
    folder_ = fs::path(root ? root : fs::temp_directory_path().c_str()) /
              ("addresses-" + std::to_string(++counter));
    // Removes what an earlier run may have left under the same name, so that the archive is
    // unpacked into a fresh folder.
    fs::remove_all(folder_);
    std::string error;
    ASSERT_TRUE(ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", folder_.string(), &error)) << error;
    module_ = std::make_unique<TDatMdlMain>();
    module_->DB.SetFolder(folder_.string());
    module_->DB.Open();
  }
  void TearDown() override {
    // The data module goes before its folder, so that it no longer uses the files being removed.
    // The reset also does no harm when SetUp stopped before making the module.
    module_.reset();
    fs::remove_all(folder_);
  }

  // Writes a row straight into the table without a node in the tree, which lets a test tell the
  // identifiers found in the table from those found in the tree.
  void InsertDevice(int plant, const std::string& neuronId, const char* state) {
    TQuery insert("INSERT INTO Dispositivi (ImpCodice, DspNeuronId, DspStato) VALUES (:plant, :id, :state)",
                  kPlantDatabaseName);
    insert.ParamByName("plant").SetAsInteger(plant);
    insert.ParamByName("id").SetAsString(neuronId);
    insert.ParamByName("state").SetAsString(state);
    insert.ExecSQL();
  }

  fs::path folder_;
  std::unique_ptr<TDatMdlMain> module_;
};

TEST_F(AddressAllocationDatabaseTest, NewVirtualIdFollowsTheHighestOfTreeAndTable) {
  main.PlantCode = 12;
  TTreeNode* plant = Add(nullptr, "PLANT");
  for (const char* id : {"000012$00007", "000012$00003", "000013$00050", "00A1B2C3D4E5"}) {
    TTreeNode* node = Add(plant, "Velmar");
    // Replaces the identifier that Add gave, so the node no longer finds its device entry. That
    // does not matter here, where identifiers alone are asked for.
    static_cast<TTreeNodeDeviceData*>(node->Data())->PhysicalId = id;
  }
  // Add() numbered the nodes 000012$00001.. too; the tree's highest is 7.
  EXPECT_EQ(allocation.NewVirtualId(0), "000012$00008");

  // The row counts although no node carries its identifier: 9 in the table beats 7 in the tree, so
  // 10 is next. The other two rows change nothing, one being no virtual identifier and the other
  // belonging to plant 11.
  InsertDevice(12, "000012$00009", "#");
  InsertDevice(12, "00FFFFFFFFFF", "X");
  InsertDevice(11, "000011$00099", "V");
  EXPECT_EQ(allocation.NewVirtualId(0), "000012$00010");
  EXPECT_TRUE(prompter.Boxes().empty());
}

TEST_F(AddressAllocationDatabaseTest, NewVirtualIdRefusesANumberBeyondFiveDigits) {
  main.PlantCode = 3;
  Add(nullptr, "PLANT");
  // One more than 99999 needs six digits, which the five places of the sequence cannot hold. The
  // answer is an empty text and one error box.
  InsertDevice(3, "000003$99999", "C");
  EXPECT_EQ(allocation.NewVirtualId(0), "");
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  EXPECT_EQ(prompter.LastBox().text, "Errore interno: non riesco a generare un Id virtuale: esauriti gli Id");
}

TEST_F(AddressAllocationDatabaseTest, APlantOfThreeHundredNodesIsStoredReloadedAndNumbered) {
  // Plant -> MAIN with 20 users, then 6 block controllers with 30 users and
  // 2 panels each and a relay after each: 1 + 1 + 20 + 6 * (1 + 30 + 2 + 1) =
  // 226 nodes, and a folder of 80 panels: 307.
  TTreeNode* plant = Add(nullptr, "PLANT");
  TTreeNode* mainNode = Add(plant, "MAIN");
  std::vector<std::vector<TTreeNode*>> groups(1);
  // The users alternate between one and two addresses, so a numbering that simply added one for
  // each user would fail.
  for (int i = 0; i < 20; ++i) groups[0].push_back(Add(mainNode, "USER", 1 + i % 2));
  for (int b = 0; b < 6; ++b) {
    TTreeNode* block = Add(plant, "Garvo");
    groups.emplace_back();
    for (int i = 0; i < 30; ++i) groups.back().push_back(Add(block, "USER", 1 + (i % 3 == 0)));
    // The addresses held at the start collide on purpose: neighbouring blocks overlap here
    // (1000..1001 and 1001..1002), and all six relays claim 77. The result must depend on the tree
    // alone.
    Add(block, "Velmar", 2, 1000 + b);
    Add(block, "Velmar", 2);
    Add(plant, "Farsel", 1, 77);
  }
  TTreeNode* folder = Add(plant, "Plain");
  for (int i = 0; i < 80; ++i) Add(folder, "Velmar", 1 + i % 2);
  ASSERT_EQ(main.Tree.Count(), 307);

  // Store and reload, as the plant editor does before it numbers a plant.
  std::vector<std::string> idsBefore;
  for (TTreeNode* node : main.Tree) idsBefore.push_back(TFakeDevices::IdOf(node));
  TTable table("Dispositivi.DB", kPlantDatabaseName);
  SavePlantTree(main.PlantCode, table, main.Tree);
  // Frees the records of the old tree before LoadTree fills it again. The node pointers gathered
  // above are not used after this, which is why the groups are collected anew below.
  FreeNodeData(main.Tree.GetFirstNode());
  ASSERT_TRUE(LoadTree(main.PlantCode, table, main.Tree));
  std::vector<std::string> idsAfter;
  for (TTreeNode* node : main.Tree) {
    idsAfter.push_back(TFakeDevices::IdOf(node));
    // Marks each loaded node with its type the way Add does, since a node whose image index names
    // no type is left out of the numbering.
    node->SetImageIndex(registry.IndexOf(static_cast<TTreeNodeDeviceData*>(node->Data())->ProgramId) + 1);
  }
  // Compares the order as well as the identifiers. Both matter below: the order decides who gets
  // which address, and the identifiers lead back to the device entries.
  ASSERT_EQ(idsAfter, idsBefore);

  ASSERT_TRUE(allocation.ComputeAddesses(false));

  // Expected: each group's users in tree order from the start of its block;
  // the other devices in tree order within their recompute order, from 1.
  auto required = [&](TTreeNode* node) { return devices.Devices[TFakeDevices::IdOf(node)].Required; };
  groups.clear();
  std::vector<TTreeNode*> panels, relays;
  for (TTreeNode* node : main.Tree) {
    const std::string& programId = static_cast<TTreeNodeDeviceData*>(node->Data())->ProgramId;
    // Works because the walk meets a controller before its users and finishes them before the next
    // controller. A USER ahead of the first controller would find no group to join.
    if (programId == "MAIN" || programId == "Garvo") groups.emplace_back();
    if (programId == "USER") groups.back().push_back(node);
    if (programId == "Velmar") panels.push_back(node);
    if (programId == "Farsel") relays.push_back(node);
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    // Group 0 is MAIN's and starts at 11000; the sixth Garvo is group 6 and starts at 17000.
    int next = 11000 + 1000 * static_cast<int>(g);
    for (TTreeNode* user : groups[g]) {
      EXPECT_EQ(FirstOf(user), next);
      next += required(user);
    }
  }
  int next = 1;
  // Panels go before relays, by their orders of 10 and 50. The 12 panels in the blocks need 24
  // addresses and the 80 in the folder 120, so the panels end at 144 and the six relays take 145
  // to 150.
  for (const auto* list : {&panels, &relays}) {
    for (TTreeNode* node : *list) {
      EXPECT_EQ(FirstOf(node), next);
      next += required(node);
    }
  }
  EXPECT_TRUE(prompter.Boxes().empty());
}

}  // namespace
