// The Pimlo network over a simulated multi-slot bus interface: welcome, node
// scan, explicit, status and connection messages, service pin, device
// messages, slot and device updates, and the network's own life (endpoint,
// enabling, timer), all on virtual time.
#include "corvida/bus/networks/pimlo/PimloNetwork.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FakeDataChannel.h"
#include "QvdTempFolder.h"
#include "corvida/bus/BusError.h"
#include "platform/GuiThread.h"
#include "tests/support/sim/QvdSimulatedInterface.h"

namespace {

using Millis = GuiThreadServices::Millis;

// The program identifier has to have at least eight characters, since exactly eight are copied
// without looking for an end. The last byte tells the nodes apart: 0x11 gives the identifier
// 050000000011.
sim::QvdNode Node(std::uint8_t last, std::uint8_t subnet, std::uint8_t node, const char* programId) {
  sim::QvdNode n;
  n.id = {0x05, 0x00, 0x00, 0x00, 0x00, last};
  std::copy(programId, programId + 8, n.programId.begin());
  n.subnet = subnet;
  n.node = node;
  return n;
}

// A Pimlo network on slot 2 (model 2) of bus interface 1 (model 3), whose
// channel hands every frame to the simulated interface; the interface's
// answers arrive as posted deliveries. Every event becomes a line.
struct Rig {
  // The virtual thread and its scope come first, so they exist before the network is built and are
  // still there when it is destroyed.
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  sim::QvdSimulatedInterface sim{1, 2, 3, 2};
  FakeDataChannel channel;
  std::unique_ptr<TPimloNetwork> network = std::make_unique<TPimloNetwork>();
  std::vector<std::string> events;

  Rig() {
    // The answers are posted and not delivered on the spot, because Deliver would otherwise enter
    // the network again while it is still sending. The closure copies the answer, as the list it
    // comes from is gone by the time the posted work runs.
    channel.onSend = [this](const Bytes& frame) {
      for (const Bytes& answer : sim.Answer(frame)) Gui().Post([this, answer] { channel.Deliver(answer); });
    };
    TPimloNetwork& n = *network;
    n.SetDataChannel(&channel);
    // These numbers describe the same interface and slot as the ones given to the simulation
    // above; change them together.
    n.SetBusInterfaceId(1);
    n.SetBusInterfaceModel(3);
    n.SetSlotId(2);
    n.SetSlotModel(2);
    n.SetEndpointType(TEndpointType::Slot);
    channel.Connect();
    n.OnWelcomeInfo = [this](TNetwork*, const std::string& programId, bool configured, int subnet, int node,
                             int length, const std::string& domain) {
      Add("welcome " + programId + " " + std::to_string(configured) + " " + std::to_string(subnet) + " " +
          std::to_string(node) + " " + std::to_string(length) + " " + domain);
    };
    n.OnNodeFound = [this](TNetwork*, const std::string& programId, const std::string& programIdHex,
                           const std::string& id, int state, int subnet, int node) {
      Add("found " + programId + " " + programIdHex + " " + id + " " + std::to_string(state) + " " +
          std::to_string(subnet) + " " + std::to_string(node));
    };
    n.OnNoMoreNodes = [this](TNetwork*, int count) { Add("nomore " + std::to_string(count)); };
    n.OnExplicitMessage = [this](TNetwork*, const std::string& id, int status, int code, int length,
                                 const std::string& data) {
      Add("explicit " + id + " " + std::to_string(status) + " " + std::to_string(code) + " " +
          std::to_string(length) + " [" + data + "]");
    };
    // The hexadecimal program identifier has no name here and is left out of the line, unlike in
    // the node found event.
    n.OnServicePin = [this](TNetwork*, const std::string& programId, const std::string&,
                            const std::string& id, int state, int subnet, int node, int length,
                            const std::string& domain) {
      Add("pin " + programId + " " + id + " " + std::to_string(state) + " " + std::to_string(subnet) + " " +
          std::to_string(node) + " " + std::to_string(length) + " " + domain);
    };
    n.OnUpdate = [this](TNetwork*, int h0, int h1, int h2, int length, const std::string& message) {
      Add("update " + std::to_string(h0) + " " + std::to_string(h1) + " " + std::to_string(h2) + " " +
          std::to_string(length) + " [" + message + "]");
    };
    n.OnStatus = [this](TNetwork*, const std::string& id, int state, int tx, int timeouts, int full, int lost,
                        int missed, int reset, int version, int errorLog, int model) {
      std::string line = "status " + id;
      // The ten numbers are written in the order of the closure's parameters, so a swapped pair in
      // the network shows up as a different line.
      for (int v : {state, tx, timeouts, full, lost, missed, reset, version, errorLog, model}) {
        line += " " + std::to_string(v);
      }
      Add(line);
    };
    n.OnProgress = [this](TNetwork*, int position, int total) {
      Add("progress " + std::to_string(position) + "/" + std::to_string(total));
    };
    n.OnTransferEvent = [this](TNetwork*, char event) { Add(std::string("transfer ") + event); };
    n.OnSlotEvent = [this](TNetwork*, char event) { Add(std::string("slot ") + event); };
  }
  void Add(const std::string& line) { events.push_back(line); }
  // Moves the virtual clock, so timers and posted answers that fall due within the span run inside
  // this call. Without it no posted answer arrives.
  void Run(int ms) { gui.Advance(Millis(ms)); }
  void Welcome() {
    network->WelcomeInfo();
    Run(100);
  }
};

using PimloNetworkFiles = QvdTempFolder;

TEST(PimloNetworkBus, WelcomeThenAScanFindsEveryNodeAndEnds) {
  Rig rig;
  rig.sim.own.programId = {'S', 'L', 'O', 'T', 'N', 'O', 'D', 'E'};
  rig.sim.own.subnet = 7;
  rig.sim.own.node = 1;
  rig.sim.own.domain = {0x42};
  rig.sim.nodes = {Node(0x11, 3, 4, "DEVICE01"), Node(0x22, 3, 5, "DEVICE02")};
  // The state in an event is not the raw byte of the node: 2 is reported as 0 in this scan, and 6
  // is reported as 2 in the status test below.
  rig.sim.nodes[1].state = 2;

  rig.Welcome();
  ASSERT_EQ(rig.events, (std::vector<std::string>{"welcome SLOTNODE 0 7 1 1 42"}));
  rig.events.clear();

  rig.network->FindNodes();
  // After five seconds both nodes are reported but the end of the scan is not. The end comes
  // within the next fifteen seconds, once no further node has answered, and it carries the number
  // of nodes found.
  rig.Run(5000);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"found DEVICE01 4445564943453031 050000000011 1 3 4",
                                                  "found DEVICE02 4445564943453032 050000000022 0 3 5"}));
  rig.Run(15000);
  ASSERT_EQ(rig.events.size(), 3u);
  EXPECT_EQ(rig.events[2], "nomore 2");
  // Each found node was told to stop answering the scan's queries.
  EXPECT_FALSE(rig.sim.nodes[0].respondsToQuery);
  EXPECT_FALSE(rig.sim.nodes[1].respondsToQuery);
}

