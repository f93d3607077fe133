// The grouping devices (DllTrevna) as the program loads them: placement,
// creation, variables, data sheet, events and removal, on a temporary plant
// database with the Italian test catalogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvida/plant/TreePersistence.h"
#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/datasheet/DeviceData.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "tests/plugins/common/SkeletonTypes.h"

namespace {

// The cast is not checked: the node must exist and carry device data, as the nodes dropped through
// the harness do.
TTreeNodeDeviceData* Record(TTreeNode* node) { return static_cast<TTreeNodeDeviceData*>(node->Data()); }

// Gives each test a plant with one MAIN under it and collects the debug output from then on.
// Accepts asks for a placement without making a node, Post sends an event to a node, and Get reads
// a variable through the host.
class GroupingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here only leaves SetUp, but the test framework then skips the test body, so
    // no test runs with a null plant or main.
    ASSERT_TRUE(harness.Ready());
    harness.Shell().Kind = "Vyr";
    plant = harness.Drop("PLANT", nullptr, "Plant");
    ASSERT_NE(plant, nullptr);
    main = harness.Drop("MAIN", plant, "Ingresso");
    ASSERT_NE(main, nullptr);
    SetDebugOutputEnabled(true);
    // The sink is set after both drops, so the trace holds nothing of the set-up and tests can
    // compare it as a whole.
    SetDebugOutputSink([this](const std::string& line) { trace.push_back(line); });
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture. It has to go before the members do, because the
    // trace is destroyed before the harness, which could still write to it.
    SetDebugOutputSink({});
    SetDebugOutputEnabled(false);
  }

  // MAIN's interface is asked whichever class is dropped, since it answers for all the grouping
  // classes. The record only points at the name and the target, which both outlive the call.
  bool Accepts(const std::string& dropped, TTreeNode* target) {
    TAcceptDropRecord record{&dropped, target};
    return harness.Registry().Find("MAIN")->Interface->HandleEvent(nullptr, nullptr, evAcceptDrop, &record) !=
           0;
  }
  int Post(TTreeNode* node, std::uint8_t code, void* record = nullptr) {
    return harness.Main().PostEventExtended(nullptr, code, record, node, 0);
  }
  std::string Get(TTreeNode* node, const std::string& name) { return harness.Main().GetData(node, name); }

  // Declared before the harness, so the catalogue is in place when the harness is built and goes
  // only after it.
  TItalianCatalogue catalogue;
  // The gateway type is registered only in the combined kind; the tests set
  // the kind the plug-ins see through the shell.
  THostHarness harness{SkeletonOptions("Vusk")};
  TTreeNode* plant = nullptr;
  TTreeNode* main = nullptr;
  std::vector<std::string> trace;
};

