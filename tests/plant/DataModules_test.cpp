// The main and plant-list data modules: record-state rule, validators,
// plant codes, archive states, defaults and the plant-list filter.
#include <gmock/gmock.h>

#include "PlantDataFixture.h"
#include "platform/Settings.h"

using ::testing::HasSubstr;

using DataModulesTest = PlantDataTest;

namespace {

// Leaves the cursor on the row it has just posted, so a caller can read the stored fields straight
// afterwards. The table must already be open. With an empty `state`, ImpStato is not assigned at
// all, and whatever letter the row ends up with comes from the module.
void AddPlant(TTable& table, int code, const std::string& state, const std::string& kind = "Vyr") {
  table.Append();
  table.FieldByName("ImpCodice").SetAsInteger(code);
  table.FieldByName("ImpDescrizione").SetAsString("Plant " + std::to_string(code));
  table.FieldByName("ImpProgramId").SetAsString(kind);
  if (!state.empty()) table.FieldByName("ImpStato").SetAsString(state);
  table.Post();
}

}  // namespace

// The letter is settled at Post, from the operation and from what the field holds at that moment.
// An insert ends as "V" whatever was typed, while an edit keeps "V" and turns an "X" into "M".
TEST_F(DataModulesTest, PostedRowsTakeTheirStateLetter) {
  TTable& plants = module->TblImpianti;
  plants.Open();
  AddPlant(plants, 1, "");
  EXPECT_EQ(plants.FieldByName("ImpStato").AsString(), "V");  // a new row
  plants.Edit();
  plants.FieldByName("ImpDescrizione").SetAsString("Renamed");
  plants.Post();
  EXPECT_EQ(plants.FieldByName("ImpStato").AsString(), "V");  // "V" stays
  AddPlant(plants, 2, "X");
  EXPECT_EQ(plants.FieldByName("ImpStato").AsString(), "V");  // inserted: "I" operation
  plants.Edit();
  plants.FieldByName("ImpStato").SetAsString("X");
  plants.Post();
  EXPECT_EQ(plants.FieldByName("ImpStato").AsString(), "M");  // any edit of a row not in "V"
  // Reads the table by SQL, past the dataset's own buffer: plant 1 kept "V" and plant 2 became
  // "M", hence "VM".
  EXPECT_EQ(Scalar("SELECT group_concat(ImpStato, '') FROM Impianti"), "VM");

  TTable& devices = module->TblDispositivi;
  devices.Open();
  devices.Append();
  devices.FieldByName("ImpCodice").SetAsInteger(1);
  devices.FieldByName("DspNeuronId").SetAsString("000000$00001");
  devices.Post();
  EXPECT_EQ(devices.FieldByName("DspStato").AsString(), "V");
  devices.Edit();
  devices.FieldByName("DspStato").SetAsString("X");
  devices.Post();
  EXPECT_EQ(devices.FieldByName("DspStato").AsString(), "M");
  EXPECT_TRUE(prompter.Boxes().empty());
}

// Validators run when the field is assigned, not at Post, so the exceptions come out of the SetAs
// calls and the row stays in edit.
TEST_F(DataModulesTest, DomainLengthAndStateAreValidated) {
  TTable& plants = module->TblImpianti;
  plants.Open();
  AddPlant(plants, 1, "");
  plants.Edit();
  // The order matters: 6 comes last, and the later checks expect the field and the stored row to
  // hold it.
  for (int good : {0, 1, 3, 6})
    EXPECT_NO_THROW(plants.FieldByName("ImpDomainLen").SetAsInteger(good)) << good;
  try {
    plants.FieldByName("ImpDomainLen").SetAsInteger(2);
    // FAIL() returns from the test and throws nothing, so the catch below cannot swallow it.
    FAIL() << "domain length 2 was accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "The field's value: Domain Length 2, hasn't a value in the set: [0,1,3,6]");
  }
  // A refused value leaves the previous one in place.
  EXPECT_EQ(plants.FieldByName("ImpDomainLen").AsInteger(), 6);
  for (const char* bad : {"Q", "#", "?"}) {
    try {
      plants.FieldByName("ImpStato").SetAsString(bad);
      FAIL() << "state " << bad << " was accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Inserted character into status field isn't allowed");
    }
  }
  plants.Post();
  EXPECT_EQ(Scalar("SELECT ImpDomainLen FROM Impianti"), "6");

  TTable& support = module->TblImpiantiSupporto;
  support.Open();
  EXPECT_EQ(support.FieldCount(), 3);
  // No Append is needed: this dataset opens on the Impianti row that was posted through
  // TblImpianti above.
  support.Edit();
  EXPECT_THROW(support.FieldByName("ImpStato").SetAsString("Z"), EDatabaseError);
  // "X" passes the state validator, so what follows tests Post alone. In TblImpianti the same edit
  // would have been stored as "M".
  support.FieldByName("ImpStato").SetAsString("X");
  support.Post();
  EXPECT_EQ(Scalar("SELECT ImpStato FROM Impianti"), "X");  // no before-post rule here
}

