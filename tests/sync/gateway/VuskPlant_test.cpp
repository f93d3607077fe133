// A Vusk plant end to end: built in the editor with the real plug-ins (a
// Norvik gateway per core, a door panel behind each), programmed by the
// editor's plant programming over the program's own connection link, which
// walks the plant core by core through the gateway link to two simulated
// cores on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DoorPanelDevice.h"
#include "GatewaySimulator.h"
#include "SimulatedAdapter.h"
#include "corvida/bus/FileTransfer.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/gateway/GatewayCores.h"
#include "corvida/sync/gateway/GatewayLink.h"
#include "corvida/sync/gateway/GatewaySetupFiles.h"
#include "corvida/sync/gateway/SubplantRestriction.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"
#include "tests/sync/gateway/SimulatedCores.h"
#include "tests/sync/gateway/VuskPlantFixture.h"

namespace {

using namespace vusk_test;

// Each door panel is programmed through its own core, then each core gets
// its set-up and the plant's device list; only then is the plant committed.
TEST_F(VuskPlant, IsProgrammedThroughBothGatewaysAndCommitted) {
  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_TRUE(Committed());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Core& core = *cores[i];
    const auto& record = *static_cast<TTreeNodeDeviceData*>(panels[i]->Data());
    EXPECT_EQ(core.panel.Subnet, record.Subnet);
    EXPECT_EQ(core.panel.Node, record.Node);
    EXPECT_EQ(core.panel.Domain, sim::Bytes{0x17});
    EXPECT_EQ(State(panels[i]), "X");
    EXPECT_EQ(StoredState(gateways[i]), State(gateways[i]));
    sim::FtpServer& ftp = *core.gateway.FileTransfer();
    EXPECT_EQ(ftp.StoreOrder(),
              (std::vector<std::string>{"update/setup_ip.xml", "update/devices.xml", "update/status.log"}));
    TCoreSetupReadBack written;
    ASSERT_TRUE(ParseCoreSetupXml(ftp.File("update/setup_ip.xml"), written));
    EXPECT_EQ(written.ExternalAddress, core.gateway.Ip());
    EXPECT_EQ(written.InternalMac, core.gateway.Mac());
    // The device list names both panels, each with the address of its own core.
    const std::string devices = ftp.File("update/devices.xml");
    for (int j = 0; j < 2; ++j) {
      EXPECT_NE(devices.find("ip=\"" + cores[j]->gateway.Ip() + "\"    neuronid=\"" +
                             cores[j]->panel.NeuronIdHex() + "\""),
                std::string::npos)
          << devices;
    }
  }
  EXPECT_FALSE(form.PlantConnected());
}

// With the plant editor open, a command that serves the whole plant (the
// main window's Connect, Set Clock) asks which of the plant's gateways it
// goes to, each shown by its node's name and addresses, and reaches the one
// chosen by its address.
TEST_F(VuskPlant, APlantWideConnectionGoesToTheGatewayTheInstallerChooses) {
  std::vector<std::string> offered;
  form.ChooseGateway = [&](const std::string& list) {
    offered.push_back(list);
    return cores[1]->gateway.Ip();
  };
  EXPECT_TRUE(form.ConnectPlantLine()) << harness.Prompter().LastBox().text;
  EXPECT_EQ(link.Cores.GetCoreIpAddress(), cores[1]->gateway.Ip());
  const std::vector<std::string> list = {cores[0]->gateway.Ip() + " " + gateways[0]->Text() +
                                         " 00:0C:29:AA:BB:01|" + cores[1]->gateway.Ip() + " " +
                                         gateways[1]->Text() + " 00:0C:29:AA:BB:02"};
  EXPECT_EQ(offered, list);
  EXPECT_TRUE(BoxTexts().empty());
  form.Disconnect();
}

