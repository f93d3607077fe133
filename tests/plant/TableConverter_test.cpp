// Tests of the converter of old wide Tolma rows: which statements it takes,
// the rows it makes, and that it inserts all of them or none.
#include "corvida/plant/TableConverter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corvida/plant/DatabaseFolder.h"
#include "platform/ProgramPaths.h"
#include "platform/data/DataSet.h"

namespace fs = std::filesystem;

namespace {

// The parser is handed this same text and marks a value equal to it as a Placeholder literal,
// which stays unresolved until the conversion is given the plant code.
const std::string kPlaceholder = "%%%%%_ImpCodice_%%%%%";
// The order matters: a column's position fixes its value in OldTolmaStatement, so CfgSubnet at
// position 2 holds 102 and CfgPorter8 at position 15 holds 115. The converted main row must keep
// exactly this order.
const char* const kKeptColumns[] = {"ImpCodice",  "DspNeuronId", "CfgSubnet",  "CfgNode",
                                    "CfgLine1",   "CfgLine2",    "CfgLine3",   "CfgLine4",
                                    "CfgPorter1", "CfgPorter2",  "CfgPorter3", "CfgPorter4",
                                    "CfgPorter5", "CfgPorter6",  "CfgPorter7", "CfgPorter8"};
// Seven fields for each of 16 blocks after the 16 kept columns give the full width, 16 + 16 * 7 =
// 128.
const char* const kBlockFields[] = {"CfgDeviceLine", "CfgUserFirst",  "CfgUserLast",   "CfgBlockFirst",
                                    "CfgBlockLast",  "CfgSimbraBase", "CfgSimbraCount"};

// The old wide row of one Tolma: kept values 100 + position (after the code
// and the identifier), block b's values 1000 * (b + 1) + field, its device
// line 1 or 2; `lines` overrides the device line of chosen blocks.
std::string OldTolmaStatement(const std::string& table,
                              const std::vector<std::pair<int, std::string>>& lines = {},
                              int valueCount = 128) {
  std::string columns, values;
  // A smaller valueCount cuts columns and values at the same position, so a short statement still
  // parses and only the conversion can object to it.
  for (int i = 0; i < 128 && i < valueCount; ++i) {
    std::string column, value;
    if (i < 16) {
      column = kKeptColumns[i];
      value = i == 0 ? kPlaceholder : i == 1 ? "\"04A1B7C3D9E2\"" : std::to_string(100 + i);
    } else {
      // Position 58 gives block 6, field 0, hence CfgDeviceLine7 with value 6 % 2 + 1 = 1;
      // position 59 gives CfgUserFirst7 with 7001. Blocks count from 0 here, but from 1 in the
      // column names.
      const int block = (i - 16) / 7, field = (i - 16) % 7;
      column = kBlockFields[field] + std::to_string(block + 1);
      value = field == 0 ? std::to_string(block % 2 + 1) : std::to_string(1000 * (block + 1) + field);
      // Only the device line is overridden. The block's other six values stay filled, so a block
      // that is left out was dropped for its device line alone.
      if (field == 0)
        for (const auto& [b, line] : lines)
          if (b == block) value = line;
    }
    columns += (i ? ", " : " ") + column;
    values += (i ? ", " : " ") + value;
  }
  return "INSERT INTO " + table + " (\r\n" + columns + "\r\n) VALUES (\r\n" + values + "\r\n)";
}

// The number ends up in the parsed statement, from where the converter copies it into its rows and
// its error texts. A failed parse is reported but does not stop the test, because EXPECT is not
// fatal.
TSqlInsert Parse(const std::string& statement, int number = 6) {
  TSqlInsert insert;
  std::string error;
  EXPECT_TRUE(ParseInsertStatement(statement, number, kPlaceholder, insert, error)) << error;
  return insert;
}

// Quotes, the .db ending and letter case of the table name make no difference. The third statement
// has the old columns under another table and the fourth the right table with only three columns,
// so both name and layout have to fit.
TEST(TableConverter, RecognisesOnlyTheOldTolmaLayout) {
  EXPECT_TRUE(IsOldTolmaStatement(Parse(OldTolmaStatement("\"Tolma.db\""))));
  EXPECT_TRUE(IsOldTolmaStatement(Parse(OldTolmaStatement("TOLMA"))));
  EXPECT_FALSE(IsOldTolmaStatement(Parse(OldTolmaStatement("\"TolmaBlocks.db\""))));
  EXPECT_FALSE(IsOldTolmaStatement(
      Parse("INSERT INTO \"Tolma.db\" (ImpCodice, DspNeuronId, CfgSubnet) VALUES (1, \"A\", 2)")));
}

TEST(TableConverter, MakesTheMainRowAndOneBlockRowPerDeviceLine) {
  // A device line of 0, NULL or 0.0 marks an unused block. Three such blocks leave 16 - 3 = 13
  // block rows beside the main one.
  const TSqlInsert old = Parse(OldTolmaStatement("\"Tolma.db\"", {{3, "0"}, {5, "NULL"}, {9, "0.0"}}));
  std::vector<TSqlInsert> rows;
  std::string error;
  ASSERT_TRUE(ConvertOldTolmaRows(old, rows, error)) << error;
  ASSERT_EQ(rows.size(), 1u + 13u);

  const TSqlInsert& main = rows[0];
  EXPECT_EQ(main.Table, "Tolma");
  EXPECT_EQ(main.Number, 6);
  EXPECT_EQ(main.Columns, std::vector<std::string>(std::begin(kKeptColumns), std::end(kKeptColumns)));
  ASSERT_EQ(main.Values.size(), 16u);
  // Conversion into rows does not fill in the plant code; the placeholder is carried over into the
  // main row and every block row.
  EXPECT_EQ(main.Values[0].Kind, TSqlLiteralKind::Placeholder);
  EXPECT_EQ(main.Values[15].Value, TValue(115));

  std::vector<int> indexes;
  for (size_t r = 1; r < rows.size(); ++r) {
    const TSqlInsert& row = rows[r];
    EXPECT_EQ(row.Table, "TolmaBlocks");
    EXPECT_EQ(row.Number, 6);
    EXPECT_EQ(row.Columns, (std::vector<std::string>{"ImpCodice", "DspNeuronId", "CfgIndex", "CfgDeviceLine",
                                                     "CfgUserFirst", "CfgUserLast", "CfgBlockFirst",
                                                     "CfgBlockLast", "CfgSimbraBase", "CfgSimbraCount"}));
    ASSERT_EQ(row.Values.size(), 10u);
    EXPECT_EQ(row.Values[0].Kind, TSqlLiteralKind::Placeholder);
    EXPECT_EQ(row.Values[1].Value, TValue("04A1B7C3D9E2"));
    const int block = static_cast<int>(row.Values[2].Value.Integer());
    indexes.push_back(block);
    EXPECT_EQ(row.Values[3].Value, TValue(block % 2 + 1));
    // The code, the identifier and the index come first, so field f of a block sits at position 3
    // + f. For block 6, field 1 is Values[4] and must be 7001.
    for (int field = 1; field < 7; ++field)
      EXPECT_EQ(row.Values[3 + field].Value, TValue(1000 * (block + 1) + field));
  }
  // CfgIndex is the block's zero-based place in the old row. Dropped blocks 3, 5 and 9 leave gaps;
  // the rows after them are not renumbered.
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 4, 6, 7, 8, 10, 11, 12, 13, 14, 15}));
}

