// The line and panel routers in the plant tree: where they may stand, what
// their creation writes, their variables, data sheets and validation, their
// printout bands and the re-link after a renumbering, and the blocks of a
// line router as its blocks editor lists, adds, removes and saves them.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/datasheet/DeviceData.h"
#include "plugins/DllTolma/TolmaBlocks.h"
#include "plugins/DllTolma/ui/BlocksListModel.h"
#include "tests/plugins/DllTolma/RouterFixture.h"

namespace tolma_test {
namespace {

using tolma::TBlocksListModel;

// The trace capture is made before the harness because the banner is written while the harness
// loads the plug-ins. An exact count of one fails both when the library is not loaded and when it
// is loaded twice.
TEST(RouterPlugin, LoadsWithItsBanner) {
  TraceCapture trace;
  THostHarness harness(RouterHarnessOptions());
  ASSERT_TRUE(harness.Ready());
  EXPECT_EQ(trace.Count("DLLTolma.M loaded"), 1);
}

// The delivered device types find their library: no "Missing file" for either.
TEST(RouterPlugin, TheDeliveredTypesFindTheLibrary) {
  THostHarnessOptions options;
  options.KeepDeliveredTypes = true;
  THostHarness harness(options);
  ASSERT_TRUE(harness.Ready());
  for (const char* type : {"Tolma.S", "Tolma.M"}) {
    // This is an ASSERT because the next line dereferences what Find returns; a type missing from
    // the registry ends the test instead of crashing it.
    ASSERT_NE(harness.Registry().Find(type), nullptr) << type;
    EXPECT_NE(harness.Registry().Find(type)->Interface, nullptr) << type;
  }
  // Only boxes that name Tolma fail the test. Messages about other delivered types are tolerated.
  for (const auto& box : harness.Prompter().Boxes())
    EXPECT_EQ(box.text.find("Tolma"), std::string::npos) << box.text;
}

// Drop answers nullptr where a router may not stand. The refusals come first, on a tree without
// routers, so they come from the parent's class and not from a limit already reached.
TEST_F(RouterTest, RoutersStandUnderThePlantOrTwoUnderAPanel) {
  TTreeNode* panel = Neighbour(plant, "Tobrin", 1200, 5);
  TTreeNode* porter = Neighbour(plant, "Dronik", 1300);
  TTreeNode* garvo = Drop("Garvo", plant);
  EXPECT_EQ(Drop("Tolma.S", panel), nullptr);
  EXPECT_EQ(Drop("Tolma.S", garvo), nullptr);
  EXPECT_EQ(Drop("Tolma.M", plant), nullptr);
  EXPECT_EQ(Drop("Tolma.M", garvo), nullptr);
  TTreeNode* line = Drop("Tolma.S", plant);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Text(), "Tolma");
  TTreeNode* first = Drop("Tolma.M", panel);
  TTreeNode* second = Drop("Tolma.M", panel);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Drop("Tolma.M", panel), nullptr);  // a third
  // The limit of two counts per parent: with the panel already full, a panel router still goes
  // under the Dronik.
  EXPECT_NE(Drop("Tolma.M", porter), nullptr);
  // Both texts are read after the second drop. They show the numbering of the pair, not at which
  // drop the first one got its number, while the line router under the plant has none.
  EXPECT_EQ(first->Text() + "|" + second->Text(), "Tolma 1|Tolma 2");

  // A panel router takes its parent's first line and call address.
  const std::vector<std::pair<const char*, std::string>> row = {
      {"CfgLine1", "5"},      {"CfgLine2", "0"},   {"CfgLine3", "0"},   {"CfgLine4", "0"},
      {"CfgPorter1", "1200"}, {"CfgPorter2", "0"}, {"CfgPorter8", "0"}, {"DspNeuronId", Id(first)},
  };
  for (const auto& [field, value] : row) EXPECT_EQ(Field(first, field), value) << field;
  EXPECT_EQ(Field(line, "CfgPorter1"), "0");
  EXPECT_EQ(line->ImageIndex(), Main().GetImageIndex("Tolma.S"));
  // The refused drops above showed no message box either.
  EXPECT_TRUE(TakeBoxes().empty());
}

