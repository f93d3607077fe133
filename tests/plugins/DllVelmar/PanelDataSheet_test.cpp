// The door panel's data sheet: its rows by place and login mode, the checks
// of an edited sheet before it is saved, and the clicks that reach it.
#include <string>
#include <vector>

#include "tests/plugins/DllVelmar/PanelFixture.h"

namespace velmar_test {
namespace {

// Reads the data sheet the way a user would see it: an event builds the rows and the tests compare
// them as text. Captions set through Tr are written in English in the tests, while the expected
// rows are in Italian, the language the sheet is shown in.
class PanelSheetTest : public PanelTest {
 protected:
  TDeviceData& Sheet(TTreeNode* panel) { return *Main().GetDeviceData(panel); }

  // The sheet as built by evDisplayCustomizable: one line per row, "name|type|key|access|max|value".
  std::vector<std::string> Rows(TTreeNode* panel) {
    // The event builds the rows anew and does not append to those of an earlier call: the same
    // panel gives 41 rows and then 67 after a change of login mode, not 108.
    Post(panel, evDisplayCustomizable, nullptr);
    std::vector<std::string> rows;
    TDeviceData& sheet = Sheet(panel);
    for (int index = 0; index < sheet.Count(); ++index) {
      const TDeviceVariable& v = *sheet.GetVariable(index);
      rows.push_back(v.Name + "|" + v.Type + "|" + v.Key + "|" + std::to_string(v.Access) + "|" +
                     std::to_string(v.MaxLength) + "|" + v.Value);
    }
    return rows;
  }
};

// The 41 rows outside a controller are 9 general ones, 14 service times (start and stop for seven
// days), 9 for three secret codes, 2 further codes, 4 lines and 3 closing rows. The expected rows
// sample each group, mainly at its ends, so a row that is added or dropped shifts the indexes
// after it.
TEST_F(PanelSheetTest, RowsFollowThePlaceAndTheLoginMode) {
  TTreeNode* panel = Drop(Plate());
  ASSERT_NE(panel, nullptr);
  // Set with seconds, but row 9 shows 07:30, since the sheet gives times as hours and minutes.
  ASSERT_TRUE(Set(panel, Tr("Tradesman: Monday start time"), "07:30:00"));
  std::vector<std::string> rows = Rows(panel);
  ASSERT_EQ(rows.size(), 41u);
  const std::string font = Main().GetUserNameFont();
  const std::pair<int, std::string> expected[] = {
      {0, "Descrizione|CH|$$Description|0|16|Velmar 0.1"},
      {1, "N/S o codice Id|U:Velmar|$$PhysicalId|0|12|" + Id(panel)},
      {2, "Indirizzo di sistema|IT||2|5|10000"},
      {3, "Tempo apriporta (s)|IT:1:255|CfgDoorTmt|0|3|1"},
      {4, "Tempo comando ausiliario (5..1275 s)|IT:0:1275|CfgAuxTmt|0|4|5"},
      {5, "Tipo di posto esterno|P:Audio=True,Audio/Video=False|CfgModeEPType|0|3|False"},
      {6, "Retroilluminazione|P:Sempre accesa=True,Temporizzata=False|CfgModeFix_Lum|0|3|True"},
      {7, "Elenco utenti|F:1||0|0|"},
      {8, "Messaggi sul display|F:2||0|0|"},
      {9, "Fornitori: inizio lunedi|TM|CfgLu_Start|0|4|07:30"},
      {22, "Fornitori: fine domenica|TM|CfgDo_Stop|0|4|00:00"},
      {23, "Codice segreto 1:codice|CH|Codice segreto 1:codice|0|9|"},
      {24, "Codice segreto 1:modulo rele|C:*,Farsel,$$AddressVyr|Codice segreto 1:modulo rele|0|0|"},
      {25, "Codice segreto 1:rele n.|P:Nessuno=0,Rele 1=1,Rele 2=2,Rele 3=3|Codice segreto 1:rele n.|0|0|"},
      {31, "Codice segreto 3:rele n.|P:Nessuno=0,Rele 1=1,Rele 2=2,Rele 3=3|Codice segreto 3:rele n.|0|0|"},
      {32, "Codice apriporta|CH|UtnDefaultCodApriporta|0|9|"},
      {33, "Codice ausiliario|CH|UtnDefaultCodAusiliario|0|9|"},
      {34, "Linea audio/video 1|IT:0:255|CfgLine1|0|3|0"},
      {37, "Linea audio/video 4|IT:0:255|CfgLine4|0|3|0"},
      {38, "Mostra il logo|P:Si=True,No=False||0|5|True"},
      {39, "Carattere del dispositivo|P:USA=Ostrel437,Cirillico=Ostrel866,Europeo=Ostrel850||0|5|" + font},
      {40, "Versione SW|CH|$$SW|2|12|"},
  };
  for (const auto& [index, row] : expected) EXPECT_EQ(rows[static_cast<std::size_t>(index)], row) << index;

  // The login mode matters while the rows are built, so it is set just around the call and put
  // back before the assertions, which could leave the test early.
  harness.Shell().Login = lmDebug;
  rows = Rows(panel);
  harness.Shell().Login = lmDesign;
  ASSERT_EQ(rows.size(), 67u);
  // The debug login adds 67 - 41 = 26 rows, which start at index 41, after the normal sheet.
  const std::pair<int, std::string> debugRows[] = {
      {41, "$$PhysicalId|CH||5|0|" + Id(panel)},
      {52, "$$OwnAddresses|CH||5|0|10000:1"},
      {56, "$$AVLines|CH||5|0|0,0,0,0"},
      {57, "Modulo rele dei codici segreti|C:*,Farsel,$$AddressVyr|CfgFarselAddr|0|4|0"},
      {58, "Indirizzo telefono pubblico|IT|CfgPPAddr|0|5|0"},
      {59, "CfgDevsFirst|IT||4|5|10000"},
      {62, "CfgUsersLast|IT||4|5|9999"},
      {66, "CfgModeDCon4|IT||4|5|True"},
  };
  for (const auto& [index, row] : debugRows) EXPECT_EQ(rows[static_cast<std::size_t>(index)], row) << index;
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(PanelSheetTest, UnderABlockControllerOnlyItsNumberedLinesGetRows) {
  struct Case {
    std::vector<std::string> ControllerLines;
    std::vector<std::string> LineRows;  // caption|value
  };
  // The panel's first line is cleared after its creation, so the row of
  // that line reads "False".
  const Case cases[] = {
      {{"3", "", "x", "7"}, {"Usa linea audio/video n. 03|False", "Usa linea audio/video n. 07|True"}},
      {{"", "0", "", "-2"}, {}},
      {{"12", "0", "0", "0"}, {"Usa linea audio/video n. 12|False"}},
  };
  for (const Case& each : cases) {
    TTreeNode* panel = Drop(Plate(true, each.ControllerLines));
    ASSERT_NE(panel, nullptr);
    Main().SetRecord(panel, "CfgLine1", "0");
    const std::vector<std::string> rows = Rows(panel);
    // 37 is the normal 41 without the four line rows, which are replaced by one row for each
    // usable line of the controller.
    ASSERT_EQ(rows.size(), 37u + each.LineRows.size());
    for (std::size_t i = 0; i < each.LineRows.size(); ++i) {
      const std::string& expected = each.LineRows[i];
      const std::size_t bar = expected.find('|');
      // Puts the type and access fields between caption and value: 03|False becomes
      // 03|P:Si=True,No=False||0|4|False. The line rows start at index 34, where the four numbered
      // lines stand outside a controller.
      EXPECT_EQ(rows[34 + i], expected.substr(0, bar) + "|P:Si=True,No=False||0|4" + expected.substr(bar));
    }
    // The logo row has to follow the last line row directly, or be row 34 itself when there is
    // none. 14 is the length of its caption.
    EXPECT_EQ(rows[34 + each.LineRows.size()].substr(0, 14), "Mostra il logo");
  }
}

TEST_F(PanelSheetTest, APanelWithoutItsRowCannotBeShownOrEdited) {
  TTreeNode* panel = Drop(Plate());
  TTreeNode* shown = Drop(Plate());
  ASSERT_EQ(Rows(shown).size(), 41u);
  harness.Execute("DELETE FROM Velmar WHERE DspNeuronId = :id", {Id(panel)});
  Post(panel, evDisplayCustomizable, nullptr);
  Post(panel, evNodeCustomizeBegin, nullptr);
  // Showing and editing fail with different messages, in the order the two events were posted.
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{Tr("Cannot display device data of: ") + Id(panel),
                                                   Tr("Cannot open the table") + "Velmar.db"}));
  // The failed attempts do not empty the sheet: it has 41 rows, the number built for the other
  // panel above.
  EXPECT_EQ(Sheet(panel).Count(), 41);
}

// A refused sheet reports its faults together, in sheet order, and saves none of its values, not
// even the valid ones. An accepted one is saved and marks the panel modified.
TEST_F(PanelSheetTest, AnEditedSheetIsCheckedBeforeItIsSaved) {
  struct Case {
    const char* What;
    std::vector<std::pair<const char*, std::string>> Values;  // English caption, value
    std::vector<std::string> Messages;                        // empty: saved
  };
  const std::string nine = "123456789";
  const std::string ten = "1234567890";
  // The cases sit on the edges of the checks. An auxiliary time of 0 passes as a multiple of five,
  // an empty one does not. A band may start and stop at the same time. A start time set alone is
  // compared with the default stop of 00:00, so it is reversed. A code of nine characters passes
  // and one of ten is refused.
  const Case cases[] = {
      {"aux time 0", {{"Aux command time (5..1275 s)", "0"}}, {}},
      {"aux time 1275", {{"Aux command time (5..1275 s)", "1275"}}, {}},
      {"aux time 7",
       {{"Aux command time (5..1275 s)", "7"}},
       {Tr("The field: Aux Time Out must be a multiple of five")}},
      {"aux time empty",
       {{"Aux command time (5..1275 s)", ""}},
       {Tr("The field: Aux Time Out must be a multiple of five")}},
      {"equal band",
       {{"Tradesman: Monday start time", "08:00:00"}, {"Tradesman: Monday stop time", "08:00:00"}},
       {}},
      {"Monday reversed",
       {{"Tradesman: Monday start time", "18:00:00"}, {"Tradesman: Monday stop time", "08:00:00"}},
       {Tr("Start time must be lower than stop time (Mon)")}},
      {"Tuesday reversed",
       {{"Tradesman: Tuesday start time", "10:00:00"}},
       {Tr("Start time must be lower than stop time (Thu)")}},
      {"codes of nine", {{"E.P. secret code 3:user code", nine}, {"Door open code", nine}}, {}},
      {"two bands and a long code",
       {{"Tradesman: Wednesday start time", "23:00:00"},
        {"Tradesman: Sunday start time", "00:01:00"},
        {"Door open code", ten}},
       {Tr("Start time must be lower than stop time (Wen)"),
        Tr("Start time must be lower than stop time (Sun)"),
        Tr("Door open code") + Tr(": maximum code length is 9 digits")}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    TTreeNode* panel = Drop(Plate());
    ASSERT_NE(panel, nullptr);
    // X is a mark that the creation does not set, so the state shows whether the sheet was saved:
    // M after a save, still X after a refusal.
    Data(panel).State = "X";
    Post(panel, evNodeCustomizeBegin, nullptr);
    // Changes the open sheet only; the panel's row is not written before the sheet is ended with
    // Ok.
    for (const auto& [caption, value] : each.Values) Sheet(panel).SetValue(Tr(caption), value);
    TNodeCustomizeEndRecord ok{kCustomizeEndPost};
    const int answer = Post(panel, evNodeCustomizeEnd, &ok);
    EXPECT_EQ(TakeBoxes(), each.Messages);
    // The answer 1 lets the sheet close and 0 keeps it open, which is why the refused cases still
    // have a sheet to cancel.
    EXPECT_EQ(answer, each.Messages.empty() ? 1 : 0);
    EXPECT_EQ(Data(panel).State, each.Messages.empty() && !each.Values.empty() ? "M" : "X");
    if (each.Messages.empty()) {
      for (const auto& [caption, value] : each.Values) {
        // Times are entered with seconds and read back without them: 08:00:00 has eight characters
        // with a colon at index 2 and becomes 08:00. Codes and numbers are compared as entered.
        const std::string expected = value.size() == 8 && value[2] == ':' ? value.substr(0, 5) : value;
        EXPECT_EQ(Get(panel, Tr(caption)), expected.empty() ? "" : expected) << caption;
      }
    } else {
      // Cancelling after a refused Ok closes the sheet and saves nothing.
      TNodeCustomizeEndRecord cancel{kCustomizeEndAbort};
      EXPECT_EQ(Post(panel, evNodeCustomizeEnd, &cancel), 1);
      // Fields read from the panel's row still hold their creation defaults, 5 and empty, so
      // nothing of the refused edit was stored.
      EXPECT_EQ(Field(panel, "CfgAuxTmt"), "5");
      EXPECT_EQ(Field(panel, "UtnDefaultCodApriporta"), "");
      EXPECT_EQ(Data(panel).State, "X");
    }
  }
}

// Each case gets one detail of a button click wrong and keeps the others right, so each condition
// is shown to be needed on its own. Such a click must trace nothing and leave the state at X.
TEST_F(PanelSheetTest, OnlyAButtonRowClickReachesTheButtons) {
  TTreeNode* panel = Drop(Plate());
  ASSERT_NE(panel, nullptr);
  Data(panel).State = "X";
  struct Case {
    const char* What;
    TMouseButton Button;
    TShiftState Shift;
    int X;
    int Y;
  };
  const Case cases[] = {
      {"no marker", mbRight, kDataSheetButtonShift, 10, 1},
      {"other shift state", mbRight, ssShift | ssCtrl, kDataSheetButtonMarker, 1},
      {"unknown button", mbRight, kDataSheetButtonShift, kDataSheetButtonMarker, 3},
      {"middle button", mbMiddle, kDataSheetButtonShift, kDataSheetButtonMarker, 1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    TraceCapture trace;
    // The record takes the shift state by address, so the state must outlive the posted event;
    // here it lives in the table of cases.
    TNodeClickRecord click{panel, each.Button, &each.Shift, each.X, each.Y};
    EXPECT_EQ(Post(panel, evNodeClick, &click), 0);
    EXPECT_EQ(trace.Count("Velmar:"), 0);
    EXPECT_EQ(Data(panel).State, "X");
  }
  // A left click shows the sheet.
  Sheet(panel).ClearVariables();
  const TShiftState none = 0;
  TNodeClickRecord left{panel, mbLeft, &none, 5, 5};
  EXPECT_EQ(Post(panel, evNodeClick, &left), 0);
  EXPECT_EQ(Sheet(panel).Count(), 41);
  EXPECT_TRUE(TakeBoxes().empty());
}

}  // namespace
}  // namespace velmar_test
