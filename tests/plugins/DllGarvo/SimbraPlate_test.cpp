// The Zq plate in the plant tree: where it may stand, master and slave
// plates at their creation, its variables, data sheet and printout band,
// and its addresses after an address computation, alone and with the block
// controller that reads them.
#include <string>
#include <utility>
#include <vector>

#include "platform/datasheet/DeviceData.h"
#include "tests/plugins/DllGarvo/BlockFixture.h"

namespace block_test {
namespace {

// Builds the place where a Zq plate may stand and fills it, then sends plates the event that ends
// an address computation. Plates returns the nodes in the order of their drops, and the tests
// depend on it: the first is the master of the group, the others its slaves. Position adds a new
// block at each call, and a new controller too unless one is given, so a second call never returns
// the first position.
class SimbraTest : public BlockTest {
 protected:
  // Plant > Garvo > BLOCKZq > PLATEZq; the position.
  TTreeNode* Position(TTreeNode* controller = nullptr) {
    // A test that needs the controller afterwards passes its own, or reaches it from the position
    // through its parents.
    if (!controller) controller = Drop("Garvo", plant);
    TTreeNode* position = Drop("PLATEZq", Drop("BLOCKZq", controller));
    EXPECT_NE(position, nullptr);
    return position;
  }
  std::vector<TTreeNode*> Plates(TTreeNode* position, int count) {
    std::vector<TTreeNode*> plates;
    for (int i = 0; i < count; ++i) {
      plates.push_back(Drop("Simbra", position));
      // A refused drop is reported but still leaves a null in the list, so the indexes keep
      // matching the order of the drops.
      EXPECT_NE(plates.back(), nullptr);
    }
    return plates;
  }
  void Done(TTreeNode* node, const TRenumberingMap& map = {}) {
    // The record points to the caller's map, which lives until Post has returned, even when it is
    // the empty default.
    TRenumberingDoneRecord record{&map};
    Post(node, evRenumberingDone, &record);
  }
};

// A position holds four plates. The fifth is refused there, and the block above it and the plant
// node take none at all; the count at the end shows that no refusal left a node behind.
TEST_F(SimbraTest, FourPlatesToAPositionAndNowhereElse) {
  TTreeNode* position = Position();
  Plates(position, 4);
  EXPECT_EQ(Drop("Simbra", position), nullptr);
  EXPECT_EQ(Drop("Simbra", Main().GetParent(position)), nullptr);
  EXPECT_EQ(Drop("Simbra", plant), nullptr);
  EXPECT_EQ(position->Count(), 4);
}

TEST_F(SimbraTest, TheFirstPlateIsTheMasterOfItsGroup) {
  TTreeNode* controller = Drop("Garvo", plant);
  // An empty block goes in first so that the plates stand in the second one. Their names then show
  // which number is which: 1.2.3 is the third plate in block 2 of controller 1.
  Drop("BLOCKZq", controller);
  const std::vector<TTreeNode*> plates = Plates(Position(controller), 3);
  TTreeNode* master = plates[0];
  EXPECT_EQ(master->Text(), "Lenvo/V/T 1.2.1");
  EXPECT_EQ(plates[2]->Text(), "Lenvo/V/T 1.2.3");
  EXPECT_NE(Id(master).find('$'), std::string::npos);
  EXPECT_EQ(Data(master).State, kStateVirtual);

  // Read after all three plates were made: the master's last address is still its own, 1, as a
  // drop does not recount the group. The -1 means that no user is called yet.
  const std::pair<const char*, std::string> masterRow[] = {
      {"CfgAddr", "1"},
      {"CfgLastSimbraAddr", "1"},
      {"CfgBlockUserFirst", "1"},
      {"CfgBlockUserCount", "100"},
      {"CfgBlockCallOffset", "-1"},
      {"CfgUsedButtons", "1"},
      {"CfgPlateType", "True"},
      {"CfgButtonMode", "False"},
      {"CfgPEConfigMode", "False"},
  };
  for (const auto& [field, value] : masterRow) EXPECT_EQ(Field(master, field), value) << field;
  EXPECT_EQ(Field(plates[1], "CfgAddr"), "2");
  EXPECT_EQ(Field(plates[1], "CfgPlateType"), "False");
  EXPECT_EQ(Get(master, "CfgPlateType"), "True");
  EXPECT_EQ(Get(plates[1], "CfgPlateType"), "False");
  // The master asks for the addresses of the whole group of four, and the slaves ask for none, so
  // the group is not counted twice.
  EXPECT_EQ(Get(master, kMetaRequiredAddresses), "4");
  EXPECT_EQ(Get(plates[1], kMetaRequiredAddresses), "0");
  EXPECT_EQ(Get(master, kMetaNetworkType), "Zq");
  EXPECT_EQ(Get(master, kMetaSubnet) + "/" + Get(master, kMetaNode), "0/0");

  // A slave made after its master moved takes the next address of the group.
  ASSERT_TRUE(Set(master, Tr("System Address"), "17"));
  TTreeNode* fourth = Drop("Simbra", Main().GetParent(master));
  EXPECT_EQ(Field(fourth, "CfgAddr"), "20");
  // The answer is the first address and the number of them. With the master at 17 it owns four,
  // and the second plate answers for 18 alone.
  EXPECT_EQ(Get(master, kMetaOwnAddresses), "17:4");
  EXPECT_EQ(Get(plates[1], kMetaOwnAddresses), "18:1");
  // A plate without an address must own nothing, so both parts of the answer become 0.
  Main().SetRecord(plates[2], "CfgAddr", "0");
  Data(plates[2]).AddressLoaded = -1;
  EXPECT_EQ(Get(plates[2], kMetaOwnAddresses), "0:0");
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(SimbraTest, TheSystemAddressSetsTheGroupAndANonNumberChangesNothing) {
  TTreeNode* plate = Plates(Position(), 1)[0];
  // The last address is the end of the group of four that the number falls in, with groups
  // starting at multiples of four. 21 lies in 20 to 23 and gives 23, 16 starts a group and gives
  // 19, and 20 gives 23 again.
  const std::pair<std::string, std::string> cases[] = {{"21", "23"}, {"16", "19"}, {"20", "23"}};
  for (const auto& [address, last] : cases) {
    ASSERT_TRUE(Set(plate, Tr("System Address"), address));
    EXPECT_EQ(Field(plate, "CfgAddr"), address);
    EXPECT_EQ(Field(plate, "CfgLastSimbraAddr"), last);
  }
  // A number followed by a letter and a negative one are both refused whole, and the row keeps 20
  // and 23 from the last case.
  EXPECT_FALSE(Set(plate, Tr("System Address"), "2x"));
  EXPECT_FALSE(Set(plate, Tr("System Address"), "-4"));
  EXPECT_EQ(Field(plate, "CfgAddr"), "20");
  EXPECT_EQ(Field(plate, "CfgLastSimbraAddr"), "23");
  EXPECT_EQ(Get(plate, kMetaAddressVyr), "20");

  // The LON pair lives in the node's record only; the write marks the plate.
  ASSERT_TRUE(Set(plate, kMetaPhysicalId, "C0000001"));
  ASSERT_EQ(Data(plate).State, kStateIdentified);
  Main().SetNodeState(plate, nscProgrammed);
  EXPECT_TRUE(Set(plate, Tr("LON Subnet"), "5"));
  EXPECT_EQ(Get(plate, kMetaSubnet), "5");
  EXPECT_EQ(Data(plate).State, kStateModified);
  EXPECT_EQ(Field(plate, "DspNeuronId"), "C0000001");
}

TEST_F(SimbraTest, TheSheetShowsTheGroupRowsOnTheMasterOnly) {
  const std::vector<TTreeNode*> plates = Plates(Position(), 2);
  std::vector<std::string> rows = SheetRows(plates[0]);
  // The master has eight rows and a slave six; the debug mode adds 21 to each, which gives 29 and
  // 27.
  ASSERT_EQ(rows.size(), 8u);
  const std::pair<int, std::string> expected[] = {
      {0, "Descrizione|CH|$$Description|0|8|" + plates[0]->Text()},
      {1, "N/S o codice Id|U:Simbra|$$PhysicalId|0|12|" + Id(plates[0])},
      {2, "Indirizzo di sistema|IT||2|0|1"},
      {4, "Prima chiamata utente|C!...,USER,Indirizzo di sistema|Prima chiamata utente|0|1|-1"},
      {5, "Call buttons 1..4: number|P:0=0,1=1,2=2,3=3,4=4|CfgUsedButtons|0|0|1"},
      {7, "Selezione P.E.|P:P.E. Zq e Vyr=True,Solo P.E. Zq=False|CfgPEMode|0|0|False"},
  };
  for (const auto& [index, row] : expected) EXPECT_EQ(rows[static_cast<std::size_t>(index)], row) << index;
  EXPECT_EQ(SheetRows(plates[1]).size(), 6u);

  harness.Shell().Login = lmDebug;
  rows = SheetRows(plates[0]);
  // Counted before the login is put back, because the slave's sheet is built here and must still
  // be the one of the debug mode.
  EXPECT_EQ(SheetRows(plates[1]).size(), 27u);
  harness.Shell().Login = lmDesign;
  ASSERT_EQ(rows.size(), 29u);
  EXPECT_EQ(rows[19], "$$OwnAddresses|CH||5|0|1:4");
  // The row holds 1 while the answer above is 1:4: the addresses set aside for the group are not
  // the last one in use.
  EXPECT_EQ(rows[24], "Last Simbra block address|IT||4|0|1");
  EXPECT_EQ(rows[27], "CfgPlateType|CH||4|0|True");
}

TEST_F(SimbraTest, ThePrintoutBandListsEveryPlatesSettings) {
  TTreeNode* plate = Plates(Position(), 1)[0];
  // Moves the choice away from its default False, so the band must print the label that belongs to
  // True.
  ASSERT_TRUE(Set(plate, Tr("E.P. selection"), "True"));
  const auto [title, body] = Band(plate, evNodePrintDetail);
  EXPECT_EQ(title, plate->Text());
  // No user to call yet (-1) reads as calling nobody.
  EXPECT_EQ(
      body,
      "N/S o codice Id: --\n\rIndirizzo di sistema: 1\n\rPrima chiamata utente: None\n\rCall buttons 1..4: "
      "number: 1\n\rAux2 receiver button mode: Comando aux\n\rSelezione P.E.: P.E. Zq e Vyr\n\rE.P. "
      "pushbutton 1 mode: User call");
  EXPECT_EQ(Band(plate, evNodePrint).second, "N/S o codice Id: --");
}

// Each plate works out its own row when the event reaches it. All three take the same users, 11001
// to 11003, but their first called user comes from different cases: the master had none and gets
// the block's first, the second plate follows the map from 25 to 125, and the third lost its user.
TEST_F(SimbraTest, RenumberingGivesTheGroupItsAddressesAndFollowsTheMap) {
  TTreeNode* position = Position();
  TTreeNode* users = Drop("USERS", Main().GetParent(position));
  for (int i = 0; i < 3; ++i)
    Main().SetRecord(Drop("USER", users), "UtnIndirizzoVyr", std::to_string(11001 + i));
  // The addresses were written past the nodes, so every user must load its own again before the
  // plates look for the range.
  for (TTreeNode* user = users->GetFirstChild(); user; user = user->GetNextSibling())
    Data(user).AddressLoaded = -1;
  const std::vector<TTreeNode*> plates = Plates(position, 3);
  TRenumberingSetNewAddressRecord moved{40};
  // The master alone is told its new address. The slaves get 41 and 42 from their places after it
  // when the event reaches them.
  Post(plates[0], evRenumberingSetNewAddressVyr, &moved);
  Main().SetRecord(plates[1], "CfgBlockCallOffset", "25");
  Main().SetRecord(plates[2], "CfgBlockCallOffset", "25");
  Done(plates[0], {{25, 125}});
  Done(plates[1], {{25, 125}});
  Done(plates[2], {{25, -1}});
  const char* fields[] = {"CfgAddr",           "CfgLastSimbraAddr",  "CfgPlateType", "CfgBlockUserFirst",
                          "CfgBlockUserCount", "CfgBlockCallOffset", "CfgButtonMode"};
  // The last address is now that of the last plate standing there, 40 + 3 - 1 = 42, and not the
  // end of a full group, 43.
  const std::vector<std::string> expected[] = {
      {"40", "42", "True", "11001", "3", "11001", "False"},
      {"41", "42", "False", "11001", "3", "125", "False"},
      // A deleted first called user gives way to the block's user now in
      // its place (the 25th's is past the three users: the last one);
      // released only when the block has no user left.
      {"42", "42", "False", "11001", "3", "11003", "False"},
  };
  for (int plate = 0; plate < 3; ++plate)
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(Field(plates[plate], fields[i]), expected[plate][i]) << plate << " " << fields[i];

  Neighbour(plant, "Dronik", 5);
  Done(plates[0]);
  EXPECT_EQ(Field(plates[0], "CfgButtonMode"), "True");
  // Just the second plate loses its row, so a single box must appear, naming that plate.
  harness.Execute("DELETE FROM Simbra WHERE DspNeuronId = :id", {Id(plates[1])});
  Done(plates[1]);
  EXPECT_EQ(TakeBoxes(),
            std::vector<std::string>{"Dispositivo '" + Id(plates[1]) + "' non trovato nell'impianto 1"});
}

// The whole plant's computation: the controller, which the broadcast reaches
// before its plates, reads the plates' group where the slaves will stand.
TEST_F(SimbraTest, TheControllerReadsThePlatesGroupInAWholePlantsComputation) {
  TTreeNode* entrancePlate = Drop("PLATEVyr", Drop("MAIN", plant));
  ASSERT_NE(Drop("Velmar", entrancePlate), nullptr);
  ASSERT_NE(Drop("Velmar", entrancePlate), nullptr);
  TTreeNode* controller = Drop("Garvo", plant);
  const std::vector<TTreeNode*> plates = Plates(Position(controller), 3);
  // Runs the computation itself in place of single events, so the order in which the nodes are
  // reached is part of what is checked.
  ASSERT_TRUE(Main().ComputeAddesses(true));
  // Panels 1 and 2, the group from 3.
  EXPECT_EQ(Field(plates[0], "CfgAddr"), "3");
  EXPECT_EQ(Field(plates[2], "CfgAddr"), "5");
  EXPECT_EQ(Field(plates[1], "CfgLastSimbraAddr"), "5");
  // The base is the master's address, and three plates make one group. A controller that read the
  // plates' old rows could not be relied on to give 3 here.
  EXPECT_EQ(Field(controller, "CfgSimbraBase"), "3");
  EXPECT_EQ(Field(controller, "CfgSimbraMasterCount"), "1");
  EXPECT_EQ(Field(controller, "CfgMainFirst") + "-" + Field(controller, "CfgMainLast"), "1-2");
  EXPECT_TRUE(TakeBoxes().empty());
}

}  // namespace
}  // namespace block_test
