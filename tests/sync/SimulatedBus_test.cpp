// The simulated adapter as a LON network on a real serial channel sees it:
// its welcome answer and how the network's requests change its own node, the
// node scan, service-pin messages, the switch, explicit messages carried to
// its devices, and device messages forwarded only while the monitor flag is
// set. Later device families build on these answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineQuiet.h"
#include "SimulatedAdapter.h"
#include "SimulatedDevice.h"
#include "corvida/bus/SerialDataChannel.h"
#include "corvida/bus/networks/lon/LonNetwork.h"
#include "platform/GuiThread.h"

namespace {

using Millis = GuiThreadServices::Millis;

class SimulatedBusTest : public testing::Test {
 protected:
  void SetUp() override {
    adapter.AddDevice(first);
    adapter.AddDevice(second);
    first.Subnet = 1;
    first.Node = 8;
    first.DomainLength = 1;
    first.Domain = {0x17};
    // The adapter and the channel's reader answer in real time: virtual time
    // moves on only when the line between them is quiet.
    gui.SetQuietCheck([this] { return sim::SerialLineQuiet(adapter, &channel); });
    ASSERT_TRUE(channel.SetConfiguration(adapter.ChannelConfiguration()));
    ASSERT_TRUE(channel.Connect());
    network.SetDataChannel(&channel);
    network.OnWelcomeInfo = [this](TNetwork*, const std::string& programId, bool configured, int subnet,
                                   int node, int length, const std::string& domain) {
      events.push_back("welcome " + programId + " " + std::to_string(configured) + " " +
                       std::to_string(subnet) + " " + std::to_string(node) + " " + std::to_string(length) +
                       " " + domain);
    };
    network.OnNodeFound = [this](TNetwork*, const std::string& programId, const std::string&,
                                 const std::string& id, int state, int subnet, int node) {
      events.push_back("found " + programId + " " + id + " " + std::to_string(state) + " " +
                       std::to_string(subnet) + " " + std::to_string(node));
    };
    network.OnNoMoreNodes = [this](TNetwork*, int count) {
      events.push_back("end " + std::to_string(count));
    };
    network.OnServicePin = [this](TNetwork*, const std::string& programId, const std::string&,
                                  const std::string& id, int, int subnet, int node, int length,
                                  const std::string& domain) {
      events.push_back("pin " + programId + " " + id + " " + std::to_string(subnet) + " " +
                       std::to_string(node) + " " + std::to_string(length) + " " + domain);
    };
    network.OnSwitch = [this](TNetwork*, int value) { events.push_back("switch " + std::to_string(value)); };
    network.OnExplicitMessage = [this](TNetwork*, const std::string& source, int status, int code, int,
                                       const std::string& data) {
      events.push_back("explicit " + source + " " + std::to_string(status) + " " + std::to_string(code) +
                       " " + data);
    };
    network.OnUpdate = [this](TNetwork*, int, int, int, int, const std::string& hex) {
      events.push_back("update " + hex.substr(0, 14));
    };
  }

  void TearDown() override { gui.SetQuietCheck(nullptr); }

  // Pumps until `count` events came.
  bool AwaitEvents(std::size_t count) {
    return gui.WaitUntil([&] { return events.size() >= count; }, Millis(5000));
  }

