// The plant editor's bus commands on the real host with the editor's test
// plug-in: plant programming (confirmation, pre-program delay on virtual
// time, retries, failure list, commit only on success), one device's
// programming and read-back, identification by service pin, the factory
// reset and the routing of free bus messages. The bus connection and the
// dialogs are fakes answering from fields the tests set.
#include "corvida/editor/DeviceCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvida/bus/BusWait.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/gateway/SubplantRestriction.h"
#include "platform/GuiThread.h"
#include "platform/Settings.h"
#include "platform/data/WriteFaults.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/editor/EditorTestTypes.h"
#include "tests/support/host/HostHarness.h"

namespace {

// The gateway type is loaded for plants of the gateway kind only.
THostHarnessOptions EditorOptions(const std::string& plantKind = "Vyr") {
  THostHarnessOptions options;
  options.PlantKind = plantKind;
  options.Types = {EditorType("EdSite"), EditorType("EdUnit", 1100), EditorType("EdPanel", 1110),
                   EditorType("Velmar", 1120), EditorType("Norvik", 1130)};
  return options;
}

// The bus connection: connects when `ConnectWorks`, records every call;
// while connected, `Up` (when set) says whether the connection still holds.
class TFakeLink : public TDeviceCommandsLink {
 public:
  bool Connected = false;
  bool ConnectWorks = true;
  bool Modem = false;
  std::function<bool()> Up;
  std::function<void()> OnConnect;
  std::vector<std::string> Calls;

  bool IsConnected() override { return Connected && (!Up || Up()); }
  bool Connect(const std::string& host) override {
    Calls.push_back("connect " + host);
    if (OnConnect) OnConnect();
    Connected = Connected || ConnectWorks;
    return Connected;
  }
  bool ConnectLocalLine() override {
    Calls.push_back("connect local");
    if (OnConnect) OnConnect();
    Connected = Connected || ConnectWorks;
    return Connected;
  }
  bool ConnectChosenGateway() override {
    Calls.push_back("connect the chosen gateway");
    if (OnConnect) OnConnect();
    Connected = Connected || ConnectWorks;
    return Connected;
  }
  bool Disconnect() override {
    Calls.push_back("disconnect");
    Connected = false;
    return true;
  }
  bool KeepsConnection() override { return Modem; }
  void StartTimeout(int milliseconds) override {
    timedOut_ = false;
    if (timer_) Gui().StopTimer(timer_);
    timer_ = Gui().StartTimer(std::chrono::milliseconds(milliseconds), false, [this] { timedOut_ = true; });
  }
  bool TimedOut() override { return timedOut_; }
  std::function<void()> OnResetNode;
  void ResetNode(const std::string& id) override {
    Calls.push_back("reset node " + id);
    if (OnResetNode) OnResetNode();
  }
  void ResetPlant() override { Calls.push_back("reset plant"); }

 private:
  bool timedOut_ = true;
  GuiThreadServices::TimerId timer_ = 0;
};

// The dialogs: the confirmation answers `Confirm` with `Options`; the wait
// dialog runs `DuringWait` when shown and reports `Aborted`.
class TFakeCommandsUi : public TDeviceCommandsUi {
 public:
  bool Confirm = true;
  TProgrammingOptions Options;
  bool Aborted = false;
  std::function<void()> DuringWait;
  std::vector<std::string> Waits;
  std::vector<bool> Abortable;  // per wait shown
  bool WaitOpen = false;
  std::optional<TServicePinAnswer> Pin;
  std::vector<int> AssignResults;  // in order; 1 when exhausted
  std::vector<TTreeNode*> Assigned;

  bool ConfirmProgramming(TProgrammingOptions& options) override {
    options = Options;
    return Confirm;
  }
  void ShowWait(const std::string& text, bool abortable) override {
    Waits.push_back(text);
    Abortable.push_back(abortable);
    WaitOpen = true;
    if (DuringWait) DuringWait();
  }
  bool WaitAborted() override { return Aborted; }
  void CloseWait() override { WaitOpen = false; }
  bool WaitServicePin(TServicePinAnswer& answer) override {
    if (!Pin) return false;
    answer = *Pin;
    return true;
  }
  int AssignIdToNode(TTreeNode* node) override {
    Assigned.push_back(node);
    const int result = AssignResults.empty() ? 1 : AssignResults.front();
    if (!AssignResults.empty()) AssignResults.erase(AssignResults.begin());
    return result;
  }
};

class DeviceCommandsTest : public ::testing::Test {
 public:
  DeviceCommandsTest() = default;
  explicit DeviceCommandsTest(const std::string& plantKind) : harness(EditorOptions(plantKind)) {}
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    module.TblDispositivi.Open();
    WriteIniString("PreProgramDelay", "2");
    site = Add("EdSite", nullptr, "Site", nullptr);
    a = Add("EdPanel", site, "A", "0000000000A1");
    b = Add("EdPanel", site, "B", "0000000000B2");
    Add("EdUnit", site, "Virtual", nullptr);
    editor.SavePlant();
    // A removed device that a successful programming deletes for good.
    harness.Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspProgramId, DspNeuronId, DspStato, DspDescrizione) "
        "VALUES (1, 'EdUnit', '000001$00001', 'C', 'Gone')");
  }
  void TearDown() override { DeviceCommandState() = TDeviceCommandState{}; }

  TTreeNode* Add(const std::string& cls, TTreeNode* parent, const std::string& text, const char* id) {
    const std::string physicalId = id ? id : "";
    TTreeNode* node = harness.Drop(cls, parent, text, id ? &physicalId : nullptr);
    EXPECT_NE(node, nullptr) << text;
    return node;
  }
  std::string Log(TTreeNode* node) { return harness.Host().GetData(node, "Bus log"); }
  void SetMode(TTreeNode* node, const std::string& mode) { harness.Host().SetData(node, "Test name", mode); }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    return texts;
  }
  bool Committed() { return harness.Scalar("SELECT COUNT(*) FROM Dispositivi WHERE DspStato = 'C'") == "0"; }
  std::string State(TTreeNode* node) { return static_cast<TTreeNodeDeviceData*>(node->Data())->State; }
  long long SecondsOf(const std::function<void()>& run) {
    const auto start = Gui().Now();
    run();
    return std::chrono::duration_cast<std::chrono::seconds>(Gui().Now() - start).count();
  }

  THostHarness harness{EditorOptions()};
  TDatMdlPlant module{[this] { return harness.Shell().PlantCode(); }};
  TPlantEditorUi editorUi;
  TPlantEditor editor{harness.Host(), module, editorUi};
  TFakeLink link;
  TFakeCommandsUi ui;
  TDeviceCommands commands{editor, link, ui};
  TTreeNode* site = nullptr;
  TTreeNode* a = nullptr;
  TTreeNode* b = nullptr;
};

