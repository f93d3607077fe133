// The LON network over a fake channel: the adapter bytes of each operation,
// the events raised by replies, the repeat request, value checks, and the
// isolation and robustness of parsing.
#include "corvida/bus/networks/lon/LonNetwork.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeDataChannel.h"
#include "corvida/bus/networks/lon/TarvosNetwork.h"
#include "platform/DebugOutput.h"

namespace {

// A network on a connected fake channel, with every event written as a line
// into `events`.
template <class Network>
struct Rig {
  // The channel is declared before the network, so it is destroyed after the network that was
  // given its address.
  FakeDataChannel channel;
  std::unique_ptr<Network> network = std::make_unique<Network>();
  std::vector<std::string> events;

  // The closures hold the address of this Rig, so a Rig has to stay where it was built. The two
  // networks tested here have the same events, which is why one template serves both.
  Rig() {
    network->SetDataChannel(&channel);
    channel.Connect();
    Network& n = *network;
    n.OnNoMoreNodes = [this](TNetwork*, int count) { Add("nomore " + std::to_string(count)); };
    n.OnWelcomeInfo = [this](TNetwork*, const std::string& programId, bool configured, int subnet, int node,
                             int domainLength, const std::string& domainHex) {
      Add("welcome " + programId + " " + std::to_string(configured) + " " + std::to_string(subnet) + " " +
          std::to_string(node) + " " + std::to_string(domainLength) + " " + domainHex);
    };
    // The length reported here counts the data bytes of the reply frame and not just the response:
    // six identifier bytes, a status, a code and two response bytes give 10.
    n.OnExplicitMessage = [this](TNetwork*, const std::string& source, int status, int code, int length,
                                 const std::string& data) {
      Add("explicit " + source + " " + std::to_string(status) + " " + std::to_string(code) + " " +
          std::to_string(length) + " [" + data + "]");
    };
    n.OnNodeFound = [this](TNetwork*, const std::string& programId, const std::string& programIdHex,
                           const std::string& neuronIdHex, int state, int subnet, int node) {
      Add("found " + programId + " " + programIdHex + " " + neuronIdHex + " " + std::to_string(state) + " " +
          std::to_string(subnet) + " " + std::to_string(node));
    };
    n.OnServicePin = [this](TNetwork*, const std::string& programId, const std::string& programIdHex,
                            const std::string& neuronIdHex, int state, int subnet, int node, int domainLength,
                            const std::string& domainHex) {
      Add("pin " + programId + " " + programIdHex + " " + neuronIdHex + " " + std::to_string(state) + " " +
          std::to_string(subnet) + " " + std::to_string(node) + " " + std::to_string(domainLength) + " " +
          domainHex);
    };
    n.OnSwitch = [this](TNetwork*, int value) { Add("switch " + std::to_string(value)); };
    // The length includes the three header bytes, so a message of two bytes is reported with 5.
    n.OnUpdate = [this](TNetwork*, int h0, int h1, int h2, int length, const std::string& message) {
      Add("update " + std::to_string(h0) + " " + std::to_string(h1) + " " + std::to_string(h2) + " " +
          std::to_string(length) + " [" + message + "]");
    };
  }
  void Add(const std::string& line) { events.push_back(line); }
};

// Eight bytes that read as PROGRAM1 in text events and as 50524F4752414D31 in hexadecimal ones.
Bytes ProgramId() { return {'P', 'R', 'O', 'G', 'R', 'A', 'M', '1'}; }

TEST(LonNetworkRequests, OperationsWriteTheExactAdapterBytes) {
  std::string message62;
  Bytes messageBytes;
  // The 31 bytes run from 0x80 to 0x9E and so take in 0x82 and 0x83, the two bytes that frame a
  // message. The text and the byte list are built from the same value, so the expected frame
  // cannot drift away from the argument.
  for (int i = 0; i < 31; ++i) {
    static const char* digits = "0123456789ABCDEF";
    std::uint8_t b = static_cast<std::uint8_t>(0x80 + i);
    message62 += digits[b >> 4];
    message62 += digits[b & 15];
    messageBytes.push_back(b);
  }
  struct Case {
    const char* name;
    std::function<bool(TLonNetwork&)> call;
    // A frame is 0x82, the command, the data length, the data, 0x83 and a checksum. The checksum
    // is the low byte of the sum of command, length and data: for WelcomeInfo 0x75 + 0x01 + 0x02 =
    // 0x78, and for ExplicitMessage the sum 0x197 leaves 0x97.
    Bytes expected;
    TLonRequestKind kind;
  };
  // The void operations are wrapped to return true so that one loop can check them all. In the
  // empty domain case the length 0 decides: the text "0" is not looked at as hexadecimal, and no
  // domain byte goes out.
  const std::vector<Case> cases = {
      {"FindNodes",
       [](TLonNetwork& n) {
         n.FindNodes();
         return true;
       },
       {0x82, 0x66, 0x00, 0x83, 0x66},
       TLonRequestKind::FindNodes},
      {"WelcomeInfo",
       [](TLonNetwork& n) {
         // WelcomeInfo and MonitorFlag(1) share the command 0x75 and differ in their data byte, 2
         // against 1, so the request kind is checked next to the bytes.
         n.WelcomeInfo();
         return true;
       },
       {0x82, 0x75, 0x01, 0x02, 0x83, 0x78},
       TLonRequestKind::WelcomeInfo},
      {"ServicePinTrap",
       [](TLonNetwork& n) {
         n.ServicePinTrap();
         return true;
       },
       {0x82, 0x6B, 0x00, 0x83, 0x6B},
       TLonRequestKind::ServicePinTrap},
      {"ReadSwitch",
       [](TLonNetwork& n) {
         n.ReadSwitch();
         return true;
       },
       {0x82, 0x74, 0x00, 0x83, 0x74},
       TLonRequestKind::ReadSwitch},
      {"MonitorFlag",
       [](TLonNetwork& n) { return n.MonitorFlag(1); },
       {0x82, 0x75, 0x01, 0x01, 0x83, 0x77},
       TLonRequestKind::MonitorFlag},
      {"WriteConnection with 31 bytes",
       [&](TLonNetwork& n) { return n.WriteConnection(1, 0, 1, message62, 31); },
       Frame(0x63, Concat({{0x01, 0x00, 0x01}, messageBytes})), TLonRequestKind::WriteConnection},
      {"ExplicitMessage",
       [](TLonNetwork& n) { return n.ExplicitMessage("0102030405ab", 1, 0x6C, "02", 1); },
       {0x82, 0x65, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0xAB, 0x01, 0x6C, 0x02, 0x83, 0x97},
       TLonRequestKind::ExplicitMessage},
      {"InternalDomain",
       [](TLonNetwork& n) { return n.InternalDomain(1, 2, 1, "33"); },
       {0x82, 0x64, 0x04, 0x01, 0x02, 0x01, 0x33, 0x83, 0x9F},
       TLonRequestKind::InternalDomain},
      {"InternalDomain with empty domain",
       [](TLonNetwork& n) { return n.InternalDomain(5, 7, 0, "0"); },
       {0x82, 0x64, 0x03, 0x05, 0x07, 0x00, 0x83, 0x73},
       TLonRequestKind::InternalDomain},
      {"BindMulticast",
       [](TLonNetwork& n) { return n.BindMulticast("000000000000", 30, 0, 5, 1, 1); },
       {0x82, 0x78, 0x0B, 0, 0, 0, 0, 0, 0, 0x1E, 0x00, 0x05, 0x01, 0x01, 0x83, 0xA8},
       TLonRequestKind::BindMulticast},
  };
  for (const auto& c : cases) {
    // A new network for each case keeps the last request of one operation from passing as that of
    // the next.
    Rig<TLonNetwork> rig;
    EXPECT_TRUE(c.call(*rig.network)) << c.name;
    // This has to be an ASSERT, because the next check reads sent[0], which does not exist when
    // nothing was sent.
    ASSERT_EQ(rig.channel.sent.size(), 1u) << c.name;
    EXPECT_EQ(rig.channel.sent[0], c.expected) << c.name;
    EXPECT_EQ(rig.network->LastRequestKind(), c.kind) << c.name;
  }
}

// Bad input ends in one of three ways, and callers have to tell them apart: an exception with the
// last request kept, false with the last request kept, or false with the last request replaced.
TEST(LonNetworkRequests, BadValuesFailAndSendNothing) {
  // Identifier and domain texts that do not write the bytes the message needs
  // throw, and leave the last request as it was.
  const std::vector<std::pair<const char*, std::function<bool(TLonNetwork&)>>> throwing = {
      {"11-digit identifier",
       [](TLonNetwork& n) { return n.ExplicitMessage("01020304050", 1, 0x6C, "", 0); }},
      {"13-digit identifier",
       [](TLonNetwork& n) { return n.ExplicitMessage("0102030405061", 1, 0x6C, "", 0); }},
      {"identifier not hexadecimal",
       [](TLonNetwork& n) { return n.ExplicitMessage("01020304050G", 1, 1, "", 0); }},
      {"bind identifier too short", [](TLonNetwork& n) { return n.BindMulticast("00", 30, 0, 5, 1, 1); }},
      {"domain text too short", [](TLonNetwork& n) { return n.InternalDomain(1, 2, 3, "0102"); }},
      {"domain text not hexadecimal", [](TLonNetwork& n) { return n.InternalDomain(1, 2, 1, "x1"); }},
  };
  for (const auto& [name, call] : throwing) {
    Rig<TLonNetwork> rig;
    // FindNodes puts a known request in place first. Clearing the channel afterwards means that a
    // byte found later can come only from the refused call.
    rig.network->FindNodes();
    rig.channel.sent.clear();
    EXPECT_THROW(call(*rig.network), EBusError) << name;
    EXPECT_TRUE(rig.channel.sent.empty()) << name;
    EXPECT_EQ(rig.network->LastRequestKind(), TLonRequestKind::FindNodes) << name;
  }

  // Data texts that are not hexadecimal bytes, or counts they do not hold,
  // fail without any effect.
  const std::vector<std::pair<const char*, std::function<bool(TLonNetwork&)>>> refusedUnchanged = {
      {"data not hexadecimal", [](TLonNetwork& n) { return n.WriteConnection(1, 0, 1, "0G", 1); }},
      {"odd number of digits", [](TLonNetwork& n) { return n.WriteConnection(1, 0, 1, "012", 1); }},
      {"count beyond the text", [](TLonNetwork& n) { return n.WriteConnection(1, 0, 1, "01", 2); }},
      {"negative count", [](TLonNetwork& n) { return n.ExplicitMessage("010203040506", 1, 1, "01", -1); }},
      {"domain length 7", [](TLonNetwork& n) { return n.InternalDomain(1, 2, 7, "01020304050607"); }},
  };
  for (const auto& [name, call] : refusedUnchanged) {
    Rig<TLonNetwork> rig;
    rig.network->FindNodes();
    rig.channel.sent.clear();
    // The text is checked before the request is recorded. If that order were turned round, a later
    // repeat request would work from a message that was refused.
    EXPECT_FALSE(call(*rig.network)) << name;
    EXPECT_TRUE(rig.channel.sent.empty()) << name;
    EXPECT_EQ(rig.network->LastRequestKind(), TLonRequestKind::FindNodes) << name;
  }

  // Out-of-range numbers are refused by the frame but still become the last
  // request.
  Rig<TLonNetwork> rig;
  // The zero in second place is what gets refused here: the earlier case with 5, 7 and a domain
  // length of 0 was sent.
  EXPECT_FALSE(rig.network->InternalDomain(1, 0, 0, ""));
  EXPECT_EQ(rig.network->LastRequestKind(), TLonRequestKind::InternalDomain);
  // 64 digits are 32 bytes, one more than the 31 that the exact bytes test sends with success.
  EXPECT_FALSE(rig.network->WriteConnection(1, 0, 1, std::string(64, '0'), 32));
  EXPECT_EQ(rig.network->LastRequestKind(), TLonRequestKind::WriteConnection);
  EXPECT_TRUE(rig.channel.sent.empty());
}

TEST(LonNetworkRequests, NothingIsSentWhileDisabledOrDisconnected) {
  Rig<TLonNetwork> rig;
  rig.network->SetIsEnabled(false);
  EXPECT_FALSE(rig.network->MonitorFlag(1));
  // Enabling again before the disconnect leaves the channel as the one cause of the second
  // failure.
  rig.network->SetIsEnabled(true);
  rig.channel.Disconnect();
  EXPECT_FALSE(rig.network->MonitorFlag(1));
  EXPECT_TRUE(rig.channel.sent.empty());
  rig.channel.Connect();
  EXPECT_TRUE(rig.network->MonitorFlag(1));
  // One frame, not three: the calls refused earlier were not queued for the time when the channel
  // comes back.
  EXPECT_EQ(rig.channel.sent.size(), 1u);

  // A network without a channel answers false as well, so callers need not check for one first.
  TLonNetwork unattached;
  EXPECT_FALSE(unattached.MonitorFlag(1));
}

TEST(LonNetworkReplies, RepliesRaiseTheirEvents) {
  const Bytes id = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  struct Case {
    const char* name;
    Bytes bytes;
    std::string event;
  };
  // Worked values: 0x5A is reported as 90 and 0x2C as 44. The service pin reply carries 9 and then
  // 8, and its event gives subnet 8 and node 9, while the node found reply has the subnet first. A
  // status of 0 comes without a code byte, and the code is then reported as 0.
  const std::vector<Case> cases = {
      {"scan finished", Frame('!', {7}), "nomore 7"},
      {"welcome", Frame('#', Concat({ProgramId(), {1, 12, 34, 3, 0xAA, 0xBB, 0xCC}})),
       "welcome PROGRAM1 1 12 34 3 AABBCC"},
      {"welcome, not configured, no domain", Frame('#', Concat({ProgramId(), {0, 1, 2, 0}})),
       "welcome PROGRAM1 0 1 2 0 "},
      {"explicit, status 0", Frame('e', Concat({id, {0}})), "explicit 010203040506 0 0 7 []"},
      {"explicit with response", Frame('e', Concat({id, {1, 0x2C, 0xDE, 0xAD}})),
       "explicit 010203040506 1 44 10 [DEAD]"},
      {"node found", Frame('f', Concat({ProgramId(), id, {4, 5, 6}})),
       "found PROGRAM1 50524F4752414D31 010203040506 4 5 6"},
      {"service pin: node before subnet", Frame('k', Concat({ProgramId(), id, {4, 9, 8, 1, 0x1B}})),
       "pin PROGRAM1 50524F4752414D31 010203040506 4 8 9 1 1B"},
      {"switch", Frame('t', {0x5A}), "switch 90"},
      {"device message", Frame('u', {1, 2, 3, 0x10, 0x82}), "update 1 2 3 5 [1082]"},
      {"empty device message", Frame('u', {1, 2, 3}), "update 1 2 3 3 []"},
  };
  for (const auto& c : cases) {
    Rig<TLonNetwork> rig;
    // Deliver runs the parser before it returns, so the events can be checked at once.
    rig.channel.Deliver(c.bytes);
    ASSERT_EQ(rig.events.size(), 1u) << c.name;
    EXPECT_EQ(rig.events[0], c.event) << c.name;
  }
}

TEST(LonNetworkReplies, UnsetClosuresAreSkipped) {
  FakeDataChannel channel;
  TLonNetwork network;
  network.SetDataChannel(&channel);
  channel.Connect();
  // Calling an empty std::function would throw, and the channel would then answer false. True here
  // shows that each closure is tested before its call. A reply nobody listens to is still a good
  // frame and is not counted as dropped.
  EXPECT_TRUE(channel.Deliver(Concat({Frame('!', {1}), Frame('u', {1, 2, 3}), Frame('t', {1})})));
  EXPECT_EQ(network.DroppedFrameCount(), 0u);
}

TEST(LonNetworkReplies, AFrameSplitAtEveryBytePositionGivesTheSameEvents) {
  // The data holds 0x1B, 0x82 and 0x83, the bytes with a meaning of their own in the framing, so
  // some of the cuts fall between an escape and the byte it protects.
  const Bytes stream = Concat({Frame('u', {0x1B, 0x82, 0x83, 0x1B, 0x82}, 0x05), Frame('!', {0x83})});
  // The bounds 0 and stream.size() are both included, which makes one of the two deliveries empty
  // and shows that an empty delivery does not disturb the parser.
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    Rig<TLonNetwork> rig;
    rig.channel.Deliver(Bytes(stream.begin(), stream.begin() + static_cast<long>(split)));
    rig.channel.Deliver(Bytes(stream.begin() + static_cast<long>(split), stream.end()));
    ASSERT_EQ(rig.events, (std::vector<std::string>{"update 27 130 131 5 [1B82]", "nomore 131"}))
        << "split at " << split;
    EXPECT_EQ(rig.network->DroppedFrameCount(), 0u);
  }
}

