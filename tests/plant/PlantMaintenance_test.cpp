// Tests of plant maintenance on a database made from the delivered schema:
// the check and its repairs, numbering of collected rows, emptying a tree,
// deleting, copying and committing a plant, and that each of them changes
// everything or, on a failure, nothing.
#include "corvida/plant/PlantMaintenance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DeliveredDatabaseFixture.h"
#include "corvida/plant/DataModules.h"
#include "platform/MessageBox.h"
#include "platform/data/DataSet.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder with a copy of the delivered database, a main module opened on it
// and a plant module on top. Tests write their rows with raw SQL, call one method of the plant
// module and read the tables back, so what they compare is what was stored and not the module's
// own view of it.
class PlantMaintenanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = NewTestFolder("maintenance");
    CopyDeliveredDatabase(folder_);
    main_ = OpenMainModule(folder_);
    // The callback reads current_ at the time of a call, so a test can assign current_ after SetUp
    // and the module then works on that plant.
    plant_ = std::make_unique<TDatMdlPlant>([this] { return current_; });
    // A failing method may raise a message box; the scripted answer lets it return without a user,
    // and the box can be inspected afterwards.
    prompter_.SetDefaultAnswer(mrOk);
  }
  // Releases in the reverse order of SetUp: the plant module before the main module, and both
  // before the folder that holds the database is removed.
  void TearDown() override {
    plant_.reset();
    main_.reset();
    fs::remove_all(folder_);
  }

  void Sql(const std::string& sql) { main_->DB.ExecuteDirect(sql); }

  // The rows a query of the test gives, each as its values joined by "|"
  // (null as "~").
  std::vector<std::string> Rows(const std::string& sql) {
    // Finds the database by its registered name instead of through main_->DB, so the main module
    // has to be open while a test reads rows.
    TQuery query(sql, kPlantDatabaseName);
    query.Open();
    std::vector<std::string> rows;
    for (; !query.Eof(); query.Next()) {
      std::string row;
      // The separator goes before each value but the first, and "~" keeps a null apart from an
      // empty text: the values 3 and null give "3|~".
      for (int i = 0; i < query.FieldCount(); ++i)
        row += (i ? "|" : "") + (query.Fields(i).IsNull() ? std::string("~") : query.Fields(i).AsString());
      rows.push_back(row);
    }
    return rows;
  }
  // Meant for queries that give one number. at(0) throws when there is no row, but COUNT(*)
  // without grouping gives one row even on an empty table.
  int Count(const std::string& sql) { return std::stoi(Rows(sql).at(0)); }

  // A device row: plant, number, identifier, state, first child, next sibling.
  void Device(int plant, const std::string& number, const std::string& id, const std::string& state,
              const std::string& child = "NULL", const std::string& sibling = "NULL") {
    // The number and both links are pasted without quotes, so "NULL" becomes an SQL null;
    // identifier and state are quoted and therefore stay texts. The description is made from the
    // number ("dev 40" for 40), which the test of emptying a tree relies on.
    Sql("INSERT INTO Dispositivi (ImpCodice, DspCodice, DspDescrizione, DspProgramId, DspNeuronId, DspStato, "
        "DspCdcFiglio, DspCdcFratello) VALUES (" +
        std::to_string(plant) + ", " + number + ", 'dev " + number + "', 'Velmar', '" + id + "', '" + state +
        "', " + child + ", " + sibling + ")");
  }

  // The plant that methods without a code parameter work on, such as CheckPlantDatabase and
  // DeletePlantTree. RenumberErasedDevices, DeletePlant, CopyPlant and SyncSucceed are told their
  // plant by argument instead.
  int current_ = 3;
  fs::path folder_;
  std::unique_ptr<TDatMdlMain> main_;
  std::unique_ptr<TDatMdlPlant> plant_;
  ScriptedPrompter prompter_;
};

TEST_F(PlantMaintenanceTest, ModulePointerAndTable) {
  EXPECT_EQ(DatMdlPlant, plant_.get());
  EXPECT_EQ(plant_->TblDispositivi.TableName(), "Dispositivi.DB");
  EXPECT_EQ(plant_->TblDispositivi.DatabaseName(), kPlantDatabaseName);
  // Destroying the module has to clear the global pointer, or later code would follow it to a dead
  // object. The second reset in TearDown then finds an empty pointer and does nothing.
  plant_.reset();
  EXPECT_EQ(DatMdlPlant, nullptr);
}

TEST_F(PlantMaintenanceTest, DeviceDataTablesAreListedOnceWithoutThePlantNode) {
  const std::vector<std::string> tables = ReadDeviceDataTables(main_->DB);
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "Oldra.db"), 1);
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "Tolma.db"), 1);
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "Impianti.db"), 0);
  EXPECT_EQ(tables.front(), "Norvik.db");
}