// "Send file" on a gateway connects through it, hands the package over with
// its status file after it, and lets the connection go again; on another
// node it does nothing.
TEST_F(VuskPlant, SendFileHandsThePackageToTheChosenGateway) {
  const std::string local = harness.Folder() + "/fw.tar.gz";
  std::ofstream(local, std::ios::binary) << "firmware";
  commands.SendFileToGateway(panels[1], local);
  for (const auto& core : cores) EXPECT_TRUE(core->gateway.FileTransfer()->StoreOrder().empty());
  commands.SendFileToGateway(gateways[1], local);
  sim::FtpServer& ftp = *cores[1]->gateway.FileTransfer();
  EXPECT_EQ(ftp.StoreOrder(),
            (std::vector<std::string>{"upgrade/Norvik_010101.tar.gz", "upgrade/status.log"}));
  EXPECT_EQ(ftp.File("upgrade/Norvik_010101.tar.gz"), "firmware");
  EXPECT_TRUE(cores[0]->gateway.FileTransfer()->StoreOrder().empty());
  EXPECT_FALSE(form.PlantConnected());
  EXPECT_TRUE(BoxTexts().empty());

  // A package the core stops taking is reported, naming the gateway and the
  // file, and no status file follows it.
  const TTransferLimits limits = TransferLimits();
  TransferLimits().Seconds = 1;
  ftp.StoreStallAfter = 4;
  commands.SendFileToGateway(gateways[1], local);
  TransferLimits() = limits;
  ftp.StoreStallAfter = sim::FtpServer::kNever;
  const std::vector<std::string> boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(
                gateways[1]->Text() + " 00:0C:29:AA:BB:02 (127.0.0.3)\nThe file was not sent: " + local, 0),
            0u)
      << boxes[0];
  EXPECT_EQ(ftp.StoreOrder().size(), 2u);
  EXPECT_FALSE(form.PlantConnected());
}

// Gateways known only by their external address: a door panel is reached
// through its own core, by Program device and by the plant's download,
// never through the first gateway of the table.
TEST_F(VuskPlant, GatewaysWithoutAMacAreEachReachedAtTheirOwnAddress) {
  for (TTreeNode* gateway : gateways) {
    harness.Main().SetData(gateway, "MAC Address", "");
    ASSERT_EQ(harness.Main().GetData(gateway, "MAC Address"), "");
  }
  editor.SavePlant();
  harness.Prompter().ClearRecord();
  editor.Tree().Select(panels[1]);
  EXPECT_TRUE(commands.ProgramDevice()) << harness.Prompter().LastBox().text;
  EXPECT_TRUE(cores[0]->gateway.FileTransfer()->Commands().empty());
  harness.Prompter().ClearRecord();
  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& record = *static_cast<TTreeNodeDeviceData*>(panels[i]->Data());
    EXPECT_EQ(cores[i]->panel.Node, record.Node);
    TCoreSetupReadBack written;
    ASSERT_TRUE(ParseCoreSetupXml(cores[i]->gateway.FileTransfer()->File("update/setup_ip.xml"), written));
    EXPECT_EQ(written.ExternalAddress, cores[i]->gateway.Ip());
  }
  EXPECT_FALSE(form.PlantConnected());
}

// Program device on a gateway that has no address yet, in a plant without
// discovery: one box, naming the gateway by its node and the missing
// address as the cause, not the cables.
TEST_F(VuskPlant, ProgrammingAGatewayWithoutAnAddressNamesItAndTheMissingAddress) {
  for (const char* caption : {"MAC Address", "External IP"}) harness.Main().SetData(gateways[0], caption, "");
  harness.Prompter().ClearRecord();
  editor.Tree().Select(gateways[0]);
  EXPECT_FALSE(commands.ProgramDevice());
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{
                "Programming failed\n\n" + gateways[0]->Text() + " (no address yet)" + kCannotConnect +
                "\n\nThe gateway has no MAC Address and no External IP yet, and the plant does not "
                "use discovery:\ntype them in the gateway's data sheet, or let the plant use "
                "discovery."});
  EXPECT_EQ(harness.Prompter().LastBox().icon, MsgIcon::Error);
  EXPECT_FALSE(form.PlantConnected());
}

