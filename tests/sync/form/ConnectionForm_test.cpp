// The connection form without a bus: the plant row it reads, the connect
// failures before any traffic, the routing of the networks' events, the
// welcome answer's check, the one time-out, the lamps and the automatic save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "FormFixture.h"
#include "corvida/bus/Network.h"
#include "corvida/bus/SerialDataChannel.h"
#include "corvida/bus/networks/lon/LonNetwork.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/PresetAcknowledgement.h"
#include "corvida/sync/recovery/PlantRecovery.h"
#include "platform/CommandLine.h"
#include "platform/DebugOutput.h"

namespace {

using namespace formtest;
using Millis = GuiThreadServices::Millis;

// A network that records the identity requests it is given.
class RecordingNetwork : public TNetwork {
 public:
  // Each request is kept as one line of text with its arguments in call order, for example "domain
  // 1 126 1 2A" for subnet 1, node 126, length 1 and domain 2A. The result is true, so when a
  // correction stops early, it is not because this network refused the request.
  bool InternalDomain(int subnet, int node, int length, const std::string& domain) override {
    requests.push_back("domain " + std::to_string(subnet) + " " + std::to_string(node) + " " +
                       std::to_string(length) + " " + domain);
    return true;
  }
  bool MonitorFlag(int value) override {
    requests.push_back("monitor " + std::to_string(value));
    return true;
  }
  bool BindMulticast(const std::string& id, int a, int b, int c, int d, int e) override {
    requests.push_back("bind " + id + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                       std::to_string(c) + " " + std::to_string(d) + " " + std::to_string(e));
    return true;
  }
  // Requests of the three kinds share one list, so comparing the whole list checks their order and
  // that no further request came. Nothing clears it: a test takes a fresh network for each case.
  std::vector<std::string> requests;
};

// One object plays both the bus monitor and the service-pin dialog. The roles stay apart by where
// they write: decoded is filled by the monitor's call alone, got by the dialog's calls alone, so a
// test can tell which role a message reached.
class Listeners : public TBusMonitorListener, public TServicePinListener {
 public:
  bool IsRecording() override { return recording; }
  void DecodeBusMessage(const std::string& hex) override { decoded.push_back(hex); }
  void OnNodeFoundReturned(TNetwork*, const std::string&, const std::string&, const std::string& id, int, int,
                           int) override {
    // Of the event only the node's identifier is kept. The first word tells the events apart,
    // since found, end, pin and update entries share one list in order of arrival.
    got.push_back("found " + id);
  }
  void OnNoMoreNodeReturned(TNetwork*, int count) override { got.push_back("end " + std::to_string(count)); }
  void OnServicePinArrived(TNetwork*, const std::string&, const std::string&, const std::string& id, int, int,
                           int, int, const std::string&) override {
    got.push_back("pin " + id);
  }
  void OnUpdateArrived(TNetwork*, int, int, int, int, const std::string& hex) override {
    got.push_back("update " + hex);
  }
  bool recording = false;
  std::vector<std::string> decoded;
  std::vector<std::string> got;
};

using ConnectionForm = FormTest;

// Checks two different refusals: a missing row gives false, while a row whose domain text does not
// fit its length throws. A caller has to handle both.
TEST_F(ConnectionForm, ReadsThePlantRowWithTheDomainAsHexText) {
  TPlantConnectionRow row;
  ASSERT_TRUE(ReadPlantConnectionRow("Ostrel", kPlantCode, row));
  EXPECT_EQ(row.Network.ProgramId, "VYR00001");
  EXPECT_TRUE(row.Network.Flag);
  EXPECT_EQ(row.Network.Subnet, 1);
  EXPECT_EQ(row.Network.Node, 126);
  EXPECT_EQ(row.Network.DomainLength, 1);
  EXPECT_EQ(row.Network.Domain, "23");
  EXPECT_EQ(row.Network.Group, 7);
  EXPECT_EQ(row.Password, "98076");
  EXPECT_FALSE(ReadPlantConnectionRow("Ostrel", 99, row));

  // A domain is accepted when it has two hexadecimal digits for each byte of its length, so
  // "0A1B2C" goes with 3 and "2A" does not. "0A1B" with length 2 has the right number of digits
  // and is still refused, because 2 is not a length a LON domain can have. Lower case is read as
  // upper case, "2a" as "2A".
  struct Case {
    const char* domain;
    int length;
    const char* read;  // null: refused
  };
  const std::vector<Case> cases = {
      {"2A", 1, "2A"},    {"2a", 1, "2A"},      {"0A1B2C", 3, "0A1B2C"}, {"", 0, ""},
      {"5", 1, nullptr},  {"x1", 1, nullptr},   {"2A", 3, nullptr},      {"0A1B", 1, nullptr},
      {"11", 0, nullptr}, {"0A1B", 2, nullptr},
  };
  // The code is raised before each use, so the ten cases get plants 11 to 20 and each read finds
  // its own row, not one left by an earlier case.
  int code = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.domain) + " length " + std::to_string(c.length));
    AddPlant(++code, "P", c.domain, c.length);
    TPlantConnectionRow read;
    if (c.read != nullptr) {
      ASSERT_TRUE(ReadPlantConnectionRow("Ostrel", code, read));
      EXPECT_EQ(read.Network.Domain, c.read);
    } else {
      EXPECT_THROW(ReadPlantConnectionRow("Ostrel", code, read), std::invalid_argument);
    }
  }
}

