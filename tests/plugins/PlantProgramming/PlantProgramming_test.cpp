// A plant programmed end to end: the real plant editor and its device
// commands, over the real connection form, drive the real plug-ins (plant
// node, grouping devices, users, door panel) and the programming engine to
// two simulated door panels behind the simulated bus adapter on a
// pseudo-terminal, on virtual time. The users hang from no USERS node (that
// needs a block controller): they reach the panels through the rows the
// user-list editor writes, Utenti and ListaDispositivi.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DoorPanelDevice.h"
#include "SimulatedAdapter.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/engine/ConnectionMessages.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/Settings.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/PlantProgramming/FormLinks.h"
#include "tests/plugins/PlantProgramming/PanelFactoryState.h"
#include "tests/plugins/PlantProgramming/ProgrammingRig.h"
#include "tests/plugins/PlantProgramming/TwoPanelPlant.h"
#include "tests/support/host/HostHarness.h"

namespace {

using Millis = GuiThreadServices::Millis;

const std::string& kFirst = two_panel_plant::kPanels[0];
const std::string& kSecond = two_panel_plant::kPanels[1];
using two_panel_plant::kUsers;

// The dialogs: the confirmation with its boxes as `Options`; the service pin
// pressed on `Pin` when set; Abort pressed `AbortAfter` after a wait window
// that offers it shows, when set.
class CommandsUi : public TDeviceCommandsUi {
 public:
  TProgrammingOptions Options;
  std::vector<std::string> Waits;
  const sim::SimulatedDevice* Pin = nullptr;
  std::optional<Millis> AbortAfter;

  bool ConfirmProgramming(TProgrammingOptions& options) override {
    options = Options;
    return true;
  }
  void ShowWait(const std::string& text, bool abortable) override {
    Waits.push_back(text);
    aborted_ = false;
    if (abortable && AbortAfter) abort_ = Gui().StartTimer(*AbortAfter, false, [this] { aborted_ = true; });
  }
  bool WaitAborted() override { return aborted_; }
  void CloseWait() override {
    if (abort_ != 0) Gui().StopTimer(abort_);
    abort_ = 0;
  }
  bool WaitServicePin(TServicePinAnswer& answer) override {
    if (!Pin) return false;
    answer.PhysicalId = Pin->NeuronIdHex();
    answer.ClassId = "Velmar";
    answer.Software = Pin->ProgramId;
    return true;
  }