TEST(PimloNetworkBus, ExplicitStatusAndConnectionMessagesReachTheirNode) {
  Rig rig;
  rig.sim.nodes = {Node(0x11, 3, 4, "DEVICE01")};
  // The node answers code 0x10 with code 0x30 and two bytes. The event shows the code as 48 and
  // the length as 10, which is six identifier bytes, a status, a code and the two response bytes.
  rig.sim.nodes[0].replies[0x10] = {0x30, {0xCA, 0xFE}};
  rig.sim.nodes[0].state = 6;

  EXPECT_TRUE(rig.network->ExplicitMessage("050000000011", 2, 0x10, "0102", 2));
  rig.Run(100);
  rig.network->GetStatus("050000000011", 0);
  rig.Run(100);
  // This message raises no event, so the list below ends with the status line. The simulation
  // keeps it apart in connections, where 0x44 stands right before the three data bytes.
  EXPECT_TRUE(rig.network->WriteConnection(5, 0x44, 1, "AABBCC", 3));
  rig.Run(100);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"explicit 050000000011 1 48 10 [CAFE]",
                                                  "status 050000000011 2 1 2 3 4 5 20 16 0 2"}));
  // The two are the explicit message and the status query, in the order they were sent.
  ASSERT_EQ(rig.sim.nodes[0].received.size(), 2u);
  EXPECT_EQ(rig.sim.nodes[0].received[0], (std::pair<int, Bytes>{0x10, {0x01, 0x02}}));
  ASSERT_EQ(rig.sim.connections.size(), 1u);
  EXPECT_EQ(rig.sim.connections[0], (Bytes{0x12, 0x13, 0x23, 0x08, 0x05, 0x80, 0x00, 0x31, 0x67, 0x05, 0,
                                           0,    0,    0,    0,    0,    0x80, 0x44, 0xAA, 0xBB, 0xCC}));

  // Texts that cannot be sent.
  EXPECT_THROW(rig.network->ExplicitMessage("0500", 2, 0x10, "", 0), EBusError);
  EXPECT_FALSE(rig.network->ExplicitMessage("050000000011", 2, 0x10, "01", 2));
  EXPECT_THROW(rig.network->InternalDomain(1, 1, 3, "0102"), EBusError);
  EXPECT_FALSE(rig.network->InternalDomain(1, 1, 7, "01020304050607"));
}

