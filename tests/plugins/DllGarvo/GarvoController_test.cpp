// The block controller in the plant tree: where it may stand, what its
// creation writes, its variables and the range captions other libraries
// read, its data sheet, its printout band, and the ranges it recomputes from
// the tree after an address computation.
#include <climits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/datasheet/DeviceData.h"
#include "plugin-interface/DeviceInterface.h"
#include "tests/plugins/DllGarvo/BlockFixture.h"

namespace block_test {
namespace {

// The trace capture is made before the harness, because the banners are written while the host
// loads the plug-ins, and a capture started later would miss them. A count of exactly 1 also
// catches a library loaded twice.
TEST(BlockPlugins, LoadWithTheirBanners) {
  TraceCapture trace;
  THostHarness harness(BlockHarnessOptions());
  ASSERT_TRUE(harness.Ready());
  EXPECT_EQ(trace.Count("DLLGarvo loaded"), 1);
  EXPECT_EQ(trace.Count("DLLSimbra loaded"), 1);
}

using GarvoTest = BlockTest;

// Nodes of `classId` without a row, as many as needed to fill a parent; the last one.
TTreeNode* AddBare(TMainInterface& main, TTreeNode* parent, const std::string& classId, int count = 1) {
  // Stays null when count is 0, so the caller gets a node only for a count of at least 1.
  TTreeNode* node = nullptr;
  for (int i = 0; i < count; ++i) {
    // A new record for each node, since its state belongs to that node alone. No data table is
    // written, so these nodes suit checks that look at the tree but not ones that read a row.
    auto* data = new TTreeNodeDeviceData;
    data->ProgramId = classId;
    // The numbering starts again at BARE0 on every call, so two calls in one plant would give
    // nodes with equal identifiers.
    data->PhysicalId = "BARE" + std::to_string(i);
    node = main.AddNode(parent);
    node->SetData(data);
    node->SetImageIndex(main.GetImageIndex(classId));
  }
  return node;
}

// The limit counts controllers, not children of the plant node. The MAIN entrance is already there
// when the 255 bare controllers are added, and one more controller still fits, which makes 257
// children in all. The next one is refused.
TEST_F(GarvoTest, AControllerStandsDirectlyUnderThePlantNodeUpTo256) {
  TTreeNode* entrance = Drop("MAIN", plant);
  ASSERT_NE(entrance, nullptr);
  EXPECT_EQ(Drop("Garvo", entrance), nullptr);
  EXPECT_EQ(Drop("Garvo", nullptr), nullptr);
  EXPECT_EQ(Drop("Norvik", plant), nullptr);  // a neighbour refuses every drop
  AddBare(Main(), plant, "Garvo", 255);
  EXPECT_NE(Drop("Garvo", plant), nullptr);  // the 256th
  EXPECT_EQ(Drop("Garvo", plant), nullptr);  // the 257th
  // A refused place is answered with a null node alone; no message box is shown for it.
  EXPECT_TRUE(TakeBoxes().empty());
}

// The plant is made with "Vusk" in place of the fixture's default, and this changes where a
// controller may stand: the plant node, which takes it in the tests above, refuses it here.
class CombinedPlantTest : public BlockTest {
 protected:
  CombinedPlantTest() : BlockTest("Vusk") {}
};

TEST_F(CombinedPlantTest, AControllerStandsUnderAGatewayOutsideTheMainEntrance) {
  // Neighbour puts the gateway into the tree because an ordinary drop of a Norvik is refused. Two
  // gateways are needed, one beside the entrance and one inside it, to show that the place of the
  // gateway decides and not its type.
  TTreeNode* gateway = Neighbour(plant, "Norvik");
  TTreeNode* entrance = Drop("MAIN", plant);
  ASSERT_NE(entrance, nullptr);
  TTreeNode* mainGateway = Neighbour(entrance, "Norvik");
  EXPECT_EQ(Drop("Garvo", plant), nullptr);
  EXPECT_EQ(Drop("Garvo", mainGateway), nullptr);
  EXPECT_NE(Drop("Garvo", gateway), nullptr);
}

// One controller is dropped without an identifier and one with, so both starts are seen: the first
// gets a virtual identifier, marked by a '$', and the state virtual; the second keeps what it was
// given and is identified at once.
TEST_F(GarvoTest, CreationWritesTheDefaultsAndNumbersTheControllers) {
  const std::string realId = "0A0B0C0D0E0F";
  // Drop takes a pointer to a string that is not const, so a separate copy is passed and the
  // result is compared with realId. A change made to the copy could then not hide a wrong
  // identifier.
  std::string given = realId;
  TTreeNode* first = Drop("Garvo", plant);
  TTreeNode* second = Drop("Garvo", plant, &given);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->Text(), "Garvo 1");
  EXPECT_EQ(second->Text(), "Garvo 2");
  EXPECT_EQ(first->ImageIndex(), Main().GetImageIndex("Garvo"));
  EXPECT_NE(Id(first).find('$'), std::string::npos);
  EXPECT_EQ(Data(first).State, kStateVirtual);
  EXPECT_EQ(Id(second), realId);
  EXPECT_EQ(Data(second).State, kStateIdentified);