TEST_F(ConnectionForm, ConnectFailuresBeforeAnyTrafficAreReported) {
  prompter.SetDefaultAnswer(mrOk);
  // Each case sets the plant, the interface and its configuration, and lists the exact boxes to be
  // shown. The list is compared as a whole, so a second box for the same failure fails the case as
  // well as a wrong text.
  struct Case {
    const char* what;
    int plant;
    const char* interface;
    const char* configuration;
    std::vector<std::string> boxes;
    int channels;
  };
  const std::string cannot = "Cannot connect remote plant.\nCheck cables and communication parameters.";
  // Where the line is known, the box says which one and why it failed.
  const std::vector<Case> cases = {
      {"no plant row", 99, "SERIAL", "", {cannot + "\n\nThe plant's row was not found in the database."}, 0},
      {"configuration refused",
       kPlantCode,
       "SERIAL",
       "",
       {cannot + "\n\nNo serial port is chosen in the communication settings."},
       0},
      {"port does not open",
       kPlantCode,
       "SERIAL",
       "<SERIAL port=/nonexistent/ttyX>",
       {cannot + "\n\nSerial port /nonexistent/ttyX does not exist."},
       0},
      // One failure, one box: the missing number is its cause.
      {"modem without a number",
       kPlantCode,
       "MODEM",
       "",
       {cannot + "\n\nInsert the plant's telephone No."},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The prompter collects boxes over the whole test; without clearing them, the second case
    // would also see the first one's box.
    prompter.ClearRecord();
    shell.Code = c.plant;
    WriteIniString("Interface", c.interface);
    WriteIniString("DataChannelConfiguration", c.configuration);
    EXPECT_FALSE(form.Connect(""));
    EXPECT_FALSE(shell.Connected);
    EXPECT_FALSE(shell.Hourglass);
    EXPECT_EQ(shell.StatusText, "Opening com port FAIL! ");
    std::vector<std::string> boxes;
    for (const auto& box : prompter.Boxes()) boxes.push_back(box.text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(prompter.LastBox().icon, MsgIcon::Error);
    // A failed attempt leaves nothing behind.
    EXPECT_EQ(form.ChannelCount(), c.channels);
    EXPECT_EQ(form.NetworkCount(), 0);
  }
  // A kind that is neither a serial nor a gateway plant attempts nothing.
  prompter.ClearRecord();
  // Here false comes back without a box, unlike the failures above: an unsupported kind is not
  // reported as a connection error.
  shell.Kind = "Other";
  EXPECT_FALSE(form.Connect(""));
  EXPECT_TRUE(prompter.Boxes().empty());
}

// The plant's own line: a plant of the gateway kind goes through its
// gateways only when one of its devices is a gateway that has an address,
// and then to that gateway by its MAC address; otherwise, like every other
// plant, through its local line.
TEST_F(ConnectionForm, ThePlantsLineIsItsGatewaysOnlyWhenOneHasAnAddress) {
  prompter.SetDefaultAnswer(mrOk);
  // The two tables the gateway choice depends on are made here: one lists the plant's devices with
  // their state, the other holds the gateways' addresses, and the plant code and DspNeuronId link
  // them.
  db.ExecuteDirect(
      "CREATE TABLE Dispositivi (ImpCodice INTEGER, DspProgramId TEXT(8), DspNeuronId TEXT(12), DspStato "
      "TEXT(1), DspDescrizione TEXT(40));"
      "CREATE TABLE Norvik (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgInternalMacAddress TEXT(17), "
      "CfgExternalIP TEXT(16));");
  shell.Kind = "Vusk";
  std::vector<std::string> cores;
  // Stands in for the connection to a gateway: it notes the host it was given and reports failure,
  // so no network is touched and the choice of host can be checked by itself.
  form.ConnectCore = [&](const std::string& host) {
    cores.push_back(host);
    return false;
  };
  // The rows add up: what one case inserts is still there for the next, so the order of the cases
  // matters. The last case therefore deletes the address row of gateway 00003 first; otherwise two
  // gateways would have an address. Its own gateway has both kinds of address, and the MAC address
  // is the one used.
  struct Case {
    const char* what;
    const char* rows;
    bool throughGateways;
    const char* host;  // the gateway the connection goes to
  } cases[] = {
      {"no gateway", "", false, ""},
      {"a new gateway without address",
       "INSERT INTO Dispositivi VALUES (5, 'Norvik', '000005$00001', 'V', 'Neu');"
       "INSERT INTO Norvik VALUES (5, '000005$00001', '', '');",
       false, ""},
      {"a removed gateway with an address",
       "INSERT INTO Dispositivi VALUES (5, 'Norvik', '000005$00002', 'C', 'Alt');"
       "INSERT INTO Norvik VALUES (5, '000005$00002', '00:0C:29:AA:BB:01', '');",
       false, ""},
      {"another plant's gateway",
       "INSERT INTO Dispositivi VALUES (6, 'Norvik', '000006$00001', 'V', 'Fremd');"
       "INSERT INTO Norvik VALUES (6, '000006$00001', '', '10.0.0.7');",
       false, ""},
      {"a gateway with its external address",
       "INSERT INTO Dispositivi VALUES (5, 'Norvik', '000005$00003', 'I', 'Hof');"
       "INSERT INTO Norvik VALUES (5, '000005$00003', '', '10.0.0.9');",
       true, "10.0.0.9"},
      {"a gateway with both addresses, the other one removed",
       "DELETE FROM Norvik WHERE DspNeuronId = '000005$00003';"
       "INSERT INTO Dispositivi VALUES (5, 'Norvik', '000005$00004', 'X', 'Eingang');"
       "INSERT INTO Norvik VALUES (5, '000005$00004', '00:0C:29:AA:BB:04', '10.0.0.4');",
       true, "00:0C:29:AA:BB:04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.rows) db.ExecuteDirect(c.rows);
    cores.clear();
    EXPECT_EQ(form.PlantUsesGateways(), c.throughGateways);
    // The result is false on either path, so it does not show which line was tried. The list of
    // hosts does: one entry for a gateway, none for the local line.
    EXPECT_FALSE(form.ConnectPlantLine());
    EXPECT_EQ(cores, c.throughGateways ? std::vector<std::string>{c.host} : std::vector<std::string>{});
  }
}

// A modem line that dials, opens a channel with its network on the form, and
// then finds no plant at the other end.
class FailingModemLine : public TModemLinePath {
 public:
  // The network is opened on the form before the failure is reported, so the form holds something
  // that it must release itself after a false result.
  bool Connect(TFrmSincronizzazione& form, const TPlantConnectionRow&) override {
    ++calls;
    form.OpenNetwork(std::make_unique<TSerialDataChannel>(), "<SERIAL port=/nonexistent/ttyX>");
    return false;
  }
  void Close() override { ++closes; }
  int calls = 0;
  int closes = 0;
};

TEST_F(ConnectionForm, AFailedModemConnectionReleasesWhatItOpened) {
  prompter.SetDefaultAnswer(mrOk);
  // The plant has a telephone number, because a modem connection without one already fails with a
  // box of its own.
  AddPlant(9, "Far away", "23", 1, "0123456");
  shell.Code = 9;
  WriteIniString("Interface", "MODEM");
  FailingModemLine modem;
  form.SetModemPath(&modem);
  // The second attempt shows that the first left nothing in the way. Calls and closes rise
  // together, 1 and 1, then 2 and 2: the modem line is closed once for each attempt, even though
  // its Connect returned false.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_FALSE(form.Connect(""));
    EXPECT_EQ(modem.calls, attempt);
    EXPECT_EQ(modem.closes, attempt);
    EXPECT_EQ(form.ChannelCount(), 0);
    EXPECT_EQ(form.NetworkCount(), 0);
    EXPECT_FALSE(shell.Connected);
  }
  // The modem is a local object and the form belongs to the fixture, which outlives it, so the
  // form must let go of the pointer before the test returns.
  form.SetModemPath(nullptr);
}

TEST_F(ConnectionForm, ASessionOptionWithoutAFileOpensTheSerialPort) {
  prompter.SetDefaultAnswer(mrOk);
  WriteIniString("DataChannelConfiguration", "<SERIAL port=/nonexistent/ttyX>");
  std::vector<std::string> traces;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&traces](const std::string& text) { traces.push_back(text); });
  // The option with no equals sign and the one with nothing after it must behave alike: neither
  // names a recording, so the configured serial port is tried and fails.
  for (const char* option : {"--debug-session", "--debug-session="}) {
    SCOPED_TRACE(option);
    traces.clear();
    SetCommandLine(std::vector<std::string>{option});
    EXPECT_FALSE(form.Connect(""));
    EXPECT_EQ(form.ChannelCount(), 0);
    // Only the serial channel names its port's failure.
    bool serialFailure = false;
    // One matching trace is enough, and its position does not matter: once the flag is set, later
    // traces without the text leave it set.
    for (const auto& text : traces) serialFailure |= text.find("OpenNetwork: ") != std::string::npos;
    EXPECT_TRUE(serialFailure);
  }
  // The sink holds a reference to the local list of traces, so it has to be removed before that
  // list is destroyed.
  SetDebugOutputSink(nullptr);
  SetDebugOutputEnabled(false);
  SetCommandLine(std::vector<std::string>{});
}