// ---------------------------------------------------------------------------
// CheckPlantDatabase

TEST_F(PlantMaintenanceTest, CheckFindsNothingInASoundPlant) {
  // The root links to 2 as its first child, so both rows are linked, and the Velmar row below
  // carries the identifier of device 2. No step of the check has anything to repair.
  Device(3, "1", "000003$00001", "V", "2");
  Device(3, "2", "04A1B7C3D9E2", "X");
  Sql("INSERT INTO Velmar (ImpCodice, DspNeuronId) VALUES (3, '04A1B7C3D9E2')");
  // Starts with a text so that the empty result shows the check replaces what the caller passes in
  // and does not append to it.
  std::string report = "old";
  plant_->CheckPlantDatabase(report);
  EXPECT_EQ(report, "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Velmar"), 1);
}

TEST_F(PlantMaintenanceTest, CheckWithoutRootDeletesTheUnlinkedRowsAndReportsTheRoot) {
  // Row 1 is gone: 2 hung from it and is no longer linked; 3 hangs from 2.
  Device(3, "2", "000003$00002", "V", "3");
  // Stays because row 2 links to it, even though row 2 is deleted by the same check. It is then a
  // tree row in a plant without number 1, which is what gets the root reported.
  Device(3, "3", "000003$00003", "V");
  // Nothing links to this row or to 1000000, yet both stay: rows in state "C" or "#" are exempt
  // from the deletion of unlinked rows.
  Device(3, "7", "000003$00007", "C");
  Device(3, "1000000", "04A1B7C3D9E2", "#");
  Device(4, "9", "000004$00009", "V");  // another plant is not looked at
  std::string report;
  plant_->CheckPlantDatabase(report);
  EXPECT_EQ(report, "Missed devices tree root\n\r");
  EXPECT_EQ(Rows("SELECT ImpCodice, DspCodice FROM Dispositivi ORDER BY rowid"),
            (std::vector<std::string>{"3|3", "3|7", "3|1000000", "4|9"}));
}

// Two numbers, 5 and 6, are each held by two linked rows, and the report still has a single line.
// Duplicates are only reported: all five rows are there afterwards, since the check does not
// choose which one to drop.
TEST_F(PlantMaintenanceTest, CheckReportsDuplicatedNumbersOnce) {
  Device(3, "1", "000003$00001", "V", "5");
  Device(3, "5", "000003$00005", "V", "NULL", "6");
  Device(3, "5", "000003$00015", "M", "NULL", "6");
  Device(3, "6", "000003$00006", "V");
  Device(3, "6", "000003$00016", "V");
  std::string report;
  plant_->CheckPlantDatabase(report);
  EXPECT_EQ(report, "Devices tree has duplicated records\n\r");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 5);
}

TEST_F(PlantMaintenanceTest, CheckDeletesDataRowsOfDevicesNotOnTheTree) {
  // All three devices are linked, 1 to 2 as child and 2 to 3 as sibling, so the tree part changes
  // nothing. Device 3 is cancelled, however, and a cancelled device does not hold its data rows:
  // its Velmar row goes, as does the row for 0000000000AA, which has no device in plant 3.
  Device(3, "1", "000003$00001", "V", "2");
  Device(3, "2", "04A1B7C3D9E2", "X", "NULL", "3");
  Device(3, "3", "000003$00003", "C");
  Sql("INSERT INTO Velmar (ImpCodice, DspNeuronId) VALUES (3, '04A1B7C3D9E2'), (3, '000003$00003'), "
      "(3, '0000000000AA'), (4, '0000000000AA')");
  // A cancelled user is deleted with its device, but not reported.
  Sql("INSERT INTO Utenti (ImpCodice, DspNeuronId, DspStato) VALUES (3, '000003$00001', 'V'), "
      "(3, '000003$00099', 'C')");
  std::string report;
  plant_->CheckPlantDatabase(report);
  // The table name follows the text directly, with no separator, and is given once although two
  // rows were deleted from the table.
  EXPECT_EQ(report, "Table has devices not on treeVelmar.db\n\r");
  EXPECT_EQ(Rows("SELECT ImpCodice, DspNeuronId FROM Velmar ORDER BY rowid"),
            (std::vector<std::string>{"3|04A1B7C3D9E2", "4|0000000000AA"}));
  EXPECT_EQ(Rows("SELECT DspNeuronId FROM Utenti"), std::vector<std::string>{"000003$00001"});
}

