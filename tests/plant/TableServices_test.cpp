// The host's table and record services: opening tables and queries for a
// caller, finding a node's row and reading or writing one of its fields.
#include "corvida/plant/TableServices.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "PlantDataFixture.h"
#include "platform/DebugOutput.h"
#include "platform/Profiler.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Stands in for the program around the services. Its members are public so that a test can switch
// the plant between two lookups.
class FakeHost : public TRecordServicesHost {
 public:
  int GetPlantCode() const override { return plant; }
  std::vector<TRegisteredDataTable> GetRegisteredDataTables() const override { return types; }

  int plant = 3;
  // Covers three kinds of type: one whose table has the same name, one whose table is named
  // differently, and MAIN, which is registered but has no data table.
  std::vector<TRegisteredDataTable> types = {{"Velmar", "Velmar.db"}, {"PLANT", "Impianti"}, {"MAIN", ""}};
};

class TableServicesTest : public PlantDataTest {
 protected:
  void SetUp() override {
    PlantDataTest::SetUp();
    services = std::make_unique<TTableServices>(module->DB, host);
    // Plants 3 and 4 share an identifier, so a lookup that ignored the plant could answer 99
    // instead of 12. The third row holds NULL in its address and description, for the cases with
    // empty fields.
    module->DB.ExecuteDirect(
        "INSERT INTO Velmar VALUES (3, '00A1B2C3D4E5', 12, 0, 'NORTH'), (4, '00A1B2C3D4E5', 99, 9, 'OTHER'),"
        " (3, '000003$00001', NULL, 1, NULL);"
        "INSERT INTO Impianti (ImpCodice, ImpDescrizione, ImpStato) VALUES (3, 'Site', 'V')");
    panel = tree.AddChild(nullptr, "PANEL", &panelRecord);
    virtualPanel = tree.AddChild(nullptr, "NEW PANEL", &virtualRecord);
    missing = tree.AddChild(nullptr, "GONE", &missingRecord);
    plantNode = tree.AddChild(nullptr, "SITE", &plantRecord);
    group = tree.AddChild(nullptr, "MAIN", &groupRecord);
    // Has no device data attached, unlike the other nodes, so there is no type or identifier to
    // look up.
    bare = tree.AddChild(nullptr, "BARE");
  }

  // Reads the row with plain SQL, past the services under test, so a wrong write cannot be hidden
  // by a matching wrong read. Only the description may be NULL; a NULL address would blank the
  // whole text.
  std::string VelmarRow(const std::string& neuronId, int plant = 3) {
    TQuery query(
        "SELECT CfgAddr || '/' || CfgSubnet || '/' || ifnull(CfgDescrizione, '') FROM Velmar "
        "WHERE ImpCodice = :Plant AND DspNeuronId = :Id",
        kPlantDatabaseName);
    query.ParamByName("Plant").SetAsInteger(plant);
    query.ParamByName("Id").SetAsString(neuronId);
    query.Open();
    return query.Fields(0).AsString();
  }

  FakeHost host;
  std::unique_ptr<TTableServices> services;
  TTreeNodes tree;
  TTreeNodeDeviceData panelRecord{"Velmar", "00A1B2C3D4E5", "X"};
  TTreeNodeDeviceData virtualRecord{"VELMAR", "000003$00001", "V"};  // the type in other letter case
  TTreeNodeDeviceData missingRecord{"Velmar", "FFFFFFFFFFFF", "X"};
  TTreeNodeDeviceData plantRecord{"PLANT", "000003$00000", "X"};
  TTreeNodeDeviceData groupRecord{"MAIN", "000003$00002", "X"};
  TTreeNode* panel = nullptr;
  TTreeNode* virtualPanel = nullptr;
  TTreeNode* missing = nullptr;
  TTreeNode* plantNode = nullptr;
  TTreeNode* group = nullptr;
  TTreeNode* bare = nullptr;
};

}  // namespace

