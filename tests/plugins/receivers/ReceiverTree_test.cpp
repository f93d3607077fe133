// The receiver interfaces in the plant tree: where the placement rule lets a
// receiver (or the receiver side of a multi-user interface) go, what creation
// writes for each member, Oldra's receiver types and dropped identifiers,
// the printout and the renumbering.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugins/receivers/ReceiverFixture.h"

namespace receiver_test {
namespace {

// Builds its own harness instead of using the fixture, because the capture must be open before the
// libraries load or their banners are missed. Oldra's library is registered for seven types and
// Kemra's for two, so a count of exactly one also shows that sharing a library does not repeat its
// banner.
TEST(ReceiverPlugins, LoadWithTheirBanners) {
  TraceCapture trace;
  THostHarness harness(ReceiverHarnessOptions());
  ASSERT_TRUE(harness.Ready());
  for (const char* member : kMembers) {
    ASSERT_NE(harness.Registry().Find(member)->Interface, nullptr) << member;
    EXPECT_EQ(trace.Count("DLL" + std::string(member) + " loaded"), 1) << member;
  }
  EXPECT_EQ(trace.Count("DLLKemra.U loaded"), 1);
}

using PlacementTest = ReceiverTest;

// The one rule, asked of every library that uses it: the four receivers and,
// for a user parent, the receiver side of a multi-user interface.
TEST_F(PlacementTest, ReceiversGoUnderUsersAndReceiverSidesWithinTheirLimits) {
  enum class Where { User, UserUnderPabx, ReceiverSide, UserInUnit, ReceiverSideInUnit, Other };
  // One row describes a small tree to build and the answer expected for it. Children are put
  // directly on the target, while InUnit and Untyped go under a second user of the unit and have
  // no effect when the target is not in a unit.
  struct Case {
    const char* What;
    Where Target;
    int Children;  // typed children of the target
    int InUnit;    // further typed nodes two levels below the unit (its other user's devices)
    int Untyped;   // nodes without device type two levels below the unit
    bool Accepted;
  };
  // The rows come in pairs on either side of a limit. A plain user or receiver side takes a tenth
  // device but no eleventh, and a user under a PABX interface takes a seventh but no eighth. In a
  // unit the devices two levels down are added up: 12 + 51 = 63 leaves room for one, 12 + 52 = 64
  // does not. The five untyped nodes of the 63 row must not count, or it would be refused.
  const Case cases[] = {
      {"a user with 9 devices", Where::User, 9, 0, 0, true},
      {"a user with 10 devices", Where::User, 10, 0, 0, false},
      {"a user under a PABX interface with 6", Where::UserUnderPabx, 6, 0, 0, true},
      {"a user under a PABX interface with 7", Where::UserUnderPabx, 7, 0, 0, false},
      {"a receiver side with 9", Where::ReceiverSide, 9, 0, 0, true},
      {"a receiver side with 10", Where::ReceiverSide, 10, 0, 0, false},
      {"a user of a unit with 12, the unit 63", Where::UserInUnit, 12, 51, 5, true},
      {"a user of a unit, the unit 64", Where::UserInUnit, 12, 52, 0, false},
      {"a receiver side in a unit, two levels 9", Where::ReceiverSideInUnit, 0, 8, 0, true},
      {"a receiver side in a unit, two levels 10", Where::ReceiverSideInUnit, 0, 9, 0, false},
      {"a plate without children", Where::Other, 0, 0, 0, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    // Each case starts from an empty tree, so nodes of the previous case cannot add to the counts.
    ClearTree();
    TTreeNode* controller = Add(nullptr, "Garvo");
    TTreeNode* target = nullptr;
    TTreeNode* unit = nullptr;
    switch (each.Target) {
      case Where::User:
        target = User(35, controller);
        break;
      case Where::UserUnderPabx:
        target = User(35, Add(controller, "Haskel"));
        break;
      case Where::ReceiverSide:
        target = Add(User(35, controller), "Kemra.O");
        break;
      case Where::UserInUnit:
        unit = Add(controller, "Kemra.U");
        target = User(35, unit);
        break;
      case Where::ReceiverSideInUnit:
        unit = Add(controller, "Kemra.U");
        // The receiver side is itself a typed node two levels below the unit, so it counts as
        // well: 1 + 8 = 9 still leaves room, 1 + 9 = 10 does not.
        target = Add(User(35, unit), "Kemra.O");
        break;
      case Where::Other:
        target = Add(controller, "PLATEVyr");
        break;
    }
    // Plates and receivers alternate, so the limit is shown to count typed devices of either kind
    // and not receivers alone.
    for (int i = 0; i < each.Children; ++i) Add(target, i % 2 ? "Lustra" : "PLATEVyr");
    if (unit) {
      // The rest of the unit's devices hang under another user, so a count that looked only at the
      // target's own children would accept the full unit.
      TTreeNode* other = User(36, unit);
      for (int i = 0; i < each.InUnit; ++i) Add(other, "Pendor");
      for (int i = 0; i < each.Untyped; ++i) Main().AddNode(other);
    }
    for (const char* member : kMembers) EXPECT_EQ(Accepts(member, target), each.Accepted) << member;
    // The receiver side of a multi-user interface is asked only where the target is a user, since
    // the shared rule covers it for that parent alone.
    if (each.Target == Where::User || each.Target == Where::UserUnderPabx || each.Target == Where::UserInUnit) {
      EXPECT_EQ(Accepts("Kemra.O", target), each.Accepted) << "Kemra.O";
    }
  }
  // Dropped for real where one more fits.
  ClearTree();
  TTreeNode* user = User(35);
  // Ten drops cycle through the four members, so they share one limit; the eleventh is refused
  // whichever member it is.
  for (int i = 0; i < 10; ++i) EXPECT_NE(Drop(kMembers[i % 4], user), nullptr) << i;
  EXPECT_EQ(Drop("Lustra", user), nullptr);
  EXPECT_EQ(Drop("Lustra", nullptr), nullptr) << "top level";
  TTreeNode* controller = Add(nullptr, "Garvo");
  // A controller, a PABX interface and a unit each refuse a receiver placed directly on them,
  // since a user has to stand between. These refusals are silent, as the empty list of message
  // boxes shows.
  for (TTreeNode* target : {controller, Add(controller, "Haskel"), Add(controller, "Kemra.U")})
    EXPECT_EQ(Drop("Brovina", target), nullptr) << target->Text();
  EXPECT_TRUE(TakeBoxes().empty());
}

using CreationTest = ReceiverTest;

TEST_F(CreationTest, AReceiverTakesItsUsersAddressAndItsMembersText) {
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* user = User(35, controller);
  TTreeNode* lustra = Drop("Lustra", user);
  TTreeNode* second = Drop("Lustra", user);
  TTreeNode* pendor = Drop("Pendor", user);
  // Both -3 and 0 stand for a user without a usable address. Each must end up as 0 in the
  // receiver's row, so a negative number is not copied down.
  TTreeNode* brovina = Drop("Brovina", User(-3, controller));
  TTreeNode* unnumbered = Drop("Lustra", User(0, controller));
  ASSERT_TRUE(lustra && second && pendor && brovina && unnumbered);

  EXPECT_EQ(lustra->Text(), "Lustra");
  // The node's text need not equal its class: Pendor shows "Pimlo". Code that needs the class has
  // to read ProgramId, not the text.
  EXPECT_EQ(pendor->Text(), "Pimlo");
  EXPECT_EQ(brovina->Text(), "Brovina");
  EXPECT_EQ(Data(lustra).ProgramId, "Lustra");
  EXPECT_EQ(lustra->ImageIndex(), Main().GetImageIndex("Lustra"));
  EXPECT_EQ(Data(lustra).State, kStateVirtual);
  // A "$" marks a virtual identifier. Two receivers dropped one after the other must still get
  // different ones, because the identifier is what ties a node to its row.
  EXPECT_NE(Id(lustra).find('$'), std::string::npos);
  EXPECT_NE(Id(lustra), Id(second));
  // The three rows belong to the two receivers under user 35 and the one under the unnumbered
  // user.
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Lustra"), "3");

  const std::vector<std::pair<const char*, std::string>> row = {
      {"ImpCodice", "1"}, {"DspNeuronId", Id(lustra)}, {"CfgAddr1", "35"},         {"CfgAddr2", "0"},
      {"CfgAddr3", "0"},  {"CfgCallProgress", "0"},    {"CfgIntercommIndex", "1"},
  };
  for (const auto& [field, value] : row) EXPECT_EQ(Field(lustra, field), value) << field;
  // A user not yet numbered gives no system address.
  EXPECT_EQ(Field(brovina, "CfgAddr1"), "0");
  EXPECT_EQ(Field(unnumbered, "CfgAddr1"), "0");
  // Not loaded yet: the first question gives subnet and node 0.
  EXPECT_EQ(Data(lustra).AddressLoaded, -1);
  // Asking for the subnet is what triggers the load, so AddressLoaded has to be checked before
  // this line and Node after it.
  EXPECT_EQ(Get(lustra, kMetaSubnet), "0");
  EXPECT_EQ(Data(lustra).Node, 0);
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(CreationTest, IntercomNumbersCountTheSameModelInTreeOrder) {
  // Under users that share a parent: 1, 2, 3 ... across the users; the
  // eleventh gets none; another model counts apart.
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* users[4] = {User(11, controller), User(12, controller), User(13, controller),
                         User(14, controller)};
  std::vector<std::string> numbers;
  // Dividing by 3 puts drops 0 to 2 under the first user, 3 to 5 under the second, 6 to 8 under
  // the third, and 9 and 10 under the fourth. The numbers run on from user to user, and the
  // eleventh Lustra gets 0 because calls end at 10.
  for (int i = 0; i < 11; ++i) numbers.push_back(Field(Drop("Lustra", users[i / 3]), "CfgIntercommIndex"));
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "0"}));
  // The first user already holds three Lustra receivers, yet the first Pendor starts at 1.
  EXPECT_EQ(Field(Drop("Pendor", users[0]), "CfgIntercommIndex"), "1");

