// The call modules in the plant tree: where they may go, what creation writes
// for each member, their variables and data sheets, the printout and the
// renumbering.
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/plugins/CallModulesB/CallModuleFixture.h"

namespace callmodule_test {
namespace {

// The trace capture is built before the harness because the banners are traced while the harness
// loads the libraries; in the other order they would be missed. Haskel is named by hand since
// kMembers holds just the six call modules.
TEST(CallModulePlugins, LoadWithTheirBanners) {
  TraceCapture trace;
  THostHarness harness(CallModuleHarnessOptions());
  ASSERT_TRUE(harness.Ready());
  for (const char* member : {"Pilder", "Wendro", "Brovel", "Zolmer", "Ruskan", "Feldra", "Haskel"}) {
    ASSERT_NE(harness.Registry().Find(member)->Interface, nullptr) << member;
    // Pilder's library is registered for three types, Pilder, Mirsa and Solk, and must still
    // announce itself once, so a start repeated per type would fail here.
    EXPECT_EQ(trace.Count("DLL" + std::string(member) + " loaded"), 1) << member;
  }
}

using CallModuleCreation = CallModuleTest;

// The drops go under the user with address 12, the number expected in each new row. The receiver
// side under user 14 is asked just for acceptance, and the block controller must refuse a module
// placed directly under it.
TEST_F(CallModuleCreation, EveryMemberGoesUnderAUserAndTakesItsAddress) {
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* user = User(12, controller);
  TTreeNode* side = Add(User(14, controller), "Kemra.O");
  for (const char* member : kMembers) {
    SCOPED_TRACE(member);
    EXPECT_TRUE(Accepts(member, user));
    EXPECT_TRUE(Accepts(member, side));
    EXPECT_FALSE(Accepts(member, controller));
    // The offered identifier holds no '$', so a '$' found in the node's identifier afterwards
    // shows that creation gave it another one.
    const std::string dropped = "04A1B7C3D9E2";
    TTreeNode* node = Drop(member, user, &dropped);
    ASSERT_NE(node, nullptr);
    // Drop passes "dragged " and the class as the text, so the bare member name shows that
    // creation replaced it.
    EXPECT_EQ(node->Text(), member);
    EXPECT_EQ(Data(node).ProgramId, member);
    EXPECT_EQ(Data(node).State, kStateVirtual);
    EXPECT_NE(Id(node).find('$'), std::string::npos) << "the drop's identifier is not taken";
    // Pilder, Wendro and Brovel start with call progress 0. Zolmer, Ruskan and Feldra, which do
    // not show the field, get the user's address instead, the same 12 as CfgAddr1.
    const std::string progress = ShowsCallProgress(member) ? "0" : "12";
    const std::vector<std::pair<const char*, std::string>> row = {
        {"ImpCodice", "1"}, {"DspNeuronId", Id(node)}, {"CfgAddr1", "12"},
        {"CfgAddr2", "0"},  {"CfgAddr3", "0"},         {"CfgCallProgress", progress},
    };
    for (const auto& [field, value] : row) EXPECT_EQ(Field(node, field), value) << field;
    // Not loaded yet: the first question gives subnet and node 0.
    EXPECT_EQ(Data(node).AddressLoaded, -1);
    // This question is itself what takes AddressLoaded from -1 to 0, so the check for -1 has to
    // stand before it.
    EXPECT_EQ(Get(node, kMetaSubnet), "0");
    EXPECT_EQ(Data(node).AddressLoaded, 0);
  }
  // A full user takes no more.
  ClearTree();
  // ClearTree has freed the earlier nodes, so controller, user and side must not be used from here
  // on. User(13) builds a new top node and block controller for itself.
  TTreeNode* full = User(13);
  // The limit of ten counts modules of mixed types together: i % 6 gives the six members once,
  // then Pilder, Wendro, Brovel and Zolmer again. The eleventh, a Wendro, is refused.
  for (int i = 0; i < 10; ++i) EXPECT_NE(Drop(kMembers[i % 6], full), nullptr) << i;
  EXPECT_EQ(Drop("Wendro", full), nullptr);
  // A full user refuses silently: the drop returns null and no message box is shown.
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(CallModuleCreation, PilderNamesItsClassesAndUnnumberedParentsGiveNoAddress) {
  TTreeNode* user = User(12);
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"Pilder", "Pilder"}, {"Mirsa", "Velda basic"}, {"Solk", "Solk receiver"}};
  for (const auto& [classId, text] : texts) {
    TTreeNode* node = Drop(classId, user);
    ASSERT_NE(node, nullptr) << classId;
    EXPECT_EQ(node->Text(), text);
    EXPECT_EQ(Data(node).ProgramId, classId);
  }
  // One row for each of the three drops: Mirsa and Solk have no table of their own and are stored
  // in Pilder's.
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Pilder"), "3");
  // A parent not yet numbered (negative) or without a number gives 0, and so
  // does the call progress that follows it.
  for (int address : {-3, 0}) {
    // Zolmer is used because its call progress copies the user's address. A Pilder would hold 0
    // there under any user and prove nothing.
    TTreeNode* zolmer = Drop("Zolmer", User(address));
    ASSERT_NE(zolmer, nullptr) << testing::PrintToString(TakeBoxes());
    EXPECT_EQ(Field(zolmer, "CfgAddr1"), "0") << address;
    EXPECT_EQ(Field(zolmer, "CfgCallProgress"), "0") << address;
  }
}

using CallModuleVariables = CallModuleTest;

TEST_F(CallModuleVariables, CaptionsReadAndWriteTheirFields) {
  // Each User(12) call makes its own block controller and user, so the two modules have different
  // parents with the same address.
  TTreeNode* wendro = Drop("Wendro", User(12));
  TTreeNode* zolmer = Drop("Zolmer", User(12));
  ASSERT_TRUE(wendro && zolmer);
  const std::vector<std::pair<std::string, std::string>> answers = {
      {kMetaIsPhysical, "TRUE"},     {kMetaClassId, "Wendro"},
      {kMetaNetworkType, "Zq"},      {kMetaIsSequenced, ""},
      {kMetaIsMultipable, "TRUE"},   {kMetaMultipleCopiesPrompt, "Quante copie ?"},
      {kMetaRequiredAddresses, "0"}, {kMetaAddressVyr, ""},
      {kMetaOwnAddresses, ""},       {kMetaAVLines, ""},
      {kMetaDescription, "Wendro"},  {kMetaState, "V"},
  };
  for (const auto& [name, value] : answers) EXPECT_EQ(Get(wendro, name), value) << name;

  SetField(wendro, "CfgAddr3", "15");
  // Zero fields are left out and equal ones are not merged: Wendro holds 12, 0, 15 and progress 0,
  // which gives "12,15", while Zolmer holds 12, 0, 0 and progress 12, which gives "12,12".
  EXPECT_EQ(Get(wendro, kMetaActiveAddressVyrList), "12,15");
  EXPECT_EQ(Get(zolmer, kMetaActiveAddressVyrList), "12,12");

  for (const auto& [caption, field] :
       std::vector<std::pair<std::string, std::string>>{{"Indirizzo di sistema", "CfgAddr1"},
                                                        {"Chiamata 1", "CfgAddr1"},
                                                        {"Chiamata 2", "CfgAddr2"},
                                                        {"Chiamata 3", "CfgAddr3"},
                                                        {"Inoltro chiamata a", "CfgCallProgress"}}) {
    // The state is put back before each write so that every caption has to set it to modified by
    // itself. "Chiamata 1" names the same field as "Indirizzo di sistema", so it writes 41 over 41
    // and still counts as a change.
    Data(zolmer).State = kStateInStep;
    EXPECT_TRUE(Set(zolmer, caption, "41")) << caption;
    EXPECT_EQ(Field(zolmer, field), "41") << caption;
    EXPECT_EQ(Get(zolmer, caption), "41") << caption;
    EXPECT_EQ(Data(zolmer).State, kStateModified) << caption;
  }
  EXPECT_TRUE(Set(zolmer, kMetaSubnet, "7"));
  EXPECT_EQ(Get(zolmer, kMetaSubnet), "7");
  EXPECT_TRUE(Set(zolmer, "Descrizione", "Flat 4"));
  EXPECT_EQ(zolmer->Text(), "Flat 4");
}

TEST_F(CallModuleVariables, UnknownNamesAreTracedWithTheMembersWord) {
  TTreeNode* user = User(35);
  for (const char* member : {"Pilder", "Wendro", "Brovel", "Zolmer", "Ruskan", "Feldra", "Solk"}) {
    TTreeNode* node = Drop(member, user);
    ASSERT_NE(node, nullptr);
    // Solk is served by Pilder's library, so its errors carry Pilder's word and not the class of
    // the node.
    const std::string word = std::string(member) == "Solk" ? "Pilder" : member;
    TraceCapture trace;
    // An English caption is no name in Italian.
    EXPECT_EQ(Get(node, "Call 2"), "");
    // A known state is set first, so that the refused write can be seen to leave it alone.
    Data(node).State = kStateInStep;
    EXPECT_FALSE(Set(node, "Colore", "rosso"));
    EXPECT_EQ(Data(node).State, kStateInStep);
    EXPECT_EQ(trace.Count(word + "Errore: GetData: variabile 'Call 2' sconosciuta"), 1) << member;
    EXPECT_EQ(trace.Count(word + "Errore: SetData: variabile 'Colore' sconosciuta"), 1) << member;
  }
}

// A new identifier that another device of the tree holds is refused, so
// that the other device's row keeps its own.
TEST_F(CallModuleVariables, AnIdentifierHeldByAnotherDeviceIsRefused) {
  TTreeNode* user = User(35);
  TTreeNode* first = Drop("Brovel", user);
  TTreeNode* second = Drop("Brovel", user);
  ASSERT_TRUE(first && second);
  // The first device is set through the translated caption and the second through the meta name;
  // both lead to the same identifier, and the duplicate check has to hold for either.
  ASSERT_TRUE(Set(first, Tr("S/N or Id code"), "04A1B7C3D9E2"));
  EXPECT_EQ(Data(first).State, kStateIdentified);
  EXPECT_TRUE(TakeBoxes().empty());
  const std::string before = Id(second);
  EXPECT_FALSE(Set(second, kMetaPhysicalId, "04A1B7C3D9E2"));
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{Tr("ERROR:\nS/N or Id code duplicated!")});
  EXPECT_EQ(Id(second), before);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Brovel WHERE DspNeuronId = '04A1B7C3D9E2'"), "1");
}