TEST_F(ConnectionForm, AMalformedRecordedSessionIsRefusedWithItsReasonInTheBox) {
  prompter.SetDefaultAnswer(mrOk);
  const std::string session = (folder / "bad.log").string();
  {
    // The inner block closes the stream, so the text is written to the file before Connect reads
    // it.
    std::ofstream out(session);
    out << "1 0.5 write: 827501028378\n2 abc read: 82\n";
  }
  SetCommandLine(std::vector<std::string>{"--debug-session=" + session});
  EXPECT_FALSE(form.Connect(""));
  // The option is cleared before the checks, because a failing ASSERT leaves the test at once and
  // would pass the option on to later tests.
  SetCommandLine(std::vector<std::string>{});
  EXPECT_FALSE(shell.Connected);
  EXPECT_EQ(form.ChannelCount(), 0);
  EXPECT_EQ(shell.StatusText, "Opening com port FAIL! ");
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  const std::string& text = prompter.LastBox().text;
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // box begins with the general text. The particular reason is looked for separately below.
  EXPECT_EQ(text.rfind("Cannot connect remote plant.\nCheck cables and communication parameters.\n\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("line 2: the time \"abc\" is not a number"), std::string::npos) << text;
}

TEST_F(ConnectionForm, StartUpMakesTheProgramsFormTheEnginesLinkAndTheHostsBusEngine) {
  TDeviceRegistry registry;
  TMainInterfaceImpl host(shell, registry, db);
  // Creating the form sets up three connections at once: the program's form pointer, the engine's
  // link and the host's bus engine. The host's calls below pass through the last of these.
  TFrmSincronizzazione& made = CreateConnectionForm(shell, host);
  EXPECT_EQ(FrmSincronizzazione, &made);
  EXPECT_EQ(&engine::Link(), &made);
  ASSERT_NE(host.BusEngine(), nullptr);
  EXPECT_FALSE(host.IsConnected());
  shell.Connected = true;
  EXPECT_TRUE(host.IsConnected());
  // The host's time-out runs on the same virtual clock. Advancing by exactly 50 ms is enough, so
  // it fires when the interval is reached and not only after it.
  host.StartTimeout(50);
  gui.Advance(Millis(50));
  EXPECT_TRUE(host.TimedOut());
  shell.Connected = false;
  // The form is destroyed while the host still exists, and takes back what its creation set. The
  // engine still has a link to ask afterwards, one that reports no connected plant.
  DestroyConnectionForm();
  EXPECT_EQ(FrmSincronizzazione, nullptr);
  EXPECT_EQ(host.BusEngine(), nullptr);
  EXPECT_FALSE(engine::Link().PlantConnected());
}