TEST_F(PlantMaintenanceTest, CheckMatchesDataRowsByPlantAndIdentifierInEveryTable) {
  // Plant 3 holds A live and B cancelled; plant 4 holds B live and C.
  Device(3, "1", "0000000000AA", "V", "2");
  Device(3, "2", "0000000000BB", "C");
  Device(4, "1", "0000000000BB", "V", "2");
  Device(4, "2", "0000000000CC", "V");
  for (const char* table : {"Velmar", "Tolma", "Utenti"}) {
    // Of the four rows for plant 3, only AA has a live device there. BB is cancelled, CC is a
    // device of plant 4 alone, and a null identifier equals nothing. The row DD of plant 4 has no
    // device either, but stays because the check covers one plant. The Utenti rows are written
    // without a state, so unlike a cancelled user they are reported.
    Sql(std::string("INSERT INTO ") + table +
        " (ImpCodice, DspNeuronId) VALUES (3, '0000000000AA'), (3, '0000000000BB'), (3, '0000000000CC'), "
        "(3, NULL), (4, '0000000000BB'), (4, '0000000000DD')");
  }
  std::string report;
  plant_->CheckPlantDatabase(report);
  // Fixes the order in which tables are reported as well as the texts: Tolma, Velmar, then Utenti,
  // with one line each for the three rows deleted from it.
  EXPECT_EQ(report,
            "Table has devices not on treeTolma.db\n\r"
            "Table has devices not on treeVelmar.db\n\r"
            "Table has devices not on treeUtenti.db\n\r");
  // Plant 3 keeps only the row of its live device; plant 4 is not looked at.
  const std::vector<std::string> kept = {"3|0000000000AA", "4|0000000000BB", "4|0000000000DD"};
  for (const char* table : {"Velmar", "Tolma", "Utenti"}) {
    EXPECT_EQ(Rows(std::string("SELECT ImpCodice, DspNeuronId FROM ") + table + " ORDER BY rowid"), kept)
        << table;
  }
}

TEST_F(PlantMaintenanceTest, CheckThatFailsUndoesItsRepairsAndReportsTheStatement) {
  Device(3, "2", "000003$00002", "V");  // unlinked: deleted by the first repair
  // With this table gone, a statement of the check fails after the tree repair has run, so there
  // is a deletion to undo.
  Sql("DROP TABLE Kemra");
  std::string report;
  plant_->CheckPlantDatabase(report);
  // The failure comes back in the report, with the statement after the "SQL:" line; no exception
  // reaches the caller.
  EXPECT_NE(report.find("FATAL exception: "), std::string::npos) << report;
  EXPECT_NE(report.find("\n\rSQL:\n\r"), std::string::npos) << report;
  // A count of 1 means the deletion of device 2 was rolled back. Had the repair been kept, the
  // table would be empty.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 1);
}

