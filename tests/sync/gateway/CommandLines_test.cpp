// Whose line a device command reaches, on a plant of two gateways, each with
// a door panel behind it. The sweep runs every single-device command on
// either gateway's side with every kind of connection left open to the
// other one (none; one no command keeps; the installer's Connect; the bus
// monitor's recording; one a command made under the modem setting; the
// local line held open), while both cores answer, the second one's bus
// interface is silent, or the second core is busy with another program.
// Its invariant: nothing reaches the core of the other gateway, no
// gateway's stored MAC changes, a connection kept open on purpose stays and
// refuses the command in one box naming both lines, and any other goes.
// Beside it: the plant's download with a line kept open, the MAC question
// from a core reached by discovery, and a second program that opened the
// folder read-only.
//
// `./setup test` runs a fixed sample of the sweep (every open connection
// and every command, on the second gateway's side, with both cores
// answering, plus the silent and busy second core); the whole sweep is one
// command:
//   CORVIDA_SWEEP=full build/bin/sync_gateway --gtest_filter='CommandLines.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvida/bus/UdpBroadcast.h"
#include "corvida/plant/CommandRunner.h"
#include "corvida/sync/gateway/GatewaySetupFiles.h"
#include "corvida/sync/gateway/SubplantRestriction.h"
#include "tests/support/OtherProgram.h"
#include "tests/sync/gateway/VuskPlantFixture.h"

namespace {

using namespace vusk_test;

// A bus monitor that records on whatever line is open.
class RecordingMonitor : public TBusMonitorListener {
 public:
  bool IsRecording() override { return true; }
  void DecodeBusMessage(const std::string&) override {}
};

// What reached each core: the requests its bus interface handled and the
// file-transfer commands it received (a login included).
struct Traffic {
  std::array<std::size_t, 2> Requests{};
  std::array<std::size_t, 2> Transfers{};
};

// The connection open when a command for gateway `side` starts, to the
// other gateway's line.
enum class Open { Nothing, Leftover, Connect, Monitor, ModemSetting, LocalLine };
const char* OpenName(Open open) {
  switch (open) {
    case Open::Nothing:
      return "nothing open";
    case Open::Leftover:
      return "a connection to the other gateway that nothing keeps";
    case Open::Connect:
      return "the installer's Connect to the other gateway";
    case Open::Monitor:
      return "the monitor recording on the other gateway";
    case Open::ModemSetting:
      return "a command for the other gateway under the modem setting before";
    case Open::LocalLine:
      return "the local line held open";
  }
  return "";
}
bool Kept(Open open) { return open == Open::Connect || open == Open::Monitor || open == Open::LocalLine; }

// How the second core answers.
enum class Second { Answers, Silent, Busy };
const char* SecondName(Second second) {
  return second == Second::Answers  ? "both cores answer"
         : second == Second::Silent ? "the second core's bus interface is silent"
                                    : "the second core is busy with another program";
}

struct Command {
  const char* name;
  // Runs the command on the node of gateway `side`'s branch.
  std::function<void(int side)> run;
  // The box that ends it when it ran well ("" none).
  const char* done;
};

class CommandLines : public VuskPlant {
 protected:
  void SetUp() override {
    VuskPlant::SetUp();
    interface_ = ReadIniString("Interface");
    // Each core holds its own set-up, for Read device on its gateway.
    for (int i = 0; i < 2; ++i) {
      TCoreSetup setup;
      setup.HostName = gateways[i]->Text();
      setup.InternalMac = cores[i]->gateway.Mac();
      setup.ExternalAddress = cores[i]->gateway.Ip();
      cores[i]->gateway.FileTransfer()->PutFile("configuration/setup_ip.xml", BuildCoreSetupXml(setup));
    }
    local = harness.Folder() + "/fw.tar.gz";
    std::ofstream(local, std::ios::binary) << "firmware";
  }
  void TearDown() override {
    form.SetMonitor(nullptr);
    WriteIniString("Interface", interface_);
    VuskPlant::TearDown();
  }

