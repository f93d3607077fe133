// The common plug-in handlers, run by a plug-in library built on them
// (DllCommonTest) that the real registry loads, on a temporary plant
// database, with an Italian test catalogue in force.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Translation.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

namespace {

// Posts events to CommonDev nodes, or sets their variables, and compares the answer with what
// changed in the row, the node, the data sheet and the message boxes. The fixture starts every
// test with one device, A00000000001, at the top level, and the deleted-row log tells in which
// order a removal worked. Expected captions and messages are Italian, because the plug-in
// translates them when it builds a sheet or a box. The click count, last reply and exchange byte
// belong to the plug-in library, not to a node.
THostHarnessOptions CommonOptions() {
  THostHarnessOptions options;
  THarnessDeviceType type;
  type.ProgramId = "CommonDev";
  type.Description = "Common device";
  type.DataTable = "CommonDevice.db";
  type.Object = "libDllCommonTest.so";
  type.Icon = "CommonDev.svg";
  // Assigning replaces whatever types the options held by default, which leaves CommonDev as the
  // only one.
  options.Types = {type};
  // Every deleted row is logged in order, to see the order of a removal.
  options.Sql = {
      "CREATE TABLE CommonDevice (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgValue TEXT(20));"
      "CREATE TABLE DeletedRows (Seq INTEGER PRIMARY KEY, DspNeuronId TEXT);"
      "CREATE TRIGGER CommonDeviceDeleted AFTER DELETE ON CommonDevice "
      "BEGIN INSERT INTO DeletedRows (DspNeuronId) VALUES (old.DspNeuronId); END;"};
  return options;
}

// The cast is unchecked, so the node must carry device data.
TTreeNodeDeviceData* NodeData(TTreeNode* node) { return static_cast<TTreeNodeDeviceData*>(node->Data()); }

class CommonHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLocaleFolder(std::string(CORVIDA_TEST_SOURCE_DIR) + "/locale");
    UseLanguage("it");
    ASSERT_TRUE(harness.Ready());
    device = Drop("A00000000001", nullptr);
    ASSERT_NE(device, nullptr);
  }
  // The language is set through free functions, outside the harness, and would otherwise last into
  // later tests.
  void TearDown() override { ResetTranslation(); }

  TTreeNode* Drop(const std::string& id, TTreeNode* parent) {
    return harness.Drop("CommonDev", parent, "Device " + id, &id);
  }
  int Post(TTreeNode* node, std::uint8_t code, void* record = nullptr) {
    return harness.Main().PostEventExtended(nullptr, code, record, node, 0);
  }
  std::string Get(TTreeNode* node, const std::string& name) { return harness.Main().GetData(node, name); }
  // A dropped device's row starts with "0", so "0" means that the row exists and its value is
  // unchanged.
  std::string Row(const std::string& id) {
    return harness.Scalar("SELECT CfgValue FROM CommonDevice WHERE DspNeuronId = :id", {id});
  }
  // The trigger leaves Seq out, so SQLite numbers the rows 1, 2, 3 and so on, starting again at 1
  // once the table is emptied. Reading upward until the first empty answer therefore gives the ids
  // in deletion order.
  std::vector<std::string> DeletedRows() {
    std::vector<std::string> rows;
    for (int seq = 1;; ++seq) {
      const std::string id =
          harness.Scalar("SELECT DspNeuronId FROM DeletedRows WHERE Seq = :seq", {std::to_string(seq)});
      if (id.empty()) return rows;
      rows.push_back(id);
    }
  }
  TDeviceData& Sheet() { return harness.Shell().DataSheet(); }
  // Boxes pile up over the whole test, so a second message is expected together with the first.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    return texts;
  }

  // Constructed before SetUp runs, hence before Italian is chosen; texts translated later, during
  // an event, still come out in Italian.
  THostHarness harness{CommonOptions()};
  TTreeNode* device = nullptr;
};

// The log reads 3, 2, 4, 1: siblings go in tree order, and a node's own row goes after those of
// its descendants. GHOST has no row, so only the tree count of 0 shows that it went.
TEST_F(CommonHandlersTest, RemovalDeletesTheSubtreeDeepestFirst) {
  TTreeNode* child = Drop("A00000000002", device);
  Drop("A00000000003", child);
  Drop("A00000000004", device);
  // A child whose type has no plug-in is deleted by the loop itself.
  TTreeNode* orphan = harness.Main().AddNode(device);
  auto* ghost = new TTreeNodeDeviceData;
  ghost->ProgramId = "Ghost";
  ghost->PhysicalId = "GHOST";
  orphan->SetData(ghost);

  EXPECT_EQ(Post(device, evNodeRemove), 1);
  EXPECT_EQ(harness.Tree().Count(), 0);
  EXPECT_EQ(DeletedRows(),
            (std::vector<std::string>{"A00000000003", "A00000000002", "A00000000004", "A00000000001"}));
}

