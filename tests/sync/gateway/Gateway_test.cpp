// The gateway path end to end on loopback: the interface description, the
// discovery of two simulated cores, the file-transfer client against a local
// server, the set-up files written, read back and verified, and the bus
// connection through each core to the door panel behind it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "DoorPanelDevice.h"
#include "GatewaySimulator.h"
#include "SimulatedAdapter.h"
#include "corvida/bus/BusWait.h"
#include "corvida/bus/FileTransfer.h"
#include "corvida/bus/TcpIpDataChannel.h"
#include "corvida/bus/UdpBroadcast.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/gateway/GatewayCores.h"
#include "corvida/sync/gateway/GatewayLink.h"
#include "corvida/sync/gateway/GatewaySetupFiles.h"
#include "corvida/sync/gateway/RecoveryGateways.h"
#include "corvida/sync/gateway/SubplantRestriction.h"
#include "corvida/sync/identify/WaitServicePin.h"
#include "corvida/sync/recovery/FormRecoveryLink.h"
#include "platform/DebugOutput.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "tests/sync/form/FormFixture.h"
#include "tests/sync/gateway/SimulatedCores.h"

namespace {

using namespace formtest;
using Millis = GuiThreadServices::Millis;

using gateway_test::kPassword;
using gateway_test::kUser;

// ---- Pure parts ---------------------------------------------------------------------

TEST(InterfaceDescription, ListsAddressesMasksAndGatewaysOfUsableAdapters) {
  struct Case {
    std::vector<TNetAdapterInfo> adapters;
    std::string expected;
  };
  const Case cases[] = {
      {{{{"192.168.1.10"}, {"255.255.255.0"}, {"192.168.1.1"}}}, "192.168.1.10 255.255.255.0 192.168.1.1"},
      {{{{"10.0.0.2"}, {"255.0.0.0"}, {"10.0.0.1"}}, {{"172.16.0.5"}, {"255.255.0.0"}, {}}},
       "10.0.0.2,172.16.0.5 255.0.0.0,255.255.0.0 10.0.0.1"},
      {{{{"0.0.0.0"}, {"255.0.0.0"}, {"0.0.0.0"}}}, ""},
      {{{{"0.0.0.0", "10.1.1.1"}, {"255.0.0.0", "255.255.255.0"}, {""}}}, "10.1.1.1 255.255.255.0 "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatInterfaceDescription(c.adapters), c.expected);
}

TEST(DiscoveryAnswers, OnlyAnAddressABlankAndAMacMakeACore) {
  // Each answer comes from the address it names.
  const TCoreList cores = ParseDiscoveryAnswers({
      {" 192.168.0.7 00:0c:29:aa:bb:01\r\n", "192.168.0.7"},                  // trimmed
      {"10.0.0.1 00:0C:29:AA:BB:02|10.0.0.1 00-0C-29-AA-BB-03", "10.0.0.1"},  // one sender, one core
      {"10.0.0.3", "10.0.0.3"},                                               // no MAC: dropped
      {"10.0.0.300 00:0c:29:aa:bb:04", "10.0.0.30"},                          // not an address
      {"host.example 00:0c:29:aa:bb:05", "10.0.0.5"},                         // a name, not an address
      {"10.0.0.4 00:0c:29:aa:bb", "10.0.0.4"},                                // short MAC
      {"10.0.0.5 00:0c:29:aa:bb:06 extra", "10.0.0.5"},                       // trailing text
      {"10.0.0.6 ff:ff:ff:ff:ff:ff", "10.0.0.6"},                             // no card's MAC
      {"10.0.0.6 01:00:5e:00:00:01", "10.0.0.6"},
      {"10.0.0.1 00:0C:29:AA:BB:02", "10.0.0.1"},  // the same core again
      {"10.0.0.1 00-0c-29-aa-bb-02", "10.0.0.1"},  // and in another form
      {"   ", "10.0.0.6"},
      {"10.0.0.8 00:0C:29:AA:BB:02", "10.0.0.8"},  // another sender of that MAC: listed too
  });
  const TCoreList expected = {{"00:0c:29:aa:bb:01", "192.168.0.7"},
                              {"00:0C:29:AA:BB:02", "10.0.0.1"},
                              {"00:0C:29:AA:BB:02", "10.0.0.8"}};
  EXPECT_EQ(cores, expected);
}

// An answer naming another address than its sender's, an address no core
// can have, or one of this computer's, is no core; one sender is one core,
// so that one host cannot fill the list; a flood of senders is cut at the
// bound.
TEST(DiscoveryAnswers, OnlyACoreSpeakingForItselfAtACoresAddressIsTaken) {
  struct Case {
    const char* text;
    const char* sender;
    bool taken;
  };
  const Case cases[] = {
      {"10.0.0.3 00:0c:29:aa:bb:01", "10.0.0.1", false},  // names another address
      {"10.0.0.3 00:0c:29:aa:bb:01", "10.0.0.3", true},
      {"127.0.0.1 00:0c:29:aa:bb:01", "127.0.0.1", false},  // this computer, by loopback
      {"127.0.0.3 00:0c:29:aa:bb:01", "127.0.0.3", false},
      {"192.168.1.20 00:0c:29:aa:bb:01", "192.168.1.20", false},  // this computer's own card
      {"0.0.0.0 00:0c:29:aa:bb:01", "0.0.0.0", false},
      {"0.1.2.3 00:0c:29:aa:bb:01", "0.1.2.3", false},
      {"255.255.255.255 00:0c:29:aa:bb:01", "255.255.255.255", false},
      {"224.0.0.251 00:0c:29:aa:bb:01", "224.0.0.251", false},
      {"239.255.255.250 00:0c:29:aa:bb:01", "239.255.255.250", false},
      {"240.0.0.1 00:0c:29:aa:bb:01", "240.0.0.1", false},
      {"192.168.1.255 00:0c:29:aa:bb:01", "192.168.1.255", true},  // a subnet's last address may be a host
  };
  const TOwnAddresses own({"192.168.1.20", "10.9.9.9"});
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDiscoveryAnswers({{c.text, c.sender}}, own).size(), c.taken ? 1u : 0u)
        << c.text << " from " << c.sender;
  }
  // One host answering for many cards, then the real core.
  auto mac = [](int i) {
    char text[18];
    std::snprintf(text, sizeof text, "00:0c:29:%02x:%02x:%02x", (i >> 16) & 255, (i >> 8) & 255, i & 255);
    return std::string(text);
  };
  std::vector<TDiscoveryAnswer> oneHost;
  for (int i = 0; i < 5529; ++i) oneHost.push_back({"10.0.0.9 " + mac(i), "10.0.0.9"});
  oneHost.push_back({"10.0.0.4 00:0c:29:aa:bb:01", "10.0.0.4"});
  EXPECT_EQ(ParseDiscoveryAnswers(oneHost),
            (TCoreList{{mac(0), "10.0.0.9"}, {"00:0c:29:aa:bb:01", "10.0.0.4"}}));
  std::vector<TDiscoveryAnswer> flood;
  for (int i = 0; i < 5529; ++i) {
    const std::string sender = "10.1." + std::to_string(i >> 8) + "." + std::to_string(i & 255);
    flood.push_back({sender + " " + mac(i), sender});
  }
  EXPECT_EQ(ParseDiscoveryAnswers(flood).size(), kMaxDiscoveredCores);
}

TEST(SetupFiles, TheSetupFileHasItsFixedLayoutAndEscapesEveryValue) {
  TCoreSetup setup;
  setup.HostName = "Block \"A\" <east> & west";
  setup.InternalMac = "00:0c:29:aa:bb:01";
  setup.ExternalAddress = "10.0.0.9";
  setup.Password = "p<&>\"'";
  const std::string text = BuildCoreSetupXml(setup);
  EXPECT_EQ(text.substr(0, 45), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n");
  EXPECT_NE(text.find(" <HOST name=\"Block &quot;A&quot; &lt;east&gt; &amp; west\"/>\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("   <IP    address=\"\"    netmask=\"\"    gateway=\"\"    port=\"\"    "
                      "macaddress=\"00:0c:29:aa:bb:01\"   />\r\n"),
            std::string::npos);
  EXPECT_NE(text.find(" <PASSWORD value=\"p&lt;&amp;&gt;&quot;&apos;\"/>\r\n"), std::string::npos);
  // Well-formed: the read-back gets the values as they were.
  TCoreSetupReadBack back;
  ASSERT_TRUE(ParseCoreSetupXml(text, back));
  EXPECT_EQ(back.HostName, setup.HostName);
  EXPECT_EQ(back.InternalMac, setup.InternalMac);
  EXPECT_EQ(back.ExternalAddress, "10.0.0.9");

  TCoreDevice device{"Door \"1\"",
                     "LON",
                     "Velmar",
                     "10.0.0.9",
                     "0A1B2C3D4E5F",
                     "1010",
                     SecondaryAddresses("1010,1011,,1010", "1010")};
  EXPECT_EQ(
      BuildCoreDeviceEntry(device),
      "  <DEVICE    name=\"Door &quot;1&quot;\"    kind=\"LON\"    type=\"Velmar\"    ip=\"10.0.0.9\"    "
      "neuronid=\"0A1B2C3D4E5F\"  >\r\n  <SYSTEMVyr>\r\n   <ADDRESS primary=\"1010\" />\r\n"
      "   <ADDRESS secondary=\"1011\" />\r\n  </SYSTEMVyr>\r\n  </DEVICE>\r\n");
  EXPECT_FALSE(ParseCoreSetupXml("<OTHER/>", back));
  EXPECT_FALSE(ParseCoreSetupXml("<NorvikCONFIG><HOST", back));
}

// A read-back file that does not parse as one set-up, or a value that is
// not what its field holds, is refused, naming the field and the value.
TEST(SetupFiles, AReadBackThatIsNotWhatItsFieldsHoldIsRefusedNamingTheField) {
  TCoreSetup setup;
  setup.HostName =
      "  Entr\xE9"
      "e B\r\n";  // blanks and control characters at the ends are trimmed
  setup.InternalMac = "00:0c:29:aa:bb:01";
  setup.ExternalAddress = "192.168.1.20";
  setup.ExternalNetmask = "255.255.255.0";
  setup.ExternalGateway = "192.168.1.1";
  const std::string good = BuildCoreSetupXml(setup);
  TCoreSetupReadBack values;
  ASSERT_TRUE(ParseCoreSetupXml(good, values));
  EXPECT_EQ(CoreSetupProblem(values), "");

  for (const std::string& text :
       {std::string(), std::string("not XML at all"), good.substr(0, 200), good + "<NorvikCONFIG/>",
        std::string("<OTHER/>"),
        "<NorvikCONFIG><HOST name=\"" + std::string(kMaxCoreSetupBytes, 'x') + "\"/></NorvikCONFIG>"}) {
    EXPECT_FALSE(ParseCoreSetupXml(text, values)) << text.substr(0, 60);
  }

  struct Case {
    std::function<void(TCoreSetup&)> spoil;
    std::string named;
  };
  const Case cases[] = {
      {[](TCoreSetup& s) { s.InternalMac = ""; }, "\"MAC Address\" is not a MAC address: \"\""},
      {[](TCoreSetup& s) { s.InternalMac = "not-a-mac;DROP"; }, "\"MAC Address\""},
      {[](TCoreSetup& s) { s.InternalMac = "&lol9;"; }, "\"MAC Address\""},
      {[](TCoreSetup& s) { s.ExternalAddress = "127.0.0.1:2121/x#"; }, "\"External IP\""},
      {[](TCoreSetup& s) { s.ExternalAddress = "255.255.255.255"; }, "\"External IP\""},
      {[](TCoreSetup& s) { s.ExternalNetmask = "garbage"; },
       "\"External netmask\" is not a network mask: \"garbage\""},
      {[](TCoreSetup& s) { s.ExternalNetmask = "255.0.255.0"; }, "\"External netmask\""},
      {[](TCoreSetup& s) { s.ExternalGateway = "999.999.1.1"; }, "\"External default gateway\""},
      {[](TCoreSetup& s) {
         s.HostName =
             "Core\x01"
             "A";
       },
       "\"Description\" holds control characters: \"Core?A\""},
      // The core is found by its MAC: one no single card has is refused.
      {[](TCoreSetup& s) { s.InternalMac = "ff:ff:ff:ff:ff:ff"; },
       "\"MAC Address\" is not the address of one network card: \"ff:ff:ff:ff:ff:ff\""},
      {[](TCoreSetup& s) { s.InternalMac = "00:00:00:00:00:00"; }, "\"MAC Address\" is not the address"},
      {[](TCoreSetup& s) { s.InternalMac = "01:00:5E:00:00:FB"; }, "\"MAC Address\" is not the address"},
      {[](TCoreSetup& s) { s.InternalMac = "33-33-00-00-00-01"; }, "\"MAC Address\" is not the address"},
  };
  for (const Case& c : cases) {
    TCoreSetup spoiled = setup;
    c.spoil(spoiled);
    TCoreSetupReadBack read;
    ASSERT_TRUE(ParseCoreSetupXml(BuildCoreSetupXml(spoiled), read)) << c.named;
    EXPECT_NE(CoreSetupProblem(read).find(c.named), std::string::npos) << CoreSetupProblem(read);
  }

  // A reference to a zero byte keeps what follows it in the value, where the
  // checks see it: it cuts nothing short.
  const std::pair<std::string, std::string> references[] = {
      {"Entr\xE9"
       "e B",
       "Core A&#0;hidden"},
      {"00:0c:29:aa:bb:01", "00:0c:29:aa:bb:01&#0;x"},
      {"192.168.1.20", "192.168.1.20&#x0;x"},
      {"255.255.255.0", "255.255.255.0&#00;"},
      {"192.168.1.1", "192.168.1.1&#0;"},
  };
  for (const auto& [value, spoiled] : references) {
    std::string file = good;
    file.replace(file.find(value), value.size(), spoiled);
    TCoreSetupReadBack read;
    ASSERT_TRUE(ParseCoreSetupXml(file, read)) << spoiled;
    EXPECT_NE(CoreSetupProblem(read), "") << spoiled;
  }
  std::string referenced = good;
  referenced.replace(referenced.find("Entr"), 4, "&#69;&#x6E;&lt;&#10;");  // and known ones still read
  ASSERT_TRUE(ParseCoreSetupXml(referenced, values));
  EXPECT_EQ(values.HostName.substr(0, 7), "  En<\n\xE9");
  EXPECT_NE(CoreSetupProblem(values).find("\"Description\" holds control characters"), std::string::npos);

  // Another gateway's MAC, however it is written, would leave the plant two
  // gateways with one core.
  ASSERT_TRUE(ParseCoreSetupXml(good, values));
  EXPECT_EQ(CoreSetupProblem(values, {"00:0c:29:aa:bb:02", ""}), "");
  for (const std::string other : {"00:0c:29:aa:bb:01", "00:0C:29:AA:BB:01", "00-0c-29-aa-bb-01"}) {
    EXPECT_EQ(CoreSetupProblem(values, {"00:0c:29:aa:bb:02", other}),
              "\"MAC Address\" is another gateway's MAC address: \"00:0c:29:aa:bb:01\"")
        << other;
  }
}

// ---- Subplant restriction ---------------------------------------------------------------

TEST(SubplantRestriction, OnlyTheChosenGatewaysBranchOpensUntilFullConnectivityReturns) {
  ScriptedPrompter prompter;
  prompter.SetDefaultAnswer(mrOk);
  TPlainShellState shell;
  auto add = [&shell](TTreeNode* parent, const std::string& cls) {
    auto* record = new TTreeNodeDeviceData;
    record->ProgramId = cls;
    return parent ? shell.Tree.AddChild(parent, cls, record) : shell.Tree.Add(nullptr, cls, record);
  };
  TTreeNode* plant = add(nullptr, "PLANT");
  TTreeNode* first = add(plant, "Norvik");
  TTreeNode* firstPanel = add(first, "Velmar");
  TTreeNode* second = add(plant, "Norvik");
  TTreeNode* secondPanel = add(second, "Velmar");
  first->SetExpanded(true);
  std::vector<int> monitorModes;
  std::vector<bool> recover;
  TSubplantRestriction restriction(shell);
  restriction.UpdateDiagnosticButton = [&](std::uint8_t mode) { monitorModes.push_back(mode); };
  restriction.ShowRecoverButton = [&](bool visible) { recover.push_back(visible); };

  restriction.Restrict(second);
  EXPECT_EQ(shell.RestrictedNode(), second);
  EXPECT_FALSE(first->Expanded());
  EXPECT_TRUE(second->Expanded());
  EXPECT_FALSE(restriction.CanExpand(firstPanel));
  EXPECT_FALSE(restriction.CanExpand(first));
  EXPECT_TRUE(restriction.CanExpand(plant));
  EXPECT_TRUE(restriction.CanExpand(secondPanel));
  EXPECT_EQ(prompter.LastBox().text,
            "Now you can connect only to the XVyr plant under Norvik\nBy restoring full connectivity you can "
            "connect "
            "to all parts of the plant again");

  restriction.Restore();
  EXPECT_EQ(shell.RestrictedNode(), nullptr);
  EXPECT_TRUE(restriction.CanExpand(firstPanel));
  EXPECT_EQ(prompter.LastBox().text, "Now you can connect to the full plant again");
  EXPECT_EQ(monitorModes, (std::vector<int>{1, 2}));
  EXPECT_EQ(recover, (std::vector<bool>{false, true}));
}

// ---- The file-transfer client against the local server ------------------------------

TEST(FileTransfer, LogsInUploadsAndDownloadsAndNeverShowsThePassword) {
  sim::FtpServer server(kUser, kPassword);
  ASSERT_NE(server.Port(), 0);
  const std::filesystem::path folder = FreshFolder("ftp");
  TFileTransferClient client;
  EXPECT_FALSE(client.Login("127.0.0.1", server.Port(), kUser, "wrong-word"));
  EXPECT_EQ(server.RefusedLogins(), 1);
  EXPECT_EQ(client.LastError().find("wrong-word"), std::string::npos);
  EXPECT_FALSE(client.Upload("nul:", "update/status.log")) << "no upload without a login";

  std::int64_t progress = -1;
  client.OnWork = [&progress](std::int64_t bytes) { progress = std::max(progress, bytes); };
  ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword)) << client.LastError();
  const std::string local = (folder / "package.tar.gz").string();
  std::ofstream(local, std::ios::binary) << std::string(5000, 'x');
  ASSERT_TRUE(client.Upload(local, "upgrade/Norvik_010101.tar.gz")) << client.LastError();
  ASSERT_TRUE(client.Upload("nul:", "update/status.log")) << client.LastError();
  EXPECT_EQ(server.File("upgrade/Norvik_010101.tar.gz"), std::string(5000, 'x'));
  EXPECT_TRUE(server.HasFile("update/status.log"));
  EXPECT_EQ(server.File("update/status.log"), "");
  EXPECT_EQ(progress, 5000);
  EXPECT_EQ(server.Logins(), 1) << "the uploads reuse the login's connection";

  server.PutFile("configuration/setup_ip.xml", "<NorvikCONFIG/>");
  const std::string fetched = (folder / "fetched.xml").string();
  ASSERT_TRUE(client.Download(fetched, "configuration/setup_ip.xml"));
  std::ifstream in(fetched);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<NorvikCONFIG/>");
  EXPECT_FALSE(client.Download((folder / "missing").string(), "configuration/none.xml"));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  // A remote name cannot leave the login folder.
  for (const char* name : {"../outside", "/etc/passwd", "update/../../x", ""}) {
    EXPECT_FALSE(client.Upload(local, name)) << name;
    EXPECT_FALSE(client.Download(fetched, name)) << name;
  }
  EXPECT_EQ(server.StoreOrder().size(), 2u);
  for (const std::string& command : server.Commands()) EXPECT_EQ(command.find(kPassword), std::string::npos);
}