TEST_F(DataModulesTest, PhoneNumbersOfThePlantList) {
  TDatMdlPlants plantsModule([] { return 1; }, [] { return std::string("Vyr"); });
  TTable& plants = plantsModule.TblImpianti;
  plants.Open();
  plants.Append();
  // What a modem dials is taken; anything else is refused, saying why.
  struct Case {
    const char* number;
    const char* refusal;  // null: accepted
  } cases[] = {{"0123456789", nullptr},
               {"0P12,t3T", nullptr},
               {"", nullptr},
               {"012-345", nullptr},
               {"012 345", nullptr},
               {"+39 (02) 1234567", nullptr},
               {"0x12", "Wrong phone number!\nA modem cannot dial the character \"x\"."},
               {"--", "Wrong phone number!\nThe number holds no digit."}};
  // All the numbers go into one appended row that is never posted; Cancel drops it at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    if (c.refusal == nullptr) {
      EXPECT_NO_THROW(plants.FieldByName("ImpTelefono").SetAsString(c.number));
    } else {
      try {
        plants.FieldByName("ImpTelefono").SetAsString(c.number);
        // "0x12" is refused for its first undiallable character, whereas "--" has only permitted
        // characters and fails for lack of a digit.
        FAIL() << "accepted";
      } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), c.refusal);
      }
    }
  }
  plants.Cancel();
}

TEST_F(DataModulesTest, ArchiveStatesByTableAndOperation) {
  struct Case {
    const char* table;
    char operation;
    char state;
    bool message;
  } cases[] = {
      {"Impianti", 'D', 'C', false},
      {"Dispositivi", 'E', 'M', false},
      {"Testi", 'I', 'V', false},
      {"Utenti", 'P', 'I', false},
      {"Dispositivo_Utente", 'S', 'X', false},
      {"Monitor", 'E', ' ', false},
      {"Impianti.db", 'E', ' ', false},
      {"impianti", 'E', ' ', false},
      {"Dispositivi", 'Q', ' ', true},
  };
  // The table name must match exactly, including case and with no extension. An unknown table
  // yields a blank without a word; a known table with an unknown operation yields a blank and a
  // message box.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.operation);
    // Boxes accumulate in the prompter, so the record is emptied to make the count belong to this
    // case.
    prompter.ClearRecord();
    EXPECT_EQ(module->DeterminaStatoArchivio(c.table, c.operation), c.state);
    // ASSERT rather than EXPECT, because LastBox() is read next and needs a box to be there.
    ASSERT_EQ(prompter.Boxes().size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(prompter.LastBox().text, "Plant state isn't allowed");
    }
  }
}

TEST_F(DataModulesTest, NextPlantCodeIsTheLargestPlusOneOrZero) {
  EXPECT_EQ(module->AssegnaCodiceImpianto(), 0);
  TTable& plants = module->TblImpianti;
  plants.Open();
  // Codes are added out of order and with gaps. The result 5 is 4 + 1, so it cannot come from the
  // last row added (2 + 1) or from the first free code (1).
  AddPlant(plants, 0, "");
  AddPlant(plants, 4, "");
  AddPlant(plants, 2, "");
  EXPECT_EQ(module->AssegnaCodiceImpianto(), 5);
  EXPECT_FALSE(module->QryCodiceLibero.Active());

  TQuery& current = module->QryDatiImpiantoAttivo;
  current.ParamByName("PrmImpCodice").SetAsInteger(4);
  current.Open();
  EXPECT_EQ(current.FieldByName("ImpDescrizione").AsString(), "Plant 4");
}