TEST(LonNetworkReplies, InterleavedBytesOfTwoNetworksNeverMix) {
  Rig<TLonNetwork> a;
  Rig<TLonNetwork> b;
  const Bytes forA = Frame('u', {1, 2, 3, 0xA1});
  const Bytes forB = Frame('t', {0x42});
  // The bytes alternate between the two networks, so both are in the middle of a frame at the same
  // time. Parser state shared between objects would mix 0xA1 and 0x42 into one message. The size
  // checks are there because the frames differ in length.
  for (std::size_t i = 0; i < std::max(forA.size(), forB.size()); ++i) {
    if (i < forA.size()) a.channel.Deliver({forA[i]});
    if (i < forB.size()) b.channel.Deliver({forB[i]});
  }
  EXPECT_EQ(a.events, (std::vector<std::string>{"update 1 2 3 4 [A1]"}));
  EXPECT_EQ(b.events, (std::vector<std::string>{"switch 66"}));
}

TEST(LonNetworkReplies, ANewChannelStartsClean) {
  Rig<TLonNetwork> rig;
  // The bytes announce five data bytes, give one and stop after an escape. If that state outlived
  // the change of channel, the 0x82 that opens the next frame would be taken as escaped data and
  // the switch event would be lost.
  rig.channel.Deliver({0x82, 0x75, 0x05, 0x01, 0x1B});  // cut inside an escape
  FakeDataChannel other;
  other.Connect();
  rig.network->SetDataChannel(&other);
  other.Deliver(Frame('t', {1}));
  EXPECT_EQ(rig.events, (std::vector<std::string>{"switch 1"}));
  // The old channel no longer reaches the network.
  rig.channel.Deliver(Frame('t', {2}));
  EXPECT_EQ(rig.events.size(), 1u);
}