// The settle after a store is read whole and named: a NOOP answered and the
// connection closed in one read counts; a refused NOOP is named with its
// reply, and the file the core took is "sent, not confirmed"; a refusal
// before the answer, however late the answer comes within the reply limit,
// is the store's; a refusal the core sends after the settle fails the next
// operation naming the file it belongs to.
TEST(FileTransfer, ASettlesOutcomeIsReadWholeAndNamed) {
  sim::FtpServer server(kUser, kPassword);
  ASSERT_NE(server.Port(), 0);
  const TTransferLimits limits = TransferLimits();
  const std::string remote = "update/setup_ip.xml";
  const struct {
    const char* what;
    sim::FtpServer::TNoopFault fault;
    int answerDelayMs;  // the answer's, after the fault's reply (-1: none)
    bool done;
    bool unconfirmed;
    const char* named;  // in the failure
    long replySeconds;
  } cases[] = {
      {"answered and closed in one read", {2, "200 ok", 0, true}, -1, true, false, "", 2},
      {"refused, kept open",
       {2, "500 no such command", 0, false},
       -1,
       false,
       true,
       "\"500 no such command\"",
       2},
      {"refused, closing", {2, "421 closing", 0, true}, -1, false, true, "\"421 closing\"", 2},
      // The answer 2.5 s after the refusal, inside a 4 s limit.
      {"a refusal, then the answer late",
       {2, "451 local error", 0, false},
       2500,
       false,
       false,
       "took back its reply: \"451 local error\"",
       4},
  };
  for (const auto& c : cases) {
    TransferLimits().ReplySeconds = c.replySeconds;
    TFileTransferClient client;
    ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword)) << c.what;
    server.SetNoopFault(c.fault, c.answerDelayMs < 0 ? "" : "200 ok", std::max(c.answerDelayMs, 0));
    EXPECT_EQ(client.Upload("nul:", remote), c.done) << c.what << ": " << client.LastError();
    EXPECT_TRUE(server.HasFile(remote)) << c.what;
    EXPECT_EQ(client.SentNotConfirmed(), c.unconfirmed) << c.what << ": " << client.LastError();
    if (!c.done) {
      EXPECT_EQ(client.LastError().rfind("sent, not confirmed: ", 0) == 0, c.unconfirmed)
          << client.LastError();
      EXPECT_NE(client.LastError().find(c.named), std::string::npos) << c.what << ": " << client.LastError();
      EXPECT_EQ(client.LastError().find("did not answer"), std::string::npos) << client.LastError();
    }
    server.SetNoopFault({});
    EXPECT_TRUE(client.Upload("nul:", "update/status.log")) << c.what << ", the next: " << client.LastError();
    EXPECT_FALSE(client.SentNotConfirmed());
  }
  TransferLimits().ReplySeconds = 2;
  {  // A refusal behind the settle's answer, read with it, is the store's.
    TFileTransferClient client;
    ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword));
    server.SetNoopFault({2, "200 ok\r\n550 file lost", 0, false});
    EXPECT_FALSE(client.Upload("nul:", remote));
    EXPECT_EQ(client.LastError(), "the core took back its reply: \"550 file lost\"");
    server.SetNoopFault({});
    EXPECT_TRUE(client.Upload("nul:", "update/status.log")) << client.LastError();
  }
  {  // A refusal after the settle's answer fails the next operation.
    TFileTransferClient client;
    ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword));
    server.SetNoopFault({2, "200 ok", 0, false}, "550 file lost", 100);
    EXPECT_TRUE(client.Upload("nul:", remote)) << client.LastError();
    server.SetNoopFault({});
    EXPECT_FALSE(client.Upload("nul:", "update/status.log"));
    EXPECT_EQ(
        client.LastError(),
        "the core refused update/setup_ip.xml after it had confirmed it: \"550 file lost\"; nothing more "
        "was done");
    EXPECT_TRUE(client.Upload("nul:", "update/status.log"))
        << "then on a fresh connection: " << client.LastError();
  }
  TransferLimits() = limits;
}

// A reply of many lines, or with lines longer than any the client keeps, is
// read to its end: the login goes on with the reply after it.
TEST(FileTransfer, ALongReplyIsReadToItsEnd) {
  sim::FtpServer server(kUser, kPassword);
  ASSERT_NE(server.Port(), 0);
  const std::string longLine(5000, 'w');
  std::string manyLines = "220-welcome";
  for (int i = 0; i < 300; ++i) manyLines += "\r\n line " + std::to_string(i) + " of the notice";
  const struct {
    const char* what;
    std::string welcome;
  } cases[] = {
      {"many lines", manyLines + "\r\n220 ready"},
      {"a long first line", "220 " + longLine},
      {"a long line inside", "220-notice\r\n" + longLine + "\r\n220 ready"},
      {"a long closing line", "220-notice\r\n220 " + longLine},
      {"many long lines",
       "220-notice\r\n" + longLine + "\r\n" + manyLines.substr(4) + "\r\n" + longLine + "\r\n220 ready"},
  };
  for (const auto& c : cases) {
    server.SetWelcome(c.welcome);
    TFileTransferClient client;
    EXPECT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword))
        << c.what << ": " << client.LastError();
    EXPECT_TRUE(client.Upload("nul:", "update/status.log")) << c.what << ": " << client.LastError();
  }
  server.SetWelcome({});
}

// A server that stalls, or stops reading, ends the transfer at the low-speed
// limit; the installer can cancel a transfer, since the window's events run
// meanwhile; a set-up file too large to be one is refused. Nothing of a
// failed download is left behind, and the client goes on serving.
TEST(FileTransfer, AStalledTransferEndsAtTheLowSpeedLimitOrWhenTheInstallerCancels) {
  VirtualGuiThread gui;
  ScopedGuiThread scope(gui);
  sim::FtpServer server(kUser, kPassword);
  ASSERT_NE(server.Port(), 0);
  int stalls = 0;  // counted on the GUI thread, from what the server posts as it goes quiet
  server.OnStall = [&gui, &stalls] { gui.Post([&stalls] { ++stalls; }); };
  const std::filesystem::path folder = FreshFolder("ftp-stall");
  const std::string local = (folder / "setup.xml").string();
  const std::string package = (folder / "package.tar.gz").string();
  std::ofstream(package, std::ios::binary) << std::string(16 << 20, 'x');
  server.PutFile("configuration/setup_ip.xml", std::string(1000, 'x'));
  TFileTransferClient client;
  ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword)) << client.LastError();
  const TTransferLimits limits = TransferLimits();
  TransferLimits().Seconds = 1;

  // 14 bytes, then nothing.
  server.RetrieveStallAfter = 14;
  EXPECT_FALSE(client.Download(local, "configuration/setup_ip.xml"));
  EXPECT_NE(client.LastError().find("too slow"), std::string::npos) << client.LastError();
  EXPECT_FALSE(std::filesystem::exists(local));
  server.RetrieveStallAfter = sim::FtpServer::kNever;
  // A server that stops reading a large upload.
  server.StoreStallAfter = 1 << 20;
  EXPECT_FALSE(client.Upload(package, "upgrade/Norvik_010101.tar.gz"));
  EXPECT_NE(client.LastError().find("too slow"), std::string::npos) << client.LastError();
  EXPECT_FALSE(server.HasFile("upgrade/Norvik_010101.tar.gz"));

  // Abort, pressed (in a posted event) while the server is quiet: with no
  // low-speed end near, only the cancel can end this one.
  TransferLimits() = limits;
  gui.ProcessMessages();
  const int before = stalls;
  {
    TBusCancelScope abort([&stalls, before] { return stalls > before; });
    EXPECT_FALSE(client.Upload(package, "upgrade/Norvik_010101.tar.gz"));
  }
  EXPECT_GT(stalls, before);
  EXPECT_NE(client.LastError().find("cancelled"), std::string::npos) << client.LastError();
  server.StoreStallAfter = sim::FtpServer::kNever;

  // A set-up file dripped a little faster than the low-speed limit still
  // ends, at the total bound of a capped download.
  TransferLimits().CappedDownloadSeconds = 1;
  server.RetrieveBytesPerSecond = 150;
  server.PutFile("configuration/drip.xml", std::string(2000, 'x'));
  EXPECT_FALSE(client.Download(local, "configuration/drip.xml", {}, {}, {}, kMaxCoreSetupBytes));
  EXPECT_NE(client.LastError().find("timed out"), std::string::npos) << client.LastError();
  EXPECT_FALSE(std::filesystem::exists(local));
  server.RetrieveBytesPerSecond = 0;
  TransferLimits() = limits;

  server.PutFile("configuration/big.xml", std::string(1 << 20, 'x'));
  EXPECT_FALSE(client.Download(local, "configuration/big.xml", {}, {}, {}, kMaxCoreSetupBytes));
  EXPECT_NE(client.LastError().find("larger than 65536 bytes"), std::string::npos) << client.LastError();
  EXPECT_FALSE(std::filesystem::exists(local));
  ASSERT_TRUE(client.Download(local, "configuration/setup_ip.xml", {}, {}, {}, kMaxCoreSetupBytes))
      << client.LastError();
  EXPECT_EQ(std::filesystem::file_size(local), 1000u);
}

