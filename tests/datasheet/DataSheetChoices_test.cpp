// The data sheet's choices that ask the host: the scope of a node choice, its
// items class by class in tree order, and what a chosen collected device
// writes into the sheet.
#include "corvida/editor/datasheet/DataSheetChoices.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Settings.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "tests/datasheet/TreeStubMain.h"

namespace {

// Checks how a data sheet's node choices are resolved against a small tree: a plant with two
// buildings, three doors and a relay. The scope tests start from a node and climb to the one whose
// subtree is offered; the item tests parse a kind string and list the nodes found there. The last
// test needs no tree and works on a TDeviceData of its own.
class DataSheetChoicesTest : public testing::Test {
 protected:
  void SetUp() override {
    plant = main.Add(nullptr, "Plant", "PLANT", "0");
    east = main.Add(plant, "East building", "BLD", "1");
    door1 = main.Add(east, "Door 1", "PNL", "11");
    door2 = main.Add(east, "Door 2", "PNL", "12");
    relay = main.Add(east, "Lock relay", "RLY", "21");
    west = main.Add(plant, "West building", "BLD", "2");
    door3 = main.Add(west, "Door 3", "PNL", "13");
  }
  // Flattens each item to "text=value", so one comparison covers the captions, the stored values
  // and their order.
  std::vector<std::string> Items(const std::string& kind, TTreeNode* node) {
    std::vector<std::string> texts;
    for (const TChoiceItem& item : NodeChoiceItems(main, node, ParseVariableKind(kind)))
      texts.push_back(item.Text + "=" + item.Value);
    return texts;
  }
  TreeMain main;
  TTreeNode *plant, *east, *door1, *door2, *relay, *west, *door3;
};

TEST_F(DataSheetChoicesTest, ScopesAreFoundFromTheSheetsNode) {
  // From door1, one dot is the node itself, two its parent and three its grandparent, while the
  // star is the root. A class name is matched from the node upwards, starting with the node
  // itself: "PNL" gives door1 and "BLD" gives east.
  const std::pair<const char*, TTreeNode*> cases[] = {
      {"*", plant},  {".", door1},   {"..", east},     {"...", plant},
      {"BLD", east}, {"PNL", door1}, {"XYZ", nullptr},
  };
  for (const auto& [scope, expected] : cases)
    EXPECT_EQ(NodeChoiceScope(main, door1, scope), expected) << scope;
  // Above the top the root node stands in.
  EXPECT_EQ(NodeChoiceScope(main, plant, ".."), plant);
  // Three dots from east would climb two levels, but there is just one above it, so the climb
  // stops at plant.
  EXPECT_EQ(NodeChoiceScope(main, east, "..."), plant);
}

TEST_F(DataSheetChoicesTest, ItemsFollowTheClassListThenTreeOrder) {
  using V = std::vector<std::string>;
  // The scope ".." from door1 is east, so Door 3 under west is left out. The relay precedes the
  // doors because RLY comes first in the list, although the tree holds it after them. The colon
  // form starts with "None=0".
  EXPECT_EQ(Items("C:..,RLY;PNL,$$Address", door1), (V{"None=0", "Lock relay=21", "Door 1=11", "Door 2=12"}));
  // The exclamation mark form has no "None" entry, and the star widens the scope to the plant,
  // which brings in Door 3.
  EXPECT_EQ(Items("C!*,PNL,$$Address", door1), (V{"Door 1=11", "Door 2=12", "Door 3=13"}));
  // The question mark form adds the named entry, value 12, after "None". The node with the same
  // value, Door 2, is then listed under that name too.
  EXPECT_EQ(Items("C?BLD,PNL,$$Address,12,Main entrance", door1),
            (V{"None=0", "Main entrance=12", "Door 1=11", "Main entrance=12"}));
  // A scope class that is no ancestor leaves only the fixed entries.
  EXPECT_EQ(Items("C:XYZ,PNL,$$Address", door1), V{"None=0"});
}

TEST(DataSheetCollectedDevice, DescriptionRowsFollowOnlyTheIdRowWithTheSettingOn) {
  struct Case {
    const char* row;
    bool describe;
    const char* description;
  };
  // The first case meets both conditions; the other two each drop one, the setting or the row
  // name, and have to leave "old" in place.
  for (const Case& c : {Case{"S/N or Id code", true, "Door east"}, Case{"S/N or Id code", false, "old"},
                        Case{"Other id", true, "old"}}) {
    TDeviceData data;
    data.AddVariable(c.row, "U:PNL", 12, 0, "$00001", "");
    data.AddVariable("Description", "CH", 30, 0, "old", "");
    data.AddVariable("User name E.P. display row 1", "CH", 16, 0, "old", "");
    // The item's text is the identifier, two spaces and the description; its value is the bare
    // identifier. The row takes the value in all three cases, and the description is what remains
    // of the text.
    AcceptCollectedDevice(data, *data.GetVariable(0), {"0011AABBCCDD  Door east", "0011AABBCCDD"},
                          c.describe);
    EXPECT_EQ(data.GetVariable(0)->Value, "0011AABBCCDD");
    EXPECT_EQ(data.GetVariable(1)->Value, c.description) << c.row << " " << c.describe;
    EXPECT_EQ(data.GetVariable(2)->Value, c.description) << c.row << " " << c.describe;
  }
}

}  // namespace