TEST(LonNetworkRepeat, RepeatRequestResendsThisNetworksOwnLastRequest) {
  Rig<TLonNetwork> a;
  Rig<TLonNetwork> b;
  a.channel.Deliver(Frame('?', {}));
  EXPECT_TRUE(a.channel.sent.empty());  // nothing requested yet

  ASSERT_TRUE(a.network->MonitorFlag(1));
  // A network keeps one last request, so this one takes the place of MonitorFlag and is what the
  // '?' below brings back.
  ASSERT_TRUE(a.network->WriteConnection(1, 0, 1, "0A0B", 2));
  b.network->FindNodes();  // the last request anywhere, but not a's
  a.channel.sent.clear();
  a.channel.Deliver(Frame('?', {}));
  ASSERT_EQ(a.channel.sent.size(), 1u);
  EXPECT_EQ(a.channel.sent[0], Frame(0x63, {1, 0, 1, 0x0A, 0x0B}));
  // Resending does not use up the request: two more '?' in one delivery add two frames to the one
  // already sent, which makes three.
  a.channel.Deliver(Concat({Frame('?', {}), Frame('?', {})}));
  EXPECT_EQ(a.channel.sent.size(), 3u);  // once per '?'
  EXPECT_TRUE(a.events.empty());
}

// The first delivery ends in the middle of the second frame, and the rest of that frame arrives
// while the first event is still running. Parsed on the spot, the rest would come ahead of its own
// beginning, so the network has to keep it until the current bytes are done.
TEST(LonNetworkRobustness, BytesDeliveredDuringAnEventAreParsedAfterTheCurrentOnes) {
  Rig<TLonNetwork> rig;
  const Bytes first = Frame('u', {1, 1, 1});
  const Bytes second = Frame('u', {2, 2, 2});
  const Bytes third = Frame('u', {3, 3, 3});
  const std::size_t half = second.size() / 2;
  bool nested = false;
  // The recording closure is copied before OnUpdate is replaced, so the new closure can still
  // write its event lines through it.
  auto record = rig.network->OnUpdate;
  rig.network->OnUpdate = [&](TNetwork* sender, int h0, int h1, int h2, int length, const std::string& hex) {
    record(sender, h0, h1, h2, length, hex);
    // Without the flag, the updates raised by the nested bytes would deliver those bytes again.
    if (!nested) {
      nested = true;
      EXPECT_FALSE(rig.network->OnRx(nullptr, 0));  // busy: not ready for more
      rig.channel.Deliver(Concat({Bytes(second.begin() + static_cast<long>(half), second.end()), third}));
    }
  };
  rig.channel.Deliver(Concat({first, Bytes(second.begin(), second.begin() + static_cast<long>(half))}));
  EXPECT_EQ(rig.events,
            (std::vector<std::string>{"update 1 1 1 3 []", "update 2 2 2 3 []", "update 3 3 3 3 []"}));
  // The same empty call answered false inside the event, so the busy state ends once the waiting
  // bytes are parsed.
  EXPECT_TRUE(rig.network->OnRx(nullptr, 0));
}