  // Under a receiver side: its own receivers, from 1 to 10.
  TTreeNode* side = Drop("Kemra.O", User(20, controller));
  ASSERT_NE(side, nullptr);
  // A receiver side holds at most ten devices and there are ten intercom numbers, so here the
  // placement rule refuses the eleventh before a receiver without a number could arise.
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(Field(Drop("Brovina", side), "CfgIntercommIndex"), std::to_string(i));
  EXPECT_EQ(Drop("Brovina", side), nullptr) << "the eleventh does not fit";
}

TEST_F(CreationTest, OldraNamesItsNodesAfterTheReceiverTypeAndTakesTheDroppedId) {
  TTreeNode* user = User(35);
  // One library serves all these classes. The text depends on the class dropped, and ProgramId
  // keeps that class, so a Quendo stays distinguishable from an Oldra although both have their
  // rows in the Oldra table.
  const std::vector<std::pair<const char*, const char*>> names = {
      {"Quendo", "Arvane receiver"}, {"Solkana", "Solk Ana / Dreva receiver"}, {"Dreva", "Dreva receiver"},
      {"Tervin", "Tervin"},          {"Orsel", "Orsel/01 receiver"},           {"Oldra", "OldraA"},
  };
  for (const auto& [classId, text] : names) {
    TTreeNode* node = Drop(classId, user);
    ASSERT_NE(node, nullptr) << classId;
    EXPECT_EQ(node->Text(), text);
    EXPECT_EQ(Data(node).ProgramId, classId);
  }

  const std::string real = "04A1B7C3D9E2";
  // With a real identifier in the drop, the node starts as identified instead of virtual, and its
  // row is written under that identifier from the beginning.
  TTreeNode* collected = Drop("Wimbo", User(36), &real);
  ASSERT_NE(collected, nullptr);
  EXPECT_EQ(Id(collected), real);
  EXPECT_EQ(Data(collected).State, kStateIdentified);
  EXPECT_EQ(Field(collected, "DspNeuronId"), real);
  EXPECT_EQ(Field(collected, "CfgAddr1"), "36");

  // A row left behind by a removed device is taken over and reset; an
  // identifier a live node holds is refused and its row left alone.
  harness.Execute(
      "INSERT INTO Oldra (ImpCodice, DspNeuronId, CfgAddr1, CfgAddr2) VALUES (1, '0A0A0A0A0A0A', 7, 8)");
  const std::string left = "0A0A0A0A0A0A";
  TraceCapture trace;
  // No node holds this identifier, only a leftover row with addresses 7 and 8. The drop succeeds
  // with a trace line and no message box, keeps a single row, and overwrites the old values with
  // 37 from the new user and 0.
  TTreeNode* taken = Drop("Tervin", User(37), &left);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(trace.Count("Oldra: ID fisico duplicato0A0A0A0A0A0A"), 1);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Oldra WHERE DspNeuronId = :id", {left}), "1");
  EXPECT_EQ(Field(taken, "CfgAddr1"), "37");
  EXPECT_EQ(Field(taken, "CfgAddr2"), "0");
  EXPECT_TRUE(TakeBoxes().empty());

  // Here a live node holds the identifier, so the user gets a message box and no node is made. The
  // existing row must still say 36; a 38 would mean it had been overwritten before the refusal.
  EXPECT_EQ(Drop("Quendo", User(38), &real), nullptr);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"ID fisico duplicato: " + real});
  EXPECT_EQ(Field(collected, "CfgAddr1"), "36");
  // The other members make a virtual identifier whatever the drop carries.
  TTreeNode* lustra = Drop("Lustra", User(39), &real);
  ASSERT_NE(lustra, nullptr);
  EXPECT_NE(Id(lustra).find('$'), std::string::npos);
}