TEST_F(DataModulesTest, NewPlantRowsStartWithTheDefaults) {
  // The setting goes in before the table is opened, and the table is closed and reopened around
  // the later change.
  ASSERT_TRUE(WriteIniString(kPlantPasswordKey, "24680"));
  TTable& plants = module->TblImpianti;
  plants.Open();
  plants.Append();
  EXPECT_TRUE(plants.FieldByName("ImpMonitorFlag").AsBoolean());
  EXPECT_EQ(plants.FieldByName("ImpSubnet").AsInteger(), 1);
  EXPECT_EQ(plants.FieldByName("ImpNode").AsInteger(), 127);
  EXPECT_EQ(plants.FieldByName("ImpDomainLen").AsInteger(), 1);
  EXPECT_EQ(plants.FieldByName("ImpDomain").AsString(), "17");
  EXPECT_EQ(plants.FieldByName("ImpPassword").AsString(), "24680");
  plants.Cancel();
  plants.Close();
  ASSERT_TRUE(WriteIniString(kPlantPasswordKey, ""));
  plants.Open();
  plants.Append();
  EXPECT_EQ(plants.FieldByName("ImpPassword").AsString(), kPlantPasswordDefault);
  plants.Cancel();

  TDatMdlPlants plantsModule([] { return 1; }, [] { return std::string("Vyr"); });
  plantsModule.TblImpianti.Open();
  plantsModule.TblImpianti.Append();
  // The plant-list module shares the node default but leaves the password null.
  EXPECT_TRUE(plantsModule.TblImpianti.FieldByName("ImpPassword").IsNull());
  EXPECT_EQ(plantsModule.TblImpianti.FieldByName("ImpNode").AsInteger(), 127);
  // FindField reports an absent field as null, which lets the test check that this dataset has no
  // ImpGroup.
  EXPECT_EQ(plantsModule.TblImpianti.FindField("ImpGroup"), nullptr);
  plantsModule.TblImpianti.Cancel();
}

// Plants are filtered by kind, but code 0 follows the mode alone. In mode 2 it is listed even for
// another kind: "Vyr" gives "013" although plant 0 is "Vusk". In mode 3 it is hidden even when the
// kind matches, so "Vusk" gives just "2". The quote in "O'Vyr" must not break the filter; it
// simply matches no plant.
TEST_F(DataModulesTest, PlantListShowsThePlantsOfTheKindAndCodeZeroOnlyInMaintenance) {
  TTable& plants = module->TblImpianti;
  plants.Open();
  AddPlant(plants, 0, "", "Vusk");
  AddPlant(plants, 1, "", "Vyr");
  AddPlant(plants, 2, "", "Vusk");
  AddPlant(plants, 3, "", "Vyr");
  struct Case {
    int mode;
    std::string kind;
    std::string codes;
  } cases[] = {
      {1, "Vyr", "13"}, {2, "Vyr", "013"}, {3, "Vusk", "2"}, {2, "Vusk", "02"}, {1, "O'Vyr", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.kind);
    {
      // The inner block ends the module's life before the next case, so that the global pointer
      // can be checked both while it is set and after it is cleared.
      TDatMdlPlants plantsModule([&] { return c.mode; }, [&] { return c.kind; });
      EXPECT_EQ(DatMdlPlants, &plantsModule);
      TTable& list = plantsModule.TblImpianti;
      list.Open();
      EXPECT_TRUE(list.Filtered());
      std::string codes;
      // Codes are single digits joined in cursor order, so the comparison checks the order of the
      // rows too.
      for (list.First(); !list.Eof(); list.Next()) codes += list.FieldByName("ImpCodice").AsString();
      EXPECT_EQ(codes, c.codes);
    }
    EXPECT_EQ(DatMdlPlants, nullptr);
  }
}

TEST_F(DataModulesTest, TheMainModuleIsTheProgramsOne) {
  EXPECT_EQ(DatMdlMain, module.get());
  EXPECT_EQ(module->DB.DatabaseName(), "Ostrel");
  EXPECT_TRUE(Session().IsDatabaseName("Ostrel"));
  // Destroys the fixture's module early; nothing after this may go through `module`, so the checks
  // use the global pointer and the session.
  module.reset();
  EXPECT_EQ(DatMdlMain, nullptr);
  EXPECT_FALSE(Session().IsDatabaseName("Ostrel"));
}
