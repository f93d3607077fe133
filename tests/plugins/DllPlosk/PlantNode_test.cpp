// The plant node (DllPlosk) as the program loads it: creation on an empty
// tree, its variables and data sheet over the plant's row of Impianti, the
// factory default, the events it answers without work and its removal, on a
// temporary plant database with the Italian test catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/datasheet/DeviceData.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"
#include "tests/plugins/common/SkeletonTypes.h"

namespace {

// The cast is unchecked, so the node must be one whose Data() really is a device record, as the
// nodes made through harness.Drop are here.
TTreeNodeDeviceData* Record(TTreeNode* node) { return static_cast<TTreeNodeDeviceData*>(node->Data()); }

// Each test gets a fresh harness with one plant node already dropped on the empty tree. Tests act
// through the host and compare three places: the node's record, the Impianti row and what was
// shown or traced.
class PlantNodeTest : public ::testing::Test {
 protected:
  // Tracing starts only after the drop, so trace holds just the lines a test body causes and can
  // be compared whole. A failed ASSERT here keeps the test body from running, so the tests may use
  // plant without a null check.
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    plant = harness.Drop("PLANT", nullptr, "Impianto");
    ASSERT_NE(plant, nullptr);
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([this](const std::string& line) { trace.push_back(line); });
  }
  // The sink is global and captures this fixture. It has to go before the members are destroyed:
  // trace is declared after harness and dies first, so a line written while the harness closes
  // would land in a dead vector.
  void TearDown() override {
    SetDebugOutputSink({});
    SetDebugOutputEnabled(false);
  }

  int Post(TTreeNode* node, std::uint8_t code, void* record = nullptr) {
    return harness.Main().PostEventExtended(nullptr, code, record, node, 0);
  }
  std::string Get(const std::string& name) { return harness.Main().GetData(plant, name); }
  bool Set(const std::string& name, const std::string& value) {
    return harness.Main().SetData(plant, name, value);
  }
  // Reads the stored value straight from the row, past anything the node has cached, which lets a
  // test tell a written value from a remembered one. The name is pasted into the SQL, so pass
  // column names only.
  std::string Field(const std::string& field) {
    return harness.Scalar("SELECT " + field + " FROM Impianti WHERE ImpCodice = 1");
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    return texts;
  }
  TDeviceData& Sheet() { return harness.Shell().DataSheet(); }

  // Members are built in the order declared and destroyed in reverse, so the catalogue is in place
  // before the harness starts and outlives it. Keep this order.
  TItalianCatalogue catalogue;
  THostHarness harness{SkeletonOptions()};
  TTreeNode* plant = nullptr;
  std::vector<std::string> trace;
};

TEST(PlantNodeTypes, TheDeliveredTypeRowsLoadTheSkeletonLibraries) {
  THostHarnessOptions options;
  options.Types.clear();
  options.KeepDeliveredTypes = true;
  std::vector<std::string> lines;
  SetDebugOutputEnabled(true);
  // The sink must be set before the harness is constructed, because the banners are written while
  // it loads the libraries. It is removed again before the first ASSERT, which could otherwise
  // return and leave the global sink pointing at the local vector.
  SetDebugOutputSink([&](const std::string& line) { lines.push_back(line); });
  THostHarness harness(options);
  SetDebugOutputSink({});
  SetDebugOutputEnabled(false);
  ASSERT_TRUE(harness.Ready());
  for (const char* banner : {"DLLPLANT loaded", "DLLVIRTUAL loaded"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), banner), lines.end()) << banner;
  const TDeviceInfo* plant = harness.Registry().Find("PLANT");
  ASSERT_NE(plant, nullptr);
  EXPECT_NE(plant->Interface, nullptr);
  EXPECT_EQ(plant->DataTable, "Impianti.db");
  for (const char* grouping : kGroupingClasses) {
    const TDeviceInfo* type = harness.Registry().Find(grouping);
    ASSERT_NE(type, nullptr) << grouping;
    EXPECT_NE(type->Interface, nullptr) << grouping;
    EXPECT_EQ(type->DataTable, "") << grouping;
  }
}