// Every device answers the LON pair its row holds, so that the next pair
// handed out is a free one.
TEST_F(RouterTest, TheLonPairComesFromTheRowAndIsNotHandedOutAgain) {
  TTreeNode* line = Drop("Tolma.S", plant);
  TTreeNode* panelRouter = Drop("Tolma.M", Neighbour(plant, "Tobrin", 40));
  ASSERT_NE(line, nullptr);
  ASSERT_NE(panelRouter, nullptr);
  std::vector<std::string> pairs;
  for (TTreeNode* router : {line, panelRouter}) {
    // The pair is read twice, once through the device's variables and once from its row. Equality
    // alone would also hold with zeros on both sides, hence the separate check against 0/0.
    const std::string pair = Get(router, kMetaSubnet) + "/" + Get(router, kMetaNode);
    EXPECT_EQ(pair, Field(router, "CfgSubnet") + "/" + Field(router, "CfgNode"));
    EXPECT_NE(pair, "0/0");
    pairs.push_back(pair);
  }
  // The Garvo is dropped after both routers have answered their pairs, so its own pair must avoid
  // those two. The three comparisons below cover every combination.
  TTreeNode* garvo = Drop("Garvo", plant);
  pairs.push_back(Get(garvo, kMetaSubnet) + "/" + Get(garvo, kMetaNode));
  EXPECT_NE(pairs[0], pairs[1]);
  EXPECT_NE(pairs[0], pairs[2]);
  EXPECT_NE(pairs[1], pairs[2]);
}

TEST_F(RouterTest, AnIdentifierOfTheTreeIsRefused) {
  const std::string id = "0A0B0C0D0E01";
  ASSERT_NE(Drop("Tolma.S", plant, &id), nullptr);
  EXPECT_EQ(Drop("Tolma.S", plant, &id), nullptr);
  // The refused drop must leave no second row behind: the count stays at 1, and the user is told
  // in exactly one box.
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Tolma WHERE DspNeuronId = :id", {id}), "1");
  EXPECT_EQ(TakeBoxes().size(), 1u);
}

TEST_F(RouterTest, VariablesAnswerTheirFieldsUnderTranslatedCaptions) {
  const std::string id = "0A0B0C0D0E02";
  TTreeNode* line = Drop("Tolma.S", plant, &id);
  TTreeNode* panelRouter = Drop("Tolma.M", Neighbour(plant, "Tobrin", 7));
  Main().SetRecord(line, "CfgLine1", "3");
  Main().SetRecord(panelRouter, "CfgLine1", "3");
  Main().SetRecord(panelRouter, "CfgLine2", "4");
  // A line router answers its single line, while a panel router joins its two with a comma, here 3
  // and 4 as "3,4".
  EXPECT_EQ(Get(line, kMetaAVLines), "3");
  EXPECT_EQ(Get(panelRouter, kMetaAVLines), "3,4");
  EXPECT_EQ(Get(line, Tr("Audio/Video line")), "3");
  EXPECT_EQ(Get(line, "Audio/Video line"), "");  // English is not the current language
  EXPECT_EQ(Get(line, kMetaAddressVyr), "");
  EXPECT_EQ(Get(line, kMetaRequiredAddresses), "0");

  // The state is put back in step before each write, so a modified state afterwards can only come
  // from that write.
  Data(line).State = kStateInStep;
  ASSERT_TRUE(Set(line, "P.e./portiere 3", "1250"));
  EXPECT_EQ(Field(line, "CfgPorter3"), "1250");
  EXPECT_EQ(Get(line, "P.e./portiere 3"), "1250");
  EXPECT_EQ(Data(line).State, kStateModified);

  Data(line).State = kStateInStep;
  TraceCapture trace;
  // The sheet's rows stop at 8, so 9 is an unknown name. Reading it gives an empty text and
  // writing it gives false, each with one trace line of its own, and the state stays in step.
  EXPECT_EQ(Get(line, "P.e./portiere 9"), "");
  EXPECT_FALSE(Set(line, "P.e./portiere 9", "1"));
  EXPECT_EQ(trace.Count("Tolma.MErrore: GetData: variabile 'P.e./portiere 9' sconosciuta"), 1);
  EXPECT_EQ(trace.Count("Tolma.MErrore: SetData: variabile 'P.e./portiere 9' sconosciuta."), 1);
  EXPECT_EQ(Data(line).State, kStateInStep);

  Data(line).State = kStateInStep;
  ASSERT_TRUE(Set(line, Tr("Description"), "Hall"));
  // The description is the text of the tree node itself. Changing it marks the router as modified,
  // just as a change of a call address does.
  EXPECT_EQ(line->Text(), "Hall");
  EXPECT_EQ(Data(line).State, kStateModified);
}