TEST_F(ConnectionForm, ConnectWhileConnectedSendsNothing) {
  shell.Connected = true;
  shell.Code = 99;  // would fail if anything were attempted
  EXPECT_TRUE(form.Connect("10.0.0.1"));
  EXPECT_EQ(form.ChannelCount(), 0);
  // The welcome exchange needs a network.
  TNetworkInformation info;
  // Connected or not, the query returns false as long as the form has no network to send it
  // through.
  EXPECT_FALSE(form.QueryNetworkParameters(info));
  shell.Connected = false;
  EXPECT_FALSE(form.QueryNetworkParameters(info));
}

TEST_F(ConnectionForm, DeviceMessagesGoToExactlyOneListener) {
  Listeners listeners;
  std::vector<std::string> editor;
  form.SetMonitor(&listeners);
  form.PlantEditorUpdateArrived = [&editor](const std::string& hex) { editor.push_back(hex); };
  // The cases go down the order of precedence: a busy engine first, then the dialog, if
  // service-pin mode is on and a dialog is present, then an open plant editor, then nobody. In the
  // first case all four conditions hold, so only the precedence can decide it.
  struct Case {
    const char* what;
    bool busy, pinMode, dialog, editorOpen;
    const char* to;  // "engine", "dialog", "editor" or "none"
  };
  const Case cases[] = {
      {"engine busy wins", true, true, true, true, "engine"},
      {"service-pin dialog", false, true, true, true, "dialog"},
      {"pin mode without dialog", false, true, false, true, "editor"},
      {"plant editor", false, false, true, true, "editor"},
      {"nobody", false, false, true, false, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    listeners.got.clear();
    listeners.decoded.clear();
    editor.clear();
    listeners.recording = true;
    engine::State().EngineBusy = c.busy;
    form.ServicePinMode = c.pinMode;
    form.SetServicePinDialog(c.dialog ? &listeners : nullptr);
    shell.EditorOpen = c.editorOpen;
    form.NetworkUpdateArrived(nullptr, 1, 2, 0, 3, "9C0A1B2C3D4E5F");
    EXPECT_EQ(listeners.decoded.size(), 1u);  // a recording monitor sees everything
    // For the engine and none cases both counts must be 0: the message must reach neither the
    // dialog nor the editor.
    EXPECT_EQ(listeners.got.size(), std::string(c.to) == "dialog" ? 1u : 0u);
    EXPECT_EQ(editor.size(), std::string(c.to) == "editor" ? 1u : 0u);
  }
  engine::State().EngineBusy = false;
  // While codes travel, a device message may carry one (here the code 4711
  // of a memory data message): the monitor's log does not get it.
  {
    // The scope lasts to the end of this block. The monitor is still recording, so the empty log
    // is due to the scope alone.
    TCodeFrameScope codes;
    listeners.decoded.clear();
    // The last four bytes, 34 37 31 31, are the digits 4711 in ASCII.
    form.NetworkUpdateArrived(nullptr, 1, 2, 0, 3, "940A1B2C3D4E5F0434373131");
    EXPECT_TRUE(listeners.decoded.empty());
  }

  // Scans and service pins go to the dialog only while it is present.
  listeners.got.clear();
  form.ServicePinMode = true;
  form.SetServicePinDialog(&listeners);
  form.NetworkNodeFoundReturned(nullptr, "VELMAR01", "", "0A1B2C3D4E5F", 1, 1, 8);
  form.NetworkNoMoreNodeReturned(nullptr, 1);
  form.NetworkServicePinArrived(nullptr, "VELMAR01", "", "0A1B2C3D4E5F", 1, 1, 8, 1, "23");
  EXPECT_EQ(listeners.got, (std::vector<std::string>{"found 0A1B2C3D4E5F", "end 1", "pin 0A1B2C3D4E5F"}));
  // With service-pin mode off, the dialog is still set but gets nothing, so the count stays at 3.
  // The pin's identifier goes to the status line instead; it differs from the scanned node's, so
  // the text can only come from the pin.
  form.ServicePinMode = false;
  form.NetworkNodeFoundReturned(nullptr, "VELMAR01", "", "0A1B2C3D4E5F", 1, 1, 8);
  form.NetworkServicePinArrived(nullptr, "VELMAR01", "", "112233445566", 1, 1, 8, 1, "23");
  EXPECT_EQ(listeners.got.size(), 3u);
  EXPECT_EQ(shell.StatusText, "112233445566");
}

// A preset's acknowledgement that the engine still expects, come while no
// request waits, is settled all the same, and still goes to its listener.
TEST_F(ConnectionForm, AnOwedAcknowledgementIsSettledWhereverItGoes) {
  std::vector<std::string> editor;
  form.PlantEditorUpdateArrived = [&editor](const std::string& hex) { editor.push_back(hex); };
  shell.EditorOpen = true;
  // The engine's state is process-wide; starting from a fresh one makes the entry below the only
  // one owed.
  engine::State() = engine::TEngineState();
  // The owed preset and the acknowledgement that arrives next carry the same A1000001 after their
  // first byte, which is AE in the one and AF in the other.
  engine::OweAcknowledgement("AEA1000001", {"A1000001", ""});
  form.NetworkUpdateArrived(nullptr, 1, 2, 0, 3, "AFA10000010000");
  EXPECT_TRUE(engine::State().OwedAcks.empty());
  EXPECT_EQ(editor, std::vector<std::string>{"AFA10000010000"});
}

TEST_F(ConnectionForm, AWelcomeAnswerThatDiffersIsCorrected) {
  struct Case {
    const char* what;
    bool configured;
    int subnet, node, length;
    const char* domain;
    bool corrected;
  };
  // Each case after the first departs from the wanted identity in a single value, so each
  // comparison is tested by itself. An interface that reports itself unconfigured is corrected
  // even though its subnet, node and domain already match.
  const Case cases[] = {
      {"the same, domain in other letter case", true, 1, 126, 1, "2a", false},
      {"unconfigured", false, 1, 126, 1, "2A", true},
      {"other subnet", true, 2, 126, 1, "2A", true},
      {"other node", true, 1, 5, 1, "2A", true},
      {"other domain length", true, 1, 126, 3, "2A", true},
      {"other domain", true, 1, 126, 1, "2B", true},
  };
  TNetworkInformation wanted;
  wanted.Subnet = 1;
  wanted.Node = 126;
  wanted.DomainLength = 1;
  wanted.Domain = "2A";
  wanted.Group = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingNetwork network;
    // The query keeps the wanted identity, then finds no network to ask.
    shell.Connected = true;
    // The query gets a copy, so the identity that all cases start from stays the same whatever the
    // call does to its argument.
    TNetworkInformation copy = wanted;
    EXPECT_FALSE(form.QueryNetworkParameters(copy));
    EXPECT_EQ(form.ExpectedNetworkInformation().Domain, "2A");
    // The count runs on over the form's life, so each case looks at the difference and not at the
    // total.
    const int before = form.WelcomeAnswers();
    const Millis start = gui.Now();
    form.NetworkWelcomeInfoReturned(&network, "ADAPTER1", c.configured, c.subnet, c.node, c.length, c.domain);
    EXPECT_EQ(form.WelcomeAnswers(), before + 1);
    // The answer is kept as it came: in the first case "2a" stays in lower case, although it
    // counts as equal to the wanted "2A". The group is 0 and not the wanted 7, because a welcome
    // answer carries no group.
    EXPECT_EQ(form.ReceivedNetworkInformation().Domain, c.domain);
    EXPECT_EQ(form.ReceivedNetworkInformation().Group, 0);
    if (c.corrected) {
      // Only the first request goes out: the network is not one of the
      // form's, so the correction stops after the first pause.
      EXPECT_EQ(network.requests, std::vector<std::string>{"domain 1 126 1 2A"});
      EXPECT_EQ(gui.Now() - start, Millis(300));
    } else {
      EXPECT_TRUE(network.requests.empty());
      // A matching answer costs no virtual time: the 300 ms pause belongs to the correction only.
      EXPECT_EQ(gui.Now(), start);
    }
  }
}