TEST_F(TableServicesTest, NamesOfTheDatabaseAndTheDataTables) {
  EXPECT_EQ(services->GetDatabaseName(), "Ostrel");
  EXPECT_EQ(services->GetSessionName(), "Default");
  EXPECT_EQ(services->GetDataTableName("Velmar"), "Velmar.db");
  EXPECT_EQ(services->GetDataTableName("vELMAR"), "Velmar.db");
  EXPECT_EQ(services->GetDataTableName("Tolma"), "");
  EXPECT_EQ(services->ReadDataTableName("Velmar"), "Velmar.db");
  // An empty answer has two causes that look alike to the caller: MAIN is registered without a
  // table, and Tolma is not registered at all.
  EXPECT_EQ(services->ReadDataTableName("MAIN"), "");
  EXPECT_EQ(services->ReadDataTableName("Tolma"), "");
  EXPECT_TRUE(prompter.Boxes().empty());
}

TEST_F(TableServicesTest, GetRecordReadsTheRowOfTheCurrentPlant) {
  EXPECT_EQ(services->GetRecord(panel, "CfgAddr"), "12");
  EXPECT_EQ(services->GetRecord(panel, "cfgdescrizione"), "NORTH");
  EXPECT_EQ(services->GetRecord(virtualPanel, "CfgSubnet"), "1");
  // The plant is asked from the host at lookup time, so the same node now leads to the other
  // plant's row.
  host.plant = 4;
  EXPECT_EQ(services->GetRecord(panel, "CfgAddr"), "99");
  EXPECT_EQ(services->GetRecord(virtualPanel, "CfgSubnet"), "");  // no row in plant 4
  // A null node and a node without data are ordinary input and give an empty text, not an
  // exception.
  EXPECT_EQ(services->GetRecord(nullptr, "CfgAddr"), "");
  EXPECT_EQ(services->GetRecord(bare, "CfgAddr"), "");
  // A table without DspNeuronId is matched on the plant code alone.
  host.plant = 3;
  EXPECT_EQ(services->GetRecord(plantNode, "ImpDescrizione"), "Site");
  EXPECT_TRUE(prompter.Boxes().empty());
}

// The field is looked for only after the row was found. An unknown field name therefore goes
// unnoticed as long as the node has no row.
TEST_F(TableServicesTest, MissingFieldRaisesOnlyWhenTheRowExists) {
  EXPECT_THROW(services->GetRecord(panel, "CfgNothing"), EDatabaseError);
  EXPECT_EQ(services->GetRecord(missing, "CfgNothing"), "");
}

