// The multi-user push-button interface in the plant tree: where each of its
// two types may stand, what creation writes, its key and push-button
// captions, its data sheet, the push buttons rebuilt when a receiver below
// changes, keys and buttons rebuilt after a renumbering, and its printout.
#include <string>
#include <vector>

#include "tests/plugins/receivers/ReceiverFixture.h"

namespace receiver_test {
namespace {

using KemraTest = ReceiverTest;

// The limits are probed with Accepts, which adds nothing, while Add builds the tree, so each count
// stays under the test's control.
TEST_F(KemraTest, UnitsGoUnderBlocksAndReceiverSidesUnderUsers) {
  for (const char* block : {"Garvo", "BLOCKZq"}) {
    ClearTree();
    TTreeNode* parent = Add(nullptr, block);
    for (int i = 0; i < 49; ++i) Add(parent, "Kemra.U");
    // A child of another class brings the block to 50 children before the 50th unit is asked for.
    // The unit is still accepted, so the limit of 50 counts Kemra.U nodes and not all children.
    Add(parent, "PLATEVyr");
    EXPECT_TRUE(Accepts("Kemra.U", parent)) << block << ": the 50th";
    Add(parent, "Kemra.U");
    EXPECT_FALSE(Accepts("Kemra.U", parent)) << block << ": the 51st";
  }
  ClearTree();
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* user = User(35, controller);
  EXPECT_FALSE(Accepts("Kemra.U", user));
  EXPECT_FALSE(Accepts("Kemra.O", controller));
  EXPECT_FALSE(Accepts("Kemra.O", Drop("Kemra.O", user))) << "not under a receiver side";
  EXPECT_FALSE(Accepts("Kemra.O", nullptr));

  // Three units under one block controller are numbered in tree order; a
  // receiver side is always "Kemrel".
  std::vector<TTreeNode*> units;
  for (int i = 0; i < 3; ++i) units.push_back(Drop("Kemra.U", controller));
  ASSERT_TRUE(units[0] && units[1] && units[2]);
  EXPECT_EQ(units[0]->Text(), "Kemrel 1");
  EXPECT_EQ(units[2]->Text(), "Kemrel 3");
  // A unit stands under a block and has no user above it, so its address answer is empty. The side
  // created next stands under user 36 and answers with that address.
  EXPECT_EQ(Get(units[0], kMetaAddressVyr), "");
  TTreeNode* side = Drop("Kemra.O", User(36, controller));
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->Text(), "Kemrel");
  EXPECT_EQ(Data(side).State, kStateVirtual);
  // Creation stores "0" and not empty text; the first and last key and the last button are looked
  // at as samples of the row.
  EXPECT_EQ(Field(side, "CfgAddressKey01"), "0");
  EXPECT_EQ(Field(side, "CfgAddressKey64"), "0");
  EXPECT_EQ(Field(side, "CfgIntercomm10"), "0");
  EXPECT_EQ(Get(side, kMetaAddressVyr), "36");
  EXPECT_EQ(Get(side, kMetaActiveAddressVyrList), "36");
}

TEST_F(KemraTest, KeyAndPushButtonCaptionsNameTheirFields) {
  TTreeNode* unit = Drop("Kemra.U", Add(nullptr, "Garvo"));
  ASSERT_NE(unit, nullptr);
  // The two digits of a caption pick the column with the same digits: "Utente 05" reads and writes
  // CfgAddressKey05, and the value is stored as given.
  EXPECT_TRUE(Set(unit, "Utente 05", "10005"));
  EXPECT_EQ(Field(unit, "CfgAddressKey05"), "10005");
  EXPECT_EQ(Get(unit, "Utente 05"), "10005");
  EXPECT_TRUE(Set(unit, "Utente 64", "7"));
  EXPECT_EQ(Field(unit, "CfgAddressKey64"), "7");

  // A button that is on stores its own number and not 1, so "Pulsante 03" set to "True" gives 3.
  // The text "Yes" does not count as true: it stores 0, which reads back as "False".
  EXPECT_TRUE(Set(unit, "Pulsante 03", "True"));
  EXPECT_EQ(Field(unit, "CfgIntercomm03"), "3");
  EXPECT_EQ(Get(unit, "Pulsante 03"), "True");
  EXPECT_TRUE(Set(unit, "Pulsante 03", "Yes"));
  EXPECT_EQ(Field(unit, "CfgIntercomm03"), "0");
  EXPECT_EQ(Get(unit, "Pulsante 03"), "False");

  TraceCapture trace;
  // In step before the loop, so that a refused write that still marked the node modified would
  // show in the check after it.
  Data(unit).State = kStateInStep;
  // The numbers 65 and 11 lie just past the 64 keys and ten buttons, 00 lies before the first, 5
  // lacks its leading zero, and the last name has another word before a valid number.
  for (const char* unknown : {"Utente 65", "Utente 00", "Utente 5", "Pulsante 11", "User 05"}) {
    EXPECT_EQ(Get(unit, unknown), "") << unknown;
    EXPECT_FALSE(Set(unit, unknown, "1")) << unknown;
    // Get accounts for the single line; the refused Set that follows it must not trace the same
    // GetData text again.
    EXPECT_EQ(trace.Count(std::string("Kemra.UErrore: GetData: variabile '") + unknown + "' sconosciuta"), 1);
  }
  EXPECT_EQ(Data(unit).State, kStateInStep);
  EXPECT_EQ(Get(unit, kMetaIsSequenced), "TRUE");
  EXPECT_EQ(Get(unit, kMetaNetworkType), "Zq");
}

TEST_F(KemraTest, TheSheetShowsKeysAndButtons) {
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* unit = Drop("Kemra.U", controller);
  TTreeNode* side = Drop("Kemra.O", User(35, controller));
  ASSERT_TRUE(unit && side);
  SetField(unit, "CfgAddressKey02", "41");
  SetField(unit, "CfgIntercomm02", "2");
  // The begin event fills the sheet from the row, so the two fields are written before it.
  Post(unit, evNodeCustomizeBegin);
  TDeviceData* sheet = Main().GetDeviceData(unit);
  ASSERT_EQ(sheet->Count(), 2 + 64 + 10);
  // Two rows come before the keys, so key n is at index n + 1: key 2 is at 3. The buttons follow
  // the 64 keys, which puts button 2 at index 67.
  const TDeviceVariable& key = *sheet->GetVariable(3);
  EXPECT_EQ(key.Name, "Utente 02");
  EXPECT_EQ(key.Type, "C:.,USER,$$AddressVyr");
  EXPECT_EQ(key.Key, "CfgAddressKey02");
  EXPECT_EQ(key.Value, "41");
  EXPECT_EQ(key.Access, 0);
  const TDeviceVariable& button = *sheet->GetVariable(2 + 64 + 1);
  EXPECT_EQ(button.Name, "Pulsante 02");
  EXPECT_EQ(button.Type, "P:Intercomunicante=True,AUX=False");
  // The row holds "2" for this button; the sheet turns a stored number other than 0 into "True",
  // one of the two choices in the row's type.
  EXPECT_EQ(button.Value, "True");
  EXPECT_EQ(button.Access, 2);
  EXPECT_EQ(sheet->GetVariable(1)->Type, "U:Kemra.U;Kemra.O");
  Post(unit, evNodeCustomizeEnd);

  harness.Shell().Login = lmDebug;
  Post(side, evNodeCustomizeBegin);
  sheet = Main().GetDeviceData(side);
  // A side has one key row where a unit has 64, then the ten buttons; the last 16 rows come with
  // the debug login, making 29.
  ASSERT_EQ(sheet->Count(), 2 + 1 + 10 + 16);
  EXPECT_EQ(sheet->GetVariable(2)->Type, "C:*,USER,$$AddressVyr");
  EXPECT_EQ(sheet->GetVariable(2)->Access, 2);
  Post(side, evNodeCustomizeEnd);

  // The table stays and only its rows go, yet the message is the one for a table that cannot be
  // opened.
  harness.Execute("DELETE FROM Kemra");
  Post(unit, evNodeCustomizeBegin);
  EXPECT_EQ(TakeBoxes(),
            std::vector<std::string>{"Impossibile aprire la tabella " + Main().GetDataTableName("Kemra.U")});
}

// Receivers with intercom calls 4 and 2 below a unit mark buttons 4 and 2 by
// their values when one of them changes, but buttons 1 and 2 by their
// positions after a renumbering; receivers elsewhere or of other classes
// leave the buttons alone.
TEST_F(KemraTest, PushButtonsFollowTheReceiversBelow) {
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* unit = Drop("Kemra.U", controller);
  ASSERT_NE(unit, nullptr);
  TTreeNode* first = Drop("Lustra", User(11, unit));
  TTreeNode* second = Drop("Tervin", User(12, unit));
  TTreeNode* outside = Drop("Pendor", User(13, controller));
  ASSERT_TRUE(first && second && outside);
  SetField(first, "CfgIntercommIndex", "4");
  // No receiver below the unit has call 9, so the rebuild has to clear this button.
  SetField(unit, "CfgIntercomm09", "9");
  // Set after the fields are written, so that the modified state checked below comes from the
  // change of the second receiver.
  Data(unit).State = kStateInStep;
  ASSERT_TRUE(Set(second, Tr("Intercom call"), "2"));
  std::vector<std::string> buttons;
  for (const char* field :
       {"CfgIntercomm01", "CfgIntercomm02", "CfgIntercomm03", "CfgIntercomm04", "CfgIntercomm05",
        "CfgIntercomm06", "CfgIntercomm07", "CfgIntercomm08", "CfgIntercomm09", "CfgIntercomm10"})
    buttons.push_back(Field(unit, field));
  // Only the second receiver changed, but the 4 of the first is there too: the rebuild goes over
  // the receivers below the unit and does not just add the new call.
  EXPECT_EQ(buttons, (std::vector<std::string>{"0", "2", "0", "4", "0", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(Data(unit).State, kStateModified);

  Data(unit).State = kStateInStep;
  ASSERT_TRUE(Set(outside, Tr("Intercom call"), "7"));
  // A class off the list, even one whose name the list holds in part.
  const std::string almost = "Lust";
  // The event comes from a receiver below the unit, so its place does not rule it out; only the
  // class name can.
  TNodeCustomizedRecord change{&almost, first, nullptr, nullptr, nullptr};
  Main().PostEvent(first, evNodeCustomized, &change);
  EXPECT_EQ(Field(unit, "CfgIntercomm07"), "0");
  EXPECT_EQ(Data(unit).State, kStateInStep);

  // The map has no entries, and the buttons are rebuilt all the same.
  const TRenumberingMap map;
  TRenumberingDoneRecord done{&map};
  Post(unit, evRenumberingDone, &done);
  // The first receiver has call 4 and goes to button 1, the second has call 2 and goes to button
  // 2; button 4, marked by value before, falls back to 0.
  EXPECT_EQ(Field(unit, "CfgIntercomm01"), "4");
  EXPECT_EQ(Field(unit, "CfgIntercomm02"), "2");
  EXPECT_EQ(Field(unit, "CfgIntercomm04"), "0");
}

TEST_F(KemraTest, ARenumberingGivesTheKeysTheUsersAddresses) {
  TTreeNode* controller = Add(nullptr, "Garvo");
  TTreeNode* big = Drop("Kemra.U", controller);
  TTreeNode* small = Drop("Kemra.U", controller);
  TTreeNode* sideUser = User(35, controller);
  TTreeNode* side = Drop("Kemra.O", sideUser);
  ASSERT_TRUE(big && small && side);
  // Six users more than there are keys: key 64 gets user 1064, and users 1065 to 1070 get none.
  for (int i = 1; i <= 70; ++i) User(1000 + i, big);
  for (int i = 1; i <= 3; ++i) User(2000 + i, small);
  // A leftover past the three users of this unit, which the rebuild must set back to 0.
  SetField(small, "CfgAddressKey05", "77");
  const TRenumberingMap map;
  TRenumberingDoneRecord done{&map};
  for (TTreeNode* each : {big, small, side}) {
    Data(each).State = kStateInStep;
    Post(each, evRenumberingDone, &done);
    EXPECT_EQ(Data(each).State, kStateModified) << each->Text();
  }
  EXPECT_EQ(Field(big, "CfgAddressKey01"), "1001");
  EXPECT_EQ(Field(big, "CfgAddressKey64"), "1064");
  EXPECT_EQ(Field(small, "CfgAddressKey03"), "2003");
  EXPECT_EQ(Field(small, "CfgAddressKey04"), "0");
  EXPECT_EQ(Field(small, "CfgAddressKey05"), "0");
  // A side has no users of its own below it; its first key takes the address of the user it stands
  // under.
  EXPECT_EQ(Field(side, "CfgAddressKey01"), "35");
  // The map passed with the event is still empty, so the 36 can only come from the user node
  // itself.
  Renumber(sideUser, 36);
  Post(side, evRenumberingDone, &done);
  EXPECT_EQ(Field(side, "CfgAddressKey01"), "36");

  // Nothing changed: the state stays.
  Data(big).State = kStateInStep;
  // The keys already match the users after the first event, so this one finds nothing to write.
  Post(big, evRenumberingDone, &done);
  EXPECT_EQ(Data(big).State, kStateInStep);
  EXPECT_TRUE(TakeBoxes().empty());
  // Only this unit's row is removed; the message then names the identifier it looked for and the
  // plant.
  harness.Execute("DELETE FROM Kemra WHERE DspNeuronId = :id", {Id(big)});
  Post(big, evRenumberingDone, &done);
  EXPECT_EQ(TakeBoxes(),
            std::vector<std::string>{"Dispositivo '" + Id(big) + "' non trovato nell'impianto 1"});
}

TEST_F(KemraTest, TheDetailedBandListsKeysAndButtons) {
  TTreeNode* side = Drop("Kemra.O", User(35));
  ASSERT_NE(side, nullptr);
  int indent = 12;
  std::string title;
  std::string body;
  // The record carries pointers to the three locals, so the event's results land in them; the
  // starting indent of 12 is overwritten.
  TNodePrintRecord print{&indent, &title, &body};
  Post(side, evNodePrint, &print);
  EXPECT_EQ(title, "Kemrel");
  EXPECT_EQ(body, "N/S o codice Id: --");
  EXPECT_EQ(indent, side->Level() * 8 + 10);
  SetField(side, "CfgIntercomm01", "1");
  Post(side, evNodePrintDetail, &print);
  std::size_t lines = 0;
  // Each detail line begins with the two-character separator, so counting separators counts the
  // lines added: 64 keys and 10 buttons give 74. The search resumes two characters on, past the
  // match just counted.
  for (std::size_t at = body.find("\n\r"); at != std::string::npos; at = body.find("\n\r", at + 2)) ++lines;
  EXPECT_EQ(lines, 74u);
  EXPECT_NE(body.find("\n\rUtente 64: "), std::string::npos);
  EXPECT_NE(body.find("\n\rPulsante 01: Intercomunicante\n\rPulsante 02: AUX"), std::string::npos) << body;
}

}  // namespace
}  // namespace receiver_test