// A proxy that the environment names never sees a transfer, nor the
// account: each goes to the core itself, and fails, naming it, when the
// core is not there, whatever the proxy would have answered.
TEST(FileTransfer, AProxyNamedInTheEnvironmentNeverSeesATransfer) {
  sim::FtpServer server(kUser, kPassword);
  gateway_test::FakeProxy proxy;
  ASSERT_NE(server.Port(), 0);
  ASSERT_NE(proxy.Port(), 0);
  const gateway_test::ProxyEnvironment environment(proxy.Url());
  const std::filesystem::path folder = FreshFolder("ftp-proxy");
  const std::string local = (folder / "setup.xml").string();
  server.PutFile("configuration/setup_ip.xml", "<NorvikCONFIG/>");

  TFileTransferClient client;
  ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword)) << client.LastError();
  EXPECT_TRUE(client.Upload("nul:", "update/status.log")) << client.LastError();
  EXPECT_TRUE(server.HasFile("update/status.log"));
  EXPECT_TRUE(client.Download(local, "configuration/setup_ip.xml")) << client.LastError();
  EXPECT_EQ(server.Logins(), 1);

  // Nobody at 127.0.0.9.
  TFileTransferClient absent;
  EXPECT_FALSE(absent.Login("127.0.0.9", server.Port(), kUser, kPassword));
  EXPECT_NE(absent.LastError().find("127.0.0.9"), std::string::npos) << absent.LastError();
  EXPECT_FALSE(absent.LoggedIn());
  EXPECT_FALSE(client.Download(local, "configuration/setup_ip.xml", "127.0.0.9", kUser, kPassword));
  EXPECT_NE(client.LastError().find("127.0.0.9"), std::string::npos) << client.LastError();
  EXPECT_FALSE(std::filesystem::exists(local));
  EXPECT_EQ(proxy.Connections(), 0);
  EXPECT_EQ(proxy.BytesReceived(), 0u);
}

// A transfer is done only on the core's final reply to it, read after the
// data has moved and settled by a round trip: a success pipelined with the
// preliminary reply, or sent unasked, counts for nothing, and a refusal that
// comes later, whole or cut, fails it; a download is whole at the length the
// core announced, or where it announced none, at the end of its data. Whatever
// a core said out of turn, the next transfer on the same client goes through.
TEST(FileTransfer, OnlyTheCoresFinalReplyAfterTheDataCounts) {
  using Faults = sim::FtpServer::TReplyFaults;
  struct Case {
    const char* name;
    std::function<void(Faults&)> faults;
    bool upload;
    bool done;
    const char* error;  // a part of LastError when not done
  };
  const std::string file = "0123456789abcdef";
  const Case cases[] = {
      {"store: success pipelined, then a refusal after the data",
       [](Faults& f) {
         f.SuccessWithPreliminary = true;
         f.AfterData = "451 local error";
       },
       true, false, "451 local error"},
      {"store: success pipelined, then nothing more",
       [](Faults& f) {
         f.SuccessWithPreliminary = true;
         f.Final = Faults::TFinal::Lost;
       },
       true, false, "did not answer"},
      {"store: a success unasked before the command, which is refused",
       [](Faults& f) {
         f.AfterPassive = "226 stored";
         f.StoreReply = "553 name refused";
       },
       true, false, "226 stored"},
      {"store: refused at once", [](Faults& f) { f.StoreReply = "553 name refused"; }, true, false,
       "553 name refused"},
      {"store: success before the data instead of the preliminary reply",
       [](Faults& f) { f.StoreReply = "226 stored"; }, true, false, "does not answer STOR"},
      {"store: success pipelined, and again after the data",
       [](Faults& f) { f.SuccessWithPreliminary = true; }, true, true, ""},
      {"store: the final success twice", [](Faults& f) { f.AfterDataTwice = true; }, true, true, ""},
      {"store: a success, then a refusal", [](Faults& f) { f.AfterData = "226 stored\r\n451 local error"; },
       true, false, "took back"},
      {"fetch: success pipelined, half the file, then a refusal",
       [](Faults& f) {
         f.SuccessWithPreliminary = true;
         f.AfterData = "451 local error";
         f.HalfFile = true;
       },
       false, false, ""},
      {"fetch: success pipelined and half the file",
       [](Faults& f) {
         f.SuccessWithPreliminary = true;
         f.HalfFile = true;
       },
       false, false, "8 of the 16 bytes"},
      {"fetch: half the file, its length in the preliminary reply",
       [](Faults& f) {
         f.HalfFile = true;
         f.SizeInPreliminary = true;
       },
       false, false, "8 of the 16 bytes"},
      {"fetch: the whole file, its length in the preliminary reply",
       [](Faults& f) { f.SizeInPreliminary = true; }, false, true, ""},
      {"fetch: success pipelined, the whole file", [](Faults& f) { f.SuccessWithPreliminary = true; }, false,
       true, ""},
      {"fetch: the final success twice", [](Faults& f) { f.AfterDataTwice = true; }, false, true, ""},
      {"fetch: a refusal after the data", [](Faults& f) { f.AfterData = "451 local error"; }, false, false,
       "451 local error"},
      // The core's last word comes late: the transfer is its, not the next one's.
      {"fetch: success pipelined with the length, all bytes, then a refusal 100 ms later",
       [](Faults& f) {
         f.SuccessWithPreliminary = true;
         f.SizeInPreliminary = true;
         f.AfterData = "451 local error";
         f.DelayMs = 100;
       },
       false, false, "451 local error"},
      {"store: the final success, then a refusal 100 ms later",
       [](Faults& f) {
         f.Moment = Faults::TMoment::AfterFinal;
         f.Word = "451 local error";
         f.DelayMs = 100;
       },
       true, false, "451 local error"},
      {"store: the final success, then a refusal cut mid-line",
       [](Faults& f) {
         f.Moment = Faults::TMoment::CutAfterFinal;
         f.Word = "451 local error";
         f.DelayMs = 100;
       },
       true, false, "451 local error"},
      {"fetch: no length announced, the whole file", [](Faults& f) { f.NoLength = true; }, false, true, ""},
      {"fetch: no length announced, a refusal after the data",
       [](Faults& f) {
         f.NoLength = true;
         f.Moment = Faults::TMoment::AfterFinal;
         f.Word = "451 local error";
         f.DelayMs = 50;
       },
       false, false, "451 local error"},
  };
  const TTransferLimits limits = TransferLimits();
  TransferLimits().ReplySeconds = 1;
  const std::filesystem::path folder = FreshFolder("ftp-turns");
  const std::string local = (folder / "package").string();
  const std::string fetched = (folder / "setup.xml").string();
  std::ofstream(local, std::ios::binary) << file;
  for (const Case& c : cases) {
    sim::FtpServer server(kUser, kPassword);
    ASSERT_NE(server.Port(), 0);
    server.PutFile("configuration/setup_ip.xml", file);
    TFileTransferClient client;
    ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword)) << c.name;
    Faults faults;
    c.faults(faults);
    server.SetReplyFaults(faults);
    const bool done = c.upload ? client.Upload(local, "update/status.log")
                               : client.Download(fetched, "configuration/setup_ip.xml");
    EXPECT_EQ(done, c.done) << c.name << ": " << client.LastError();
    EXPECT_NE(client.LastError().find(c.error), std::string::npos) << c.name << ": " << client.LastError();
    if (!c.upload) {
      EXPECT_EQ(std::filesystem::exists(fetched), c.done) << c.name;
    }
    // The next transfers on this client read their own replies.
    server.SetReplyFaults({});
    EXPECT_TRUE(client.Upload("nul:", "update/status.log")) << c.name << ": " << client.LastError();
    EXPECT_TRUE(client.Download(fetched, "configuration/setup_ip.xml"))
        << c.name << ": " << client.LastError();
    EXPECT_EQ(std::filesystem::file_size(fetched), file.size()) << c.name;
  }
  TransferLimits() = limits;
}

// ---- Two simulated cores on loopback --------------------------------------------------

// Node variables of a small gateway tree, by name.
class MapVariables : public TGatewayVariables {
 public:
  std::string Get(TTreeNode* node, const std::string& name) override { return values[node][name]; }
  bool Set(TTreeNode* node, const std::string& name, const std::string& value) override {
    values[node][name] = value;
    return true;
  }
  TTreeNode* FirstNode() override { return tree.GetFirstNode(); }
  TTreeNodes tree;
  std::map<TTreeNode*, std::map<std::string, std::string>> values;
};

using gateway_test::Core;

const char kCannotConnect[] = "\nCannot connect remote plant.\nCheck cables and communication parameters.";

// A TCP port on `ip` that never answers a connection attempt, as a core that
// drops them: its one-place queue is taken by a connection of its own, so
// the kernel lets every further attempt go unanswered.
struct SilentPort {
  int listener = -1;
  int filler = -1;
  SilentPort(const std::string& ip, std::uint16_t port) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 0) != 0) {
      return;
    }
    filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(filler);
      filler = -1;
    }
  }
  ~SilentPort() {
    if (filler >= 0) ::close(filler);
    if (listener >= 0) ::close(listener);
  }
  bool Ready() const { return filler >= 0; }
};

class GatewayPath : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    prompter.SetDefaultAnswer(mrOk);
    db.ExecuteDirect("ALTER TABLE Impianti ADD COLUMN ImpDiscover BOOLEAN;");
    db.ExecuteDirect(
        "CREATE TABLE Norvik (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgInternalMacAddress TEXT(17), "
        "CfgExternalIP TEXT(16), CfgExternalNetMask TEXT(16), CfgExternalGateway TEXT(16));");
    db.ExecuteDirect(
        "CREATE TABLE Dispositivi (ImpCodice INTEGER, DspCodice INTEGER, DspCdcFiglio INTEGER, "
        "DspCdcFratello INTEGER, DspProgramId TEXT(8), DspNeuronId TEXT(12), DspDescrizione TEXT(40), "
        "DspStato TEXT(1));");
    // The recovery keeps a copy of the plant's texts and of every device
    // table the type table names.
    db.ExecuteDirect(
        "CREATE TABLE TipiDispositivo (DspProgramId TEXT(8), TipDspDescrizione TEXT(50), TipDspDataTable "
        "TEXT(40));");
    db.ExecuteDirect(
        "CREATE TABLE Testi (ImpCodice INTEGER NOT NULL, DspNeuronId TEXT(12), TstTipo INTEGER NOT NULL, "
        "TstPagina INTEGER NOT NULL, FntCodice INTEGER, TstMessaggioLinea1 TEXT(20), TstMessaggioLinea2 "
        "TEXT(20), TstMessaggioLinea3 TEXT(20), TstMessaggioLinea4 TEXT(20), TstStato TEXT(1) NOT NULL, "
        "TstImmagine BLOB);");
    shell.Kind = "Vusk";
    SetBroadcastAddress("127.255.255.255");
    WriteIniString("BroadcastPort", std::to_string(gateway_test::DiscoveryPort()));
    WriteIniString("DiscoveryTimeout", "1");
    ASSERT_TRUE(gateway_test::StartCores(cores, {"00:0c:29:aa:bb:01", "00:0c:29:aa:bb:02"},
                                         {"0A1B2C3D4E01", "0A1B2C3D4E02"}));
    link.Install(form);
    form.InstallBusEngine(host);
    // The cores answer from threads of their own: virtual time moves on only
    // when they are quiet.
    gui.SetQuietCheck([this] { return gateway_test::CoresQuiet(cores); });
  }
  void TearDown() override {
    gui.SetQuietCheck(nullptr);
    form.RemoveBusEngine();
    SetBroadcastAddress("255.255.255.255");
    GatewayPorts() = TGatewayPorts();
  }

  void SetDiscovery(bool on) {
    TQuery update("UPDATE Impianti SET ImpDiscover = :on WHERE ImpCodice = :code", "Ostrel");
    update.ParamByName("on").SetAsBoolean(on);
    update.ParamByName("code").SetAsInteger(kPlantCode);
    update.ExecSQL();
  }
  void AddCoreRow(const std::string& id, const std::string& mac, const std::string& ip) {
    TQuery insert(
        "INSERT INTO Norvik (ImpCodice, DspNeuronId, CfgInternalMacAddress, CfgExternalIP) "
        "VALUES (:code, :id, :mac, :ip)",
        "Ostrel");
    insert.ParamByName("code").SetAsInteger(kPlantCode);
    insert.ParamByName("id").SetAsString(id);
    insert.ParamByName("mac").SetAsString(mac);
    insert.ParamByName("ip").SetAsString(ip);
    insert.ExecSQL();
  }
  // A gateway of the plant: its device row, named `name`, and its row.
  void AddGateway(const std::string& id, const std::string& name, const std::string& mac,
                  const std::string& ip) {
    TQuery insert(
        "INSERT INTO Dispositivi (ImpCodice, DspProgramId, DspNeuronId, DspDescrizione, DspStato) VALUES "
        "(:code, 'Norvik', :id, :name, 'X')",
        "Ostrel");
    insert.ParamByName("code").SetAsInteger(kPlantCode);
    insert.ParamByName("id").SetAsString(id);
    insert.ParamByName("name").SetAsString(name);
    insert.ExecSQL();
    AddCoreRow(id, mac, ip);
  }
  // How often the file transfer of core `core` was logged in to.
  std::size_t Logins(std::size_t core) const {
    std::size_t count = 0;
    for (const std::string& command : cores[core]->gateway.FileTransfer()->Commands())
      count += command.compare(0, 4, "USER") == 0 ? 1 : 0;
    return count;
  }
  bool ConnectCore(const std::string& mac) { return form.Connect(mac); }
  void WaitForAnnouncements(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline &&
           (cores[0]->gateway.Announcements().size() < count ||
            cores[1]->gateway.Announcements().size() < count)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  gateway_test::Cores cores;
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : prompter.Boxes()) texts.push_back(box.text);
    return texts;
  }
  bool AnyLogin() const {
    for (const auto& core : cores) {
      for (const std::string& command : core->gateway.FileTransfer()->Commands()) {
        if (command.compare(0, 4, "USER") == 0) return true;
      }
    }
    return false;
  }

  TDeviceRegistry registry;
  TMainInterfaceImpl host{shell, registry, db};
  TGatewayLink link{host, "Ostrel"};
};