TEST(PimloNetworkBus, ServicePinAndDeviceMessagesBecomeEvents) {
  Rig rig;
  sim::QvdNode pressed = Node(0x33, 6, 8, "PRESSED1");
  pressed.domain = {0x42};
  rig.sim.nodes = {pressed};
  rig.network->ServicePinTrap();
  // The message is handed to the channel directly, since a pressed pin is not the answer to a
  // frame that was sent.
  rig.channel.Deliver(rig.sim.ServicePinMessage(pressed));
  rig.Run(100);
  ASSERT_EQ(rig.events, (std::vector<std::string>{"pin PRESSED1 050000000033 1 6 8 1 42"}));

  rig.events.clear();
  EXPECT_TRUE(rig.network->MonitorFlag(1));
  rig.Run(100);
  // Drops whatever the monitor request may have raised, so the next comparison sees the device
  // message alone.
  rig.events.clear();
  rig.channel.Deliver(rig.sim.IncomingMessage(3, 4, 1, {0x9B, 0x01}));
  // Two message bytes come with a length of 23 here, whereas a LON network would report 5 for
  // them. Code that handles updates should take the size from the text and not from this number.
  EXPECT_EQ(rig.events, (std::vector<std::string>{"update 3 4 1 23 [9B01]"}));
  // The switch is not read on this interface.
  rig.channel.sent.clear();
  rig.network->ReadSwitch();
  EXPECT_TRUE(rig.channel.sent.empty());
}

TEST_F(PimloNetworkFiles, ASlotUpdateReadsBackThenWritesTheImage) {
  Rig rig;
  std::string image;
  // Steps of 7 modulo 256 give 100 different byte values, a zero byte among them. A block written
  // to the wrong place, or an image cut at a zero, would therefore show in the comparison.
  for (int i = 0; i < 100; ++i) image += static_cast<char>(i * 7);
  ASSERT_TRUE(rig.network->UpdateSlot(Write("slot.bin", image)));
  rig.Run(100);
  EXPECT_EQ(rig.sim.reads, 21);
  EXPECT_EQ(std::string(rig.sim.memory.begin(), rig.sim.memory.begin() + 100), image);
  // Writing goes in blocks of 32 bytes. The last 4 of the 100 bytes have no progress line of their
  // own; the closing T event follows 96/100.
  std::vector<std::string> tail(rig.events.end() - 4, rig.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"progress 32/100", "progress 64/100", "progress 96/100",
                                            "transfer T"}));
  // While reading back, the position starts from 0x7E00, so the first line is 32286/100. A
  // progress display has to cope with a position larger than the total.
  EXPECT_EQ(rig.events[0], "progress " + std::to_string(0x7E00 + 30) + "/100");

  Rig refused;
  refused.sim.refuseWrites = true;
  ASSERT_TRUE(refused.network->UpdateSlot(Write("slot.bin", image)));
  refused.Run(100);
  // Refused writes are known only after the transfer has begun: UpdateSlot still returns true, and
  // the failure arrives as the event O.
  EXPECT_EQ(refused.events.back(), "transfer O");

  // One byte above the limit is turned down at once, with the reason in LastError and no event to
  // wait for.
  EXPECT_FALSE(refused.network->UpdateSlot(Write("big.bin", std::string(32769, 'x'))));
  EXPECT_NE(refused.network->LastError().find("is larger than 32768 bytes"), std::string::npos);
}

