// The PABX interface in the plant tree: its placement among the users, its
// creation and announcement as a user, its variables and data sheet, its
// addresses kept in step with its children, the renumbering and removed
// users, and its printout.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/plugins/CallModulesB/CallModuleFixture.h"

namespace callmodule_test {
namespace {

using HaskelInterface = CallModuleTest;

// Each case builds a tree holding the given numbers of users and interfaces, then asks whether one
// more interface may be added. The limit depends on what stands above the USERS node: 64 directly
// below a block controller, 100 below a plate controller, 10 in a multi-user unit.
TEST_F(HaskelInterface, GoesAmongUsersWithinTheLimitOfItsGroup) {
  enum class Above { Nothing, PlateController, MultiUserUnit };
  struct Case {
    const char* What;
    Above Over;
    int Users;
    int Interfaces;
    bool Accepted;
  };
  // Users and Interfaces are the nodes already present, without the one asked for. So 60 + 3 = 63
  // still leaves room for the 64th, while 61 + 3 = 64 does not. Both kinds are mixed in most cases
  // because they share one limit.
  const Case cases[] = {
      {"63 users and interfaces", Above::Nothing, 60, 3, true},
      {"64 users and interfaces", Above::Nothing, 61, 3, false},
      {"99 below a plate controller", Above::PlateController, 99, 0, true},
      {"100 below a plate controller", Above::PlateController, 98, 2, false},
      {"9 in a multi-user unit", Above::MultiUserUnit, 8, 1, true},
      {"10 in a multi-user unit", Above::MultiUserUnit, 10, 0, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    // The previous case's nodes must go first, so that each count starts from an empty tree.
    ClearTree();
    TTreeNode* top = Add(nullptr, "Garvo");
    if (each.Over == Above::PlateController) top = Add(top, "Simbra");
    if (each.Over == Above::MultiUserUnit) top = Add(top, "Kemra.U");
    TTreeNode* users = Add(top, "USERS");
    for (int i = 0; i < each.Users; ++i) Add(users, "USER", 100 + i);
    for (int i = 0; i < each.Interfaces; ++i) Add(users, "Haskel");
    // Other children do not count.
    for (int i = 0; i < 5; ++i) Add(users, "Dronik");
    // The five Dronik children bring the first case to 68 nodes, over 64, so its acceptance shows
    // that they are left out of the count.
    EXPECT_EQ(Accepts("Haskel", users), each.Accepted);
  }
  ClearTree();
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* user = User(12, controller);
  // A user or a block controller refuses the interface as a direct child, but a receiver side
  // below that same user takes it.
  EXPECT_FALSE(Accepts("Haskel", user));
  EXPECT_FALSE(Accepts("Haskel", controller));
  EXPECT_TRUE(Accepts("Haskel", Add(user, "Kemra.O")));
  // No interface at or above a receiver side.
  TTreeNode* pabx = Add(Add(controller, "USERS"), "Haskel");
  EXPECT_FALSE(Accepts("Haskel", Add(User(13, pabx), "Kemra.O")));
}

// The name is built from the block controller's number and the place among the users. Here the
// second controller and two users already present give "2.3". The first controller is there only
// to make the block number differ from 1.
TEST_F(HaskelInterface, IsNamedAfterItsBlockAndPlaceAndAnnouncedAsAUser) {
  Add(nullptr, "Garvo");
  TTreeNode* second = Add(nullptr, "Garvo");
  TTreeNode* users = Add(second, "USERS");
  User(11, users);
  User(12, users);
  harness.Shell().Login = lmDebug;
  TTreeNode* pabx = nullptr;
  {
    TraceCapture trace;
    pabx = Drop("Haskel", users);
    ASSERT_NE(pabx, nullptr);
    // The event carries the class USER rather than Haskel, so listeners treat the interface as a
    // user. Its address is 0:0 because no address has been assigned yet.
    EXPECT_GE(trace.Count("Event: evNodeAdded Class='USER' Node='Haskel 2.3' Address Vyr: 0:0"), 1);
  }
  EXPECT_EQ(pabx->Text(), "Haskel 2.3");
  EXPECT_EQ(Data(pabx).State, kStateVirtual);
  // A new row holds the text 0 in all four address fields, so later comparisons meet a number and
  // not an empty value.
  for (const char* field : {"CfgPabxAddrA", "CfgPabxAddrAuxA", "CfgPabxAddrB", "CfgCallProgress"})
    EXPECT_EQ(Field(pabx, field), "0") << field;
  EXPECT_EQ(Field(pabx, "DspNeuronId"), Id(pabx));
  // Without a block controller above it the first number is 0.
  TTreeNode* alone = Drop("Haskel", Add(nullptr, "USERS"));
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->Text(), "Haskel 0.1");
}

TEST_F(HaskelInterface, VariablesAndSheet) {
  TTreeNode* pabx = Drop("Haskel", Add(Add(nullptr, "Garvo"), "USERS"));
  ASSERT_NE(pabx, nullptr);
  const std::vector<std::pair<std::string, std::string>> answers = {
      {kMetaIsSequenced, "TRUE"},      {kMetaMultipleCopiesPrompt, ""}, {kMetaOwnAddresses, "0:0"},
      {kMetaAddressVyr, "0"},          {kMetaNetworkType, "Zq"},        {kMetaRequiredAddresses, "0"},
      {kMetaActiveAddressVyrList, ""},
  };
  for (const auto& [name, value] : answers) EXPECT_EQ(Get(pabx, name), value) << name;
  // "Call 2" and "Call 3" write the aux and the second address.
  ASSERT_TRUE(Set(pabx, "Chiamata 2", "0"));
  ASSERT_TRUE(Set(pabx, "Chiamata 3", "12"));
  ASSERT_TRUE(Set(pabx, "Indirizzo di sistema", "11"));
  ASSERT_TRUE(Set(pabx, "Inoltro chiamata a", "30"));
  EXPECT_EQ(Field(pabx, "CfgPabxAddrB"), "12");
  // The list takes the fields in the order A, aux, B, call progress and skips those that are 0.
  // The aux address was just set to 0, so three entries remain.
  EXPECT_EQ(Get(pabx, kMetaActiveAddressVyrList), "11,12,30");
  ASSERT_TRUE(Set(pabx, "Indirizzo ausiliario centralino", "5"));
  // With the aux address at 5 the entry appears in second place: the list keeps the field order
  // and is not sorted by number.
  EXPECT_EQ(Get(pabx, kMetaActiveAddressVyrList), "11,5,12,30");
  // "Chiamata 3" and this caption reach the same field, CfgPabxAddrB, so a value written through
  // one is read through the other.
  EXPECT_EQ(Get(pabx, "Secondo indirizzo centralino"), "12");
  EXPECT_EQ(Data(pabx).State, kStateVirtual);

  using Row = std::tuple<std::string, std::string, std::string, std::string, int, int>;
  const std::vector<Row> rows = {
      {"Descrizione", "CH", "$$Description", "Haskel 1.1", 0, 16},
      {"N/S o codice Id", "U:Haskel", "$$PhysicalId", Id(pabx), 0, 12},
      {"Indirizzo di sistema", "C:*,USER,$$AddressVyr", "CfgPabxAddrA", "11", 2, 5},
      {"Secondo indirizzo centralino", "C:*,USER,$$AddressVyr", "CfgPabxAddrB", "12", 2, 5},
      {"Inoltro chiamata a", "C:*,USER;Dronik,$$AddressVyr", "CfgCallProgress", "30", 0, 5},
  };
  Post(pabx, evNodeCustomizeBegin);
  TDeviceData* sheet = Main().GetDeviceData(pabx);
  // An ordinary login gets no row for the aux address, even though it holds 5 at this point.
  ASSERT_EQ(sheet->Count(), 5);
  for (int i = 0; i < 5; ++i) {
    const TDeviceVariable& row = *sheet->GetVariable(i);
    EXPECT_EQ(Row(row.Name, row.Type, row.Key, row.Value, row.Access, row.MaxLength), rows[i]) << i;
  }
  Post(pabx, evNodeCustomizeEnd);
  // The login mode is changed between two customizations, as the rows are chosen when the sheet is
  // built. The debug sheet grows from 5 to 22 rows and ends with the aux address.
  harness.Shell().Login = lmDebug;
  Post(pabx, evNodeCustomizeBegin);
  // The sheet is asked for again after the new begin event; the pointer from the closed
  // customization is not reused.
  sheet = Main().GetDeviceData(pabx);
  ASSERT_EQ(sheet->Count(), 22);
  const TDeviceVariable& aux = *sheet->GetVariable(21);
  EXPECT_EQ(Row(aux.Name, aux.Type, aux.Key, aux.Value, aux.Access, aux.MaxLength),
            Row("Indirizzo ausiliario centralino", "C:*,USER,$$AddressVyr", "CfgPabxAddrAuxA", "5", 0, 5));
  Post(pabx, evNodeCustomizeEnd);
}

// Two sources feed the fields: the first child gives CfgPabxAddrA and the second CfgPabxAddrB,
// while the call progress and aux addresses are looked up in the map of old and new addresses.
TEST_F(HaskelInterface, RenumberingTakesTheFirstTwoChildrenAndFollowsTheMap) {
  TTreeNode* pabx = Drop("Haskel", Add(Add(nullptr, "Garvo"), "USERS"));
  ASSERT_NE(pabx, nullptr);
  TTreeNode* first = User(11, pabx);
  User(12, pabx);
  SetField(pabx, "CfgCallProgress", "40");
  SetField(pabx, "CfgPabxAddrAuxA", "40");
  // The state is put in step before the event, so that a change to modified can only come from the
  // renumbering.
  Data(pabx).State = kStateInStep;
  RenumberingDone(pabx, {{40, 44}});
  EXPECT_EQ(Field(pabx, "CfgPabxAddrA"), "11");
  EXPECT_EQ(Field(pabx, "CfgPabxAddrB"), "12");
  // The aux call address follows its user like every stored call.
  EXPECT_EQ(Field(pabx, "CfgCallProgress") + " " + Field(pabx, "CfgPabxAddrAuxA"), "44 44");
  EXPECT_EQ(Data(pabx).State, kStateModified);
  // Nothing changes: the state stays.
  Data(pabx).State = kStateInStep;
  // The fields hold 44 by now, so a map entry for 40 matches nothing and the children still give
  // 11 and 12.
  RenumberingDone(pabx, {{40, 41}});
  EXPECT_EQ(Data(pabx).State, kStateInStep);
  // A mapped value of -1 is stored as it is, unlike a child's negative address, which becomes 0.
  RenumberingDone(pabx, {{44, -1}});
  EXPECT_EQ(Field(pabx, "CfgCallProgress") + " " + Field(pabx, "CfgPabxAddrAuxA"), "-1 -1");

  // One child: the second address stays; an unnumbered child gives 0.
  Main().DeleteNode(first->GetNextSibling());
  // Written after the deletion, because removing a user can clear the references to its address.
  // The next event then starts from a known 12.
  SetField(pabx, "CfgPabxAddrB", "12");
  Renumber(first, -2);
  RenumberingDone(pabx, {});
  EXPECT_EQ(Field(pabx, "CfgPabxAddrA"), "0");
  EXPECT_EQ(Field(pabx, "CfgPabxAddrB"), "12");
  // It still follows its user through the map.
  RenumberingDone(pabx, {{12, 13}});
  EXPECT_EQ(Field(pabx, "CfgPabxAddrB"), "13");
  Main().DeleteNode(first);
  SetField(pabx, "CfgPabxAddrA", "11");
  // With no children left both addresses become 0. This differs from the case of one child, where
  // the second address is kept; the 11 written just before makes the reset of the first one
  // visible.
  RenumberingDone(pabx, {});
  EXPECT_EQ(Field(pabx, "CfgPabxAddrA"), "0");
  EXPECT_EQ(Field(pabx, "CfgPabxAddrB"), "0");
  // Without its row nothing is said.
  harness.Execute("DELETE FROM Haskel");
  RenumberingDone(pabx, {});
  EXPECT_TRUE(TakeBoxes().empty());
}

// A removed user drops the references to its address; one without an
// address (0, or negative: not numbered) names nothing, even where the
// interface holds no address or a released one.
TEST_F(HaskelInterface, ARemovedUserDropsItsReferences) {
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* users = Add(controller, "USERS");
  TTreeNode* pabx = Drop("Haskel", users);
  ASSERT_NE(pabx, nullptr);
  TTreeNode* progress = User(30, users);
  TTreeNode* second = User(31, users);
  TTreeNode* other = User(32, users);
  SetField(pabx, "CfgCallProgress", "30");
  SetField(pabx, "CfgPabxAddrB", "31");
  Data(pabx).State = kStateInStep;
  // No field holds 32, so removing this user must change neither a value nor the state.
  Main().DeleteNode(other);
  EXPECT_EQ(Data(pabx).State, kStateInStep);
  EXPECT_EQ(Field(pabx, "CfgCallProgress"), "30");

  // Only the field equal to the removed address is cleared: 30 becomes 0 and 31 stays.
  Main().DeleteNode(progress);
  EXPECT_EQ(Field(pabx, "CfgCallProgress"), "0");
  EXPECT_EQ(Field(pabx, "CfgPabxAddrB"), "31");
  EXPECT_EQ(Data(pabx).State, kStateModified);
  Data(pabx).State = kStateInStep;
  Main().DeleteNode(second);
  EXPECT_EQ(Field(pabx, "CfgPabxAddrB"), "0");
  EXPECT_EQ(Data(pabx).State, kStateModified);

  // Addresses 0 and -1 in the interface; users without an address removed.
  SetField(pabx, "CfgPabxAddrB", "-1");
  // The interface now holds 0 as call progress and -1 as second address, so a plain comparison
  // would match each removed user. For 0 the state is the telling check, since clearing would
  // write 0 over 0; for -1 the field itself would change as well.
  for (int address : {0, -1}) {
    Data(pabx).State = kStateInStep;
    Main().DeleteNode(User(address, users));
    EXPECT_EQ(Data(pabx).State, kStateInStep) << address;
    EXPECT_EQ(Field(pabx, "CfgCallProgress"), "0");
    EXPECT_EQ(Field(pabx, "CfgPabxAddrB"), "-1");
  }
}

// An address is printed as the name of the user holding it. Here 12 gives "Rossi", 11 has no user
// and stays a number, and the call progress of 0 leaves its line empty.
TEST_F(HaskelInterface, PrintsItsAddressesByTheUsersTheyCall) {
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* users = Add(controller, "USERS");
  TTreeNode* pabx = Drop("Haskel", users);
  ASSERT_NE(pabx, nullptr);
  User(12, users)->SetText("Rossi");
  SetField(pabx, "CfgPabxAddrA", "11");
  SetField(pabx, "CfgPabxAddrB", "12");
  // The plain printout stops at the identifier, where "--" takes the place of a virtual one; the
  // address lines come only with the detailed event.
  EXPECT_EQ(Print(pabx, evNodePrint), "Haskel 1.1|34|N/S o codice Id: --");
  EXPECT_EQ(
      Print(pabx, evNodePrintDetail),
      "Haskel 1.1|34|N/S o codice Id: --\n\rIndirizzo di sistema: 11\n\rSecondo indirizzo centralino: Rossi"
      "\n\rInoltro chiamata a: ");
}

}  // namespace
}  // namespace callmodule_test