TEST_F(RouterTest, DataSheetsShowEachTypesRows) {
  TTreeNode* line = Drop("Tolma.S", plant);
  TTreeNode* panelRouter = Drop("Tolma.M", Neighbour(plant, "Tobrin", 7));
  Main().SetRecord(line, "CfgPorter2", "1250");
  std::vector<std::string> expected = {Tr("Description"), Tr("S/N or Id code"), Tr("Audio/Video line")};
  // Three rows come before these eight and three after them, so a line router's sheet has 14 rows.
  for (int n = 1; n <= 8; ++n) expected.push_back("P.e./portiere " + std::to_string(n));
  expected.insert(expected.end(), {Tr("A/V line A blocks"), Tr("A/V line B blocks"), Tr("SW version")});
  EXPECT_EQ(SheetCaptions(line), expected);
  TDeviceData& sheet = *Main().GetDeviceData(line);
  EXPECT_EQ(sheet.GetValueText("P.e./portiere 2"), "1250");
  // Rows count from 0. The first three are 0 to 2, so "P.e./portiere 1" is row 3 and
  // "P.e./portiere 2" is row 4. The eight end at row 10, which puts the line A button at 11 and
  // the line B button, "F:2", at 12.
  EXPECT_EQ(sheet.GetVariable(4)->Type, "C:*,Dronik;Velmar;Tobrin,$$AddressVyr");
  EXPECT_EQ(sheet.GetVariable(12)->Type, "F:2");
  EXPECT_EQ(SheetCaptions(panelRouter),
            (std::vector<std::string>{Tr("Description"), Tr("S/N or Id code"), Tr("Audio/Video line 1"),
                                      Tr("Audio/Video line 2"), Tr("SW version")}));
}

TEST_F(RouterTest, APanelRoutersTwoLinesMayNotBeEqual) {
  TTreeNode* panelRouter = Drop("Tolma.M", Neighbour(plant, "Tobrin", 7));
  // Two lines at 0 may be equal, two at 3 may not. "3" against "03" passes, so the two are
  // compared as typed and not as numbers.
  const struct {
    const char* first;
    const char* second;
    bool valid;
  } cases[] = {{"0", "0", true}, {"3", "0", true}, {"3", "3", false}, {"3", "03", true}};
  for (const auto& c : cases) {
    // Each pass is a full edit: begin, fill the sheet, end. The end event answers 1 when the
    // values are taken and 0 when validation refuses them.
    Post(panelRouter, evNodeCustomizeBegin, nullptr);
    TDeviceData& sheet = *Main().GetDeviceData(panelRouter);
    sheet.SetValue(Tr("Audio/Video line 1"), c.first);
    sheet.SetValue(Tr("Audio/Video line 2"), c.second);
    TNodeCustomizeEndRecord end{kCustomizeEndPost};
    EXPECT_EQ(Post(panelRouter, evNodeCustomizeEnd, &end), c.valid ? 1 : 0) << c.first << "/" << c.second;
    // Taking the boxes also empties the list. Without that, the message of the refused pass would
    // still be there in the pass after it.
    const std::vector<std::string> boxes = TakeBoxes();
    EXPECT_EQ(boxes, c.valid ? std::vector<std::string>{}
                             : std::vector<std::string>{Tr("Use different values for the A/V lines")});
    // After a refused end, a second end record with 0 cancels the edit, so the next pass does not
    // begin inside one that is still open.
    if (!c.valid) {
      TNodeCustomizeEndRecord cancel{0};
      Post(panelRouter, evNodeCustomizeEnd, &cancel);
    }
  }
  // The last pass typed "03" and the field holds 3.
  EXPECT_EQ(Field(panelRouter, "CfgLine2"), "3");
}