TEST_F(GatewayPath, DiscoveryFindsBothCoresAndAnnouncesTheChoice) {
  SetDiscovery(true);
  cores[1]->gateway.AnswerOverride = "";
  TCoreList found = link.Cores.GetCoreList(true);
  std::sort(found.begin(), found.end(), [](const TCoreEntry& a, const TCoreEntry& b) { return a.Ip < b.Ip; });
  EXPECT_EQ(found, (TCoreList{{"00:0c:29:aa:bb:01", "127.0.0.2"}, {"00:0c:29:aa:bb:02", "127.0.0.3"}}));
  WaitForAnnouncements(1);
  EXPECT_EQ(cores[0]->gateway.Announcements(), std::vector<std::string>{"ff:ff:ff:ff:ff:ff"});

  // A MAC in capitals finds its core, which alone is announced by its own text.
  EXPECT_EQ(link.Cores.ChooseCore("00:0C:29:AA:BB:02"), "127.0.0.3");
  EXPECT_EQ(link.Cores.GetCoreMacAddress(), "00:0c:29:aa:bb:02");
  WaitForAnnouncements(2);
  EXPECT_EQ(cores[0]->gateway.Announcements().back(), "00:0c:29:aa:bb:02");

  // No MAC: the user chooses among the cores; a cancelled choice gives nothing.
  std::string offered;
  link.Cores.SelectHost = [&offered](const std::string& hosts) {
    offered = hosts;
    return std::string();
  };
  EXPECT_EQ(link.Cores.ChooseCore(""), "");
  EXPECT_NE(offered.find("|"), std::string::npos);
  EXPECT_EQ(link.Cores.GetCoreIpAddress(), "");

  // A core answering in another form is not taken.
  cores[1]->gateway.AnswerOverride = "127.0.0.3";
  found = link.Cores.GetCoreList(false);
  EXPECT_EQ(found, (TCoreList{{"00:0c:29:aa:bb:01", "127.0.0.2"}}));
}

// Another socket on the discovery port that could take a core's answer
// leaves the port taken: the discovery says so, naming who holds it, and
// never listens beside it; once it is gone the cores are found again.
TEST_F(GatewayPath, ADiscoveryPortThatIsTakenIsToldWithWhoHoldsIt) {
  SetDiscovery(true);
  gui.SetRealGrace(Millis(20));
  const int taker = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(taker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(static_cast<std::uint16_t>(gateway_test::DiscoveryPort()));
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(taker, reinterpret_cast<sockaddr*>(&any), sizeof any), 0) << std::strerror(errno);
  prompter.ClearRecord();
  prompter.QueueAnswer(mrOk);
  EXPECT_TRUE(link.Cores.GetCoreList(false).empty());
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  const std::string said = prompter.LastBox().text;
  EXPECT_EQ(said.rfind("The discovery cannot listen on UDP port " +
                           std::to_string(gateway_test::DiscoveryPort()) + ": it is taken by ",
                       0),
            0u)
      << said;
  EXPECT_NE(said.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos) << said;
  EXPECT_EQ(link.Cores.DiscoveryProblem(), said);
  ::close(taker);
  prompter.ClearRecord();
  EXPECT_FALSE(link.Cores.GetCoreList(false).empty());
  EXPECT_TRUE(prompter.Boxes().empty());
  EXPECT_TRUE(link.Cores.DiscoveryProblem().empty());
  gui.SetRealGrace(Millis(0));
}

// A reply in another core's name is not taken; a core claiming another
// core's MAC from its own address does not get the gateway login on a guess:
// the installer chooses between the two.
TEST_F(GatewayPath, AnAnswerForAnotherCoreNeverDrawsTheLogin) {
  SetDiscovery(true);
  cores[1]->gateway.AnswerOverride = "127.0.0.2 00:0c:29:aa:bb:01";  // sent from 127.0.0.3
  EXPECT_EQ(link.Cores.GetCoreList(false), (TCoreList{{"00:0c:29:aa:bb:01", "127.0.0.2"}}));

  cores[1]->gateway.AnswerOverride = "127.0.0.3 00:0c:29:aa:bb:01";
  std::vector<std::string> offered;
  link.Cores.SelectHost = [&offered](const std::string& hosts) {
    offered.push_back(hosts);
    return std::string();
  };
  EXPECT_FALSE(ConnectCore("00:0c:29:aa:bb:01"));
  ASSERT_EQ(offered.size(), 2u) << "asked at each of the two discoveries";
  for (const std::string& hosts : offered) {
    EXPECT_NE(hosts.find("127.0.0.2 00:0c:29:aa:bb:01"), std::string::npos) << hosts;
    EXPECT_NE(hosts.find("127.0.0.3 00:0c:29:aa:bb:01"), std::string::npos) << hosts;
  }
  EXPECT_FALSE(AnyLogin());
  // The installer's choice is the core reached.
  link.Cores.SelectHost = [](const std::string&) { return std::string("127.0.0.2"); };
  EXPECT_TRUE(ConnectCore("00:0c:29:aa:bb:01"));
  EXPECT_EQ(link.Cores.GetCoreIpAddress(), "127.0.0.2");
  ASSERT_TRUE(form.Disconnect());
}

// The node scan's window, not shown.
struct NoScanView : TWaitServicePinView {
  void ShowLabelText(const std::string&) override {}
  void ShowModeless() override {}
  void EndModalWait(bool) override {}
  void TurnButtonIntoOk() override {}
  void StartAnimation() override {}
  void StopAnimation() override {}
};

}  // namespace

void PrintTo(const TCoreEntry& core, std::ostream* out) { *out << core.Ip << " " << core.Mac; }

namespace {

// A discovery datagram from `first` (a loopback address) holding `second`,
// as a host on the network sends it; false when it could not be sent.
using Datagram = std::pair<std::string, std::string>;  // sender, bytes
bool SendDiscoveryDatagram(const Datagram& datagram) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, datagram.first.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(gateway_test::DiscoveryPort()));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  const bool sent =
      ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
      ::sendto(fd, datagram.second.data(), datagram.second.size(), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to) == static_cast<ssize_t>(datagram.second.size());
  ::close(fd);
  return sent;
}

// Junk, spoofs and repeats, however many and in whatever order, neither
// hide a core that answers nor list it more than once.
TEST_F(GatewayPath, JunkAndRepeatedAnswersNeitherHideNorMultiplyACore) {
  SetDiscovery(true);
  for (auto& core : cores) core->gateway.AnswersDiscovery = false;
  const std::string answer = "127.0.0.2 00:0c:29:aa:bb:01";
  const Datagram junk[] = {
      {"127.0.0.5", "x"},
      {"127.0.0.5", ""},
      {"127.0.0.6", std::string(1500, 'a')},
      {"127.0.0.7", answer},                      // the core's answer, from elsewhere
      {"127.0.0.8", "127.0.0.8 00:0c:29:aa:bb"},  // a short MAC
      {"127.0.0.8", std::string(1, '\0') + "127.0.0.8 00:0c:29:aa:bb:08"},    // nothing before the zero byte
      {"127.0.0.8", std::string(1024, ' ') + "127.0.0.8 00:0c:29:aa:bb:08"},  // beyond what is read
      {"127.0.0.9", "127.0.0.9 ff:ff:ff:ff:ff:ff|junk|"},                     // no card's MAC
  };
  std::vector<Datagram> junkFirst;
  for (int i = 0; i < 300; ++i) junkFirst.push_back(junk[i % std::size(junk)]);
  junkFirst.push_back({"127.0.0.2", answer});
  std::vector<Datagram> repeats;
  for (int i = 0; i < 200; ++i)
    repeats.push_back({"127.0.0.2", i % 2 == 0 ? answer : "127.0.0.2 00-0C-29-AA-BB-01"});
  std::vector<Datagram> junkThenRepeats = junkFirst;
  junkThenRepeats.insert(junkThenRepeats.end(), repeats.begin(), repeats.end());

  for (const std::vector<Datagram>* datagrams : {&repeats, &junkFirst, &junkThenRepeats}) {
    // They come while the discovery waits, a batch at each of its looks.
    std::size_t next = 0;
    int failed = 0;
    const GuiThreadServices::TimerId timer = gui.StartTimer(Millis(10), true, [&, datagrams = datagrams] {
      for (const std::size_t end = std::min(next + 50, datagrams->size()); next < end; ++next) {
        if (!SendDiscoveryDatagram((*datagrams)[next])) ++failed;
      }
    });
    const TCoreList found = link.Cores.GetCoreList(false);
    gui.StopTimer(timer);
    EXPECT_EQ(next, datagrams->size());
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(found, (TCoreList{{"00:0c:29:aa:bb:01", "127.0.0.2"}})) << datagrams->size() << " datagrams";
  }
}

// How many small datagrams the discovery's answer queue holds.
std::size_t DiscoveryQueueCapacity() {
  const int queue = OpenDiscoverySocket(0);
  sockaddr_in to{};
  socklen_t size = sizeof to;
  ::getsockname(queue, reinterpret_cast<sockaddr*>(&to), &size);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  for (int i = 0; i < 20000; ++i) ::sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  std::size_t held = 0;
  char byte;
  while (::recv(queue, &byte, 1, 0) >= 0) ++held;
  ::close(sender);
  ::close(queue);
  return held;
}