TEST_F(PimloNetworkFiles, ADeviceUpdateWritesEveryRecordAndRestartsTheDevice) {
  Rig rig;
  rig.sim.nodes = {Node(0x11, 3, 4, "DEVICE01")};
  // A record gives a byte count, two address parts and the values, in hexadecimal. The first one
  // places 2 bytes at F0 10, and the second goes on at F0 12 with 1 byte, so the total in the
  // progress lines is 3.
  const std::string text = "02   F0   10 ,1,2\r\n01   F0   12 ,3\r\n";
  ASSERT_TRUE(rig.network->UpdateDevice("050000000011", 1, Write("update.txt", text)));
  rig.Run(10000);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"progress 2/3", "progress 3/3", "transfer P"}));
  std::vector<int> codes;
  for (const auto& [code, data] : rig.sim.nodes[0].received) codes.push_back(code);
  // The order matters: the two records travel as 0x6E, one message each, between the messages that
  // prepare the device and those that finish the update and restart it.
  EXPECT_EQ(codes, (std::vector<int>{0x63, 0x6C, 0x6C, 0x6E, 0x6E, 0x6C, 0x51, 0x53, 0x6F, 0x6C}));
  // Index 3 is the first record: the address F0 10, the count 2 and at the end the values 1 and 2.
  EXPECT_EQ(rig.sim.nodes[0].received[3].second, (Bytes{0x00, 0xF0, 0x10, 0x02, 0x00, 0x01, 0x02}));

  Rig refused;
  refused.sim.nodes = {Node(0x11, 3, 4, "DEVICE01")};
  refused.sim.nodes[0].refuses = {0x6E};
  ASSERT_TRUE(refused.network->UpdateDevice("050000000011", 1, Write("update.txt", text)));
  refused.Run(10000);
  // The first refused record ends the update with N, before a progress line is written.
  EXPECT_EQ(refused.events, (std::vector<std::string>{"transfer N"}));

  // The record announces 2 bytes and gives one. The file is checked before the transfer starts, so
  // the call itself returns false.
  EXPECT_FALSE(refused.network->UpdateDevice("050000000011", 1, Write("bad.txt", "02   F0   10 ,1\r\n")));
  EXPECT_NE(refused.network->LastError().find("Malformed device update file"), std::string::npos);
}

TEST(PimloNetworkLife, EndpointEnablingAndTimer) {
  Rig rig;
  // EXPECT_THROW compares the type alone, so the inner catch checks the text and throws the
  // exception on for the outer check.
  EXPECT_THROW(
      {
        try {
          rig.network->SetEndpointType(TEndpointType::SerialPath);
        } catch (const EBusError& e) {
          EXPECT_STREQ(e.what(), "Internal error: unknow endpoint device");
          throw;
        }
      },
      EBusError);

  // The bus interface answers a welcome by itself after a second.
  rig.network->SetEndpointType(TEndpointType::BusInterface);
  rig.network->WelcomeInfo();
  // Disabled while the welcome is still waiting for its second to pass, so the three seconds below
  // would be long enough for the answer if the driver were still stepping.
  rig.network->SetIsEnabled(false);
  EXPECT_TRUE(rig.channel.IsSuspended());
  const std::uint32_t clock = rig.network->GetClock();
  rig.Run(3000);
  // The clock counts in steps of 10 ms: 3000 ms add 300.
  EXPECT_EQ(rig.network->GetClock(), clock + 300) << "the clock runs on";
  EXPECT_TRUE(rig.events.empty()) << "no driver step while disabled";

  rig.network->SetIsEnabled(true);
  EXPECT_TRUE(rig.channel.IsConnected());
  EXPECT_EQ(rig.network->Driver().State(), kQvdIdle) << "set up afresh";
  // The welcome asked for before the pause was dropped with the old driver state, so it has to be
  // requested again.
  rig.network->WelcomeInfo();
  rig.Run(1000);
  // The program identifier is eight zero bytes, which std::string(8, '\0') keeps. The domain is
  // empty, so the line ends in a space.
  EXPECT_EQ(rig.events, (std::vector<std::string>{"welcome " + std::string(8, '\0') + " 1 0 0 0 "}));

  // A configuration message answered with the first slot code.
  rig.sim = sim::QvdSimulatedInterface::BusInterface(1, 3, 240);
  rig.events.clear();
  EXPECT_TRUE(rig.network->ConfigBus(1, 2, "0A0B", 2));
  rig.Run(100);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"slot a"}));
}

TEST(PimloNetworkLife, AnEventHandlerThatThrowsLeavesTheNetworkWorking) {
  Rig rig;
  rig.network->SetEndpointType(TEndpointType::BusInterface);
  rig.network->OnNoMoreNodes = [](TNetwork*, int) { throw EBusError("handler failed"); };
  rig.network->FindNodes();
  // The event is raised from a timed step and not from a delivery, so no channel stands in between
  // to catch the exception, and it comes out of Run. The network still has to clear its busy mark
  // on the way, which the next two checks confirm.
  EXPECT_THROW(rig.Run(3000), EBusError);
  EXPECT_FALSE(rig.network->GetBusy());
  EXPECT_TRUE(rig.network->OnRx(nullptr, 0)) << "ready for bytes again";
  // Its time steps run again: the bus interface answers a welcome by itself.
  rig.network->WelcomeInfo();
  rig.Run(1100);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"welcome " + std::string(8, '\0') + " 1 0 0 0 "}));
}

}  // namespace