using ReportTest = ReceiverTest;

TEST_F(ReportTest, TheDetailedBandAddsSixLines) {
  TTreeNode* user = User(35);
  TTreeNode* node = Drop("Lustra", user);
  ASSERT_NE(node, nullptr);
  SetField(node, "CfgIntercommIndex", "3");
  int indent = 12;
  std::string title;
  std::string body;
  // The record only points at the three locals, so the handler's results appear in them and they
  // must outlive both posts.
  TNodePrintRecord print{&indent, &title, &body};
  Post(node, evNodePrint, &print);
  // The starting value of 12 is replaced, not added to: the indent comes from the node's depth
  // alone, 8 for each level plus 10.
  EXPECT_EQ(indent, node->Level() * 8 + 10);
  EXPECT_EQ(title, "Lustra");
  // A virtual identifier is printed as "--", so the made-up value never reaches paper.
  EXPECT_EQ(body, "N/S o codice Id: --");

  Set(node, kMetaPhysicalId, "04A1B7C3D9E2");
  Post(node, evNodePrintDetail, &print);
  // The body is written afresh, since the "--" line of the first post is gone. Calls 2 and 3 and
  // the forwarding hold 0 and print as empty text, whereas the external call prints as a word
  // because CfgAddr1 holds an address.
  EXPECT_EQ(body,
            "N/S o codice Id: 04A1B7C3D9E2"
            "\n\rIndirizzo di sistema: 35"
            "\n\rChiamata esterna: Chiamata"
            "\n\rChiamata intercomunicante: 3"
            "\n\rChiamata 2: "
            "\n\rChiamata 3: "
            "\n\rInoltro chiamata a: ");
}

