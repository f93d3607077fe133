// The relay module in the plant tree: the event table, where it may be
// dropped, what its creation writes, its variables, its data sheet and the
// checks of an edited sheet, its printout, and what a renumbering changes.
#include <string>
#include <utility>
#include <vector>

#include "tests/plugins/DllFarsel/FarselFixture.h"

namespace farsel_test {
namespace {

// The harness is built by hand here, not through ModuleTest, so that the test controls what exists
// before the library is loaded.
TEST(FarselPlugin, LoadsWithItsBannerAndAnswersOnlyItsCodes) {
  // The capture has to exist before the harness: the banner is traced while the library loads, and
  // a later capture would count 0.
  TraceCapture trace;
  THostHarness harness(ModuleHarnessOptions());
  ASSERT_TRUE(harness.Ready());
  TDeviceInterface* plugin = harness.Registry().Find("Farsel")->Interface;
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(trace.Count("DLLFarsel loaded"), 1);
  // Host, node and record are all null, so the answer must depend on the code alone. Beginning a
  // drag gives 1, and the codes listed below must give 0 without touching the three pointers.
  EXPECT_EQ(plugin->HandleEvent(nullptr, nullptr, evBeginDrag, nullptr), 1);
  for (const int code : {3, 4, 5, 6, 7, 8, 10, 17, 19, 20, 26, 200})
    EXPECT_EQ(plugin->HandleEvent(nullptr, nullptr, static_cast<std::uint8_t>(code), nullptr), 0) << code;
}

TEST_F(ModuleTest, OnlyAnAccessGroupTakesModulesAndAnyNumberOfThem) {
  TTreeNode* access = Access();
  // Five drops under one group show that a module already there does not block the next one.
  for (int i = 0; i < 5; ++i) ASSERT_NE(Drop(access), nullptr) << i;
  TTreeNode* entrance = Main().GetParent(access);
  // The null parent stands for the top level. The cast gives the braced list one element type,
  // which the range loop needs to deduce it.
  for (TTreeNode* parent : {static_cast<TTreeNode*>(nullptr), Plant(), entrance, Add(entrance, "PLATEVyr")})
    EXPECT_EQ(Drop(parent), nullptr) << (parent ? parent->Text() : "top level");
  // A refusal because of the wrong parent is silent: the user gets no message box.
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ModuleTest, CreationNamesTheModuleByItsPlaceAndWritesTheDefaults) {
  // One usable time, one empty and one that is no number: the row below must hold 5 for relay 1
  // and fall back to 1 for relays 2 and 3.
  Main().WriteIniString("Relay1Time", "5");
  Main().WriteIniString("Relay2Time", "");
  Main().WriteIniString("Relay3Time", "x");
  TTreeNode* access = Access();
  TTreeNode* first = Drop(access);
  TTreeNode* second = Drop(access);
  // Outside the main entrance: the second block controller's access group.
  Add(Plant(), "Garvo");
  // A second Garvo is added, so this access group belongs to block controller 2. The module's text
  // becomes "Farsel 2.3": 2 for the place, where the main entrance gives 0, and 3 because the
  // count after the dot runs on across the plant.
  TTreeNode* other = Drop(Add(Add(Plant(), "Garvo"), "ACCESS"));
  // The settings are cleared before the row is read. CfgRelayTime1 must still be 5, so the times
  // are copied into the row at creation and not looked up later.
  for (const char* key : {"Relay1Time", "Relay2Time", "Relay3Time"}) Main().WriteIniString(key, "");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(first->Text(), "Farsel 0.1");
  EXPECT_EQ(second->Text(), "Farsel 0.2");
  EXPECT_EQ(other->Text(), "Farsel 2.3");
  // "V" is the state of a module whose row is new; one that takes over an existing row starts with
  // "I", as the next test shows.
  EXPECT_EQ(Data(first).State, "V");
  EXPECT_EQ(first->ImageIndex(), Main().GetImageIndex("Farsel"));

  // CfgSubnet and CfgNode are compared with the node's record because their numbers are given out
  // at the drop; the test fixes that row and node agree, not which pair is chosen.
  const std::vector<std::pair<const char*, std::string>> row = {
      {"ImpCodice", "1"},
      {"DspNeuronId", Id(first)},
      {"CfgSubnet", std::to_string(Data(first).Subnet)},
      {"CfgNode", std::to_string(Data(first).Node)},
      {"CfgAddr", "0"},
      {"CfgRelayTime1", "5"},
      {"CfgRelayTime2", "1"},
      {"CfgRelayTime3", "1"},
      {"CfgAuxRelay1", "0"},
      {"CfgAuxRelay2", "2"},
      {"CfgAuxRelay3", "1"},
      {"CfgRelayAddr1", "0"},
      {"CfgRelayAddr3", "0"},
      {"CfgAuxRelay1UserFirst", "1"},
      {"CfgAuxRelay3UserLast", "9999"},
      {"CfgRelayEntry1", "True"},
      {"CfgRelayEntry3", "True"},
      {"Software", ""},
  };
  for (const auto& [field, value] : row) EXPECT_EQ(Field(first, field), value) << field;
  // Subnet and node are folded into one number, so the check fails when both parts are equal and
  // passes when just one of them differs.
  EXPECT_NE(Data(first).Subnet * 1000 + Data(first).Node, Data(second).Subnet * 1000 + Data(second).Node);
  // The part after the colon is 0 as long as no address has been given to the module. Once one is
  // given it reads 1, even for address 0.
  EXPECT_EQ(Get(first, kMetaOwnAddresses), "0:0");
  EXPECT_EQ(Get(first, kMetaAddressVyr), "0");
  // The module's own address and its three lock addresses are all 0 here, and zeros are left out
  // of the list.
  EXPECT_EQ(Get(first, kMetaActiveAddressVyrList), "");
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ModuleTest, ARowLeftByAnIdentifierIsTakenOverAndALiveOneRefused) {
  const std::string id = "0A1B2C3D4E5F";
  // The row is planted without a node, and its values differ from the defaults, so each field
  // shows whether it was kept or reset.
  harness.Execute(
      "INSERT INTO Farsel (ImpCodice, DspNeuronId, CfgAddr, CfgSubnet, CfgNode, CfgRelayTime1, CfgAuxRelay2,"
      " CfgRelayAddr2, CfgRelayEntry2) VALUES (1, :id, 77, 9, 99, 9, 9, 30, 0)",
      {id});
  TraceCapture trace;
  TTreeNode* access = Access();
  TTreeNode* module = Drop(access, &id);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Data(module).State, "I");
  // Taking over the row is reported in the trace; the message box is kept for the refusal further
  // down.
  EXPECT_EQ(trace.Count("Farsel: Duplicated phisical ID" + id), 1);
  // The count stays at 1: the old row is reused, not joined by a second one with the same
  // identifier.
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Farsel WHERE DspNeuronId = :id", {id}), "1");
  // Of the old values the address 77 survives. Relay time 9, aux button 9, lock 30 and the
  // disabled input go back to the defaults 1, 2, 0 and True.
  for (const auto& [field, value] :
       std::vector<std::pair<const char*, std::string>>{{"CfgAddr", "77"},
                                                        {"CfgRelayTime1", "1"},
                                                        {"CfgAuxRelay2", "2"},
                                                        {"CfgRelayAddr2", "0"},
                                                        {"CfgRelayEntry2", "True"}})
    EXPECT_EQ(Field(module, field), value) << field;
  // The LON pair is given out anew as well, so the node number 99 of the old row must be gone.
  EXPECT_NE(Field(module, "CfgNode"), "99");
  EXPECT_EQ(Get(module, kMetaOwnAddresses), "77:1");