TEST(LonNetworkRobustness, TheOwnerMayDestroyTheNetworkInsideAnEvent) {
  Rig<TLonNetwork> rig;
  int updates = 0;
  // The count goes up before the reset, because the closure itself lives in the OnUpdate member
  // that the reset destroys.
  rig.network->OnUpdate = [&](TNetwork*, int, int, int, int, const std::string&) {
    ++updates;
    rig.network.reset();
  };
  // Both frames are in one delivery, so the parsing loop still has bytes left when its network
  // disappears. It has to notice this before it touches a member again; a count of 1 shows that
  // the second frame was given up.
  rig.channel.Deliver(Concat({Frame('u', {1, 2, 3}), Frame('u', {4, 5, 6})}));
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(rig.channel.Deliver(Frame('u', {1, 2, 3})));  // the left-over handler is inert
  EXPECT_EQ(updates, 1);
}

TEST(LonNetworkRobustness, BytesOfTheOldChannelStopWhenAnEventMovesTheNetwork) {
  Rig<TLonNetwork> rig;
  FakeDataChannel other;
  other.Connect();
  // This replaces the recording closure, so no "nomore" line appears in the expected events.
  rig.network->OnNoMoreNodes = [&](TNetwork*, int) { rig.network->SetDataChannel(&other); };
  // The switch frame with value 1 follows in the same delivery but belongs to the channel the
  // network has just left. It is discarded, and the switch value 2 from the new channel is the one
  // that counts.
  rig.channel.Deliver(Concat({Frame('!', {1}), Frame('t', {1})}));
  other.Deliver(Frame('t', {2}));
  EXPECT_EQ(rig.events, (std::vector<std::string>{"switch 2"}));
}