// Unlike GetRecord, this one does not raise on an unknown field but answers with the default. A
// stored 0 is a real value and must not be replaced, as the last case shows.
TEST_F(TableServicesTest, GetRecordDefaultFallsBackWhenThereIsNothingToRead) {
  struct Case {
    TTreeNode* node;
    const char* field;
    const char* expected;
  } cases[] = {
      {panel, "CfgAddr", "12"},          {panel, "CfgNothing", "dflt"},  // the row lacks the field
      {virtualPanel, "CfgAddr", "dflt"},                                 // the field is empty
      {missing, "CfgAddr", "dflt"},                                      // no row
      {panel, "CfgSubnet", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(services->GetRecordDefault(c.node, c.field, "dflt"), c.expected);
  }
}

// Inside a transaction the rows of a data table are read once, after a few
// lookups; every answer must still be what a table opened anew would give.
TEST_F(TableServicesTest, RowsReadForATransactionFollowEveryChange) {
  TTransaction transaction(module->DB);
  // Makes 80 lookups, enough for the services to stop opening the table each time and read its
  // rows at once. The comparison only gives the calls a purpose; the checks that matter follow
  // each use.
  auto warm = [&] {
    for (int i = 0; i < 40; ++i)
      ASSERT_EQ(services->GetRecord(panel, "CfgAddr"), services->GetRecord(panel, "CfgAddr"));
  };
  warm();
  EXPECT_EQ(services->GetRecord(panel, "cfgdescrizione"), "NORTH");
  EXPECT_EQ(services->GetRecord(virtualPanel, "CfgSubnet"), "1");
  EXPECT_EQ(services->GetRecord(missing, "CfgAddr"), "");
  EXPECT_EQ(services->GetRecordDefault(virtualPanel, "CfgAddr", "dflt"), "dflt");
  EXPECT_EQ(services->GetRecordDefault(panel, "CfgNothing", "dflt"), "dflt");
  // The rows kept in memory must raise just as an opened table does, and only for a node that has
  // a row.
  EXPECT_THROW(services->GetRecord(panel, "CfgNothing"), EDatabaseError);

  // Written through the services, and through another path on the connection.
  services->SetRecord(panel, "CfgAddr", "13");
  // Warming up again after the write has the rows read anew, so the next check covers answers from
  // memory and not just a freshly opened table.
  warm();
  EXPECT_EQ(services->GetRecord(panel, "CfgAddr"), "13");
  module->DB.ExecuteDirect("UPDATE Velmar SET CfgDescrizione = 'SOUTH' WHERE CfgAddr = 13");
  // Asked straight after the update, with no warming up between: rows kept from before would still
  // say NORTH.
  EXPECT_EQ(services->GetRecord(panel, "CfgDescrizione"), "SOUTH");
  warm();
  TQuery insert("INSERT INTO Velmar (ImpCodice, DspNeuronId, CfgAddr) VALUES (3, 'FFFFFFFFFFFF', 77)",
                kPlantDatabaseName);
  // This insert goes through a query that finds the connection by name, a third way of changing
  // the table. The node that had no row must now find one.
  insert.ExecSQL();
  EXPECT_EQ(services->GetRecord(missing, "CfgAddr"), "77");

  // A change undone by a rollback is gone from the answers too.
  module->DB.StartTransaction();
  services->SetRecord(panel, "CfgAddr", "14");
  // Has the rows read while they hold 14, so that the rollback has something outdated to leave
  // behind.
  warm();
  EXPECT_EQ(services->GetRecord(panel, "CfgAddr"), "14");
  module->DB.Rollback();
  // Only the inner change is undone. The 13 written earlier in the outer transaction is the right
  // answer, neither 14 nor the original 12.
  EXPECT_EQ(services->GetRecord(panel, "CfgAddr"), "13");

  // Another plant, and a table matched on the plant alone.
  host.plant = 4;
  warm();
  EXPECT_EQ(services->GetRecord(panel, "CfgAddr"), "99");
  EXPECT_EQ(services->GetRecord(virtualPanel, "CfgSubnet"), "");
  host.plant = 3;
  // Impianti has no DspNeuronId, so its rows have to be kept and found by plant alone; the update
  // that follows must reach them as well.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(services->GetRecord(plantNode, "ImpDescrizione"), "Site");
  module->DB.ExecuteDirect("UPDATE Impianti SET ImpDescrizione = 'Moved' WHERE ImpCodice = 3");
  EXPECT_EQ(services->GetRecord(plantNode, "ImpDescrizione"), "Moved");
  transaction.Commit();
  EXPECT_TRUE(prompter.Boxes().empty());
}

// Many nodes, their rows mixed with another plant's rows of the same
// identifiers and a later second row of one identifier: once the rows are
// read for the transaction, each node still gets its own row, the first of
// its identifier in the plant.
TEST_F(TableServicesTest, RowsReadForATransactionAnswerEachNodeWithItsOwnRow) {
  // Two fields of 40 nodes make 80 lookups in the first pass, so the change from opening the table
  // to using the kept rows falls in the middle of the walk.
  constexpr int kPanels = 40;
  std::vector<TTreeNodeDeviceData> records;
  records.reserve(kPanels);
  for (int i = 0; i < kPanels; ++i) {
    // Runs from 000000000010 to 000000000049. The identifier for i = 5 is 000000000015, the one
    // that later gets a second row.
    const std::string id = "0000000000" + std::to_string(10 + i);
    // The row of plant 4 is inserted ahead of the one for plant 3, so taking the first match by
    // identifier alone would give 500 + i.
    TQuery insert("INSERT INTO Velmar VALUES (4, :Id, :Other, 0, 'OTHER'), (3, :Id, :Addr, :Subnet, :Text)",
                  kPlantDatabaseName);
    insert.ParamByName("Id").SetAsString(id);
    insert.ParamByName("Other").SetAsInteger(500 + i);
    insert.ParamByName("Addr").SetAsInteger(i);
    insert.ParamByName("Subnet").SetAsInteger(i % 7);
    insert.ParamByName("Text").SetAsString("PANEL " + std::to_string(i));
    insert.ExecSQL();
    records.push_back({"Velmar", id, "X"});
  }
  // A second row of one identifier, and blank identifiers: the empty one
  // comes first in row order, the null one sorts first by identifier.
  module->DB.ExecuteDirect(
      "INSERT INTO Velmar VALUES (3, '000000000015', 999, 9, 'LATER'), (3, '', 31, 0, 'EMPTY'),"
      " (3, NULL, 32, 0, 'NULL')");
  std::vector<TTreeNode*> nodes;
  // The addresses are taken after the last push_back, so the vector can no longer move the records
  // the nodes refer to.
  for (TTreeNodeDeviceData& record : records) nodes.push_back(tree.AddChild(nullptr, "PANEL", &record));
  TTreeNodeDeviceData blankRecord{"Velmar", "", "X"};
  TTreeNode* blank = tree.AddChild(nullptr, "BLANK", &blankRecord);

  TTransaction transaction(module->DB);
  // The second pass also asks a field no lookup asked before the reading.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kPanels; ++i) {
      SCOPED_TRACE(i);
      TTreeNode* node = nodes[static_cast<size_t>(i)];
      // For i = 5 the answer must be 5; 999 would mean that the later row had replaced the first
      // one.
      EXPECT_EQ(services->GetRecord(node, "CfgAddr"), std::to_string(i));
      EXPECT_EQ(services->GetRecord(node, "CfgSubnet"), std::to_string(i % 7));
      if (pass == 1) {
        EXPECT_EQ(services->GetRecordDefault(node, "cfgdescrizione", "dflt"), "PANEL " + std::to_string(i));
      }
    }
  }
  EXPECT_EQ(services->GetRecord(panel, "CfgDescrizione"), "NORTH");
  EXPECT_EQ(services->GetRecord(virtualPanel, "CfgAddr"), "");
  EXPECT_EQ(services->GetRecord(missing, "CfgAddr"), "");
  // The kept rows must follow row order here: 32 would mean that the null identifier had been
  // picked because it sorts first.
  EXPECT_EQ(services->GetRecord(blank, "CfgAddr"), "31");
  transaction.Commit();
  // Asked once more after the transaction has ended, to show that both ways of reading agree on
  // the blank identifier.
  EXPECT_EQ(services->GetRecord(blank, "CfgAddr"), "31");
}