// The text comes from the row, not from the "Impianto" passed to the drop: "Residenza Aurora Nord"
// has 21 characters, and its first 16 are "Residenza Aurora".
TEST_F(PlantNodeTest, ThePlantNodeIsMadeOnceAsTheRootWithAVirtualId) {
  TTreeNodeDeviceData* data = Record(plant);
  EXPECT_EQ(data->ProgramId, "PLANT");
  EXPECT_NE(data->PhysicalId.find('$'), std::string::npos);
  EXPECT_EQ(data->State, "V");
  EXPECT_EQ(plant->Text(), "Residenza Aurora");  // the plant's name cut to 16 characters
  EXPECT_EQ(plant->ImageIndex(), harness.Main().GetImageIndex("PLANT"));
  EXPECT_TRUE(BoxTexts().empty());

  // A second plant node is refused anywhere once the tree has a node.
  EXPECT_EQ(harness.Drop("PLANT", nullptr, "Altro"), nullptr);
  EXPECT_EQ(harness.Drop("PLANT", plant, "Altro"), nullptr);
  EXPECT_EQ(harness.Tree().Count(), 1);
  EXPECT_EQ(Field("ImpDescrizione"), "Residenza Aurora Nord");  // nothing written
}

TEST_F(PlantNodeTest, ADropThatFindsNoPlantRowKeepsItsDescriptionAndSaysSo) {
  // Both steps are needed before the new drop: without the row the lookup fails, and with the old
  // node still in the tree the drop itself would be refused.
  harness.Execute("DELETE FROM Impianti");
  harness.Main().DeleteNode(plant);
  const std::string carried = "0A0B0C0D0E0F";
  TTreeNode* node = harness.Drop("PLANT", nullptr, "Impianto", &carried);
  ASSERT_NE(node, nullptr);
  TTreeNodeDeviceData* data = Record(node);
  // Even an identifier handed in with the drop is not taken over; the message below names the one
  // the node received instead.
  EXPECT_NE(data->PhysicalId, carried);
  EXPECT_EQ(data->State, "?");
  EXPECT_EQ(node->Text(), "Impianto");
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Codice impianto non trovato: " + data->PhysicalId}));
}

TEST_F(PlantNodeTest, VariablesAnswerFromThePlantRow) {
  // The row is changed before the first read, since subnet and node are cached once loaded. 254
  // and 126 differ from the row's initial 1 and 127, so the answers must come from this update.
  harness.Execute(
      "UPDATE Impianti SET ImpSubnet = 254, ImpNode = 126, ImpDomainLen = 3, ImpDomain = 'A1B2C3', "
      "ImpGroup = 9, ImpDiscover = 1");
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"$$PhysicalId", Record(plant)->PhysicalId},
      {"$$ClassId", "PLANT"},
      {"$$State", "V"},
      {"$$Description", "Residenza Aurora"},
      {"$$IsPhysical", ""},
      {"$$RequiredAddresses", "0"},
      {"$$OwnAddresses", ""},
      {"$$AddressVyr", ""},
      {"$$Subnet", "254"},
      {"$$Node", "126"},
      {"$$ActiveAddressVyrList", ""},
      {"Lunghezza dominio LON", "3"},
      {"Dominio LON", "A1B2C3"},
      {"Gruppo LON", "9"},
      {"$$UseDiscovery", "True"},
      {"LON domain", ""},   // the English caption is not the name in Italian
      {"Descrizione", ""},  // read through its key only
  };
  // An empty answer is ambiguous: "$$IsPhysical" is known and empty, "LON domain" is unknown and
  // also empty. The trace separates them, with one line for each unknown name, in the order of the
  // cases, and none for the others.
  for (const Case& c : cases) EXPECT_EQ(Get(c.name), c.expected) << c.name;
  EXPECT_EQ(trace, (std::vector<std::string>{"PLANTErrore: GetData: variabile 'LON domain' sconosciuta",
                                             "PLANTErrore: GetData: variabile 'Descrizione' sconosciuta"}));
  // Asking for "$$AddressVyr" above neither gives the plant an address nor marks one as loaded.
  EXPECT_EQ(Record(plant)->Address, 0);
  EXPECT_EQ(Record(plant)->AddressLoaded, 0);
}