TEST(LonNetworkRobustness, AThrowingEventHandlerLeavesTheNetworkReady) {
  Rig<TLonNetwork> rig;
  rig.network->OnSwitch = [](TNetwork*, int) { throw EBusError("handler failed"); };
  // The fake channel turns an exception from its receive handler into false. The next check makes
  // sure that the busy mark was cleared on the way out; left set, it would refuse further bytes
  // for good.
  EXPECT_FALSE(rig.channel.Deliver(Frame('t', {1})));
  EXPECT_TRUE(rig.network->OnRx(nullptr, 0));
  // The channel dropped the handler that threw; the network parses bytes
  // handed to it directly.
  rig.network->OnSwitch = [&](TNetwork*, int value) { rig.Add("switch " + std::to_string(value)); };
  Bytes frame = Frame('t', {2});
  rig.network->OnRx(frame.data(), static_cast<int>(frame.size()));
  EXPECT_EQ(rig.events, (std::vector<std::string>{"switch 2"}));
}

// Collects the two reports side by side: the readable debug lines and the raw bytes given to the
// session trace. They follow different rules about what is hidden, so the tests compare them
// separately.
class TrafficReport : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([this](const std::string& line) { lines.push_back(line); });
    SetSessionTraceRecorder([this](std::uint8_t direction, const std::string& bytes) {
      records.push_back(std::string(direction ? "read " : "write ") + LowerHexOf(bytes));
    });
  }
  // The hooks are global and their closures hold the address of this fixture, so they have to be
  // taken out before it is destroyed, or the next traffic would write into a dead object.
  void TearDown() override {
    SetSessionTraceRecorder(nullptr);
    SetDebugOutputSink(nullptr);
    SetDebugOutputEnabled(false);
  }
  // Written out here instead of calling LowerHex, so that an error there cannot cancel itself out.
  // The loop variable is unsigned because a signed char of 0x82 would give a negative index.
  static std::string LowerHexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
      text += digits[c >> 4];
      text += digits[c & 15];
    }
    return text;
  }
  std::vector<std::string> lines;
  std::vector<std::string> records;
};