TEST(PreProgramDelay, EmptyOrNotAWholeNumberGivesFiveSeconds) {
  const std::pair<const char*, int> cases[] = {{"", 5},    {"abc", 5}, {"-1", 5}, {" 3", 5},
                                               {"2.5", 5}, {"0", 0},   {"3", 3},  {"12", 12}};
  for (const auto& [text, seconds] : cases) EXPECT_EQ(ParsePreProgramDelay(text), seconds) << text;
}

TEST_F(DeviceCommandsTest, ASuccessfulDownloadProgramsEachRealDeviceAfterItsDelayAndCommits) {
  bool activeDuring = false;
  ui.DuringWait = [&] { activeDuring = DeviceCommandState().ProgrammingActive; };
  const long long seconds = SecondsOf([&] { commands.ProgramPlant(); });
  EXPECT_EQ(seconds, 4);  // two real devices, two seconds before each
  EXPECT_EQ(Log(a), "P0");
  EXPECT_EQ(Log(b), "P0");
  EXPECT_EQ(State(a), "X");
  EXPECT_TRUE(activeDuring);
  EXPECT_FALSE(DeviceCommandState().ProgrammingActive);
  EXPECT_TRUE(Committed());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"});
  EXPECT_EQ(link.Calls, (std::vector<std::string>{"connect local", "reset plant", "disconnect"}));
  EXPECT_FALSE(ui.WaitOpen);
}

TEST_F(DeviceCommandsTest, TheConfirmationOptionsReachThePlugInsAndSkipNonLonDevices) {
  WriteIniString("PreProgramDelay", "");
  static_cast<TTreeNodeDeviceData*>(a->Data())->IsLon = true;
  static_cast<TTreeNodeDeviceData*>(b->Data())->IsLon = false;
  ui.Options.ForceFullReprogramming = true;
  ui.Options.ProgramOnlyLonDevices = true;
  EXPECT_EQ(SecondsOf([&] { commands.ProgramPlant(); }), 5);  // the default delay, one device
  EXPECT_EQ(Log(a), "P1");
  EXPECT_EQ(Log(b), "");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"});
}

TEST_F(DeviceCommandsTest, WhileAProgrammingRunsEveryOtherProgrammingAndTreeChangeIsRefused) {
  std::vector<bool> refusals;
  ui.DuringWait = [&] {
    harness.Tree().Select(a);
    const std::size_t boxes = harness.Prompter().Boxes().size();
    refusals.push_back(!commands.ProgramDevice());
    editor.Remove();
    refusals.push_back(site->Count() == 3);
    refusals.push_back(!editor.Customize());
    commands.ProgramPlant();  // refused: no second confirmation, no box
    refusals.push_back(harness.Prompter().Boxes().size() == boxes);
  };
  commands.ProgramPlant();
  EXPECT_EQ(refusals, std::vector<bool>(4, true));
  EXPECT_EQ(Log(a), "P0");
  EXPECT_EQ(Log(b), "P0");
}

// One command at a time: while each bus command waits, every command of
// the plant editor is started and none starts (no connection, no wait
// window, no box, no tree change, the refusal said in the status text); the
// waiting command keeps its wait window and Abort, and ends with the boxes
// it ends with when nothing is started beside it.
TEST_F(DeviceCommandsTest, NoCommandStartsWhileAnotherWaits) {
  TTreeNode* unit = site->GetLastChild();
  const std::pair<const char*, std::function<void()>> waiting[] = {
      {"download", [&] { commands.ProgramPlant(); }},
      {"program device", [&] { commands.ProgramDevice(); }},
      {"read device", [&] { commands.ReadDevice(); }},
      {"set id from service pin", [&] { commands.SetIdFromServicePin(); }},
      {"factory reset",
       [&] {
         harness.Prompter().QueueAnswer(mrYes);
         commands.ResetToFactoryDefault();
       }},
  };
  // The bus commands say why in the status text; the tree changes are
  // refused as they are during any bus operation.
  const struct {
    const char* name;
    std::function<void()> start;
    bool says;
  } started[] = {
      {"download", [&] { commands.ProgramPlant(); }, true},
      {"program device", [&] { commands.ProgramDevice(); }, true},
      {"read device", [&] { commands.ReadDevice(); }, true},
      {"set id from service pin", [&] { commands.SetIdFromServicePin(); }, true},
      {"set id on unassigned", [&] { commands.SetIdOnUnassigned(nullptr); }, true},
      {"factory reset", [&] { commands.ResetToFactoryDefault(); }, true},
      {"remove", [&] { editor.Remove(); }, false},
      {"delete all", [&] { editor.DeleteAllTree(); }, false},
      {"customize", [&] { editor.Customize(); }, false},
  };
  SetMode(b, "fail");  // a download ends with a failure of its own to name
  for (const auto& [name, run] : waiting) {
    SCOPED_TRACE(name);
    ui.Pin = TServicePinAnswer{"0000000000C3", "EdPanel", ""};
    // The command alone, then with every command started during its wait.
    ui.DuringWait = nullptr;
    harness.Tree().Select(unit);
    harness.Prompter().ClearRecord();
    run();
    const std::vector<std::string> alone = BoxTexts();

    std::vector<std::string> startedAnyway;
    bool keptWait = true;
    bool tried = false;
    ui.DuringWait = [&] {
      if (tried) return;
      tried = true;
      const std::size_t waits = ui.Waits.size();
      for (const auto& [other, start, says] : started) {
        const std::size_t boxes = harness.Prompter().Boxes().size();
        const std::size_t connections = link.Calls.size();
        const int nodes = harness.Tree().Count();
        harness.Shell().SetStatusText("");
        harness.Tree().Select(unit);
        start();
        if (link.Calls.size() != connections || ui.Waits.size() != waits || !ui.Assigned.empty() ||
            harness.Prompter().Boxes().size() != boxes || harness.Tree().Count() != nodes ||
            harness.Shell().GetStatusText() != (says ? CommandRefusedText() : std::string()))
          startedAnyway.push_back(other);
        keptWait = keptWait && ui.WaitOpen && !ui.Aborted;
      }
    };
    link.Calls.clear();
    harness.Tree().Select(unit);
    harness.Prompter().ClearRecord();
    run();
    EXPECT_TRUE(tried);
    EXPECT_EQ(startedAnyway, std::vector<std::string>{});
    EXPECT_TRUE(keptWait);
    EXPECT_EQ(BoxTexts(), alone);
    EXPECT_FALSE(CommandRunner().Running());
  }
}