 private:
  bool aborted_ = false;
  GuiThreadServices::TimerId abort_ = 0;
};

std::string Text(const sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// The bytes of a simulated list's records as texts, in order.
std::vector<std::string> Texts(const std::vector<sim::RecordListDevice::Record>& list) {
  std::vector<std::string> texts;
  for (const auto& record : list) texts.push_back(Text(record.bytes));
  return texts;
}

class PlantProgramming : public testing::Test, protected two_panel_plant::ProgrammingRig<CommandsUi> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    Connect();

    ASSERT_TRUE(two_panel_plant::Build(harness, panels));
    TTreeNode* entrance = panels[0]->Parent()->Parent();
    EXPECT_EQ(harness.Drop("USERS", entrance, "Users"), nullptr);  // only below a block controller
    editor.SavePlant();
    for (int panel = 0; panel < 2; ++panel)
      EXPECT_EQ(harness.Main().GetRecord(panels[panel], "CfgAddr"), std::to_string(120 + panel)) << panel;
    // A removed device that only a committed programming deletes for good.
    harness.Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspProgramId, DspNeuronId, DspStato, DspDescrizione)"
        " VALUES (1, 'Velmar', '000000000099', 'C', 'Gone')");
    harness.Prompter().ClearRecord();
  }
  void TearDown() override { Disconnect(); }

  static std::string UserId(int i) { return two_panel_plant::UserId(i); }
  static std::string Id(int panel) { return panel == 0 ? kFirst : kSecond; }
  static TTreeNodeDeviceData& Data(TTreeNode* node) {
    return *static_cast<TTreeNodeDeviceData*>(node->Data());
  }
  sim::DoorPanelDevice& Device(int panel) { return panel == 0 ? first : second; }
  static const std::vector<sim::RecordListDevice::Record>& List(sim::DoorPanelDevice& device, int kind) {
    return device.Lists[engine::DeviceTableByte(kind)];
  }

  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    return texts;
  }
  bool Committed() { return harness.Scalar("SELECT COUNT(*) FROM Dispositivi WHERE DspStato = 'C'") == "0"; }
  std::string CountRows(const std::string& table, int panel, const std::string& state) {
    return harness.Scalar("SELECT COUNT(*) FROM " + table + " WHERE DspNeuronId = :id AND DspStato = :state",
                          {Id(panel), state});
  }
  std::string CountPages(int panel, const std::string& state) {
    return harness.Scalar("SELECT COUNT(*) FROM Testi WHERE DspNeuronId = :id AND TstStato = :state",
                          {Id(panel), state});
  }

  // A text as the panel shows it: each row fitted to the font's width,
  // joined, trailing blanks removed, then the end mark.
  std::string PanelText(const std::vector<std::string>& rows, int font) {
    TMainInterface& main = harness.Main();
    const int width = main.GetFontLineLength(static_cast<std::uint8_t>(font));
    std::string text;
    for (const std::string& row : rows) text += main.FitToWidth(main.DecodeEscapes(row), width);
    text.erase(text.find_last_not_of(' ') + 1);
    return text + '\0';
  }

  // The pages of `panel` as its rows hold them: per message type, the texts
  // in page order.
  std::map<int, std::vector<std::string>> PagesInRows(int panel) {
    TQuery pages(
        "SELECT TstTipo, FntCodice, TstMessaggioLinea1, TstMessaggioLinea2, TstMessaggioLinea3,"
        " TstMessaggioLinea4 FROM Testi WHERE DspNeuronId = :id ORDER BY TstTipo, TstPagina",
        kPlantDatabaseName);
    pages.ParamByName("id").SetAsString(Id(panel));
    pages.Open();
    std::map<int, std::vector<std::string>> texts;
    for (; !pages.Eof(); pages.Next()) {
      std::vector<std::string> rows;
      for (const char* field :
           {"TstMessaggioLinea1", "TstMessaggioLinea2", "TstMessaggioLinea3", "TstMessaggioLinea4"})
        rows.push_back(pages.FieldByName(field).AsString());
      texts[pages.FieldByName("TstTipo").AsInteger()].push_back(
          PanelText(rows, pages.FieldByName("FntCodice").AsInteger()));
    }
    pages.Close();
    return texts;
  }

  // The users list `panel` must hold: per user by call address, the address
  // in two bytes, the call code, the name in the device's code page.
  std::vector<std::string> UsersInRows() {
    std::vector<std::string> users;
    for (int i = 1; i <= kUsers; ++i) {
      const int key = 10 + i;
      std::string name = PanelText({two_panel_plant::UserName(i), "Flat " + std::to_string(i), "", ""}, 2);
      name.pop_back();
      users.push_back(std::string{static_cast<char>(key >> 8), static_cast<char>(key & 0xFF)} +
                      std::to_string(200 + i) + '\0' + harness.Main().ConvertToDeviceCodePage(name) + '\0');
    }
    return users;
  }

  // LOGO.BIN as the build delivers it beside the program: the built-in
  // 91 x 32 picture after its width and height.
  static std::string DeliveredLogo() {
    std::ifstream file(ProgramFolder() + "/LOGO.BIN", std::ios::binary);
    std::string logo((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logo.size(), 366u);
    EXPECT_EQ(logo.substr(0, 2), std::string("\x5B\x20", 2));
    return logo;
  }

  // What the panel holds equals the rows: configuration, time bands, code
  // lists, users list, pages, and the logo before the first information page
  // where the row asks for it (the second panel).
  void ExpectPanelHoldsTheRows(int panel) {
    SCOPED_TRACE(Id(panel));
    sim::DoorPanelDevice& device = Device(panel);
    EXPECT_EQ(device.Subnet, Data(panels[panel]).Subnet);
    EXPECT_EQ(device.Node, Data(panels[panel]).Node);
    EXPECT_EQ(device.Group, 3);
    EXPECT_EQ(device.Domain, sim::Bytes{0x17});
    EXPECT_EQ(device.Description.substr(0, panels[panel]->Text().size()), panels[panel]->Text());
    // Address, lines, device and user ranges, door time; mode: DCon1, DCon3,
    // backlight, panel type; aux time 7 s as step 1 (5 s); porter, switchboard.
    EXPECT_EQ(sim::ToHex(device.Configuration), Hex(120 + panel, 4) + "01020304" + "0064" + "00C7" + "0001" +
                                                    "01F4" + "07" + "95" + "01" + "012C" + "0190");
    EXPECT_EQ(sim::ToHex(device.TimeBands[0]), "071E132D");
    for (int day = 1; day < 7; ++day) EXPECT_EQ(sim::ToHex(device.TimeBands[day]), "00000000") << day;
    EXPECT_EQ(Texts(List(device, 8)), std::vector<std::string>{std::to_string(4711 + panel) + '\0'});
    EXPECT_TRUE(List(device, 9).empty());
    EXPECT_TRUE(List(device, 10).empty());
    EXPECT_EQ(Texts(List(device, 7)), UsersInRows());
    const auto pages = PagesInRows(panel);
    EXPECT_FALSE(pages.empty());
    for (int kind = 1; kind <= 6; ++kind) {
      const auto found = pages.find(kind);
      std::vector<std::string> expected;
      if (kind == 1 && panel == 1) expected.push_back(std::string(1, '\0') + DeliveredLogo());
      if (found != pages.end()) expected.insert(expected.end(), found->second.begin(), found->second.end());
      EXPECT_EQ(Texts(List(device, kind)), expected) << kind;
    }
  }

  TTreeNode* panels[2] = {nullptr, nullptr};
};