TEST_F(GroupingTest, PlacementFollowsTheRulesOfEachClassAndPlantKind) {
  TTreeNode* garvo = AddPlayed(harness, "Garvo", main);
  // This ACCESS lies two levels below MAIN and comes first in the tree, which the ACCESS cases
  // below depend on.
  TTreeNode* garvoAccess = harness.Drop("ACCESS", garvo, "Accesso");
  ASSERT_NE(garvoAccess, nullptr);
  TTreeNode* block = harness.Drop("BLOCKZq", garvo, "Blocco");
  ASSERT_NE(block, nullptr);
  // Two nodes of the same class under different parents: in the Vusk kind the one under MAIN takes
  // a PORTER and the one under the Garvo does not.
  TTreeNode* norvikUnderMain = AddPlayed(harness, "Norvik", main);
  TTreeNode* norvikElsewhere = AddPlayed(harness, "Norvik", garvo);
  TTreeNode* kemraU = AddPlayed(harness, "Kemra.U", main);
  TTreeNode* kemraO = AddPlayed(harness, "Kemra.O", main);

  struct Case {
    const char* kind;
    const char* dropped;
    TTreeNode* target;
    bool accepted;
  };
  // Several rows differ in one column only, so each pair isolates a rule. PLATEVyr on MAIN, for
  // instance, is accepted in the Vyr kind and refused in the Vusk kind.
  const Case cases[] = {
      {"Vyr", "MAIN", plant, false},  // one per plant node
      {"Vyr", "ACCESS", main, true},  // the first ACCESS from MAIN lies two levels down
      {"Vyr", "ACCESS", garvo, false},
      {"Vyr", "PORTER", main, true},
      {"Vyr", "PORTER", garvo, true},
      {"Vyr", "PORTER", norvikUnderMain, false},
      {"Vyr", "PORTER", plant, false},
      {"Vyr", "PORTER", nullptr, false},
      {"Vyr", "PLATEVyr", main, true},
      {"Vusk", "PLATEVyr", main, false},
      {"Vusk", "PLATEVyr", garvo, true},
      {"Vusk", "PORTER", norvikUnderMain, true},
      {"Vusk", "ACCESS", norvikUnderMain, true},
      {"Vusk", "PORTER", norvikElsewhere, false},
      {"Vusk", "ACCESS", main, false},
      {"Vyr", "USERS", garvo, true},
      {"Vyr", "USERS", block, true},
      {"Vusk", "USERS", kemraU, true},
      {"Vyr", "USERS", kemraO, false},
      {"Vyr", "USERS", main, false},
      {"Vyr", "BLOCKZq", garvo, true},
      {"Vyr", "BLOCKZq", main, false},
      {"Vyr", "PLATEZq", block, true},
      {"Vyr", "PLATEZq", garvo, false},
      {"Vyr", "main", plant, false},  // class ids are compared with case
  };
  for (const Case& c : cases) {
    // The kind is set for every row because the answer depends on it and the previous row may have
    // left the other one.
    harness.Shell().Kind = c.kind;
    EXPECT_EQ(Accepts(c.dropped, c.target), c.accepted)
        << c.kind << " " << c.dropped << " on " << (c.target ? c.target->Text() : "(top)");
  }

  // A single instance counts direct children only, and ACCESS only within one level.
  harness.Shell().Kind = "Vyr";
  ASSERT_NE(harness.Drop("PORTER", garvo, "Portineria"), nullptr);
  // The PORTER just made is under the Garvo, a grandchild of MAIN, and does not count. Once MAIN
  // has one of its own, the next is refused.
  EXPECT_TRUE(Accepts("PORTER", main));
  ASSERT_NE(harness.Drop("PORTER", main, "Portineria"), nullptr);
  EXPECT_FALSE(Accepts("PORTER", main));
  ASSERT_NE(harness.Drop("ACCESS", main, "Accesso"), nullptr);
  EXPECT_TRUE(Accepts("ACCESS", main));  // the first in pre-order is still the Garvo's
  // The Garvo's ACCESS is its direct child, so here the single-instance rule applies.
  EXPECT_FALSE(Accepts("ACCESS", garvo));
  ASSERT_NE(harness.Drop("PLATEZq", block, "Posto"), nullptr);
  EXPECT_FALSE(Accepts("PLATEZq", block));
}

TEST_F(GroupingTest, AnUnknownClassIsRefusedWithATranslatedTrace) {
  EXPECT_FALSE(Accepts("Velmar", main));
  // The whole trace is compared, so the refusal must write this line once and nothing else.
  EXPECT_EQ(trace, (std::vector<std::string>{"Dispositivo virtuale 'Velmar' sconosciuto"}));
}

TEST_F(GroupingTest, AGarvoTakesAHundredBlocks) {
  TTreeNode* garvo = AddPlayed(harness, "Garvo", main);
  for (int i = 0; i < 100; ++i) ASSERT_NE(harness.Drop("BLOCKZq", garvo, "Blocco"), nullptr) << i;
  // The 101st block is refused. The last child is still "Blocco 100", so the refused drop left no
  // node behind.
  EXPECT_EQ(harness.Drop("BLOCKZq", garvo, "Blocco"), nullptr);
  EXPECT_EQ(garvo->GetLastChild()->Text(), "Blocco 100");
}