  // Values are compared as the text read back from the table, so a switch that is off reads
  // "False" and not 0, and a software version not yet known reads as an empty string.
  const std::vector<std::pair<const char*, std::string>> row = {
      {"ImpCodice", "1"},      {"DspNeuronId", Id(first)},    {"CfgUserFirst", "0"},
      {"CfgUserLast", "0"},    {"CfgBlockFirst", "0"},        {"CfgMainLast", "0"},
      {"CfgSimbraBase", "0"},  {"CfgSimbraMasterCount", "0"}, {"CfgDefDoorOpen", "0"},
      {"CfgComTmt", "60"},     {"CfgCallTmt", "30"},          {"CfgButMode", "False"},
      {"CfgButEnab", "False"}, {"CfgBaseProg", "False"},      {"CfgLine1", "0"},
      {"CfgLine4", "0"},       {"CfgBlockPlate", "0"},        {"Software", ""},
  };
  for (const auto& [field, value] : row) EXPECT_EQ(Field(first, field), value) << field;
  // Not loaded yet: the first question reads the LON pair from the row.
  EXPECT_EQ(Get(first, kMetaSubnet), Field(first, "CfgSubnet"));
  EXPECT_EQ(Get(first, kMetaNode), Field(first, "CfgNode"));
  // The pair is compared as a whole: two controllers may share a subnet or a node number, but not
  // both.
  EXPECT_NE(Get(first, kMetaSubnet) + "/" + Get(first, kMetaNode),
            Get(second, kMetaSubnet) + "/" + Get(second, kMetaNode));
  // Checked after the questions above, which loaded the pair. AddressLoaded is then 0; the tests
  // below set it to -1 to have the row read again.
  EXPECT_EQ(Data(first).Address, 0);
  EXPECT_EQ(Data(first).AddressLoaded, 0);

  const std::pair<const char*, std::string> meta[] = {
      {kMetaAVLines, "0,0,0,0"},
      {kMetaRequiredAddresses, "0"},
      {kMetaOwnAddresses, ""},
      {kMetaNetworkType, "LON"},
      {kMetaInsertWizard, "WizardGarvo"},
      {kMetaMultipleCopiesPrompt, Tr("How many blocks ?")},
      {kMetaIsMultipable, "TRUE"},
      {kMetaDeviceAddressVyr, ""},  // not connected: nothing read
  };
  for (const auto& [name, value] : meta) EXPECT_EQ(Get(first, name), value) << name;
  // The editor asks the type, without a node, for its wizard.
  EXPECT_EQ(harness.Registry().Find("Garvo")->Interface->GetData(nullptr, kMetaInsertWizard), "WizardGarvo");
  EXPECT_TRUE(TakeBoxes().empty());
}

// A given identifier can meet a row in two ways. If its device is in the tree, the drop is refused
// with a box and the row stays as it was; if no node has it, the row is used again with the
// defaults. In both cases one row is left for the identifier.
TEST_F(GarvoTest, ATakenIdentifierIsRefusedAndNoNodeIsLeftWithoutItsRow) {
  const std::string id = "00A0B0C0D0E0";
  TTreeNode* controller = Drop("Garvo", plant, &id);
  ASSERT_NE(controller, nullptr);
  // 99 differs from the default of 60 and so works as a marker: had the refused drop reset the
  // row, the field would read 60 below.
  ASSERT_TRUE(Set(controller, Tr("Talk time (s)"), "99"));

  EXPECT_EQ(Drop("Garvo", plant, &id), nullptr);
  EXPECT_EQ(plant->Count(), 1);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{Tr("Duplicated phisical ID") + ": " + id});
  EXPECT_EQ(Field(controller, "CfgComTmt"), "99");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Garvo WHERE DspNeuronId = :id", {id}), "1");