  // What reached each core once everything on its way has (the cores and
  // their bus interfaces are quiet).
  Traffic Now() {
    gui.Advance(Millis(1));
    Traffic traffic;
    for (int i = 0; i < 2; ++i) {
      traffic.Requests[i] = cores[i]->adapter.Requests().size();
      traffic.Transfers[i] = cores[i]->gateway.FileTransfer()->Commands().size();
    }
    return traffic;
  }
  // Whether a request that core `i`'s bus interface handled since request
  // `from` carried door panel `panel`'s identifier.
  bool Carried(int i, std::size_t from, int panel) {
    const sim::Bytes& id = cores[panel]->panel.NeuronId();
    const auto& requests = cores[i]->adapter.Requests();
    for (std::size_t r = from; r < requests.size(); ++r) {
      const sim::Bytes& data = requests[r].data;
      if (std::search(data.begin(), data.end(), id.begin(), id.end()) != data.end()) return true;
    }
    return false;
  }
  std::array<std::string, 2> Macs() {
    return {harness.Main().GetData(gateways[0], "MAC Address"),
            harness.Main().GetData(gateways[1], "MAC Address")};
  }
  // A gateway as the boxes name it: node, MAC and address.
  std::string Named(int i) {
    return gateways[i]->Text() + " " + harness.Main().GetData(gateways[i], "MAC Address") + " (" +
           harness.Main().GetData(gateways[i], "External IP") + ")";
  }
  std::string Host(int i) { return harness.Main().GetData(gateways[i], "MAC Address"); }

  // Opens what `open` leaves open before a command, to gateway `other`'s
  // line; false when it could not.
  bool Leave(Open open, int other) {
    switch (open) {
      case Open::Nothing:
        return true;
      case Open::Leftover:
        return form.Connect(Host(other));
      case Open::Connect:
        if (!form.Connect(Host(other))) return false;
        form.HoldLine();
        return true;
      case Open::Monitor:
        form.SetMonitor(&monitor);
        return form.Connect(Host(other));
      case Open::ModemSetting:
        WriteIniString("Interface", "MODEM");
        editor.Tree().Select(panels[other]);
        // The command's connection goes with it: a gateway's is no modem call.
        return commands.ProgramDevice() && !form.PlantConnected();
      case Open::LocalLine:
        WriteIniString("Interface", "SERIAL");
        WriteIniString("DataChannelConfiguration", cores[other]->adapter.ChannelConfiguration());
        if (!form.ConnectLocalLine()) return false;
        form.HoldLine();
        return true;
    }
    return false;
  }
  void Close() {
    if (form.PlantConnected()) form.Disconnect();
    form.SetMonitor(nullptr);
    WriteIniString("Interface", interface_);
  }

  const std::vector<Command> commands_ = {
      {"Program device on the door panel",
       [this](int side) {
         editor.Tree().Select(panels[side]);
         commands.ProgramDevice();
       },
       " Done "},
      {"Read device on the door panel",
       [this](int side) {
         editor.Tree().Select(panels[side]);
         commands.ReadDevice();
       },
       " Done "},
      {"Program device on the gateway",
       [this](int side) {
         editor.Tree().Select(gateways[side]);
         commands.ProgramDevice();
       },
       " Done "},
      {"Read device on the gateway",
       [this](int side) {
         editor.Tree().Select(gateways[side]);
         commands.ReadDevice();
       },
       ""},
      {"Send file to the gateway", [this](int side) { commands.SendFileToGateway(gateways[side], local); },
       ""},
  };

