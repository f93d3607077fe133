// The plant reached over its modem line, end to end on virtual time: the
// plant editor's programming connects through the connection form's modem
// path, which dials the simulated modem, logs in to the plant's modem device
// and checks its identity over the call before the door panels behind the
// simulated adapter are programmed; then the line is hung up. And the
// faults: a busy line, no answer within two minutes, a wrong login reply or
// password, and the carrier lost in the middle of the programming each end
// with their message, the line hung up and nothing committed.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "LineQuiet.h"
#include "SimulatedModem.h"
#include "corvida/bus/ModemLines.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/form/ModemLinePath.h"
#include "platform/DebugOutput.h"
#include "tests/plugins/PlantProgramming/ProgrammingRig.h"

namespace {

using Millis = GuiThreadServices::Millis;
using two_panel_plant::kPanels;

const std::string kModule = "0A1B2C3D4E70";
const char kCannotConnect[] = "Cannot connect remote plant.\nCheck cables and communication parameters.";

class Ui : public TDeviceCommandsUi {
 public:
  bool ConfirmProgramming(TProgrammingOptions& options) override {
    options = TProgrammingOptions{};
    options.IgnoreProgrammingErrors = true;
    return true;
  }
  void ShowWait(const std::string&, bool) override {}
  bool WaitServicePin(TServicePinAnswer&) override { return false; }
};

class Lamps : public TConnectionWindow {
 public:
  void UpdateOnlineState() override {}
  void SetLamp(TLamp lamp, bool on) override {
    lit[lamp] = on;
    if (lamp == lampOnline && on) ++onlineLit;
  }
  bool LampOn(TLamp lamp) const override { return lit[lamp]; }
  std::array<bool, 3> lit{};
  int onlineLit = 0;
};

class ModemConnection : public testing::Test, protected two_panel_plant::ProgrammingRig<Ui> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    ASSERT_FALSE(modem.PortPath().empty());
    Connect();
    ASSERT_TRUE(two_panel_plant::Build(harness, panels));
    editor.SavePlant();
    // A removed device that only a committed programming deletes for good.
    harness.Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspProgramId, DspNeuronId, DspStato, DspDescrizione)"
        " VALUES (1, 'Velmar', '000000000099', 'C', 'Gone')");
    harness.Execute("UPDATE Impianti SET ImpTelefono = ' 0123 ', ImpPassword = '98076'");
    adapter.AddDevice(module);
    // The interface already holds the plant's identity.
    adapter.Own.Configured = true;
    adapter.Own.Subnet = std::stoi(harness.Scalar("SELECT ImpSubnet FROM Impianti"));
    adapter.Own.Node = std::stoi(harness.Scalar("SELECT ImpNode FROM Impianti"));
    adapter.Own.Domain = {0x17};
    WriteIniString("Interface", "MODEM");
    WriteIniString(kModemPortsKey, modem.PortPath());
    WriteIniString("DialMode", std::to_string(ModemLinePermanentId(modem.PortPath())));
    form.SetWindow(&lamps);
    form.SetModemPath(&line);
    harness.Prompter().ClearRecord();
    // The modem, the adapter and the line's threads answer in real time:
    // virtual time moves on only when none of them has bytes in hand or on
    // their way, so that no wait ends early on a slow machine.
    gui.SetQuietCheck([this] { return sim::ModemLineQuiet(line.TapiPort, modem, &adapter); });
  }
  void TearDown() override {
    if (form.PlantConnected()) form.Disconnect();
    gui.SetQuietCheck(nullptr);
    form.SetModemPath(nullptr);
    form.SetWindow(nullptr);
    Disconnect();
    WriteIniString(kModemPortsKey, "");
  }

  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    return texts;
  }
  bool Committed() { return harness.Scalar("SELECT COUNT(*) FROM Dispositivi WHERE DspStato = 'C'") == "0"; }
  // The line is hung up and the form holds nothing of it.
  void ExpectHungUp() {
    EXPECT_TRUE(modem.WaitCallEnded());
    EXPECT_FALSE(line.TapiPort.IsOpened());
    EXPECT_FALSE(form.PlantConnected());
    EXPECT_EQ(form.ChannelCount(), 0);
    EXPECT_EQ(form.NetworkCount(), 0);
    EXPECT_FALSE(lamps.lit[TConnectionWindow::lampOnline]);
  }

  TTreeNode* panels[2] = {nullptr, nullptr};
  sim::SimulatedModemDevice module{kModule};
  sim::SimulatedModem modem{&module, &adapter};
  Lamps lamps;
  TModemLineConnection line;
};

