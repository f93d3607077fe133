// The porter switchboard in the plant tree: where it may be dropped, what
// its creation writes (row, user links), how its links follow the users,
// what its removal leaves, its variables, data sheet and printout, and how
// it follows renumbering and changes on other nodes.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugins/DllDronik/DronikFixture.h"

namespace dronik_test {
namespace {

// A bare TEST, because the fixture has already built its harness before a test body starts. Here
// the trace capture is made first, so the line written while the host loads the plug-in is caught.
// With the two declarations swapped, the count would be 0.
TEST(DronikPlugin, LoadsWithItsBanner) {
  TraceCapture trace;
  THostHarness harness(SwitchboardHarnessOptions());
  ASSERT_TRUE(harness.Ready());
  ASSERT_NE(harness.Registry().Find("Dronik")->Interface, nullptr);
  EXPECT_EQ(trace.Count("DLLDronik loaded"), 1);
}

// The limit is 64 places, shared by the switchboards of the porter group and the Velmar and Tobrin
// panels of the first plate. Each case is set up just below or at that limit and then tries one
// more drop: 40 + 20 + 3 = 63 leaves one place, while 40 + 20 + 4 = 64 leaves none.
TEST_F(SwitchboardTest, OnlyAPorterGroupWithinItsLimitTakesASwitchboard) {
  struct Case {
    const char* What;
    int Switchboards;  // already under the porter group
    int Velmar;        // on the first plate; -1: no plate
    int Tobrin;
    bool Accepted;
  };
  const Case cases[] = {
      {"63 switchboards, no plate", 63, -1, 0, true},
      {"64 switchboards, no plate", 64, -1, 0, false},
      {"40 + 20 + 3 panels", 40, 20, 3, true},
      {"40 + 20 + 4 panels", 40, 20, 4, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    // Each case counts from an empty tree. Nodes left by the case before would add to the count
    // and could turn an accepted drop into a refused one.
    ClearTree();
    TTreeNode* porter = Porter();
    // Add makes the nodes directly, without asking the plug-in, so a group that is already full
    // can be set up. Only the Drop at the end of the case goes through the check under test.
    for (int i = 0; i < each.Switchboards; ++i) Add(porter, "Dronik");
    if (each.Velmar >= 0) {
      TTreeNode* entrance = Add(Plant(), "MAIN");
      TTreeNode* plate = Add(entrance, "PLATEVyr");
      for (int i = 0; i < each.Velmar; ++i) Add(plate, "Velmar");
      for (int i = 0; i < each.Tobrin; ++i) Add(plate, "Tobrin");
      // Only the first plate counts.
      TTreeNode* second = Add(entrance, "PLATEVyr");
      // Thirty panels are enough to show a wrong count: with them the accepted case of 63 would
      // reach 93 and be refused.
      for (int i = 0; i < 30; ++i) Add(second, "Velmar");
    }
    EXPECT_EQ(Drop(porter) != nullptr, each.Accepted);
  }
  ClearTree();
  TTreeNode* porter = Porter(true);
  TTreeNode* controller = Main().GetParent(porter);
  // Every other level of PLANT > MAIN > Garvo > PORTER refuses the drop, and so does the top
  // level. The cast gives the null entry the same type as the others, since a braced list of mixed
  // types cannot be deduced.
  for (TTreeNode* parent :
       {static_cast<TTreeNode*>(nullptr), Plant(), controller, Main().GetParent(controller)})
    EXPECT_EQ(Drop(parent), nullptr) << (parent ? parent->Text() : "top level");
  // A refusal, whether for the place or for the limit, is silent: the caller gets a null node and
  // no message box appears.
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(SwitchboardTest, CreationWritesTheDefaultsOfItsPlace) {
  TTreeNode* porter = Porter();
  TTreeNode* first = Drop(porter);
  TTreeNode* second = Drop(porter);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The name is the class followed by the position of the block controller and that of the
  // switchboard. With no controller above, the first number is 0.
  EXPECT_EQ(first->Text(), "Dronik 0.1");
  EXPECT_EQ(second->Text(), "Dronik 0.2");
  EXPECT_EQ(first->ImageIndex(), Main().GetImageIndex("Dronik"));
  EXPECT_EQ(Data(first).ProgramId, "Dronik");
  EXPECT_NE(Id(first).find('$'), std::string::npos);
  EXPECT_EQ(Data(first).State, "V");
  const std::vector<std::pair<const char*, std::string>> defaults = {
      {"ImpCodice", "1"},
      {"DspNeuronId", Id(first)},
      {"CfgAddr", "0"},
      {"CfgSubnet", std::to_string(Data(first).Subnet)},
      {"CfgNode", std::to_string(Data(first).Node)},
      {"CfgPorterVideo", "0"},
      {"CfgLine1", "1"},
      {"CfgLine2", "0"},
      {"CfgLine4", "0"},
      {"CfgCallTmt", "30"},
      {"CfgAuxPorterCall", "0"},
      {"CfgVideoActMode", "True"},
      {"CfgCallTransfer", "0"},
      {"CfgCodPersonalizzato", ""},
      {"Software", ""},
  };
  for (const auto& [field, value] : defaults) EXPECT_EQ(Field(first, field), value) << field;
  EXPECT_GT(Data(first).Subnet, 0);
  // Two devices must not share a subnet and node pair. Either number alone may repeat, so the pair
  // is compared as a whole.
  EXPECT_NE(std::make_pair(Data(first).Subnet, Data(first).Node),
            std::make_pair(Data(second).Subnet, Data(second).Node));

  // Under the second block controller of its level, the third switchboard
  // of its level takes the controller's lines, a line that is no number as 0.
  TTreeNode* entrance = Add(Plant(), "MAIN");
  // This first controller is there to be counted. It makes the next one number 2, and its
  // switchboard is the first of the entrance. The one added under the second controller is the
  // second, so the drop becomes Dronik 2.3; the two in the plant's own porter group do not count.
  Add(Add(Add(entrance, "Garvo"), "PORTER"), "Dronik");
  TTreeNode* controlled = Add(Add(entrance, "Garvo", 0, {"5", "6", "x", ""}), "PORTER");
  Add(controlled, "Dronik");
  const std::string realId = "0A1B2C3D4E5F";
  TTreeNode* third = Drop(controlled, &realId);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->Text(), "Dronik 2.3");
  EXPECT_EQ(Data(third).State, "I");
  EXPECT_EQ(Get(third, kMetaAVLines), "5,6,0,0");

  // An identifier a node holds is refused; a row left behind is taken over.
  EXPECT_EQ(Drop(porter, &realId), nullptr);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{Tr("Duplicated phisical ID") + ": " + realId});
  const std::string leftId = "0A0A0A0A0A0A";
  harness.Execute(
      "INSERT INTO Dronik (ImpCodice, DspNeuronId, CfgCallTmt, CfgCodPersonalizzato) VALUES (1, :id, 99, "
      "'77')",
      {leftId});
  TraceCapture trace;
  TTreeNode* reused = Drop(porter, &leftId);
  ASSERT_NE(reused, nullptr);
  // Taking over the old row is reported in the trace. The row is updated in place: the count stays
  // 1 and the call time goes from 99 back to the default 30. The call code 77 is not among the
  // values that creation writes, so it survives.
  EXPECT_EQ(trace.Count("Dronik: " + Tr("Duplicated phisical ID") + leftId), 1);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dronik WHERE DspNeuronId = :id", {leftId}), "1");
  EXPECT_EQ(Field(reused, "CfgCallTmt"), "30");
  EXPECT_EQ(Field(reused, "CfgCodPersonalizzato"), "77");
}

// The scope depends on where the porter group stands. Directly under the plant it takes in the
// users of both controllers; under a controller only that controller's users. The users are added
// before the drops, since creation writes the links for the users it finds.
TEST_F(SwitchboardTest, UserLinksFollowTheUsersInItsScope) {
  TTreeNode* entrance = Add(Plant(), "MAIN");
  TTreeNode* garvo1 = Add(entrance, "Garvo");
  TTreeNode* garvo2 = Add(entrance, "Garvo");
  TTreeNode* user1 = Add(Add(garvo1, "USERS"), "USER");
  TTreeNode* users2 = Add(garvo2, "USERS");
  TTreeNode* user2 = Add(users2, "USER");
  TTreeNode* free = Drop(Add(Plant(), "PORTER"));
  TTreeNode* under1 = Drop(Add(garvo1, "PORTER"));
  ASSERT_NE(free, nullptr);
  ASSERT_NE(under1, nullptr);
  EXPECT_EQ(Links(free), (std::vector<std::string>{Id(user1) + ":I", Id(user2) + ":I"}));
  EXPECT_EQ(Links(under1), std::vector<std::string>{Id(user1) + ":I"});

  // Add raises no event, so the test sends the one that the host would. The null node addresses no
  // single device, which lets both switchboards see the event and decide by their own scope.
  auto broadcast = [&](std::uint8_t code, TTreeNode* user) {
    const std::string userClass = "USER";
    TNodeAddressRecord record{&userClass, user, 0, 1};
    Main().PostEvent(nullptr, code, &record);
  };
  // X is the state a successful programming leaves. Starting from it makes visible whether an
  // event marks the switchboard as modified (M) or leaves it alone.
  Data(free).State = Data(under1).State = "X";
  // The new user is under the second controller, so it is in the scope of the free switchboard,
  // which gains a link and is marked. The one under the first controller keeps its single link and
  // its state.
  TTreeNode* user3 = Add(users2, "USER");
  broadcast(evNodeAdded, user3);
  EXPECT_EQ(Links(free).back(), Id(user3) + ":I");
  EXPECT_EQ(Data(free).State, "M");
  EXPECT_EQ(Links(under1).size(), 1u);
  EXPECT_EQ(Data(under1).State, "X");

  // A removed link comes back as added, without marking the switchboard.
  harness.Execute(
      "UPDATE ListaDispositivi SET DspStato = 'C' WHERE DspNeuronId = :d AND DspNeuronIdList = :u",
      {Id(under1), Id(user1)});
  broadcast(evNodeAdded, user1);
  EXPECT_EQ(Links(under1), std::vector<std::string>{Id(user1) + ":I"});
  EXPECT_EQ(Data(under1).State, "X");

  Data(free).State = "X";
  // This link was still in state I, and its row is deleted outright instead of being marked C. The
  // switchboard therefore has nothing new to send and stays at X.
  broadcast(evNodeRemoved, user2);
  EXPECT_EQ(Links(free), (std::vector<std::string>{Id(user1) + ":I", Id(user3) + ":I"}));
  EXPECT_EQ(Data(free).State, "X");
}

// The user is added first, so each of the two drops writes one link. That link is what shows
// afterwards how far the removal went.
TEST_F(SwitchboardTest, RemovalTakesRowAndLinksOnlyWithItsRow) {
  Add(Add(Plant(), "USERS"), "USER");
  TTreeNode* porter = Porter();
  TTreeNode* removed = Drop(porter);
  TTreeNode* rowless = Drop(porter);
  ASSERT_NE(rowless, nullptr);
  const std::string removedId = Id(removed);
  const std::string rowlessId = Id(rowless);
  harness.Execute("DELETE FROM Dronik WHERE DspNeuronId = :id", {rowlessId});
  EXPECT_EQ(Post(removed, evNodeRemove, nullptr), 1);
  // Without its row the removal answers 0 and leaves the link behind, as the last count of 1
  // shows. The node still leaves the tree: the porter group ends up with no children.
  EXPECT_EQ(Post(rowless, evNodeRemove, nullptr), 0);
  EXPECT_EQ(Main().GetFirstChild(porter), nullptr);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dronik"), "0");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspNeuronId = :id", {removedId}),
            "0");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspNeuronId = :id", {rowlessId}),
            "1");
}

