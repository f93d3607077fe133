// The door panel's variables, its report lines, its renaming and its part in
// a renumbering and in the follow-up of other devices.
#include <climits>
#include <string>
#include <vector>

#include "tests/plugins/DllVelmar/PanelFixture.h"

namespace velmar_test {
namespace {

// The row is changed with plain SQL after the drop, so the line and software answers prove that
// the panel reads its stored row and not values remembered from the moment it was inserted.
TEST_F(PanelTest, MetaVariablesAnswerFromTheRecordAndTheRow) {
  TTreeNode* panel = Drop(Plate());
  ASSERT_NE(panel, nullptr);
  harness.Execute(
      "UPDATE Velmar SET CfgLine1 = 3, CfgLine2 = NULL, CfgLine3 = 0, CfgLine4 = 7, Software = 'QUL7T' "
      "WHERE DspNeuronId = :id",
      {Id(panel)});
  // A NULL line keeps its place as an empty text between the commas while a stored 0 is printed,
  // so 3, NULL, 0 and 7 give "3,,0,7" and a reader can still tell the fourth line by its position.
  // The own address is written as address and count, here "10000:1".
  const std::pair<const char*, std::string> answers[] = {
      {kMetaPhysicalId, Id(panel)},
      {kMetaIsPhysical, "TRUE"},
      {kMetaState, "V"},
      {kMetaClassId, "Velmar"},
      {kMetaDescription, "Velmar 0.1"},
      {kMetaNetworkType, "LON"},
      {kMetaIsSequenced, "TRUE"},
      {kMetaIsMultipable, "TRUE"},
      {kMetaMultipleCopiesPrompt, "Quanti posti esterni ?"},
      {kMetaAskSubnode, ""},
      {kMetaInsertWizard, ""},
      {kMetaRequiredAddresses, "1"},
      {kMetaOwnAddresses, "10000:1"},
      {kMetaAddressVyr, "10000"},
      {kMetaAVLines, "3,,0,7"},
      {kMetaDeviceAddressVyr, ""},
      {kMetaSW, "QUL7T"},
      {kMetaActiveAddressVyrList, "10000"},
      {"CfgUsersLast", "9999"},
      {"CfgModeDCon2", "True"},
  };
  for (const auto& [name, answer] : answers) EXPECT_EQ(Get(panel, name), answer) << name;
  // Address 0 counts as no active address and empties this list, although the panel still reports
  // it among its own addresses as "0:1", which ANewAddressIsStoredAndLoaded expects.
  harness.Execute("UPDATE Velmar SET CfgAddr = 0 WHERE DspNeuronId = :id", {Id(panel)});
  EXPECT_EQ(Get(panel, kMetaActiveAddressVyrList), "");
}

TEST_F(PanelTest, CaptionsReadAndWriteTheirFields) {
  TTreeNode* panel = Drop(Plate());
  ASSERT_NE(panel, nullptr);
  struct Case {
    const char* Caption;  // English
    const char* Value;
    bool Taken;
    const char* Field;
    const char* Stored;
    const char* ReadBack;
  };
  // The rows run in this order on one panel, and a refused value is checked against what the row
  // before it stored: "24:00" leaves the 17:45 already there. Stored and ReadBack differ on
  // purpose. A time is stored behind the date 1899-12-30 and read back without seconds, a Farsel
  // address of 0 is stored as empty, and an empty font reads back as "Ostrel437".
  const Case cases[] = {
      {"Door open time (s)", "30", true, "CfgDoorTmt", "30", "30"},
      {"E.P. type", "True", true, "CfgModeEPType", "True", "True"},
      {"E.P. secret code 2:Farsel", "0", true, "UtnDefaultIndirizzoFarsel2", "", ""},
      {"E.P. secret code 2:Farsel", "12", true, "UtnDefaultIndirizzoFarsel2", "12", "12"},
      {"E.P. secret code 3:realy n.", "2", true, "UtnDefaultIndiceRele3", "2", "2"},
      {"Tradesman: Friday stop time", "17:45:00", true, "CfgVe_Stop", "1899-12-30 17:45:00", "17:45"},
      {"Tradesman: Friday stop time", "17:45", true, "CfgVe_Stop", "1899-12-30 17:45:00", "17:45"},
      {"Tradesman: Friday stop time", "24:00", false, "CfgVe_Stop", "1899-12-30 17:45:00", "17:45"},
      {"Device font", "", true, "CfgCodePage", "", "Ostrel437"},
      {"Device font", "Ostrel866", true, "CfgCodePage", "Ostrel866", "Ostrel866"},
      {"Farsel for secret codes", "20001", true, "CfgFarselAddr", "20001", "20001"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(std::string(each.Caption) + " := " + each.Value);
    // "X" is a marker the panel does not set in these tests. A value that is taken must turn it
    // into "M", and a refused one must leave it, so a state written by mistake shows up.
    Data(panel).State = "X";
    EXPECT_EQ(Set(panel, Tr(each.Caption), each.Value), each.Taken);
    EXPECT_EQ(Field(panel, each.Field), each.Stored);
    EXPECT_EQ(Get(panel, Tr(each.Caption)), each.ReadBack);
    EXPECT_EQ(Data(panel).State, each.Taken ? "M" : "X");
  }

  // Names the panel does not take: one trace line, no state change.
  const std::string unknown[] = {Tr("System Address"), "CfgUsersFirst", "E.P. secret code 3:relay n.",
                                 "Door open code", Tr("SW version")};
  for (const std::string& name : unknown) {
    // A capture of its own for each name keeps the count at one line per refused call, free of the
    // traces of the names before it.
    TraceCapture trace;
    Data(panel).State = "X";
    EXPECT_FALSE(Set(panel, name, "1")) << name;
    EXPECT_EQ(trace.Count("VelmarErrore: SetData: variabile '" + name + "' sconosciuta"), 1) << name;
    EXPECT_EQ(Data(panel).State, "X");
  }
  TraceCapture trace;
  // Names are matched with their case: "$$PhysicalId" names the identifier, the lower-case form is
  // unknown. Reading an unknown name gives an empty text and a trace line of GetData, where
  // writing one gives a line of SetData.
  EXPECT_EQ(Get(panel, "$$physicalid"), "");
  EXPECT_EQ(trace.Count("VelmarErrore: GetData: variabile '$$physicalid' sconosciuta"), 1);
}

TEST_F(PanelTest, LineUseRowsMapYesAndNoOntoTheFourLines) {
  TTreeNode* panel = Drop(Plate());
  ASSERT_NE(panel, nullptr);
  auto row = [&](int line) {
    char caption[64];
    std::snprintf(caption, sizeof caption, "Usa linea audio/video n. %02d", line);
    return std::string(caption);
  };
  auto lines = [&]() { return Get(panel, kMetaAVLines); };
  struct Case {
    const char* Before;
    int Line;
    const char* Value;
    bool Taken;
    const char* After;
  };
  // Yes puts the line into the first place holding 0, so 9 on "3,0,0,0" gives "3,9,0,0". It does
  // not look whether the line is already there: "9,0,0,0" becomes "9,9,0,0". No clears every place
  // holding the line, as in "5,0,5,0" to all zeros. The call is refused when yes finds no free
  // place or no finds nothing to clear. "true" is accepted in any of the three spellings shown,
  // and "no" works like "false".
  const Case cases[] = {
      {"0,7,0,0", 7, "false", true, "0,0,0,0"}, {"3,0,0,0", 9, "true", true, "3,9,0,0"},
      {"0,0,5,0", 9, "TRUE", true, "9,0,5,0"},  {"9,0,0,0", 9, "True", true, "9,9,0,0"},
      {"1,2,3,4", 9, "True", false, "1,2,3,4"}, {"1,2,3,4", 9, "False", false, "1,2,3,4"},
      {"5,0,5,0", 5, "no", true, "0,0,0,0"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(std::string(each.Before) + " line " + std::to_string(each.Line) + " " + each.Value);
    int value[4];
    std::sscanf(each.Before, "%d,%d,%d,%d", &value[0], &value[1], &value[2], &value[3]);
    // The starting lines go straight into the record rather than through Set, so that the state
    // and the places are not already shaped by the code under test.
    for (int i = 0; i < 4; ++i)
      Main().SetRecord(panel, "CfgLine" + std::to_string(i + 1), std::to_string(value[i]));
    Data(panel).State = "X";
    EXPECT_EQ(Set(panel, row(each.Line), each.Value), each.Taken);
    EXPECT_EQ(lines(), each.After);
    EXPECT_EQ(Data(panel).State, each.Taken ? "M" : "X");
  }
  Main().SetRecord(panel, "CfgLine2", "7");
  EXPECT_EQ(Get(panel, row(7)), "True");
  EXPECT_EQ(Get(panel, row(8)), "False");
  // The English form of the row is no name of the Italian sheet.
  EXPECT_EQ(Get(panel, "Use Audio/Video line nr. 07"), "");
}

TEST_F(PanelTest, ReportLinesInBothForms) {
  TTreeNode* plate = Plate();
  const std::string realId = "0A0B0C0D0E0F";
  TTreeNode* real = Drop(plate, &realId);
  TTreeNode* virtualPanel = Drop(plate);
  ASSERT_NE(real, nullptr);
  ASSERT_NE(virtualPanel, nullptr);
  ASSERT_TRUE(Set(real, Tr("E.P. type"), "True"));
  ASSERT_TRUE(Set(real, Tr("Tradesman: Monday start time"), "06:05:00"));
  harness.Execute("UPDATE Velmar SET CfgCodePage = NULL WHERE DspNeuronId = :id", {realId});

  // The record holds only pointers, so the handler writes its results into the caller's variables.
  // The indent is set to 12 before each call so that the value 34 expected below cannot be a
  // leftover.
  auto print = [&](TTreeNode* panel, std::uint8_t code, int& indent, std::string& title) {
    indent = 12;
    std::string body;
    TNodePrintRecord record{&indent, &title, &body};
    EXPECT_EQ(Post(panel, code, &record), 0);
    return body;
  };
  int indent = 0;
  std::string title;
  // A panel dropped without an identifier prints "--" in place of one in the short form, whereas
  // the panel given realId prints that identifier.
  EXPECT_EQ(print(virtualPanel, evNodePrint, indent, title), Tr("S/N or Id code") + ": --");
  EXPECT_EQ(indent, 3 * 8 + 10);
  EXPECT_EQ(title, "Velmar 0.2");

  const std::string body = print(real, evNodePrintDetail, indent, title);
  std::vector<std::string> lines;
  // The separator is a line feed followed by a carriage return, in that order, and stands between
  // lines only. The last line therefore ends at npos, where substr takes the rest of the text and
  // the loop stops.
  for (std::size_t start = 0;;) {
    const std::size_t end = body.find("\n\r", start);
    lines.push_back(body.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // The count must hold before the lookups below, which index up to 37. An added or removed report
  // line shifts the indexes after it, so both the count and the table need changing together.
  ASSERT_EQ(lines.size(), 38u);
  const std::pair<int, std::string> expected[] = {
      {0, Tr("S/N or Id code") + ": " + realId},
      {1, Tr("LON Subnet") + ": " + std::to_string(Data(real).Subnet) + " " + Tr("LON Node") + ": " +
              std::to_string(Data(real).Node)},
      {2, Tr("Audio/Video line 1") + ": 0"},
      {8, Tr("E.P. type") + ": Audio"},
      {9, Tr("Backlight mode") + ": Sempre accesa"},
      {12, Tr("Tradesman: Monday start time") + ": 06:05"},
      {34, Tr("E.P. secret code 3:realy n.") + ": "},
      {37, Tr("Device font") + ": USA"},
  };
  for (const auto& [index, line] : expected) EXPECT_EQ(lines[static_cast<std::size_t>(index)], line) << index;
}

TEST_F(PanelTest, ANewIdentifierCarriesIntoItsLinksAndPages) {
  TTreeNode* plate = Plate();
  // The user has to be in the tree before the panel is dropped, because the drop writes the
  // panel's list row that the count of 1 for the new identifier relies on.
  Add(Add(Main().GetParent(plate), "USERS"), "USER");
  TTreeNode* panel = Drop(plate);
  TTreeNode* other = Drop(plate);
  ASSERT_NE(panel, nullptr);
  const std::string oldId = Id(panel);
  // The panel listed by another panel, and rows of another plant under the old identifier.
  harness.Execute("INSERT INTO ListaDispositivi VALUES (1, :other, :old, 'I')", {Id(other), oldId});
  harness.Execute("INSERT INTO ListaDispositivi VALUES (2, :old, :old, 'I')", {oldId});
  harness.Execute(
      "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, TstStato) VALUES (2, :old, 1, 1, 'I')",
      {oldId});
  // A quote in an identifier is data, never SQL.
  const std::string newId = "0A1B\"2C'3D";
  // The rename ends in state "I" rather than the "M" of an ordinary change, so the marker shows
  // that this value was written by the rename itself.
  Data(panel).State = "X";
  ASSERT_TRUE(Set(panel, Tr("S/N or Id code"), newId));
  EXPECT_EQ(Id(panel), newId);
  // Renamed, the panel counts as not yet programmed.
  EXPECT_EQ(Data(panel).State, "I");
  EXPECT_EQ(Field(panel, "DspNeuronId"), newId);
  auto count = [&](const std::string& sql, const std::string& id) { return harness.Scalar(sql, {id}); };
  EXPECT_EQ(count("SELECT COUNT(*) FROM ListaDispositivi WHERE ImpCodice = 1 AND DspNeuronId = :id", newId),
            "1");
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM ListaDispositivi WHERE ImpCodice = 1 AND DspNeuronIdList = :id", newId),
      "1");
  // The drop gives the panel fifteen text pages, and all of them must follow the new identifier.
  // The page inserted above for plant 2 must stay under the old one, as the count further down
  // checks.
  EXPECT_EQ(count("SELECT COUNT(*) FROM Testi WHERE ImpCodice = 1 AND DspNeuronId = :id", newId), "15");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ListaDispositivi WHERE ImpCodice = 1 AND (DspNeuronId = :id OR "
                  "DspNeuronIdList = :id)",
                  oldId),
            "0");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Testi WHERE DspNeuronId = :id", oldId), "1");
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM ListaDispositivi WHERE ImpCodice = 2 AND DspNeuronIdList = :id", oldId),
      "1");

  // Without its row the panel keeps its identifier.
  harness.Execute("DELETE FROM Velmar WHERE DspNeuronId = :id", {newId});
  // With no row to rename, the call fails before it touches the node: identifier and state stay as
  // they were and no message box appears.
  Data(panel).State = "X";
  EXPECT_FALSE(Set(panel, "$$PhysicalId", "0A1B2C3D4E5F"));
  EXPECT_EQ(Id(panel), newId);
  EXPECT_EQ(Data(panel).State, "X");
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(PanelTest, ANewAddressIsStoredAndLoaded) {
  TTreeNode* panel = Drop(Plate());
  ASSERT_NE(panel, nullptr);
  // Address 0 is stored like any other and still marks the panel as modified.
  for (const int address : {20100, 0}) {
    Data(panel).State = "X";
    TRenumberingSetNewAddressRecord record{address};
    EXPECT_EQ(Post(panel, evRenumberingSetNewAddressVyr, &record), 0);
    EXPECT_EQ(Field(panel, "CfgAddr"), std::to_string(address));
    EXPECT_EQ(Get(panel, kMetaOwnAddresses), std::to_string(address) + ":1");
    EXPECT_EQ(Data(panel).State, "M");
  }
}

TEST_F(PanelTest, RenumberingRecomputesTheFieldsThatDependOnTheTree) {
  // No main entrance: the first line is needed only once a switchboard is there.
  TTreeNode* plant = Add(nullptr, "PLANT");
  TTreeNode* block = Add(plant, "Garvo");
  TTreeNode* plate = Add(block, "PLATEVyr");
  TTreeNode* users = Add(block, "USERS");
  // The higher address is added first, so the expected range 1001 to 1005 comes from comparing
  // addresses and not from the order in the tree.
  Add(users, "USER", 1005);
  Add(users, "USER", 1001);
  Add(block, "Farsel", 20007);
  TTreeNode* panel = Drop(plate);
  Add(plate, "Tobrin", 10003);
  TTreeNode* outside = Drop(Add(plant, "PLATEVyr"));
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(outside, nullptr);
  for (TTreeNode* each : {panel, outside}) {
    TRenumberingSetNewAddressRecord address{each == panel ? 10001 : 10020};
    Post(each, evRenumberingSetNewAddressVyr, &address);
  }
  const TRenumberingMap empty;
  // The pair only makes the map non-empty. The panel outside has address 10020, which is not in
  // it, and is recomputed all the same.
  const TRenumberingMap map = {{10000, 10001}};

  // An empty map touches nothing.
  Data(panel).State = "X";
  TRenumberingDoneRecord nothing{&empty};
  EXPECT_EQ(Post(panel, evRenumberingDone, &nothing), 0);
  // The tree already holds users 1001 and 1005, yet the field keeps the 1 it had since the drop,
  // because an empty map ends the work before anything is recomputed.
  EXPECT_EQ(Field(panel, "CfgUsersFirst"), "1");
  EXPECT_EQ(Data(panel).State, "X");

  TRenumberingDoneRecord done{&map};
  EXPECT_EQ(Post(panel, evRenumberingDone, &done), 0);
  EXPECT_EQ(Post(outside, evRenumberingDone, &done), 0);
  // The device range covers the panel itself and its neighbour on the plate, 10001 to 10003. The
  // Farsel is found under the same block controller.
  const std::pair<const char*, const char*> underBlock[] = {
      {"CfgUsersFirst", "1001"}, {"CfgUsersLast", "1005"},   {"CfgDevsFirst", "10001"},
      {"CfgDevsLast", "10003"},  {"CfgFarselAddr", "20007"}, {"CfgModeDCon1", "False"},
      {"CfgModeDCon4", "False"}, {"CfgLine1", "0"},
  };
  for (const auto& [field, value] : underBlock) EXPECT_EQ(Field(panel, field), value) << field;
  EXPECT_EQ(Data(panel).State, "M");
  // Without a block controller above it the panel sees neither the users nor the Farsel of the
  // other branch, and its device range shrinks to its own address.
  const std::pair<const char*, const char*> noBlock[] = {
      {"CfgUsersFirst", "0"},   {"CfgUsersLast", "0"},  {"CfgDevsFirst", "10020"},
      {"CfgDevsLast", "10020"}, {"CfgFarselAddr", "0"}, {"CfgModeDCon1", "True"},
  };
  for (const auto& [field, value] : noBlock) EXPECT_EQ(Field(outside, field), value) << field;

  // A renumbering that changes nothing leaves the state alone.
  Data(panel).State = "X";
  Post(panel, evRenumberingDone, &done);
  EXPECT_EQ(Data(panel).State, "X");

  // The automatic first line: a switchboard anywhere asks for it; line 1 = 2 is left alone.
  Add(Add(plant, "PORTER"), "Dronik");
  Post(panel, evRenumberingDone, &done);
  EXPECT_EQ(Field(panel, "CfgLine1"), "1");
  Main().SetRecord(panel, "CfgLine1", "2");
  Post(panel, evRenumberingDone, &done);
  EXPECT_EQ(Field(panel, "CfgLine1"), "2");

  // Without its row: the message, checked against its English conversions.
  harness.Execute("DELETE FROM Velmar WHERE DspNeuronId = :id", {Id(outside)});
  Post(outside, evRenumberingDone, &done);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Cannot find device '" + Id(outside) + "' on plant 1"});
}

TEST_F(PanelTest, FollowsItsBlockControllersLinesAndItsUsers) {
  TTreeNode* block = Add(Add(Add(nullptr, "PLANT"), "MAIN"), "Garvo", 0, {"3", "5", "", ""});
  TTreeNode* plate = Add(block, "PLATEVyr");
  TTreeNode* user = Add(Add(block, "USERS"), "USER");
  TTreeNode* stranger = Add(Add(Main().GetParent(block), "USERS"), "USER");
  TTreeNode* panel = Drop(plate);
  TTreeNode* otherBlock = Add(Main().GetParent(block), "Garvo");
  ASSERT_NE(panel, nullptr);
  harness.Execute("INSERT INTO Utenti (ImpCodice, DspNeuronId, DspStato) VALUES (1, :u, 'I')", {Id(user)});

  struct Case {
    const char* What;
    TTreeNode* Target;
    std::string Class;
    std::string Caption;
    std::string OldValue;
    std::string NewValue;
    const char* Lines;
    bool Modified;
  };
  const Case cases[] = {
      {"line 1 from 3 to 4", block, "Garvo", Tr("Torsk Audio/Video line 1"), "3", "4", "4,5,0,0", true},
      {"another controller", otherBlock, "Garvo", Tr("Torsk Audio/Video line 2"), "5", "6", "4,5,0,0", false},
      {"from 0", block, "Garvo", Tr("Torsk Audio/Video line 3"), "0", "8", "4,5,0,0", true},
      {"another caption", block, "Garvo", Tr("Audio/Video line 2"), "5", "6", "4,5,0,0", false},
      {"listed user", user, "USER", Tr("Description"), "a", "b", "4,5,0,0", true},
      {"user not listed", stranger, "USER", Tr("Description"), "a", "b", "4,5,0,0", false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    Data(panel).State = "X";
    TNodeCustomizedRecord record{&each.Class, each.Target, &each.Caption, &each.NewValue, &each.OldValue};
    // The event is posted to the changed node, not to the panel, which must notice it by itself.
    EXPECT_EQ(Main().PostEvent(each.Target, evNodeCustomized, &record), 0);
    EXPECT_EQ(Get(panel, kMetaAVLines), each.Lines);
    EXPECT_EQ(Data(panel).State, each.Modified ? "M" : "X");
  }
  // A removed user or a removed link no longer counts.
  for (const char* sql : {"UPDATE Utenti SET DspStato = 'C' WHERE DspNeuronId = :id",
                          "UPDATE Utenti SET DspStato = 'I' WHERE DspNeuronId = :id",
                          "UPDATE ListaDispositivi SET DspStato = 'C' WHERE DspNeuronIdList = :id"}) {
    harness.Execute(sql, {Id(user)});
    if (std::string(sql).find("'I'") != std::string::npos) continue;
    Data(panel).State = "X";
    std::string userClass = "USER", caption = Tr("Description"), value = "c";
    TNodeCustomizedRecord record{&userClass, user, &caption, &value, &value};
    Main().PostEvent(user, evNodeCustomized, &record);
    EXPECT_EQ(Data(panel).State, "X") << sql;
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

}  // namespace
}  // namespace velmar_test
