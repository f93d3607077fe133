// A user's plant tree made with the real plant-node and grouping-device
// libraries: PLANT > MAIN > ACCESS, PORTER, PLATEVyr and a block controller
// (played by the test plug-in) > USERS > a hundred users, all inserted by the
// insertion events, refused where the placement rules refuse, then saved,
// reloaded and renumbered.
#include <string>
#include <vector>

#include "plugin-interface/MetaVariables.h"
#include "tests/plugins/DllYelm/UserFixture.h"

namespace user_test {
namespace {

// Builds a type entry for one of the grouping devices that share one library. The class name also
// serves as the description and as the stem of the icon file, so "ACCESS" gets "ACCESS.svg".
THarnessDeviceType Grouping(const std::string& classId, int loadOrder) {
  THarnessDeviceType type;
  type.ProgramId = classId;
  type.Description = classId;
  type.LoadOrder = loadOrder;
  type.Object = "libDllTrevna.so";
  type.Icon = classId + ".svg";
  return type;
}

// Registers PLANT, which has its own library and data table, the grouping types, the controller
// and the user type. A class that a test inserts has to be in this list.
THostHarnessOptions PlantTreeOptions() {
  THarnessDeviceType plant;
  plant.ProgramId = "PLANT";
  plant.Description = "Plant";
  plant.DataTable = "Impianti.db";
  plant.LoadOrder = 1000;
  plant.Object = "libDllPlosk.so";
  plant.Icon = "PLANT.svg";
  THostHarnessOptions options;
  options.Types = {plant,
                   Grouping("MAIN", 1100),
                   StandInType("Garvo"),
                   Grouping("ACCESS", 2000),
                   Grouping("PORTER", 3000),
                   Grouping("PLATEVyr", 4000),
                   Grouping("USERS", 5000),
                   UserType()};
  return options;
}

class YelmPlantTreeTest : public YelmUserTest {
 protected:
  YelmPlantTreeTest() : YelmUserTest(PlantTreeOptions()) {}

  // Inserts through the events, so a refusal comes back as a null node. Users get the caption
  // "User" instead of the class name, which gives the texts "User 1.1", "User 1.2" that the test
  // compares.
  TTreeNode* Insert(const std::string& classId, TTreeNode* parent) {
    return harness.Drop(classId, parent, classId == "USER" ? "User" : classId);
  }
};

TEST_F(YelmPlantTreeTest, AHundredUsersUnderTheRealGroupingDevices) {
  TTreeNode* plant = Insert("PLANT", nullptr);
  ASSERT_NE(plant, nullptr);
  TTreeNode* main = Insert("MAIN", plant);
  ASSERT_NE(main, nullptr);
  for (const char* group : {"ACCESS", "PORTER", "PLATEVyr"}) ASSERT_NE(Insert(group, main), nullptr) << group;
  // The same class is refused directly under MAIN and accepted under the controller two steps
  // later, so the parent decides.
  EXPECT_EQ(Insert("USERS", main), nullptr);
  TTreeNode* controller = Add(main, "Garvo");
  TTreeNode* users = Insert("USERS", controller);
  ASSERT_NE(users, nullptr);
  // The first child of MAIN is ACCESS, the first group inserted above.
  for (TTreeNode* refused : {plant, main, main->GetFirstChild(), controller})
    EXPECT_EQ(Insert("USER", refused), nullptr) << refused->Text();
  for (int i = 1; i <= 100; ++i) {
    TTreeNode* user = Insert("USER", users);
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->Text(), "User 1." + std::to_string(i));
  }
  ASSERT_TRUE(Main().ComputeAddesses(true));
  std::vector<std::string> addresses;
  for (TTreeNode* user = users->GetFirstChild(); user; user = user->GetNextSibling())
    addresses.push_back(Main().GetData(user, kMetaAddressVyr));
  // Only the distance is checked, not the starting address: a hundred users in a row span 99
  // steps.
  EXPECT_EQ(std::stoi(addresses.back()) - std::stoi(addresses.front()), 99);

  plant = SaveAndReload(harness);
  ASSERT_NE(plant, nullptr);
  // The reload builds a new tree, so the node pointers taken before it must not be used again;
  // users is looked up from the new plant node.
  users = Main().FindNodeByClass(plant, 10, "USERS");
  ASSERT_NE(users, nullptr);
  ASSERT_EQ(users->Count(), 100);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(Main().GetData(users->Item(i), kMetaAddressVyr), addresses[static_cast<size_t>(i)]);
    // The code is made from block 1 and the user's place counted from 1, hence i + 1.
    ASSERT_EQ(Field(users->Item(i), "UtnCodPersonalizzato"), CallCode(1, i + 1));
  }

  // Once the second user is gone, Item(1) is the former third. Renumbering must hand it the second
  // address and the code 1002, which is block 1, place 002.
  ASSERT_EQ(HandleEvent(users->Item(1), evNodeRemove, nullptr), 1);
  ASSERT_TRUE(Main().ComputeAddesses(true));
  EXPECT_EQ(Main().GetData(users->Item(1), kMetaAddressVyr), addresses[1]);
  EXPECT_EQ(Field(users->Item(1), "UtnCodPersonalizzato"), "1002");
  EXPECT_EQ(Field(users->Item(1), "UtnCodPersonalizzatoDronik"), "1002");
  EXPECT_TRUE(harness.Prompter().Boxes().empty());
}

}  // namespace
}  // namespace user_test