// Reduces entries to their texts in list order, so the comparisons below check the order as well
// as the content.
std::vector<std::string> Texts(const std::vector<TBlocksListModel::TEntry>& entries) {
  std::vector<std::string> texts;
  for (const auto& entry : entries) texts.push_back(entry.Text);
  return texts;
}

TEST_F(RouterTest, TheBlocksEditorKeepsEachLineApart) {
  TTreeNode* router = Drop("Tolma.S", plant);
  TTreeNode* garvos[3] = {Controller(1, 10), Controller(11, 20), Controller(21, 30)};
  // Row i takes users 1 + 10 * i to 10 + 10 * i, the range of its controller: for i = 2 that is 21
  // to 30.
  for (int i = 0; i < 3; ++i) BlockRow(router, i, 1, Id(garvos[i]), 1 + 10 * i, 10 + 10 * i);

  TBlocksListModel lineB(Main(), router, 2, true);
  EXPECT_EQ(lineB.Caption(), Tr("A/V line B blocks"));
  EXPECT_TRUE(lineB.Blocks().empty());
  EXPECT_FALSE(lineB.CanRemove());
  // The other line's blocks may be offered; none of this line's.
  EXPECT_EQ(Texts(lineB.Candidates()), (std::vector<std::string>{"Garvo 1", "Garvo 2", "Garvo 3"}));
  // Add takes an index into the candidates, not into the blocks. Index 1 is Garvo 2, which then
  // leaves the candidates of this line.
  ASSERT_TRUE(lineB.Add(1));
  EXPECT_EQ(Texts(lineB.Candidates()), (std::vector<std::string>{"Garvo 1", "Garvo 3"}));
  EXPECT_TRUE(lineB.Modified());
  ASSERT_TRUE(lineB.Save());

  TBlocksListModel lineA(Main(), router, 1, true);
  EXPECT_EQ(Texts(lineA.Blocks()), (std::vector<std::string>{"Garvo 1", "Garvo 2", "Garvo 3"}));
  // Line A already holds all three controllers, so nothing is left to offer, although Garvo 2 is
  // also on line B by now.
  EXPECT_TRUE(lineA.Candidates().empty());
  EXPECT_FALSE(lineA.CanAdd());
  // Remove takes an index into the line's own blocks, so 1 is Garvo 2 here too.
  ASSERT_TRUE(lineA.Remove(1));
  ASSERT_TRUE(lineA.Save());
  const std::string g1 = Id(garvos[0]), g2 = Id(garvos[1]), g3 = Id(garvos[2]);
  // Each text reads line/position/source/users. Saving line A closes the gap, so Garvo 3 moves
  // from position 2 to 1. The row of line B keeps its own count from 0 and is not touched by that
  // save.
  EXPECT_EQ(Rows(router), (std::vector<std::string>{"1/0/" + g1 + "/1-10", "1/1/" + g3 + "/21-30",
                                                    "2/0/" + g2 + "/11-20"}));
}