// The plant is programmed whole: each panel holds what its rows say, every
// row and node is in step, the plant is committed and only then "Download
// completed" is said. A panel read back into emptied rows restores its
// record, its links and its pages.
TEST_F(PlantProgramming, ProgramsThePlantAndReadsAPanelBack) {
  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_FALSE(commands.SomeDevicesFailed());
  EXPECT_TRUE(Committed());
  EXPECT_FALSE(form.PlantConnected());
  EXPECT_EQ(ui.Waits, std::vector<std::string>{"Programming plant. Wait, please ..."});
  for (int panel = 0; panel < 2; ++panel) {
    ExpectPanelHoldsTheRows(panel);
    EXPECT_EQ(Data(panels[panel]).State, kStateInStep);
    EXPECT_EQ(CountRows("ListaDispositivi", panel, "X"), std::to_string(kUsers));
    EXPECT_EQ(CountPages(panel, "I"), "0");
  }

  const auto pages = PagesInRows(1);
  harness.Execute("DELETE FROM ListaDispositivi WHERE DspNeuronId = :id", {kSecond});
  harness.Execute("DELETE FROM Testi WHERE DspNeuronId = :id", {kSecond});
  harness.Execute(
      "UPDATE Velmar SET CfgAddr = 0, CfgDoorTmt = 0, CfgAuxTmt = 0, CfgPPAddr = 0, CfgLu_Start = NULL"
      " WHERE DspNeuronId = :id",
      {kSecond});
  const std::string name = panels[1]->Text();
  panels[1]->SetText("renamed");
  harness.Prompter().ClearRecord();
  editor.Tree().Select(panels[1]);
  ASSERT_TRUE(commands.ReadDevice()) << harness.Shell().GetStatusText();
  EXPECT_EQ(panels[1]->Text(), name);
  TMainInterface& main = harness.Main();
  EXPECT_EQ(main.GetRecord(panels[1], "CfgAddr"), "121");
  EXPECT_EQ(main.GetRecord(panels[1], "CfgDoorTmt"), "7");
  EXPECT_EQ(main.GetRecord(panels[1], "CfgAuxTmt"), "5");  // the panel keeps steps of 5 s
  EXPECT_EQ(main.GetRecord(panels[1], "CfgPPAddr"), "300");
  EXPECT_EQ(main.GetRecord(panels[1], "Software"), "VELMAR01");
  EXPECT_EQ(CountRows("ListaDispositivi", 1, "X"), std::to_string(kUsers));
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspNeuronId = :id", {kSecond}),
            std::to_string(kUsers));
  // Pages come back in number, order and text, byte for byte (characters
  // outside ASCII included).
  EXPECT_EQ(PagesInRows(1), pages);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Utenti"), std::to_string(kUsers));
  // Every name the panel sent back is known again, the one outside ASCII
  // included: no alias was added.
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Utenti WHERE TRIM(COALESCE(UtnNomeAlias1, '')) <> ''"), "0");
  // The first panel's rows are untouched.
  EXPECT_EQ(CountRows("ListaDispositivi", 0, "X"), std::to_string(kUsers));
  ExpectPanelHoldsTheRows(0);
}