// The tree part of the check on small plants: which rows of plant 3 stay and
// what is reported. Numbers and links are SQL literals, so a damaged file's
// texts and reals in these integer columns can be written too.
TEST_F(PlantMaintenanceTest, CheckKeepsTheRowsThatAreLinkedAndReportsWhatIsLeft) {
  // The number and the links are inserted as written here, so they may be NULL, a quoted text or a
  // real. The id and the state get their quotes from the insert.
  struct Row {
    const char* id;  // DspNeuronId, to name the row
    const char* number;
    const char* state;
    const char* child = "NULL";
    const char* sibling = "NULL";
  };
  // The rule behind the cases: a row stays when its number is 1, when its state is "C" or "#", or
  // when some row of the plant links to its number, whatever the state of the linking row. The
  // root is reported when tree rows are left and none has number 1; duplicates are reported for
  // tree rows other than the root that share a number after the deletion.
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> kept;  // ids in table order
    std::string report;
  };
  const std::string missedRoot = "Missed devices tree root\n\r";
  const std::string duplicated = "Devices tree has duplicated records\n\r";
  // In the chain case the links are 3 and 4, so 2 is unlinked and goes, while 3 stays although its
  // only link went with 2. The damaged numbers guard against converting to integers: 'a' read as 0
  // would keep the row numbered 0, and 2.5 and 2.75 both cut to 2 would keep the row "s", which
  // nothing links to.
  const Case cases[] = {
      {"a tree row without a number is unlinked; other states keep theirs",
       {{"root", "1", "V", "2"},
        {"a", "2", "V"},
        {"none", "NULL", "V"},
        {"gone", "NULL", "C"},
        {"kept", "NULL", "#"}},
       {"root", "a", "gone", "kept"},
       ""},
      {"a link from a cancelled or collected row still links",
       {{"root", "1", "V"},
        {"c", "5", "C", "NULL", "6"},
        {"six", "6", "V"},
        {"h", "7", "#", "8"},
        {"eight", "8", "M"}},
       {"root", "c", "six", "h", "eight"},
       ""},
      {"of a chain only the first row goes: the links are read before the deletion",
       {{"root", "1", "V"}, {"two", "2", "V", "3"}, {"three", "3", "V", "NULL", "4"}, {"four", "4", "V"}},
       {"root", "three", "four"},
       ""},
      {"a cancelled root is still a root", {{"root", "1", "C", "2"}, {"two", "2", "V"}}, {"root", "two"}, ""},
      {"without a root, only tree rows left are missed",
       {{"two", "2", "V"}, {"c", "5", "C"}, {"h", "6", "#"}},
       {"c", "h"},
       ""},
      {"without a root, a linked tree row is missed",
       {{"two", "2", "V", "3"}, {"three", "3", "V"}},
       {"three"},
       missedRoot},
      {"duplicates that are deleted as unlinked are not reported",
       {{"root", "1", "V", "2"}, {"two", "2", "V"}, {"fa", "5", "V"}, {"fb", "5", "V"}},
       {"root", "two"},
       ""},
      {"only tree rows other than the root count as duplicates",
       {{"root", "1", "V", "2"},
        {"root2", "1", "V"},
        {"two", "2", "V", "NULL", "3"},
        {"ca", "3", "C"},
        {"cb", "3", "C"}},
       {"root", "root2", "two", "ca", "cb"},
       ""},
      {"both reports, in their order",
       {{"two", "2", "V", "5"}, {"fa", "5", "V"}, {"fb", "5", "V"}},
       {"fa", "fb"},
       missedRoot + duplicated},
      // A damaged file: numbers that are not integers compare as SQL compares them.
      {"a text number is linked only by the same text",
       {{"root", "1", "V", "'a'"}, {"a", "'a'", "V"}, {"b", "'b'", "V"}, {"zero", "0", "V"}},
       {"root", "a"},
       ""},
      {"a real number is linked only by the same number",
       {{"root", "1", "V", "2.5"}, {"r", "2.5", "V", "NULL", "7"}, {"s", "2.75", "V"}, {"seven", "7", "V"}},
       {"root", "r", "seven"},
       ""},
      {"text numbers shared by linked tree rows are duplicates",
       {{"root", "1", "V", "'a'", "NULL"}, {"a", "'a'", "V", "NULL", "'a'"}, {"a2", "'a'", "V"}},
       {"root", "a", "a2"},
       duplicated},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty table, so rows kept by the case before cannot link to its
    // rows or hold the same numbers.
    Sql("DELETE FROM Dispositivi");
    for (const Row& row : c.rows)
      Sql(std::string("INSERT INTO Dispositivi (ImpCodice, DspCodice, DspNeuronId, DspStato, DspCdcFiglio, "
                      "DspCdcFratello) VALUES (3, ") +
          row.number + ", '" + row.id + "', '" + row.state + "', " + row.child + ", " + row.sibling + ")");
    // Unlinked and in a plant without a root, this row would be deleted, or its root reported, if
    // a step of the check forgot to restrict itself to the current plant.
    Device(4, "9", "other", "V");  // another plant is not looked at
    std::string report;
    plant_->CheckPlantDatabase(report);
    // The expectations do not stop the loop; the case name in the message tells which of them
    // failed.
    EXPECT_EQ(report, c.report) << c.name;
    EXPECT_EQ(Rows("SELECT DspNeuronId FROM Dispositivi WHERE ImpCodice = 3 ORDER BY rowid"), c.kept)
        << c.name;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi WHERE ImpCodice = 4"), 1) << c.name;
  }
}