  // A row whose device left the tree is taken over and reset.
  const std::string left = "00F0F0F0F0F0";
  harness.Execute("INSERT INTO Garvo (ImpCodice, DspNeuronId, CfgComTmt) VALUES (1, :id, 99)", {left});
  TraceCapture trace;
  TTreeNode* again = Drop("Garvo", plant, &left);
  ASSERT_NE(again, nullptr);
  // Taking over a row without a device is only traced, while the refusal above was shown in a box.
  EXPECT_EQ(trace.Count("Garvo: " + Tr("Duplicated phisical ID") + left), 1);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Garvo WHERE DspNeuronId = :id", {left}), "1");
  EXPECT_EQ(Field(again, "CfgComTmt"), "60");

  // Without its data table no controller is made.
  harness.Execute("DROP TABLE Garvo");
  EXPECT_EQ(Drop("Garvo", plant), nullptr);
  // The two controllers made before the table was dropped are still there; the failed creation
  // leaves no third node behind.
  EXPECT_EQ(plant->Count(), 2);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // rfind from position 0 tests for a prefix, because the box goes on with text after the
  // translated caption.
  EXPECT_EQ(boxes[0].rfind(Tr("Cannot open the table"), 0), 0u) << boxes[0];
}

// A variable can be asked for by its field name or by its translated caption, and both lead to the
// same field of the row. A name that is neither gives an empty answer or a failed write, and a
// trace line that quotes it.
TEST_F(GarvoTest, VariablesAnswerByCaptionAndFieldAndLinesReachTheDevicesOnThem) {
  TTreeNode* controller = Drop("Garvo", plant);
  ASSERT_NE(controller, nullptr);
  // The update has no WHERE clause, which is right only while the plant holds a single controller.
  harness.Execute("UPDATE Garvo SET CfgUserFirst = 11001, CfgSimbraMasterCount = 3");
  EXPECT_EQ(Get(controller, "CfgUserFirst"), "11001");
  EXPECT_EQ(Get(controller, Tr("Garvo User First")), "11001");
  EXPECT_EQ(Get(controller, Tr("Garvo Zq Block Count")), "3");
  // Only the translated caption is known.
  TraceCapture trace;
  EXPECT_EQ(Get(controller, "Garvo User First"), "");
  EXPECT_EQ(trace.Count("GarvoErrore: GetData: variabile 'Garvo User First' sconosciuta"), 1);
  EXPECT_FALSE(Set(controller, "Talk time (s)", "5"));
  EXPECT_EQ(trace.Count("GarvoErrore: SetData: variabile 'Talk time (s)' sconosciuta"), 1);

  // A panel on the controller's plate takes the controller's line at its
  // creation and follows it when the line changes.
  ASSERT_TRUE(Set(controller, Tr("Audio/Video line 2"), "5"));
  TTreeNode* panel = Drop("Velmar", Drop("PLATEVyr", controller));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(Field(panel, "CfgLine2"), "5");
  ASSERT_TRUE(Set(controller, Tr("Torsk Audio/Video line 2"), "7"));
  EXPECT_EQ(Field(controller, "CfgLine2"), "7");
  EXPECT_EQ(Field(panel, "CfgLine2"), "7");
  // The four lines are answered in order, parted by commas, so a change of the second shows in the
  // second place alone.
  EXPECT_EQ(Get(controller, kMetaAVLines), "0,7,0,0");

  // The LON pair written through the sheet's captions is kept in the row
  // the controller loads it from.
  ASSERT_TRUE(Set(controller, Tr("LON Subnet"), "9"));
  ASSERT_TRUE(Set(controller, kMetaNode, "44"));
  EXPECT_EQ(Field(controller, "CfgSubnet"), "9");
  EXPECT_EQ(Field(controller, "CfgNode"), "44");
  // Makes the next question read the row again, so the 9 comes from the table and not from the
  // value kept in the node.
  Data(controller).AddressLoaded = -1;
  EXPECT_EQ(Get(controller, kMetaSubnet), "9");
  EXPECT_TRUE(TakeBoxes().empty());
}