TEST_F(PlantNodeTest, TheDataSheetRowsDependOnPlantKindAndLoginMode) {
  struct Case {
    const char* kind;
    std::uint8_t login;
    int rows;
  };
  // The combined kind has one row more than the plain one in each mode, and debug login adds 21 to
  // either: 1 becomes 22, 2 becomes 23.
  const Case cases[] = {
      {"Vyr", lmDesign, 1},       {"Vyr", lmMaintenance, 1}, {"Vusk", lmDesign, 2},
      {"Vusk", lmMaintenance, 2}, {"Vyr", lmDebug, 22},      {"Vusk", lmDebug, 23},
  };
  // The exact counts also show that each event starts from an empty sheet: the second case expects
  // 1 row again, not 2.
  for (const Case& c : cases) {
    harness.Shell().Kind = c.kind;
    harness.Shell().Login = c.login;
    EXPECT_EQ(Post(plant, evDisplayCustomizable), 0);
    EXPECT_EQ(Sheet().Count(), c.rows) << c.kind << " " << int(c.login);
  }

  // The rows of the combined kind in debug mode, by caption.
  struct Row {
    const char* name;
    const char* type;
    const char* key;
    int access;
    int maxLength;
    const char* value;
  };
  // Kind and login still stand as the last case above left them, "Vusk" with lmDebug, so this post
  // builds the 23-row sheet. Reordering the cases would change what the rows below are checked
  // against.
  harness.Execute("UPDATE Impianti SET ImpDomainLen = 6, ImpDomain = '0102030405AB', ImpGroup = 4");
  Post(plant, evDisplayCustomizable);
  // In the "P:" types each entry is a caption, an equals sign and the stored value. The 12
  // characters allowed for the domain fit its longest length, 6 bytes at two hex digits each.
  const Row rows[] = {
      {"Descrizione", "CH", "$$Description", 0, 16, "Residenza Aurora"},
      {"Usa la ricerca", "P:S\xEC=True,No=False", "$$UseDiscovery", 0, 0, ""},
      {"$$ClassId", "CH", "", 5, 0, "PLANT"},
      {"$$RequiredAddresses", "CH", "", 5, 0, "0"},
      {"Lunghezza dominio LON", "P:0=0,1=1,3=3,6=6", "ImpDomainLen", 1, 0, "6"},
      {"Dominio LON", "HX", "ImpDomain", 1, 12, "0102030405AB"},
      {"Gruppo LON", "IT", "ImpGroup", 1, 3, "4"},
      {"Sottorete LON", "IT", "$$Subnet", 1, 3, "1"},
      {"Nodo LON", "IT", "$$Node", 1, 3, "127"},
  };
  for (const Row& row : rows) {
    const TDeviceVariable* variable = Sheet().FindVariable(row.name);
    ASSERT_NE(variable, nullptr) << row.name;
    EXPECT_EQ(variable->Type, row.type) << row.name;
    EXPECT_EQ(variable->Key, row.key) << row.name;
    EXPECT_EQ(variable->Access, row.access) << row.name;
    EXPECT_EQ(variable->MaxLength, row.maxLength) << row.name;
    EXPECT_EQ(variable->Value, row.value) << row.name;
  }
  // These positions belong to the combined kind in debug mode; the plain kind has a row less.
  EXPECT_EQ(Sheet().GetVariable(2)->Name, "$$PhysicalId");
  EXPECT_EQ(Sheet().GetVariable(17)->Name, "$$AVLines");
}

TEST_F(PlantNodeTest, AMissingPlantRowIsReportedByTheSheetHandlers) {
  harness.Execute("DELETE FROM Impianti");
  Post(plant, evDisplayCustomizable);
  Post(plant, evNodeCustomizeBegin);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            "Impossibile mostrare i dati di: " + Record(plant)->PhysicalId,
                            "Impossibile aprire la tabella " + harness.Main().GetDataTableName("PLANT")}));
}