const char kList[] = "Programming failed\n\rA(0000000000A1)\n\r";
// A download's one closing box: the summary, then the list.
const std::string kSummary = std::string("Some devices couldn't be programmed\n\n") + kList;
const char kQuestion[] = "Device 'A' (0000000000A1) not found. Continue ?";

// One plant programming that does not simply succeed.
struct TDownloadCase {
  const char* Name;
  std::function<void(DeviceCommandsTest&)> Arrange;
  std::string LogA, LogB;
  std::vector<std::string> Boxes;
  bool Committed;
};

void PrintTo(const TDownloadCase& c, std::ostream* os) { *os << c.Name; }

class DownloadOutcomeTest : public DeviceCommandsTest, public ::testing::WithParamInterface<TDownloadCase> {};

TEST_P(DownloadOutcomeTest, StatesAreCommittedOnlyWhenEveryDeviceWasProgrammed) {
  const TDownloadCase& c = GetParam();
  c.Arrange(*this);
  commands.ProgramPlant();
  EXPECT_EQ(Log(a), c.LogA);
  EXPECT_EQ(Log(b), c.LogB);
  EXPECT_EQ(BoxTexts(), c.Boxes);
  EXPECT_EQ(Committed(), c.Committed);
  ASSERT_FALSE(link.Calls.empty());
  EXPECT_EQ(link.Calls.back(), "disconnect");
  EXPECT_NE(std::find(link.Calls.begin(), link.Calls.end(), "reset plant"), link.Calls.end());
  EXPECT_FALSE(DeviceCommandState().ProgrammingActive);
  EXPECT_FALSE(ui.WaitOpen);
}

TEST_F(DeviceCommandsTest, ProgramDeviceRetriesOnceAndSaysWhetherItWorked) {
  struct Case {
    const char* name;
    TTreeNode* node;
    const char* mode;
    bool connects;
    std::string log;
    std::string box;
  } cases[] = {
      {"works", a, "", true, "P-", " Done "},
      {"fails once", b, "failonce", true, "P-P-", " Done "},
      {"fails", a, "fail", true, "P-P-P-", "Programming failed\nA (0000000000A1)"},
      {"no connection", b, "", false, "P-P-", "Programming failed\nB (0000000000B2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link = TFakeLink{};
    link.ConnectWorks = c.connects;
    if (*c.mode) SetMode(c.node, c.mode);
    harness.Tree().Select(c.node);
    bool ok = false;
    EXPECT_EQ(SecondsOf([&] { ok = commands.ProgramDevice(); }), 0);  // no pre-program delay here
    EXPECT_EQ(ok, c.box == " Done ");
    EXPECT_EQ(Log(c.node), c.log);
    EXPECT_EQ(harness.Prompter().Boxes().back().text, c.box);
    EXPECT_EQ(link.Calls.back(), "disconnect");
  }
  EXPECT_EQ(State(a), "M");  // the failed programming leaves it to be programmed again
  EXPECT_EQ(State(b), "X");
  EXPECT_FALSE(DeviceCommandState().ProgrammingActive);
}

TEST_F(DeviceCommandsTest, AnAnswerGivenWhileTheConnectionWentAwayProgramsNothing) {
  // The connection is lost while A is programmed; A answers as a device does
  // that has nothing to send without the bus.
  link.Up = [this] { return Log(a).empty(); };
  harness.Tree().Select(a);
  EXPECT_FALSE(commands.ProgramDevice());
  EXPECT_EQ(harness.Prompter().Boxes().back().text, "Programming failed\nA (0000000000A1)");
  EXPECT_EQ(Log(a), "P-");

  link = TFakeLink{};
  link.Up = [this] { return Log(b).empty(); };
  ui.Options.IgnoreProgrammingErrors = true;
  commands.ProgramPlant();
  EXPECT_EQ(Log(b), "P0");
  EXPECT_FALSE(Committed());
  EXPECT_EQ(BoxTexts().back(),
            "Some devices couldn't be programmed\n\nProgramming failed\n\rB(0000000000B2)\n\r");
}

TEST_F(DeviceCommandsTest, RefusedValuesAreNamedInTheBoxThatEndsTheCommand) {
  SetMode(a, "refuse");
  harness.Tree().Select(a);
  EXPECT_FALSE(commands.ProgramDevice());
  EXPECT_EQ(harness.Prompter().Boxes().back().text,
            "Programming failed\nA (0000000000A1)\nNothing sent to A: CfgTest 70000 is out of range");
  EXPECT_EQ(harness.Shell().GetStatusText(), "Nothing sent to A: CfgTest 70000 is out of range");
  EXPECT_EQ(Log(a), "P-");  // a refusal is not tried again

  link = TFakeLink{};
  harness.Prompter().ClearRecord();
  ui.Options.IgnoreProgrammingErrors = true;
  commands.ProgramPlant();
  EXPECT_FALSE(Committed());
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Some devices couldn't be programmed\n\nProgramming failed\n\rNothing "
                                      "sent to A: CfgTest 70000 is out of range\n\r"}));
}