// A row is compared as one text whose first part is the caption and whose last is the present
// value. The rows are checked by index, so a row put in or moved shifts those after it and fails
// here.
TEST_F(GarvoTest, ThirteenRowsAndTheRangesInTheDebugMode) {
  TTreeNode* controller = Drop("Garvo", plant);
  ASSERT_NE(controller, nullptr);
  std::vector<std::string> rows = SheetRows(controller);
  ASSERT_EQ(rows.size(), 13u);
  const std::pair<int, std::string> expected[] = {
      {0, "Descrizione|CH|$$Description|0|16|Garvo 1"},
      {1, "N/S o codice Id|U:Garvo|$$PhysicalId|0|12|" + Id(controller)},
      {2, "Tempo conversazione (s)|IT:1:255|CfgComTmt|0|3|60"},
      {4, "Modo tasto Aux2|P:Chiamata portiere=True,Comando aux=False|CfgButMode|0|3|False"},
      {5, "Modo Aux1/Apriporta|P:Attivo in chiamata=False,Sempre attivo=True|CfgButEnab|0|3|False"},
      {6, "Default door open|C:*,Velmar;Tobrin;Dronik,$$AddressVyr|Default door open|0|0|0"},
      {8, "Linea audio/video Torsk 2|IT:0:255|CfgLine2|0|3|0"},
      {11, "Block Plate|C:*,Velmar;Tobrin,$$AddressVyr|Block Plate|0|12|0"},
      {12, "SW version|CH|$$SW|2|12|"},
  };
  for (const auto& [index, row] : expected) EXPECT_EQ(rows[static_cast<std::size_t>(index)], row) << index;

  // The login decides which rows the sheet has, so it is changed just for the one reading and put
  // back before the checks. The debug mode appends 27 rows to the usual 13, and the first of them
  // is therefore at index 13.
  harness.Shell().Login = lmDebug;
  rows = SheetRows(controller);
  harness.Shell().Login = lmDesign;
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(rows[13], "$$PhysicalId|CH||5|0|" + Id(controller));
  EXPECT_EQ(rows[29], "Sottorete LON|IT||4|3|" + Get(controller, kMetaSubnet));
  EXPECT_EQ(rows[31], "CfgUserFirst|IT||4|0|0");
  EXPECT_EQ(rows[38], "CfgBaseProg|IT||4|0|False");
  EXPECT_EQ(rows[39], "CfgSimbraMasterCount|IT||4|0|0");

  // Without its row the sheet can be neither shown nor edited.
  harness.Execute("DELETE FROM Garvo");
  Post(controller, evDisplayCustomizable, nullptr);
  Post(controller, evNodeCustomizeBegin, nullptr);
  // One box for each of the two events, in the order they were posted: the display fails first,
  // then the start of editing.
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{Tr("Cannot display device data of: ") + Id(controller),
                                                   Tr("Cannot open the table") + "Garvo.db"}));
}