TEST_F(RouterTest, ASwitchboardBlockIsItsCallAddressAndIsFoundAgainByIt) {
  TTreeNode* router = Drop("Tolma.S", plant);
  TTreeNode* porter = Neighbour(plant, "Dronik", 1250);
  Controller(1, 2000);  // its user range holds the switchboard's address
  {
    TBlocksListModel lineA(Main(), router, 1, true);
    ASSERT_EQ(Texts(lineA.Candidates()), (std::vector<std::string>{"Dronik 1250", "Garvo 1"}));
    ASSERT_TRUE(lineA.Add(0));
    ASSERT_TRUE(lineA.Save());
  }
  // A switchboard has no range: its address 1250 is both first and last user, and the block and
  // Simbra columns stay 0.
  EXPECT_EQ(harness.Scalar("SELECT CfgUserFirst || ' ' || CfgUserLast || ' ' || CfgBlockFirst || ' ' ||"
                           " CfgBlockLast || ' ' || CfgSimbraBase || ' ' || CfgSimbraCount FROM TolmaBlocks"),
            "1250 1250 0 0 0 0");
  // A row read back from the device names no source: the address finds it.
  harness.Execute("UPDATE TolmaBlocks SET CfgBlock = ''");
  // The controller's users 1 to 2000 contain 1250 as well, yet the switchboard with exactly that
  // address is found. The unnamed model lives until the end of the statement, long enough for
  // Texts to copy from it.
  EXPECT_EQ(Texts(TBlocksListModel(Main(), router, 1, false).Blocks()),
            std::vector<std::string>{porter->Text()});
}

// A row finds the device it was taken from by its stored identifier first;
// a row whose source has gone is never pinned on a Garvo that merely exists.
TEST_F(RouterTest, ABlockRowIsFoundByItsSourceAndNeverByChance) {
  TTreeNode* router = Drop("Tolma.S", plant);
  TTreeNode* first = Controller(1, 10);
  TTreeNode* twin = Controller(1, 10);  // the same ranges as the first
  TTreeNode* other = Controller(500, 600, 7, 7, 3, 1);
  // The first controller and its twin have equal ranges, so only the stored identifier can lead
  // this row to the twin.
  BlockRow(router, 0, 1, Id(twin), 1, 10);
  BlockRow(router, 1, 1, "0A0000000099", 1, 10, 7, 7);  // a source that has left the tree
  BlockRow(router, 2, 1, "", 40, 40, 90, 90, 9, 9);     // read back, no Garvo near
  BlockRow(router, 3, 1, "", 520, 530, 7, 7, 4, 1);     // read back, an inexact match
  // Four rows give two entries: rows 1 and 2 find no device and are left out. Row 3 lies inside
  // the users 500 to 600 of the last controller and shares its block 7, which is enough although
  // another value differs.
  EXPECT_EQ(Texts(TBlocksListModel(Main(), router, 1, false).Blocks()),
            (std::vector<std::string>{twin->Text(), other->Text()}));

  const std::string body = Band(router, evNodePrintDetail).second;
  // Unlike the editor, the printout keeps a place for every row and prints question marks for the
  // two without a device.
  EXPECT_NE(body.find("\n\r    " + twin->Text() + "\n\r    ???? \n\r    ???? \n\r    " + other->Text()),
            std::string::npos)
      << body;
  // The first controller must not appear, although its users 1 to 10 are those of rows 0 and 1.
  EXPECT_EQ(body.find(first->Text()), std::string::npos);
}