// A gateway read back from a core whose set-up file does not parse, or names
// the other gateway's MAC, is not marked in step, nothing of the file is
// stored, and one box names the core and what was wrong.
TEST_F(VuskPlant, AGatewayReadBackThatCannotBeUsedIsNotMarkedInStep) {
  TCoreSetup other;
  other.HostName = "Taken";
  other.InternalMac = "00:0c:29:aa:bb:02";
  const std::pair<std::string, std::string> cases[] = {
      {"<NorvikCONFIG><HOST name=\"x\"", "The file is not a gateway set-up file."},
      {BuildCoreSetupXml(other), "\"MAC Address\" is another gateway's MAC address: \"00:0c:29:aa:bb:02\""},
  };
  for (const auto& [file, why] : cases) {
    SCOPED_TRACE(why);
    harness.Prompter().ClearRecord();
    cores[0]->gateway.FileTransfer()->PutFile("configuration/setup_ip.xml", file);
    const std::string stored = StoredState(gateways[0]);
    const std::string description = harness.Main().GetData(gateways[0], "$$Description");
    const std::string mac = harness.Main().GetData(gateways[0], "MAC Address");
    editor.Tree().Select(gateways[0]);
    EXPECT_FALSE(commands.ReadDevice());
    EXPECT_NE(State(gateways[0]), "X");
    EXPECT_EQ(StoredState(gateways[0]), stored);
    EXPECT_EQ(harness.Main().GetData(gateways[0], "$$Description"), description);
    EXPECT_EQ(harness.Main().GetData(gateways[0], "MAC Address"), mac);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].rfind(gateways[0]->Text() +
                           " 00:0C:29:AA:BB:01 (127.0.0.2)\nThe network set-up read from the gateway was "
                           "not stored.\n" +
                           why,
                       0),
        0u)
        << boxes[0];
    EXPECT_FALSE(form.PlantConnected());
  }
}

// A core that takes back a gateway's file, at once or after its success,
// leaves the gateway's command failed: the set-up written (Program device),
// the set-up read back (Read device) and a file sent each fail, nothing is
// marked in step, and the one box that ends the command names the gateway,
// the file and the core's own reason.
TEST_F(VuskPlant, AGatewayFileTheCoreTakesBackFailsItsCommandWithTheCoresReason) {
  using Faults = sim::FtpServer::TReplyFaults;
  Faults refused;
  refused.Path = "update/setup_ip.xml";
  refused.StoreReply = "553 Name nicht erlaubt";
  Faults lateStore;  // the success in a send of its own, the refusal 100 ms later
  lateStore.Path = "update/devices.xml";
  lateStore.Moment = Faults::TMoment::AfterFinal;
  lateStore.Word = "451 local error";
  lateStore.DelayMs = 100;
  Faults lateFetch = lateStore;  // the success and the length with the preliminary reply
  lateFetch.Path = "configuration/setup_ip.xml";
  lateFetch.SuccessWithPreliminary = true;
  lateFetch.SizeInPreliminary = true;
  Faults lateStatus = lateStore;
  lateStatus.Path = "upgrade/status.log";
  const std::string local = harness.Folder() + "/fw.tar.gz";
  std::ofstream(local, std::ios::binary) << "firmware";
  const std::string gateway = gateways[0]->Text() + " 00:0C:29:AA:BB:01 (127.0.0.2)\n";
  struct Case {
    const char* name;
    Faults faults;
    std::function<void()> command;
    std::string box;     // how the box begins
    std::string reason;  // what it says further on
  };
  const Case cases[] = {
      {"program device, the set-up refused", refused, [this] { commands.ProgramDevice(); },
       "Programming failed\n\n" + gateway +
           "The network set-up was not written to the gateway.\nThe file was not sent: update/setup_ip.xml",
       "\"553 Name nicht erlaubt\""},
      {"program device, the device list taken back", lateStore, [this] { commands.ProgramDevice(); },
       "Programming failed\n\n" + gateway +
           "The network set-up was not written to the gateway.\nThe file was not sent: update/devices.xml",
       "\"451 local error\""},
      {"read device, the set-up taken back", lateFetch, [this] { commands.ReadDevice(); },
       gateway + "The network set-up read from the gateway was not stored.", "\"451 local error\""},
      {"send file, the status file taken back", lateStatus,
       [this, &local] { commands.SendFileToGateway(gateways[0], local); },
       gateway + "The file was not sent: " + local, "\"451 local error\""},
  };
  cores[0]->gateway.FileTransfer()->PutFile("configuration/setup_ip.xml", [] {
    TCoreSetup setup;
    setup.HostName = "Dachgeschoss Süd";
    setup.InternalMac = "00:0c:29:aa:bb:01";
    setup.ExternalAddress = "127.0.0.2";
    return BuildCoreSetupXml(setup);
  }());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness.Prompter().ClearRecord();
    const std::string description = harness.Main().GetData(gateways[0], "$$Description");
    cores[0]->gateway.FileTransfer()->SetReplyFaults(c.faults);
    editor.Tree().Select(gateways[0]);
    c.command();
    cores[0]->gateway.FileTransfer()->SetReplyFaults({});
    EXPECT_NE(State(gateways[0]), "X");
    EXPECT_EQ(harness.Main().GetData(gateways[0], "$$Description"), description);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(c.box, 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(c.reason, c.box.size()), std::string::npos) << boxes[0];
    EXPECT_EQ(harness.Prompter().LastBox().icon, MsgIcon::Error);
    EXPECT_FALSE(form.PlantConnected());
  }
}

