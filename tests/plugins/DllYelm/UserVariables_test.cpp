// The user's variables, data sheet and printout entry, with every caption in
// its Italian form.
#include <string>
#include <vector>

#include "plugin-interface/DeviceData.h"
#include "plugin-interface/MetaVariables.h"
#include "tests/plugins/DllYelm/UserFixture.h"

namespace user_test {
namespace {

// Starts each test with a single user, "Rossi 1.1", in a Zq block below a controller named "Root".
// Being the first user of block 1, it has the call code 1001.
class YelmVariablesTest : public YelmUserTest {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use user without
  // checking it for null.
  void SetUp() override {
    YelmUserTest::SetUp();
    block = Add(Add(nullptr, "Garvo", "Root"), "BLOCKZq");
    users = Add(block, "USERS");
    user = Drop(users, "Rossi");
    ASSERT_NE(user, nullptr);
  }

  // evNodeCustomized broadcasts about `user` since the capture began, counted
  // at the first node of the tree.
  int Reports(const TraceCapture& trace, const std::string& name) {
    // All three fragments have to match for a trace line to count. Naming one receiving node keeps
    // a broadcast that reaches many nodes from being counted several times, and the quotes keep a
    // caption from matching a longer one.
    return trace.Count({"Self: 'Root'", "evNodeCustomized", "Data: '" + name + "'"});
  }