TEST_F(ConnectionForm, TheTimeOutFiresOnceAndARunningCountdownOfTheSameIntervalGoesOn) {
  form.StartTimeout(100);
  gui.Advance(Millis(60));
  form.StartTimeout(100);  // same interval: the countdown goes on
  EXPECT_FALSE(form.TimedOut());
  // 60 and 40 make the 100 ms of the first start. Had the second start begun a new countdown, 60
  // ms would still be left here.
  gui.Advance(Millis(40));
  EXPECT_TRUE(form.TimedOut());
  form.StartTimeout(100);  // fired: armed again
  EXPECT_FALSE(form.TimedOut());
  gui.Advance(Millis(60));
  form.StartTimeout(200);  // another interval restarts it
  // The countdown of 100 ms had 40 ms to go when 200 ms was asked for. After another 100 ms the
  // old one would have fired, while the new one is only half way.
  gui.Advance(Millis(100));
  EXPECT_FALSE(form.TimedOut());
  form.StopTimeout();
  // The remaining 100 ms pass several times over, so a countdown that was stopped before its end
  // does not fire later.
  gui.Advance(Millis(500));
  EXPECT_FALSE(form.TimedOut());
  form.StartTimeout(10);
  gui.Advance(Millis(10));
  form.StopTimeout();
  EXPECT_TRUE(form.TimedOut());  // stopping keeps the flag
  EXPECT_EQ(&engine::Link(), &form);
}