TEST_F(SwitchboardTest, VariablesAnswerFromTheRowAndTheRecord) {
  TTreeNode* node = Drop(Porter());
  ASSERT_NE(node, nullptr);
  // The answer has the form address:count. Address 0 means none assigned, so the count is 0 and
  // the list of active addresses is empty.
  EXPECT_EQ(Get(node, kMetaOwnAddresses), "0:0");
  EXPECT_EQ(Data(node).AddressLoaded, 0);
  EXPECT_EQ(Get(node, kMetaActiveAddressVyrList), "");
  harness.Execute("UPDATE Dronik SET CfgAddr = 1234, CfgLine1 = 3, CfgLine4 = 7 WHERE DspNeuronId = :id",
                  {Id(node)});
  // The address is cached in the node's record, and SQL run directly on the table does not refresh
  // it. Setting -1 marks it as not loaded; otherwise the 0 read above would still be answered
  // instead of 1234.
  Data(node).AddressLoaded = -1;
  EXPECT_EQ(Get(node, kMetaOwnAddresses), "1234:1");
  EXPECT_EQ(Get(node, kMetaActiveAddressVyrList), "1234");
  EXPECT_EQ(Get(node, kMetaAVLines), "3,0,0,7");
  EXPECT_EQ(Get(node, Tr("System Address")), "1234");
  EXPECT_EQ(Get(node, kMetaMultipleCopiesPrompt), Tr("How many porters ?"));
  EXPECT_EQ(Get(node, kMetaRequiredAddresses), "1");
  EXPECT_EQ(Get(node, "Usa linea audio/video n. 07"), "True");
  EXPECT_EQ(Get(node, "Usa linea audio/video n. 05"), "False");
  TraceCapture trace;
  // The number must be written with two digits and the name must be in the translated form. Either
  // mistake gives an empty answer and one trace line, hence the count of 2.
  EXPECT_EQ(Get(node, "Usa linea audio/video n. 7"), "");
  EXPECT_EQ(Get(node, "Use Audio/Video line nr. 07"), "");
  EXPECT_EQ(trace.Count("DronikErrore: GetData: variabile"), 2);

  struct Case {
    std::string Name;
    std::string Value;
    bool Taken;
    const char* Field;  // null: nothing to read back from the row
    std::string Stored;
  };
  const Case cases[] = {
      {Tr("Call time (s)"), "45", true, "CfgCallTmt", "45"},
      {Tr("Call time (s)"), "forty", false, "CfgCallTmt", "45"},
      {Tr("Video activation mode"), "False", true, "CfgVideoActMode", "False"},
      {Tr("Video activation mode"), "Maybe", false, "CfgVideoActMode", "False"},
      {Tr("Porter call by aux cmd."), "12", true, "CfgAuxPorterCall", "12"},
      {Tr("Porter video camera"), "120", true, "CfgPorterVideo", "120"},
      {Tr("Call transfer to"), "130", true, "CfgCallTransfer", "130"},
      {Tr("Call code"), "123456789", true, "CfgCodPersonalizzato", "123456789"},
      {Tr("Audio/Video line 2"), "9", true, "CfgLine2", "9"},
      {"Usa linea audio/video n. 05", "True", true, "CfgLine3", "5"},
      {"Usa linea audio/video n. 07", "False", true, "CfgLine4", "0"},
      {Tr("Description"), "Lodge", true, nullptr, ""},
      {kMetaSW, "DRONIK01", true, "Software", "DRONIK01"},
      {"Call time (s)", "50", false, "CfgCallTmt", "45"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.Name + " = " + each.Value);
    Data(node).State = "X";
    EXPECT_EQ(Set(node, each.Name, each.Value), each.Taken);
    EXPECT_EQ(Data(node).State, each.Taken ? "M" : "X");
    if (each.Field) {
      EXPECT_EQ(Field(node, each.Field), each.Stored);
    }
  }
  // The description is kept as the node's text and not in the row, which is why its case names no
  // field to read back.
  EXPECT_EQ(node->Text(), "Lodge");
}