// A factory reset through the service pin leaves the panel in the factory
// state: the factory configuration and bands, the hundred user codes, and
// the factory pages after the logo beside the program.
TEST_F(PlantProgramming, AFactoryResetLeavesTheFactoryState) {
  ui.Pin = &first;
  commands.ResetToFactoryDefault();
  ASSERT_FALSE(harness.Prompter().Boxes().empty());
  EXPECT_NE(harness.Prompter().Boxes().front().text.find(kFirst), std::string::npos);
  EXPECT_EQ(BoxTexts().back(), " Done ");
  panel_factory_state::ExpectFactoryConfiguration(first);
  const auto& users = List(first, 7);
  ASSERT_EQ(users.size(), 100u);
  for (int n = 1; n <= 100; ++n) {
    EXPECT_EQ(Text(users[n - 1].bytes), (std::string{static_cast<char>(n >> 8), static_cast<char>(n)} +
                                         std::to_string(n) + '\0' + '\0'))
        << n;
  }
  const auto& information = List(first, 1);
  ASSERT_EQ(information.size(), 5u);  // the logo and four pages
  EXPECT_EQ(Text(information[0].bytes), std::string(1, '\0') + DeliveredLogo());
  for (const int list : {2, 3, 4}) EXPECT_EQ(List(first, list).size(), 4u) << list;
  for (const int list : {5, 6, 8, 9, 10}) EXPECT_TRUE(List(first, list).empty()) << list;
  EXPECT_TRUE(second.Received.empty());
  // Nothing of it reaches the rows.
  EXPECT_EQ(CountPages(0, "I"),
            harness.Scalar("SELECT COUNT(*) FROM Testi WHERE DspNeuronId = :id", {kFirst}));
  EXPECT_EQ(harness.Main().GetRecord(panels[0], "CfgAddr"), "120");
  EXPECT_FALSE(form.PlantConnected());
}

// Faults: a panel that does not answer is listed as failed and keeps its
// rows' state while the other is programmed, and nothing is committed; an
// adapter removed in the middle ends with the failure and no commit.
TEST_F(PlantProgramming, FailuresAreReportedAndNothingIsCommitted) {
  second.Silent = true;
  ui.Options.IgnoreProgrammingErrors = true;
  commands.ProgramPlant();
  EXPECT_TRUE(commands.SomeDevicesFailed());
  const std::string failed = panels[1]->Text() + "(" + kSecond + ")";
  EXPECT_NE(commands.FailureText().find(failed), std::string::npos) << commands.FailureText();
  EXPECT_EQ(commands.FailureText().find(kFirst), std::string::npos);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Some devices couldn't be programmed\n\n" + commands.FailureText()}));
  EXPECT_FALSE(Committed());
  ExpectPanelHoldsTheRows(0);
  EXPECT_EQ(CountRows("ListaDispositivi", 1, "I"), std::to_string(kUsers));
  EXPECT_EQ(CountPages(1, "X"), "0");
  EXPECT_EQ(second.ConfigurationPresets, 0);

  // The adapter goes away in the middle of the next programming, while the
  // second panel (the first is in step and skipped) is being written.
  second.Silent = false;
  harness.Prompter().ClearRecord();
  std::size_t requests = 0;
  adapter.OnRequest = [&](const sim::SimulatedAdapter::Request&) {
    if (++requests == 40) adapter.Unplug();
  };
  commands.ProgramPlant();
  EXPECT_FALSE(adapter.IsPluggedIn());
  EXPECT_GT(second.ConfigurationPresets + static_cast<int>(second.Received.size()), 0);
  EXPECT_TRUE(commands.SomeDevicesFailed());
  EXPECT_NE(commands.FailureText().find(failed), std::string::npos) << commands.FailureText();
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Some devices couldn't be programmed\n\n" + commands.FailureText()}));
  EXPECT_FALSE(Committed());
  EXPECT_EQ(CountRows("ListaDispositivi", 1, "I"), std::to_string(kUsers));
  EXPECT_EQ(CountPages(1, "X"), "0");
}

