// The door panel in the plant tree: where it may be dropped, what its
// creation writes (row, default message pages, user links), how its links
// follow the users, how a taken identifier is refused, and what its removal
// leaves.
#include <string>
#include <utility>
#include <vector>

#include "tests/plugins/DllVelmar/PanelFixture.h"

namespace velmar_test {
namespace {

TEST(VelmarPlugin, LoadsWithItsBanner) {
  // The capture has to exist before the harness is built: the library loads during the harness's
  // set-up, and a banner traced earlier than the capture would be missed. For the same reason the
  // test builds its own harness instead of using the panel fixture.
  TraceCapture trace;
  THostHarness harness(PanelHarnessOptions());
  ASSERT_TRUE(harness.Ready());
  ASSERT_NE(harness.Registry().Find("Velmar")->Interface, nullptr);
  EXPECT_EQ(trace.Count("DLLVelmar loaded"), 1);
}

using PanelPlacementTest = PanelTest;

// The limit counts the devices already there, before the new panel joins them. Under a block
// controller 255 panels leave room for one more and 256 do not. Elsewhere the first porter group's
// switchboards share a limit of 64 with the panels: 40 + 23 = 63 still takes a panel, 40 + 24 = 64
// does not.
TEST_F(PanelPlacementTest, OnlyAPlateWithinItsLimitsTakesAPanel) {
  struct Case {
    const char* What;
    bool UnderController;
    int Panels;        // panels already on the plate
    // The first case has 30 switchboards beside 255 panels and is still accepted, which shows that
    // switchboards do not count under a block controller.
    int Switchboards;  // switchboards of the first porter group; -1: no porter group
    bool Accepted;
  };
  const Case cases[] = {
      {"under a block controller, the 256th", true, 255, 30, true},
      {"under a block controller, the 257th", true, 256, 0, false},
      {"elsewhere, 40 + 23 switchboards", false, 40, 23, true},
      {"elsewhere, 40 + 24 switchboards", false, 40, 24, false},
      {"elsewhere without porter group, the 64th", false, 63, -1, true},
      {"elsewhere without porter group, the 65th", false, 64, -1, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    // Devices left from the previous case would be added to this case's numbers, so the tree is
    // rebuilt from nothing.
    ClearTree();
    TTreeNode* plate = Plate(each.UnderController);
    // Taken after the plate is made, because the tree was just emptied and has no first node
    // before that.
    TTreeNode* plant = harness.Tree().GetFirstNode();
    for (int i = 0; i < each.Panels; ++i) Add(plate, "Velmar");
    if (each.Switchboards >= 0) {
      TTreeNode* porter = Add(plant, "PORTER");
      for (int i = 0; i < each.Switchboards; ++i) Add(porter, "Dronik");
      // Only the first porter group counts.
      TTreeNode* second = Add(plant, "PORTER");
      // In the third case, counting these 30 would give 40 + 23 + 30 = 93 and refuse a panel that
      // has to be accepted.
      for (int i = 0; i < 30; ++i) Add(second, "Dronik");
    }
    EXPECT_EQ(Drop(plate) != nullptr, each.Accepted);
  }

  ClearTree();
  // The plate is empty here and has room, so the refusals below come from the kind of parent and
  // not from a limit. The parents tried are the top level, the plant, the node above the block
  // controller and the controller itself.
  TTreeNode* plate = Plate(true);
  TTreeNode* controller = Main().GetParent(plate);
  for (TTreeNode* parent : {static_cast<TTreeNode*>(nullptr), harness.Tree().GetFirstNode(),
                            Main().GetParent(controller), controller}) {
    EXPECT_EQ(Drop(parent), nullptr) << (parent ? parent->Text() : "top level");
  }
  // The boxes are first taken here, so this covers the refusals of the whole test: a panel that
  // may not be dropped is refused silently.
  EXPECT_TRUE(TakeBoxes().empty());
}

// Three panels are made: two on a plate outside any block controller, with a generated identifier,
// and one under a controller with a given identifier. The settings are read at each creation, so
// changing one between two drops changes just the later panel.
TEST_F(PanelTest, CreationWritesTheDefaultsOfItsPlace) {
  // The service times are written as four digits, hours then minutes. 2575 lies beyond the end of
  // a day and is stored as 23:59, 0930 becomes 09:30, and 9x30 is no number and gives 00:00.
  Main().WriteIniString("ServiceMonStart", "2575");
  Main().WriteIniString("ServiceMonStop", "0930");
  Main().WriteIniString("ServiceTueStart", "9x30");
  Main().WriteIniString("DoorOpenTime", "7");
  TTreeNode* plate = Plate();
  TTreeNode* panel = Drop(plate);
  ASSERT_NE(panel, nullptr);
  TTreeNode* second = Drop(plate);
  // Written after the first two panels, which keep their 7. The panel under the controller finds a
  // word instead of a number and falls back to a door time of 1.
  Main().WriteIniString("DoorOpenTime", "seven");
  const std::string realId = "0A1B2C3D4E5F";
  // The four strings are the controller's own line numbers. The new panel copies 3 and 7, while
  // the empty string and the x become 0.
  TTreeNode* controlled = Drop(Plate(true, {"3", "", "x", "7"}), &realId);
  // A failed ASSERT leaves the test at once, so the settings are emptied before the two assertions
  // that follow.
  for (const char* key : {"ServiceMonStart", "ServiceMonStop", "ServiceTueStart", "DoorOpenTime"})
    Main().WriteIniString(key, "");
  ASSERT_NE(second, nullptr);
  ASSERT_NE(controlled, nullptr);

  // The number before the dot is 0 for the panels outside a controller and 1 for the one under it;
  // the number after the dot counts the panels within that place, so the controlled one starts
  // again at 1.
  EXPECT_EQ(panel->Text(), "Velmar 0.1");
  EXPECT_EQ(second->Text(), "Velmar 0.2");
  EXPECT_EQ(controlled->Text(), "Velmar 1.1");
  EXPECT_EQ(panel->ImageIndex(), Main().GetImageIndex("Velmar"));
  EXPECT_EQ(Data(panel).ProgramId, "Velmar");
  // A panel dropped without an identifier gets a made-up one, recognised by its dollar sign, and
  // starts in state V. The one dropped with a real identifier keeps it unchanged and starts in
  // state I.
  EXPECT_NE(Id(panel).find('$'), std::string::npos);
  EXPECT_EQ(Data(panel).State, "V");
  EXPECT_EQ(Id(controlled), realId);
  EXPECT_EQ(Data(controlled).State, "I");

  const std::string font = Main().GetUserNameFont();
  // Outside a controller the device range starts and ends at the panel's own address, 10000, and
  // the user range spans 1 to 9999. The times carry the date 1899-12-30, day zero of a TDateTime,
  // because just the time of day matters.
  const std::vector<std::pair<const char*, std::string>> outside = {
      {"ImpCodice", "1"},
      {"DspNeuronId", Id(panel)},
      {"CfgAddr", "10000"},
      {"CfgSubnet", std::to_string(Data(panel).Subnet)},
      {"CfgNode", std::to_string(Data(panel).Node)},
      {"CfgDevsFirst", "10000"},
      {"CfgDevsLast", "10000"},
      {"CfgUsersFirst", "1"},
      {"CfgUsersLast", "9999"},
      {"CfgDoorTmt", "7"},
      {"CfgModeDCon1", "True"},
      {"CfgModeDCon4", "True"},
      {"CfgModeFix_Lum", "True"},
      {"CfgModeEPType", "False"},
      {"CfgAuxTmt", "5"},
      {"CfgPPAddr", "0"},
      {"CfgFarselAddr", "0"},
      {"CfgDisplayOstrelLogo", "True"},
      {"CfgLine1", "0"},
      {"CfgLine4", "0"},
      {"CfgLu_Start", "1899-12-30 23:59:00"},
      {"CfgLu_Stop", "1899-12-30 09:30:00"},
      {"CfgMa_Start", "1899-12-30 00:00:00"},
      {"CfgDo_Stop", "1899-12-30 00:00:00"},
      {"CfgCodePage", font},
      {"Software", ""},
      {"UtnDefaultCodApriporta", ""},
  };
  for (const auto& [field, value] : outside) EXPECT_EQ(Field(panel, field), value) << field;
  // Subnet and node are joined into one number, so subnet 1, node 5 gives 1005. Two panels may
  // share one of the two, but not the pair.
  EXPECT_NE(Data(panel).Subnet * 1000 + Data(panel).Node, Data(second).Subnet * 1000 + Data(second).Node);

  // These are the fields whose defaults depend on the place: the four modes turn from True to
  // False and the lines come from the controller instead of being 0.
  const std::vector<std::pair<const char*, const char*>> underController = {
      {"CfgDoorTmt", "1"},       {"CfgModeDCon1", "False"}, {"CfgModeDCon2", "False"},
      {"CfgModeDCon3", "False"}, {"CfgModeDCon4", "False"}, {"CfgLine1", "3"},
      {"CfgLine2", "0"},         {"CfgLine3", "0"},         {"CfgLine4", "7"},
  };
  for (const auto& [field, value] : underController) EXPECT_EQ(Field(controlled, field), value) << field;
  // Not loaded yet: the first question reads the row's numbers once.
  EXPECT_EQ(Get(panel, kMetaOwnAddresses), "10000:1");
  EXPECT_EQ(Get(panel, kMetaSubnet), std::to_string(Data(panel).Subnet));
  EXPECT_TRUE(TakeBoxes().empty());
}

// Pages are written by kind in the order 1, 4, 3, 2. An empty setting gives 4 + 3 + 4 + 4 = 15
// pages, while settings 2 and 3 give one page per kind. With setting 0 the software text of a row
// left behind decides: one of the two texts moves the pages to 2 to 5 and puts kind 4 in the order
// 2, 3, 1, the other gives the same pages as the empty setting.
TEST_F(PanelTest, DefaultPagesFollowTheLanguagesAndTheSoftware) {
  struct Case {
    const char* Setting;
    const char* Software;                    // of a row left with the identifier; null: a new panel
    std::vector<std::pair<int, int>> Pages;  // (kind, page) in the order written
  };
  const Case cases[] = {
      {"",
       nullptr,
       {{1, 1},
        {1, 2},
        {1, 3},
        {1, 4},
        {4, 1},
        {4, 2},
        {4, 3},
        {3, 1},
        {3, 2},
        {3, 3},
        {3, 4},
        {2, 1},
        {2, 2},
        {2, 3},
        {2, 4}}},
      {"0",
       "ABQUM7TZ",
       {{1, 2},
        {1, 3},
        {1, 4},
        {1, 5},
        {4, 2},
        {4, 3},
        {4, 1},
        {3, 2},
        {3, 3},
        {3, 4},
        {3, 5},
        {2, 2},
        {2, 3},
        {2, 4},
        {2, 5}}},
      {"0",
       "QUM7",
       {{1, 1},
        {1, 2},
        {1, 3},
        {1, 4},
        {4, 1},
        {4, 2},
        {4, 3},
        {3, 1},
        {3, 2},
        {3, 3},
        {3, 4},
        {2, 1},
        {2, 2},
        {2, 3},
        {2, 4}}},
      {"3", nullptr, {{1, 3}, {4, 2}, {3, 3}, {2, 3}}},
      {"2", nullptr, {{1, 2}, {4, 2}, {3, 2}, {2, 2}}},
  };
  int round = 0;
  for (const Case& each : cases) {
    SCOPED_TRACE(std::string(each.Setting) + " " + (each.Software ? each.Software : "new"));
    Main().WriteIniString("VelmarLanguage", each.Setting);
    // Eleven zeros and the round's digit make an identifier of twelve characters, which holds for
    // up to nine cases. The text queries further down name panels by these numbers, so reordering
    // the cases breaks them.
    const std::string id = "00000000000" + std::to_string(++round);
    if (each.Software) {
      // The row has to be there before the drop: the creation takes it over and reads its software
      // text to choose the pages.
      harness.Execute("INSERT INTO Velmar (ImpCodice, DspNeuronId, Software) VALUES (1, :id, :sw)",
                      {id, each.Software});
      // A stray page of a kind and number that no case expects. It has to be gone after the drop,
      // or the list of pages compared below would contain 6:9.
      harness.Execute(
          "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, TstStato) VALUES (1, :id, 6, 9, "
          "'X')",
          {id});
    }
    TTreeNode* panel = Drop(Plate(), &id);
    ASSERT_NE(panel, nullptr);
    std::string expected;
    for (const auto& [kind, page] : each.Pages)
      expected += (expected.empty() ? "" : ",") + std::to_string(kind) + ":" + std::to_string(page);
    // The inner query sorts by rowid, so the joined text shows the pages in the order they were
    // written, for example 1:3,4:2,3:3,2:3 for setting 3.
    const std::string pages = harness.Scalar(
        "SELECT group_concat(TstTipo || ':' || TstPagina, ',') FROM "
        "(SELECT TstTipo, TstPagina FROM Testi WHERE DspNeuronId = :id ORDER BY rowid)",
        {id});
    EXPECT_EQ(pages, expected);
    // Counting the exceptions checks the whole set of pages in one query. A surviving stray page
    // would show up here too, through its state X.
    EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Testi WHERE DspNeuronId = :id AND "
                             "(FntCodice <> 2 OR TstStato <> 'I' OR TstMessaggioLinea3 IS NOT NULL)",
                             {id}),
              "0");
  }
  Main().WriteIniString("VelmarLanguage", "");