TEST(TableConverter, RefusesAnOldRowThatIsTooShort) {
  // With 127 values just the last one is gone, CfgSimbraCount16. The row still counts as the old
  // layout, so the conversion has to refuse it with an error instead of treating it as some other
  // statement.
  const TSqlInsert old = Parse(OldTolmaStatement("\"Tolma.db\"", {}, 127), 41);
  ASSERT_TRUE(IsOldTolmaStatement(old));
  std::vector<TSqlInsert> rows;
  std::string error;
  EXPECT_FALSE(ConvertOldTolmaRows(old, rows, error));
  EXPECT_EQ(error.rfind("Statement 41: ", 0), 0u) << error;
  TSqlInsert block;
  // Block 15 needs positions 121 to 127, and 127 is missing. Block 16 would begin at 128, past the
  // end of even a full row.
  EXPECT_FALSE(BuildTolmaBlockStatement(old, 15, block));
  EXPECT_FALSE(BuildTolmaBlockStatement(old, 16, block));
}

// Gives each test a database of its own, unpacked into a new folder, so the row counts in a test
// depend on nothing but its own inserts.
class TableConverterDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter outlives the single fixture object, which gives each test in the process another
    // folder and another database name.
    static int counter = 0;
    const char* root = std::getenv("CORVIDA_CONFIG_DIR");
    folder_ = fs::path(root ? root : fs::temp_directory_path().c_str()) /
              ("converter-" + std::to_string(++counter));
    // Clears what an earlier run may have left under the same number, since the counter starts
    // again with each process.
    fs::remove_all(folder_);
    std::string error;
    // If unpacking fails, the assertion leaves SetUp with db_ still null; TearDown copes with
    // that, as resetting an empty pointer does nothing.
    ASSERT_TRUE(ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", folder_.string(), &error)) << error;
    name_ = "ConverterTest" + std::to_string(counter);
    db_ = std::make_unique<TDatabase>(name_);
    db_->SetFolder(folder_.string());
    db_->Open();
  }
  void TearDown() override {
    // The database goes before its folder, so that its files are no longer in use when they are
    // deleted.
    db_.reset();
    fs::remove_all(folder_);
  }

  // Finds the database by its registered name and returns the first field of the first row as
  // text, which is why counts are compared with strings.
  std::string Scalar(const std::string& sql) {
    TQuery query(sql, name_);
    query.Open();
    return query.Fields(0).AsString();
  }

  fs::path folder_;
  std::string name_;
  std::unique_ptr<TDatabase> db_;
};