TEST_F(PlantNodeTest, ValidEditsAreStoredAndInvalidOnesRefused) {
  struct Case {
    const char* name;
    const char* value;
    const char* field;
    bool taken;
  };
  // Caption and key both reach the same field. A domain must be whole bytes in hex, at most 6:
  // "A1B" has an odd digit count and "0102030405060708" is 8 bytes. Length and domain are not
  // checked against each other, as "a1B2c3" is taken while ImpDomainLen is 1, and it is stored in
  // the case typed. The group's upper limit lies between 255 and 256.
  const Case cases[] = {
      {"$$UseDiscovery", "True", "ImpDiscover", true},  // also in a plant of the plain kind
      {"Usa la ricerca", "False", "ImpDiscover", true},
      {"$$UseDiscovery", "forse", "ImpDiscover", false},
      {"Lunghezza dominio LON", "3", "ImpDomainLen", true},
      {"Lunghezza dominio LON", "2", "ImpDomainLen", false},
      {"Lunghezza dominio LON", "", "ImpDomainLen", false},
      {"Dominio LON", "a1B2c3", "ImpDomain", true},
      {"Dominio LON", "", "ImpDomain", false},  // the row keeps a domain
      {"Dominio LON", "A1B", "ImpDomain", false},
      {"Dominio LON", "0102030405060708", "ImpDomain", false},
      {"Dominio LON", "1'; DROP", "ImpDomain", false},
      {"Gruppo LON", "255", "ImpGroup", true},
      {"Gruppo LON", "256", "ImpGroup", false},
      {"Gruppo LON", "-1", "ImpGroup", false},
      {"Gruppo LON", "dodici", "ImpGroup", false},
  };
  for (const Case& c : cases) {
    // Resetting the row makes the cases independent. No accepted value equals its reset value, so
    // a write that reports success but stores nothing still fails the check.
    harness.Execute(
        "UPDATE Impianti SET ImpDiscover = NULL, ImpDomainLen = 1, ImpDomain = '11', ImpGroup = 1");
    const std::string before = Field(c.field);
    EXPECT_EQ(Set(c.name, c.value), c.taken) << c.name << " = " << c.value;
    EXPECT_EQ(Field(c.field), c.taken ? c.value : before) << c.name << " = " << c.value;
  }
}

TEST_F(PlantNodeTest, NameAndLonAddressWritesGoThroughThePlantRow) {
  ASSERT_EQ(Get("$$Subnet"), "1");  // loaded before the writes
  // The library's own writers, not the frame's, take these names: the row
  // changes with the node.
  EXPECT_TRUE(Set("$$Description", "Condominio Le Querce"));
  ASSERT_EQ(Field("ImpDescrizione"), "Condominio Le Querce");
  // The 16-character cut seen at creation does not apply here: all 20 characters reach the node
  // and the window caption.
  EXPECT_EQ(plant->Text(), "Condominio Le Querce");
  EXPECT_EQ(harness.Shell().Caption, "Ostrel - Corvida/IP - Condominio Le Querce");
  // The caption is good for writing although GetData does not know it as a name to read.
  EXPECT_TRUE(Set("Descrizione", "Villa"));
  EXPECT_EQ(Field("ImpDescrizione"), "Villa");

  struct Case {
    const char* name;
    const char* value;
    bool taken;
    const char* cached;  // "$$Subnet" or "$$Node" afterwards
  };
  // These cases run on from one another without a reset, so a refused value must leave the last
  // accepted one: 255 is taken, then 256 and "abc" both leave 255. The highest values accepted are
  // 255 for the subnet and 127 for the node.
  const Case cases[] = {
      {"Sottorete LON", "200", true, "200"},  {"$$Subnet", "255", true, "255"},
      {"Sottorete LON", "256", false, "255"}, {"Sottorete LON", "abc", false, "255"},
      {"Nodo LON", "100", true, "100"},       {"$$Node", "127", true, "127"},
      {"Nodo LON", "128", false, "127"},      {"$$Node", "", false, "127"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Set(c.name, c.value), c.taken) << c.name << " = " << c.value;
    // Anything without "Node" or "Nodo" in its name is a subnet case, which covers both "$$Subnet"
    // and "Sottorete LON".
    const bool subnet = std::string(c.name).find("Node") == std::string::npos &&
                        std::string(c.name).find("Nodo") == std::string::npos;
    // A write has to reach the cached number and the row alike; checking only one would miss the
    // two drifting apart.
    EXPECT_EQ(Get(subnet ? "$$Subnet" : "$$Node"), c.cached) << c.name << " = " << c.value;
    EXPECT_EQ(Field(subnet ? "ImpSubnet" : "ImpNode"), c.cached) << c.name << " = " << c.value;
  }
}

TEST_F(PlantNodeTest, ThePhysicalIdNeverChanges) {
  const std::string id = Record(plant)->PhysicalId;
  EXPECT_FALSE(Set("$$PhysicalId", "0A0B0C0D0E0F"));
  EXPECT_FALSE(Set("N/S o codice Id", "0A0B0C0D0E0F"));
  EXPECT_EQ(Record(plant)->PhysicalId, id);
  // Only the unknown name leaves a trace line. The exact comparison below therefore also proves
  // that the two refused identifier writes were silent.
  EXPECT_FALSE(Set("Colore", "rosso"));
  EXPECT_EQ(
      trace,
      (std::vector<std::string>{"PLANTErrore: SetData: variabile 'Colore' sconosciuta."}));
}