// Neither a burst between two looks, nor such bursts between every two
// looks, nor one host answering for a whole list of cards, nor another
// program of this computer claiming the core's MAC hides the core's answer
// or passes for a core.
TEST_F(GatewayPath, NoBurstNoHostAndNoListenerOfThisComputerHidesACore) {
  SetDiscovery(true);
  for (auto& core : cores) core->gateway.AnswersDiscovery = false;
  // A host on the network, for this test.
  SimulatedCoreAddresses().push_back("127.0.0.4");
  const Datagram answer = {"127.0.0.2", "127.0.0.2 00:0c:29:aa:bb:01"};
  // Bursts of junk that fill three quarters of the queue between two looks:
  // every look must take all of it, or the queue overflows.
  const std::size_t burst = DiscoveryQueueCapacity() * 3 / 4;
  ASSERT_GE(burst, 384u) << "the answer queue holds fewer than 512 small datagrams";
  std::vector<Datagram> manyCards;
  for (int i = 0; i < 64; ++i) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:0c:29:00:00:%02x", i);
    manyCards.push_back({"127.0.0.4", std::string("127.0.0.4 ") + mac});
  }
  struct Look {
    std::size_t junk;  // one-byte datagrams from 127.0.0.5 first
    std::vector<Datagram> datagrams;
  };
  struct Case {
    const char* name;
    std::vector<Look> looks;  // what arrives before each look
    TCoreList expected;
  };
  std::vector<Case> cases = {
      {"a burst of junk and the answer between two looks",
       {{burst, {answer}}},
       {{"00:0c:29:aa:bb:01", "127.0.0.2"}}},
      {"a burst of junk between each two of 10 looks, the answer among the last",
       std::vector<Look>(10, Look{burst, {}}),
       {{"00:0c:29:aa:bb:01", "127.0.0.2"}}},
      {"one host answering for 64 cards",
       {{0, manyCards}, {0, {answer}}},
       {{"00:0c:29:00:00:00", "127.0.0.4"}, {"00:0c:29:aa:bb:01", "127.0.0.2"}}},
      {"this computer claiming the core's MAC",
       {{0, {{"127.0.0.1", "127.0.0.1 00:0c:29:aa:bb:01"}, {"127.0.0.6", "127.0.0.6 00:0c:29:aa:bb:06"}}},
        {0, {answer}}},
       {{"00:0c:29:aa:bb:01", "127.0.0.2"}}},
  };
  cases[1].looks.push_back({burst, {answer}});
  const int junkSender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.5", &from.sin_addr);
  ASSERT_EQ(::bind(junkSender, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(gateway_test::DiscoveryPort()));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  for (const Case& c : cases) {
    std::size_t look = 0;
    int failed = 0;
    const GuiThreadServices::TimerId timer = gui.StartTimer(Millis(10), true, [&] {
      if (look < c.looks.size()) {
        for (std::size_t i = 0; i < c.looks[look].junk; ++i) {
          failed += ::sendto(junkSender, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 1 ? 0 : 1;
        }
        for (const Datagram& datagram : c.looks[look].datagrams)
          failed += SendDiscoveryDatagram(datagram) ? 0 : 1;
      }
      ++look;
    });
    const TCoreList found = link.Cores.GetCoreList(false);
    gui.StopTimer(timer);
    EXPECT_GT(look, c.looks.size()) << c.name;
    EXPECT_EQ(failed, 0) << c.name;
    EXPECT_EQ(found, c.expected) << c.name;
  }
  ::close(junkSender);
  SimulatedCoreAddresses().pop_back();
}

// The discovery of an ordinary user, whose answer queue is the system's cap
// (a stock kernel's: 212,992 bytes asked, 425,984 granted), under a flood of
// answer-sized junk from one host from before the request until after the
// wait; the core answers 30 ms after the request, as one across a network
// does: at 600 datagrams in every 10 ms (about 40 Mbit/s), 60 at each
// millisecond, and in bursts of 600 at once, more than the queue holds. The
// core is listed, or the installer is told the list may be incomplete: how
// often each happens depends on how fast this machine reads, so it is
// printed, not asserted.
TEST_F(GatewayPath, AFloodOfJunkHidesNoCoreFromAnOrdinaryUsersDiscovery) {
  SetDiscovery(true);
  for (auto& core : cores) core->gateway.AnswersDiscovery = false;
  constexpr int kAnswerAfterMs = 30;
  DiscoveryQueueCap() = 212992;
  struct Flood {
    const char* name;
    int perStep;
    int stepMs;
  };
  const Flood floods[] = {{"60 every ms", 60, 1}, {"bursts of 600 every 10 ms", 600, 10}};
  constexpr int kRuns = 10;
  const std::string junk = "127.0.0.5 00:0c:29:aa:bb:05 junk";
  for (const Flood& flood : floods) {
    int listed = 0;
    int told = 0;
    long datagrams = 0;
    for (int run = 0; run < kRuns; ++run) {
      prompter.ClearRecord();
      std::atomic<bool> stop{false};
      std::atomic<long> sent{0};
      std::atomic<bool> started{false};
      std::atomic<bool> answered{false};
      const int requests = cores[0]->gateway.DiscoveryRequests();
      std::thread flooder([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.5", &from.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(gateway_test::DiscoveryPort()));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        std::optional<std::chrono::steady_clock::time_point> asked;
        while (!stop) {
          for (int i = 0; i < flood.perStep; ++i) {
            if (::sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0)
              ++sent;
          }
          started = true;
          if (!asked && cores[0]->gateway.DiscoveryRequests() > requests)
            asked = std::chrono::steady_clock::now();
          if (asked && !answered &&
              std::chrono::steady_clock::now() - *asked >= std::chrono::milliseconds(kAnswerAfterMs)) {
            answered = SendDiscoveryDatagram({"127.0.0.2", "127.0.0.2 00:0c:29:aa:bb:01"});
          }
          ::poll(nullptr, 0, flood.stepMs);  // the flood's pace
        }
        ::close(fd);
      });
      while (!started) std::this_thread::yield();
      // The flooder owes its answer from the request on, until it is sent.
      gui.SetQuietCheck([&] {
        return gateway_test::CoresQuiet(cores) &&
               (answered || cores[0]->gateway.DiscoveryRequests() == requests);
      });
      const TCoreList found = link.Cores.GetCoreList(false);
      gui.SetQuietCheck([this] { return gateway_test::CoresQuiet(cores); });
      stop = true;
      flooder.join();
      datagrams += sent;
      const bool core = found == TCoreList{{"00:0c:29:aa:bb:01", "127.0.0.2"}};
      const bool lossTold = !prompter.Boxes().empty();
      listed += core ? 1 : 0;
      told += lossTold ? 1 : 0;
      EXPECT_TRUE(core || lossTold) << flood.name << ", run " << run;
    }
    std::printf(
        "[ figures  ] %s: the core listed in %d of %d discoveries, a loss told in %d (%ld datagrams)\n",
        flood.name, listed, kRuns, told, datagrams);
  }
  DiscoveryQueueCap() = 0;
}

// A queue that overflows all the same (one of a few datagrams, a burst of
// junk at each look) is told: the box says the list may be incomplete.
TEST_F(GatewayPath, AnAnswerQueueThatOverflowedIsTold) {
  SetDiscovery(true);
  DiscoveryQueueCap() = 1;  // the system's least
  const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(gateway_test::DiscoveryPort()));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  const std::string junk(200, 'x');
  const GuiThreadServices::TimerId timer = gui.StartTimer(Millis(10), true, [&] {
    for (int i = 0; i < 500; ++i)
      ::sendto(sender, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  });
  link.Cores.GetCoreList(false);
  gui.StopTimer(timer);
  ::close(sender);
  DiscoveryQueueCap() = 0;
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  EXPECT_EQ(prompter.LastBox().text,
            "Answers came faster than they could be read: the discovery may be incomplete.");
  EXPECT_EQ(prompter.LastBox().icon, MsgIcon::Warning);
}

// A listener on this computer that claims a core's MAC never receives the
// gateway account: it is no core, and the installer is asked among the cores
// that answer.
TEST_F(GatewayPath, AListenerOfThisComputerClaimingACoresMacNeverGetsTheLogin) {
  SetDiscovery(true);
  cores[0]->gateway.AnswersDiscovery = false;
  sim::FtpServer impostor(kUser, kPassword, "127.0.0.1", GatewayPorts().FileTransfer);
  ASSERT_NE(impostor.Port(), 0);
  const GuiThreadServices::TimerId timer = gui.StartTimer(Millis(10), true, [] {
    SendDiscoveryDatagram({"127.0.0.1", "127.0.0.1 00:0c:29:aa:bb:01"});
  });
  std::vector<std::string> offered;
  link.Cores.SelectHost = [&offered](const std::string& hosts) {
    offered.push_back(hosts);
    return std::string();
  };
  EXPECT_FALSE(ConnectCore("00:0c:29:aa:bb:01"));
  gui.StopTimer(timer);
  EXPECT_EQ(offered, (std::vector<std::string>(2, "127.0.0.3 00:0c:29:aa:bb:02")));
  EXPECT_TRUE(impostor.Commands().empty());
  EXPECT_FALSE(AnyLogin());
}

// A core that two rows name, or that answers from two addresses, is visited
// once by a recovery.
TEST_F(GatewayPath, ARecoveryVisitsEachCoreOnce) {
  NoScanView view;
  TWaitServicePinCore scan(form, view);
  recovery::TFormRecoveryLink recoveryLink(form, scan);
  AddCoreRow("00000001", "00:0c:29:aa:bb:01", "127.0.0.2");
  AddCoreRow("00000003", "00-0C-29-AA-BB-01", "127.0.0.2");
  AddCoreRow("00000002", "00:0c:29:aa:bb:02", "127.0.0.3");
  {
    const std::unique_ptr<TRecoveryGateways> gateways = WireRecoveryGateways(recoveryLink, &link, form);
    EXPECT_EQ(recoveryLink.CoreList(), (std::vector<std::string>{"00:0c:29:aa:bb:01", "00:0c:29:aa:bb:02"}));
  }
  SetDiscovery(true);
  cores[1]->gateway.AnswerOverride = "127.0.0.3 00:0C:29:AA:BB:01";
  {
    const std::unique_ptr<TRecoveryGateways> gateways = WireRecoveryGateways(recoveryLink, &link, form);
    const std::vector<std::string> macs = recoveryLink.CoreList();
    ASSERT_EQ(macs.size(), 1u);
    EXPECT_EQ(MacKey(macs[0]), "00:0c:29:aa:bb:01");
  }
}

TEST_F(GatewayPath, ThePlantIsProgrammedThroughEachCoreAndItsSetupWrittenAndReadBack) {
  AddCoreRow("00000001", "00:0c:29:aa:bb:01", "127.0.0.2");
  AddCoreRow("00000002", "00:0c:29:aa:bb:02", "127.0.0.3");
  EXPECT_EQ(link.Cores.DiscoverCoresGetFromPlant().size(), 2u);
  MapVariables variables;
  link.SetVariables(&variables);
  for (int i = 0; i < 2; ++i) {
    Core& core = *cores[static_cast<std::size_t>(i)];
    ASSERT_TRUE(ConnectCore(core.gateway.Mac())) << i << " " << prompter.LastBox().text;
    EXPECT_TRUE(shell.Connected);
    EXPECT_EQ(link.Cores.GetCoreIpAddress(), core.gateway.Ip());
    EXPECT_EQ(form.Network(0)->GetEndpointType(), TEndpointType::BusInterface);
    // The door panel behind this core takes its address over the core's bus port.
    int subnet = 1;
    int node = 10 + i;
    engine::SetEngineLink(&form);
    ASSERT_TRUE(host.SetNodeAddress(core.panel.NeuronIdHex(), "17", 1, 3, subnet, node));
    EXPECT_EQ(core.panel.Node, 10 + i);

    // Its set-up, then the read-back of what the core keeps.
    TTreeNode* gateway = variables.tree.Add(nullptr, "Gateway");
    variables.values[gateway] = {{"$$ClassId", "Norvik"},
                                 {"$$Description", "Core <" + std::to_string(i) + ">"},
                                 {"External IP", core.gateway.Ip()},
                                 {"MAC Address", core.gateway.Mac()},
                                 {"Password", "a&b"}};
    TTreeNode* panel = variables.tree.AddChild(gateway, "Panel");
    variables.values[panel] = {{"$$ClassId", "Velmar"},
                               {"$$ActiveAddressVyrList", "1010,1011,,1010"},
                               {"System Address", "1010"},
                               {"$$PhysicalId", core.panel.NeuronIdHex()}};
    ASSERT_TRUE(link.WriteCoreNetworkSetup(gateway, kUser, kPassword));
    sim::FtpServer& ftp = *core.gateway.FileTransfer();
    EXPECT_EQ(ftp.StoreOrder(),
              (std::vector<std::string>{"update/setup_ip.xml", "update/devices.xml", "update/status.log"}));
    TCoreSetupReadBack written;
    ASSERT_TRUE(ParseCoreSetupXml(ftp.File("update/setup_ip.xml"), written));
    EXPECT_EQ(written.HostName, "Core <" + std::to_string(i) + ">");
    EXPECT_EQ(written.ExternalAddress, core.gateway.Ip());
    const std::string devices = ftp.File("update/devices.xml");
    EXPECT_NE(devices.find("ip=\"" + core.gateway.Ip() + "\""), std::string::npos) << devices;
    EXPECT_NE(devices.find("<ADDRESS secondary=\"1011\" />"), std::string::npos);

    ftp.PutFile("configuration/setup_ip.xml", ftp.File("update/setup_ip.xml"));
    variables.values[gateway]["$$Description"] = "";
    variables.values[gateway]["External netmask"] = "255.255.255.0";
    ASSERT_TRUE(link.ReadCoreNetworkSetup(gateway, core.gateway.Ip(), "", kUser, kPassword));
    EXPECT_EQ(variables.values[gateway]["$$Description"], "Core <" + std::to_string(i) + ">");
    EXPECT_EQ(variables.values[gateway]["External netmask"], "255.255.255.0") << "an empty value is kept";
    variables.tree.Clear();
    variables.values.clear();
    ASSERT_TRUE(form.Disconnect());
    EXPECT_EQ(link.Cores.GetCoreMacAddress(), "");
  }
  EXPECT_TRUE(prompter.Boxes().empty());

  // Without a node the read-back fills the plant's row of that device.
  cores[0]->gateway.FileTransfer()->PutFile(
      "configuration/setup_ip.xml",
      "<NorvikCONFIG><NETWORK><INTERNAL><IP macaddress=\"00:0c:29:aa:bb:09\"/></INTERNAL>"
      "<EXTERNAL><IP address=\"127.0.0.2\" netmask=\"255.0.0.0\"/></EXTERNAL></NETWORK></NorvikCONFIG>");
  ASSERT_TRUE(link.ReadCoreNetworkSetup(nullptr, "127.0.0.2", "00000009", kUser, kPassword));
  TQuery row("SELECT CfgInternalMacAddress, CfgExternalNetMask FROM Norvik WHERE DspNeuronId = '00000009'",
             "Ostrel");
  row.Open();
  ASSERT_FALSE(row.Eof());
  EXPECT_EQ(row.FieldByName("CfgInternalMacAddress").AsString(), "00:0c:29:aa:bb:09");
  EXPECT_EQ(row.FieldByName("CfgExternalNetMask").AsString(), "255.0.0.0");
}

TEST_F(GatewayPath, ACoreThatDoesNotAnswerFailsWithItsNameAndLeavesNothingOpen) {
  // 127.0.0.4 logs in, but its bus port drops every connection attempt.
  sim::FtpServer dropping(kUser, kPassword, "127.0.0.4", GatewayPorts().FileTransfer);
  SilentPort silent("127.0.0.4", GatewayPorts().Bus);
  ASSERT_NE(dropping.Port(), 0);
  ASSERT_TRUE(silent.Ready());
  struct Case {
    std::string mac;
    std::string rowIp;
    bool welcomes;
    std::string shown;
    std::string why;  // how the cause under the box begins
    int atLeast;      // virtual milliseconds the attempt took at least
  };
  const Case cases[] = {
      // Nobody at that address.
      {"00:0c:29:aa:bb:07", "127.0.0.9", true, "Norvik 00:0c:29:aa:bb:07 (127.0.0.9)",
       "The file-transfer login to the gateway at 127.0.0.9 failed: ", 0},
      // No address: no login tried.
      {"00:0c:29:aa:bb:08", "", true, "Norvik 00:0c:29:aa:bb:08",
       "The gateway has no External IP, and the plant does not use discovery", 0},
      // Neither a MAC nor an address.
      {"", "", true, "Norvik (no address yet)",
       "The gateway has no MAC Address and no External IP yet, and the plant does not use discovery", 0},
      // The interface never welcomes.
      {"00:0c:29:aa:bb:01", "127.0.0.2", false, "Norvik 00:0c:29:aa:bb:01 (127.0.0.2)",
       "The bus interface behind the gateway did not answer the welcome request.",
       TGatewayLink::kWelcomeTimeout},
      // The bus port never answers: given up at its limit, the window alive.
      {"00:0c:29:aa:bb:04", "127.0.0.4", true, "Norvik 00:0c:29:aa:bb:04 (127.0.0.4)",
       "The bus port 127.0.0.4:" + std::to_string(GatewayPorts().Bus) +
           " of the gateway could not be opened.",
       TTCPIPDataChannel::kConnectTimeoutMs},
  };
  for (const Case& c : cases) {
    AddCoreRow("0000000A", c.mac, c.rowIp);
    cores[0]->adapter.AnswersWelcome = c.welcomes;
    const int before = static_cast<int>(prompter.Boxes().size());
    const Millis start = gui.Now();
    EXPECT_FALSE(ConnectCore(c.mac)) << c.mac;
    EXPECT_GE(gui.Now() - start, Millis(c.atLeast)) << c.mac;
    EXPECT_FALSE(shell.Connected);
    EXPECT_EQ(form.ChannelCount(), 0);
    EXPECT_EQ(form.NetworkCount(), 0);
    ASSERT_EQ(static_cast<int>(prompter.Boxes().size()), before + 1);
    EXPECT_EQ(prompter.LastBox().text.substr(0, (c.shown + kCannotConnect + "\n\n" + c.why).size()),
              c.shown + kCannotConnect + "\n\n" + c.why);
    EXPECT_EQ(prompter.LastBox().icon, MsgIcon::Error);
  }
  cores[0]->adapter.AnswersWelcome = true;

  // The installer gives up on a core that does not answer, at its bus port
  // or with its welcome: the attempt ends within a second or two of the
  // Abort, nothing is left open, and no box follows the installer's own
  // Abort. Once aborted, no further core is tried at all, not even
  // looked for.
  struct AbortCase {
    std::string mac;
    bool welcomes;
    int pressedAt;   // virtual milliseconds; 0: before the attempt
    bool discovers;  // the plant finds its cores by broadcast
  };
  const AbortCase aborts[] = {
      {"00:0c:29:aa:bb:04", true, 3000, false},
      {"00:0c:29:aa:bb:01", false, 3000, false},
      {"00:0c:29:aa:bb:01", true, 0, true},
      // Pressed while the cores are being looked for.
      {"00:0c:29:aa:bb:01", true, 3000, true},
  };
  for (const AbortCase& c : aborts) {
    SCOPED_TRACE(c.mac + " pressed at " + std::to_string(c.pressedAt));
    cores[0]->adapter.AnswersWelcome = c.welcomes;
    SetDiscovery(c.discovers);
    // A search long enough for the Abort to fall inside it.
    WriteIniString("DiscoveryTimeout", c.discovers && c.pressedAt > 0 ? "10" : "1");
    bool pressed = c.pressedAt == 0;
    const TBusCancelScope cancel([&pressed] { return pressed; });
    const GuiThreadServices::TimerId abort =
        gui.StartTimer(Millis(std::max(c.pressedAt, 1)), false, [&pressed] { pressed = true; });
    const std::size_t boxes = prompter.Boxes().size();
    const int logins = cores[0]->gateway.FileTransfer()->Logins();
    const Millis start = gui.Now();
    EXPECT_FALSE(ConnectCore(c.mac));
    EXPECT_TRUE(pressed);
    EXPECT_LE(gui.Now() - start, Millis(c.pressedAt + 2000));
    EXPECT_FALSE(shell.Connected);
    EXPECT_EQ(form.ChannelCount(), 0);
    EXPECT_EQ(form.NetworkCount(), 0);
    EXPECT_EQ(prompter.Boxes().size(), boxes);
    if (c.pressedAt == 0) {
      // Nothing is tried: no discovery, no login.
      EXPECT_EQ(gui.Now() - start, Millis(0));
      EXPECT_EQ(cores[0]->gateway.FileTransfer()->Logins(), logins);
    }
    gui.StopTimer(abort);
  }
  WriteIniString("DiscoveryTimeout", "1");
  cores[0]->adapter.AnswersWelcome = true;
  SetDiscovery(false);
}

// A TCP port on `ip` that accepts a connection and then says nothing, as a
// core whose file-transfer server hangs; `OnAccept` runs on the GUI thread
// (posted) once it accepted.
class MutePort {
 public:
  MutePort(const std::string& ip, std::uint16_t port, std::function<void()> onAccept)
      : onAccept_(std::move(onAccept)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0) {
      return;
    }
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd look{listener_, POLLIN, 0};
        if (::poll(&look, 1, 20) <= 0) continue;
        const int accepted = ::accept(listener_, nullptr, nullptr);
        if (accepted >= 0) {
          held_.push_back(accepted);
          Gui().Post(onAccept_);
        }
      }
    });
  }
  ~MutePort() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : held_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }
  bool Ready() const { return thread_.joinable(); }

 private:
  std::function<void()> onAccept_;
  int listener_ = -1;
  std::vector<int> held_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A recovery's window: its wait window's Abort pressed when `pressed`.