// A data row belongs to a device of the plant not in state "C" when their
// identifiers are equal as SQL compares them: a blob is never equal to a text.
TEST_F(PlantMaintenanceTest, CheckMatchesIdentifiersAsStored) {
  // The two identifiers carry their own quotes or X prefix, so that a case can store a text, a
  // blob or a null. This is also why the rows are inserted here directly: Device() would quote the
  // identifier and turn it into a text.
  struct Case {
    const char* device;  // SQL literals
    const char* state;
    const char* data;
    bool orphan;
  };
  // Upper and lower case differ, so 'aa' is an orphan beside a device 'AA'. X'41' and 'A' hold the
  // same byte but differ in type, and they do not match in either direction; comparing both after
  // a conversion to string would wrongly join them.
  const Case cases[] = {
      {"'0000000000AA'", "V", "'0000000000AA'", false},
      {"'0000000000AA'", "V", "'0000000000aa'", true},
      {"'0000000000AA'", "C", "'0000000000AA'", true},
      {"'0000000000AA'", "V", "NULL", true},
      {"X'41'", "V", "X'41'", false},
      {"X'41'", "V", "'A'", true},
      {"'A'", "V", "X'41'", true},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.device) + " " + c.state + " / " + c.data;
    Sql("DELETE FROM Dispositivi");
    Sql("DELETE FROM Velmar");
    // Numbered 1, the device is a root and stays in either state, so the tree part reports nothing
    // and the report shows only the result for Velmar.
    Sql(std::string("INSERT INTO Dispositivi (ImpCodice, DspCodice, DspNeuronId, DspStato) VALUES (3, 1, ") +
        c.device + ", '" + c.state + "')");
    Sql(std::string("INSERT INTO Velmar (ImpCodice, DspNeuronId) VALUES (3, ") + c.data + ")");
    std::string report;
    plant_->CheckPlantDatabase(report);
    EXPECT_EQ(report, c.orphan ? "Table has devices not on treeVelmar.db\n\r" : "") << name;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Velmar"), c.orphan ? 0 : 1) << name;
  }
}

// The tree repairs come before the data tables are checked, and the report
// keeps the order of the steps.
TEST_F(PlantMaintenanceTest, CheckReportsInTheOrderOfItsSteps) {
  // Its link was read before it was deleted, so both rows numbered 5 stay, and they then cause the
  // missed root and the duplicates.
  Device(3, "2", "000003$00002", "V", "5");  // unlinked without a root: deleted
  Device(3, "5", "000003$00005", "V");
  Device(3, "5", "000003$00015", "V");
  Sql("INSERT INTO Velmar (ImpCodice, DspNeuronId) VALUES (3, '000003$00005'), (3, '000003$00002')");
  std::string report;
  plant_->CheckPlantDatabase(report);
  EXPECT_EQ(report,
            "Missed devices tree root\n\r"
            "Devices tree has duplicated records\n\r"
            "Table has devices not on treeVelmar.db\n\r");
  // The row for 000003$00002 became an orphan only when the tree repair deleted its device.
  // Checking the data tables first would have left it in place until another check.
  EXPECT_EQ(Rows("SELECT DspNeuronId FROM Velmar"), std::vector<std::string>{"000003$00005"});
}

// ---------------------------------------------------------------------------
// RenumberErasedDevices

TEST_F(PlantMaintenanceTest, CollectedRowsAreNumberedAboveTheMillion) {
  // A collected row counts as unnumbered when its number is null or 0. Numbers are given in table
  // order, starting at 1000000 or one above the highest number in use, whichever is greater.
  struct Case {
    const char* highest;
    std::vector<std::string> numbers;
  };
  // With 120 as the highest, the three unnumbered rows get 1000000, 1000001 and 1000002. With
  // 1000000 already taken they start at 1000001. The row numbered 7 is in state "V" and keeps its
  // number in both cases.
  for (const Case& c : {Case{"120", {"120", "1000000", "7", "1000001", "1000002"}},
                        Case{"1000000", {"1000000", "1000001", "7", "1000002", "1000003"}}}) {
    Sql("DELETE FROM Dispositivi");
    Device(5, c.highest, "04A1B7C3D9E1", "#");
    Device(5, "NULL", "04A1B7C3D9E2", "#");
    Device(5, "7", "04A1B7C3D9E3", "V");
    Device(5, "0", "04A1B7C3D9E4", "#");
    Device(5, "NULL", "04A1B7C3D9E5", "#");
    Device(6, "NULL", "04A1B7C3D9E6", "#");
    // The plant comes from the argument while current_ is still 3; the unnumbered row of plant 6
    // has to remain null.
    EXPECT_TRUE(plant_->RenumberErasedDevices(5));
    EXPECT_EQ(Rows("SELECT DspCodice FROM Dispositivi WHERE ImpCodice = 5 ORDER BY rowid"), c.numbers)
        << c.highest;
    EXPECT_EQ(Rows("SELECT DspCodice FROM Dispositivi WHERE ImpCodice = 6"), std::vector<std::string>{"~"});
  }
}

// ---------------------------------------------------------------------------
// DeletePlantTree

