// Who drives each relay of a module, as the references dialog lists it: the
// aux command group, the door-open group and the users whose secret codes
// open the relay, each made only when something is in it.
#include <string>
#include <vector>

#include "plugins/DllFarsel/ui/ReferencesLogic.h"
#include "tests/plugins/DllFarsel/FarselFixture.h"

namespace farsel_test {
namespace {

using farsel::CollectReferences;
using farsel::TReferenceItem;

class ReferencesTest : public ModuleTest {
 protected:
  // Each item as its path from the root, texts joined by " > ".
  std::vector<std::string> Paths(TTreeNode* node) {
    const std::vector<TReferenceItem> items = CollectReferences(Main(), node);
    std::vector<std::string> paths;
    for (const TReferenceItem& item : items) {
      std::string path = item.Text;
      for (int parent = item.Parent; parent >= 0; parent = items[static_cast<std::size_t>(parent)].Parent)
        path = items[static_cast<std::size_t>(parent)].Text + " > " + path;
      paths.push_back(path);
    }
    return paths;
  }
  void SetRelay(TTreeNode* module, int relay, int aux, int first, int last, int lock) {
    const std::string n = std::to_string(relay);
    harness.Execute(
        "UPDATE Farsel SET CfgAuxRelay" + n + " = :aux, CfgAuxRelay" + n + "UserFirst = :first, CfgAuxRelay" +
            n + "UserLast = :last, CfgRelayAddr" + n + " = :lock WHERE DspNeuronId = :id",
        {std::to_string(aux), std::to_string(first), std::to_string(last), std::to_string(lock), Id(module)});
  }
};

TEST_F(ReferencesTest, EachRelayListsWhoDrivesIt) {
  TTreeNode* plant = Plant();
  TTreeNode* entrance = Add(plant, "MAIN");
  TTreeNode* plate = Add(entrance, "PLATEVyr");
  Add(plate, "Velmar", 5, "Front panel");
  Add(plate, "Velmar", 40, "Rear panel");
  Add(plate, "Tobrin", 5, "Buttons");
  Add(Add(plant, "PORTER"), "Dronik", 18, "Porter");
  TTreeNode* users = Add(entrance, "USERS");
  Add(users, "USER", 3, "Bianchi");
  TTreeNode* rossi = Add(users, "USER", 25, "Rossi");
  TTreeNode* module = Drop(Add(entrance, "ACCESS"));
  TTreeNode* other = Drop(Main().GetParent(module));
  ASSERT_NE(module, nullptr);
  ASSERT_NE(other, nullptr);
  TRenumberingSetNewAddressRecord address{70};
  Post(module, evRenumberingSetNewAddressVyr, &address);
  SetRelay(module, 1, 3, 1, 20, 0);    // AUX 3 from 1 to 20
  SetRelay(module, 2, 0, 0, 0, 5);     // the door lock of address 5
  SetRelay(module, 3, 2, 0, 9999, 0);  // no range start: no aux group
  for (int relay = 1; relay <= 3; ++relay) SetRelay(other, relay, 0, 0, 0, 0);
  // Rossi's second secret code opens relay 3 of this module, his third relay 3 of the other one.
  harness.Execute(
      "UPDATE Utenti SET UtnDefaultIndiceRele2 = 3, UtnDefaultIndirizzoFarsel2 = 70, UtnDefaultIndiceRele3 = "
      "3,"
      " UtnDefaultIndirizzoFarsel3 = 71 WHERE DspNeuronId = :id",
      {Id(rossi)});

  const std::vector<std::string> expected = {
      "Farsel 0.1",
      "Farsel 0.1 > Relay 1",
      "Farsel 0.1 > Relay 1 > AUX 3 command ",
      "Farsel 0.1 > Relay 1 > AUX 3 command  > Front panel",
      "Farsel 0.1 > Relay 1 > AUX 3 command  > Porter",
      "Farsel 0.1 > Relay 1 > AUX 3 command  > Users",
      "Farsel 0.1 > Relay 1 > AUX 3 command  > Users > Bianchi",
      "Farsel 0.1 > Relay 2",
      "Farsel 0.1 > Relay 2 > Door open",
      "Farsel 0.1 > Relay 2 > Door open > Front panel",
      "Farsel 0.1 > Relay 2 > Door open > Buttons",
      "Farsel 0.1 > Relay 3",
      "Farsel 0.1 > Relay 3 > Secret codes",
      "Farsel 0.1 > Relay 3 > Secret codes > Users",
      "Farsel 0.1 > Relay 3 > Secret codes > Users > Rossi",
  };
  EXPECT_EQ(Paths(module), expected);
  const std::vector<TReferenceItem> items = CollectReferences(Main(), module);
  EXPECT_EQ(items[0].Picture, Main().GetImageIndex("Farsel") + 4);
  EXPECT_EQ(items[1].Picture, farsel::rpRelay);
  EXPECT_EQ(items[2].Picture, farsel::rpAuxCommand);
  EXPECT_EQ(items[3].Picture, Main().GetImageIndex("Velmar") + 4);
  EXPECT_EQ(items[5].Picture, Main().GetImageIndex("USERS") + 4);
  EXPECT_EQ(items[8].Picture, farsel::rpDoorOpen);
  EXPECT_EQ(items[12].Picture, farsel::rpSecretCodes);

  // The other module's relays have no references at all; a node that is no
  // module has no tree.
  EXPECT_EQ(Paths(other), std::vector<std::string>{"Farsel 0.2"});
  EXPECT_TRUE(CollectReferences(Main(), users).empty());
  EXPECT_TRUE(CollectReferences(Main(), nullptr).empty());
  EXPECT_TRUE(TakeBoxes().empty());
}

}  // namespace
}  // namespace farsel_test