struct RecoveryUi : recovery::TRecoveryUi {
  void SetStatusText(const std::string&) override {}
  void AppendStatusText(const std::string&) override {}
  bool KeepGoing() override { return true; }
  int AskUserCount(int count) override { return count; }
  bool WaitAborted() override { return pressed; }
  bool pressed = false;
};
// A recovery's tree that reads no device.
struct NoRecoveryTree : recovery::TRecoveryTree {
  std::vector<TTreeNode*> LoadPhysicalDevices(int) override { return {}; }
  bool ReadDevice(TTreeNode*) override { return false; }
};

// A recovery's connections wait under its wait window's Abort from their
// first moment, before any scan window stands: pressed while a core's file
// transfer or bus port is silent or its interface never welcomes, the
// recovery stops within a second or two, keeping nothing, with no box.
TEST_F(GatewayPath, ARecoverysConnectionsEndAtItsWaitWindowsAbort) {
  RecoveryUi ui;
  NoRecoveryTree tree;
  const TTransferLimits limits = TransferLimits();
  TransferLimits().ReplySeconds = 2;  // the unmended wait, should Abort not reach it
  SilentPort droppedTransfer("127.0.0.4", GatewayPorts().FileTransfer);
  MutePort muteTransfer("127.0.0.5", GatewayPorts().FileTransfer, [&ui] { ui.pressed = true; });
  sim::FtpServer dropping(kUser, kPassword, "127.0.0.6", GatewayPorts().FileTransfer);
  SilentPort droppedBus("127.0.0.6", GatewayPorts().Bus);
  ASSERT_TRUE(droppedTransfer.Ready());
  ASSERT_TRUE(muteTransfer.Ready());
  ASSERT_TRUE(droppedBus.Ready());
  ASSERT_NE(dropping.Port(), 0);
  struct Case {
    const char* name;
    std::string ip;
    int pressedAt;  // virtual milliseconds; 0: when the silent server accepted
  };
  const Case cases[] = {
      {"a file transfer that drops the connection attempt", "127.0.0.4", 3000},
      {"a file transfer that accepts and says nothing", "127.0.0.5", 0},
      {"a bus port that drops the connection attempt", "127.0.0.6", 3000},
      {"an interface that never welcomes", "127.0.0.2", 3000},
  };
  cores[0]->adapter.AnswersWelcome = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.ExecuteDirect("DELETE FROM Norvik;");
    AddCoreRow("00000001", "00:0c:29:aa:bb:01", c.ip);
    NoScanView view;
    TWaitServicePinCore scan(form, view);
    recovery::TFormRecoveryLink recoveryLink(form, scan);
    const std::unique_ptr<TRecoveryGateways> gateways = WireRecoveryGateways(recoveryLink, &link, form);
    ui.pressed = false;
    const GuiThreadServices::TimerId abort =
        c.pressedAt > 0 ? gui.StartTimer(Millis(c.pressedAt), false, [&ui] { ui.pressed = true; }) : 0;
    const std::size_t boxes = prompter.Boxes().size();
    const Millis start = gui.Now();
    const recovery::TRecoverOutcome outcome =
        recovery::RecoverStructure(host, recoveryLink, tree, ui, gateways.get());
    gui.StopTimer(abort);
    EXPECT_TRUE(ui.pressed);
    EXPECT_LE(gui.Now() - start, Millis(c.pressedAt + 2000));
    EXPECT_FALSE(outcome.Keep);
    EXPECT_NE(outcome.Box.find("\n\nStopped by the user"), std::string::npos) << outcome.Box;
    EXPECT_EQ(prompter.Boxes().size(), boxes);
    EXPECT_EQ(form.ChannelCount(), 0);
    EXPECT_FALSE(shell.Connected);
  }
  cores[0]->adapter.AnswersWelcome = true;
  TransferLimits() = limits;
}

// In one run a core that failed is not tried, nor reported, again; a core
// that answers still is; the next run asks again.
TEST_F(GatewayPath, ACoreThatFailedIsReportedOncePerRun) {
  AddCoreRow("0000000A", "00:0c:29:aa:bb:07", "127.0.0.9");
  AddCoreRow("0000000B", "", "");
  AddCoreRow("00000001", "00:0c:29:aa:bb:01", "127.0.0.2");
  {
    const TConnectionRun run;
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(ConnectCore("00:0c:29:aa:bb:07"));
      EXPECT_FALSE(ConnectCore("00:0C:29:AA:BB:07"));
      EXPECT_FALSE(ConnectCore(""));
    }
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind("Norvik 00:0c:29:aa:bb:07 (127.0.0.9)" + std::string(kCannotConnect), 0), 0u);
    EXPECT_EQ(boxes[1].rfind("Norvik (no address yet)" + std::string(kCannotConnect), 0), 0u);
    ASSERT_TRUE(ConnectCore("00:0c:29:aa:bb:01"));
    ASSERT_TRUE(form.Disconnect());
  }
  prompter.ClearRecord();
  EXPECT_FALSE(ConnectCore("00:0c:29:aa:bb:07"));
  EXPECT_EQ(prompter.Boxes().size(), 1u);
}

// A set-up read back that cannot be used stores nothing, with a node or into
// the plant's row, and one box names the core and what was wrong.
TEST_F(GatewayPath, AReadBackThatCannotBeUsedStoresNothingAndNamesTheCoreAndTheField) {
  AddCoreRow("00000001", "00:0c:29:aa:bb:01", "127.0.0.2");
  AddCoreRow("00000002", "00:0c:29:aa:bb:02", "127.0.0.3");
  ASSERT_TRUE(ConnectCore("00:0c:29:aa:bb:01"));
  MapVariables variables;
  link.SetVariables(&variables);
  TTreeNode* plant = variables.tree.Add(nullptr, "Plant");
  TTreeNode* gateway = variables.tree.AddChild(plant, "Gateway");
  variables.values[gateway] = {{"$$ClassId", "Norvik"},
                               {"$$Description", "Core A"},
                               {"MAC Address", "00:0c:29:aa:bb:01"},
                               {"External IP", "127.0.0.2"},
                               {"External netmask", "255.255.255.0"}};
  TTreeNode* other = variables.tree.AddChild(plant, "Gateway");
  variables.values[other] = {{"$$ClassId", "Norvik"}, {"MAC Address", "00:0C:29:AA:BB:02"}};
  const auto kept = variables.values[gateway];
  TCoreSetup setup;
  setup.InternalMac = "00:0c:29:aa:bb:01";
  setup.ExternalAddress = "127.0.0.2";
  setup.ExternalNetmask = "255.0.0.0";
  const std::string good = BuildCoreSetupXml(setup);
  auto with = [&setup](const std::function<void(TCoreSetup&)>& spoil) {
    TCoreSetup spoiled = setup;
    spoil(spoiled);
    return BuildCoreSetupXml(spoiled);
  };
  // `file` with `text` inserted after `after`.
  auto inserted = [](std::string file, const std::string& after, const std::string& text) {
    return file.insert(file.find(after) + after.size(), text);
  };
  const std::pair<std::string, std::string> cases[] = {
      {"", "The file is not a gateway set-up file."},
      {"not XML", "The file is not a gateway set-up file."},
      {good.substr(0, 150), "The file is not a gateway set-up file."},
      {good + "<NorvikCONFIG/>", "The file is not a gateway set-up file."},
      {"<!DOCTYPE x [<!ENTITY a \"00:0c:29:aa:bb:09\">]><NorvikCONFIG><NETWORK><INTERNAL>"
       "<IP macaddress=\"&a;\"/></INTERNAL></NETWORK></NorvikCONFIG>",
       "\"MAC Address\""},
      {with([](TCoreSetup& s) { s.InternalMac = "not-a-mac;DROP"; }), "\"MAC Address\""},
      {with([](TCoreSetup& s) { s.ExternalAddress = "127.0.0.1:2121/x#"; }), "\"External IP\""},
      {with([](TCoreSetup& s) { s.ExternalNetmask = "garbage"; }), "\"External netmask\""},
      {with([](TCoreSetup& s) { s.ExternalGateway = "999.999.1.1"; }), "\"External default gateway\""},
      {with([](TCoreSetup& s) {
         s.HostName =
             "A\x07"
             "B";
       }),
       "\"Description\""},
      {with([](TCoreSetup& s) { s.HostName = std::string(300 * 1024, 'x'); }), "larger than 65536 bytes"},
      // A MAC by which the core could not be found again.
      {with([](TCoreSetup& s) { s.InternalMac = "ff:ff:ff:ff:ff:ff"; }),
       "\"MAC Address\" is not the address of one network card: \"ff:ff:ff:ff:ff:ff\""},
      {with([](TCoreSetup& s) { s.InternalMac = "00:00:00:00:00:00"; }),
       "is not the address of one network card"},
      {with([](TCoreSetup& s) { s.InternalMac = "01:00:5e:00:00:01"; }),
       "is not the address of one network card"},
      {with([](TCoreSetup& s) { s.InternalMac = "00:0c:29:aa:bb:02"; }),
       "\"MAC Address\" is another gateway's MAC address: \"00:0c:29:aa:bb:02\""},
      // A reference that would cut a value short.
      {inserted(with([](TCoreSetup& s) { s.HostName = "Core A"; }), "name=\"Core A", "&#0;hidden"),
       "\"Description\" holds control characters: \"Core A?hidden\""},
      {inserted(good, "macaddress=\"00:0c:29:aa:bb:01", "&#0;x"), "\"MAC Address\""},
  };
  sim::FtpServer& ftp = *cores[0]->gateway.FileTransfer();
  for (const auto& [file, named] : cases) {
    SCOPED_TRACE(file.substr(0, 60));
    ftp.PutFile("configuration/setup_ip.xml", file);
    prompter.ClearRecord();
    EXPECT_FALSE(link.ReadCoreNetworkSetup(gateway, "127.0.0.2", "", kUser, kPassword));
    EXPECT_EQ(variables.values[gateway], kept);
    EXPECT_FALSE(link.ReadCoreNetworkSetup(nullptr, "127.0.0.2", "00000001", kUser, kPassword));
    TQuery row(
        "SELECT COUNT(*) AS N, MAX(CfgInternalMacAddress) AS Mac, MAX(CfgExternalNetMask) AS Mask FROM "
        "Norvik WHERE DspNeuronId = '00000001'",
        "Ostrel");
    row.Open();
    EXPECT_EQ(row.FieldByName("N").AsInteger(), 1);
    EXPECT_EQ(row.FieldByName("Mac").AsString(), "00:0c:29:aa:bb:01");
    EXPECT_EQ(row.FieldByName("Mask").AsString(), "");
    ASSERT_EQ(prompter.Boxes().size(), 2u);
    // The gateway is named by its node, given or found by its MAC.
    for (const std::string& text : BoxTexts()) {
      EXPECT_EQ(text.rfind(gateway->Text() +
                               " 00:0c:29:aa:bb:01 (127.0.0.2)\nThe network set-up read from the gateway was "
                               "not stored.\n",
                           0),
                0u)
          << text;
      EXPECT_NE(text.find(named), std::string::npos) << text;
    }
  }
  // The good file is taken.
  ftp.PutFile("configuration/setup_ip.xml", good);
  prompter.ClearRecord();
  EXPECT_TRUE(link.ReadCoreNetworkSetup(gateway, "127.0.0.2", "", kUser, kPassword));
  EXPECT_EQ(variables.values[gateway]["External netmask"], "255.0.0.0");
  EXPECT_TRUE(prompter.Boxes().empty());
  ASSERT_TRUE(form.Disconnect());
}