  std::string interface_;
  std::string local;
  RecordingMonitor monitor;
};

bool FullSweep() {
  const char* sweep = std::getenv("CORVIDA_SWEEP");
  return sweep && std::string(sweep) == "full";
}

TEST_F(CommandLines, ACommandReachesItsOwnGatewayOrIsRefusedNamingBoth) {
  const Open opens[] = {Open::Nothing, Open::Leftover,     Open::Connect,
                        Open::Monitor, Open::ModemSetting, Open::LocalLine};
  for (Second second : {Second::Answers, Second::Silent, Second::Busy}) {
    SCOPED_TRACE(SecondName(second));
    // The other program connects first, while nothing of this one is open.
    std::optional<gateway_test::BusyProgram> busy;
    if (second == Second::Busy) {
      busy.emplace(cores[1]->gateway, GatewayPorts().Bus);
      ASSERT_TRUE(busy->Held());
    }
    cores[1]->adapter.AnswersWelcome = second != Second::Silent;
    for (int side : {1, 0}) {
      // The fixed sample: every line left open and every command on the
      // second gateway's side while both answer; the silent and the busy
      // second core with nothing open.
      for (Open open : opens) {
        const bool sampled = side == 1 && (second == Second::Answers || open == Open::Nothing);
        if (!FullSweep() && !sampled) continue;
        const int other = 1 - side;
        // A line to a core that does not answer cannot be left open.
        if (second != Second::Answers && other == 1 && open != Open::Nothing) continue;
        for (const Command& command : commands_) {
          SCOPED_TRACE(std::string(command.name) + " behind gateway " + std::to_string(side + 1) + ", " +
                       OpenName(open));
          ASSERT_TRUE(Leave(open, other)) << harness.Prompter().LastBox().text;
          harness.Prompter().ClearRecord();
          const std::array<std::string, 2> macs = Macs();
          const Traffic before = Now();
          command.run(side);
          const Traffic after = Now();
          EXPECT_EQ(after.Requests[other], before.Requests[other]);
          EXPECT_EQ(after.Transfers[other], before.Transfers[other]);
          EXPECT_EQ(Macs(), macs);
          const std::vector<std::string> boxes = BoxTexts();
          const bool reachable = side == 0 || second == Second::Answers;
          if (Kept(open)) {
            // Refused before anything went out, in one box naming both lines.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(
                          Named(side) + " was not connected.\nThe connection to " +
                          (open == Open::LocalLine ? std::string("the plant's local line") : Named(other)) +
                          " is open"),
                      std::string::npos)
                << boxes[0];
            EXPECT_EQ(after.Requests[side], before.Requests[side]);
            EXPECT_EQ(after.Transfers[side], before.Transfers[side]);
            EXPECT_TRUE(form.PlantConnected());
          } else if (reachable) {
            EXPECT_EQ(boxes,
                      command.done[0] ? std::vector<std::string>{command.done} : std::vector<std::string>{});
            EXPECT_FALSE(form.PlantConnected());
          } else {
            ASSERT_EQ(boxes.size(), 1u);
            const std::string why = second == Second::Busy
                                        ? "The gateway is busy with another program: "
                                        : "The bus interface behind the gateway did not answer the welcome";
            EXPECT_NE(boxes[0].find(Named(side) + "\n"), std::string::npos) << boxes[0];
            EXPECT_NE(boxes[0].find(why), std::string::npos) << boxes[0];
            if (second == Second::Busy) {
              EXPECT_NE(boxes[0].find("(process " + std::to_string(busy->Pid()) + ")"), std::string::npos)
                  << boxes[0];
            }
            EXPECT_FALSE(form.PlantConnected());
          }
          Close();
        }
      }
    }
  }
}

// The plant's download with the installer's connection kept open to one
// gateway: that gateway's branch and set-up go through it, the other one is
// refused and named, nothing is committed, and each core gets only its own
// set-up. Without one, a connection that nothing keeps goes first.
TEST_F(CommandLines, ADownloadWithALineKeptOpenReachesEachCoreOnlyForItsOwn) {
  // A download that completes commits the plant: the refused ones come first.
  for (const Open open : {Open::Connect, Open::Leftover}) {
    for (int kept : {0, 1}) {
      SCOPED_TRACE(std::string(OpenName(open)) + " " + std::to_string(kept + 1));
      for (const auto& core : cores) core->gateway.FileTransfer()->PutFile("update/setup_ip.xml", "");
      ASSERT_TRUE(Leave(open, kept));
      harness.Prompter().ClearRecord();
      const Traffic before = Now();
      const std::array<std::string, 2> macs = Macs();
      commands.ProgramPlant();
      const Traffic after = Now();
      const std::vector<std::string> boxes = BoxTexts();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(Macs(), macs);
      for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // No core's bus carried the other gateway's door panel.
        EXPECT_FALSE(Carried(i, before.Requests[i], 1 - i));
        const std::string file = cores[i]->gateway.FileTransfer()->File("update/setup_ip.xml");
        TCoreSetupReadBack written;
        if (open == Open::Connect && i != kept) {
          EXPECT_EQ(file, "");
          EXPECT_EQ(after.Requests[i], before.Requests[i]);
          EXPECT_EQ(after.Transfers[i], before.Transfers[i]);
          continue;
        }
        ASSERT_TRUE(ParseCoreSetupXml(file, written)) << file;
        EXPECT_EQ(written.ExternalAddress, cores[i]->gateway.Ip());
        EXPECT_EQ(written.InternalMac, cores[i]->gateway.Mac());
      }
      if (open == Open::Connect) {
        EXPECT_EQ(boxes[0].rfind("Some devices couldn't be programmed", 0), 0u) << boxes[0];
        EXPECT_NE(boxes[0].find(Named(1 - kept) + " was not connected.\nThe connection to " + Named(kept)),
                  std::string::npos)
            << boxes[0];
        EXPECT_FALSE(Committed());
        EXPECT_TRUE(form.PlantConnected());
      } else {
        EXPECT_EQ(boxes[0], "Download completed") << commands.FailureText();
        EXPECT_FALSE(form.PlantConnected());
      }
      Close();
    }
  }
}