TEST_F(SwitchboardTest, ANewIdentifierCarriesIntoEveryLinkThatNamesIt) {
  TTreeNode* porter = Porter();
  TTreeNode* node = Drop(porter);
  TTreeNode* other = Drop(porter);
  const std::string oldId = Id(node);
  // The three rows cover the old identifier as owner of a list, as an entry in another
  // switchboard's list, and as both in plant 2. There are no users in the tree, so the drops have
  // written no links of their own.
  harness.Execute("INSERT INTO ListaDispositivi VALUES (1, :old, 'U1', 'I')", {oldId});
  harness.Execute("INSERT INTO ListaDispositivi VALUES (1, :other, :old, 'I')", {Id(other), oldId});
  harness.Execute("INSERT INTO ListaDispositivi VALUES (2, :old, :old, 'I')", {oldId});
  // A quote in an identifier is data, never SQL.
  const std::string newId = "0A1B\"2C'3D";
  Data(node).State = "X";
  ASSERT_TRUE(Set(node, Tr("S/N or Id code"), newId));
  EXPECT_EQ(Id(node), newId);
  EXPECT_EQ(Data(node).State, "I");
  EXPECT_EQ(Links(node), std::vector<std::string>{"U1:I"});
  EXPECT_EQ(Links(other), std::vector<std::string>{newId + ":I"});
  // Plant 2 is a different plant, so its row keeps the old identifier on both sides. An update
  // without the plant number in its condition would fail here.
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE ImpCodice = 2 AND DspNeuronId = :id "
                           "AND DspNeuronIdList = :id",
                           {oldId}),
            "1");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dronik WHERE DspNeuronId = :id", {newId}), "1");
}