TEST_F(TrafficReport, LonNetworkTracesWritesAndArrivals) {
  Rig<TLonNetwork> rig;
  rig.network->FindNodes();
  // Noise before a reply belongs to that reply's record.
  rig.channel.Deliver(Concat({{0x00, 0x41}, Frame('t', {0x31})}));
  // A write gives one record, and an arrival gives one record with all bytes since the last frame:
  // the two noise bytes and the six of the switch frame make the 8 in the debug line.
  EXPECT_EQ(records, (std::vector<std::string>{"write 8266008366", "read 00418274013183a6"}));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "TLonNetwrk starting to send 5 bytes",
                       "TLonNework::DoTx: 5 bytes, write: 8266008366",
                       "TLonNetwrk arrived 8 bytes, read: 00418274013183a6(.A.t.1..)",
                   }));
}

TEST_F(TrafficReport, FramesSentInACodeScopeAreMaskedInTheDebugOutputOnly) {
  Rig<TLonNetwork> rig;
  // A memory data message to 0A1B2C3D4E5F (its 0x1B goes out escaped)
  // carrying the code 4711.
  const std::string message = "960A1B2C3D4E5F0434373131";
  {
    // The scope object works through its lifetime: masking ends with the closing brace, and the
    // same call made after it shows its bytes in full.
    TCodeFrameScope codes;
    rig.network->WriteConnection(1, 0, 1, message, 12);
  }
  rig.network->WriteConnection(1, 0, 1, message, 12);
  const std::string plain = "82630f010001960a1b1b2c3d4e5f04343731318316";
  // Each write gives two lines, a start line and the line with the bytes, so the two messages are
  // at index 1 and 3. The 21 bytes are 15 data bytes, one escape and five of framing.
  ASSERT_EQ(lines.size(), 4u);
  // Header and target stay readable; count, code and checksum do not.
  EXPECT_EQ(lines[1], "TLonNework::DoTx: 21 bytes, write: 82630f010001960a1b1b2c3d4e5fxxxxxxxxxx83xx");
  EXPECT_EQ(lines[3], "TLonNework::DoTx: 21 bytes, write: " + plain);
  // The session trace keeps every byte.
  EXPECT_EQ(records, (std::vector<std::string>{"write " + plain, "write " + plain}));
}