// A plant that finds its cores by discovery, whose second gateway's core was
// replaced (its stored MAC answers nowhere): the installer chooses among the
// cores that answer. Only the core at the gateway's own address may change
// its MAC, after a question naming the gateway and both MACs; a core at
// another address is another gateway's: nothing is sent to it beyond the
// connection, and nothing changes; a core whose MAC another gateway holds
// is refused, naming both.
TEST_F(CommandLines, AGatewaysMacChangesOnlyFromTheCoreAtItsOwnAddress) {
  SetBroadcastAddress("127.255.255.255");
  WriteIniString("BroadcastPort", std::to_string(gateway_test::DiscoveryPort()));
  WriteIniString("DiscoveryTimeout", "1");
  harness.Execute("UPDATE Impianti SET ImpDiscover = 1");
  const std::string replaced = "00:0C:29:AA:BB:99";
  struct Case {
    const char* name;
    std::string address;  // the second gateway's External IP
    std::string chosen;   // the core the installer chooses
    std::string mac;      // its stored MAC afterwards
    std::string box;      // how the first box begins
    bool written;         // its set-up reached the chosen core
  };
  const Case cases[] = {
      {"the core at its address", "127.0.0.3", "127.0.0.3", cores[1]->gateway.Mac(),
       gateways[1]->Text() + " (127.0.0.3)\nWARNING:\nAbout to change Norvik id from " + replaced + " to " +
           cores[1]->gateway.Mac() + ".\nAre you sure ?",
       true},
      {"the other gateway's core", "127.0.0.3", "127.0.0.2", replaced,
       "Programming failed\n\n" + gateways[1]->Text() +
           "\nNothing was sent: the gateway connected is another one: " + gateways[0]->Text() + " " +
           cores[0]->gateway.Mac() + " (127.0.0.2)",
       false},
      {"a core with the other gateway's MAC at its address", "127.0.0.2", "127.0.0.2", replaced,
       gateways[1]->Text() + " (127.0.0.2)\nThe gateway at this address answers with MAC " +
           cores[0]->gateway.Mac() + ", the MAC Address of " + gateways[0]->Text() + ": the MAC Address of " +
           gateways[1]->Text() + " stays " + replaced + ".",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(harness.Main().SetData(gateways[1], "MAC Address", replaced));
    ASSERT_TRUE(harness.Main().SetData(gateways[1], "External IP", c.address));
    for (const auto& core : cores) core->gateway.FileTransfer()->PutFile("update/setup_ip.xml", "");
    link.Cores.SelectHost = [&c](const std::string&) { return c.chosen; };
    harness.Prompter().ClearRecord();
    const Traffic before = Now();
    editor.Tree().Select(gateways[1]);
    commands.ProgramDevice();
    const Traffic after = Now();
    EXPECT_EQ(harness.Main().GetData(gateways[1], "MAC Address"), c.mac);
    EXPECT_EQ(harness.Main().GetData(gateways[0], "MAC Address"), cores[0]->gateway.Mac());
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], c.box);
    const int core = c.chosen == "127.0.0.2" ? 0 : 1;
    TCoreSetupReadBack written;
    EXPECT_EQ(ParseCoreSetupXml(cores[core]->gateway.FileTransfer()->File("update/setup_ip.xml"), written),
              c.written);
    EXPECT_EQ(after.Transfers[1 - core], before.Transfers[1 - core]);
    EXPECT_FALSE(form.PlantConnected());
  }
  SetBroadcastAddress("255.255.255.255");
}