// How often the program's profiler counted a block of that label since its
// last Reset, read from its report; 0 when it has no line for the label.
int ProfiledCount(const std::string& label) {
  // The report is only reachable as debug output, so output is switched on for the dump and the
  // former setting put back afterwards.
  const bool wasEnabled = DebugOutputEnabled();
  std::vector<std::string> lines;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&lines](const std::string& text) { lines.push_back(text); });
  ProfileObject().Dump(nullptr, 0);
  // The sink holds a reference to the local vector, so it has to be removed before this function
  // returns.
  SetDebugOutputSink(nullptr);
  SetDebugOutputEnabled(wasEnabled);
  for (const std::string& line : lines) {
    // The size check comes first because the subtraction below it is unsigned and would wrap on a
    // short line. Requiring a tab before the label keeps a longer label with the same ending from
    // matching.
    if (line.size() > label.size() &&
        line.compare(line.size() - label.size() - 1, std::string::npos, "\t" + label) == 0) {
      // The count stands between the first colon with a tab and the next x: from ":\t12x" the text
      // "12" is cut out and converted.
      const size_t count = line.find(":\t") + 2;
      return std::stoi(line.substr(count, line.find('x', count) - count));
    }
  }
  return 0;
}

// A walk that asks every node the same fields, inside a bulk scope: the rows
// are read once the walk comes back to a field, the answers stay those of a
// table opened anew, and a change still reaches them.
TEST_F(TableServicesTest, BulkLookupsReadTheRowsOnceTheWalkAsksAFieldAgain) {
  constexpr int kPanels = 10;
  std::vector<TTreeNodeDeviceData> records;
  records.reserve(kPanels);
  for (int i = 0; i < kPanels; ++i) {
    // Gives 000000000110 to 000000000119, so nodes[3] and nodes[4] are the identifiers ending in
    // 113 and 114 that the updates below name.
    const std::string id = "0000000001" + std::to_string(10 + i);
    TQuery insert("INSERT INTO Velmar VALUES (3, :Id, :Addr, :Subnet, NULL)", kPlantDatabaseName);
    insert.ParamByName("Id").SetAsString(id);
    insert.ParamByName("Addr").SetAsInteger(100 + i);
    insert.ParamByName("Subnet").SetAsInteger(i % 3);
    insert.ExecSQL();
    records.push_back({"Velmar", id, "X"});
  }
  std::vector<TTreeNode*> nodes;
  for (TTreeNodeDeviceData& record : records) nodes.push_back(tree.AddChild(nullptr, "PANEL", &record));
  // Asks both fields of one node before going on to the next, so the first repeated field is
  // CfgAddr of the second node.
  auto walk = [&] {
    for (int i = 0; i < kPanels; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(services->GetRecord(nodes[static_cast<size_t>(i)], "CfgAddr"), std::to_string(100 + i));
      EXPECT_EQ(services->GetRecord(nodes[static_cast<size_t>(i)], "CfgSubnet"), std::to_string(i % 3));
    }
  };

  TTransaction transaction(module->DB);
  {
    // The bulk behaviour lasts as long as this object, which is why it has a block of its own
    // inside the longer transaction.
    TTableServices::TBulkLookups bulk(*services);
    // The count below is taken since this point, so it must come directly before the walk; lookups
    // made earlier would be added to it.
    ProfileObject().Reset();
    walk();
    // The first node's two fields open the table; the rows answer the rest.
    EXPECT_EQ(ProfiledCount("TMainInterface::AccessRecord"), 2);
    EXPECT_EQ(services->GetRecord(panel, "CfgDescrizione"), "NORTH");  // asked after the reading
    EXPECT_EQ(services->GetRecordDefault(virtualPanel, "CfgAddr", "dflt"), "dflt");
    EXPECT_EQ(services->GetRecord(missing, "CfgAddr"), "");
    EXPECT_THROW(services->GetRecord(panel, "CfgNothing"), EDatabaseError);

    // One change goes through the services and one past them, and each must show in the very next
    // lookup although the rows are already in memory.
    services->SetRecord(nodes[3], "CfgAddr", "77");
    module->DB.ExecuteDirect("UPDATE Velmar SET CfgSubnet = 5 WHERE DspNeuronId = '000000000114'");
    EXPECT_EQ(services->GetRecord(nodes[3], "CfgAddr"), "77");
    EXPECT_EQ(services->GetRecord(nodes[4], "CfgSubnet"), "5");
    module->DB.ExecuteDirect(
        "UPDATE Velmar SET CfgAddr = 103 WHERE DspNeuronId = '000000000113';"
        "UPDATE Velmar SET CfgSubnet = 1 WHERE DspNeuronId = '000000000114'");
    // The two updates before this restored 103 = 100 + 3 and 1 = 4 % 3, the values the walk
    // expects; otherwise it would fail on its own test data.
    walk();
  }
  // Without the scope the rows are read after the usual number of lookups.
  module->DB.ExecuteDirect("UPDATE Velmar SET CfgDescrizione = 'X' WHERE ImpCodice = 4");
  // The update just made changes only plant 4, so the walk's expected answers still hold, but it
  // is a change to the table and the rows read within the scope can no longer be used.
  ProfileObject().Reset();
  walk();
  // The exact number of lookups before the rows are read is left open; it only has to be more than
  // the two needed in the bulk scope.
  EXPECT_GT(ProfiledCount("TMainInterface::AccessRecord"), 2);
  transaction.Commit();
  EXPECT_TRUE(prompter.Boxes().empty());
}