TEST_F(RouterTest, TheTwoLinesTogetherNeverExceedTheDevicesTable) {
  TTreeNode* router = Drop("Tolma.S", plant);
  TTreeNode* garvo = Controller(1, 10);
  Controller(11, 20);
  Controller(21, 30);
  // 62 rows on line B leave room for two on line A, since both lines share the 64 entries.
  for (int i = 0; i < 62; ++i) BlockRow(router, i, 2, Id(garvo), 1, 10);
  TBlocksListModel lineA(Main(), router, 1, true);
  ASSERT_TRUE(lineA.CanAdd());
  // After each Add the candidates move up, so index 0 is a different controller the second time. A
  // third one is still unused when the limit is reached, so the refusal comes from the limit and
  // not from an empty list.
  ASSERT_TRUE(lineA.Add(0));
  ASSERT_TRUE(lineA.Add(0));  // the 64th entry
  EXPECT_FALSE(lineA.CanAdd());
  EXPECT_FALSE(lineA.Add(0));
  EXPECT_EQ(lineA.Blocks().size(), 2u);
}

TEST_F(RouterTest, InViewModeNothingChanges) {
  TTreeNode* router = Drop("Tolma.S", plant);
  TTreeNode* garvo = Controller(1, 10);
  BlockRow(router, 0, 1, Id(garvo), 1, 10);
  TBlocksListModel view(Main(), router, 1, false);
  EXPECT_EQ(view.Blocks().size(), 1u);
  EXPECT_TRUE(view.Candidates().empty());
  EXPECT_FALSE(view.CanAdd());
  EXPECT_FALSE(view.CanRemove());
  // Index 0 is a valid block, so it is the view mode that refuses the removal.
  EXPECT_FALSE(view.Remove(0));
  EXPECT_FALSE(view.Save());
  EXPECT_EQ(Rows(router).size(), 1u);
}

TEST_F(RouterTest, ARenamedRouterKeepsItsBlocks) {
  TTreeNode* router = Drop("Tolma.S", plant);
  TTreeNode* garvo = Controller(1, 10);
  BlockRow(router, 0, 1, Id(garvo), 1, 10);
  ASSERT_TRUE(Set(router, kMetaPhysicalId, "0A0B0C0D0E09"));
  EXPECT_EQ(Field(router, "DspNeuronId"), "0A0B0C0D0E09");
  // The block rows belong to the router through its identifier, so they have to follow when it
  // changes; otherwise the renamed router would have an empty list.
  EXPECT_EQ(Rows(router), std::vector<std::string>{"1/0/" + Id(garvo) + "/1-10"});
  // A source renamed since keeps its place while its ranges match exactly.
  ASSERT_TRUE(Set(garvo, kMetaPhysicalId, "0A0B0C0D0E08"));
  EXPECT_EQ(Texts(TBlocksListModel(Main(), router, 1, false).Blocks()), std::vector<std::string>{"Garvo 1"});
}

TEST_F(RouterTest, ABlockSourceDeletedFromTheTreeIsDroppedOnSave) {
  TTreeNode* router = Drop("Tolma.S", plant);
  TTreeNode* kept = Controller(1, 10);
  TTreeNode* gone = Controller(11, 20);
  TBlocksListModel lineA(Main(), router, 1, true);
  ASSERT_TRUE(lineA.Add(0));
  ASSERT_TRUE(lineA.Add(0));
  // The controller leaves the tree between adding and saving, so the model still holds an entry
  // for it. Save must look each source up again rather than rely on what it collected earlier.
  Main().DeleteNode(gone);
  TraceCapture trace;
  ASSERT_TRUE(lineA.Save());
  EXPECT_EQ(trace.Count("DlEditBlocksList: Non trovo piu' l'Garvo "), 1);
  // Save succeeds all the same: the lost source costs one trace line and its own row, and the
  // remaining block is written.
  EXPECT_EQ(Rows(router), std::vector<std::string>{"1/0/" + Id(kept) + "/1-10"});
}