TEST_F(GatewayPath, ANewExternalAddressCountsOnlyOnceTheCoreAnswersThere) {
  AddCoreRow("00000001", "00:0c:29:aa:bb:01", "127.0.0.2");
  ASSERT_TRUE(ConnectCore("00:0c:29:aa:bb:01"));
  MapVariables variables;
  link.SetVariables(&variables);
  TTreeNode* gateway = variables.tree.Add(nullptr, "Gateway");
  // 127.0.0.3 has a file-transfer server on the port; nobody listens at 127.0.0.9.
  for (const std::string wanted : {"127.0.0.9", "127.0.0.3"}) {
    variables.values[gateway] = {
        {"$$ClassId", "Norvik"}, {"External IP", "127.0.0.2"}, {"New external IP", wanted}};
    const Millis start = gui.Now();
    const bool moved = wanted == "127.0.0.3";
    EXPECT_EQ(link.WriteCoreNetworkSetup(gateway, kUser, kPassword), moved) << wanted;
    EXPECT_EQ(variables.values[gateway]["External IP"], moved ? wanted : "127.0.0.2");
    EXPECT_EQ(shell.StatusText,
              moved ? "Change of IP address for Norvik done" : "Change of IP address for Norvik failed");
    EXPECT_GE(gui.Now() - start, Millis(moved ? 12000 : 40000));
    TCoreSetupReadBack written;
    ASSERT_TRUE(ParseCoreSetupXml(cores[0]->gateway.FileTransfer()->File("update/setup_ip.xml"), written));
    EXPECT_EQ(written.ExternalAddress, wanted);
  }
  // The installer does not wait for a core that never answers at its new
  // address: Abort ends the check within a second or two, and the move does
  // not count.
  variables.values[gateway] = {
      {"$$ClassId", "Norvik"}, {"External IP", "127.0.0.2"}, {"New external IP", "127.0.0.9"}};
  bool pressed = false;
  const TBusCancelScope cancel([&pressed] { return pressed; });
  const GuiThreadServices::TimerId abort =
      gui.StartTimer(Millis(15000), false, [&pressed] { pressed = true; });
  const Millis start = gui.Now();
  EXPECT_FALSE(link.WriteCoreNetworkSetup(gateway, kUser, kPassword));
  EXPECT_TRUE(pressed);
  EXPECT_LE(gui.Now() - start, Millis(17000));
  EXPECT_EQ(variables.values[gateway]["External IP"], "127.0.0.2");
  gui.StopTimer(abort);
  ASSERT_TRUE(form.Disconnect());
}

TEST_F(GatewayPath, AFileIsSentWithItsStatusFileAfterIt) {
  AddCoreRow("00000001", "00:0c:29:aa:bb:01", "127.0.0.2");
  ASSERT_TRUE(ConnectCore("00:0c:29:aa:bb:01"));
  const std::string local = (folder / "fw.tar.gz").string();
  std::ofstream(local, std::ios::binary) << "firmware";
  sim::FtpServer& ftp = *cores[0]->gateway.FileTransfer();
  const std::vector<std::string> sent = {"upgrade/Norvik_010101.tar.gz", "upgrade/status.log"};
  EXPECT_TRUE(link.ReadCoreUpgradeStatus(nullptr, "127.0.0.2", "upgrade/Norvik_010101.tar.gz", local,
                                         kPassword, kUser, "00:0c:29:aa:bb:01"));
  EXPECT_EQ(ftp.File("upgrade/Norvik_010101.tar.gz"), "firmware");
  EXPECT_EQ(ftp.StoreOrder(), sent);
  EXPECT_TRUE(prompter.Boxes().empty());

  // A package that does not arrive, because it is gone or the core stops
  // taking it, is reported naming the core and the file, with no status
  // file after it.
  const TTransferLimits limits = TransferLimits();
  TransferLimits().Seconds = 1;
  ftp.StoreStallAfter = 4;
  const std::string gone = (folder / "gone.tar.gz").string();
  for (const std::string& file : {gone, local}) {
    prompter.ClearRecord();
    EXPECT_FALSE(link.ReadCoreUpgradeStatus(nullptr, "127.0.0.2", "upgrade/Norvik_010101.tar.gz", file,
                                            kPassword, kUser, "00:0c:29:aa:bb:01"))
        << file;
    ASSERT_EQ(prompter.Boxes().size(), 1u) << file;
    EXPECT_EQ(prompter.LastBox().text.rfind(
                  "Norvik 00:0c:29:aa:bb:01 (127.0.0.2)\nThe file was not sent: " + file, 0),
              0u)
        << prompter.LastBox().text;
  }
  EXPECT_EQ(ftp.StoreOrder(), sent);
  TransferLimits() = limits;
  ftp.StoreStallAfter = sim::FtpServer::kNever;

  // A status file that the core confirms before it has it, and refuses once
  // it has: the package is not sent, and the box says so.
  sim::FtpServer::TReplyFaults faults;
  faults.Path = "upgrade/status.log";
  faults.SuccessWithPreliminary = true;
  faults.AfterData = "451 local error";
  ftp.SetReplyFaults(faults);
  prompter.ClearRecord();
  EXPECT_FALSE(link.ReadCoreUpgradeStatus(nullptr, "127.0.0.2", "upgrade/Norvik_010101.tar.gz", local,
                                          kPassword, kUser, "00:0c:29:aa:bb:01"));
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  EXPECT_NE(prompter.LastBox().text.find("451 local error"), std::string::npos) << prompter.LastBox().text;
  ftp.SetReplyFaults({});
  ASSERT_TRUE(form.Disconnect());
}

// The core's word on a file it took may never come: the settle refused as
// the core closes, the final reply lost, or the connection closed or reset
// before it (a core that acts on the status file and restarts). The set-up
// write says the status file was sent, not confirmed and, the core having
// moved, finds it at its new address before it fails. Send file says the
// package was sent, not confirmed, and asks before it stores it again,
// naming what the core may hold: a package it may be unpacking (its status
// file went), or one it was never told to install (no status file went).
TEST_F(GatewayPath, AFileTakenButNotConfirmedIsToldAsSuchAndNotSentAgainUnasked) {
  using Faults = sim::FtpServer::TReplyFaults;
  AddCoreRow("00000001", "00:0c:29:aa:bb:01", "127.0.0.2");
  ASSERT_TRUE(ConnectCore("00:0c:29:aa:bb:01"));
  sim::FtpServer& ftp = *cores[0]->gateway.FileTransfer();
  const TTransferLimits limits = TransferLimits();
  TransferLimits().ReplySeconds = 1;
  MapVariables variables;
  link.SetVariables(&variables);
  TTreeNode* gateway = variables.tree.Add(nullptr, "Gateway");
  variables.values[gateway] = {{"$$ClassId", "Norvik"}, {"External IP", "127.0.0.2"}};
  ftp.SetNoopFault({});
  ASSERT_TRUE(link.WriteCoreNetworkSetup(gateway, kUser, kPassword)) << link.SetupFailure();
  const int noops = ftp.Noops();  // the last one settles the status file
  ASSERT_GT(noops, 0);

  // How the word on a file is lost: the settle's NOOP (numbered from a
  // fresh connection) refused as the core closes, or its final reply lost
  // with the connection kept, closed or reset.
  const struct {
    const char* what;
    bool settleRefused;
    Faults::TEnd end;
    const char* named;  // in the failure
  } ways[] = {
      {"the settle refused, closing", true, Faults::TEnd::Open, "\"421 restarting\""},
      {"the final reply lost", false, Faults::TEnd::Open, "did not answer"},
      {"closed before the final reply", false, Faults::TEnd::Close, "the core closed the connection"},
      {"reset before the final reply", false, Faults::TEnd::Reset, "Connection reset"},
  };
  auto lose = [&ftp](const auto& way, const std::string& path, int settleNoop) {
    ftp.SetNoopFault(way.settleRefused ? sim::FtpServer::TNoopFault{settleNoop, "421 restarting", 0, true}
                                       : sim::FtpServer::TNoopFault{});
    Faults faults;
    if (!way.settleRefused) {
      faults.Path = path;
      faults.Final = Faults::TFinal::Lost;
      faults.End = way.end;
    }
    ftp.SetReplyFaults(faults);
  };
  // 127.0.0.3 has a file-transfer server on the port.
  for (const auto& way : ways) {
    variables.values[gateway] = {
        {"$$ClassId", "Norvik"}, {"External IP", "127.0.0.2"}, {"New external IP", "127.0.0.3"}};
    lose(way, "update/status.log", noops);
    EXPECT_FALSE(link.WriteCoreNetworkSetup(gateway, kUser, kPassword)) << way.what;
    EXPECT_TRUE(ftp.HasFile("update/status.log"));
    EXPECT_NE(link.SetupFailure().find("The file was sent, not confirmed: update/status.log"),
              std::string::npos)
        << way.what << ": " << link.SetupFailure();
    EXPECT_NE(link.SetupFailure().find(way.named), std::string::npos)
        << way.what << ": " << link.SetupFailure();
    EXPECT_NE(
        link.SetupFailure().find("The gateway answers at its new address, now its External IP: 127.0.0.3"),
        std::string::npos)
        << way.what << ": " << link.SetupFailure();
    EXPECT_EQ(variables.values[gateway]["External IP"], "127.0.0.3") << way.what;
  }

  const std::string local = (folder / "fw.tar.gz").string();
  std::ofstream(local, std::ios::binary) << "firmware";
  const std::string package = "upgrade/Norvik_010101.tar.gz";
  const std::string neverTold =
      "The gateway may hold the file, but its status file was never sent: the gateway was not told to "
      "install it.";
  bool leftUnconfirmed = false;  // by the Send file before
  for (const auto& way : ways) {
    // The package's word lost, then the status file's (the connection the
    // core ended is opened again for the package, with no NOOP before it:
    // the package's settle is the first NOOP, the status file's the third).
    for (const bool statusLost : {false, true}) {
      const std::string what = std::string(way.what) + (statusLost ? ", the status file" : ", the package");
      prompter.ClearRecord();
      lose(way, statusLost ? "upgrade/status.log" : package, statusLost ? 3 : 1);
      const std::size_t stored = ftp.StoreOrder().size();
      if (leftUnconfirmed) prompter.QueueAnswer(mrYes);
      EXPECT_FALSE(link.ReadCoreUpgradeStatus(nullptr, "127.0.0.2", package, local, kPassword, kUser,
                                              "00:0c:29:aa:bb:01"))
          << what;
      ASSERT_EQ(prompter.Boxes().size(), leftUnconfirmed ? 2u : 1u) << what;
      leftUnconfirmed = true;
      const std::string box = prompter.LastBox().text;
      EXPECT_NE(box.find("The file was sent, not confirmed: " + local), std::string::npos)
          << what << ": " << box;
      EXPECT_NE(box.find(way.named), std::string::npos) << what << ": " << box;
      EXPECT_EQ(box.find(neverTold) != std::string::npos, !statusLost) << what << ": " << box;
      EXPECT_EQ(ftp.StoreOrder().size(), stored + (statusLost ? 2 : 1)) << what;
      // Send file again: asked first, naming what the core may hold; No
      // stores nothing.
      ftp.SetNoopFault({});
      ftp.SetReplyFaults({});
      prompter.ClearRecord();
      prompter.QueueAnswer(mrNo);
      EXPECT_FALSE(link.ReadCoreUpgradeStatus(nullptr, "127.0.0.2", package, local, kPassword, kUser,
                                              "00:0c:29:aa:bb:01"));
      ASSERT_EQ(prompter.Boxes().size(), 1u) << what;
      EXPECT_EQ(prompter.LastBox().buttons, MsgButtons::YesNo);
      const std::string question = prompter.LastBox().text;
      EXPECT_EQ(question.find("The gateway may be unpacking it now. Send it again?") != std::string::npos,
                statusLost)
          << what << ": " << question;
      EXPECT_EQ(question.find(neverTold + "\nSend it again?") != std::string::npos, !statusLost)
          << what << ": " << question;
      EXPECT_EQ(ftp.StoreOrder().size(), stored + (statusLost ? 2 : 1)) << what << ": nothing stored again";
    }
  }
  TransferLimits() = limits;
  ASSERT_TRUE(form.Disconnect());
}

// The main window's progress bar follows the transfers of the installed link.
TEST_F(GatewayPath, ATransfersProgressReachesTheMainWindowsProgressBar) {
  struct ProgressWindow : RecordingWindow {
    void SetProgress(int position) override { positions.push_back(position); }
    std::vector<int> positions;
  } progressWindow;
  form.SetWindow(&progressWindow);
  AddCoreRow("00000001", "00:0c:29:aa:bb:01", "127.0.0.2");
  ASSERT_TRUE(ConnectCore("00:0c:29:aa:bb:01"));
  const std::string local = (folder / "fw.tar.gz").string();
  std::ofstream(local, std::ios::binary) << std::string(250, 'x');
  progressWindow.positions.clear();
  ASSERT_TRUE(link.SendFileToCore(nullptr, kUser, kPassword, local, "upgrade/Norvik_010101.tar.gz"));
  ASSERT_FALSE(progressWindow.positions.empty());
  // The byte count modulo 100: the file's 250 bytes show as 50.
  EXPECT_NE(std::find(progressWindow.positions.begin(), progressWindow.positions.end(), 50),
            progressWindow.positions.end());
  for (int position : progressWindow.positions) EXPECT_TRUE(position >= 0 && position < 100) << position;
  ASSERT_TRUE(form.Disconnect());
  form.SetWindow(&window);
}