TEST_F(TableServicesTest, SetRecordWritesAnExistingRowAndIgnoresAMissingOne) {
  EXPECT_TRUE(services->SetRecord(panel, "CfgDescrizione", "SOUTH ENTRANCE GATE"));
  // Sixteen characters are kept. The write succeeds with the shortened text instead of being
  // refused.
  EXPECT_EQ(VelmarRow("00A1B2C3D4E5"), "12/0/SOUTH ENTRANCE G");  // cut to the field's width
  EXPECT_EQ(VelmarRow("00A1B2C3D4E5", 4), "99/9/OTHER");
  // True does not mean that something was stored: a missing row and an unknown field are both
  // passed over silently, and no row is added.
  EXPECT_TRUE(services->SetRecord(missing, "CfgAddr", "5"));
  EXPECT_TRUE(services->SetRecord(panel, "CfgNothing", "5"));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Velmar"), "3");
  // A text that is not a number is refused for a numeric field, and the row keeps all its former
  // values.
  EXPECT_THROW(services->SetRecord(panel, "CfgAddr", "twelve"), EDatabaseError);
  EXPECT_EQ(VelmarRow("00A1B2C3D4E5"), "12/0/SOUTH ENTRANCE G");
  EXPECT_TRUE(services->SetRecord(panel, "CfgAddr", "13"));
  EXPECT_EQ(services->GetRecord(panel, "CfgAddr"), "13");
}