class SwitchboardSheetTest : public SwitchboardTest {
 protected:
  TDeviceData& Sheet(TTreeNode* node) { return *Main().GetDeviceData(node); }
  // The sheet as built by evDisplayCustomizable: one line per row, "name|type|key|access|max|value".
  std::vector<std::string> Rows(TTreeNode* node) {
    // Each call rebuilds the sheet, so the rows reflect the tree, the row and the login mode at
    // that moment. The event's answer is not checked; a failed build shows up as a difference in
    // the rows.
    Post(node, evDisplayCustomizable, nullptr);
    std::vector<std::string> rows;
    TDeviceData& sheet = Sheet(node);
    for (int index = 0; index < sheet.Count(); ++index) {
      const TDeviceVariable& v = *sheet.GetVariable(index);
      rows.push_back(v.Name + "|" + v.Type + "|" + v.Key + "|" + std::to_string(v.Access) + "|" +
                     std::to_string(v.MaxLength) + "|" + v.Value);
    }
    return rows;
  }
};

TEST_F(SwitchboardSheetTest, RowsFollowThePlaceTheSwitchboardsAndTheLoginMode) {
  TTreeNode* node = Drop(Porter());
  ASSERT_NE(node, nullptr);
  const std::vector<std::string> alone = Rows(node);
  const std::vector<std::string> expected = {
      "Descrizione|CH|$$Description|0|16|Dronik 0.1",
      "N/S o codice Id|U:Dronik|$$PhysicalId|0|12|" + Id(node),
      "Indirizzo di sistema|IT||2|5|0",
      "Tempo di chiamata (s)|IT:1:255|CfgCallTmt|0|3|30",
      "Telecamera portiere|C?MAIN,Tobrin;Velmar,Indirizzo di sistema,0,Nessuna|CfgPorterVideo|0|5|0",
      "Chiamata portiere da comando aux|P:" +
          Tr("0:Porter call=0,1:AUX 1=1,2:AUX 2=2,3:Intercom 1=3,4:Intercom 2=4,5:Intercom 3=5,6:Intercom "
             "4=6,"
             "7:Intercom 5=7,8:Intercom 6=8,9:Intercom 7=9,10:Intercom 8=10,11:Intercom 9=11,12:Intercom "
             "10=12,"
             "13:not used=13,14:not used=14,15:not used=15") +
          "|CfgAuxPorterCall|0|3|0",
      "Attivazione video|P:Da cornetta=False,Immediata=True|CfgVideoActMode|0|3|True",
      "Elenco utenti|F:1||0|0|",
      "Linea audio/video 1|IT:0:255|CfgLine1|0|3|1",
      "Linea audio/video 2|IT:0:255|CfgLine2|0|3|0",
      "Linea audio/video 3|IT:0:255|CfgLine3|0|3|0",
      "Linea audio/video 4|IT:0:255|CfgLine4|0|3|0",
      "Codice di chiamata|CH|Codice di chiamata|0|9|",
      "Trasferimento chiamata a|C:*,Dronik,Indirizzo di sistema|CfgCallTransfer|0|5|0",
      "Versione SW|CH|$$SW|2|12|",
  };
  EXPECT_EQ(alone, expected);

  // A second switchboard makes the video activation read-only.
  Drop(Porter());
  EXPECT_EQ(Rows(node)[6], "Attivazione video|P:Da cornetta=False,Immediata=True|CfgVideoActMode|2|3|True");

  // Debug mode is set for this one build and then put back, since its 12 extra rows would spoil
  // the row count further down. They follow the 15 normal rows, at indexes 15 to 26.
  harness.Shell().Login = lmDebug;
  const std::vector<std::string> debug = Rows(node);
  harness.Shell().Login = lmDesign;
  ASSERT_EQ(debug.size(), expected.size() + 12);
  EXPECT_EQ(debug[15], "$$PhysicalId|CH||5|0|" + Id(node));
  EXPECT_EQ(debug[22], "$$OwnAddresses|CH||5|0|0:0");
  EXPECT_EQ(debug[26], "$$AVLines|CH||5|0|1,0,0,0");

  // Under a block controller: one line-use row per numbered line of it (the
  // first line, taken from the controller at creation, is moved to 12).
  TTreeNode* controlled = Drop(Porter(true, {"3", "0", "12", "x"}));
  Main().SetRecord(controlled, "CfgLine1", "12");
  const std::vector<std::string> rows = Rows(controlled);
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[4],
            "Telecamera portiere|C?Garvo,Tobrin;Velmar,Indirizzo di sistema,0,Nessuna|CfgPorterVideo|0|5|0");
  EXPECT_EQ(rows[8], "Usa linea audio/video n. 03|P:Si=True,No=False||0|4|False");
  EXPECT_EQ(rows[9], "Usa linea audio/video n. 12|P:Si=True,No=False||0|4|True");
  EXPECT_EQ(rows[10].substr(0, 18), "Codice di chiamata");
  EXPECT_TRUE(TakeBoxes().empty());
}