TEST_F(GroupingTest, BlocksAreNumberedAcrossTheirTreeLevelWhenMade) {
  TTreeNode* first = AddPlayed(harness, "Garvo", main);
  TTreeNode* second = AddPlayed(harness, "Garvo", main);
  std::vector<std::string> texts;
  for (TTreeNode* garvo : {first, second})
    for (int i = 0; i < 3; ++i) texts.push_back(harness.Drop("BLOCKZq", garvo, "Blocco")->Text());
  // This block goes under the first Garvo, where it is the fourth at its level in tree order. It
  // therefore becomes "Blocco 4", a number the second Garvo's first block was already given; the
  // texts are recorded as each block is made.
  texts.push_back(harness.Drop("BLOCKZq", first, "Blocco")->Text());
  EXPECT_EQ(texts, (std::vector<std::string>{"Blocco 1", "Blocco 2", "Blocco 3", "Blocco 4", "Blocco 5",
                                             "Blocco 6", "Blocco 4"}));
}

TEST_F(GroupingTest, ADroppedGroupHasAVirtualIdAndStateVAtOnce) {
  const std::string carried = "0A0B0C0D0E0F";
  // The drop carries an identifier, as for a real device, but a group must not take it over: it
  // gets one with a $ in it instead.
  TTreeNode* porter = harness.Drop("PORTER", main, "Portineria", &carried);
  ASSERT_NE(porter, nullptr);
  TTreeNodeDeviceData* data = Record(porter);
  EXPECT_EQ(data->ProgramId, "PORTER");
  EXPECT_NE(data->PhysicalId, carried);
  EXPECT_NE(data->PhysicalId.find('$'), std::string::npos);
  EXPECT_EQ(data->State, "V");
  EXPECT_EQ(porter->Text(), "Portineria");
  EXPECT_EQ(porter->ImageIndex(), harness.Main().GetImageIndex("PORTER"));
  // This must be checked before any address is asked for. The Get on the next line is what loads
  // the address and turns AddressLoaded from -1 to 0.
  EXPECT_EQ(data->AddressLoaded, -1);
  EXPECT_EQ(Get(porter, "$$Subnet"), "");
  EXPECT_EQ(data->AddressLoaded, 0);
  // The stored subnet is 0, but the variable answers an empty text and not "0".
  EXPECT_EQ(data->Subnet, 0);
}

TEST_F(GroupingTest, VariablesAnswerTheirFixedTexts) {
  struct Case {
    const char* name;
    // A std::string and not a literal, because the identifier of MAIN is only known once the node
    // is made.
    std::string expected;
  };
  const Case cases[] = {
      {"$$PhysicalId", Record(main)->PhysicalId},
      {"$$ClassId", "MAIN"},
      {"$$State", "V"},
      {"$$Description", "Ingresso"},
      {"$$IsPhysical", ""},
      {"$$RequiredAddresses", "0"},
      {"$$OwnAddresses", ""},
      {"$$AddressVyr", ""},
      {"$$Node", ""},
      {"$$IsMultipable", ""},
      {"Descrizione", ""},  // the caption is no GetData name
  };
  for (const Case& c : cases) EXPECT_EQ(Get(main, c.name), c.expected) << c.name;
  // Only the last name leaves a trace. That tells the two kinds of empty answer apart: the $$
  // names above are known and have no value, while the caption is not known at all.
  EXPECT_EQ(trace, (std::vector<std::string>{"VIRTUALErrore: GetData: variabile 'Descrizione' sconosciuta"}));
}

TEST_F(GroupingTest, IsMultipableOnlyWhileBlocksAreInsertedFromTheTypeList) {
  struct Case {
    std::uint8_t kind;
    const char* programId;
    const char* expected;
  };
  // Both conditions are needed: the drag must be an insertion and the class must be the block.
  // Each of the other rows breaks one of them.
  const Case cases[] = {
      {ddkInsert, "BLOCKZq", "TRUE"},
      {ddkInsert, "MAIN", ""},
      {ddkReorder, "BLOCKZq", ""},
      {ddkCopy, "BLOCKZq", ""},
  };
  // A reference to the host's own state, not a copy, so what is set here is what the plug-in
  // reads. It is put back to ddkNone at the end.
  TDragAndDropState& state = *harness.Main().GetDragAndDropState();
  for (const Case& c : cases) {
    state.Kind = c.kind;
    state.ProgramId = c.programId;
    EXPECT_EQ(Get(main, "$$IsMultipable"), c.expected) << int(c.kind) << " " << c.programId;
  }
  state.Kind = ddkNone;
}