TEST_F(TableConverterDatabase, InsertsTheConvertedRowsUnderThePlantCode) {
  std::string error;
  ASSERT_EQ(
      ConvertOldTolmaStatement(*db_, Parse(OldTolmaStatement("\"Tolma.db\"", {{3, "0"}})), "17", &error),
      TTolmaConversion::Converted)
      << error;
  // Software has no counterpart in the old row, so it must stay NULL in the new one.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Tolma WHERE ImpCodice = 17 AND DspNeuronId = '04A1B7C3D9E2' "
                   "AND CfgSubnet = 102 AND CfgPorter8 = 115 AND Software IS NULL"),
            "1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM TolmaBlocks WHERE ImpCodice = 17"), "15");
  EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CfgIndex) FROM (SELECT CfgIndex FROM TolmaBlocks ORDER BY CfgIndex)"),
            "0,1,2,4,5,6,7,8,9,10,11,12,13,14,15");
  EXPECT_EQ(Scalar("SELECT CfgDeviceLine || '/' || CfgUserFirst || '/' || CfgSimbraCount || '/' || "
                   "IFNULL(CfgBlock, 'null') FROM TolmaBlocks WHERE CfgIndex = 6"),
            "1/7001/7006/null");
}

TEST_F(TableConverterDatabase, LeavesOtherStatementsToTheImporter) {
  const TSqlInsert current = Parse("INSERT INTO \"Tolma.db\" (ImpCodice, DspNeuronId, CfgSubnet) VALUES (" +
                                   kPlaceholder + ", \"A\", 2)");
  // NotOldLayout is not a failure: nothing has been written and the caller still has to insert the
  // statement itself.
  EXPECT_EQ(ConvertOldTolmaStatement(*db_, current, "17"), TTolmaConversion::NotOldLayout);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Tolma"), "0");
}

TEST_F(TableConverterDatabase, InsertsAllRowsOrNone) {
  // Block 9 holds a text where a number belongs: its row cannot be inserted.
  std::string statement = OldTolmaStatement("\"Tolma.db\"");
  // This is 10001, the CfgUserFirst value of block 9. The main row and the rows of blocks 0 to 8
  // come before it, so there is earlier work to undo.
  const std::string bad = std::to_string(1000 * 10 + 1);
  statement.replace(statement.find(bad), bad.size(), "\"abc\"");

  // Inside the importer's own transaction only the conversion is undone.
  db_->StartTransaction();
  // This row belongs to the outer transaction. It must survive the failed conversion, which shows
  // that the undo reaches back only to the conversion's start.
  db_->ExecuteDirect("INSERT INTO Impianti (ImpCodice, ImpStato) VALUES (17, 'V')");
  std::string error;
  EXPECT_EQ(ConvertOldTolmaStatement(*db_, Parse(statement, 8), "17", &error), TTolmaConversion::Failed);
  EXPECT_EQ(error.rfind("Statement 8: ", 0), 0u) << error;
  EXPECT_NE(error.find("CfgUserFirst"), std::string::npos) << error;
  db_->Commit();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Tolma"), "0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM TolmaBlocks"), "0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Impianti WHERE ImpCodice = 17"), "1");

  // A short old row writes nothing either.
  EXPECT_EQ(ConvertOldTolmaStatement(*db_, Parse(OldTolmaStatement("\"Tolma.db\"", {}, 40)), "17"),
            TTolmaConversion::Failed);
  // The 40 values hold the main row and blocks 0 to 2 complete, yet not even those may be written.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Tolma"), "0");
}

}  // namespace