  // The block is kept so that a test can add a deeper branch to it.
  TTreeNode* block = nullptr;
  TTreeNode* users = nullptr;
  TTreeNode* user = nullptr;
};

// Compares the answers a user gives about its type. Properties that do not apply to it, such as
// the network type, come back as an empty text, and the prompts come back in Italian.
TEST_F(YelmVariablesTest, PropertiesOfTheUserType) {
  const std::pair<const char*, std::string> answers[] = {
      {kMetaIsPhysical, ""},
      {kMetaClassId, "USER"},
      {kMetaDescription, "Rossi 1.1"},
      {kMetaNetworkType, ""},
      {kMetaIsSequenced, "TRUE"},
      {kMetaIsMultipable, "TRUE"},
      {kMetaMultipleCopiesPrompt, "Quante chiamate ?"},
      {kMetaAskSubnode, "TRUE"},
      {kMetaSubnodePrompt, "Aggiungi ricevitore"},
      {kMetaInsertWizard, ""},
      {kMetaRequiredAddresses, "1"},
      {kMetaAVLines, ""},
      {kMetaSW, ""},
      {kMetaDeviceAddressVyr, ""},
  };
  for (const auto& [name, answer] : answers) EXPECT_EQ(Main().GetData(user, name), answer) << name;

  TraceCapture trace;
  // Variables go by their translated captions. The English caption is unknown under the Italian
  // texts: it yields an empty value and one error line, while the same caption through Tr finds
  // the code.
  EXPECT_EQ(Main().GetData(user, "Block user call code"), "");
  EXPECT_EQ(trace.Count({"USERErrore: GetData: variabile 'Block user call code' sconosciuta"}), 1);
  EXPECT_EQ(Main().GetData(user, Tr("Block user call code")), "1001");
  EXPECT_EQ(Main().GetData(user, "UtnCodPrecedente"), "");
}

// Covers two kinds of refusal: names that cannot be written or are not known, and values outside
// the range of a known name. Neither may touch the node or its row.
TEST_F(YelmVariablesTest, RefusedNamesAndValuesChangeNothing) {
  Data(user).State = "X";
  // The font accepts 1, 2 and 4, so 3 fails although it lies between them. Relay numbers run from
  // 0 to 3, which makes 4 and -1 the nearest wrong values. A module address must be a number as a
  // whole, so "12a" is refused rather than read as 12.
  const std::pair<std::string, std::string> refused[] = {
      {kMetaPhysicalId, "000001$00099"},
      {Tr("S/N or Id code"), "000001$00099"},
      {"User name E.P. row 2", "English caption"},
      {kMetaSubnet, "3"},
      {kMetaSW, "1.0"},
      {"UtnCodPrecedente", "12"},
      {"UtnChgPersonalizzato", "TRUE"},
      {Tr("E.P. display font"), "3"},
      {Tr("E.P. display font"), "x"},
      {Tr("User name E.P. display ?"), "Maybe"},
      {Tr("E.P. secret code 1:relay n."), "4"},
      {Tr("E.P. secret code 3:realy n."), "-1"},
      {Tr("E.P. secret code 2:Farsel"), "12a"},
      {Tr("E.P. secret code 2:Farsel"), "1; DROP TABLE Utenti"},
  };
  const std::string id = Data(user).PhysicalId;
  // These fields are read before and after the attempts and compared as lists, so a refused value
  // that still reached the row would show up.
  const char* fields[] = {"FntCodice",
                          "UtnDisplayOnPlate",
                          "UtnDefaultIndiceRele1",
                          "UtnDefaultIndiceRele3",
                          "UtnDefaultIndirizzoFarsel2",
                          "UtnNomeLinea2",
                          "UtnCodPrecedente",
                          "UtnChgPersonalizzato"};
  std::vector<std::string> before;
  for (const char* field : fields) before.push_back(Field(user, field));
  for (const auto& [name, value] : refused)
    EXPECT_FALSE(Main().SetData(user, name, value)) << name << "=" << value;
  // An accepted change would have turned the "X" into "M".
  EXPECT_EQ(Data(user).State, "X");
  EXPECT_EQ(Data(user).PhysicalId, id);
  std::vector<std::string> after;
  for (const char* field : fields) after.push_back(Field(user, field));
  EXPECT_EQ(after, before);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Utenti"), "1");
}

// Sorts the variables by how they report a change: plain fields only when the text differs, call
// codes and alias rows on every write, and the phone number not at all.
TEST_F(YelmVariablesTest, AcceptedValuesAreStoredAndReported) {
  harness.Shell().Login = lmDebug;
  TraceCapture trace;
  Data(user).State = "X";

  // Fields written as they stand; reported only when their text changed.
  const std::pair<const char*, const char*> fields[] = {
      {"E.P. display font", "4"},
      {"User name E.P. display row 1", "Mario Rossi"},
      {"User name E.P. display ?", "False"},
      {"Door open code", "1234"},
      {"Aux code", "99"},
      {"E.P. secret code 2:user code", "4321"},
      {"E.P. secret code 2:Farsel", "40"},
      {"E.P. secret code 2:relay n.", "3"},
  };
  for (const auto& [caption, value] : fields) {
    const std::string name = Tr(caption);
    // The value is written twice. The second write succeeds too, but the text is the same by then,
    // so the count of reports stays at 1.
    ASSERT_TRUE(Main().SetData(user, name, value)) << caption;
    ASSERT_TRUE(Main().SetData(user, name, value)) << caption;
    EXPECT_EQ(Main().GetData(user, name), value) << caption;
    EXPECT_EQ(Reports(trace, name), 1) << caption;
  }
  EXPECT_EQ(Field(user, "FntCodice"), "4");
  EXPECT_EQ(Field(user, "UtnDefaultIndirizzoFarsel2"), "40");
  EXPECT_EQ(Data(user).State, "M");

  // Call codes: typed by hand, reported every time.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Main().SetData(user, Tr("Block user call code"), "555"));
  EXPECT_EQ(Reports(trace, Tr("Block user call code")), 2);
  EXPECT_EQ(Field(user, "UtnCodPersonalizzato"), "555");
  EXPECT_EQ(Field(user, "UtnChgPersonalizzato"), "TRUE");
  // Only the first write matches, going from "1001" to "555". The second finds three characters
  // already there.
  EXPECT_EQ(trace.Count({"Self: 'Root'", "evNodeCustomized", "Value: 3 characters, old value: 4 characters"}), 1);

  // The phone number is stored without a report.
  ASSERT_TRUE(Main().SetData(user, Tr("Phone number"), "0123 456"));
  EXPECT_EQ(Field(user, "UtnTelefono"), "0123 456");
  EXPECT_EQ(Reports(trace, Tr("Phone number")), 0);

  // An alias row: 20 characters of the value into its place, always reported.
  const std::string row3 = Tr("Alias 2 user name E.P. row 3");
  // The value has 25 letters and a row holds 20, so U to Y are cut off. The four rows share one
  // field of 80 characters, in which row 3 starts at 2 x 20 = 40; the other 60 characters must be
  // blanks.
  ASSERT_TRUE(Main().SetData(user, row3, "ABCDEFGHIJKLMNOPQRSTUVWXY"));
  const std::string alias = Field(user, "UtnNomeAlias2");
  ASSERT_EQ(alias.size(), 80u);
  EXPECT_EQ(alias.substr(40, 20), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(alias.substr(0, 40) + alias.substr(60), std::string(60, ' '));
  EXPECT_EQ(Main().GetData(user, row3), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(Main().GetData(user, Tr("Alias 2 user name E.P. row 1")), std::string(20, ' '));
  EXPECT_EQ(Reports(trace, row3), 1);
}

// The name and the addresses live in the node and in the row, and the two may differ for a while.
// Each step checks which side a write reaches.
TEST_F(YelmVariablesTest, TheNameAndTheAddressesOfTheNode) {
  harness.Shell().Login = lmDebug;
  TraceCapture trace;
  Data(user).State = "X";

  // Without "VelmarAutoLine1" the name changes only the node.
  ASSERT_TRUE(Main().SetData(user, Tr("User name"), "Bianchi"));
  EXPECT_EQ(user->Text(), "Bianchi");
  EXPECT_EQ(Field(user, "UtnNomeLinea1"), "Rossi 1.1");
  EXPECT_EQ(Data(user).State, "M");
  EXPECT_EQ(Reports(trace, Tr("User name")), 0);
  Main().WriteIniString("VelmarAutoLine1", "T");
  ASSERT_TRUE(Main().SetData(user, Tr("User name"), "Verdi"));
  // The setting is cleared right after the write that needs it, so it has no effect on what
  // follows.
  Main().WriteIniString("VelmarAutoLine1", "");
  EXPECT_EQ(user->Text(), "Verdi");
  EXPECT_EQ(Field(user, "UtnNomeLinea1"), "Verdi");
  // The old length of 9 is that of "Rossi 1.1" in the row, not of "Bianchi", which only the node
  // had.
  EXPECT_EQ(trace.Count({"Self: 'Root'", "evNodeCustomized", "Value: 5 characters, old value: 9 characters"}), 1);

  // Addresses in memory only; the row follows at a renumbering.
  ASSERT_TRUE(Main().SetData(user, kMetaOwnAddresses, "251:1"));
  EXPECT_EQ(Main().GetData(user, kMetaAddressVyr), "251");
  EXPECT_EQ(Main().GetData(user, Tr("System Address")), "251");
  // A text that is no number is accepted and read as address 0, still with a count of 1.
  ASSERT_TRUE(Main().SetData(user, Tr("System Address"), "abc"));
  EXPECT_EQ(Main().GetData(user, kMetaOwnAddresses), "0:1");
  EXPECT_EQ(Field(user, "UtnIndirizzoVyr"), "-1");
  // The event that assigns a new address writes both sides: 300 goes into the node and the row,
  // and the "M" state is stored along with it.
  TRenumberingSetNewAddressRecord renumbering{300};
  Data(user).State = "X";
  EXPECT_EQ(HandleEvent(user, evRenumberingSetNewAddressVyr, &renumbering), 0);
  EXPECT_EQ(Field(user, "UtnIndirizzoVyr"), "300");
  EXPECT_EQ(Field(user, "DspStato"), "M");
  EXPECT_EQ(Main().GetData(user, kMetaOwnAddresses), "300:1");

  // A row holding address 0 loads as no address.
  harness.Execute("UPDATE Utenti SET UtnIndirizzoVyr = 0");
  // Marks the address as not loaded, so the next query reads the row again. The result "0:0" has a
  // count of 0, unlike the "0:1" of an address set to 0 in memory.
  Data(user).AddressLoaded = -1;
  EXPECT_EQ(Main().GetData(user, kMetaOwnAddresses), "0:0");
}

// The begin event fills the sheet, the test reads or edits its rows, and the end event writes the
// changed rows back. The sheet has to be fetched again after each new begin.
TEST_F(YelmVariablesTest, TheDataSheetShowsTheRowsAndWritesTheChangedOnes) {
  ASSERT_EQ(HandleEvent(user, evNodeCustomizeBegin, nullptr), 0);
  TDeviceData* sheet = Main().GetDeviceData(user);
  ASSERT_EQ(sheet->Count(), 33);
  struct Row {
    int Index;
    std::string Caption, Type, Key, Value;
    int Access, MaxLength;
  };
  // A sample of the 33 rows, picked from the start, the choice lists and both ends of the alias
  // part. Three aliases of four rows begin at 21, so the last is 21 + 12 - 1 = 32. Accented
  // letters are single bytes, \xE8 for è and \xEC for ì.
  const Row rows[] = {
      {0, "Descrizione", "CH", "$$Description", "Rossi 1.1", 0, 16},
      {1, "Indirizzo di sistema", "IT", "", "-1", 2, 0},
      {2, "Codice chiamata blocco", "CH", "Codice chiamata blocco", "1001", 0, 9},
      {4, "Carattere del display", "P:Piccolo=1,Medio=2,Grande=4", "Carattere del display", "2", 0, 0},
      {9, "Nome sul display ?", "P:S\xEC=True,No=False", "Nome sul display ?", "True", 0, 0},
      {13, "Codice segreto 1: modulo rel\xE8", "C:*,Farsel,$$AddressVyr", "Codice segreto 1: modulo rel\xE8",
       "0", 0, 0},
      {20, "Codice segreto 3: rel\xE8", "P:Nessuno=0,Rel\xE8 1=1,Rel\xE8 2=2,Rel\xE8 3=3",
       "Codice segreto 3: rel\xE8", "0", 0, 0},
      {21, "Alias 1 riga 1", "CH", "Alias 1 riga 1", std::string(20, ' '), 0, 20},
      {32, "Alias 3 riga 4", "CH", "Alias 3 riga 4", std::string(20, ' '), 0, 20},
  };
  for (const Row& row : rows) {
    const TDeviceVariable* variable = sheet->GetVariable(row.Index);
    SCOPED_TRACE(row.Index);
    EXPECT_EQ(variable->Name, row.Caption);
    EXPECT_EQ(variable->Type, row.Type);
    EXPECT_EQ(variable->Key, row.Key);
    EXPECT_EQ(variable->Value, row.Value);
    EXPECT_EQ(variable->Access, row.Access);
    EXPECT_EQ(variable->MaxLength, row.MaxLength);
  }

  // Confirming without a change writes nothing and keeps the state.
  Data(user).State = "X";
  // The same confirm record serves both end events of this test.
  TNodeCustomizeEndRecord confirm{kCustomizeEndPost};
  EXPECT_EQ(HandleEvent(user, evNodeCustomizeEnd, &confirm), 1);
  EXPECT_EQ(Data(user).State, "X");

  ASSERT_EQ(HandleEvent(user, evNodeCustomizeBegin, nullptr), 0);
  sheet = Main().GetDeviceData(user);
  // Two rows in different parts of the sheet are changed, so that writing back is checked for more
  // than one field.
  sheet->SetValue(Tr("E.P. display font"), "4");
  sheet->SetValue(Tr("E.P. secret code 2:user code"), "777");
  EXPECT_EQ(HandleEvent(user, evNodeCustomizeEnd, &confirm), 1);
  EXPECT_EQ(Field(user, "FntCodice"), "4");
  EXPECT_EQ(Field(user, "UtnDefaultCodSegreto2"), "777");
  EXPECT_EQ(Data(user).State, "M");

  // The debug login mode adds the diagnostic rows, the phone number and the
  // two hidden field rows.
  harness.Shell().Login = lmDebug;
  ASSERT_EQ(HandleEvent(user, evDisplayCustomizable, nullptr), 0);
  sheet = Main().GetDeviceData(user);
  // Nineteen rows come on top of the 33: sixteen diagnostic ones at 33 to 48, the phone number at
  // 49 and the two field rows at 50 and 51.
  ASSERT_EQ(sheet->Count(), 52);
  EXPECT_EQ(sheet->GetVariable(33)->Name, "$$PhysicalId");
  EXPECT_EQ(sheet->GetVariable(44)->Name, "$$OwnAddresses");
  EXPECT_EQ(sheet->GetVariable(44)->Value, "-1:1");
  EXPECT_EQ(sheet->GetVariable(44)->Access, 5);
  EXPECT_EQ(sheet->GetVariable(48)->Name, "$$AVLines");
  EXPECT_EQ(sheet->GetVariable(49)->Name, "Telefono");
  EXPECT_EQ(sheet->GetVariable(49)->MaxLength, 23);
  EXPECT_EQ(sheet->GetVariable(50)->Name, "UtnCodPrecedente");
  EXPECT_EQ(sheet->GetVariable(50)->Type, "IT");
  EXPECT_EQ(sheet->GetVariable(51)->Name, "UtnChgPersonalizzato");
  EXPECT_EQ(sheet->GetVariable(51)->Access, 4);
  EXPECT_TRUE(harness.Prompter().Boxes().empty());
}

// The node outlives its row here. Both events still answer 0, and each opens one box with its own
// text, so the order of the boxes follows the order of the calls.
TEST_F(YelmVariablesTest, AUserWithoutARowHasNoDataSheet) {
  harness.Execute("DELETE FROM Utenti");
  EXPECT_EQ(HandleEvent(user, evNodeCustomizeBegin, nullptr), 0);
  EXPECT_EQ(HandleEvent(user, evDisplayCustomizable, nullptr), 0);
  const auto& boxes = harness.Prompter().Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Impossibile aprire la tabella " + Main().GetDataTableName("USER"));
  EXPECT_EQ(boxes[1].text, "Impossibile mostrare i dati di: " + Data(user).PhysicalId);
}

// Checks the short entry on a deeper user first and then the detailed entry on the fixture's user,
// with the same record for all calls.
TEST_F(YelmVariablesTest, ThePrintoutLines) {
  // A user at tree level 4.
  TTreeNode* deep = Drop(Add(Add(block, "Kemra.U"), "USERS"), "Deep");
  ASSERT_NE(deep, nullptr);
  ASSERT_EQ(deep->Level(), 4);
  int indent = 12;
  std::string title, body;
  TNodePrintRecord print{&indent, &title, &body};
  EXPECT_EQ(HandleEvent(deep, evNodePrint, &print), 0);
  // The indent is set from the tree level and not added to the value passed in: 42 at level 4 and,
  // further down, 34 at level 3, both equal to 10 + 8 x level.
  EXPECT_EQ(indent, 42);
  EXPECT_EQ(title, "Deep 1.2");
  EXPECT_EQ(body, "Indirizzo di sistema: -1");

  // Alias 1 gets text in row 2 only and is missing from the printout as a whole, while alias 2 has
  // text in row 1 and prints all four rows.
  for (const auto& [caption, value] :
       std::vector<std::pair<const char*, const char*>>{{"Block user call code", "77"},
                                                        {"Alias 1 user name E.P. row 2", "Hidden"},
                                                        {"Alias 2 user name E.P. row 1", "Two"},
                                                        {"Door open code", "12"},
                                                        {"E.P. secret code 3:realy n.", "2"}})
    ASSERT_TRUE(Main().SetData(user, Tr(caption), value));
  EXPECT_EQ(HandleEvent(user, evNodePrintDetail, &print), 0);
  EXPECT_EQ(indent, 34);
  const std::string blank(20, ' ');
  // Lines are joined by "\n\r" with none at the end. Alias rows keep their full width, so "Two" is
  // followed by 17 blanks. The hand-typed block code carries a mark, and the main code next to it
  // is still 1001.
  const std::string expected =
      "Indirizzo di sistema: -1"
      "\n\rCodice chiamata blocco: 77 (Personalizzato)"
      "\n\rCodice chiamata principale: 1001"
      "\n\rCarattere del display: 2"
      "\n\rNome sul display riga 1: Rossi 1.1"
      "\n\rNome riga 2: "
      "\n\rNome riga 3: "
      "\n\rNome riga 4: "
      "\n\rAlias 2 riga 1: Two" +
      std::string(17, ' ') + "\n\rAlias 2 riga 2: " + blank + "\n\rAlias 2 riga 3: " + blank +
      "\n\rAlias 2 riga 4: " + blank +
      "\n\rNome sul display ?: S\xEC"
      "\n\rTelefono: "
      "\n\rCodice apriporta: 12"
      "\n\rCodice ausiliario: "
      "\n\rCodice segreto 1: "
      "\n\rCodice segreto 1: modulo rel\xE8: 0"
      "\n\rCodice segreto 1: rel\xE8: 0"
      "\n\rCodice segreto 2: "
      "\n\rCodice segreto 2: modulo rel\xE8: 0"
      "\n\rCodice segreto 2: rel\xE8: 0"
      "\n\rCodice segreto 3: "
      "\n\rCodice segreto 3: modulo rel\xE8: 0"
      "\n\rCodice segreto 3: rel\xE8: 2";
  EXPECT_EQ(body, expected);

  // Only the exact text "TRUE" marks the codes as typed by hand.
  harness.Execute("UPDATE Utenti SET UtnChgPersonalizzato = 'True'");
  // The row is changed behind the plug-in's back, so this also shows that the printout reads the
  // table anew.
  EXPECT_EQ(HandleEvent(user, evNodePrintDetail, &print), 0);
  EXPECT_EQ(body.find(Tr(" (Customized)")), std::string::npos);
}

}  // namespace
}  // namespace user_test