TEST_F(CallModuleVariables, TheSheetShowsTheCallProgressOnlyWhereTheMemberHasIt) {
  TTreeNode* mirsa = Drop("Mirsa", User(35));
  TTreeNode* ruskan = Drop("Ruskan", User(36));
  ASSERT_TRUE(mirsa && ruskan);
  SetField(mirsa, "CfgAddr2", "40");
  using Row = std::tuple<std::string, std::string, std::string, std::string, int, int>;
  // Name, type, key, value, access and maximum length, in the order the comparison below reads
  // them from the sheet. The type of the identifier row carries the node's own class, Mirsa,
  // although its table is Pilder's.
  const std::vector<Row> rows = {
      {"Descrizione", "CH", "$$Description", "Velda basic", 0, 16},
      {"N/S o codice Id", "U:Mirsa", "$$PhysicalId", Id(mirsa), 0, 12},
      {"Indirizzo di sistema", "IT", "CfgAddr", "35", 2, 0},
      {"Chiamata 2", "C:*,USER,$$AddressVyr", "CfgAddr2", "40", 0, 0},
      {"Chiamata 3", "C:*,USER,$$AddressVyr", "CfgAddr3", "0", 0, 0},
      {"Inoltro chiamata a", "C:*,USER;Dronik,$$AddressVyr", "CfgCallProgress", "0", 0, 0},
  };
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug login" : "design login");
    harness.Shell().Login = debug ? lmDebug : lmDesign;
    Post(mirsa, evNodeCustomizeBegin);
    TDeviceData* sheet = Main().GetDeviceData(mirsa);
    // A debug login appends 16 rows after the ordinary ones, 6 + 16 = 22, and leaves the first six
    // as they are. The assertion ends the test before a missing row could be dereferenced.
    ASSERT_EQ(sheet->Count(), debug ? 22 : 6);
    for (int i = 0; i < 6; ++i) {
      const TDeviceVariable& row = *sheet->GetVariable(i);
      EXPECT_EQ(Row(row.Name, row.Type, row.Key, row.Value, row.Access, row.MaxLength), rows[i]) << i;
    }
    if (debug) {
      EXPECT_EQ(sheet->GetVariable(6)->Name, "$$PhysicalId");
      EXPECT_EQ(sheet->GetVariable(6)->Key, "");
      EXPECT_EQ(sheet->GetVariable(21)->Name, "$$AVLines");
      EXPECT_EQ(sheet->GetVariable(21)->Access, 5);
    }
    Post(mirsa, evNodeCustomizeEnd);
    Post(ruskan, evNodeCustomizeBegin);
    sheet = Main().GetDeviceData(ruskan);
    // Ruskan has no call progress row, so its counts are one lower, 5 and 21, and "Chiamata 3" at
    // index 4 is its last ordinary row.
    EXPECT_EQ(sheet->Count(), debug ? 21 : 5);
    EXPECT_EQ(sheet->GetVariable(1)->Type, "U:Ruskan");
    EXPECT_EQ(sheet->GetVariable(4)->Name, "Chiamata 3");
    Post(ruskan, evNodeCustomizeEnd);
  }
  // Without its row the sheet does not open; Pilder names its own table.
  harness.Execute("DELETE FROM Pilder");
  Post(mirsa, evNodeCustomizeBegin);
  EXPECT_EQ(TakeBoxes(),
            std::vector<std::string>{"Impossibile aprire la tabella " + Main().GetDataTableName("Pilder")});
}

