// The push-button controller in the plant tree: the event table, where it
// may be dropped, what its creation writes, its variables, its data sheet,
// the end of an edit with the rules of the call buttons, the user-list
// reset, its printout, and what a renumbering and a change of its block
// controller's lines change.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugins/DllTobrin/TobrinFixture.h"

namespace tobrin_test {
namespace {

// The trace capture is created before the harness so that it is already listening when the library
// loads and writes its banner; in the other order the count of 1 would miss it.
TEST(TobrinPlugin, LoadsWithItsBannerAndAnswersOnlyItsCodes) {
  TraceCapture trace;
  THostHarness harness(ControllerHarnessOptions());
  ASSERT_TRUE(harness.Ready());
  TDeviceInterface* plugin = harness.Registry().Find("Tobrin")->Interface;
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(trace.Count("DLLTobrin loaded"), 1);
  // The start of a drag is answered 1 even with no tree, node or data, so this answer cannot
  // depend on the node being dragged.
  EXPECT_EQ(plugin->HandleEvent(nullptr, nullptr, evBeginDrag, nullptr), 1);
  // All the pointers are null here as well: for these codes the plugin has to answer 0 without
  // reading any of its arguments.
  for (const int code : {3, 4, 5, 6, 7, 10, 17, 19, 20, 26, 255})
    EXPECT_EQ(plugin->HandleEvent(nullptr, nullptr, static_cast<std::uint8_t>(code), nullptr), 0) << code;
}

// Two limits apply. Under a block controller only the controllers on the plate count, up to 256:
// the first case passes although 255 + 30 porter panels is more than that. Elsewhere the
// controllers and the door panels of the first porter group share 64 places, the new controller
// included: 40 + 23 leaves one free, 40 + 24 none.
TEST_F(ControllerTest, OnlyAPlateWithinItsLimitsTakesAController) {
  struct Case {
    const char* What;
    bool UnderController;
    int Controllers;   // on the plate already
    int PorterPanels;  // door panels of the first porter group; -1: no porter group
    bool Accepted;
  };
  const Case cases[] = {
      {"under a block controller, the 256th", true, 255, 30, true},
      {"under a block controller, the 257th", true, 256, 0, false},
      {"elsewhere, 40 + 23 porter panels", false, 40, 23, true},
      {"elsewhere, 40 + 24 porter panels", false, 40, 24, false},
      {"elsewhere without porter group, the 64th", false, 63, -1, true},
      {"elsewhere without porter group, the 65th", false, 64, -1, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    // Porter groups hang from the plant and not from the plate, so those of an earlier case would
    // be counted in the next one if the tree were not emptied.
    ClearTree();
    TTreeNode* plate = Plate(each.UnderController);
    for (int i = 0; i < each.Controllers; ++i) Add(plate, "Tobrin");
    if (each.PorterPanels >= 0) {
      TTreeNode* porter = Add(Plant(), "PORTER");
      for (int i = 0; i < each.PorterPanels; ++i) Add(porter, "Velmar");
      // A second porter group with 30 panels is there to be ignored. If it counted, the accepted
      // case of 40 + 23 would come to 93 and be refused.
      TTreeNode* second = Add(Plant(), "PORTER");
      for (int i = 0; i < 30; ++i) Add(second, "Velmar");
    }
    EXPECT_EQ(Drop(plate) != nullptr, each.Accepted);
  }
  ClearTree();
  TTreeNode* plate = Plate(true);
  TTreeNode* controller = Main().GetParent(plate);
  // The refusals cover a drop with no parent, on the plant, on the block controller itself instead
  // of its plate, and on a porter group.
  for (TTreeNode* parent : {static_cast<TTreeNode*>(nullptr), Plant(), controller, Add(Plant(), "PORTER")})
    EXPECT_EQ(Drop(parent), nullptr) << (parent ? parent->Text() : "top level");
}

// The order of the steps matters: each drop reads the door time and the users as they stand at
// that moment, so the setting is rewritten between the two drops and the block's users are added
// only after the first.
TEST_F(ControllerTest, CreationWritesTheDefaultsOfItsPlace) {
  Main().WriteIniString("DoorOpenTime", "9");
  TTreeNode* plate = Plate();
  Add(plate, "Velmar");
  Add(plate, "Velmar");
  AddUsers(Main().GetParent(plate), 1, 10);
  TTreeNode* plain = Drop(plate);
  // A door time that is not a number falls back to 1, which the second controller's CfgDoorTmt
  // shows below; the first keeps the 9 it was created with.
  Main().WriteIniString("DoorOpenTime", "x");
  // Of the four lines only 5 and 12 are numbers. The empty one and the "x" are taken over as 0,
  // each in its own position.
  TTreeNode* blockPlate = Plate(true, {"5", "", "x", "12"});
  TTreeNode* block = Main().GetParent(blockPlate);
  AddUsers(Add(block, "USERS"), 201, 70);
  // Only the second drop passes a physical id. That is why its node starts in state "I" and the
  // other, which has none yet, in state "V".
  const std::string realId = "0A1B2C3D4E5F";
  TTreeNode* controlled = Drop(blockPlate, &realId);
  Main().WriteIniString("DoorOpenTime", "");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(controlled, nullptr);

  // The text ends in two numbers: 0 without a block controller or 1 under this one, then the place
  // on the plate. Two door panels stand before the first controller, hence 0.3.
  EXPECT_EQ(plain->Text(), "Tobrin 0.3");
  EXPECT_EQ(controlled->Text(), "Tobrin 1.1");
  EXPECT_EQ(Data(plain).State, "V");
  EXPECT_EQ(Data(controlled).State, "I");
  const std::vector<std::pair<const char*, std::string>> row = {
      {"ImpCodice", "1"},         {"DspNeuronId", Id(plain)},
      {"CfgAddr", "10000"},       {"CfgSubnet", std::to_string(Data(plain).Subnet)},
      {"CfgGarvoFirst", "10000"}, {"CfgGarvoLast", "10000"},
      {"CfgUserFirst", "1"},      {"CfgUserLast", "9999"},
      {"CfgSpecialCmd1", "0"},    {"CfgSpecialCmd4", "0"},
      {"CfgDoorTmt", "9"},        {"CfgLine1", "0"},
      {"CfgLine4", "0"},          {"CfgModeDCon1", "False"},
      {"CfgPEType", "False"},
  };
  for (const auto& [field, value] : row) EXPECT_EQ(Field(plain, field), value) << field;
  // The plant's ten users, then nobody.
  EXPECT_EQ(Keys(plain, 1, 12), "1,2,3,4,5,6,7,8,9,10,0,0");
  EXPECT_EQ(Key(plain, 64), "0");
  // Under the block controller: its lines, its users only, the first 64 of 70.
  EXPECT_EQ(Field(controlled, "CfgDoorTmt"), "1");
  // The block's users run from 201 to 270, so button 64 gets 201 + 63 = 264 and the last six users
  // get no button.
  EXPECT_EQ(Keys(controlled, 1, 2) + "|" + Key(controlled, 64), "201,202|264");
  // The fields are joined as "5" + "0" + "0", then a comma and "12", which gives "500,12".
  EXPECT_EQ(Field(controlled, "CfgLine1") + Field(controlled, "CfgLine2") + Field(controlled, "CfgLine3") +
                "," + Field(controlled, "CfgLine4"),
            "500,12");
  // The value is the address, a colon and how many addresses the controller occupies.
  EXPECT_EQ(Get(plain, kMetaOwnAddresses), "10000:1");
  // The unusable door time and line were replaced silently: no message box came up during either
  // drop.
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ControllerTest, VariablesReadAndWriteTheRowAndTheNode) {
  TTreeNode* controller = Drop(Plate());
  ASSERT_NE(controller, nullptr);
  // The state is put in step first, so that the "M" read below can only come from the write to the
  // call button.
  Data(controller).State = kStateInStep;
  ASSERT_TRUE(Set(controller, "Call button 07", "123"));
  EXPECT_EQ(Key(controller, 7), "123");
  EXPECT_EQ(Get(controller, "Call button 07"), "123");
  EXPECT_EQ(Data(controller).State, "M");
  TraceCapture trace;
  // Button numbers run from 01 to 64. Outside them a read gives an empty text and a write is
  // refused. The trace is counted after both calls, so a total of 1 means that only one of them
  // reports the name as GetData's error.
  for (const char* name : {"Call button 65", "Call button 00"}) {
    EXPECT_EQ(Get(controller, name), "") << name;
    EXPECT_FALSE(Set(controller, name, "1")) << name;
    EXPECT_EQ(trace.Count(std::string("TobrinErrore: GetData: variabile '") + name + "' sconosciuta"), 1);
  }
  // A variable can be named by its caption in the sheet or by its field in the row; both forms
  // read back what they wrote.
  for (const auto& [caption, value] :
       std::vector<std::pair<const char*, const char*>>{{"Push button 2 mode", "17"},
                                                        {"Door open time (s)", "30"},
                                                        {"Audio/Video line 3", "6"},
                                                        {"E.P. type", "True"},
                                                        {"CfgUserLast", "88"},
                                                        {"CfgModeDCon2", "True"}}) {
    ASSERT_TRUE(Set(controller, caption, value)) << caption;
    EXPECT_EQ(Get(controller, caption), value) << caption;
  }
  EXPECT_EQ(Get(controller, kMetaAVLines), "0,0,6,0");
  // The "Use Audio/Video line" variables have no field of their own. They are worked out from the
  // four line fields: 06 is True because the third field holds 6.
  EXPECT_EQ(Get(controller, "Use Audio/Video line nr. 06"), "True");
  // A line in use is not put in a second field.
  ASSERT_TRUE(Set(controller, "Use Audio/Video line nr. 06", "True"));
  EXPECT_EQ(Get(controller, kMetaAVLines), "0,0,6,0");
  ASSERT_TRUE(Set(controller, "Use Audio/Video line nr. 09", "true"));
  EXPECT_EQ(Get(controller, kMetaAVLines), "9,0,6,0");
  // Switching a line off clears the field that holds it and leaves the others where they are, so 9
  // stays in field 1.
  ASSERT_TRUE(Set(controller, "Use Audio/Video line nr. 06", "False"));
  EXPECT_EQ(Get(controller, kMetaAVLines), "9,0,0,0");
  EXPECT_EQ(Get(controller, "$$MultipleCopiesPrompt"), "How many entries ?");

  // Address 0 is the edge case. Just after the event it counts as one own address, but once
  // AddressLoaded is set to -1 and the address is loaded again, the same 0 counts as none.
  TRenumberingSetNewAddressRecord zero{0};
  Post(controller, evRenumberingSetNewAddressVyr, &zero);
  EXPECT_EQ(Get(controller, kMetaOwnAddresses), "0:1");
  Data(controller).AddressLoaded = -1;
  EXPECT_EQ(Get(controller, kMetaOwnAddresses), "0:0");
  TRenumberingSetNewAddressRecord address{250};
  Post(controller, evRenumberingSetNewAddressVyr, &address);
  EXPECT_EQ(Get(controller, kMetaOwnAddresses), "250:1");
  EXPECT_EQ(Get(controller, kMetaActiveAddressVyrList), "250");

  // The LON pair is kept in the controller's own row: it survives a reload.
  ASSERT_TRUE(Set(controller, "LON Subnet", "7"));
  ASSERT_TRUE(Set(controller, kMetaNode, "21"));
  EXPECT_EQ(Field(controller, "CfgSubnet") + "/" + Field(controller, "CfgNode"), "7/21");
  Data(controller).AddressLoaded = -1;
  EXPECT_EQ(Get(controller, kMetaSubnet) + "/" + Get(controller, kMetaNode), "7/21");
}

class SheetTest : public ControllerTest {
 protected:
  TDeviceData& Sheet(TTreeNode* node) { return *Main().GetDeviceData(node); }
  // Writes straight to the row and so skips the check made at the end of an edit. Tests can set up
  // combinations that the sheet would refuse; functions beyond the end of the vector keep their
  // value.
  void SetSpecials(TTreeNode* node, const std::vector<int>& specials) {
    for (std::size_t i = 0; i < specials.size(); ++i)
      Main().SetRecord(node, "CfgSpecialCmd" + std::to_string(i + 1), std::to_string(specials[i]));
  }
  // The captions of the call-button rows.
  std::vector<std::string> ButtonRows(TTreeNode* node) {
    std::vector<std::string> buttons;
    // A caption such as "Call button 01" has 14 characters, with the first separator at index 14.
    // Searching from 15 finds the second separator, so the text kept is the caption together with
    // its editor column.
    for (const std::string& row : Rows(node))
      if (row.rfind("Call button", 0) == 0) buttons.push_back(row.substr(0, row.find('|', 15)));
    return buttons;
  }
};

TEST_F(SheetTest, CallButtonRowsFollowTheSpecialFunctions) {
  TTreeNode* controller = Drop(Plate());
  ASSERT_NE(controller, nullptr);
  std::vector<std::string> rows = Rows(controller);
  // The sum follows the order of the sheet: 9 general rows (0 to 8), 64 call buttons (9 to 72), 4
  // lines (73 to 76), then the reset and the software version.
  ASSERT_EQ(rows.size(), 9u + 64 + 4 + 2);
  EXPECT_EQ(rows[0], "Description|CH|$$Description|0|16|Tobrin 0.1");
  EXPECT_EQ(rows[1], "S/N or Id code|U:Tobrin|$$PhysicalId|0|12|" + Id(controller));
  EXPECT_EQ(rows[2], "System Address|IT||2|5|10000");
  EXPECT_EQ(rows[3], "Push button 1 mode|P:User call=0,Porter call=7,Tradesman call=17|CfgSpecialCmd1|0|3|0");
  EXPECT_EQ(rows[7], "Door open time (s)|IT:1:255|CfgDoorTmt|0|3|1");
  EXPECT_EQ(rows[8], "E.P. type|P:Audio=True,Audio/Video=False|CfgPEType|0|3|False");
  EXPECT_EQ(rows[9], "Call button 01|C:*,USER,$$AddressVyr|CfgAddressKey01|0|5|0");
  EXPECT_EQ(rows[73], "Audio/Video line 1|IT:0:255|CfgLine1|0|3|0");
  EXPECT_EQ(rows[77], "User list reset|F:1||3|0|");
  EXPECT_EQ(rows[78], "SW version|CH|$$SW|2|12|");

  // A button with a special function keeps its row, but its editor changes and shows the stored 0
  // under the name of the function: 7 as Porter call, 17 as Tradesman call.
  SetSpecials(controller, {7, 17, 0, 0});
  rows = Rows(controller);
  EXPECT_EQ(rows[9], "Call button 01|C?*,USER,$$AddressVyr,0,Porter call|CfgAddressKey01|0|5|0");
  EXPECT_EQ(rows[10], "Call button 02|C?*,USER,$$AddressVyr,0,Tradesman call|CfgAddressKey02|0|5|0");
  EXPECT_EQ(ButtonRows(controller).size(), 64u);

  // Not contiguous (the edit check prevents it): rows for 01 and 03 only.
  SetSpecials(controller, {7, 0, 17, 0});
  std::vector<std::string> buttons = ButtonRows(controller);
  // Button 02 loses its row because it has no function while a later button has one. Button 04
  // comes after the last special button and stays an ordinary row.
  ASSERT_EQ(buttons.size(), 63u);
  EXPECT_EQ(buttons[0], "Call button 01|C?*,USER,$$AddressVyr,0,Porter call");
  EXPECT_EQ(buttons[1], "Call button 03|C?*,USER,$$AddressVyr,0,Tradesman call");
  EXPECT_EQ(buttons[2], "Call button 04|C:*,USER,$$AddressVyr");

  // The debug login appends 24 more rows, which show fields of the row under their raw names.
  harness.Shell().Login = lmDebug;
  EXPECT_EQ(Rows(controller).size(), 9u + 63 + 4 + 2 + 24);
  EXPECT_EQ(Rows(controller).back(), "CfgModeDCon4|IT||4|0|False");
  harness.Shell().Login = lmDesign;
}

TEST_F(SheetTest, UnderABlockControllerOnlyItsNumberedLinesGetRows) {
  TTreeNode* controller = Drop(Plate(true, {"5", "0", "12", "x"}));
  ASSERT_NE(controller, nullptr);
  // It took the block controller's lines; it gives up line 12.
  Main().SetRecord(controller, "CfgLine3", "0");
  std::vector<std::string> lines;
  for (const std::string& row : Rows(controller))
    if (row.find("line") != std::string::npos) lines.push_back(row);
  EXPECT_EQ(lines, (std::vector<std::string>{"Use Audio/Video line nr. 05|P:Yes=True,No=False||0|4|True",
                                             "Use Audio/Video line nr. 12|P:Yes=True,No=False||0|4|False"}));
}

// The end of an edit: the sheet's values at its end, given as button -> text.
class EditTest : public SheetTest {
 protected:
  // Opens the sheet, sets the special functions and the call buttons, and
  // confirms; answers HandleEvent's answer.
  int Confirm(TTreeNode* node, const std::vector<int>& specials,
              const std::vector<std::pair<int, int>>& keys) {
    // Opening the sheet fills it from the row, so functions and buttons that are not passed keep
    // their stored values. SetValue changes only the sheet; the row is written when the end is
    // accepted. An answer of 0 means refused, and the tests then call Abandon before they start
    // another edit.
    Post(node, evNodeCustomizeBegin, nullptr);
    for (std::size_t i = 0; i < specials.size(); ++i)
      Sheet(node).SetValue("Push button " + std::to_string(i + 1) + " mode", std::to_string(specials[i]));
    for (const auto& [button, key] : keys) {
      char caption[24];
      std::snprintf(caption, sizeof caption, "Call button %02d", button);
      Sheet(node).SetValue(caption, std::to_string(key));
    }
    TNodeCustomizeEndRecord end{kCustomizeEndPost};
    return Post(node, evNodeCustomizeEnd, &end);
  }
  void Abandon(TTreeNode* node) {
    TNodeCustomizeEndRecord end{kCustomizeEndAbort};
    EXPECT_EQ(Post(node, evNodeCustomizeEnd, &end), 1);
  }
  // Gives consecutive buttons consecutive addresses: Run(5, 10, 50) pairs button 5 with 50 and so
  // on up to button 10 with 55.
  static std::vector<std::pair<int, int>> Run(int first, int last, int address) {
    std::vector<std::pair<int, int>> keys;
    for (int button = first; button <= last; ++button) keys.push_back({button, address + button - first});
    return keys;
  }
};

TEST_F(EditTest, SpecialFunctionsMustStartAtTheFirstButtonAndFindRoom) {
  TTreeNode* controller = Drop(Plate());
  ASSERT_NE(controller, nullptr);
  // Button 2 has no function while button 3 has one. This gap is refused whatever the call buttons
  // hold.
  EXPECT_EQ(Confirm(controller, {7, 0, 17, 0}, {}), 0);
  EXPECT_EQ(TakeBoxes(),
            std::vector<std::string>{
                "Specify special command(s) starting with first button, then the second one and so on"});
  Abandon(controller);
  EXPECT_EQ(Field(controller, "CfgSpecialCmd1"), "0");

  // All 64 buttons are taken, by 100 to 163, so the user on button 1 has nowhere to go when that
  // button becomes the porter call.
  EXPECT_EQ(Confirm(controller, {7, 0, 0, 0}, Run(1, 64, 100)), 0);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"You cannot assign two functions to the same button"});
  Abandon(controller);
  EXPECT_EQ(Key(controller, 1), "0");