  // A second module with the identifier of the first would share its row.
  EXPECT_EQ(Drop(access, &id), nullptr);
  // The live node makes the difference: with the same identifier the earlier drop succeeded,
  // because no node in the tree was using the row.
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Duplicated phisical ID: " + id});
}

TEST_F(ModuleTest, ACreationWhoseRowCannotBeWrittenLeavesNoNodeAndSaysWhy) {
  TTreeNode* access = Access();
  // The trigger makes the database refuse each insert while the table stays readable, so the rows
  // can still be counted afterwards.
  harness.Execute(
      "CREATE TRIGGER FarselFull BEFORE INSERT ON Farsel BEGIN SELECT RAISE(ABORT, 'database or disk is "
      "full'); "
      "END");
  Drop(access);
  // The tree itself is asked, since a node left behind without a row is what must not happen.
  EXPECT_EQ(Main().GetFirstChild(access), nullptr);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Farsel"), "0");
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Searching backwards from position 0 is a test for a prefix. The text goes on after the bracket
  // with a part that is not fixed here; the database's own reason is looked for separately.
  EXPECT_EQ(boxes[0].rfind("The device was not added: its row cannot be written.\nFarsel 0.1 (", 0), 0u)
      << boxes[0];
  EXPECT_NE(boxes[0].find("database or disk is full"), std::string::npos) << boxes[0];

  // With the row writable again the same drop makes the module.
  harness.Execute("DROP TRIGGER FarselFull");
  // The failed attempt must leave nothing behind that would stop this one.
  ASSERT_NE(Drop(access), nullptr);
  EXPECT_NE(Main().GetFirstChild(access), nullptr);
}

TEST_F(ModuleTest, VariablesReadAndWriteTheRowAndTheNode) {
  TTreeNode* module = Drop(Access());
  ASSERT_NE(module, nullptr);
  // Starting from the in-step state makes the "M" below the result of the Set call and not a
  // leftover from creation.
  Data(module).State = kStateInStep;
  ASSERT_TRUE(Set(module, "Relay 1 timing", "5"));
  EXPECT_EQ(Field(module, "CfgRelayTime1"), "5");
  EXPECT_EQ(Get(module, "Relay 1 timing"), "5");
  EXPECT_EQ(Data(module).State, "M");
  // These captions reach four kinds of field: aux button, lock address, range end and input
  // switch. The spelling must match the sheet exactly, with "Relay 3" in one caption and "Relay3"
  // in another.
  for (const auto& [caption, value] :
       std::vector<std::pair<const char*, const char*>>{{"Relay 3 aux button", "12"},
                                                        {"Relay 2 door lock select", "30"},
                                                        {"Relay3 aux button:last number", "250"},
                                                        {"Relay2 activation by Input 2", "False"}}) {
    ASSERT_TRUE(Set(module, caption, value)) << caption;
    EXPECT_EQ(Get(module, caption), value) << caption;
  }
  // The row is changed directly in the database, so the list has to be built from the row: 12 is
  // the module's own address, 30 the lock of relay 2 set above, and the zero locks of relays 1 and
  // 3 drop out.
  harness.Execute("UPDATE Farsel SET CfgAddr = 12");
  EXPECT_EQ(Get(module, kMetaActiveAddressVyrList), "12,30");

  // The system address changes the node only; the row keeps its own.
  ASSERT_TRUE(Set(module, "System Address", "0"));
  // Address 0 counts as a given address once it has been set, so the own addresses read "0:1" and
  // not "0:0" as after creation.
  EXPECT_EQ(Data(module).AddressLoaded, 1);
  EXPECT_EQ(Get(module, kMetaOwnAddresses), "0:1");
  EXPECT_EQ(Field(module, "CfgAddr"), "12");
  // This form sets the address and the flag behind the colon in one call.
  ASSERT_TRUE(Set(module, kMetaOwnAddresses, "40:1"));
  EXPECT_EQ(Get(module, kMetaAddressVyr), "40");
  ASSERT_TRUE(Set(module, kMetaSW, "FARSEL01"));
  EXPECT_EQ(Get(module, kMetaSW), "FARSEL01");

  // The LON pair is kept in the row, so it survives a reload.
  ASSERT_TRUE(Set(module, "LON Subnet", "7"));
  ASSERT_TRUE(Set(module, kMetaNode, "21"));
  // With the flag at -1 the values must be loaded again, so 7 and 21 can come back only if Set
  // stored them in the row.
  Data(module).AddressLoaded = -1;
  EXPECT_EQ(Get(module, kMetaSubnet), "7");
  EXPECT_EQ(Get(module, kMetaNode), "21");

  TraceCapture trace;
  // Relay 4 does not exist. Reading it gives an empty text, writing it gives false, and each call
  // leaves one trace line of its own.
  EXPECT_EQ(Get(module, "Relay 4 timing"), "");
  EXPECT_FALSE(Set(module, "Relay 4 timing", "1"));
  EXPECT_EQ(trace.Count("FarselErrore: GetData: variabile 'Relay 4 timing' sconosciuta"), 1);
  EXPECT_EQ(trace.Count("FarselErrore: SetData: variabile 'Relay 4 timing' sconosciuta"), 1);
}

TEST_F(ModuleTest, CaptionsAreKnownOnlyInTheCurrentLanguage) {
  TTreeNode* module = Drop(Access());
  ASSERT_NE(module, nullptr);
  // The language changes after the module was made, so captions have to be matched at the time of
  // the call, not fixed at creation.
  UseItalian();
  TraceCapture trace;
  EXPECT_EQ(Get(module, "Relay 1 timing"), "");
  EXPECT_EQ(trace.Count("FarselErrore: GetData: variabile 'Relay 1 timing' sconosciuta"), 1);
  // The same field answers under its Italian caption, with the default time 1.
  EXPECT_EQ(Get(module, "Tempo rele 1"), "1");
  EXPECT_TRUE(Set(module, "Descrizione", "Garage"));
  // The description is the node's own text in the tree, so setting it renames the node.
  EXPECT_EQ(module->Text(), "Garage");
}

class SheetTest : public ModuleTest {
 protected:
  // The result is dereferenced without a check, so the node must carry device data; the tests
  // assert that the drop succeeded before they come here.
  TDeviceData& Sheet(TTreeNode* node) { return *Main().GetDeviceData(node); }
};

TEST_F(SheetTest, RowsFollowTheLoginModeAndTheLanguage) {
  TTreeNode* module = Drop(Access());
  ASSERT_NE(module, nullptr);
  std::vector<std::string> rows = Rows(module);
  ASSERT_EQ(rows.size(), 23u);
  // Shared by the rows that choose a door lock. The aux range rows accept fewer classes, USER and
  // Dronik.
  const std::string lock = "C:*,USER;Velmar;Tobrin;Simbra;Dronik,$$AddressVyr";
  // Each text is one sheet row joined by bars: caption, editor, variable, two numbers and the
  // current value. The variable is empty for rows such as the system address. Relay 1's time ends
  // in 1, which its choice list shows as 1s.
  const std::pair<int, std::string> expected[] = {
      {0, "Description|CH|$$Description|0|16|Farsel 0.1"},
      {1, "S/N or Id code|U:Farsel|$$PhysicalId|0|12|" + Id(module)},
      {2, "System Address|IT||2|5|0"},
      {3,
       "Relay 1 timing|P:Bistable=0,1s=1,2s=2,4s=3,8s=4,16s=5,30s=6,60s=7,120s=8,180s=9,240s=10,300s=11,"
       "600s=12,900s=13,1800s=14,3600s=15|CfgRelayTime1|0|3|1"},
      {7,
       "Relay 2 aux button|P:0:Door open=0,1:AUX 1=1,2:AUX 2=2,3:Intercom 1=3,4:Intercom 2=4,"
       "5:Intercom 3=5,6:Intercom 4=6,7:Intercom 5=7,8:Intercom 6=8,9:Intercom 7=9,10:Intercom 8=10,"
       "11:Intercom 9=11,12:Intercom 10=12,13:not used=13,14:not used=14,15:not used=15|CfgAuxRelay2|0|3|2"},
      {9, "Relay 1 door lock select|" + lock + "|CfgRelayAddr1|0|5|0"},
      {12, "Relay1 aux button:first number|C:*,USER;Dronik,$$AddressVyr|CfgAuxRelay1UserFirst|0|5|1"},
      {17, "Relay3 aux button:last number|C:*,USER;Dronik,$$AddressVyr|CfgAuxRelay3UserLast|0|5|9999"},
      {18, "Relay1 activation by Input 1|P:Disabled=False,Enabled=True|CfgRelayEntry1|0|1|True"},
      {21, "References|F:1||2|0|"},
      {22, "SW version|CH|$$SW|2|12|"},
  };
  for (const auto& [index, row] : expected) EXPECT_EQ(rows[static_cast<std::size_t>(index)], row) << index;

  // The debug login appends 16 rows, 23 to 38, which show the internal variables under their
  // untranslated names.
  harness.Shell().Login = lmDebug;
  rows = Rows(module);
  ASSERT_EQ(rows.size(), 39u);
  EXPECT_EQ(rows[23], "$$PhysicalId|CH|$$PhysicalId|5|0|" + Id(module));
  EXPECT_EQ(rows[34], "$$OwnAddresses|CH|$$OwnAddresses|5|0|0:0");
  EXPECT_EQ(rows[38], "$$AVLines|CH|$$AVLines|5|0|");

  harness.Shell().Login = lmDesign;
  UseItalian();
  rows = Rows(module);
  EXPECT_EQ(rows[0], "Descrizione|CH|$$Description|0|16|Farsel 0.1");
  // The 13 characters are the caption and its closing bar, which keeps the long choice list out of
  // the comparison.
  EXPECT_EQ(rows[3].substr(0, 13), "Tempo rele 1|");
  EXPECT_EQ(rows[14],
            "Rele 2 ausiliario: primo numero|C:*,USER;Dronik,$$AddressVyr|CfgAuxRelay2UserFirst|0|5|1");
  // A caption without an entry in the test catalogue stays English, while its choices are
  // translated; the stored values False and True do not change with the language.
  EXPECT_EQ(rows[19], "Relay2 activation by Input 2|P:Disattivo=False,Attivo=True|CfgRelayEntry2|0|1|True");
  EXPECT_EQ(rows[21], "Riferimenti|F:1||2|0|");
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(SheetTest, AnEditIsSavedOnlyWithValidAuxRanges) {
  TTreeNode* module = Drop(Access());
  ASSERT_NE(module, nullptr);
  // An empty Messages list means that the edit is expected to be saved.
  struct Case {
    const char* What;
    std::vector<std::pair<const char*, const char*>> Values;
    std::vector<std::string> Messages;
  };
  // The cases run on one module and the order matters. The valid one comes last because it stores
  // 10 for relay 2, while the refused ones expect that field still to hold the default 1.
  const Case cases[] = {
      {"10 to 9 on relay 2",
       {{"Relay2 aux button:first number", "10"}, {"Relay2 aux button:last number", "9"}},
       {"Relay AUX 2 is not a valid range"}},
      {"both empty on relay 1",
       {{"Relay1 aux button:first number", ""}, {"Relay1 aux button:last number", ""}},
       {"Relay AUX 1 is not a valid range"}},
      {"an empty last number from 0",
       {{"Relay3 aux button:first number", "0"}, {"Relay3 aux button:last number", ""}},
       {"Relay AUX 3 is not a valid range"}},
      {"relays 1 and 3",
       {{"Relay3 aux button:first number", "8"},
        {"Relay3 aux button:last number", "2"},
        {"Relay1 aux button:first number", "5"},
        {"Relay1 aux button:last number", "4"}},
       {"Relay AUX 1 is not a valid range", "Relay AUX 3 is not a valid range"}},
      {"10 to 10 on relay 2",
       {{"Relay2 aux button:first number", "10"}, {"Relay2 aux button:last number", "10"}},
       {}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    Post(module, evNodeCustomizeBegin, nullptr);
    // The values go into the sheet being edited; they reach the row only if the closing event
    // accepts them.
    for (const auto& [caption, value] : each.Values) Sheet(module).SetValue(caption, value);
    TNodeCustomizeEndRecord end{kCustomizeEndPost};
    const bool saved = Post(module, evNodeCustomizeEnd, &end) == 1;
    // Messages come in relay order, not in the order of editing: in the fourth case relay 3 is
    // entered before relay 1, yet relay 1 is reported first.
    EXPECT_EQ(TakeBoxes(), each.Messages);
    EXPECT_EQ(saved, each.Messages.empty());
    EXPECT_EQ(Field(module, "CfgAuxRelay2UserFirst"), saved ? "10" : "1");
    // A refused edit has to be aborted, or its values would carry over. The 10 to 9 of relay 2
    // would then add a second message to the next case, which expects one for relay 1 alone.
    if (!saved) {
      TNodeCustomizeEndRecord abort{kCustomizeEndAbort};
      EXPECT_EQ(Post(module, evNodeCustomizeEnd, &abort), 1);
    }
  }
}

TEST_F(SheetTest, OnlyTheReferencesButtonClickOpensTheReferences) {
  TTreeNode* module = Drop(Access());
  ASSERT_NE(module, nullptr);
  struct Case {
    TMouseButton Button;
    TShiftState Shift;
    int X;
    int Y;
    bool Opens;
  };
  // Each refused click differs from the accepted one in a single value: the row number, the shift
  // state or the marker passed as X.
  const Case cases[] = {
      {mbRight, kDataSheetButtonShift, kDataSheetButtonMarker, 1, true},
      {mbRight, kDataSheetButtonShift, kDataSheetButtonMarker, 2, false},
      {mbRight, ssShift | ssAlt, kDataSheetButtonMarker, 1, false},
      {mbRight, kDataSheetButtonShift, 12, 1, false},
  };
  for (const Case& each : cases) {
    // A fresh capture for each case keeps an earlier case's line out of the count.
    TraceCapture trace;
    TNodeClickRecord click{module, each.Button, &each.Shift, each.X, each.Y};
    // The event answers 0 whether or not the references open, so the trace line is what tells the
    // cases apart.
    EXPECT_EQ(Post(module, evNodeClick, &click), 0);
    EXPECT_EQ(trace.Count("Farsel: references of " + Id(module)), each.Opens ? 1 : 0) << each.Y << each.X;
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ModuleTest, ThePrintoutHasTheIdentifierAndTheDetailLines) {
  TTreeNode* module = Drop(Access());
  ASSERT_NE(module, nullptr);
  // The starting value differs from the expected one, so the handler must set the indent itself:
  // three levels of 8 plus 10 make 34.
  int indent = 12;
  std::string title;
  std::string body;
  TNodePrintRecord print{&indent, &title, &body};
  Post(module, evNodePrint, &print);
  EXPECT_EQ(indent, 34);  // three levels down
  EXPECT_EQ(title, "Farsel 0.1");
  EXPECT_EQ(body, "S/N or Id code: --");

  Post(module, evNodePrintDetail, &print);
  std::vector<std::string> lines;
  // Lines are separated by a line feed followed by a carriage return, hence the step of 2. The
  // piece after the last separator is kept too, so a separator at the end would add an empty line
  // and change the count.
  for (std::size_t at = 0, next; at != std::string::npos; at = next == std::string::npos ? next : next + 2) {
    next = body.find("\n\r", at);
    lines.push_back(body.substr(at, next == std::string::npos ? next : next - at));
  }
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[1], "LON Subnet: " + std::to_string(Data(module).Subnet) +
                          " LON Node: " + std::to_string(Data(module).Node));
  EXPECT_EQ(lines[2], "System Address: 0");
  // The printout shows the label of a choice, not the stored value: 1 becomes "1s", 2 becomes
  // "2:AUX 2" and True becomes "Enabled".
  EXPECT_EQ(lines[3], "Relay 1 timing: 1s");
  EXPECT_EQ(lines[7], "Relay 2 aux button: 2:AUX 2");
  EXPECT_EQ(lines[18], "Relay1 activation by Input 1: Enabled");
}

class RenumberingTest : public ModuleTest {
 protected:
  void Renumber(TTreeNode* node, const TRenumberingMap& map) {
    // The record holds a pointer to the caller's map, which is often a temporary. It is valid
    // during the call, so a handler must not keep it.
    TRenumberingDoneRecord record{&map};
    Post(node, evRenumberingDone, &record);
  }
};

TEST_F(RenumberingTest, LocksAndRangesFollowTheTree) {
  TTreeNode* plant = Plant();
  TTreeNode* entrance = Add(plant, "MAIN");
  TTreeNode* plate = Add(entrance, "PLATEVyr");
  // The two panels have addresses 14 and 12; the lower one, 12, is what relay 1's lock is expected
  // to receive, although it was added second.
  Add(plate, "Velmar", 14);
  Add(plate, "Tobrin", 12);
  TTreeNode* users = Add(entrance, "USERS");
  Add(users, "USER", 101);
  Add(users, "USER", 140);
  TTreeNode* module = Drop(Add(entrance, "ACCESS"));
  ASSERT_NE(module, nullptr);
  // Relay 1 keeps lock 0 and so takes its address from the tree; relays 2 and 3 hold addresses
  // that the map translates.
  harness.Execute("UPDATE Farsel SET CfgRelayAddr2 = 30, CfgRelayAddr3 = 31");
  Data(module).State = kStateInStep;

  // An empty map changes nothing.
  Renumber(module, {});
  EXPECT_EQ(Field(module, "CfgRelayAddr1"), "0");
  EXPECT_EQ(Data(module).State, "X");

  // Relay 2 follows 30 to 33, and relay 3 takes over the -1 as it stands. The ranges become 101 to
  // 140, the lowest and highest user of the entrance.
  Renumber(module, {{30, 33}, {31, -1}});
  const std::vector<std::pair<const char*, const char*>> row = {
      {"CfgRelayAddr1", "12"},          {"CfgRelayAddr2", "33"},         {"CfgRelayAddr3", "-1"},
      {"CfgAuxRelay1UserFirst", "101"}, {"CfgAuxRelay1UserLast", "140"}, {"CfgAuxRelay3UserLast", "140"},
  };
  for (const auto& [field, value] : row) EXPECT_EQ(Field(module, field), value) << field;
  EXPECT_EQ(Data(module).State, "M");

  // Nothing moved this time: the state stays.
  Data(module).State = kStateInStep;
  // No lock holds 500 and the ranges already match the users, so there is nothing to write and the
  // state must not turn to "M".
  Renumber(module, {{500, 501}});
  EXPECT_EQ(Data(module).State, "X");
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(RenumberingTest, AnEntranceWithoutPanelsOrUsersGivesZeros) {
  TTreeNode* module = Drop(Access());
  ASSERT_NE(module, nullptr);
  // The map names no lock of this module, but not being empty it sets off the recalculation: the
  // first numbers drop from 1 to 0 and the last ones from 9999 to 0.
  Renumber(module, {{1, 2}});
  for (const char* field : {"CfgRelayAddr1", "CfgAuxRelay1UserFirst", "CfgAuxRelay1UserLast",
                            "CfgAuxRelay2UserFirst", "CfgAuxRelay3UserLast"})
    EXPECT_EQ(Field(module, field), "0") << field;

  // Without its row the module says so, with the checked format.
  harness.Execute("DELETE FROM Farsel");
  Renumber(module, {{1, 2}});
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Cannot find device '" + Id(module) + "' on plant 1"});
  // An empty map ends the work before the row is looked up, so even a missing row gives no
  // message.
  Renumber(module, {});
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(RenumberingTest, ANewAddressGoesToTheNodeAndTheRow) {
  TTreeNode* module = Drop(Access());
  ASSERT_NE(module, nullptr);
  Data(module).State = kStateInStep;
  TRenumberingSetNewAddressRecord record{55};
  Post(module, evRenumberingSetNewAddressVyr, &record);
  // The renumbering writes the address into the row as well, unlike the "System Address" variable,
  // which changes the node alone.
  EXPECT_EQ(Field(module, "CfgAddr"), "55");
  EXPECT_EQ(Get(module, kMetaOwnAddresses), "55:1");
  EXPECT_EQ(Data(module).State, "M");
}

}  // namespace
}  // namespace farsel_test