// No code scope is open here. The fourth data byte, 0x9B, is enough to hold the bytes back, and
// changing that single byte to 0x9C brings them into the line again.
TEST_F(TrafficReport, ATelephoneConfigurationStatusArrivesWithoutItsBytesInTheDebugOutput) {
  Rig<TLonNetwork> rig;
  // Header, code 0x9B, source, a byte, three texts, the password "SECRET123".
  Bytes status = {1, 2, 0, 0x9B, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 1, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I',
                  'S', 'E', 'C', 'R', 'E', 'T', '1', '2', '3', 2, 3};
  rig.channel.Deliver(Frame('u', status));
  ASSERT_EQ(lines.size(), 1u);
  // The 37 bytes are 31 data bytes, five of framing and one escape in front of the 0x1B.
  EXPECT_EQ(lines[0], "TLonNetwrk arrived 37 bytes: a telephone configuration status, not shown");
  // Other device messages show their bytes.
  status[3] = 0x9C;
  rig.channel.Deliver(Frame('u', status));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("SECRET123"), std::string::npos);
}

TEST_F(TrafficReport, DeviceMessagesArrivingInACodeScopeShowOnlyTheirCode) {
  Rig<TLonNetwork> rig;
  // Header, a memory data message (0x94) from 0A1B2C3D4E5F with 4 bytes:
  // the code "4711" being read back.
  const Bytes data = {1, 2, 0, 0x94, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 4, '4', '7', '1', '1'};
  {
    TCodeFrameScope codes;
    // Inside the scope a device message is reduced to its length and its fourth data byte, here
    // 94, whatever else it holds.
    rig.channel.Deliver(Frame('u', data));
  }
  rig.channel.Deliver(Frame('u', data));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TLonNetwrk arrived 21 bytes: device message 94 while codes travel, not shown");
  // Out of the scope the bytes show again; the session trace has them both times.
  EXPECT_NE(lines[1].find("34373131"), std::string::npos);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].find("34373131"), std::string::npos);
}