// A proxy that the installer's environment names gets nothing of the
// gateway transfers. When the cores' file transfer does not answer, their
// gateways fail, named, whatever the proxy would have answered: nothing
// behind them is marked in step and nothing is committed. When it answers,
// the transfers reach the cores.
TEST_F(VuskPlant, AProxyInTheEnvironmentNeverTakesTheGatewayTransfers) {
  gateway_test::FakeProxy proxy;
  ASSERT_NE(proxy.Port(), 0);
  const gateway_test::ProxyEnvironment environment(proxy.Url());
  const std::string local = harness.Folder() + "/fw.tar.gz";
  std::ofstream(local, std::ios::binary) << "firmware";
  {
    // The cores' bus ports answer, their file-transfer port does not.
    const gateway_test::ClosedPort closed;
    ASSERT_NE(closed.Port(), 0);
    const std::uint16_t served = GatewayPorts().FileTransfer;
    GatewayPorts().FileTransfer = closed.Port();
    commands.ProgramPlant();
    commands.SendFileToGateway(gateways[1], local);
    GatewayPorts().FileTransfer = served;
    const std::vector<std::string> boxes = BoxTexts();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Download completed"), 0);
    for (int i = 0; i < 2; ++i) {
      // Named by its node, in the download's one box and in the file's.
      const std::string named =
          gateways[i]->Text() + " " + cores[i]->gateway.Mac() + " (" + cores[i]->gateway.Ip() + ")\n";
      EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&named](const std::string& box) {
        return box.find(named) != std::string::npos;
      })) << named;
      EXPECT_NE(State(panels[i]), "X");
      EXPECT_TRUE(cores[i]->gateway.FileTransfer()->StoreOrder().empty());
    }
    EXPECT_TRUE(commands.SomeDevicesFailed());
    EXPECT_FALSE(Committed());
  }
  harness.Prompter().ClearRecord();
  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_TRUE(Committed());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(State(panels[i]), "X");
    EXPECT_EQ(cores[i]->gateway.FileTransfer()->StoreOrder(),
              (std::vector<std::string>{"update/setup_ip.xml", "update/devices.xml", "update/status.log"}));
  }
  EXPECT_EQ(proxy.Connections(), 0);
  EXPECT_EQ(proxy.BytesReceived(), 0u);
}