TEST_F(ModemConnection, ThePlantIsDialledCheckedProgrammedOverTheCallAndHungUp) {
  std::vector<std::string> traces;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&traces](const std::string& text) { traces.push_back(text); });
  commands.ProgramPlant();
  SetDebugOutputSink(nullptr);
  SetDebugOutputEnabled(false);

  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_TRUE(Committed());
  EXPECT_EQ(modem.Calls, 1);
  EXPECT_EQ(modem.Commands().back(), "ATD0123");
  EXPECT_EQ(modem.LoginWords(), std::vector<std::string>{"tolvin"});
  // The identity check read the module's description and configuration.
  EXPECT_GE(module.Received.size(), 2u);
  // The interface already matched the plant: its identity was not rewritten.
  EXPECT_EQ(adapter.CountRequests('d') + adapter.CountRequests('x'), 0u);
  for (sim::DoorPanelDevice* panel : {&first, &second}) EXPECT_GT(panel->ConfigurationPresets, 0);
  // The call stays up after the command, with the on-line lamp lit.
  EXPECT_TRUE(form.PlantConnected());
  EXPECT_TRUE(modem.InCall);
  EXPECT_TRUE(lamps.lit[TConnectionWindow::lampOnline]);
  for (const std::string& text : traces) EXPECT_EQ(text.find("tolvin"), std::string::npos) << text;

  EXPECT_TRUE(form.Disconnect());
  ExpectHungUp();
  EXPECT_EQ(modem.Hangups, 1);
}

TEST_F(ModemConnection, CallsThatFailEndWithTheMessageTheLineHungUpAndNothingCommitted) {
  struct Case {
    const char* what;
    sim::SimulatedModem::Answer answer;
    std::string loginReply;  // empty: the module's own identifier
    std::string password;
  };
  const Case cases[] = {
      {"busy", sim::SimulatedModem::Answer::Busy, "", "98076"},
      {"no answer", sim::SimulatedModem::Answer::NoAnswer, "", "98076"},
      {"login reply too short", sim::SimulatedModem::Answer::Connect, "NO-LOGIN", "98076"},
      {"login reply names no device", sim::SimulatedModem::Answer::Connect, "0A1B2C3D4E99", "98076"},
      {"other password", sim::SimulatedModem::Answer::Connect, "", "98077"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness.Prompter().ClearRecord();
    modem.NextAnswer = c.answer;
    if (c.loginReply.empty()) {
      module.LoginReply.reset();
    } else {
      module.LoginReply = c.loginReply;
    }
    module.Password = c.password;
    const Millis start = gui.Now();
    commands.ProgramPlant();
    // The connection's box is the one, naming the line.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{std::string(kCannotConnect) +
                                                    "\n\nThe modem line to 0123 did not reach the plant."}));
    if (c.answer == sim::SimulatedModem::Answer::NoAnswer) {
      EXPECT_GE(gui.Now() - start, Millis(TTapi::kCallDeadlineMs));
    }
    EXPECT_FALSE(Committed());
    EXPECT_EQ(first.ConfigurationPresets + second.ConfigurationPresets, 0);
    ExpectHungUp();
  }
  EXPECT_EQ(modem.Calls, 3);
}

TEST_F(ModemConnection, TheCarrierLostWhileProgrammingEndsTheConnectionAndCommitsNothing) {
  // Well past the login and the identity check, in the middle of the panels.
  modem.OnRelay = [this](std::size_t relayed) {
    if (relayed == 1500) modem.DropCarrier();
  };
  commands.ProgramPlant();
  EXPECT_GE(modem.Relayed, 1500u);
  EXPECT_TRUE(commands.SomeDevicesFailed());
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Some devices couldn't be programmed\n\n" + commands.FailureText()}));
  EXPECT_NE(commands.FailureText().find(kPanels[1]), std::string::npos) << commands.FailureText();
  EXPECT_FALSE(Committed());
  ExpectHungUp();
  EXPECT_EQ(modem.Hangups, 0);  // the far side hung up
}

// A modem that takes longer over each command than the tests give other
// threads by default is waited for: the outcome does not depend on how fast
// the modem, or the machine, is.
TEST_F(ModemConnection, AModemThatAnswersLateIsWaitedFor) {
  modem.CommandDelayMs = 600;
  commands.ProgramPlant();
  modem.CommandDelayMs = 0;
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_EQ(modem.Calls, 1);
  EXPECT_TRUE(Committed());
}

// A number as installers write it is dialled without its separators; a
// stored number that cannot be dialled is named in the one failure box,
// and no modem command is sent for it.
TEST_F(ModemConnection, TheNumberIsDialledAsWrittenOrRefusedSayingWhy) {
  harness.Execute("UPDATE Impianti SET ImpTelefono = '+39 (02) 123-45.67'");
  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_EQ(modem.Commands().back(), "ATD+39021234567");
  EXPECT_TRUE(form.Disconnect());
  ExpectHungUp();

  harness.Prompter().ClearRecord();
  const std::size_t commandsBefore = modem.Commands().size();
  harness.Execute("UPDATE Impianti SET ImpTelefono = '0123;ATH'");
  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{std::string(kCannotConnect) +
                                      "\n\nThe plant's telephone No. cannot be dialled: 0123;ATH\n"
                                      "A modem cannot dial the character \";\"."}));
  EXPECT_EQ(modem.Commands().size(), commandsBefore);
  ExpectHungUp();
}

}  // namespace