using CallModuleReport = CallModuleTest;

TEST_F(CallModuleReport, TheDetailedBandNamesTheCalledUsers) {
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* user = User(12, controller);
  TTreeNode* called = User(40, controller);
  called->SetText("Rossi");
  TTreeNode* brovel = Drop("Brovel", user);
  TTreeNode* feldra = Drop("Feldra", user);
  ASSERT_TRUE(brovel && feldra);
  // Address 40 belongs to a user of the tree and prints as that user's text, "Rossi"; 77 belongs
  // to nobody and prints as the number itself.
  SetField(brovel, "CfgAddr2", "40");
  SetField(brovel, "CfgAddr3", "-1");
  SetField(brovel, "CfgCallProgress", "77");
  // Until a real identifier is set, the printout shows "--" in place of the one made at creation.
  EXPECT_EQ(Print(brovel, evNodePrint), "Brovel|34|N/S o codice Id: --");
  // A released call (-1) reads as calling nobody.
  EXPECT_EQ(Print(brovel, evNodePrintDetail),
            "Brovel|34|N/S o codice Id: --\n\rIndirizzo di sistema: 12\n\rChiamata 2: Rossi"
            "\n\rChiamata 3: None\n\rInoltro chiamata a: 77");
  ASSERT_TRUE(Set(feldra, kMetaPhysicalId, "04A1B7C3D9E2"));
  // Feldra's calls are still the 0 written at creation and print as blank, unlike the released -1,
  // and the call progress line is absent for this member.
  EXPECT_EQ(Print(feldra, evNodePrintDetail),
            "Feldra|34|N/S o codice Id: 04A1B7C3D9E2\n\rIndirizzo di sistema: 12\n\rChiamata 2: "
            "\n\rChiamata 3: ");
}