TEST_F(ConnectionForm, LampsFollowTheChannelStatus) {
  using W = TConnectionWindow;
  // The status is a set of bits, so one call can switch several lamps: connected lights the
  // on-line lamp and receiving the Rx lamp, while Tx stays dark without its bit.
  form.OnChannelStatus(dcsConnecting | dcsConnected | dcsReceiving);
  EXPECT_TRUE(window.lamps[W::lampOnline]);
  EXPECT_TRUE(window.lamps[W::lampRx]);
  EXPECT_FALSE(window.lamps[W::lampTx]);
  EXPECT_TRUE(form.FlasherRunning());
  gui.Advance(Millis(100));
  EXPECT_FALSE(window.lamps[W::lampRx]);  // activity lights a lamp for one tick
  EXPECT_TRUE(window.lamps[W::lampOnline]);

  // Suspended: the on-line lamp blinks, four ticks on, four off.
  form.OnChannelStatus(dcsConnecting | dcsSuspended);
  EXPECT_FALSE(window.lamps[W::lampOnline]);
  // Counted from the suspension, the lamp comes on with the first tick at 100 ms, is still on at
  // 400 ms and goes off with the fifth at 500 ms: four ticks of light.
  gui.Advance(Millis(100));
  EXPECT_TRUE(window.lamps[W::lampOnline]);
  gui.Advance(Millis(300));
  EXPECT_TRUE(window.lamps[W::lampOnline]);
  gui.Advance(Millis(100));
  EXPECT_FALSE(window.lamps[W::lampOnline]);

  form.OnChannelStatus(dcsConnecting);  // closed: the flasher stops
  EXPECT_FALSE(form.FlasherRunning());
  EXPECT_FALSE(window.lamps[W::lampOnline]);

  // Without a main window nothing happens.
  form.SetWindow(nullptr);
  // The status would light the on-line and Tx lamps and start the flasher if a window were set.
  // The fixture's window still exists, so its Tx lamp can show that the form no longer reaches it.
  form.OnChannelStatus(dcsConnected | dcsSending);
  EXPECT_FALSE(form.FlasherRunning());
  EXPECT_FALSE(window.lamps[W::lampTx]);
}