// Restricted to the second gateway's subplant, the plant programming goes the
// serial way to the bus interface behind that core, programs only that
// branch and sets up no gateway; restoring full connectivity goes through
// the gateways again.
TEST_F(VuskPlant, RestrictedToASubplantOnlyItsBranchIsProgrammedTheSerialWay) {
  TSubplantRestriction restriction(harness.Shell());
  restriction.Restrict(gateways[1]);
  WriteIniString("Interface", "SERIAL");
  WriteIniString("DataChannelConfiguration", cores[1]->adapter.ChannelConfiguration());
  harness.Prompter().ClearRecord();
  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_EQ(State(panels[1]), "X");
  EXPECT_NE(State(panels[0]), "X");
  EXPECT_EQ(cores[1]->panel.Node, static_cast<TTreeNodeDeviceData*>(panels[1]->Data())->Node);
  for (const auto& core : cores) EXPECT_TRUE(core->gateway.FileTransfer()->StoreOrder().empty());

  restriction.Restore();
  harness.Prompter().ClearRecord();
  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_EQ(State(panels[0]), "X");
  for (const auto& core : cores) EXPECT_TRUE(core->gateway.FileTransfer()->HasFile("update/status.log"));
}

// A gateway that does not answer is tried once (both walks of the
// programming ask for it), and the programming's one box says that devices
// failed, lists them and the gateway, then names the gateway by its node
// with why it could not be reached; nothing is committed, and the core that
// answered gets its set-up all the same. The devices behind the dead gateway
// are listed, not asked about one by one.
class VuskPlantWithADeadGateway : public VuskPlant {
 protected:
  void ProgramAndExpectNoCommit(TTreeNode* dead, const std::string& mac) {
    commands.ProgramPlant();
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Some devices couldn't be programmed\n\n" + commands.FailureText() + "\n\n" +
                                 dead->Text() + " " + mac + " (127.0.0.9)" + kCannotConnect +
                                 "\n\nThe file-transfer login to the gateway at 127.0.0.9 failed: ",
                             0),
              0u)
        << boxes[0];
    EXPECT_TRUE(commands.SomeDevicesFailed());
    EXPECT_NE(commands.FailureText().find(dead->Text() + "(" + mac + ")"), std::string::npos)
        << commands.FailureText();
    EXPECT_FALSE(Committed());
    EXPECT_EQ(StoredState(dead), "V");
    EXPECT_TRUE(cores[0]->gateway.FileTransfer()->HasFile("update/status.log"));
    EXPECT_FALSE(form.PlantConnected());
  }
};

TEST_F(VuskPlantWithADeadGateway, InFrontOfADoorPanel) {
  // Nobody listens at the second gateway's address.
  ASSERT_TRUE(harness.Main().SetData(gateways[1], "External IP", "127.0.0.9"));
  editor.SavePlant();
  ProgramAndExpectNoCommit(gateways[1], cores[1]->gateway.Mac());
  EXPECT_FALSE(cores[1]->gateway.FileTransfer()->HasFile("update/status.log"));
  EXPECT_NE(State(panels[1]), "X");
}

TEST_F(VuskPlantWithADeadGateway, WithNothingBehindIt) {
  TTreeNode* dead = harness.Drop("Norvik", gateways[0]->Parent(), "");
  ASSERT_NE(dead, nullptr);
  ASSERT_TRUE(harness.Main().SetData(dead, "MAC Address", "00:0C:29:AA:BB:03"));
  ASSERT_TRUE(harness.Main().SetData(dead, "External IP", "127.0.0.9"));
  editor.SavePlant();
  harness.Prompter().ClearRecord();
  ProgramAndExpectNoCommit(dead, "00:0C:29:AA:BB:03");
  EXPECT_TRUE(cores[1]->gateway.FileTransfer()->HasFile("update/status.log"));
}

}  // namespace