using CallModuleRenumbering = CallModuleTest;

TEST_F(CallModuleRenumbering, TheSystemAddressFollowsTheParentAndTheCallsTheMap) {
  TTreeNode* user = User(12);
  TTreeNode* node = Drop("Pilder", user);
  ASSERT_NE(node, nullptr);
  SetField(node, "CfgAddr2", "40");
  SetField(node, "CfgAddr3", "41");
  SetField(node, "CfgCallProgress", "50");
  Data(node).State = kStateInStep;
  // Nothing moves: the row is as it was and so is the state.
  RenumberingDone(node, {{0, 5}, {13, 14}});
  // The row holds 12, 40, 41 and 50, none of them a key of the map, and the user still has address
  // 12, so nothing is rewritten.
  EXPECT_EQ(Data(node).State, kStateInStep);
  EXPECT_EQ(Field(node, "CfgAddr1"), "12");

  // The user is renumbered first because the system address is taken from the parent, while the
  // calls are looked up in the map.
  Renumber(user, 20);
  RenumberingDone(node, {{40, 44}, {41, -1}, {12, 20}});
  // 40 becomes 44 and 41 is released to -1; 50 has no entry in the map and stays.
  const std::vector<std::pair<const char*, std::string>> row = {
      {"CfgAddr1", "20"}, {"CfgAddr2", "44"}, {"CfgAddr3", "-1"}, {"CfgCallProgress", "50"}};
  for (const auto& [field, value] : row) EXPECT_EQ(Field(node, field), value) << field;
  EXPECT_EQ(Data(node).State, kStateModified);
  // A parent no longer numbered gives no system address.
  Renumber(user, -1);
  RenumberingDone(node, {});
  // The map was empty, so this 0 comes from the parent's -1. A negative parent address is stored
  // as 0, whereas a released call keeps its -1.
  EXPECT_EQ(Field(node, "CfgAddr1"), "0");

  harness.Execute("DELETE FROM Pilder");
  // With the row gone, renumbering reports the device by the identifier its node still holds.
  RenumberingDone(node, {});
  EXPECT_EQ(TakeBoxes(),
            std::vector<std::string>{"Dispositivo '" + Id(node) + "' non trovato nell'impianto 1"});
}

}  // namespace
}  // namespace callmodule_test