TEST_F(TableServicesTest, JoinRecordFieldsSkipsAValueAndEmptyNames) {
  // The second argument is the value to leave out. CfgSubnet is 0 here, so it disappears together
  // with its comma, as does the empty field name.
  EXPECT_EQ(services->JoinRecordFields(panel, "0", "CfgAddr", "CfgSubnet", "", "CfgDescrizione"), "12,NORTH");
  EXPECT_EQ(services->JoinRecordFields(panel, "", "CfgSubnet", "CfgAddr", "", ""), "0,12");
  // Without a row both fields read as empty. Neither equals the skipped value x, so both stay and
  // only the comma between them is left.
  EXPECT_EQ(services->JoinRecordFields(missing, "x", "CfgAddr", "CfgSubnet", "", ""), ",");
}

TEST_F(TableServicesTest, OpeningAMissingTableShowsOneMessageAndLeavesTheReferenceNull) {
  // The pointer is deliberately invalid: the call may only overwrite it, and any attempt to use or
  // free the old value would crash.
  TTable* table = reinterpret_cast<TTable*>(0x1);  // whatever the caller held before
  EXPECT_FALSE(services->OpenTable(0, "Nothing.db", &table));
  EXPECT_EQ(table, nullptr);
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  EXPECT_EQ(prompter.LastBox().text, "Cannot open the tableNothing.db");
  // Closing a reference that is already null is allowed, so a caller can close without checking
  // whether the opening worked.
  services->CloseTable(&table);
  EXPECT_EQ(table, nullptr);

  ASSERT_TRUE(services->OpenTable(0, "velmar.DB", &table));
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->Active());
  // OpenTable does not narrow the rows to the current plant: the one row of plant 4 is counted
  // too.
  EXPECT_EQ(table->RecordCount(), 3);
  services->CloseTable(&table);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(prompter.Boxes().size(), 1u);
}

TEST_F(TableServicesTest, QueriesAndStatementsNameTheStatementWhenTheyFail) {
  TQuery* query = nullptr;
  ASSERT_TRUE(
      services->OpenQuery(0, "SELECT CfgAddr FROM Velmar WHERE ImpCodice = 3 ORDER BY CfgAddr", &query));
  // The row with the NULL address counts as well; NULL takes part in the ordering and is not
  // dropped.
  EXPECT_EQ(query->RecordCount(), 2);
  services->CloseQuery(&query);
  EXPECT_EQ(query, nullptr);

  // The reference must be null after a failure, so a caller that closes it anyway does no harm.
  EXPECT_FALSE(services->OpenQuery(0, "SELECT Nothing FROM Velmar", &query));
  EXPECT_EQ(query, nullptr);
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  EXPECT_EQ(prompter.LastBox().text, "Cannot open the tableSELECT Nothing FROM Velmar");

  EXPECT_FALSE(services->ExecSQL(0, "DELETE FROM Nothing"));
  EXPECT_EQ(prompter.LastBox().text, "Cannot open the tableDELETE FROM Nothing");
  EXPECT_TRUE(services->ExecSQL(0, "UPDATE Velmar SET CfgSubnet = 2 WHERE CfgAddr = 99"));
  EXPECT_EQ(VelmarRow("00A1B2C3D4E5", 4), "99/2/OTHER");

  // Text is bound as a parameter and not pasted into the statement, so the apostrophe in O'HARA
  // needs no doubling. Numbers and texts can be mixed in one list.
  ASSERT_TRUE(services->ExecSQLWithParams(
      0, "UPDATE Velmar SET CfgDescrizione = :Text WHERE ImpCodice = :Plant AND DspNeuronId = :Id",
      {{"Text", "O'HARA"}, {"Plant", 3}, {"Id", "00A1B2C3D4E5"}}));
  EXPECT_EQ(VelmarRow("00A1B2C3D4E5"), "12/0/O'HARA");
  ASSERT_TRUE(services->OpenQueryWithParams(0, "SELECT CfgAddr FROM Velmar WHERE CfgDescrizione = :Text",
                                            {{"Text", "O'HARA"}}, &query));
  EXPECT_EQ(query->FieldByName("CfgAddr").AsInteger(), 12);
  services->CloseQuery(&query);
  // Only the two failing statements showed a message; the successful calls after them added none.
  EXPECT_EQ(prompter.Boxes().size(), 2u);
}