// The detailed band prints the labels of the choices and not the stored values: CfgButMode is set
// to 1 and appears as "Chiamata portiere". The short band has the identifier alone, with "--" in
// place of a virtual one.
TEST_F(GarvoTest, ThePrintoutBandListsTheSettingsByTheirLabels) {
  const std::string id = "0123456789AB";
  TTreeNode* controller = Drop("Garvo", plant, &id);
  TTreeNode* virtualOne = Drop("Garvo", plant);
  ASSERT_NE(controller, nullptr);
  ASSERT_NE(virtualOne, nullptr);
  // Two controllers have rows here, so the update names its identifier; the other one must keep
  // its defaults.
  harness.Execute(
      "UPDATE Garvo SET CfgButMode = 1, CfgLine1 = 3, CfgSubnet = 2, CfgNode = 17 WHERE "
      "DspNeuronId = :id",
      {id});
  // The pair 2 and 17 went straight into the table, past the node, so the node is told to load it
  // again before it prints.
  Data(controller).AddressLoaded = -1;
  const auto [title, body] = Band(controller, evNodePrintDetail);
  EXPECT_EQ(title, "Garvo 1");
  EXPECT_EQ(body,
            "N/S o codice Id: 0123456789AB\n\rSottorete LON: 2 Nodo LON: 17\n\rTempo conversazione (s): 60"
            "\n\rTempo chiamata (s): 30\n\rModo tasto Aux2: Chiamata portiere\n\rModo Aux1/Apriporta: Attivo "
            "in chiamata\n\rTorsk Audio/Video line 1: 3\n\rLinea audio/video Torsk 2: 0\n\rTorsk Audio/Video "
            "line 3: 0\n\rTorsk Audio/Video line 4: 0");
  EXPECT_EQ(Band(controller, evNodePrint).second, "N/S o codice Id: 0123456789AB");
  EXPECT_EQ(Band(virtualOne, evNodePrint).second, "N/S o codice Id: --");
}

// ---- Ranges ---------------------------------------------------------------------------------

class GarvoRangesTest : public GarvoTest {
 protected:
  // A user with its row and the call address `address`.
  TTreeNode* User(TTreeNode* users, int address) {
    // Drop makes the row, then the address is written into it directly, so a test can choose
    // numbers with holes. AddressLoaded must be set to -1 after the write, or the node could
    // answer with an address it loaded before.
    TTreeNode* user = Drop("USER", users);
    // EXPECT and not ASSERT, because a fatal check of the test library can stand only in a
    // function that returns nothing.
    EXPECT_NE(user, nullptr);
    Main().SetRecord(user, "UtnIndirizzoVyr", std::to_string(address));
    Data(user).AddressLoaded = -1;
    return user;
  }
  // A door panel with the call address `address` on `plate`.
  TTreeNode* Panel(TTreeNode* plate, int address) {
    // The same steps as for a user, but a panel keeps its call address in CfgAddr.
    TTreeNode* panel = Drop("Velmar", plate);
    EXPECT_NE(panel, nullptr);
    Main().SetRecord(panel, "CfgAddr", std::to_string(address));
    Data(panel).AddressLoaded = -1;
    return panel;
  }
  // The map leads from old call addresses to new ones, with -1 for an address that is gone. The
  // record holds just a pointer to it, so the map must live until Post returns; a map written in
  // the call itself does.
  void Done(TTreeNode* controller, const TRenumberingMap& map = {}) {
    TRenumberingDoneRecord record{&map};
    Post(controller, evRenumberingDone, &record);
  }
  // Joins twelve fields with single spaces in the order listed here. The expected texts below rely
  // on that order, so a field added or moved means changing them too.
  std::string Row(TTreeNode* controller) {
    std::string text;
    for (const char* field : {"CfgUserFirst", "CfgUserLast", "CfgBlockFirst", "CfgBlockLast", "CfgMainFirst",
                              "CfgMainLast", "CfgSimbraBase", "CfgSimbraMasterCount", "CfgDefDoorOpen",
                              "CfgButMode", "CfgLine1", "CfgBlockPlate"})
      text += (text.empty() ? "" : " ") + Field(controller, field);
    return text;
  }
};