// The whole subtree leaves the tree although the answer is 0. The child never gets the event, so
// its row stays in the table.
TEST_F(CommonHandlersTest, RemovalWithoutRowVisitsNoChildButDeletesTheNode) {
  Drop("A00000000002", device);
  harness.Execute("DELETE FROM CommonDevice WHERE DspNeuronId = :id", {"A00000000001"});
  // Deleting the device's row has just fired the trigger; that entry must go, or the log could not
  // be empty at the end.
  harness.Execute("DELETE FROM DeletedRows");

  EXPECT_EQ(Post(device, evNodeRemove), 0);
  EXPECT_EQ(harness.Tree().Count(), 0);
  EXPECT_TRUE(DeletedRows().empty());
  EXPECT_EQ(Row("A00000000002"), "0");
}

TEST_F(CommonHandlersTest, DisplayShowsTheSheetOrNamesTheDevice) {
  EXPECT_EQ(Post(device, evDisplayCustomizable), 0);
  EXPECT_EQ(Sheet().Node(), device);
  ASSERT_EQ(Sheet().Count(), 2);
  // Index 1 is the second variable, since BuildDataSheet adds the description first.
  EXPECT_EQ(Sheet().GetVariable(1)->Name, "Valore comune");
  EXPECT_TRUE(BoxTexts().empty());

  // BuildDataSheet fails both for a "hidden" value and for a missing row, and each failure gives
  // the same message.
  harness.Execute("UPDATE CommonDevice SET CfgValue = 'hidden'");
  Post(device, evDisplayCustomizable);
  harness.Execute("DELETE FROM CommonDevice");
  Post(device, evDisplayCustomizable);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Impossibile mostrare i dati di: A00000000001",
                                                  "Impossibile mostrare i dati di: A00000000001"}));
}

// A begin that works answers 0 as well, so only the box reveals the failure. It names the table,
// where a failed display names the device.
TEST_F(CommonHandlersTest, ABeginThatCannotBuildTheSheetNamesTheTable) {
  harness.Execute("UPDATE CommonDevice SET CfgValue = 'hidden'");
  EXPECT_EQ(Post(device, evNodeCustomizeBegin), 0);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "Impossibile aprire la tabella " + harness.Main().GetDataTableName("CommonDev"));
}