TEST_F(TableServicesTest, AccessRecordLeavesTheTableToTheCaller) {
  TTable* table = nullptr;
  EXPECT_TRUE(services->AccessRecord(panel, &table));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->FieldByName("CfgAddr").AsInteger(), 12);
  services->CloseTable(&table);

  // The result tells whether the row was found, not whether there is a table: the caller receives
  // one here as well and has to close it.
  EXPECT_FALSE(services->AccessRecord(missing, &table));
  EXPECT_NE(table, nullptr);
  services->CloseTable(&table);

  // A type without a data table: the table cannot open.
  EXPECT_FALSE(services->AccessRecord(group, &table));
  // Even a table that could not be opened is handed over, inactive, so a caller cannot tell from
  // the pointer alone that it is usable.
  EXPECT_NE(table, nullptr);
  EXPECT_FALSE(table->Active());
  services->CloseTable(&table);
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  // The type has no table name, so nothing follows the fixed part of the message.
  EXPECT_EQ(prompter.LastBox().text, "Cannot open the table");

  // Starts without a table name; OpenRecordTable sets it up from the node's type. LocateRecord
  // then moves this same table to the node's row, which the field read below relies on.
  TTable own(std::string(), "Ostrel");
  EXPECT_TRUE(services->OpenRecordTable(panel, &own));
  EXPECT_TRUE(services->LocateRecord(panel, &own));
  EXPECT_EQ(own.FieldByName("CfgDescrizione").AsString(), "NORTH");
  EXPECT_FALSE(services->LocateRecord(missing, &own));
  EXPECT_FALSE(services->LocateRecord(nullptr, &own));
}

// Null arguments that point to a mistake in the calling code raise logic_error, unlike a missing
// table or row, which is reported by the result.
TEST_F(TableServicesTest, NullTablesAndReferencesAreProgrammingErrors) {
  try {
    services->LocateRecord(panel, nullptr);
    // Without this the test would pass when nothing is thrown, because the checks sit in the
    // handler.
    FAIL() << "a null dataset was accepted";
  } catch (const std::logic_error& e) {
    // The comparison stops just before the line number, so that edits to the source file do not
    // break the test.
    EXPECT_THAT(e.what(), StartsWith("Table != NULL (TableServices.cpp, line "));
  }
  EXPECT_THROW(services->OpenRecordTable(panel, nullptr), std::logic_error);
  EXPECT_THROW(services->OpenTable(0, "Velmar", nullptr), std::logic_error);
  // A null address of the reference is an error, whereas a valid reference holding a null table is
  // accepted.
  EXPECT_THROW(services->CloseTable(nullptr), std::logic_error);
  try {
    services->CloseQuery(nullptr);
    FAIL() << "a null query reference was accepted";
  } catch (const std::logic_error& e) {
    EXPECT_THAT(e.what(), StartsWith("Query != NULL"));
  }
  EXPECT_THROW(services->OpenQuery(0, "SELECT 1", nullptr), std::logic_error);
}