// A panel that holds, read back, other records than were written is not in
// step: each list is compared record by record, a user by its call address,
// a page by the number the panel gives it, a code by itself. The end box
// names the list and the record; a code never shows, only its record's
// number. The panel changes its list each time it is read after a write,
// so every try fails.
TEST_F(PlantProgramming, AListHeldOtherwiseThanSentFailsThePanelAndNamesTheRecord) {
  // A secret code for relay 2 of the relay module at 400.
  harness.Execute(
      "UPDATE Velmar SET UtnDefaultCodSegreto1 = '3141', UtnDefaultIndirizzoFarsel1 = 400,"
      " UtnDefaultIndiceRele1 = 2 WHERE DspNeuronId = :id",
      {kSecond});
  ui.Options.IgnoreProgrammingErrors = true;
  using TRecords = std::vector<sim::RecordListDevice::Record>;
  struct Case {
    const char* what;
    int kind;
    std::function<void(TRecords&)> change;
    std::string named;
  };
  const Case cases[] = {
      {"a user's name", 7, [](TRecords& list) { list[4].bytes[list[4].bytes.size() - 2] ^= 1; },
       "Users list record 15, name"},
      {"a user's record lost", 7, [](TRecords& list) { list.erase(list.begin() + 6); },
       "Users list record 17 read back as \"missing\""},
      {"the last information page lost", 1, [](TRecords& list) { list.pop_back(); },
       "Message list 1, record "},
      {"a door-open code", 8, [](TRecords& list) { list[0].bytes[3] = '9'; },
       "Door-open code list, record 1"},
      {"a door-open code lost", 8, [](TRecords& list) { list.clear(); }, "Door-open code list, record 1"},
      {"a secret code's relay", 9, [](TRecords& list) { list[0].classByte ^= 0x20; },
       "Secret code list, record 1 relay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness.Prompter().ClearRecord();
    const int table = engine::DeviceTableByte(c.kind);
    int changed = 0;
    // The first read of the list after it was written.
    second.Misses = [&](const sim::Bytes& m) {
      if (m.size() > 7 && m[0] == 0x9C && m[7] == table && !second.Lists[table].empty()) {
        c.change(second.Lists[table]);
        ++changed;
      }
      return false;
    };
    commands.ProgramPlant();
    second.Misses = nullptr;
    EXPECT_GT(changed, 0);
    EXPECT_NE(Data(panels[1]).State, kStateInStep);
    const std::string failure = commands.FailureText();
    EXPECT_NE(failure.find(c.named), std::string::npos) << failure;
    EXPECT_NE(failure.find(panels[1]->Text() + "(" + kSecond + ")"), std::string::npos) << failure;
    // Neither the box nor the status line shows a code.
    for (const std::string& text : {failure, harness.Shell().GetStatusText()}) {
      for (const char* code : {"4712", "4719", "3141"}) EXPECT_EQ(text.find(code), std::string::npos) << text;
    }
  }
}

// A preset the panel never takes: its read-back names the first field that
// differs, a band by its weekday, with both values.
TEST_F(PlantProgramming, APresetHeldOtherwiseNamesItsFirstDifferingField) {
  ui.Options.IgnoreProgrammingErrors = true;
  struct Case {
    const char* what;
    std::function<bool(const sim::Bytes&)> lost;
    std::string named;
    const char* mondayStart;  // the row's Monday start, then
  };
  // The panel is fresh for the first; it holds Monday's band of 07:30 for
  // the second, whose row then says 08:15.
  const Case cases[] = {
      {"the configuration", [](const sim::Bytes& m) { return m[0] == 0x90; },
       "Configuration preset CfgAddr read back as \"0\", \"121\" was sent", "1899-12-30 07:30:00"},
      {"Monday's band", [](const sim::Bytes& m) { return m[0] == 0x98 && m.size() > 7 && m[7] == 1; },
       "Monday tradesman band start hour read back as \"7\", \"8\" was sent", "1899-12-30 08:15:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness.Execute("UPDATE Velmar SET CfgLu_Start = :time WHERE DspNeuronId = :id",
                    {c.mondayStart, kSecond});
    harness.Prompter().ClearRecord();
    second.Misses = [&](const sim::Bytes& m) { return m.size() >= 7 && c.lost(m); };
    commands.ProgramPlant();
    second.Misses = nullptr;
    EXPECT_NE(Data(panels[1]).State, kStateInStep);
    EXPECT_NE(commands.FailureText().find(c.named), std::string::npos) << commands.FailureText();
  }
}

// Codes read back to confirm their lists never reach the debug output: not
// as text, not as the hexadecimal of their bytes.
TEST_F(PlantProgramming, ACodeReadBackNeverReachesTheDebugOutput) {
  harness.Execute(
      "UPDATE Velmar SET UtnDefaultCodSegreto1 = '3141', UtnDefaultIndirizzoFarsel1 = 400,"
      " UtnDefaultIndiceRele1 = 2, UtnDefaultCodAusiliario = '2718' WHERE DspNeuronId = :id",
      {kSecond});
  std::vector<std::string> lines;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&lines](const std::string& line) { lines.push_back(line); });
  commands.ProgramPlant();
  SetDebugOutputSink({});
  SetDebugOutputEnabled(false);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  // The codes were read back: the panel holds each once.
  EXPECT_EQ(Texts(List(second, 10)), std::vector<std::string>{std::string("2718") + '\0'});
  EXPECT_EQ(List(second, 9).size(), 1u);
  EXPECT_FALSE(lines.empty());
  std::size_t reads = 0;
  for (const std::string& line : lines) {
    if (line.find("while codes travel") != std::string::npos) ++reads;
    for (const char* code : {"4711", "4712", "3141", "2718", "34373131", "34373132", "33313431", "32373138"})
      EXPECT_EQ(line.find(code), std::string::npos) << line;
  }
  EXPECT_GT(reads, 0u) << "no code record came back";
}