// A read-back that differs from what was sent fails the device, which is
// tried again; what differed on both tries stands under its line.
TEST_F(DeviceCommandsTest, WhatAReadBackFoundDifferentIsNamedUnderItsDevice) {
  SetMode(a, "differ");
  const std::string first = "A: Test value read back as \"0\", \"7\" was sent";
  const std::string second = "A: Test value read back as \"1\", \"7\" was sent";
  harness.Tree().Select(a);
  EXPECT_FALSE(commands.ProgramDevice());
  EXPECT_EQ(Log(a), "P-P-");
  EXPECT_EQ(harness.Prompter().Boxes().back().text,
            "Programming failed\nA (0000000000A1)\n" + first + "\n" + second);
  EXPECT_EQ(harness.Shell().GetStatusText(), second);

  link = TFakeLink{};
  harness.Prompter().ClearRecord();
  ui.Options.IgnoreProgrammingErrors = true;
  commands.ProgramPlant();
  EXPECT_FALSE(Committed());
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "Some devices couldn't be programmed\n\nProgramming failed\n\rA(0000000000A1)\n\r  " + first +
                "\n\r  " + second + "\n\r"}));
}

TEST_F(DeviceCommandsTest, AFailedDoorPanelIsResetAndWaitedForUntilTheBusIsQuiet) {
  TTreeNode* panel = Add("Velmar", site, "Door", "0000000000D4");
  SetMode(panel, "failonce");
  // The reset device talks 300 ms later; the wait ends 500 ms after its message.
  link.OnResetNode = [&] {
    Gui().StartTimer(std::chrono::milliseconds(300), false, [&] { commands.OnUpdateArrived("77"); });
  };
  harness.Tree().Select(panel);
  const auto start = Gui().Now();
  EXPECT_TRUE(commands.ProgramDevice());
  EXPECT_EQ(Gui().Now() - start, std::chrono::milliseconds(800));
  EXPECT_EQ(Log(panel), "P-U:77P-");
  EXPECT_EQ(link.Calls[1], "reset node 0000000000D4");
}

TEST_F(DeviceCommandsTest, RecomputeGivesEveryDeviceItsOwnAddressAndSavesThePlant) {
  auto record = [](TTreeNode* node) { return static_cast<TTreeNodeDeviceData*>(node->Data()); };
  record(a)->Address = 0;
  record(b)->Address = 0;
  harness.Shell().SetPlantModified(true);
  editor.RecomputePlant();
  EXPECT_GT(record(a)->Address, 0);
  EXPECT_GT(record(b)->Address, 0);
  EXPECT_NE(record(a)->Address, record(b)->Address);
  EXPECT_FALSE(harness.Shell().PlantModified());
}

TEST_F(DeviceCommandsTest, AModemLineStaysConnectedAfterACommand) {
  link.Modem = true;
  harness.Tree().Select(a);
  commands.ProgramDevice();
  EXPECT_EQ(link.Calls, (std::vector<std::string>{"connect local", "reset plant"}));
  EXPECT_TRUE(link.Connected);
}

// A store that fails (a full disk from the connection on) ends each command
// with one box that names the device and what was not stored, never " Done ";
// the tree is loaded again as stored, and nothing the command held is used
// after it went.
TEST_F(DeviceCommandsTest, AStoreThatFailsEndsTheCommandWithOneBoxNamingWhatWasNotStored) {
  const std::pair<const char*, std::function<void()>> roads[] = {
      {"program device",
       [&] {
         harness.Tree().Select(a);
         commands.ProgramDevice();
       }},
      {"read device",
       [&] {
         harness.Tree().Select(a);
         commands.ReadDevice();
       }},
      {"service pin",
       [&] {
         ui.Pin = TServicePinAnswer{"0000000000A9", "EdPanel", ""};
         harness.Tree().Select(a);
         commands.SetIdFromServicePin();
         ui.Pin.reset();
       }},
      {"download", [&] { commands.ProgramPlant(); }},
  };
  for (const auto& [name, road] : roads) {
    SCOPED_TRACE(name);
    a = harness.Tree().GetFirstNode()->GetFirstChild();
    ASSERT_EQ(a->Text(), "A");
    link = TFakeLink{};
    link.OnConnect = [] { ArmWriteFault(1, true); };
    harness.Prompter().ClearRecord();
    road();
    ArmWriteFault(0);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The change was not stored"), std::string::npos) << boxes[0];
    if (std::string(name) != "download") {
      EXPECT_NE(boxes[0].find("\nA ("), std::string::npos) << boxes[0];
    }
    EXPECT_EQ(harness.Prompter().LastBox().icon, MsgIcon::Error);
    EXPECT_FALSE(Committed());
  }
}

