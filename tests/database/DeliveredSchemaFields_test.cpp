// The delivered database as the dataset layer sees it: the field kinds,
// widths, required flags and defaults that the declared types give, and the
// behaviour the program relies on for the columns whose kind was a choice.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"

namespace fs = std::filesystem;

namespace {

// Runs schema and row checks against a private copy of the delivered database. SetUp makes a
// temporary folder, copies the file into it and opens database_ there; TearDown closes it and
// deletes the folder. The schema test reads definitions through Field, while the row tests open a
// TTable that names the same "DeliveredSchema" database. Rows are posted first and then found
// again with Locate, so the values compared belong to the row that was found by its key.
class DeliveredSchemaFields : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, and the folder's real name can be read from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "corvida-schema-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // The row tests append records, so they work on a copy and the delivered file stays unchanged
    // for the next test.
    fs::copy_file(CORVIDA_DELIVERED_DATABASE, folder_ / TDatabase::kFileName);
    database_.SetFolder(folder_.string());
    database_.Open();
  }
  void TearDown() override {
    // The database is closed first, so its file is not deleted while it is still open.
    database_.Close();
    fs::remove_all(folder_);
  }

  // Scans the table's definitions for the name. A missing field throws, which fails the test with
  // the table and field in the message, so callers need no check for an absent result.
  const TFieldDef& Field(const std::string& table, const std::string& name) {
    for (const TFieldDef& def : database_.GetTableFields(table)) {
      if (def.Name == name) return def;
    }
    throw std::runtime_error("no field " + table + "." + name);
  }

  fs::path folder_;
  TDatabase database_{"DeliveredSchema"};
};

TEST_F(DeliveredSchemaFields, DeclaredTypesGiveTheFieldKinds) {
  struct Case {
    const char* table;
    const char* field;
    TFieldKind kind;
    int size;
    bool required;
  };
  // Only the Text rows expect a width; the other kinds have to report size 0. Some table names end
  // in .db or .DB and others have no ending, and the lookup has to take both forms.
  for (const Case& c : {
           Case{"TabelleInDB.db", "TblNome", TFieldKind::Text, 250, false},
           Case{"Impianti", "ImpCodice", TFieldKind::Integer, 0, true},
           Case{"Impianti", "ImpMonitorFlag", TFieldKind::Truth, 0, true},
           Case{"Impianti", "ImpTelefono", TFieldKind::Text, 23, false},
           Case{"Dispositivi.DB", "DspNeuronId", TFieldKind::Text, 12, false},
           Case{"Dispositivi", "DspStato", TFieldKind::Text, 1, true},
           Case{"Testi", "TstImmagine", TFieldKind::Blob, 0, false},
           Case{"Monitor", "MntNumber", TFieldKind::Number, 0, false},
           Case{"Monitor", "MntTimestamp", TFieldKind::Timestamp, 0, false},
           Case{"Velmar", "CfgLu_Start", TFieldKind::Timestamp, 0, false},
           Case{"Velmar", "CfgModeFix_Lum", TFieldKind::Truth, 0, false},
           Case{"Utenti", "UtnNomeAlias1", TFieldKind::Text, 80, false},
           Case{"Utenti", "UtnChgPersonalizzato", TFieldKind::Text, 5, false},
           Case{"Tobrin", "CfgAddressKey64", TFieldKind::Integer, 0, false},
       }) {
    SCOPED_TRACE(std::string(c.table) + "." + c.field);
    const TFieldDef& def = Field(c.table, c.field);
    EXPECT_EQ(def.Kind, c.kind) << FieldKindName(def.Kind);
    EXPECT_EQ(def.Size, c.size);
    EXPECT_EQ(def.Required, c.required);
  }
}

TEST_F(DeliveredSchemaFields, NewPlantRowsTakeTheTableDefaults) {
  TTable plants("Impianti.db", "DeliveredSchema");
  plants.Open();
  plants.Append();
  // Just the code and the state are set here, so the values read back below have to come from the
  // table's defaults.
  plants.FieldByName("ImpCodice").SetAsInteger(5);
  plants.FieldByName("ImpStato").SetAsString("V");
  plants.Post();
  ASSERT_TRUE(plants.Locate("ImpCodice", {TValue(5)}));
  EXPECT_EQ(plants.FieldByName("ImpMonitorFlag").AsString(), "True");
  EXPECT_EQ(plants.FieldByName("ImpSubnet").AsInteger(), 1);
  EXPECT_EQ(plants.FieldByName("ImpNode").AsInteger(), 127);
  EXPECT_EQ(plants.FieldByName("ImpDomainLen").AsInteger(), 1);
  EXPECT_EQ(plants.FieldByName("ImpDomain").AsString(), "17");
  // The plant password is not built into the database.
  EXPECT_TRUE(plants.FieldByName("ImpPassword").IsNull());
}

// The user plug-in writes "TRUE" when a call code is typed by hand, reads the
// flag as a truth value, and its report marks only a field reading "TRUE".
TEST_F(DeliveredSchemaFields, HandTypedCallCodeFlagKeepsItsText) {
  TTable users("Utenti", "DeliveredSchema");
  users.Open();
  users.Append();
  users.FieldByName("ImpCodice").SetAsInteger(5);
  users.FieldByName("DspNeuronId").SetAsString("000005$00001");
  users.FieldByName("UtnIndirizzoVyr").SetAsInteger(-1);
  // The column is Text of width 5, so a boolean written to it is kept as text. The checks below
  // ask that it reads as false and differs from "TRUE".
  users.FieldByName("UtnChgPersonalizzato").SetAsBoolean(false);
  // One hundred characters go into a column of width 80. The post still succeeds, and the first 80
  // are read back.
  users.FieldByName("UtnNomeAlias1").SetAsString(std::string(100, 'a'));
  users.Post();
  users.Append();
  users.FieldByName("ImpCodice").SetAsInteger(5);
  users.FieldByName("DspNeuronId").SetAsString("000005$00002");
  users.FieldByName("UtnIndirizzoVyr").SetAsInteger(-1);
  users.FieldByName("UtnChgPersonalizzato").SetAsString("TRUE");
  users.Post();

  // Field names are joined with a semicolon and paired with the values in order. Both rows have
  // code 5, so DspNeuronId is what tells them apart.
  ASSERT_TRUE(users.Locate("ImpCodice;DspNeuronId", {TValue(5), TValue("000005$00001")}));
  EXPECT_FALSE(users.FieldByName("UtnChgPersonalizzato").AsBoolean());
  EXPECT_NE(users.FieldByName("UtnChgPersonalizzato").AsString(), "TRUE");
  EXPECT_EQ(users.FieldByName("UtnNomeAlias1").AsString(), std::string(80, 'a'));
  ASSERT_TRUE(users.Locate("ImpCodice;DspNeuronId", {TValue(5), TValue("000005$00002")}));
  EXPECT_TRUE(users.FieldByName("UtnChgPersonalizzato").AsBoolean());
  // The capitals matter: a Truth column such as ImpMonitorFlag reads "True", while this Text
  // column has to return what was written.
  EXPECT_EQ(users.FieldByName("UtnChgPersonalizzato").AsString(), "TRUE");
}

}  // namespace