TEST_F(RouterTest, PrintoutBandsShowLinesPortersAndBlocks) {
  TTreeNode* router = Drop("Tolma.S", plant);
  TTreeNode* elsewhere = Drop("Tolma.S", plant);
  TTreeNode* garvo = Controller(1, 10);
  TTreeNode* porter = Neighbour(plant, "Dronik", 1250);
  Main().SetRecord(router, "CfgLine1", "7");
  BlockRow(router, 0, 2, Id(garvo), 1, 10);
  BlockRow(router, 1, 2, Id(porter), 1250, 1250);
  // The second router has a block on line A. A printout that did not filter by router would show a
  // line A heading, which the exact text below rules out.
  BlockRow(elsewhere, 0, 1, Id(garvo), 1, 10);
  EXPECT_EQ(Band(router, evNodePrint), std::make_pair(std::string("Tolma"), Tr("S/N or Id code") + ": --"));
  const std::string lon = Tr("LON Subnet") + ": " + Get(router, kMetaSubnet) + " " + Tr("LON Node") + ": " +
                          Get(router, kMetaNode);
  // The whole body is compared, so it also shows what is left out: no heading for line A, which
  // has no blocks, and no rows for call addresses that are not set.
  EXPECT_EQ(Band(router, evNodePrintDetail).second,
            Tr("S/N or Id code") + ": --\n\r" + lon + "\n\r" + Tr("Audio/Video line") + ": 7\n\r  " +
                Tr("A/V line B blocks") + "\n\r    Garvo 1\n\r    " + porter->Text());

  TTreeNode* panel = Neighbour(plant, "Tobrin", 33, 4);
  TTreeNode* panelRouter = Drop("Tolma.M", panel);
  const std::string body = Band(panelRouter, evNodePrintDetail).second;
  // A panel router prints both lines even at 0, and shows the device that has its call address,
  // here the panel at 33, by its text.
  EXPECT_NE(body.find(Tr("Audio/Video line 1") + ": 4\n\r" + Tr("Audio/Video line 2") + ": 0\n\r" +
                      "P.e./portiere 1: " + panel->Text() + "\n\rP.e./portiere 2: "),
            std::string::npos)
      << body;
}

TEST_F(RouterTest, ARenumberingMovesPortersAndBlocks) {
  const std::string id = "0A0B0C0D0E03";
  TTreeNode* router = Drop("Tolma.S", plant, &id);
  TTreeNode* other = Drop("Tolma.S", plant);
  TTreeNode* panel = Neighbour(plant, "Tobrin", 33, 4);
  TTreeNode* panelRouter = Drop("Tolma.M", panel);
  Main().SetRecord(router, "CfgPorter2", "1200");
  Main().SetRecord(router, "CfgPorter3", "1400");
  BlockRow(router, 0, 1, "", 1200, 1210, 1400, 1400);
  BlockRow(other, 0, 1, "", 1200, 1210);
  Data(router).State = kStateInStep;
  // The map leads from old to new addresses, and -1 stands for one that is gone. An address
  // without an entry keeps its number.
  const TRenumberingMap map = {{1200, 1300}, {1400, -1}, {33, 34}};
  TRenumberingDoneRecord done{&map};
  Post(router, evRenumberingDone, &done);
  EXPECT_EQ(Field(router, "CfgPorter2") + " " + Field(router, "CfgPorter3"), "1300 -1");
  // Each end is looked up by itself: 1200 becomes 1300, while 1210 has no entry and stays. The
  // block start 1400 becomes -1, as the next check shows.
  EXPECT_EQ(Rows(router), std::vector<std::string>{"1/0//1300-1210"});
  EXPECT_EQ(harness.Scalar("SELECT CfgBlockFirst FROM TolmaBlocks WHERE DspNeuronId = :id", {id}), "-1");
  // The event was posted to the first router only, so equal addresses in the other router's rows
  // must stay as they are.
  EXPECT_EQ(Rows(other), std::vector<std::string>{"1/0//1200-1210"});
  EXPECT_EQ(Data(router).State, kStateModified);

  // Only the blocks change: the router holds them, so it is programmed again.
  Data(router).State = kStateInStep;
  const TRenumberingMap blocksOnly = {{1210, 1211}};
  TRenumberingDoneRecord blocks{&blocksOnly};
  Post(router, evRenumberingDone, &blocks);
  EXPECT_EQ(Rows(router), std::vector<std::string>{"1/0//1300-1211"});
  EXPECT_EQ(Data(router).State, kStateModified);
  // Nothing of its own moves: it stays in step.
  Data(router).State = kStateInStep;
  // The same map again: the row now ends at 1211, which the map does not name, so nothing changes
  // and the state stays in step.
  Post(router, evRenumberingDone, &blocks);
  EXPECT_EQ(Data(router).State, kStateInStep);

  // A panel router takes its parent's call address, whatever the map says.
  harness.Execute("UPDATE Neighbour SET CfgAddr = 35 WHERE DspNeuronId = :id", {Id(panel)});
  // The table was changed behind the node's back. Setting AddressLoaded to -1 makes the panel read
  // its address again; otherwise the router could take over the old one.
  Data(panel).AddressLoaded = -1;
  Post(panelRouter, evRenumberingDone, &done);
  // The map would turn 33 into 34, but the panel's row says 35 and that is what counts.
  EXPECT_EQ(Field(panelRouter, "CfgPorter1"), "35");
  EXPECT_TRUE(TakeBoxes().empty());

  // The node stays in the tree while its row is gone. The event must report this in a box that
  // names the identifier.
  harness.Execute("DELETE FROM Tolma WHERE DspNeuronId = :id", {id});
  Post(router, evRenumberingDone, &done);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Dispositivo '" + id + "' non trovato nell'impianto 1"});
}