using RenumberingTest = ReceiverTest;

TEST_F(RenumberingTest, CallsFollowTheMapAndTheSystemAddressItsUser) {
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* user = User(35, controller);
  TTreeNode* node = Drop("Pendor", user);
  TTreeNode* sideUser = User(50, controller);
  TTreeNode* underSide = Drop("Lustra", Drop("Kemra.O", sideUser));
  TTreeNode* noExternal = Drop("Brovina", user);
  ASSERT_TRUE(node && underSide && noExternal);
  SetField(node, "CfgAddr2", "12");
  SetField(node, "CfgAddr3", "13");
  SetField(node, "CfgCallProgress", "0");
  // -9999 is the off mark for a receiver without external call. It must survive the renumbering
  // even though its user moves from 35 to 40.
  SetField(noExternal, "CfgAddr1", "-9999");
  SetField(noExternal, "CfgCallProgress", "13");
  // All three start in step, so a modified state afterwards can only come from the renumbering.
  for (TTreeNode* each : {node, underSide, noExternal}) Data(each).State = kStateInStep;
  // The users take their new addresses before the event is posted, because the receivers read
  // CfgAddr1 from the user while handling it; the map has no entry for 35.
  Renumber(user, 40);
  Renumber(sideUser, -1);  // released: no address

  // The map turns old call addresses into new ones, with -1 for an address that was released.
  // CfgAddr2 goes from 12 to 20 and CfgAddr3 from 13 to -1, while a 0 is no key and stays 0.
  const TRenumberingMap map = {{12, 20}, {13, -1}};
  TRenumberingDoneRecord done{&map};
  for (TTreeNode* each : {node, underSide, noExternal}) Post(each, evRenumberingDone, &done);
  EXPECT_EQ(Field(node, "CfgAddr1"), "40");
  EXPECT_EQ(Field(node, "CfgAddr2"), "20");
  EXPECT_EQ(Field(node, "CfgAddr3"), "-1");
  EXPECT_EQ(Field(node, "CfgCallProgress"), "0");
  EXPECT_EQ(Data(node).State, kStateModified);
  // Under a receiver side the user above it gives the address: one that has
  // none gives 0, never the off mark.
  EXPECT_EQ(Field(underSide, "CfgAddr1"), "0");
  EXPECT_EQ(Field(noExternal, "CfgAddr1"), "-9999");
  // The off mark protects only the system address. The forwarding is still mapped, so its 13
  // becomes -1.
  EXPECT_EQ(Field(noExternal, "CfgCallProgress"), "-1");

  // Nothing to change: the state stays.
  Data(node).State = kStateInStep;
  // After the first pass the row holds 40, 20 and -1. None of these is a key of the map and 40
  // already matches the user, so posting the same record again changes nothing.
  Post(node, evRenumberingDone, &done);
  EXPECT_EQ(Data(node).State, kStateInStep);
  Renumber(sideUser, 51);
  Post(underSide, evRenumberingDone, &done);
  EXPECT_EQ(Field(underSide, "CfgAddr1"), "51");
  EXPECT_TRUE(TakeBoxes().empty());

  harness.Execute("DELETE FROM Lustra");
  // With its row deleted the receiver cannot be renumbered. The operator is told in a message box
  // that names the identifier and the plant.
  Post(underSide, evRenumberingDone, &done);
  EXPECT_EQ(TakeBoxes(),
            std::vector<std::string>{"Dispositivo '" + Id(underSide) + "' non trovato nell'impianto 1"});
}

}  // namespace
}  // namespace receiver_test