// The last argument counts unescaped bytes after the opening 0x82. With 3, the command, the length
// and the first data byte stay readable, and that data byte takes two places because of its
// escape. With 99 all the data shows, but the checksum is still masked.
TEST(MaskedFrameText, AnEscapeGoesWithTheByteItEscapes) {
  // 'c', length 2, data 1B 82 (both escaped), checksum 02.
  const Bytes frame = {0x82, 0x63, 0x02, 0x1B, 0x1B, 0x1B, 0x82, 0x83, 0x02};
  EXPECT_EQ(MaskedFrameText(frame.data(), frame.size(), 3), "8263021b1bxxxx83xx");
  EXPECT_EQ(MaskedFrameText(frame.data(), frame.size(), 99), "8263021b1b1b8283xx");
}

// The sink and the recorder are installed as in the other tests, so the empty lists mean that this
// network writes no report. The '?' still brings the welcome request back, which makes two equal
// frames.
TEST_F(TrafficReport, TarvosNetworkBehavesAlikeButReportsNothing) {
  Rig<TTarvosNetwork> rig;
  rig.network->WelcomeInfo();
  rig.channel.Deliver(Concat({Frame('?', {}), Frame('t', {1})}));
  EXPECT_EQ(rig.channel.sent.size(), 2u);
  EXPECT_EQ(rig.channel.sent[1], rig.channel.sent[0]);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"switch 1"}));
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(lines.empty());
}

}  // namespace