TEST_F(PlantMaintenanceTest, EmptyingATreeKeepsRealDevicesAsCollectedRows) {
  // Identifiers with a "$" after the plant code are virtual and their rows are deleted, even the
  // one already in state "#". The others stay as rows in state "#", including the cancelled device
  // 3.
  Device(3, "1", "000003$00001", "V", "2");
  Device(3, "2", "04A1B7C3D9E2", "X", "NULL", "3");
  Device(3, "3", "04A1B7C3D9E3", "C");
  Device(3, "40", "04A1B7C3D9E4", "#");
  Device(3, "41", "000003$00041", "#");
  Device(4, "1", "000004$00001", "V");
  Sql("INSERT INTO Velmar (ImpCodice, DspNeuronId) VALUES (3, '04A1B7C3D9E2'), (4, '000004$00001')");
  Sql("INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, TstStato) VALUES (3, '04A1B7C3D9E2', "
      "1, "
      "1, 'V'), (4, '000004$00001', 1, 1, 'V')");
  Sql("INSERT INTO ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList, DspStato) VALUES (3, 'A', 'B', "
      "'V')");
  ASSERT_TRUE(plant_->DeletePlantTree());
  // Devices 2 and 3 leave the tree, so their description and links are cleared and they are
  // numbered after the highest number left. That is 40, because the virtual row 41 is deleted
  // first, hence 41 and 42; counting the deleted row would give 42 and 43. Row 40 was collected
  // before and keeps its number and description.
  EXPECT_EQ(Rows("SELECT DspCodice, DspNeuronId, DspStato, DspDescrizione, DspCdcFiglio, DspCdcFratello FROM "
                 "Dispositivi WHERE ImpCodice = 3 ORDER BY rowid"),
            (std::vector<std::string>{"41|04A1B7C3D9E2|#|~|~|~", "42|04A1B7C3D9E3|#|~|~|~",
                                      "40|04A1B7C3D9E4|#|dev 40|~|~"}));
  // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty for the
  // plant.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Velmar WHERE ImpCodice = 3") +
                Count("SELECT COUNT(*) FROM Testi WHERE ImpCodice = 3") +
                Count("SELECT COUNT(*) FROM ListaDispositivi WHERE ImpCodice = 3"),
            0);
  // One row was inserted into each of these tables for plant 4, so 3 is reached only if none was
  // lost.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi WHERE ImpCodice = 4") +
                Count("SELECT COUNT(*) FROM Velmar WHERE ImpCodice = 4") +
                Count("SELECT COUNT(*) FROM Testi WHERE ImpCodice = 4"),
            3);
}

TEST_F(PlantMaintenanceTest, EmptyingTheTreeOfPlantZeroDeletesEveryDevice) {
  // Plant 0 is the exception to keeping real devices: both the device in state "X" and the row
  // already collected are deleted outright.
  current_ = 0;
  Device(0, "1", "04A1B7C3D9E2", "X");
  Device(0, "1000000", "04A1B7C3D9E3", "#");
  Device(3, "1", "04A1B7C3D9E4", "X");
  ASSERT_TRUE(plant_->DeletePlantTree());
  EXPECT_EQ(Rows("SELECT ImpCodice FROM Dispositivi"), std::vector<std::string>{"3"});
}