  // With button 64 free the run moves up by one and button 1 is freed.
  EXPECT_EQ(Confirm(controller, {7, 0, 0, 0}, Run(1, 63, 100)), 1);
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(Field(controller, "CfgSpecialCmd1"), "7");
  // The 63 addresses 100 to 162 each move up one place, so 162 passes from button 63 to button 64
  // and none is lost.
  EXPECT_EQ(Keys(controller, 1, 3) + "|" + Key(controller, 64), "0,100,101|162");
}

TEST_F(EditTest, AssignedButtonsBecomeOneRunAfterTheSpecialOnes) {
  TTreeNode* controller = Drop(Plate());
  ASSERT_NE(controller, nullptr);
  // With no special function the first free place is button 1, so the run that starts at button 5
  // moves down four places and 50 to 55 end on buttons 1 to 6.
  std::vector<std::pair<int, int>> keys = Run(5, 10, 50);
  for (const auto& key : Run(20, 25, 80)) keys.push_back(key);
  EXPECT_EQ(Confirm(controller, {}, keys), 1);
  EXPECT_EQ(Keys(controller, 1, 8), "50,51,52,53,54,55,0,0");
  EXPECT_EQ(Keys(controller, 20, 25), "0,0,0,0,0,0");

  // Two special buttons and a run right after them: nothing moves.
  SetKeys(controller, std::vector<int>(64, 0));
  EXPECT_EQ(Confirm(controller, {7, 17, 0, 0}, Run(3, 6, 70)), 1);
  EXPECT_EQ(Keys(controller, 1, 7), "0,0,70,71,72,73,0");

  // A lone call on button 64 moves to the first button after the special ones.
  SetSpecials(controller, {0, 0, 0, 0});
  SetKeys(controller, std::vector<int>(64, 0));
  EXPECT_EQ(Confirm(controller, {}, {{64, 99}}), 1);
  EXPECT_EQ(Key(controller, 1) + "|" + Key(controller, 64), "99|0");

  // Abandoning restores every row and writes nothing.
  Post(controller, evNodeCustomizeBegin, nullptr);
  Sheet(controller).SetValue("Call button 01", "5");
  Abandon(controller);
  EXPECT_EQ(Key(controller, 1), "99");
}

TEST_F(EditTest, TheUserListResetGivesTheBlockUsersToTheButtons) {
  TTreeNode* plate = Plate(true);
  TTreeNode* block = Main().GetParent(plate);
  TTreeNode* users = Add(block, "USERS");
  AddUsers(users, 101, 39);
  Add(users, "USER", 140);
  TTreeNode* controller = Drop(plate);
  ASSERT_NE(controller, nullptr);
  // The functions are set after the drop, which had already filled the buttons from the first one
  // on. That is why button 3 still holds 103 until a reset is confirmed.
  SetSpecials(controller, {7, 17, 0, 0});
  const TShiftState shift = kDataSheetButtonShift;
  // The marker and the number 1 stand for the sheet's reset row, whose editor is "F:1"; the click
  // below that differs only in its number 2 is ignored.
  TNodeClickRecord click{controller, mbRight, &shift, kDataSheetButtonMarker, 1};

  // Answered No, or another click: nothing.
  harness.Prompter().QueueAnswer(mrNo);
  Post(controller, evNodeClick, &click);
  TNodeClickRecord other{controller, mbRight, &shift, kDataSheetButtonMarker, 2};
  Post(controller, evNodeClick, &other);
  EXPECT_EQ(Key(controller, 3), "103");

  harness.Prompter().SetDefaultAnswer(mrYes);
  Data(controller).State = kStateInStep;
  Post(controller, evNodeClick, &click);
  // The two special buttons are set to 0 and the users 101 to 140 start at button 3, so 140 lands
  // on button 3 + 39 = 42.
  EXPECT_EQ(Keys(controller, 1, 4), "0,0,101,102");
  EXPECT_EQ(Key(controller, 42) + "|" + Key(controller, 43), "140|0");
  EXPECT_EQ(Data(controller).State, "M");

  // A span of 70 without special buttons: the first 64 addresses.
  Add(users, "USER", 170);
  SetSpecials(controller, {0, 0, 0, 0});
  Post(controller, evNodeClick, &click);
  // The reset hands out every address from the lowest user to the highest, gaps included. Button
  // 64 gets 101 + 63 = 164 although no user has that address.
  EXPECT_EQ(Key(controller, 1) + "|" + Key(controller, 64), "101|164");
  // A row that cannot be written: the message names the device, the row,
  // the cursor and the edit stay as they were.
  harness.Execute(
      "CREATE TRIGGER NoReset BEFORE UPDATE ON Tobrin BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  harness.Prompter().ClearRecord();
  // Both records are emptied before the click, so that the checks after it see only what the
  // failed reset did.
  harness.Shell().CustomizingEnds.clear();
  Post(controller, evNodeClick, &click);
  // The last box is the one compared, because the question whether to reset comes before it.
  EXPECT_EQ(TakeBoxes().back(),
            "The user list of '" + controller->Text() + "' could not be reset: nothing was changed");
  EXPECT_EQ(Key(controller, 1) + "|" + Key(controller, 64), "101|164");
  EXPECT_FALSE(harness.Shell().Hourglass);
  EXPECT_TRUE(harness.Shell().CustomizingEnds.empty());
  harness.Execute("DROP TRIGGER NoReset");
  // Without a row: the message, nothing else.
  harness.Execute("DELETE FROM Tobrin");
  harness.Prompter().ClearRecord();
  Post(controller, evNodeClick, &click);
  // The node is still in the tree but its row is gone, so the message has to identify the device
  // by its id and plant.
  EXPECT_EQ(TakeBoxes().back(), "Cannot find device '" + Id(controller) + "' on plant 1");
}

TEST_F(ControllerTest, ThePrintoutShowsTheButtonsThatCall) {
  TTreeNode* controller = Drop(Plate());
  ASSERT_NE(controller, nullptr);
  // Buttons 1 and 3 call somebody. The plant has no users, so the drop left the other buttons at 0
  // and only these two can reach the printout.
  SetKeys(controller, {11, 0, 13});
  int indent = 12;
  std::string title;
  std::string body;
  TNodePrintRecord print{&indent, &title, &body};
  Post(controller, evNodePrint, &print);
  // The printout moves the caller's indent on by 22, from 12 to 34.
  EXPECT_EQ(indent, 34);
  EXPECT_EQ(body, "S/N or Id code: --");
  Post(controller, evNodePrintDetail, &print);
  // Each printed line brings one '\r': 12 for the general lines and 2 for the calling buttons.
  EXPECT_EQ(std::count(body.begin(), body.end(), '\r'), 12 + 2) << body;
  EXPECT_NE(body.find("\n\rDoor open time (s): 1\n\r"), std::string::npos) << body;
  EXPECT_NE(body.find("\n\rPush button 1 mode: User call\n\r"), std::string::npos) << body;
  EXPECT_NE(body.find("\n\rCall button 03: "), std::string::npos) << body;
  EXPECT_EQ(body.find("Call button 02"), std::string::npos) << body;
}

TEST_F(ControllerTest, RenumberingRecomputesRangesFlagsAndButtons) {
  TTreeNode* plate = Plate(true);
  TTreeNode* block = Main().GetParent(plate);
  AddUsers(Add(block, "USERS"), 1, 30);
  Add(plate, "Velmar", 300);
  TTreeNode* controller = Drop(plate);
  ASSERT_NE(controller, nullptr);
  // After the drop buttons 1 to 30 call users 1 to 30. Making the first two special directly in
  // the row leaves users 1 and 2 on them, which is what the renumbering has to sort out.
  Main().SetRecord(controller, "CfgSpecialCmd1", "7");
  Main().SetRecord(controller, "CfgSpecialCmd2", "17");
  TRenumberingSetNewAddressRecord address{310};
  Post(controller, evRenumberingSetNewAddressVyr, &address);
  Data(controller).State = kStateInStep;
  // The map sends 1 to itself, so no address changes; it only has to contain something for the
  // recalculation to run.
  const TRenumberingMap map = {{1, 1}};
  TRenumberingDoneRecord done{&map};
  Post(controller, evRenumberingDone, &done);
  // The special buttons call nobody: the users they held take the free
  // buttons after the others, and every other button keeps its user.
  EXPECT_EQ(Keys(controller, 1, 3) + "|" + Keys(controller, 30, 33), "0,0,3|30,1,2,0");
  // The user range spans the block's users 1 to 30. The other range goes from the door panel's 300
  // to the controller's own new 310.
  const std::vector<std::pair<const char*, const char*>> row = {
      {"CfgUserFirst", "1"},   {"CfgUserLast", "30"},     {"CfgGarvoFirst", "300"},
      {"CfgGarvoLast", "310"}, {"CfgModeDCon1", "False"}, {"CfgLine1", "1"}};
  for (const auto& [field, value] : row) EXPECT_EQ(Field(controller, field), value) << field;
  EXPECT_EQ(Data(controller).State, "M");

  // Without a block controller: the flags set, the ranges empty, the keys
  // still the plant's users; an empty map changes nothing.
  TTreeNode* free = Drop(Plate());
  ASSERT_NE(free, nullptr);
  const TRenumberingMap empty;
  TRenumberingDoneRecord none{&empty};
  Post(free, evRenumberingDone, &none);
  EXPECT_EQ(Field(free, "CfgModeDCon1"), "False");
  Post(free, evRenumberingDone, &done);
  EXPECT_EQ(Field(free, "CfgModeDCon1") + Field(free, "CfgModeDCon4"), "TrueTrue");
  EXPECT_EQ(Field(free, "CfgUserFirst") + Field(free, "CfgGarvoLast"), "00");
  // The only users are those of the other entrance's block controller. They count as the plant's
  // users here, so buttons 1 to 30 are filled and button 31 is free.
  EXPECT_EQ(Keys(free, 1, 2) + "|" + Key(free, 31), "1,2|0");
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ControllerTest, LinesFollowTheirBlockController) {
  TTreeNode* plate = Plate(true, {"3", "", "", ""});
  TTreeNode* block = Main().GetParent(plate);
  TTreeNode* controller = Drop(plate);
  ASSERT_NE(controller, nullptr);
  // A second field with the same line shows that a change is applied to each field holding the old
  // number and not just to the first.
  Main().SetRecord(controller, "CfgLine2", "3");
  // Posts the change to the block controller and not to the push-button controller, which has to
  // pick it up from there. The state is put in step before each post, so the state read afterwards
  // belongs to that change alone. The texts are locals because the record holds only pointers to
  // them.
  auto change = [&](const char* caption, const char* from, const char* to) {
    const std::string garvo = "Garvo";
    const std::string name = caption;
    const std::string newValue = to;
    const std::string oldValue = from;
    TNodeCustomizedRecord record{&garvo, block, &name, &newValue, &oldValue};
    Data(controller).State = kStateInStep;
    EXPECT_EQ(Main().PostEventExtended(block, evNodeCustomized, &record, nullptr, 0), 0);
  };
  // The old value decides which fields change, not the number in the caption: both fields holding
  // 3 become 5.
  change("Torsk Audio/Video line 2", "3", "5");
  EXPECT_EQ(Get(controller, kMetaAVLines), "5,5,0,0");
  EXPECT_EQ(Data(controller).State, "M");
  // An old value of 0 stands for no line. The free fields do not take the 8, yet the controller is
  // still marked as modified.
  change("Torsk Audio/Video line 2", "0", "8");
  EXPECT_EQ(Get(controller, kMetaAVLines), "5,5,0,0");
  EXPECT_EQ(Data(controller).State, "M");
  // Two fields hold the old value 5, but the caption lacks the "Torsk" prefix, so the change is
  // ignored and the state stays as the helper set it.
  change("Audio/Video line 2", "5", "9");
  EXPECT_EQ(Get(controller, kMetaAVLines), "5,5,0,0");
  EXPECT_EQ(Data(controller).State, "X");
}

}  // namespace
}  // namespace tobrin_test