// A panel that answers every message, but 3 s late: Abort, pressed a second
// into Program device, Read device or a factory reset, ends the command
// within a second or two, with no " Done " nor failure box, the connection
// closed, and nothing of the panel taken for done: its node is not in step,
// its rows are as they were and the plant is not committed.
TEST_F(PlantProgramming, AbortEndsEachCommandOnALatePanelWithinASecondOrTwo) {
  second.ReplyDelay = Millis(3000);
  ui.Pin = &second;
  ui.AbortAfter = Millis(1000);
  const std::string address = harness.Main().GetRecord(panels[1], "CfgAddr");
  const auto pages = PagesInRows(1);
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> boxes;
  } cases[] = {
      {"program device",
       [&] {
         editor.Tree().Select(panels[1]);
         commands.ProgramDevice();
       },
       {}},
      {"read device",
       [&] {
         editor.Tree().Select(panels[1]);
         commands.ReadDevice();
       },
       {}},
      {"factory reset",
       [&] { commands.ResetToFactoryDefault(); },
       {"WARNING:\nAbout to reset device Velmar (" + kSecond + ").\nAre you sure ?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness.Prompter().ClearRecord();
    const std::size_t received = second.Received.size();
    const Millis start = gui.Now();
    c.run();
    EXPECT_LE(gui.Now() - start, Millis(3000));
    EXPECT_GT(second.Received.size(), received) << "the command reached the panel";
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_FALSE(form.PlantConnected());
    EXPECT_NE(Data(panels[1]).State, kStateInStep);
  }
  EXPECT_EQ(harness.Main().GetRecord(panels[1], "CfgAddr"), address);
  EXPECT_EQ(CountRows("ListaDispositivi", 1, "I"), std::to_string(kUsers));
  EXPECT_EQ(PagesInRows(1), pages);
  EXPECT_FALSE(Committed());
}

}  // namespace