TEST_F(PlantMaintenanceTest, EmptyingATreeThatFailsChangesNothingAndSaysSo) {
  Device(3, "1", "000003$00001", "V");
  Device(3, "2", "04A1B7C3D9E2", "X");
  // Emptying a tree also has to open this table, so the method fails and must leave the devices as
  // they were.
  Sql("DROP TABLE Haskel");
  EXPECT_FALSE(plant_->DeletePlantTree());
  // Asserted and not merely expected, because the next line reads the last box and needs one to
  // exist.
  ASSERT_EQ(prompter_.Boxes().size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this tests for a prefix; the
  // rest of the message is left open.
  EXPECT_EQ(prompter_.LastBox().text.rfind("Cannot open the table", 0), 0u);
  // The real device is still "X": it was not left half converted to a collected row in state "#".
  EXPECT_EQ(Rows("SELECT DspStato FROM Dispositivi ORDER BY rowid"), (std::vector<std::string>{"V", "X"}));
}

// ---------------------------------------------------------------------------
// DeletePlant, CopyPlant

class PlantCopyTest : public PlantMaintenanceTest {
 protected:
  // Fills plant 7 as the source, with virtual and real identifiers side by side, and plant 9 as a
  // target that already has rows. The base SetUp has to run first, since Device() and Sql() need
  // the open main module.
  void SetUp() override {
    PlantMaintenanceTest::SetUp();
    Device(7, "1", "000007$00001", "V", "2");
    Device(7, "2", "04A1B7C3D9E2", "X");
    Sql("INSERT INTO Velmar (ImpCodice, DspNeuronId, CfgAddr, CfgLu_Start) VALUES (7, '000007$00001', 12, "
        "'1899-12-30 08:30:00'), (7, '04A1B7C3D9E2', 13, NULL)");
    // Both identifier columns name a device, so a copy has to rewrite the virtual ones in each;
    // the second row has real identifiers in both and must come through unchanged.
    Sql("INSERT INTO ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList, DspStato) VALUES (7, "
        "'000007$00001', '000007$00022', 'V'), (7, '04A1B7C3D9E2', '04A1B7C3D9E9', 'X')");
    // The text holds control characters and the image starts with a zero byte. A copy that passed
    // them through zero-terminated or converted strings would cut or alter them.
    Sql("INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, TstMessaggioLinea1, TstStato, "
        "TstImmagine) VALUES (7, '000007$00001', 1, 1, 'Up ' || char(24) || ' Down ' || char(25), 'V', "
        "x'00FF18FE80')");
    // No device row has this identifier, nor that of the user below. Their copies show that rows
    // are selected by plant code and not through the devices.
    Sql("INSERT INTO TolmaBlocks (ImpCodice, DspNeuronId, CfgIndex, CfgDeviceLine) VALUES (7, "
        "'000007$00003', "
        "0, 1)");
    Sql("INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, UtnNomeLinea1, DspStato) VALUES (7, "
        "'000007$00022', 4, 'Rossi', 'V')");
    // Rows of the target that the copy replaces.
    Device(9, "1", "000009$00001", "V");
    // The address 99 marks the target's old row: it must be gone after a copy and still be there
    // after a copy that failed.
    Sql("INSERT INTO Velmar (ImpCodice, DspNeuronId, CfgAddr) VALUES (9, '000009$00001', 99)");
    Sql("INSERT INTO Impianti (ImpCodice, ImpDescrizione, ImpStato) VALUES (9, 'Target', 'V')");
  }
};

TEST_F(PlantCopyTest, DeletingAPlantLeavesItsPlantRowToTheCaller) {
  // current_ is still 3, so the plant to delete comes from the argument alone.
  ASSERT_TRUE(plant_->DeletePlant(7));
  for (const char* table : {"Dispositivi", "Velmar", "ListaDispositivi", "Testi", "TolmaBlocks", "Utenti"})
    EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE ImpCodice = 7"), 0) << table;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi WHERE ImpCodice = 9"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Impianti WHERE ImpCodice = 9"), 1);
}

TEST_F(PlantCopyTest, DeletingAPlantThatFailsDeletesNothing) {
  // One table of the deletion cannot be reached. Whichever tables were handled before it, their
  // rows have to be back afterwards.
  Sql("DROP TABLE Gostel");
  EXPECT_FALSE(plant_->DeletePlant(7));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi WHERE ImpCodice = 7"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Velmar WHERE ImpCodice = 7"), 2);
}

TEST_F(PlantCopyTest, ACopyGivesVirtualIdentifiersTheNewCode) {
  ASSERT_TRUE(plant_->CopyPlant("7", 9));
  // The code before the "$" changes from 000007 to 000009 and the part after it stays. Numbers and
  // links are copied unchanged, since they count within a plant. Two rows in all means the
  // target's former device was replaced and not added to.
  EXPECT_EQ(Rows("SELECT DspCodice, DspNeuronId, DspStato, DspCdcFiglio FROM Dispositivi WHERE ImpCodice = 9 "
                 "ORDER BY rowid"),
            (std::vector<std::string>{"1|000009$00001|V|2", "2|04A1B7C3D9E2|X|~"}));
  // The expected time is read from the source through the same conversion, so the test does not
  // depend on how a date is written as text. The null in the second row has to stay null.
  EXPECT_EQ(Rows("SELECT DspNeuronId, CfgAddr, CfgLu_Start FROM Velmar WHERE ImpCodice = 9 ORDER BY rowid"),
            (std::vector<std::string>{"000009$00001|12|" + Rows("SELECT CfgLu_Start FROM Velmar").at(0),
                                      "04A1B7C3D9E2|13|~"}));
  EXPECT_EQ(
      Rows("SELECT DspNeuronId, DspNeuronIdList FROM ListaDispositivi WHERE ImpCodice = 9 ORDER BY rowid"),
      (std::vector<std::string>{"000009$00001|000009$00022", "04A1B7C3D9E2|04A1B7C3D9E9"}));
  // Compared as hex, so that the zero byte and the control characters count and cannot be hidden
  // by a conversion to text.
  EXPECT_EQ(Rows("SELECT hex(TstImmagine), hex(TstMessaggioLinea1) FROM Testi WHERE ImpCodice = 9"),
            Rows("SELECT hex(TstImmagine), hex(TstMessaggioLinea1) FROM Testi WHERE ImpCodice = 7"));
  EXPECT_EQ(Rows("SELECT DspNeuronId FROM TolmaBlocks WHERE ImpCodice = 9"),
            std::vector<std::string>{"000009$00003"});
  EXPECT_EQ(Rows("SELECT DspNeuronId, UtnNomeLinea1 FROM Utenti WHERE ImpCodice = 9"),
            std::vector<std::string>{"000009$00022|Rossi"});
  // The source stays as it was; the target's plant row is the caller's.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi WHERE ImpCodice = 7 AND DspNeuronId LIKE '000007$%'"), 1);
  EXPECT_EQ(Rows("SELECT ImpDescrizione FROM Impianti WHERE ImpCodice = 9"),
            std::vector<std::string>{"Target"});
}