  // The texts are the device font's bytes, blanks included.
  const std::pair<std::string, std::string> texts[] = {
      {"SELECT TstMessaggioLinea2 FROM Testi WHERE DspNeuronId = '000000000001' AND TstTipo = 1 AND "
       "TstPagina = 1",
       "CON \x18\x19 PREMI \xFE"},
      {"SELECT TstMessaggioLinea1 FROM Testi WHERE DspNeuronId = '000000000002' AND TstTipo = 2 AND "
       "TstPagina = 5",
       "     \x84\x82\x85\x90\x9C"},
      {"SELECT TstMessaggioLinea1 FROM Testi WHERE DspNeuronId = '000000000004' AND TstTipo = 4",
       "    PORTER "},
      {"SELECT COALESCE(TstMessaggioLinea2, '-') FROM Testi WHERE DspNeuronId = '000000000004' AND TstTipo = "
       "3",
       "-"},
  };
  // The panel of the fourth case has a single page of each kind, so its queries need no page
  // number. COALESCE turns a missing second line into a dash, which tells it apart from an empty
  // one.
  for (const auto& [sql, text] : texts) EXPECT_EQ(harness.Scalar(sql), text) << sql;
}

// A panel under a block controller lists the users of that controller, here u1 and u2. A panel
// outside any controller lists the users of the whole plant, here u1, u2 and u3.
TEST_F(PanelTest, LinksFollowTheUsersInThePanelsScope) {
  TTreeNode* plant = Add(nullptr, "PLANT");
  TTreeNode* entrance = Add(plant, "MAIN");
  TTreeNode* blockA = Add(entrance, "Garvo");
  TTreeNode* plateA = Add(blockA, "PLATEVyr");
  TTreeNode* usersA = Add(blockA, "USERS");
  TTreeNode* u1 = Add(usersA, "USER");
  TTreeNode* u2 = Add(usersA, "USER");
  TTreeNode* usersB = Add(Add(entrance, "Garvo"), "USERS");
  TTreeNode* u3 = Add(usersB, "USER");
  // Both panels are dropped after the users exist, so their first links come from the creation
  // itself and not from an added-user event.
  TTreeNode* panelA = Drop(plateA);
  TTreeNode* panelOut = Drop(Add(entrance, "PLATEVyr"));
  ASSERT_NE(panelA, nullptr);
  ASSERT_NE(panelOut, nullptr);

  // Joins each link's user identifier and state in the order of writing, so one comparison checks
  // the users, their states, their order and the absence of duplicates.
  auto links = [&](TTreeNode* panel) {
    return harness.Scalar(
        "SELECT group_concat(DspNeuronIdList || DspStato, ',') FROM (SELECT DspNeuronIdList, DspStato FROM "
        "ListaDispositivi WHERE ImpCodice = 1 AND DspNeuronId = :id ORDER BY rowid)",
        {Id(panel)});
  };
  EXPECT_EQ(links(panelA), Id(u1) + "I," + Id(u2) + "I");
  EXPECT_EQ(links(panelOut), Id(u1) + "I," + Id(u2) + "I," + Id(u3) + "I");

  // A user added under the other block controller reaches only the panel
  // outside any; a link already there is only set back to "I". A panel
  // whose list changed is modified, the other keeps its state.
  Data(panelA).State = Data(panelOut).State = "X";
  // Adding the node this way does not tell the panels about it; the link is made when evNodeAdded
  // is posted in the loop below.
  TTreeNode* u4 = Add(usersB, "USER");
  harness.Execute("UPDATE ListaDispositivi SET DspStato = 'X' WHERE DspNeuronIdList = :u", {Id(u2)});
  for (TTreeNode* user : {u4, u2}) {
    std::string userClass = "USER";
    // The record holds a pointer to the class name, so the string must live until PostEvent
    // returns.
    TNodeAddressRecord added{&userClass, user, 0, 0};
    Main().PostEvent(user, evNodeAdded, &added);
  }
  EXPECT_EQ(links(panelA), Id(u1) + "I," + Id(u2) + "I");
  EXPECT_EQ(links(panelOut), Id(u1) + "I," + Id(u2) + "I," + Id(u3) + "I," + Id(u4) + "I");
  EXPECT_EQ(Data(panelA).State + Data(panelOut).State, "XM");

  // A removed user's link goes, and the panel that listed it is modified.
  Data(panelOut).State = "X";
  // u3 stands under the other controller and is not in panelA's list, so just panelOut is
  // modified. u1 is in both lists, and its removal modifies panelA as well.
  Main().DeleteNode(u3);
  EXPECT_EQ(Data(panelA).State + Data(panelOut).State, "XM");
  Main().DeleteNode(u1);
  EXPECT_EQ(Data(panelA).State, "M");
  EXPECT_EQ(links(panelA), Id(u2) + "I");
  EXPECT_EQ(links(panelOut), Id(u2) + "I," + Id(u4) + "I");
  // Links of another plant and of other classes are never touched.
  harness.Execute("INSERT INTO ListaDispositivi VALUES (2, :p, :u, 'I')", {Id(panelOut), Id(u2)});
  Main().DeleteNode(u2);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE ImpCodice = 2"), "1");
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(PanelTest, ATakenIdentifierIsRefusedAndALeftRowIsTakenOver) {
  TTreeNode* users = Add(Add(Add(nullptr, "PLANT"), "MAIN"), "USERS");
  // One user gives the panels a link, so the counts of links compared later are not zero on both
  // sides.
  Add(users, "USER");
  TTreeNode* plate = Plate();
  const std::string id = "00A0B0C0D0E0";
  TTreeNode* panel = Drop(plate, &id);
  ASSERT_NE(panel, nullptr);
  // A value other than the default, so that a refused drop which still reset the row would be
  // seen.
  ASSERT_TRUE(Set(panel, Tr("Door open time (s)"), "99"));
  const std::string pages = Count("Testi", panel);
  const std::string links = Count("ListaDispositivi", panel);

  TraceCapture trace;
  EXPECT_EQ(Drop(plate, &id), nullptr);
  // The refused panel's node must not stay behind on the plate.
  EXPECT_EQ(plate->Count(), 1);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{Tr("Duplicated phisical ID") + ": " + id});
  EXPECT_EQ(Field(panel, "CfgDoorTmt"), "99");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Velmar WHERE DspNeuronId = :id", {id}), "1");
  EXPECT_EQ(Count("Testi", panel), pages);
  EXPECT_EQ(Count("ListaDispositivi", panel), links);

  // A row whose device left the tree is taken over and reset.
  const std::string left = "00F0F0F0F0F0";
  harness.Execute(
      "INSERT INTO Velmar (ImpCodice, DspNeuronId, CfgDoorTmt, CfgAuxTmt) VALUES (1, :id, 99, 40)", {left});
  // A link to a user that is not in the tree. The count of 1 below means that it was replaced by
  // the link to the real user and not kept beside it.
  harness.Execute("INSERT INTO ListaDispositivi VALUES (1, :id, 'GONE', 'X')", {left});
  TTreeNode* again = Drop(plate, &left);
  ASSERT_NE(again, nullptr);
  // A left row is reported in the trace alone, without a box, since taking it over is not a
  // refusal.
  EXPECT_EQ(trace.Count("Velmar: " + Tr("Duplicated phisical ID") + left), 1);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Velmar WHERE DspNeuronId = :id", {left}), "1");
  EXPECT_EQ(Field(again, "CfgAuxTmt"), "5");
  EXPECT_EQ(Count("ListaDispositivi", again), "1");
  EXPECT_EQ(Count("Testi", again), "15");
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(PanelTest, RemovalEndsWithChildrenRowsPagesAndLinksGone) {
  TTreeNode* plate = Plate();
  Add(Add(Main().GetParent(plate), "USERS"), "USER");
  TTreeNode* panel = Drop(plate);
  TTreeNode* other = Drop(plate);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(other, nullptr);
  // One child removes itself; the other's plug-in leaves it in place.
  Add(panel, "Velmar");
  Add(panel, "Farsel");
  // The identifiers are copied now, because the panel's node can no longer be asked once it is
  // removed.
  const std::string id = Id(panel);
  const std::string otherId = Id(other);
  // Counts by identifier instead of by node, so that it still works after the node is gone.
  auto count = [&](const char* table, const std::string& device) {
    return harness.Scalar(std::string("SELECT COUNT(*) FROM ") + table + " WHERE DspNeuronId = :id",
                          {device});
  };
  // Shows that links were written at all; otherwise the zero counts after the removal would prove
  // nothing.
  ASSERT_EQ(count("ListaDispositivi", otherId), "1");

  // The answer is 1 when the panel's row was found and deleted. The plate then holds just the
  // other panel, whose pages and link are untouched.
  EXPECT_EQ(Post(panel, evNodeRemove, nullptr), 1);
  EXPECT_EQ(plate->Count(), 1);
  for (const char* table : {"Velmar", "Testi", "ListaDispositivi"}) EXPECT_EQ(count(table, id), "0") << table;
  EXPECT_EQ(count("Testi", otherId), "15");
  EXPECT_EQ(count("ListaDispositivi", otherId), "1");

  // Without its row the panel still leaves the tree; its pages and links stay.
  harness.Execute("DELETE FROM Velmar WHERE DspNeuronId = :id", {otherId});
  // The answer 0 reports the missing row, yet the node is removed from the plate all the same.
  EXPECT_EQ(Post(other, evNodeRemove, nullptr), 0);
  EXPECT_EQ(plate->Count(), 0);
  EXPECT_EQ(count("Testi", otherId), "15");
  EXPECT_EQ(count("ListaDispositivi", otherId), "1");
  EXPECT_TRUE(TakeBoxes().empty());
}

}  // namespace
}  // namespace velmar_test