TEST_F(PlantNodeTest, TheFactoryDefaultWritesTheLonIdentityAndTheState) {
  harness.Execute("UPDATE Impianti SET ImpSubnet = 3, ImpNode = 4, ImpStato = 'I'");
  // This read loads the cache while the row still holds 3. Without it the later reads would find
  // the 255 and 127 written by the reset.
  ASSERT_EQ(Get("$$Subnet"), "3");
  EXPECT_EQ(Post(plant, evSetFactoryDefault), 0);
  EXPECT_EQ(
      harness.Scalar("SELECT ImpDomainLen || '/' || ImpDomain || '/' || ImpGroup || '/' || ImpSubnet || "
                     "'/' || ImpNode FROM Impianti"),
      "1/11/1/255/127");
  // ImpStato was set to 'I' beforehand, unlike the "V" a plant node gets when made, so a match
  // shows that the state was written.
  EXPECT_EQ(Field("ImpStato"), Record(plant)->State);
  EXPECT_EQ(Get("$$Subnet"), "3");  // the cached numbers stay
  EXPECT_EQ(Get("$$Node"), "4");

  // Reached without a node (a reset by service pin) it does nothing.
  const std::string plantClass = "PLANT";
  const std::string id = "0A0B0C0D0E0F";
  // The record holds pointers to the two strings, so they are named locals that outlive the call.
  // The event goes straight to the library's interface because Post would pass the plant node
  // along.
  TSetFactoryDefaultRecord reset{&plantClass, &id};
  // 3 is not the 255 a reset writes, so finding it unchanged proves that the row was left alone.
  harness.Execute("UPDATE Impianti SET ImpSubnet = 3");
  EXPECT_EQ(
      harness.Registry().Find("PLANT")->Interface->HandleEvent(nullptr, nullptr, evSetFactoryDefault, &reset),
      0);
  EXPECT_EQ(Field("ImpSubnet"), "3");

  harness.Execute("DELETE FROM Impianti");
  Post(plant, evSetFactoryDefault);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Codice impianto non trovato: " + Record(plant)->PhysicalId}));
}

TEST_F(PlantNodeTest, EventsWithoutWorkAndRemovalKeepThePlantRow) {
  // The strings start filled so that an empty result shows the print event cleared them, not that
  // they were never touched.
  int indent = 12;
  std::string title = "t";
  std::string body = "b";
  TNodePrintRecord print{&indent, &title, &body};
  EXPECT_EQ(Post(plant, evNodePrint, &print), 0);
  EXPECT_EQ(title + body, "");
  EXPECT_EQ(Post(plant, evProgramDevice), 1);
  EXPECT_EQ(Post(plant, evReadDevice), 0);
  EXPECT_EQ(Post(plant, evRenumberingDone), 0);

  // Children two levels deep, plus one added by AddPlayed, make the count of 0 below prove that
  // removing the plant takes its whole subtree along, while the database row stays.
  TTreeNode* main = harness.Drop("MAIN", plant, "Ingresso");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(harness.Drop("PORTER", main, "Portineria"), nullptr);
  AddPlayed(harness, "Garvo", plant);
  EXPECT_EQ(Post(plant, evNodeRemove), 1);
  EXPECT_EQ(harness.Tree().Count(), 0);
  EXPECT_EQ(Field("ImpDescrizione"), "Residenza Aurora Nord");
}

}  // namespace

namespace {

// Once the plant's virtual identifiers are used up the host answers none
// (and says so); no plant node is made without one.
TEST(PlantNodeCreation, NoPlantNodeIsMadeOnceTheVirtualIdentifiersAreUsedUp) {
  // The setup is done by hand because the fixture's SetUp would already have dropped a plant node
  // and taken an identifier.
  TItalianCatalogue catalogue;
  THostHarness harness{SkeletonOptions()};
  ASSERT_TRUE(harness.Ready());
  // This device row, in place before the drop, holds the last virtual identifier of the plant. The
  // drop must then return null, leave the tree empty and show exactly one box.
  harness.Execute("INSERT INTO Dispositivi (ImpCodice, DspCodice, DspNeuronId, DspStato) VALUES (1, 9, :id, 'V')",
                  {"000001$99999"});
  EXPECT_EQ(harness.Drop("PLANT", nullptr, "Impianto"), nullptr);
  EXPECT_EQ(harness.Tree().Count(), 0);
  EXPECT_EQ(harness.Prompter().Boxes().size(), 1u);
}

}  // namespace
