// The call modules of group C and the door-open module in the plant tree:
// creation under users, the identifier checks, the variables and data
// sheet, the printout band and the renumbering.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/datasheet/DeviceData.h"
#include "tests/plugins/CallModulesC/CallModuleFixture.h"

namespace callmodules_test {
namespace {

using CreationTest = CallModuleTest;

// Every member goes through the same creation: the parent user's address is copied into CfgAddr
// and a virtual identifier is assigned, even when the drop brings an identifier of its own.
TEST_F(CreationTest, AModuleTakesItsParentsAddressAndAVirtualIdentifier) {
  TTreeNode* controller = Controller();
  const std::string carried = "04A1B7C3D9E2";
  for (const char* member : kMembers) {
    TTreeNode* node = Drop(member, User(12, controller), &carried);
    ASSERT_NE(node, nullptr) << member;
    EXPECT_EQ(node->Text(), member);
    EXPECT_EQ(Data(node).ProgramId, member);
    EXPECT_EQ(Data(node).State, kStateVirtual);
    // Virtual identifiers contain a '$', which the carried hexadecimal one does not, so finding it
    // proves that a new identifier was made.
    EXPECT_NE(Id(node).find('$'), std::string::npos) << "the drop's identifier is not taken";
    EXPECT_EQ(Field(node, "ImpCodice"), "1");
    EXPECT_EQ(Field(node, "DspNeuronId"), Id(node));
    EXPECT_EQ(Field(node, "CfgAddr"), "12");
    // The address is loaded on demand: AddressLoaded stays at -1 until the first question about
    // it. These three checks depend on their order, because asking for the subnet is what turns
    // the mark into 0.
    EXPECT_EQ(Data(node).AddressLoaded, -1);
    EXPECT_EQ(Get(node, kMetaSubnet), "0");
    EXPECT_EQ(Data(node).AddressLoaded, 0);
    EXPECT_EQ(Get(node, kMetaNetworkType), "Zq");
  }
  TTreeNode* gostel = Drop("Gostel", User(13, controller));
  ASSERT_NE(gostel, nullptr);
  // The door open time starts at 2 without anything in the drop asking for it.
  EXPECT_EQ(Field(gostel, "CfgDoorOpenTime"), "2");

  // A user not yet numbered (no address, or a negative one) gives 0.
  TTreeNode* unnumbered = User(0, controller);
  // The neighbour's address is emptied after creation, which gives the case of no address at all,
  // apart from the negative one of the released user.
  Renumber(unnumbered, "");
  TTreeNode* released = User(-1, controller);
  EXPECT_EQ(Field(Drop("Marlo", unnumbered), "CfgAddr"), "0");
  EXPECT_EQ(Field(Drop("Brovo", released), "CfgAddr"), "0");

  // Only under a user.
  EXPECT_EQ(Drop("Brovo", controller), nullptr);
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(CreationTest, NoModuleIsMadeWithoutAnIdentifierAndNoneTakesALiveOne) {
  TTreeNode* user = User(12);
  TTreeNode* marlo = Drop("Marlo", user);
  TTreeNode* brovo = Drop("Brovo", user);
  ASSERT_TRUE(marlo && brovo);
  // Brovo gets a real identifier first, so that the later rename of Marlo collides with one in
  // use.
  Set(brovo, kMetaPhysicalId, "04A1B7C3D9E2");
  // Earlier prompts are cleared, so the box checked below belongs to the refused rename alone.
  harness.Prompter().ClearRecord();

  // Renaming to an identifier another node holds is refused.
  EXPECT_FALSE(Set(marlo, Tr("S/N or Id code"), "04A1B7C3D9E2"));
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{Tr("ERROR:\nS/N or Id code duplicated!")});
  // The refusal leaves both sides as they were: Marlo keeps its virtual identifier and Brovo's row
  // still holds the real one.
  EXPECT_NE(Id(marlo).find('$'), std::string::npos);
  EXPECT_EQ(Field(brovo, "DspNeuronId"), "04A1B7C3D9E2");

  // Virtual identifiers used up: no node without an identifier.
  Data(marlo).PhysicalId = "000001$99999";
  // The child count is taken before the drop. A failed creation must leave neither a node in the
  // tree nor a row in the table, and both are checked.
  const std::size_t children = user->Count();
  EXPECT_EQ(Drop("Gostel", user), nullptr);
  EXPECT_EQ(user->Count(), children);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Gostel"), "0");
}

using VariablesTest = CallModuleTest;

// One field, CfgAddr, is reached by different captions: "System Address" on Marlo and "Call 1" on
// Gostel.
TEST_F(VariablesTest, TheSystemAddressAndTheDoorOpenTimeAreBoundToTheRow) {
  TTreeNode* marlo = Drop("Marlo", User(12));
  TTreeNode* gostel = Drop("Gostel", User(14));
  ASSERT_TRUE(marlo && gostel);
  EXPECT_EQ(Get(marlo, Tr("System Address")), "12");
  EXPECT_EQ(Get(marlo, kMetaActiveAddressVyrList), "12");
  EXPECT_EQ(Get(gostel, Tr("Call 1")), "14");
  EXPECT_EQ(Get(gostel, Tr("Door open time (s)")), "2");
  EXPECT_EQ(Get(marlo, kMetaRequiredAddresses), "0");
  // The address is listed as one the module calls, yet the module reports none as its own, so this
  // answer is empty while the active list holds 12.
  EXPECT_EQ(Get(marlo, kMetaAddressVyr), "");

  // Captions match in the current language only; each accepted write
  // modifies the node.
  Data(marlo).State = kStateInStep;
  // Writing 0 is accepted and marks the node modified, but 0 names no user, so the active list
  // becomes empty.
  EXPECT_TRUE(Set(marlo, Tr("System Address"), "0"));
  EXPECT_EQ(Data(marlo).State, kStateModified);
  EXPECT_EQ(Get(marlo, kMetaActiveAddressVyrList), "");
  EXPECT_TRUE(Set(gostel, Tr("Call 1"), "21"));
  EXPECT_TRUE(Set(gostel, Tr("Door open time (s)"), "300"));
  EXPECT_EQ(Field(gostel, "CfgAddr"), "21");
  EXPECT_EQ(Field(gostel, "CfgDoorOpenTime"), "300");
  {
    TraceCapture trace;
    EXPECT_FALSE(Set(marlo, "Call 1", "5"));
    // This is the untranslated form of the caption that was accepted above; with the Italian
    // catalogue loaded it is unknown for writing and for reading.
    EXPECT_FALSE(Set(marlo, "System Address", "5"));
    EXPECT_EQ(Get(marlo, "System Address"), "");
    EXPECT_EQ(trace.Count("MarloErrore: SetData: variabile 'Call 1' sconosciuta."), 1);
    EXPECT_EQ(trace.Count("MarloErrore: GetData: variabile 'System Address' sconosciuta"), 1);
  }
  harness.Execute("DELETE FROM Marlo");
  // Without a row the reads answer with empty text instead of the last known values.
  EXPECT_EQ(Get(marlo, Tr("System Address")), "");
  EXPECT_EQ(Get(marlo, kMetaActiveAddressVyrList), "");
}

TEST_F(VariablesTest, TheSheetShowsTheAddressAndTheDoorOpenTimeOnly) {
  TTreeNode* brovo = Drop("Brovo", User(12));
  TTreeNode* gostel = Drop("Gostel", User(14));
  ASSERT_TRUE(brovo && gostel);
  using Row = std::tuple<std::string, std::string, std::string, std::string, int, int>;
  // The columns are name, type, key, value, access and maximum length. The address row is keyed by
  // CfgAddr, and its caption here is the system address, although the variable is also reached as
  // "Call 1".
  const std::vector<Row> rows = {
      {"Descrizione", "CH", "$$Description", "Gostel", 0, 16},
      {"N/S o codice Id", "U:Gostel", "$$PhysicalId", Id(gostel), 0, 12},
      {"Indirizzo di sistema", "IT", "CfgAddr", "14", 2, 0},
      {"Tempo apriporta (s)", "IT:1:255", "CfgDoorOpenTime", "2", 0, 3},
  };
  Post(gostel, evNodeCustomizeBegin);
  TDeviceData* sheet = Main().GetDeviceData(gostel);
  ASSERT_EQ(sheet->Count(), 4);
  for (int i = 0; i < 4; ++i) {
    const TDeviceVariable& row = *sheet->GetVariable(i);
    EXPECT_EQ(Row(row.Name, row.Type, row.Key, row.Value, row.Access, row.MaxLength), rows[i]) << i;
  }
  Post(gostel, evNodeCustomizeEnd);

  harness.Shell().Login = lmDebug;
  Post(brovo, evNodeCustomizeBegin);
  sheet = Main().GetDeviceData(brovo);
  // Brovo has no door open time, so its ordinary rows are three. The debug login adds 16 more,
  // from index 3 to index 18, which makes 19.
  ASSERT_EQ(sheet->Count(), 19);
  EXPECT_EQ(sheet->GetVariable(1)->Type, "U:Brovo");
  EXPECT_EQ(sheet->GetVariable(2)->Key, "CfgAddr");
  EXPECT_EQ(sheet->GetVariable(3)->Name, "$$PhysicalId");
  EXPECT_EQ(sheet->GetVariable(18)->Name, "$$AVLines");
  Post(brovo, evNodeCustomizeEnd);

  harness.Execute("DELETE FROM Brovo");
  // With the row gone the begin event reports that the table cannot be opened.
  Post(brovo, evNodeCustomizeBegin);
  EXPECT_EQ(TakeBoxes(),
            std::vector<std::string>{"Impossibile aprire la tabella " + Main().GetDataTableName("Brovo")});
}

using ReportTest = CallModuleTest;

TEST_F(ReportTest, TheDetailedBandAddsTheSystemAddress) {
  TTreeNode* node = Drop("Gostel", User(35));
  ASSERT_NE(node, nullptr);
  int indent = 0;
  std::string title;
  std::string body;
  // The record holds pointers to the three locals, so the results of each event are read from them
  // directly and they must outlive both posts.
  TNodePrintRecord print{&indent, &title, &body};
  Post(node, evNodePrint, &print);
  // The indent grows by 8 for each tree level on top of a base of 10, so it is computed from the
  // node and not fixed.
  EXPECT_EQ(indent, node->Level() * 8 + 10);
  EXPECT_EQ(title, "Gostel");
  EXPECT_EQ(body, "N/S o codice Id: --");

  Set(node, kMetaPhysicalId, "04A1B7C3D9E2");
  Post(node, evNodePrintDetail, &print);
  // The second event replaces the body instead of appending to it. The identifier is real by now
  // and is printed in place of "--".
  EXPECT_EQ(body, "N/S o codice Id: 04A1B7C3D9E2\n\rIndirizzo di sistema: 35");
}

using RenumberingTest = CallModuleTest;

// The module reads the new address from its parent user, not from the renumbering map, which stays
// empty throughout.
TEST_F(RenumberingTest, TheSystemAddressFollowsTheParent) {
  TTreeNode* user = User(35);
  TTreeNode* marlo = Drop("Marlo", user);
  TTreeNode* gostel = Drop("Gostel", user);
  ASSERT_TRUE(marlo && gostel);
  for (TTreeNode* each : {marlo, gostel}) Data(each).State = kStateInStep;
  TRenumberingMap map;
  TRenumberingDoneRecord done{&map};

  // Unchanged: the state stays.
  Post(marlo, evRenumberingDone, &done);
  EXPECT_EQ(Data(marlo).State, kStateInStep);

  Renumber(user, "40");
  for (TTreeNode* each : {marlo, gostel}) {
    Post(each, evRenumberingDone, &done);
    EXPECT_EQ(Field(each, "CfgAddr"), "40");
    EXPECT_EQ(Data(each).State, kStateModified);
  }
  // Only the address is rewritten; the other value in the same row survives.
  EXPECT_EQ(Field(gostel, "CfgDoorOpenTime"), "2");

  // A released user gives 0, never its negative mark.
  Renumber(user, "-1");
  Post(marlo, evRenumberingDone, &done);
  EXPECT_EQ(Field(marlo, "CfgAddr"), "0");
  // The boxes are checked before the row is deleted, so the one expected at the end can only come
  // from the last event.
  EXPECT_TRUE(TakeBoxes().empty());

  harness.Execute("DELETE FROM Marlo");
  // A missing row is reported with the module's identifier and the plant number, whereas the PABX
  // interface stays silent in the same case.
  Post(marlo, evRenumberingDone, &done);
  EXPECT_EQ(TakeBoxes(),
            std::vector<std::string>{"Dispositivo '" + Id(marlo) + "' non trovato nell'impianto 1"});
}

}  // namespace
}  // namespace callmodules_test