TEST_F(ConnectionForm, DisconnectWithNothingOpenClearsTheConnection) {
  shell.Connected = true;
  shell.StatusText = "x";
  int disconnected = 0;
  form.OnDisconnected = [&disconnected] { ++disconnected; };
  // With no channel to close, Disconnect still succeeds and still does the rest: it clears the
  // connected flag and the status text, updates the window and calls OnDisconnected exactly once.
  EXPECT_TRUE(form.Disconnect());
  EXPECT_FALSE(shell.Connected);
  EXPECT_EQ(shell.StatusText, "");
  EXPECT_FALSE(shell.Hourglass);
  EXPECT_GE(window.onlineUpdates, 1);
  EXPECT_EQ(disconnected, 1);
}

TEST(SanitizeFileName, ReplacesTheCharactersAFileNameCannotHold) {
  EXPECT_EQ(SanitizeFileName("A/B:C"), "A_B_C");
  // The raw string holds nine characters, and each becomes one underscore, so the length of a name
  // does not change. Spaces and dots are kept, as the next check shows.
  EXPECT_EQ(SanitizeFileName(R"(\/:*?"<>|)"), "_________");
  EXPECT_EQ(SanitizeFileName("Plant 1.x"), "Plant 1.x");
  EXPECT_EQ(SanitizeFileName(""), "");
}

TEST_F(ConnectionForm, TheAutomaticSaveRunsFromItsSettingWhileTheEditorIsIdle) {
  struct Case {
    const char* setting;
    bool ok;
    bool running;
  };
  // An empty setting and "0" both turn the save off and count as valid; "abc" also leaves it off,
  // but is reported by a false result. The valid "2" comes last because the rest of the test needs
  // the timer running.
  const Case cases[] = {{"", true, false}, {"0", true, false}, {"abc", false, false}, {"2", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    WriteIniString("AutoSaveProject", c.setting);
    EXPECT_EQ(form.UpdateAutoSaveTimer(), c.ok);
    EXPECT_EQ(form.AutoSaveRunning(), c.running);
  }
  // The setting is in minutes: 2 times 60000 ms gives 120000 ms. Each advance by this amount below
  // is therefore one tick.
  EXPECT_EQ(form.AutoSaveInterval(), Millis(120000));

  const std::filesystem::path archive = folder / "AutoSave" / "A_B_C.tar";
  bool working = true;
  // The form asks this function whether the editor is at work; capturing the variable by reference
  // lets the test change the answer between ticks.
  form.PlantEditorWorking = [&working] { return working; };
  shell.StatusText = "Kept";
  gui.Advance(Millis(120000));
  EXPECT_FALSE(std::filesystem::exists(archive));  // the editor programs
  // From here each step lifts the previous obstacle before it sets the next, so a missing archive
  // is due to the one condition that is set.
  working = false;
  shell.IsCustomizing = true;
  gui.Advance(Millis(120000));
  EXPECT_FALSE(std::filesystem::exists(archive));  // a data sheet is edited
  shell.IsCustomizing = false;
  recovery::RecoveringStructure = true;
  gui.Advance(Millis(120000));
  // This flag is global and not part of the fixture, so it is put back as soon as the tick has
  // passed.
  recovery::RecoveringStructure = false;
  EXPECT_FALSE(std::filesystem::exists(archive));  // a recovery rebuilds the plant
  shell.EditorOpen = false;
  gui.Advance(Millis(120000));
  EXPECT_FALSE(std::filesystem::exists(archive));  // no plant editor
  shell.EditorOpen = true;
  // Four ticks were skipped and the fifth saves, so a skipped save does not stop the timer. The
  // save leaves the status text as it found it and the hourglass off.
  gui.Advance(Millis(120000));
  EXPECT_TRUE(std::filesystem::exists(archive));
  EXPECT_EQ(shell.StatusText, "Kept");
  EXPECT_FALSE(shell.Hourglass);

  // A folder that cannot be made is silent, and the next tick tries again.
  std::filesystem::remove_all(folder / "AutoSave");
  // Neither of the two levels below the test folder exists, so the save has no place for its
  // folder. The user sees nothing of it: the status text stays and no box appears.
  shell.Folder = (folder / "missing" / "deeper").string();
  gui.Advance(Millis(120000));
  EXPECT_EQ(shell.StatusText, "Kept");
  EXPECT_TRUE(prompter.Boxes().empty());
}

}  // namespace