// The recover command's wiring: the recovery walks the plant's cores through
// the gateway link, and the rebuild reads a core's set-up into the Norvik
// row of its device; the core list is cached, from before the plant's rows
// go, only while the wiring lives.
TEST_F(GatewayPath, TheRecoveryWalksThePlantsCoresThroughTheGatewayLink) {
  NoScanView view;
  TWaitServicePinCore scan(form, view);
  recovery::TFormRecoveryLink recoveryLink(form, scan);
  EXPECT_EQ(WireRecoveryGateways(recoveryLink, nullptr, form), nullptr);
  EXPECT_TRUE(recoveryLink.CoreList().empty());
  AddCoreRow("00000001", "00:0c:29:aa:bb:01", "127.0.0.2");
  AddCoreRow("00000002", "00:0c:29:aa:bb:02", "127.0.0.3");
  {
    const std::unique_ptr<TRecoveryGateways> gateways = WireRecoveryGateways(recoveryLink, &link, form);
    ASSERT_NE(gateways, nullptr);
    EXPECT_TRUE(link.Cores.HasCoreList());
    EXPECT_EQ(recoveryLink.CoreList(), (std::vector<std::string>{"00:0c:29:aa:bb:01", "00:0c:29:aa:bb:02"}));
    // The recovery deletes the plant's rows before it walks the cores: the
    // cached list still finds them.
    db.ExecuteDirect("DELETE FROM Norvik;");
    for (const auto& core : cores) {
      ASSERT_TRUE(recoveryLink.ConnectCore(core->gateway.Mac())) << prompter.LastBox().text;
      EXPECT_EQ(link.Cores.GetCoreIpAddress(), core->gateway.Ip());
      EXPECT_EQ(form.NetworkCount(), 1);
    }
    cores[1]->gateway.FileTransfer()->PutFile(
        "configuration/setup_ip.xml",
        "<NorvikCONFIG><NETWORK><INTERNAL><IP macaddress=\"00:0c:29:aa:bb:02\"/></INTERNAL>"
        "<EXTERNAL><IP address=\"127.0.0.3\" netmask=\"255.255.0.0\"/></EXTERNAL></NETWORK></NorvikCONFIG>");
    gateways->ImportCoreSetup("000002$00007", "00:0c:29:aa:bb:02");
    EXPECT_FALSE(shell.Connected) << "the core is let go after the read";
    TQuery row(
        "SELECT CfgInternalMacAddress, CfgExternalIP, CfgExternalNetMask FROM Norvik WHERE DspNeuronId = :id",
        "Ostrel");
    row.ParamByName("id").SetAsString("000002$00007");
    row.Open();
    ASSERT_FALSE(row.Eof());
    EXPECT_EQ(row.FieldByName("CfgInternalMacAddress").AsString(), "00:0c:29:aa:bb:02");
    EXPECT_EQ(row.FieldByName("CfgExternalIP").AsString(), "127.0.0.3");
    EXPECT_EQ(row.FieldByName("CfgExternalNetMask").AsString(), "255.255.0.0");
    // A core that cannot be reached leaves no row, and is reported once in
    // the recovery, however many of its devices ask for it.
    prompter.ClearRecord();
    gateways->ImportCoreSetup("000002$00008", "00:0c:29:aa:bb:09");
    gateways->ImportCoreSetup("000002$00009", "00:0c:29:aa:bb:09");
    TQuery none(
        "SELECT COUNT(*) AS N FROM Norvik WHERE DspNeuronId LIKE '000002$0000_' AND DspNeuronId <> "
        "'000002$00007'",
        "Ostrel");
    none.Open();
    EXPECT_EQ(none.FieldByName("N").AsInteger(), 0);
    EXPECT_EQ(prompter.Boxes().size(), 1u);
  }
  EXPECT_FALSE(link.Cores.HasCoreList());
}

// A command that serves the whole plant (Connect, Set Clock, the monitor's
// connection) goes to the plant's gateway by its address, and with several
// to the one the installer chooses among them by name; a gateway that does
// not answer is named by its node and the cause, never as one that has no
// address. Choosing none tries nothing and says nothing.
TEST_F(GatewayPath, APlantWideConnectionGoesToThePlantsGatewayByItsAddress) {
  shell.EditorOpen = false;  // from the main window, over the plant list: the plant's rows
  std::vector<std::string> lists;
  std::string answer;
  form.ChooseGateway = [&](const std::string& list) {
    lists.push_back(list);
    return answer;
  };
  const std::string south =
      "Eingang S\xc3\xbc"
      "d";
  AddGateway("0A1B2C3D4E01", south, "00:0c:29:aa:bb:01", "127.0.0.2");
  EXPECT_TRUE(form.ConnectPlantLine()) << prompter.LastBox().text;
  EXPECT_EQ(link.Cores.GetCoreIpAddress(), "127.0.0.2");
  EXPECT_TRUE(form.Disconnect());
  // The plant clock connects the same way, and lets go again.
  EXPECT_TRUE(form.SetPlantDateTime(EncodeDateTime(2026, 3, 7, 9, 5, 4), false));
  EXPECT_EQ(Logins(0), 2u);
  EXPECT_FALSE(shell.Connected);
  EXPECT_TRUE(lists.empty());
  EXPECT_TRUE(prompter.Boxes().empty());

  // Nobody at the gateway's address: its node and why, in one box.
  db.ExecuteDirect("UPDATE Norvik SET CfgExternalIP = '127.0.0.9'");
  EXPECT_FALSE(form.ConnectPlantLine());
  ASSERT_EQ(BoxTexts().size(), 1u);
  const std::string expected = south + " 00:0c:29:aa:bb:01 (127.0.0.9)" + kCannotConnect +
                               "\n\nThe file-transfer login to the gateway at 127.0.0.9 failed: ";
  EXPECT_EQ(BoxTexts()[0].substr(0, expected.size()), expected);

  // Two gateways: the installer chooses, each shown by its name.
  db.ExecuteDirect("UPDATE Norvik SET CfgExternalIP = '127.0.0.2'");
  AddGateway("0A1B2C3D4E02", "Hof Nord", "00:0c:29:aa:bb:02", "127.0.0.3");
  prompter.ClearRecord();
  answer = "127.0.0.3";
  EXPECT_TRUE(form.ConnectPlantLine()) << prompter.LastBox().text;
  EXPECT_EQ(link.Cores.GetCoreIpAddress(), "127.0.0.3");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0], "127.0.0.2 " + south + " 00:0c:29:aa:bb:01|127.0.0.3 Hof Nord 00:0c:29:aa:bb:02");
  EXPECT_EQ(Logins(1), 1u);
  form.Disconnect();
  answer.clear();
  EXPECT_FALSE(form.ConnectPlantLine());
  EXPECT_TRUE(form.GatewayChoiceDeclined());
  EXPECT_EQ(Logins(0) + Logins(1), 3u);
  EXPECT_TRUE(prompter.Boxes().empty());
}

// The recover command clears the tree and deletes the plant's rows before it
// walks the cores: a core it cannot reach is still named in its closing box
// by its gateway's name as the plant held it.
TEST_F(GatewayPath, ARecoveryNamesACoreItCannotReachByItsGatewaysName) {
  // What the recover command deletes and keeps of a plant.
  TDeviceInfo norvik;
  norvik.Description = "Norvik device";
  norvik.DataTable = "Norvik";
  registry.AddDeviceType("Norvik", norvik);
  db.ExecuteDirect("INSERT INTO TipiDispositivo VALUES ('Norvik', 'Norvik device', 'Norvik');");
  db.ExecuteDirect("CREATE TABLE ListaDispositivi (ImpCodice INTEGER);");
  db.ExecuteDirect("CREATE TABLE TolmaBlocks (ImpCodice INTEGER);");
  const std::string south =
      "Eingang S\xc3\xbc"
      "d";
  AddGateway("0A1B2C3D4E07", south, "00:0C:29:AA:BB:07", "127.0.0.9");  // nobody there
  NoScanView view;
  TWaitServicePinCore scan(form, view);
  recovery::TFormRecoveryLink recoveryLink(form, scan);
  RecoveryUi ui;
  NoRecoveryTree tree;
  recovery::TRecoverOutcome outcome;
  {
    const std::unique_ptr<TRecoveryGateways> gateways = WireRecoveryGateways(recoveryLink, &link, form);
    outcome = recovery::RunRecoverCommand(host, recoveryLink, tree, ui, gateways.get());
  }
  EXPECT_FALSE(outcome.Keep);
  const std::string named = south + " 00:0C:29:AA:BB:07 (127.0.0.9)" + kCannotConnect +
                            "\n\nThe file-transfer login to the gateway at 127.0.0.9 failed: ";
  EXPECT_NE(outcome.Box.find(named), std::string::npos) << outcome.Box;
  EXPECT_NE(outcome.Box.find("The plant was left as it was."), std::string::npos) << outcome.Box;
  // The names lasted as long as the recovery.
  db.ExecuteDirect("DELETE FROM Norvik;");
  db.ExecuteDirect("DELETE FROM Dispositivi;");
  prompter.ClearRecord();
  EXPECT_FALSE(ConnectCore("00:0C:29:AA:BB:07"));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string("Norvik 00:0C:29:AA:BB:07") + kCannotConnect +
                                                 "\n\nThe gateway has no External IP, and the plant does not "
                                                 "use discovery:\ntype its External IP in its data sheet, or "
                                                 "let the plant use discovery."});
}

// Gateways known only by their external address: a command for the whole
// plant goes to the one the installer chooses, a command for one gateway to
// that gateway, each at its own address (with or without the plant's
// discovery), never to the first in the table; a failure names the gateway
// by its node's name at that address.
TEST_F(GatewayPath, AGatewayKnownOnlyByItsExternalAddressIsReachedThere) {
  shell.EditorOpen = false;  // from the main window, over the plant list: the plant's rows
  AddGateway("0A1B2C3D4E01", "Eingang", "", "127.0.0.2");
  AddGateway("0A1B2C3D4E02", "Hof Nord", "", "127.0.0.3");
  std::vector<std::string> lists;
  std::string answer = "127.0.0.3";
  form.ChooseGateway = [&](const std::string& list) {
    lists.push_back(list);
    return answer;
  };
  EXPECT_TRUE(form.ConnectPlantLine()) << prompter.LastBox().text;
  EXPECT_EQ(link.Cores.GetCoreIpAddress(), "127.0.0.3");
  EXPECT_EQ(lists, std::vector<std::string>{"127.0.0.2 Eingang |127.0.0.3 Hof Nord "});
  ASSERT_TRUE(form.Disconnect());
  // The cores as the recovery and the data collect visit them.
  {
    NoScanView view;
    TWaitServicePinCore scan(form, view);
    recovery::TFormRecoveryLink recoveryLink(form, scan);
    const std::unique_ptr<TRecoveryGateways> gateways = WireRecoveryGateways(recoveryLink, &link, form);
    EXPECT_EQ(recoveryLink.CoreList(), (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
  }
  GatewayLink = &link;
  EXPECT_EQ(ProgramCoreList()(), (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
  GatewayLink = nullptr;
  // One gateway's own connection, then with the plant's discovery: the core
  // answering at that address, no choice asked.
  for (const bool discovery : {false, true}) {
    SCOPED_TRACE(discovery ? "discovery" : "rows");
    SetDiscovery(discovery);
    link.Cores.SelectHost = [](const std::string& hosts) {
      ADD_FAILURE() << "asked among " << hosts;
      return std::string();
    };
    EXPECT_TRUE(form.Connect("127.0.0.3")) << prompter.LastBox().text;
    EXPECT_EQ(link.Cores.GetCoreIpAddress(), "127.0.0.3");
    ASSERT_TRUE(form.Disconnect());
  }
  SetDiscovery(false);
  EXPECT_EQ(Logins(0), 0u);
  EXPECT_EQ(Logins(1), 3u);
  EXPECT_TRUE(prompter.Boxes().empty());

  // Nobody at the chosen gateway's address: its node and why, in one box.
  db.ExecuteDirect("UPDATE Norvik SET CfgExternalIP = '127.0.0.9' WHERE DspNeuronId = '0A1B2C3D4E02'");
  answer = "127.0.0.9";
  EXPECT_FALSE(form.ConnectPlantLine());
  ASSERT_EQ(BoxTexts().size(), 1u);
  const std::string expected = "Hof Nord 127.0.0.9" + std::string(kCannotConnect) +
                               "\n\nThe file-transfer login to the gateway at 127.0.0.9 failed: ";
  EXPECT_EQ(BoxTexts()[0].substr(0, expected.size()), expected);
  // A gateway without any address is tried nowhere, not at the address of
  // another gateway that has no MAC.
  AddGateway("0A1B2C3D4E03", "Neu", "", "");
  prompter.ClearRecord();
  EXPECT_FALSE(ConnectCore(""));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Neu (no address yet)" + std::string(kCannotConnect) +
                                                 "\n\nThe gateway has no MAC Address and no External IP yet, "
                                                 "and the plant does not use discovery:\ntype them in the "
                                                 "gateway's data sheet, or let the plant use discovery."});
  EXPECT_EQ(Logins(0), 0u);
}

// With the plant's discovery a command for the whole plant goes to the core
// the installer chooses among those that answer; one that fails is named by
// its gateway's node, not by the gateway's class.
TEST_F(GatewayPath, ACoreChosenAmongTheDiscoverysAnswersIsNamedByItsGateway) {
  shell.EditorOpen = false;  // from the main window, over the plant list: the plant's rows
  SetDiscovery(true);
  AddGateway("0A1B2C3D4E01", "Eingang", "00:0c:29:aa:bb:01", "127.0.0.2");
  AddGateway("0A1B2C3D4E02", "Hof Nord", "00:0c:29:aa:bb:02", "127.0.0.3");
  link.Cores.SelectHost = [](const std::string&) { return std::string("127.0.0.3"); };
  cores[1]->adapter.AnswersWelcome = false;
  GatewayLink = &link;
  EXPECT_FALSE(form.ConnectPlantLine());
  GatewayLink = nullptr;
  cores[1]->adapter.AnswersWelcome = true;
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"Hof Nord 00:0c:29:aa:bb:02 (127.0.0.3)" + std::string(kCannotConnect) +
                                     "\n\nThe bus interface behind the gateway did not answer "
                                     "the welcome request."});
  SetDiscovery(false);
}

}  // namespace