TEST_F(GroupingTest, TheDataSheetHasTheDescriptionAndInDebugModeTheDiagnostics) {
  // The same sheet object is used throughout. Each display event fills it anew: the second gives
  // 17 rows and not 18.
  TDeviceData& sheet = harness.Shell().DataSheet();
  Post(main, evDisplayCustomizable);
  ASSERT_EQ(sheet.Count(), 1);
  const TDeviceVariable* description = sheet.GetVariable(0);
  // The name is the translated caption the user sees, and the key is the variable the row stands
  // for. Access 0 goes with the one row that can be changed.
  EXPECT_EQ(description->Name, "Descrizione");
  EXPECT_EQ(description->Type, "CH");
  EXPECT_EQ(description->MaxLength, 16);
  EXPECT_EQ(description->Access, 0);
  EXPECT_EQ(description->Value, "Ingresso");
  EXPECT_EQ(description->Key, "$$Description");

  // In debug mode the 16 diagnostic variables follow the description, which makes 17 rows.
  harness.Shell().Login = lmDebug;
  Post(main, evDisplayCustomizable);
  ASSERT_EQ(sheet.Count(), 17);
  const std::vector<std::string> names = {"$$PhysicalId",
                                          "$$State",
                                          "$$ClassId",
                                          "$$Description",
                                          "$$NetworkType",
                                          "$$IsSequenced",
                                          "$$IsMultipable",
                                          "$$MultipleCopiesPrompt",
                                          "$$AskSubnode",
                                          "$$SubnodePrompt",
                                          "$$RequiredAddresses",
                                          "$$OwnAddresses",
                                          "$$AddressVyr",
                                          "$$Subnet",
                                          "$$Node",
                                          "$$AVLines"};
  for (int i = 1; i < 17; ++i) {
    const TDeviceVariable* row = sheet.GetVariable(i);
    // Row 0 is the description, so row i is compared with name i - 1. The diagnostic rows have
    // access 5 and no key, unlike the editable row.
    EXPECT_EQ(row->Name, names[static_cast<std::size_t>(i - 1)]);
    EXPECT_EQ(row->Access, 5);
    EXPECT_EQ(row->Key, "");
  }
  EXPECT_EQ(sheet.GetValueText("$$RequiredAddresses"), "0");
  EXPECT_EQ(sheet.GetValueText("$$Subnet"), "");
  EXPECT_EQ(sheet.GetValueText("$$ClassId"), "MAIN");
}

TEST_F(GroupingTest, OnlyTheDescriptionCanBeChanged) {
  TTreeNodeDeviceData* data = Record(main);
  // A copy, so the check further down compares with the identifier as it was before the refused
  // writes.
  const std::string id = data->PhysicalId;
  EXPECT_EQ(Post(main, evNodeCustomizeBegin), 0);
  harness.Shell().DataSheet().SetValue("Descrizione", "Scala B");
  TNodeCustomizeEndRecord end{kCustomizeEndPost};
  EXPECT_EQ(Post(main, evNodeCustomizeEnd, &end), 1);
  EXPECT_EQ(main->Text(), "Scala B");
  // An edit leaves the state at V: a group does not become modified the way a device does.
  EXPECT_EQ(data->State, "V");

  // The identifier is refused under both its variable name and its caption. These names are known,
  // so the refusal writes no trace, whereas the unknown "Colore" below does.
  EXPECT_FALSE(harness.Main().SetData(main, "$$PhysicalId", "0A0B0C0D0E0F"));
  EXPECT_FALSE(harness.Main().SetData(main, "N/S o codice Id", "0A0B0C0D0E0F"));
  EXPECT_EQ(data->PhysicalId, id);
  EXPECT_TRUE(trace.empty());
  EXPECT_FALSE(harness.Main().SetData(main, "Colore", "rosso"));
  EXPECT_EQ(
      trace,
      (std::vector<std::string>{"VIRTUALErrore: SetData: variabile 'Colore' sconosciuta."}));
}