TEST_F(DeviceCommandsTest, ReadDeviceAsksThePlugInAndReportsTheOutcome) {
  harness.Tree().Select(a);
  EXPECT_TRUE(commands.ReadDevice());
  EXPECT_EQ(harness.Host().GetData(a, "Test value"), "42");
  SetMode(b, "fail");
  harness.Tree().Select(b);
  EXPECT_FALSE(commands.ReadDevice());
  EXPECT_EQ(Log(a), "R");
  EXPECT_EQ(Log(b), "R");
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{" Done ", "Reading failed\nB (0000000000B2)"}));
  EXPECT_EQ(ui.Waits.front(), "Reading device A. Please wait...");

  link = TFakeLink{};
  link.ConnectWorks = false;
  harness.Shell().SetStatusText("");
  EXPECT_FALSE(commands.ReadDevice());
  EXPECT_EQ(Log(b), "R");
  EXPECT_EQ(BoxTexts().size(), 2u);  // the connection's own box says why
  EXPECT_EQ(harness.Shell().GetStatusText(), "Reading failed");
}

// Every box that ends a command in failure carries the error icon, a
// question the question icon, a success the information icon.
TEST_F(DeviceCommandsTest, FailureBoxesCarryTheErrorIconAndQuestionsTheQuestionIcon) {
  SetMode(a, "fail");
  harness.Prompter().QueueAnswer(mrYes);
  commands.ProgramPlant();
  harness.Tree().Select(a);
  commands.ProgramDevice();
  SetMode(b, "fail");
  harness.Tree().Select(b);
  commands.ReadDevice();
  SetMode(b, "");
  commands.ReadDevice();
  std::vector<std::pair<std::string, MsgIcon>> boxes;
  for (const auto& box : harness.Prompter().Boxes()) boxes.emplace_back(box.text, box.icon);
  EXPECT_EQ(boxes, (std::vector<std::pair<std::string, MsgIcon>>{
                       {kQuestion, MsgIcon::Question},
                       {kSummary, MsgIcon::Error},
                       {"Programming failed\nA (0000000000A1)", MsgIcon::Error},
                       {"Reading failed\nB (0000000000B2)", MsgIcon::Error},
                       {" Done ", MsgIcon::Information},
                   }));
}

TEST_F(DeviceCommandsTest, FreeBusMessagesGoToTheNodeBeingProgrammedOnly) {
  commands.OnUpdateArrived("0102");
  EXPECT_TRUE(DeviceCommandState().MessageActivity);
  DeviceCommandState().ProgrammingNode = b;
  commands.OnUpdateArrived("0A0B");
  EXPECT_EQ(Log(a), "");
  EXPECT_EQ(Log(b), "U:0A0B");
}

TEST_F(DeviceCommandsTest, TheServicePinGivesTheIdentifierToANodeOfTheSameFamily) {
  TTreeNode* unit = site->GetLastChild();
  struct Case {
    const char* name;
    TServicePinAnswer pin;
    std::string id;   // the node's identifier afterwards
    std::string box;  // "" when none
  } cases[] = {
      {"other family",
       {"00000000abcd", "EdPanel.2", ""},
       "",
       "Duplicated device Id or Id doesn't match device type"},
      {"held by another node", {"0000000000a1", "EdUnit", ""}, "", "ERROR:\nS/N or Id code duplicated!"},
      {"same family", {"00000000abcd", "EdUnit.7", "SW-01234"}, "00000000ABCD", ""},
  };
  const std::string before = harness.Host().GetData(unit, kMetaPhysicalId);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t boxes = harness.Prompter().Boxes().size();
    ui.Pin = c.pin;
    harness.Tree().Select(unit);
    commands.SetIdFromServicePin();
    EXPECT_EQ(harness.Host().GetData(unit, kMetaPhysicalId), c.id.empty() ? before : c.id);
    if (c.box.empty()) {
      EXPECT_EQ(harness.Prompter().Boxes().size(), boxes);
    } else {
      ASSERT_EQ(harness.Prompter().Boxes().size(), boxes + 1);
      EXPECT_EQ(harness.Prompter().Boxes().back().text, c.box);
    }
  }
  EXPECT_EQ(harness.Host().GetData(unit, kMetaSW), "234");
  EXPECT_EQ(harness.Host().GetData(a, kMetaPhysicalId), "0000000000A1");
  EXPECT_FALSE(harness.Shell().PlantModified());  // saved
}

TEST_F(DeviceCommandsTest, SetIdOnUnassignedAsksEachVirtualDeviceUntilAborted) {
  TTreeNode* unit = site->GetLastChild();
  TTreeNode* second = Add("EdUnit", site, "Second", nullptr);
  Add("EdUnit", site, "Third", nullptr);
  ui.AssignResults = {1, 3};
  commands.SetIdOnUnassigned(nullptr);
  // The identified panels are passed over; the abort (3) stops the walk.
  EXPECT_EQ(ui.Assigned, (std::vector<TTreeNode*>{site, unit}));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{" Done "});
  ui.Assigned.clear();
  commands.SetIdOnUnassigned(second);
  EXPECT_EQ(ui.Assigned, std::vector<TTreeNode*>{second});
}