// Edits go into the sheet in memory and reach the row only at the end of customizing. Both endings
// answer 1, so cancel and confirm can be told apart only by the stored values and the state.
TEST_F(SwitchboardSheetTest, AnEditedSheetIsSavedThroughItsVariables) {
  TTreeNode* node = Drop(Porter());
  ASSERT_NE(node, nullptr);
  const std::vector<std::pair<const char*, std::string>> values = {{"Call time (s)", "60"},
                                                                   {"Video activation mode", "False"},
                                                                   {"Call code", "901"},
                                                                   {"Audio/Video line 3", "4"}};
  // Cancelled: nothing is saved.
  Data(node).State = "X";
  Post(node, evNodeCustomizeBegin, nullptr);
  for (const auto& [caption, value] : values) Sheet(node).SetValue(Tr(caption), value);
  TNodeCustomizeEndRecord cancel{kCustomizeEndAbort};
  EXPECT_EQ(Post(node, evNodeCustomizeEnd, &cancel), 1);
  EXPECT_EQ(Field(node, "CfgCallTmt"), "30");
  EXPECT_EQ(Data(node).State, "X");
  // Confirmed: every changed row reaches the row, and the switchboard is modified.
  Post(node, evNodeCustomizeBegin, nullptr);
  for (const auto& [caption, value] : values) Sheet(node).SetValue(Tr(caption), value);
  TNodeCustomizeEndRecord ok{kCustomizeEndPost};
  EXPECT_EQ(Post(node, evNodeCustomizeEnd, &ok), 1);
  for (const auto& [caption, value] : values) EXPECT_EQ(Get(node, Tr(caption)), value) << caption;
  EXPECT_EQ(Data(node).State, "M");

  // Without its row the sheet cannot be shown or edited.
  harness.Execute("DELETE FROM Dronik WHERE DspNeuronId = :id", {Id(node)});
  // Showing and editing are separate events and each reports the missing row in its own words, so
  // two boxes are expected, in the order of the calls.
  Post(node, evDisplayCustomizable, nullptr);
  Post(node, evNodeCustomizeBegin, nullptr);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{Tr("Cannot display device data of: ") + Id(node),
                                                   Tr("Cannot open the table") + "Dronik.db"}));
}