// A row no controller describes (read back from the router) after the
// host's renumbering of a deletion: each range end follows the users the
// range held, the next one taking a deleted end user's place; released only
// when nothing of the range is left.
TEST_F(RouterTest, ARowNoControllerDescribesKeepsARangeAfterADeletion) {
  // The host's map after deleting `deleted` of the run 1200 to 1210: the
  // users after it move down by one.
  auto deletion = [](std::initializer_list<int> deleted) {
    // Deleting 1200 gives 1200 to -1, 1201 to 1200 and so on up to 1210 to 1209. Deleting 1210
    // gives a single entry, since addresses before the first deletion do not move and are not
    // listed.
    TRenumberingMap map;
    int shift = 0;
    for (int address = 1200; address <= 1210; ++address) {
      if (std::find(deleted.begin(), deleted.end(), address) != deleted.end()) {
        map[address] = -1;
        ++shift;
      } else if (shift > 0) {
        map[address] = address - shift;
      }
    }
    return map;
  };
  // With both ends deleted, the lower end takes the new number of 1201, which is 1200, and the
  // upper end that of 1209, which is 1208. With every user deleted both ends become -1, which
  // reads as "-1--1".
  const struct {
    const char* name;
    TRenumberingMap map;
    const char* users;
  } cases[] = {
      {"the first user", deletion({1200}), "1200-1209"},
      {"the last user", deletion({1210}), "1200-1209"},
      {"both ends", deletion({1200, 1210}), "1200-1208"},
      {"every user", deletion({1200, 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1210}), "-1--1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every pass drops a router of its own. Those of earlier passes remain in the plant with their
    // rows, so the checks select by this router's identifier.
    TTreeNode* router = Drop("Tolma.S", plant);
    BlockRow(router, 0, 1, "", 1200, 1210, 90, 92);
    TRenumberingDoneRecord done{&c.map};
    Post(router, evRenumberingDone, &done);
    EXPECT_EQ(Rows(router), std::vector<std::string>{"1/0//" + std::string(c.users)});
    // The block numbers 90 to 92 are not in the map and must come through each deletion unchanged.
    EXPECT_EQ(
        harness.Scalar("SELECT CfgBlockFirst || '-' || CfgBlockLast FROM TolmaBlocks WHERE DspNeuronId = :id",
                       {Id(router)}),
        "90-92");
  }
}

}  // namespace
}  // namespace tolma_test