TEST_F(DeviceCommandsTest, AFactoryResetGoesToTheAnnouncedTypesPlugInAfterConfirmation) {
  struct Case {
    const char* name;
    TServicePinAnswer pin;
    int answer;  // to the confirmation
    std::string resets;
    std::string box;
  } cases[] = {
      {"unknown type",
       {"000000000001", "NoSuchType", ""},
       mrYes,
       "",
       "Unknown device type. Reset to factory default NOT performed."},
      {"declined",
       {"000000000002", "EdPanel", ""},
       mrNo,
       "",
       "WARNING:\nAbout to reset device EdPanel (000000000002).\nAre you sure ?"},
      {"done", {"000000000003", "EdPanel", ""}, mrYes, "EdPanel/000000000003;", " Done "},
      {"refused by the device",
       {"BAD000000004", "EdUnit", ""},
       mrYes,
       "EdPanel/000000000003;EdUnit/BAD000000004;",
       "Programming failed\nEdUnit (BAD000000004)"},
      {"held otherwise than sent",
       {"DIF000000005", "EdUnit", ""},
       mrYes,
       "EdPanel/000000000003;EdUnit/BAD000000004;EdUnit/DIF000000005;",
       "Programming failed\nEdUnit (DIF000000005)\nDIF000000005: Users list read back as \"99\", \"100\" was "
       "sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.Pin = c.pin;
    harness.Prompter().QueueAnswer(c.answer);
    commands.ResetToFactoryDefault();
    EXPECT_EQ(harness.Host().GetData(a, "Reset log"), c.resets);
    EXPECT_EQ(harness.Prompter().Boxes().back().text, c.box);
    EXPECT_FALSE(link.Connected);
  }
}

// A factory reset leaves the device's node out of step, so that the next
// download programs it; a plant that cannot store that (a full disk from the
// connection on) gets no reset, and the box says why, naming the device.
TEST_F(DeviceCommandsTest, AFactoryResetThePlantCannotRecordIsNotSent) {
  harness.Tree().Select(a);
  ASSERT_TRUE(commands.ProgramDevice());
  ASSERT_EQ(State(a), "X");
  const std::string resets = harness.Host().GetData(a, "Reset log");
  link = TFakeLink{};
  link.OnConnect = [] { ArmWriteFault(1, true); };
  ui.Pin = TServicePinAnswer{"0000000000a1", "EdPanel", ""};
  harness.Prompter().QueueAnswer(mrYes);
  harness.Prompter().ClearRecord();
  commands.ResetToFactoryDefault();
  ArmWriteFault(0);
  EXPECT_EQ(harness.Host().GetData(a, "Reset log"), resets);
  EXPECT_EQ(State(a), "X");
  EXPECT_EQ(harness.Prompter().Boxes().back().text,
            "Reset to factory default NOT performed: the plant could not store that the device must be "
            "programmed again.\nEdPanel (0000000000a1)");
  EXPECT_EQ(harness.Prompter().LastBox().icon, MsgIcon::Error);
  EXPECT_FALSE(link.Connected);

  link = TFakeLink{};
  ui.Pin = TServicePinAnswer{"0000000000a1", "EdPanel", ""};
  harness.Prompter().QueueAnswer(mrYes);
  commands.ResetToFactoryDefault();
  EXPECT_EQ(harness.Host().GetData(a, "Reset log"), resets + "EdPanel/0000000000a1;");
  EXPECT_EQ(State(a), "M");
  EXPECT_EQ(harness.Scalar("SELECT DspStato FROM Dispositivi WHERE DspNeuronId = '0000000000A1'"), "M");
  EXPECT_EQ(harness.Prompter().Boxes().back().text, " Done ");
}

// Each command that works on the bus stands under a wait window with Abort
// from its connection on. Abort reaches the connection attempt and the
// device's plug-in as the bus layer's cancel; no retry follows, nothing is
// taken for done, and the command ends without " Done " or a failure box,
// closing what it opened.
TEST_F(DeviceCommandsTest, EveryBusCommandWaitsUnderAnAbortThatEndsItQuietly) {
  SetMode(a, "fail");
  const std::string resets = harness.Host().GetData(a, "Reset log");
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string wait;
    std::vector<std::string> boxes;  // shown by the command
  } cases[] = {
      {"program device", [&] { commands.ProgramDevice(); }, "Programming plant. Wait, please ...", {}},
      {"read device", [&] { commands.ReadDevice(); }, "Reading device A. Please wait...", {}},
      {"set id from service pin",
       [&] { commands.SetIdFromServicePin(); },
       "Connecting plant. Please wait...",
       {}},
      {"factory reset",
       [&] {
         ui.Pin = TServicePinAnswer{"000000000003", "EdPanel", ""};
         harness.Prompter().QueueAnswer(mrYes);
         commands.ResetToFactoryDefault();
       },
       "Resetting device. Please wait...",
       {"WARNING:\nAbout to reset device EdPanel (000000000003).\nAre you sure ?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link = TFakeLink{};
    ui.Waits.clear();
    ui.Abortable.clear();
    ui.Aborted = false;
    ui.DuringWait = [this] { ui.Aborted = true; };  // pressed as soon as it shows
    bool cancelledAtConnect = false;
    link.OnConnect = [&] { cancelledAtConnect = BusCancelRequested(); };
    harness.Tree().Select(a);
    harness.Prompter().ClearRecord();
    c.run();
    EXPECT_EQ(ui.Waits, std::vector<std::string>{c.wait});
    EXPECT_EQ(ui.Abortable, std::vector<bool>{true});
    EXPECT_TRUE(cancelledAtConnect);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_FALSE(ui.WaitOpen);
    EXPECT_FALSE(BusCancelRequested());
    EXPECT_EQ(link.Calls.back(), "disconnect");
  }
  EXPECT_EQ(Log(a), "P-R");  // tried once each: no retry after the Abort
  EXPECT_EQ(State(a), "M");
  // The reset was asked of the plug-in once; its answer is not reported as " Done ".
  EXPECT_EQ(harness.Host().GetData(a, "Reset log"), resets + "EdPanel/000000000003;");
}

// A download connects its local line under its wait window, whose Abort
// (pressed as soon as it shows) reaches the connection attempt: the
// download ends quietly, commits nothing and closes what it opened.
TEST_F(DeviceCommandsTest, ADownloadConnectsUnderItsWaitWindowWhoseAbortEndsIt) {
  bool waitAtConnect = false;
  bool cancelledAtConnect = false;
  link.OnConnect = [&] {
    waitAtConnect = ui.WaitOpen && ui.Abortable == std::vector<bool>{true};
    cancelledAtConnect = BusCancelRequested();
  };
  ui.DuringWait = [this] { ui.Aborted = true; };
  commands.ProgramPlant();
  EXPECT_TRUE(waitAtConnect);
  EXPECT_TRUE(cancelledAtConnect);
  EXPECT_EQ(ui.Waits, std::vector<std::string>{"Programming plant. Wait, please ..."});
  ASSERT_FALSE(link.Calls.empty());
  EXPECT_EQ(link.Calls.front(), "connect local");
  EXPECT_EQ(link.Calls.back(), "disconnect");
  EXPECT_EQ(Log(a), "");
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(Committed());
  EXPECT_FALSE(ui.WaitOpen);
}

// A plant programming's pause before each device ends with the Abort: the
// walk stops within a second or two, and nothing is committed.
TEST_F(DeviceCommandsTest, AnAbortDuringThePauseBeforeADeviceEndsTheDownloadAtOnce) {
  WriteIniString("PreProgramDelay", "30");
  ui.DuringWait = [this] {
    Gui().StartTimer(std::chrono::milliseconds(1000), false, [this] { ui.Aborted = true; });
  };
  EXPECT_LE(SecondsOf([&] { commands.ProgramPlant(); }), 2);
  EXPECT_EQ(Log(b), "");
  EXPECT_FALSE(Committed());
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(ui.WaitOpen);
}

// A device that fails while the installer aborts the download is neither
// tried again nor asked about: the walk ends there.
TEST_F(DeviceCommandsTest, ADeviceFailingUnderAnAbortedDownloadIsNeitherRetriedNorAskedAbout) {
  SetMode(a, "fail");
  // Abort is pressed while the first device is being programmed.
  link.Up = [this] {
    if (!Log(a).empty()) ui.Aborted = true;
    return true;
  };
  commands.ProgramPlant();
  EXPECT_EQ(Log(a), "P0");
  EXPECT_EQ(Log(b), "");
  EXPECT_FALSE(Committed());
  EXPECT_TRUE(BoxTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadOutcomeTest,
    ::testing::Values(
        TDownloadCase{"FailsOnce",
                      [](DeviceCommandsTest& t) { t.SetMode(t.a, "failonce"); },
                      "P0P0",
                      "P0",
                      {"Download completed"},
                      true},
        TDownloadCase{"IgnoredFailure",
                      [](DeviceCommandsTest& t) {
                        t.SetMode(t.a, "fail");
                        t.ui.Options.IgnoreProgrammingErrors = true;
                      },
                      "P0P0",
                      "P0",
                      {kSummary},
                      false},
        TDownloadCase{"UserStops",
                      [](DeviceCommandsTest& t) {
                        t.SetMode(t.a, "fail");
                        t.harness.Prompter().QueueAnswer(mrNo);
                      },
                      "P0P0",
                      "",
                      {kQuestion, kSummary},
                      false},
        TDownloadCase{"UserGoesOn",
                      [](DeviceCommandsTest& t) {
                        t.SetMode(t.a, "fail");
                        t.harness.Prompter().QueueAnswer(mrYes);
                      },
                      "P0P0",
                      "P0",
                      {kQuestion, kSummary},
                      false},
        // The connection reports its own failure: no second box for it.
        TDownloadCase{
            "ConnectionFails", [](DeviceCommandsTest& t) { t.link.ConnectWorks = false; }, "", "", {}, false},
        // A plant of the gateway kind without a gateway has only its local line.
        TDownloadCase{"GatewayKindWithoutAGatewayUsesTheLocalLine",
                      [](DeviceCommandsTest& t) { t.harness.Shell().SetPlantKind("Vusk"); },
                      "P0",
                      "P0",
                      {"Download completed"},
                      true},
        TDownloadCase{"GatewayKindWithoutAGatewayWhoseLocalLineFails",
                      [](DeviceCommandsTest& t) {
                        t.harness.Shell().SetPlantKind("Vusk");
                        t.link.ConnectWorks = false;
                      },
                      "",
                      "",
                      {},
                      false},
        TDownloadCase{"Cancelled", [](DeviceCommandsTest& t) { t.ui.Confirm = false; }, "", "", {}, false},
        TDownloadCase{"Aborted", [](DeviceCommandsTest& t) { t.ui.Aborted = true; }, "", "", {}, false}),
    [](const ::testing::TestParamInfo<TDownloadCase>& info) { return std::string(info.param.Name); });

}  // namespace

// A subplant restriction lives only as long as its gateway: removing the
// gateway or an ancestor of it, deleting or reloading the tree ends it as
// "Restore full connectivity" does, and the next programming walks the
// whole plant instead of a freed node.
class RestrictionTest;
struct TRestrictionLoss {
  const char* name;
  void (*lose)(RestrictionTest&);
};

class RestrictionTest : public DeviceCommandsTest, public ::testing::WithParamInterface<TRestrictionLoss> {
 public:
  RestrictionTest() : DeviceCommandsTest("Vusk") {}
  void SetUp() override {
    DeviceCommandsTest::SetUp();
    wing = Add("EdUnit", site, "Wing", nullptr);
    gateway = Add("Norvik", wing, "Gateway", "04A1B7C3D9E2");
    editor.SavePlant();
    restriction.ShowRecoverButton = [this](bool visible) { recoverShown = visible; };
    restriction.UpdateDiagnosticButton = [this](std::uint8_t mode) { monitor = mode; };
    restriction.Restrict(gateway);
    ASSERT_EQ(harness.Shell().RestrictedNode(), gateway);
    ASSERT_TRUE(harness.Host().IsVyrBusConnection());
    ASSERT_FALSE(recoverShown);
  }
  // The restriction's callbacks write into this fixture: none may outlive it.
  void TearDown() override {
    harness.Shell().RestrictionEnded = nullptr;
    DeviceCommandsTest::TearDown();
  }
  void RemoveSelected(TTreeNode* node) {
    harness.Tree().Select(node);
    harness.Prompter().QueueAnswer(mrYes);
    editor.Remove();
  }

  TSubplantRestriction restriction{harness.Shell()};
  TTreeNode* wing = nullptr;
  TTreeNode* gateway = nullptr;
  bool recoverShown = false;
  std::uint8_t monitor = 0;
};

TEST_P(RestrictionTest, LosingTheGatewayEndsTheRestrictionAsRestoreDoes) {
  GetParam().lose(*this);
  EXPECT_EQ(harness.Shell().RestrictedNode(), nullptr);
  EXPECT_FALSE(harness.Host().IsVyrBusConnection());
  EXPECT_TRUE(recoverShown);
  EXPECT_EQ(monitor, 2);
  EXPECT_FALSE(editor.MenuAvailability().RestoreVisible);
  std::vector<TTreeNode*> panels;
  for (TTreeNode* node : harness.Tree()) {
    EXPECT_TRUE(restriction.CanExpand(node)) << node->Text();
    if (static_cast<TTreeNodeDeviceData*>(node->Data())->ProgramId == "EdPanel") panels.push_back(node);
  }
  // With the bus up, the walk over the whole plant reaches the panels.
  link.Connected = true;
  commands.ProgramPlant();
  for (TTreeNode* panel : panels) EXPECT_EQ(Log(panel), "P0") << panel->Text();
}

INSTANTIATE_TEST_SUITE_P(
    Losses, RestrictionTest,
    ::testing::Values(
        TRestrictionLoss{"GatewayRemoved", [](RestrictionTest& t) { t.RemoveSelected(t.gateway); }},
        TRestrictionLoss{"AncestorRemoved", [](RestrictionTest& t) { t.RemoveSelected(t.wing); }},
        TRestrictionLoss{"TreeDeleted",
                         [](RestrictionTest& t) { t.RemoveSelected(t.harness.Tree().GetFirstNode()); }},
        TRestrictionLoss{"PlantReloaded",
                         [](RestrictionTest& t) { t.editor.LoadPlant(t.harness.Shell().PlantCode()); }}),
    [](const ::testing::TestParamInfo<TRestrictionLoss>& info) { return std::string(info.param.name); });

// A command reaches a device through the plant's own line: in a plant
// reached through gateways the gateway the device stands behind (or the
// gateway itself), else the plant's local line (the serial adapter or the
// modem), never a gateway the plant does not have.
class PlantLineTest : public DeviceCommandsTest {
 public:
  PlantLineTest() : DeviceCommandsTest("Vusk") {}
};

TEST_F(PlantLineTest, EachCommandConnectsTheLineItsDeviceStandsBehind) {
  harness.Prompter().SetDefaultAnswer(mrOk);
  // A gateway that has an address, one that has none yet (a new one), and a
  // device behind each (moved there: the test types accept no device under
  // a gateway).
  auto gatewayWithDevice = [&](const char* wing, const char* mac, TTreeNode*& device) {
    TTreeNode* gateway =
        Add("Norvik", Add("EdUnit", site, wing, nullptr), std::string(wing) + " gateway", nullptr);
    device =
        Add("EdPanel", site, std::string("Behind ") + wing, wing[0] == 'E' ? "0000000000E5" : "0000000000F6");
    EXPECT_TRUE(harness.Tree().MoveTo(device, gateway, TNodeAttachMode::AddChild));
    harness.Host().SetData(gateway, "MAC Address", mac);
    return gateway;
  };
  TTreeNode* behindSpare = nullptr;
  TTreeNode* spare = gatewayWithDevice("Spare", "", behindSpare);
  editor.SavePlant();
  // Without a gateway that has an address the plant's own line is its local
  // one, for the whole plant too.
  commands.ResetToFactoryDefault();
  ASSERT_FALSE(link.Calls.empty());
  EXPECT_EQ(link.Calls.front(), "connect local");

  TTreeNode* behind = nullptr;
  TTreeNode* gateway = gatewayWithDevice("East", "00:0C:29:AA:BB:01", behind);
  editor.SavePlant();
  struct Case {
    const char* name;
    const char* kind;
    TTreeNode* node;
    std::string line;
  } cases[] = {
      {"serial plant", "Vyr", behind, "connect local"},
      {"gateway plant, a device behind none", "Vusk", a, "connect local"},
      {"gateway plant, a device behind a gateway", "Vusk", behind, "connect 00:0C:29:AA:BB:01"},
      {"gateway plant, the gateway", "Vusk", gateway, "connect 00:0C:29:AA:BB:01"},
      {"gateway plant, a device behind a gateway without address", "Vusk", behindSpare, "connect local"},
      {"gateway plant, the gateway without address", "Vusk", spare, "connect "},
  };
  const std::pair<const char*, std::function<void()>> commandsRun[] = {
      {"program", [&] { commands.ProgramDevice(); }},
      {"read", [&] { commands.ReadDevice(); }},
      {"service pin", [&] { commands.SetIdFromServicePin(); }},
  };
  for (const Case& c : cases) {
    for (const auto& [command, run] : commandsRun) {
      SCOPED_TRACE(std::string(c.name) + ", " + command);
      harness.Shell().SetPlantKind(c.kind);
      harness.Tree().Select(c.node);
      link = TFakeLink{};
      link.ConnectWorks = false;
      run();
      ASSERT_FALSE(link.Calls.empty());
      EXPECT_EQ(link.Calls.front(), c.line);
    }
  }
  // With a gateway that has an address, a command for the whole plant goes
  // through the gateways, each by its own address: never a search for a
  // gateway that has none.
  link = TFakeLink{};
  harness.Shell().SetPlantKind("Vusk");
  commands.ResetToFactoryDefault();
  EXPECT_EQ(link.Calls.front(), "connect 00:0C:29:AA:BB:01");
  // With two such gateways the installer chooses: a device's service pin
  // can come from behind either.
  harness.Host().SetData(spare, "MAC Address", "00:0C:29:AA:BB:02");
  editor.SavePlant();
  link = TFakeLink{};
  commands.ResetToFactoryDefault();
  EXPECT_EQ(link.Calls.front(), "connect the chosen gateway");
}