TEST_F(SwitchboardSheetTest, OnlyTheUsersListButtonClickActs) {
  TTreeNode* node = Drop(Porter());
  ASSERT_NE(node, nullptr);
  Data(node).State = "X";
  struct Case {
    const char* What;
    TMouseButton Button;
    TShiftState Shift;
    int X;
    int Y;
  };
  // Each case differs in exactly one part from a right click with the button shift state, the
  // marker in X and 1 in Y. This shows that all four parts are checked, because one mismatch is
  // enough for the click to be ignored.
  const Case cases[] = {
      {"no marker", mbRight, kDataSheetButtonShift, 10, 1},
      {"other shift state", mbRight, ssShift | ssCtrl, kDataSheetButtonMarker, 1},
      {"second button", mbRight, kDataSheetButtonShift, kDataSheetButtonMarker, 2},
      {"middle button", mbMiddle, kDataSheetButtonShift, kDataSheetButtonMarker, 1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    TraceCapture trace;
    TNodeClickRecord click{node, each.Button, &each.Shift, each.X, each.Y};
    EXPECT_EQ(Post(node, evNodeClick, &click), 0);
    EXPECT_EQ(trace.Count("Dronik: no users list"), 0);
    EXPECT_EQ(Data(node).State, "X");
  }
  const TShiftState none = 0;
  TNodeClickRecord left{node, mbLeft, &none, 5, 5};
  // The sheet is emptied first, so the 15 rows found afterwards can only come from the click. A
  // plain left click rebuilds the sheet, and its answer is still 0.
  Sheet(node).ClearVariables();
  EXPECT_EQ(Post(node, evNodeClick, &left), 0);
  EXPECT_EQ(Sheet(node).Count(), 15);
}

TEST_F(SwitchboardTest, ReportLinesInBothForms) {
  TTreeNode* porter = Porter();
  TTreeNode* virtualNode = Drop(porter);
  const std::string realId = "0A0B0C0D0E0F";
  TTreeNode* real = Drop(porter, &realId);
  ASSERT_NE(real, nullptr);
  ASSERT_TRUE(Set(real, Tr("Porter call by aux cmd."), "3"));
  // The indent starts at 12, a value that is not expected back, so the check below proves that the
  // plug-in overwrites it. The event answers 0 even though it has filled in the record.
  auto print = [&](TTreeNode* node, std::uint8_t code, int& indent, std::string& title) {
    indent = 12;
    std::string body;
    TNodePrintRecord record{&indent, &title, &body};
    EXPECT_EQ(Post(node, code, &record), 0);
    return body;
  };
  int indent = 0;
  std::string title;
  // A virtual identifier means nothing on paper, so the short form prints two dashes in its place.
  EXPECT_EQ(print(virtualNode, evNodePrint, indent, title), Tr("S/N or Id code") + ": --");
  EXPECT_EQ(indent, 2 * 8 + 10);
  EXPECT_EQ(title, "Dronik 0.1");

  const std::string body = print(real, evNodePrintDetail, indent, title);
  std::vector<std::string> lines;
  // The lines are separated by a line feed followed by a carriage return, the reverse of the usual
  // order. On the last pass nothing is found, and substr cuts the oversized length at the end of
  // the text. The break must come before start moves on, because end + 2 would wrap around.
  for (std::size_t start = 0;;) {
    const std::size_t end = body.find("\n\r", start);
    lines.push_back(body.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // Values are printed as the sheet displays them and not as they are stored: 3 becomes 3:Intercom
  // 1, True becomes Immediata, and a call transfer of 0 leaves the value empty.
  const std::vector<std::string> expected = {
      Tr("S/N or Id code") + ": " + realId,
      Tr("LON Subnet") + ": " + std::to_string(Data(real).Subnet) + " " + Tr("LON Node") + ": " +
          std::to_string(Data(real).Node),
      Tr("Audio/Video line 1") + ": 1",
      Tr("Audio/Video line 2") + ": 0",
      Tr("Audio/Video line 3") + ": 0",
      Tr("Audio/Video line 4") + ": 0",
      Tr("Call time (s)") + ": 30",
      // The host hides the value by its display text: 0 shows as "None".
      Tr("Porter video camera") + ": " + Tr("None"),
      Tr("Porter call by aux cmd.") + ": 3:Intercom 1",
      Tr("Video activation mode") + ": Immediata",
      Tr("Call transfer to") + ": ",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(SwitchboardTest, FollowsItsControllersLinesAndItsUsers) {
  TTreeNode* entrance = Add(Plant(), "MAIN");
  TTreeNode* garvo = Add(entrance, "Garvo", 0, {"5", "", "", ""});
  TTreeNode* mine = Drop(Add(garvo, "PORTER"));
  TTreeNode* elsewhere = Drop(Add(Add(entrance, "Garvo", 0, {"5", "", "", ""}), "PORTER"));
  ASSERT_NE(elsewhere, nullptr);
  Main().SetRecord(mine, "CfgLine3", "5");
  Data(mine).State = Data(elsewhere).State = "X";
  const std::string garvoClass = "Garvo";
  auto customized = [&](TTreeNode* target, const std::string& caption, const std::string& oldValue) {
    const std::string newValue = "7";
    TNodeCustomizedRecord record{&garvoClass, target, &caption, &newValue, &oldValue};
    Main().PostEvent(nullptr, evNodeCustomized, &record);
  };
  customized(garvo, "Linea audio/video 1", "5");  // not the controller's line row
  EXPECT_EQ(Get(mine, kMetaAVLines), "5,0,5,0");
  EXPECT_EQ(Data(mine).State, "X");
  customized(garvo, Tr("Torsk Audio/Video line 1"), "5");
  EXPECT_EQ(Get(mine, kMetaAVLines), "0,0,0,0");
  EXPECT_EQ(Data(mine).State, "M");
  EXPECT_EQ(Get(elsewhere, kMetaAVLines), "5,0,0,0");
  EXPECT_EQ(Data(elsewhere).State, "X");

  // A user of its list changed marks it; a removed link does not.
  TTreeNode* user = Add(Add(garvo, "USERS"), "USER");
  harness.Execute("INSERT INTO Utenti (ImpCodice, DspNeuronId, DspStato) VALUES (1, :id, 'I')", {Id(user)});
  harness.Execute("INSERT INTO ListaDispositivi VALUES (1, :d, :u, 'C')", {Id(mine), Id(user)});
  const std::string userClass = "USER";
  const std::string caption = "Name";
  const std::string value = "x";
  // The old and new values are the same, so the marking rests on the event and the state of the
  // link, not on a comparison of values.
  TNodeCustomizedRecord changed{&userClass, user, &caption, &value, &value};
  Data(mine).State = "X";
  Main().PostEvent(nullptr, evNodeCustomized, &changed);
  EXPECT_EQ(Data(mine).State, "X");
  harness.Execute("UPDATE ListaDispositivi SET DspStato = 'X' WHERE DspNeuronId = :d", {Id(mine)});
  Main().PostEvent(nullptr, evNodeCustomized, &changed);
  EXPECT_EQ(Data(mine).State, "M");
}

TEST_F(SwitchboardTest, RenumberingMovesItsAddressAndItsTransferTarget) {
  TTreeNode* porter = Porter();
  TTreeNode* node = Drop(porter);
  ASSERT_NE(node, nullptr);
  TRenumberingSetNewAddressRecord address{345};
  Data(node).State = "X";
  // The event writes the row and also brings the cached address up to date: the next read gives
  // 345 without the test setting AddressLoaded to -1.
  EXPECT_EQ(Post(node, evRenumberingSetNewAddressVyr, &address), 0);
  EXPECT_EQ(Field(node, "CfgAddr"), "345");
  EXPECT_EQ(Get(node, kMetaOwnAddresses), "345:1");
  EXPECT_EQ(Data(node).State, "M");

  struct Case {
    const char* What;
    std::vector<std::string> Lines;
    std::string Transfer;
    TRenumberingMap Map;
    std::string LinesAfter;
    std::string TransferAfter;
  };
  const Case cases[] = {
      {"moved target", {"0", "0", "0", "0"}, "120", {{120, 135}}, "1,0,0,0", "135"},
      {"released target", {"2", "0", "0", "0"}, "120", {{120, -1}}, "2,0,0,0", "-1"},
      {"no transfer", {"0", "0", "3", "0"}, "0", {{0, 9}, {120, 135}}, "0,0,3,0", "0"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    for (int i = 0; i < 4; ++i) Main().SetRecord(node, "CfgLine" + std::to_string(i + 1), each.Lines[i]);
    Main().SetRecord(node, "CfgCallTransfer", each.Transfer);
    Data(node).State = "X";
    TRenumberingDoneRecord done{&each.Map};
    EXPECT_EQ(Post(node, evRenumberingDone, &done), 0);
    EXPECT_EQ(Get(node, kMetaAVLines), each.LinesAfter);
    EXPECT_EQ(Field(node, "CfgCallTransfer"), each.TransferAfter);
    EXPECT_EQ(Field(node, "CfgVideoActMode"), "True");
    EXPECT_EQ(Data(node).State, "M");
  }
  // A second switchboard in the plant turns the video activation to by handset.
  Drop(porter);
  // This map does not concern the switchboard's transfer, which is 0 after the last case. The
  // video activation changes because the event counts the switchboards again, not because of an
  // address.
  TRenumberingMap map{{1, 2}};
  TRenumberingDoneRecord done{&map};
  Post(node, evRenumberingDone, &done);
  EXPECT_EQ(Field(node, "CfgVideoActMode"), "False");
  // Without its row: a message whose translation does not fit its values.
  harness.Execute("DELETE FROM Dronik WHERE DspNeuronId = :id", {Id(node)});
  // The box is expected in English and not through Tr, because a translation whose placeholders do
  // not match the values is passed over for the original text.
  Post(node, evRenumberingDone, &done);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Cannot find device '" + Id(node) + "' on plant 1"});
}

}  // namespace
}  // namespace dronik_test