// The tree is built first and the event posted last, since the controller works out its ranges
// when the event arrives. Block plate 30 follows the map to 31, while the default door is taken
// from the tree and stays 30.
TEST_F(GarvoRangesTest, RangesComeFromTheTreeAroundTheController) {
  TTreeNode* entrancePlate = Drop("PLATEVyr", Drop("MAIN", plant));
  Panel(entrancePlate, 7);
  Panel(entrancePlate, 9);
  TTreeNode* controller = Drop("Garvo", plant);
  TTreeNode* users = Drop("USERS", controller);
  // Fifteen users in two runs, with 111 to 119 left free. The range must still go from the lowest
  // to the highest, 101 to 124.
  for (int address = 101; address <= 110; ++address) User(users, address);
  for (int address = 120; address <= 124; ++address) User(users, address);
  Panel(Drop("PLATEVyr", controller), 30);
  TTreeNode* position = Drop("PLATEZq", Drop("BLOCKZq", controller));
  // Two plates are enough to show that a group counts as a whole: they fill half of the position,
  // yet the master count comes to 1.
  for (int i = 0; i < 2; ++i) ASSERT_NE(Drop("Simbra", position), nullptr);
  ASSERT_TRUE(Set(position->GetFirstChild(), Tr("System Address"), "40"));
  Main().SetRecord(controller, "CfgBlockPlate", "30");
  Done(controller, {{30, 31}});
  // Users 101..124 (holes included), plate 30, Zq plates 40..43 (one group
  // of four), main entrance 7..9, default door = block first, no switchboard,
  // a main-entrance panel needs the first line, block plate moved.
  EXPECT_EQ(Row(controller), "101 124 30 30 7 9 40 1 30 False 1 31");

  // A second group of four: eight addresses, two groups.
  TTreeNode* second = Drop("PLATEZq", Drop("BLOCKZq", controller));
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(Set(Drop("Simbra", second), Tr("System Address"), "44"));
  // The neighbour is a switchboard, and its presence alone turns CfgButMode from False to True at
  // the next computation.
  Neighbour(plant, "Dronik", 3);
  // Starts from the 31 stored by the computation before. It maps to -1, and the -1 is written to
  // the row as it is.
  Done(controller, {{31, -1}});
  EXPECT_EQ(Row(controller), "101 124 30 30 7 9 40 2 30 True 1 -1");
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(GarvoRangesTest, EmptyPlacesGiveZerosAndAUserLineSurvives) {
  TTreeNode* controller = Drop("Garvo", plant);
  ASSERT_NE(controller, nullptr);
  // Plates without a Zq block count for nothing.
  ASSERT_NE(Drop("Simbra", AddBare(Main(), controller, "PLATEZq")), nullptr);
  // Both values are set away from what the computation gives. The button mode goes back to False,
  // as there is no switchboard, while plate 12 stays because the map speaks of 13 only.
  harness.Execute("UPDATE Garvo SET CfgBlockPlate = 12, CfgButMode = 1");
  Done(controller, {{13, 14}});
  EXPECT_EQ(Row(controller), "0 0 0 0 0 0 0 0 0 False 0 12");

  // A second controller at the top asks for the first line; a line set by
  // the user stays.
  TTreeNode* other = Drop("Garvo", plant);
  Done(controller);
  EXPECT_EQ(Field(controller, "CfgLine1"), "1");
  // 3 differs from both the default 0 and the 1 that the computation would put in, so it shows
  // that only an unset line is filled.
  Main().SetRecord(other, "CfgLine1", "3");
  Done(other);
  EXPECT_EQ(Field(other, "CfgLine1"), "3");
}

// The event alone must not mark a programmed controller for another programming; a value in its
// row has to differ. The user added later changes the user range from 0 to 11001 and so does mark
// it.
TEST_F(GarvoRangesTest, OnlyAChangedRowMarksTheControllerModified) {
  const std::string id = "0A0A0A0A0A0A";
  TTreeNode* controller = Drop("Garvo", plant, &id);
  ASSERT_NE(controller, nullptr);
  // Brings the row to what the tree gives, so that the computation after the programming finds
  // nothing to change.
  Done(controller);
  Main().SetNodeState(controller, nscProgrammed);
  ASSERT_EQ(Data(controller).State, kStateInStep);
  Done(controller);
  EXPECT_EQ(Data(controller).State, kStateInStep);
  User(Drop("USERS", controller), 11001);
  Done(controller);
  EXPECT_EQ(Data(controller).State, kStateModified);

  // Without its row: a message, and nothing changes.
  harness.Execute("DELETE FROM Garvo");
  Done(controller);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Dispositivo '" + id + "' non trovato nell'impianto 1"});
}

}  // namespace
}  // namespace block_test