  // Lets `duration` of virtual time pass (nothing is expected to arrive).
  void AwaitQuiet(Millis duration) { gui.Sleep(duration); }

  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  sim::SimulatedAdapter adapter;
  sim::SimulatedDevice first{"0A0000000001", "VELMAR01"};
  sim::SimulatedDevice second{"0A0000000002", "TOBRIN02"};
  TSerialDataChannel channel;
  TLonNetwork network;
  std::vector<std::string> events;
};

TEST_F(SimulatedBusTest, WelcomeReportsTheOwnNodeThatTheNetworkSets) {
  network.WelcomeInfo();
  ASSERT_TRUE(AwaitEvents(1));
  EXPECT_EQ(events[0], "welcome ADAPTER1 0 0 0 0 ");
  EXPECT_TRUE(network.InternalDomain(1, 126, 1, "17"));
  EXPECT_TRUE(network.MonitorFlag(1));
  EXPECT_TRUE(network.BindMulticast("000000000000", 30, 0, 5, 1, 1));
  network.WelcomeInfo();
  ASSERT_TRUE(AwaitEvents(2));
  EXPECT_EQ(events[1], "welcome ADAPTER1 1 1 126 1 17");
  EXPECT_EQ(adapter.Own.Group, 5);
  EXPECT_EQ(adapter.CountRequests('d'), 1u);
}

TEST_F(SimulatedBusTest, NodeScanFindsTheDevicesThatAnswer) {
  sim::SimulatedDevice silent{"0A0000000003", "SILENT03"};
  silent.Silent = true;
  adapter.AddDevice(silent);
  network.FindNodes();
  ASSERT_TRUE(AwaitEvents(3));
  EXPECT_EQ(events, (std::vector<std::string>{"found VELMAR01 0A0000000001 4 1 8",
                                              "found TOBRIN02 0A0000000002 4 0 0", "end 2"}));
}

TEST_F(SimulatedBusTest, ServicePinIsReportedOnceArmed) {
  EXPECT_FALSE(adapter.PressServicePin(first));
  adapter.SwitchValue = 9;
  network.ServicePinTrap();
  network.ReadSwitch();  // answered after the trap: the trap has been handled by then
  ASSERT_TRUE(AwaitEvents(1));
  EXPECT_EQ(events[0], "switch 9");
  EXPECT_TRUE(adapter.PressServicePin(first));
  ASSERT_TRUE(AwaitEvents(2));
  EXPECT_EQ(events[1], "pin VELMAR01 0A0000000001 1 8 1 17");
}

TEST_F(SimulatedBusTest, ExplicitMessagesReachTheirDevice) {
  EXPECT_TRUE(network.ExplicitMessage("0A0000000001", 1, 0x6A, "00", 1));
  EXPECT_TRUE(network.ExplicitMessage("0A00000000FF", 1, 0x6A, "00", 1));
  first.FailingRequests = {0x66};
  EXPECT_TRUE(network.ExplicitMessage("0A0000000001", 1, 0x66, "008000614003", 6));
  ASSERT_TRUE(AwaitEvents(3));
  EXPECT_EQ(events[0], "explicit 0A0000000001 1 42 170000000000018801000000000000");
  EXPECT_EQ(events[1], "explicit 0A00000000FF 0 0 ");  // nobody there
  EXPECT_EQ(events[2], "explicit 0A0000000001 1 6 ");  // the failure code
}

TEST_F(SimulatedBusTest, DeviceMessagesAreForwardedWhileTheMonitorFlagIsSet) {
  const std::string request = "800A0000000001" + std::string(48, '0');  // description request
  EXPECT_TRUE(network.WriteConnection(1, 0, 1, request, 31));
  ASSERT_TRUE(AwaitEvents(1));
  EXPECT_EQ(events[0], "update 820A0000000001");
  EXPECT_EQ(first.Received.size(), 1u);
  EXPECT_TRUE(second.Received.empty());  // addressed to the first only

  EXPECT_TRUE(network.MonitorFlag(0));
  EXPECT_TRUE(network.WriteConnection(1, 0, 1, request, 31));
  AwaitQuiet(Millis(200));
  EXPECT_EQ(first.Received.size(), 2u);
  EXPECT_EQ(events.size(), 1u);

  // A message without a target reaches every device.
  EXPECT_TRUE(network.WriteConnection(1, 0, 1, "FF" + std::string(60, '0'), 31));
  AwaitQuiet(Millis(200));
  EXPECT_EQ(first.ResetCount, 1);
  EXPECT_EQ(second.ResetCount, 1);
}

}  // namespace