// Restricted to the first gateway's subplant, the plant is reached through
// its local line, which no gateway answers on: its door panel is programmed
// there, and a gateway's own commands are refused, naming it and why, with
// nothing sent; its MAC stays what it was (never what the local line
// "answers", an empty one).
TEST_F(CommandLines, AGatewaysCommandsNeverGoOutOnTheLocalLine) {
  TSubplantRestriction restriction(harness.Shell());
  restriction.Restrict(gateways[0]);
  WriteIniString("Interface", "SERIAL");
  WriteIniString("DataChannelConfiguration", cores[0]->adapter.ChannelConfiguration());
  const std::pair<const char*, std::function<void()>> roads[] = {
      {"Program device",
       [this] {
         editor.Tree().Select(gateways[0]);
         commands.ProgramDevice();
       }},
      {"Read device",
       [this] {
         editor.Tree().Select(gateways[0]);
         commands.ReadDevice();
       }},
      {"Send file", [this] { commands.SendFileToGateway(gateways[0], local); }},
  };
  // Its door panel is reached on the local line, and that tells nothing of
  // the gateway, not even of one known by its MAC alone.
  ASSERT_TRUE(harness.Main().SetData(gateways[0], "External IP", ""));
  harness.Prompter().ClearRecord();
  editor.Tree().Select(panels[0]);
  EXPECT_TRUE(commands.ProgramDevice());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{" Done "});
  EXPECT_EQ(harness.Main().GetData(gateways[0], "MAC Address"), cores[0]->gateway.Mac());
  for (const auto& [name, road] : roads) {
    SCOPED_TRACE(name);
    harness.Prompter().ClearRecord();
    const Traffic before = Now();
    road();
    const Traffic after = Now();
    EXPECT_EQ(harness.Main().GetData(gateways[0], "MAC Address"), cores[0]->gateway.Mac());
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(gateways[0]->Text() +
                            "\nA gateway is reached through its own core, and the plant is reached through "
                            "its local line now (restricted to a subplant): nothing was sent."),
              std::string::npos)
        << boxes[0];
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(after.Requests[i], before.Requests[i]);
      EXPECT_EQ(after.Transfers[i], before.Transfers[i]);
    }
    EXPECT_FALSE(form.PlantConnected());
  }
  restriction.Restore();
}

// A second program that opened the folder read-only, another program
// holding it: every command that would send to a device or a core is
// refused in one box that says why, naming the program that holds the
// folder; nothing reaches either core, not even discovery; the plant is
// still shown and loads again.
TEST_F(CommandLines, AProgramThatCannotStoreSendsNothing) {
  harness.Database().Close();
  TOtherProgram first(harness.DataFolder());
  ASSERT_TRUE(first.Held());
  harness.Database().Open();
  ASSERT_TRUE(harness.Database().ReadOnly());
  const int nodes = editor.Tree().Count();
  const std::vector<std::pair<const char*, std::function<void()>>> roads = {
      {"Download", [this] { commands.ProgramPlant(); }},
      {"Program device",
       [this] {
         editor.Tree().Select(panels[1]);
         commands.ProgramDevice();
       }},
      {"Read device",
       [this] {
         editor.Tree().Select(gateways[1]);
         commands.ReadDevice();
       }},
      {"Set Id from service pin",
       [this] {
         editor.Tree().Select(panels[1]);
         commands.SetIdFromServicePin();
       }},
      {"Factory default", [this] { commands.ResetToFactoryDefault(); }},
      {"Send file", [this] { commands.SendFileToGateway(gateways[1], local); }},
  };
  for (const auto& [name, road] : roads) {
    SCOPED_TRACE(name);
    harness.Prompter().ClearRecord();
    const Traffic before = Now();
    const int discovery[2] = {cores[0]->gateway.DiscoveryRequests(), cores[1]->gateway.DiscoveryRequests()};
    road();
    const Traffic after = Now();
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(after.Requests[i], before.Requests[i]);
      EXPECT_EQ(after.Transfers[i], before.Transfers[i]);
      EXPECT_EQ(cores[i]->gateway.DiscoveryRequests(), discovery[i]);
    }
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].rfind("Nothing is sent to the devices or the gateways: what they took could not be "
                       "stored.\nThe database in " +
                           harness.DataFolder() + " is in use by process " + std::to_string(first.Pid()),
                       0),
        0u)
        << boxes[0];
    EXPECT_EQ(harness.Prompter().LastBox().icon, MsgIcon::Warning);
    EXPECT_FALSE(form.PlantConnected());
  }
  // Whatever road a frame takes, the gate is shut while the program may not send.
  {
    const TCommandRun run(nullptr, TCommandKind::Local);
    EXPECT_TRUE(run.Started());
    EXPECT_FALSE(ExchangePermitted());
  }
  EXPECT_EQ(editor.Tree().Count(), nodes);
  module.TblDispositivi.Open();
  editor.LoadPlant(harness.Shell().PlantCode());
  EXPECT_EQ(editor.Tree().Count(), nodes);
}

}  // namespace