// An answer of 1 does not mean saved: an abandoned edit and a missing record both answer 1 and
// store nothing. Only the refused check answers 0.
TEST_F(CommonHandlersTest, EndingTheEditSavesChangedRowsOnlyWhenConfirmedAndValid) {
  struct Case {
    const char* name;
    int reason;  // -1: no record
    const char* value;
    int answer;
    const char* stored;
    const char* text;
  };
  const Case cases[] = {
      {"confirmed", kCustomizeEndPost, "v7", 1, "v7", "Nuovo"},
      {"refused by the check", kCustomizeEndPost, "refuse", 0, "0", "Device A00000000001"},
      {"abandoned", kCustomizeEndAbort, "v8", 1, "0", "Device A00000000001"},
      {"no record", -1, "v9", 1, "0", "Device A00000000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The confirmed case leaves "v7", "Nuovo" and a modified state behind, so row, text and state
    // are put back before each case.
    harness.Execute("UPDATE CommonDevice SET CfgValue = '0'");
    device->SetText("Device A00000000001");
    NodeData(device)->State = kStateInStep;
    // The begin must come first: it fills the sheet with the variables that the two SetValue calls
    // find by their translated captions.
    ASSERT_EQ(Post(device, evNodeCustomizeBegin), 0);
    Sheet().SetValue("Valore comune", c.value);
    Sheet().SetValue("Descrizione", "Nuovo");
    TNodeCustomizeEndRecord end{c.reason};
    EXPECT_EQ(Post(device, evNodeCustomizeEnd, c.reason < 0 ? nullptr : &end), c.answer);
    EXPECT_EQ(Row("A00000000001"), c.stored);
    EXPECT_EQ(device->Text(), c.text);
    // Both conditions are needed: the refused case has the posting reason but answers 0, and the
    // abandoned one answers 1 with another reason.
    EXPECT_EQ(NodeData(device)->State, std::string(c.answer && c.reason == kCustomizeEndPost ? "M" : "X"));
  }
}

// Every click answers 0, so only the effects tell them apart. The left click comes last because it
// fills the sheet, which must still be empty after the other two. Nothing resets the click
// counter, so the expected "1" relies on no earlier right click.
TEST_F(CommonHandlersTest, ClicksShowTheSheetOrRunTheButton) {
  const TShiftState shift = 0;
  TNodeClickRecord left{device, mbLeft, &shift, 0, 0};
  TNodeClickRecord right{device, mbRight, &shift, 0, 0};
  TNodeClickRecord middle{device, mbMiddle, &shift, 0, 0};
  EXPECT_EQ(Post(device, evNodeClick, &middle), 0);
  EXPECT_EQ(Sheet().Count(), 0);
  EXPECT_EQ(Post(device, evNodeClick, &right), 0);
  EXPECT_EQ(Get(device, "$$Clicked"), "1");
  EXPECT_EQ(Sheet().Count(), 0);
  EXPECT_EQ(Post(device, evNodeClick, &left), 0);
  EXPECT_EQ(Sheet().Count(), 2);
  EXPECT_EQ(Get(device, "$$Clicked"), "1");
}

TEST_F(CommonHandlersTest, SmallHandlersAnswerAsTheirRoleSays) {
  const std::string message = "8A0102";
  TLonUpdateArrivedRecord update{&message};
  EXPECT_EQ(Post(device, evLonUpdateArrived, &update), 0);
  EXPECT_EQ(Get(device, "$$Reply"), message);
  EXPECT_EQ(Post(device, evProgramDevice), 1);    // AcceptEvent
  EXPECT_EQ(Post(device, evReadDevice), 0);       // RefuseEvent
  EXPECT_EQ(Post(device, evRenumberingDone), 0);  // IgnoreEvent

  // A non-zero state is written first; otherwise reading "0" after the reset would prove nothing.
  ASSERT_TRUE(harness.Main().SetData(device, "$$Exchange", "7"));
  EXPECT_EQ(Post(device, evSetFactoryDefault), 1);  // resets the exchange state
  EXPECT_EQ(Get(device, "$$Exchange"), "0");
}

TEST_F(CommonHandlersTest, ChangingThePhysicalIdRenamesRowAndNode) {
  TTreeNodeDeviceData* data = NodeData(device);
  EXPECT_TRUE(harness.Main().SetData(device, "$$PhysicalId", "A0000000000F"));
  EXPECT_EQ(data->PhysicalId, "A0000000000F");
  EXPECT_EQ(Row("A0000000000F"), "0");
  // The translated identifier caption leads to the same change as "$$PhysicalId".
  EXPECT_TRUE(harness.Main().SetData(device, "N/S o codice Id", "A0000000000E"));
  EXPECT_EQ(Row("A0000000000E"), "0");

  // A refused change leaves the node alone: neither the empty id nor the one tried after the row
  // is gone replaces A0000000000E.
  EXPECT_FALSE(harness.Main().SetData(device, "$$PhysicalId", ""));
  harness.Execute("DELETE FROM CommonDevice");
  EXPECT_FALSE(harness.Main().SetData(device, "$$PhysicalId", "A0000000000D"));
  EXPECT_EQ(data->PhysicalId, "A0000000000E");
}

// The prefix picks the argument: "int:" fills in 7, so %02d gives "07", "text:" fills in X, and a
// bare "Format " returns the format unfilled. When the translation's conversions differ from the
// source's, the source text is used, as for "Door 7".
TEST_F(CommonHandlersTest, TranslatedFormatsAreUsedOnlyWithTheSameConversions) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Format int:Call button %02d", "Pulsante di chiamata 07"},
      {"Format int:Door %d", "Door 7"},  // the translation asks for a text
      {"Format text:Virtual device '%s' is unknown", "Dispositivo virtuale 'X' sconosciuto"},
      {"Format text:Call button %02d", "Pulsante di chiamata %02d"},  // wrong argument: not formatted
      {"Format Relay %d of %s", "Relay %d of %s"},                    // conversions swapped
      {"Format Call button %02d", "Pulsante di chiamata %02d"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(device, c.name), c.expected) << c.name;
}

}  // namespace