TEST_F(PlantCopyTest, ACopyThatCannotBeMadeChangesNothing) {
  // Taken before the three attempts and compared after the last, so a change by any one of them
  // shows.
  const std::vector<std::string> before =
      Rows("SELECT ImpCodice, DspNeuronId FROM Dispositivi ORDER BY rowid");
  EXPECT_FALSE(plant_->CopyPlant("7", 7));      // onto itself: it would delete its source first
  EXPECT_FALSE(plant_->CopyPlant("seven", 9));  // not a code
  // The arguments of the next call are valid, so it is the work itself that fails. By then the
  // target's rows may already have been deleted, and they have to be restored.
  Sql("DROP TABLE Haskel");
  EXPECT_FALSE(plant_->CopyPlant("7", 9));
  EXPECT_EQ(Rows("SELECT ImpCodice, DspNeuronId FROM Dispositivi ORDER BY rowid"), before);
  EXPECT_EQ(Rows("SELECT CfgAddr FROM Velmar WHERE ImpCodice = 9"), std::vector<std::string>{"99"});
}

// ---------------------------------------------------------------------------
// SyncSucceed

TEST_F(PlantMaintenanceTest, CommitRemovesCancelledRowsAndSettlesTheRest) {
  // Device rows keep their state at a commit: "X" and "M" stay as they are, and only the row in
  // state "C" is deleted.
  Device(3, "1", "000003$00001", "X");
  Device(3, "2", "000003$00002", "C");
  Device(3, "3", "000003$00003", "M");
  // Unlike devices, these rows are settled: "V", "M" and null become "X", "C" is deleted, and "?"
  // and "#" are left alone. The null needs its own care, because an SQL comparison with null is
  // not true and a plain test on the state would pass over the row.
  Sql("INSERT INTO ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList, DspStato) VALUES "
      "(3, 'A', '1', 'V'), (3, 'A', '2', 'C'), (3, 'A', '3', '?'), (3, 'A', '4', '#'), (3, 'A', '5', NULL), "
      "(4, 'A', '6', 'V')");
  Sql("INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, TstStato) VALUES (3, 'A', 1, 1, 'M'), "
      "(3, 'A', 1, 2, 'C'), (3, 'A', 1, 3, '?'), (3, 'A', 1, 4, '#'), (4, 'A', 1, 1, 'C')");
  // The data row of the cancelled device 2 goes with it. Plant 4 has a row with the same
  // identifier, which stays because the deletion also matches the plant code.
  Sql("INSERT INTO Velmar (ImpCodice, DspNeuronId) VALUES (3, '000003$00001'), (3, '000003$00002'), "
      "(4, '000003$00002')");
  ASSERT_TRUE(plant_->SyncSucceed(3));
  EXPECT_EQ(Rows("SELECT DspCodice, DspStato FROM Dispositivi ORDER BY rowid"),
            (std::vector<std::string>{"1|X", "3|M"}));
  EXPECT_EQ(Rows("SELECT ImpCodice, DspNeuronIdList, DspStato FROM ListaDispositivi ORDER BY rowid"),
            (std::vector<std::string>{"3|1|X", "3|3|?", "3|4|#", "3|5|X", "4|6|V"}));
  EXPECT_EQ(Rows("SELECT ImpCodice, TstPagina, TstStato FROM Testi ORDER BY rowid"),
            (std::vector<std::string>{"3|1|X", "3|3|?", "3|4|#", "4|1|C"}));
  EXPECT_EQ(Rows("SELECT ImpCodice, DspNeuronId FROM Velmar ORDER BY rowid"),
            (std::vector<std::string>{"3|000003$00001", "4|000003$00002"}));
}

TEST_F(PlantMaintenanceTest, CommitThatFailsChangesNothing) {
  Device(3, "2", "000003$00002", "C");
  // Makes the commit fail in a data table, so the cancelled device must still be there to be
  // removed by a later commit.
  Sql("DROP TABLE Brovo");
  EXPECT_FALSE(plant_->SyncSucceed(3));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 1);
}

}  // namespace