TEST_F(GroupingTest, EventsWithoutWorkAnswerAsTheirRoleSays) {
  int indent = 12;
  std::string title = "t";
  std::string body = "b";
  // The record points at the three locals, so the handler writes straight into them. The starting
  // texts are not empty, which shows that the event clears them and does not merely leave them
  // alone.
  TNodePrintRecord print{&indent, &title, &body};
  EXPECT_EQ(Post(main, evNodePrintDetail, &print), 0);
  EXPECT_EQ(title + body, "");
  // Filled again, since the detail event has already emptied it and the next check would otherwise
  // prove nothing.
  title = "t";
  EXPECT_EQ(Post(main, evNodePrint, &print), 0);
  EXPECT_EQ(title, "");
  EXPECT_EQ(indent, 12);
  // Programming answers 1 although a group has nothing to program, while reading, factory defaults
  // and renumbering answer 0.
  EXPECT_EQ(Post(main, evProgramDevice), 1);
  EXPECT_EQ(Post(main, evReadDevice), 0);
  EXPECT_EQ(Post(main, evSetFactoryDefault), 0);
  EXPECT_EQ(Post(main, evRenumberingDone), 0);
}

TEST_F(GroupingTest, TheSkeletonIsBuiltSavedReloadedAndRemoved) {
  for (const char* group : {"ACCESS", "PORTER", "PLATEVyr"})
    ASSERT_NE(harness.Drop(group, main, group), nullptr);
  TTreeNode* garvo = AddPlayed(harness, "Garvo", main);
  ASSERT_NE(harness.Drop("USERS", garvo, "Utenti"), nullptr);
  TTreeNode* block = harness.Drop("BLOCKZq", garvo, "Blocco");
  ASSERT_NE(harness.Drop("PLATEZq", block, "Posto"), nullptr);
  // The outline is kept as text, so it can be compared after the nodes themselves have been
  // replaced.
  const std::string outline = TreeOutline(harness);
  EXPECT_EQ(outline,
            "PLANT Residenza Aurora\n"
            "  MAIN Ingresso\n"
            "    ACCESS ACCESS\n"
            "    PORTER PORTER\n"
            "    PLATEVyr PLATEVyr\n"
            "    Garvo Garvo\n"
            "      USERS Utenti\n"
            "      BLOCKZq Blocco 1\n"
            "        PLATEZq Posto\n");

  TTable table("Dispositivi.DB", harness.DataModule().DB.DatabaseName());
  SavePlantTree(1, table, harness.Tree());
  // The data records are freed before the tree is loaded again, since loading gives the nodes new
  // ones.
  FreeNodeData(harness.Tree().GetFirstNode());
  ASSERT_TRUE(LoadTree(1, table, harness.Tree()));
  // The loop walks the whole tree and sets each node's image from its class once the nodes are
  // loaded again.
  for (TTreeNode* node = harness.Tree().GetFirstNode(); node; node = node->GetNext())
    node->SetImageIndex(harness.Main().GetImageIndex(Record(node)->ProgramId));
  EXPECT_EQ(TreeOutline(harness), outline);

  // MAIN is fetched from the tree again because the fixture's pointer dates from before the
  // reload. Removing it takes its whole subtree along, and only the plant is left.
  EXPECT_EQ(Post(harness.Tree().GetFirstNode()->GetFirstChild(), evNodeRemove), 1);
  EXPECT_EQ(TreeOutline(harness), "PLANT Residenza Aurora\n");
}

}  // namespace

namespace {

// Once the plant's virtual identifiers are used up the host answers none
// (and says so); no grouping node is made without one.
TEST_F(GroupingTest, NoGroupingNodeIsMadeOnceTheVirtualIdentifiersAreUsedUp) {
  // The five digits after the $ are at their highest value here, so there is no next identifier to
  // hand out.
  Record(main)->PhysicalId = "000001$99999";
  const int before = main->Count();
  // Earlier boxes are cleared so that the count below covers this drop alone.
  harness.Prompter().ClearRecord();
  EXPECT_EQ(harness.Drop("ACCESS", main, "Accesso"), nullptr);
  // The number of children is compared as well, because a node added and left without an
  // identifier would not show in the null result.
  EXPECT_EQ(main->Count(), before);
  EXPECT_EQ(harness.Prompter().Boxes().size(), 1u);
}

}  // namespace
