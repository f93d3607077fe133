// A receiver's variables and data sheet: the external call and the system
// address, the active address list, the second names of captions, the
// intercom call heard by the multi-user interface above, the unknown names
// of each member, and the sheet's rows.
#include <string>
#include <tuple>
#include <vector>

#include "tests/plugins/receivers/ReceiverFixture.h"

namespace receiver_test {
namespace {

using VariablesTest = ReceiverTest;

TEST_F(VariablesTest, TheExternalCallHoldsOrDropsTheSystemAddress) {
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* user = User(35, controller);
  TTreeNode* node = Drop("Lustra", user);
  ASSERT_NE(node, nullptr);
  const std::string address = Tr("System Address");
  const std::string external = Tr("External call");
  SetField(node, "CfgAddr3", "40");
  // The list holds the addresses in use: 35 from CfgAddr1 and 40 from CfgAddr3. CfgAddr2 is 0 and
  // leaves no gap.
  EXPECT_EQ(Get(node, kMetaActiveAddressVyrList), "35,40");
  EXPECT_EQ(Get(node, external), "1");

  ASSERT_TRUE(Set(node, external, "0"));
  // Switching the external call off is stored as -9999 in CfgAddr1. Readers of the address get 0
  // instead of the mark, and the active list drops the entry.
  EXPECT_EQ(Field(node, "CfgAddr1"), "-9999");
  EXPECT_EQ(Get(node, address), "0");
  EXPECT_EQ(Get(node, "Chiamata 1"), "0");
  EXPECT_EQ(Get(node, external), "0");
  EXPECT_EQ(Get(node, kMetaActiveAddressVyrList), "40");
  Data(node).State = kStateInStep;
  // While the call is off, a new address is accepted but not stored, so the mark stays and 77 is
  // lost. The set still counts as a change, and the node goes from in step to modified.
  EXPECT_TRUE(Set(node, address, "77"));
  EXPECT_EQ(Field(node, "CfgAddr1"), "-9999");
  EXPECT_EQ(Data(node).State, kStateModified);

  ASSERT_TRUE(Set(node, external, "1"));
  // Switching on again takes the address from the user above, 35, and not the 77 offered
  // meanwhile.
  EXPECT_EQ(Field(node, "CfgAddr1"), "35");
  // "Chiamata 1" is a second name for the system address. With the call on, the address may be set
  // by hand to something other than the user's own, here 36 against 35.
  EXPECT_TRUE(Set(node, "Chiamata 1", "36"));
  EXPECT_EQ(Get(node, address), "36");

  // Under a receiver side the side's user gives the address; a user not yet
  // numbered gives 0, never the off mark.
  TTreeNode* sideUser = User(50, controller);
  TTreeNode* underSide = Drop("Pendor", Drop("Kemra.O", sideUser));
  ASSERT_NE(underSide, nullptr);
  // Creation had already filled in the address. Switching off first wipes it, so the 50 below must
  // have been looked up again through the receiver side.
  ASSERT_TRUE(Set(underSide, external, "0"));
  ASSERT_TRUE(Set(underSide, external, "1"));
  EXPECT_EQ(Field(underSide, "CfgAddr1"), "50");
  Renumber(sideUser, -2);
  // The call is already on, yet setting it to 1 again reads the user's address anew; -2 is not a
  // usable address and becomes 0.
  ASSERT_TRUE(Set(underSide, external, "1"));
  EXPECT_EQ(Field(underSide, "CfgAddr1"), "0");

  harness.Execute("DELETE FROM Pendor");
  Data(underSide).State = kStateInStep;
  // Without a row the set fails, and a failed set must not mark the node as modified.
  EXPECT_FALSE(Set(underSide, external, "1"));
  EXPECT_EQ(Data(underSide).State, kStateInStep);
}

TEST_F(VariablesTest, SecondNamesAndTheMetaAnswers) {
  TTreeNode* node = Drop("Brovina", User(35));
  ASSERT_NE(node, nullptr);
  // The empty answers are as much part of the contract as the others. The description and the
  // state are read before anything is set, so they show the values given at creation.
  const std::vector<std::pair<std::string, std::string>> answers = {
      {kMetaIsPhysical, "TRUE"},     {kMetaClassId, "Brovina"},
      {kMetaNetworkType, "Zq"},      {kMetaIsSequenced, ""},
      {kMetaIsMultipable, "TRUE"},   {kMetaMultipleCopiesPrompt, "Quante copie ?"},
      {kMetaRequiredAddresses, "0"}, {kMetaAddressVyr, ""},
      {kMetaOwnAddresses, ""},       {kMetaAVLines, ""},
      {kMetaDescription, "Brovina"}, {kMetaState, "V"},
  };
  for (const auto& [name, value] : answers) EXPECT_EQ(Get(node, name), value) << name;
  EXPECT_TRUE(Set(node, "Sottorete LON", "3"));
  // Text that is no number is accepted for the node and reads back as 0, so a successful set does
  // not prove that the value was usable.
  EXPECT_TRUE(Set(node, kMetaNode, "x"));
  EXPECT_EQ(Get(node, kMetaSubnet), "3");
  EXPECT_EQ(Get(node, kMetaNode), "0");
  EXPECT_TRUE(Set(node, "Descrizione", "Flat 4"));
  EXPECT_EQ(node->Text(), "Flat 4");
  // Each caption is tied to its column: the value is set by caption, then read both from the row
  // and by caption, so a caption bound to the wrong column shows up.
  for (const auto& [caption, field] :
       std::vector<std::pair<std::string, std::string>>{{"Chiamata 2", "CfgAddr2"},
                                                        {"Chiamata 3", "CfgAddr3"},
                                                        {"Inoltro chiamata a", "CfgCallProgress"}}) {
    EXPECT_TRUE(Set(node, caption, "41"));
    EXPECT_EQ(Field(node, field), "41");
    EXPECT_EQ(Get(node, caption), "41");
  }
  // English captions are not the names in Italian.
  EXPECT_FALSE(Set(node, "Call 2", "1"));
}

// A new identifier that another device of the tree holds is refused, so
// that the other device's row keeps its own.
TEST_F(VariablesTest, AnIdentifierHeldByAnotherDeviceIsRefused) {
  TTreeNode* user = User(35);
  TTreeNode* first = Drop("Lustra", user);
  TTreeNode* second = Drop("Lustra", user);
  ASSERT_TRUE(first && second);
  // The identifier is first set through its caption and then offered to the second receiver
  // through the meta name, so both names lead to the same variable.
  ASSERT_TRUE(Set(first, Tr("S/N or Id code"), "04A1B7C3D9E2"));
  EXPECT_TRUE(TakeBoxes().empty());
  const std::string before = Id(second);
  EXPECT_FALSE(Set(second, kMetaPhysicalId, "04A1B7C3D9E2"));
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{Tr("ERROR:\nS/N or Id code duplicated!")});
  // The refusal leaves the second node's own identifier alone, and the count below shows that its
  // row was not moved to the taken one either.
  EXPECT_EQ(Id(second), before);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Lustra WHERE DspNeuronId = '04A1B7C3D9E2'"), "1");
  // Its own identifier again is no change of owner.
  EXPECT_TRUE(Set(first, kMetaPhysicalId, "04A1B7C3D9E2"));
}

TEST_F(VariablesTest, UnknownNamesAreTracedWithTheMembersWord) {
  TTreeNode* user = User(35);
  for (const char* member : {"Lustra", "Pendor", "Brovina", "Tervin"}) {
    TTreeNode* node = Drop(member, user);
    ASSERT_NE(node, nullptr);
    // Tervin is a type of Oldra's library, so its errors carry the library's word and not the
    // class of the node.
    const std::string word = std::string(member) == "Tervin" ? "Oldra" : member;
    // The capture is opened anew for each member, so the counts start from zero. The failed set
    // must also leave the node in step.
    TraceCapture trace;
    EXPECT_EQ(Get(node, "Colore"), "");
    Data(node).State = kStateInStep;
    EXPECT_FALSE(Set(node, "Colore", "rosso"));
    EXPECT_EQ(Data(node).State, kStateInStep);
    EXPECT_EQ(trace.Count(word + "Errore: GetData: variabile 'Colore' sconosciuta"), 1) << member;
    EXPECT_EQ(trace.Count(word + "Errore: SetData: variabile 'Colore' sconosciuta"), 1) << member;
  }
}

TEST_F(VariablesTest, AChangedIntercomCallReachesTheInterfaceAbove) {
  TTreeNode* controller = Add(nullptr, "Garvo");
  // The unit is dropped and not just added, because only a drop writes the row whose intercom
  // columns are read below.
  TTreeNode* unit = Drop("Kemra.U", controller);
  ASSERT_NE(unit, nullptr);
  TTreeNode* node = Drop("Lustra", User(35, unit));
  ASSERT_NE(node, nullptr);
  Data(unit).State = kStateInStep;
  ASSERT_TRUE(Set(node, Tr("Intercom call"), "4"));
  EXPECT_EQ(Field(node, "CfgIntercommIndex"), "4");
  // The call number picks the column: 4 lands in CfgIntercomm04 and CfgIntercomm01 stays 0. The
  // unit was put in step first, so its modified state comes from the receiver's change.
  EXPECT_EQ(Field(unit, "CfgIntercomm04"), "4");
  EXPECT_EQ(Field(unit, "CfgIntercomm01"), "0");
  EXPECT_EQ(Data(unit).State, kStateModified);
}

TEST_F(VariablesTest, TheSheetHasEightRowsAndSixteenMoreInTheDebugLogin) {
  TTreeNode* lustra = Drop("Lustra", User(35));
  TTreeNode* tervin = Drop("Tervin", User(36));
  ASSERT_TRUE(lustra && tervin);
  Post(lustra, evNodeCustomizeBegin);
  TDeviceData* sheet = Main().GetDeviceData(lustra);
  ASSERT_EQ(sheet->Count(), 8);
  using Row = std::tuple<std::string, std::string, std::string, std::string, int, int>;
  // A row gives name, type, key, value, access and greatest length. Most keys are a column or a
  // meta name, but the external call uses its own caption, since it has no column and is worked
  // out from CfgAddr1. The forwarding also accepts a Dronik as its target, unlike calls 2 and 3.
  const std::vector<Row> rows = {
      {"Descrizione", "CH", "$$Description", "Lustra", 0, 16},
      {"N/S o codice Id", "U:Lustra", "$$PhysicalId", Id(lustra), 0, 12},
      {"Indirizzo di sistema", "IT", "CfgAddr1", "35", 2, 0},
      {"Chiamata esterna", "P:Nessuna=0,Chiamata=1", "Chiamata esterna", "1", 0, 0},
      {"Chiamata 2", "C:*,USER,$$AddressVyr", "CfgAddr2", "0", 0, 5},
      {"Chiamata 3", "C:*,USER,$$AddressVyr", "CfgAddr3", "0", 0, 5},
      {"Inoltro chiamata a", "C:*,USER;Dronik,$$AddressVyr", "CfgCallProgress", "0", 0, 5},
      {"Chiamata intercomunicante", "P:Nessuna=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,9=9,10=10",
       "CfgIntercommIndex", "1", 0, 2},
  };
  for (int i = 0; i < 8; ++i) {
    const TDeviceVariable& row = *sheet->GetVariable(i);
    EXPECT_EQ(Row(row.Name, row.Type, row.Key, row.Value, row.Access, row.MaxLength), rows[i]) << i;
  }
  Post(lustra, evNodeCustomizeEnd);

  // The login is changed before the next sheet is begun, because the rows are put in while it is
  // being built. The 16 extra rows follow the usual 8, at positions 8 to 23.
  harness.Shell().Login = lmDebug;
  Post(tervin, evNodeCustomizeBegin);
  sheet = Main().GetDeviceData(tervin);
  ASSERT_EQ(sheet->Count(), 24);
  EXPECT_EQ(sheet->GetVariable(1)->Type, "U:Tervin");
  EXPECT_EQ(sheet->GetVariable(8)->Name, "$$PhysicalId");
  EXPECT_EQ(sheet->GetVariable(23)->Name, "$$AVLines");
  Post(tervin, evNodeCustomizeEnd);

  // Emptying the table takes away Tervin's row, and beginning the sheet then reports that the
  // table cannot be opened. The message names Oldra's table, where Tervin keeps its data.
  harness.Execute("DELETE FROM Oldra");
  Post(tervin, evNodeCustomizeBegin);
  EXPECT_EQ(TakeBoxes(),
            std::vector<std::string>{"Impossibile aprire la tabella " + Main().GetDataTableName("Oldra")});
}

}  // namespace
}  // namespace receiver_test
