// The TCP/IP data channel against a loopback peer: its configuration text,
// refused and repeated connections, frames reaching a LON network however
// TCP splits them, receivers that refuse, suspension, and peers that close
// or reset the connection.
#include "corvida/bus/TcpIpDataChannel.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "ChannelRig.h"
#include "corvida/bus/BusWait.h"
#include "corvida/bus/ConfigurationText.h"
#include "corvida/bus/networks/lon/LonNetwork.h"
#include "platform/DebugOutput.h"

namespace {

using Millis = GuiThreadServices::Millis;

// A listening socket on 127.0.0.1 and an ephemeral port; Accept takes the
// channel's connection, which the test then writes to and reads from.
struct LoopbackPeer {
  // A value of -1 means no descriptor is held, and a port of 0 means the set-up in the constructor
  // failed.
  int listener = -1;
  int peer = -1;
  int port = 0;

  // A constructor cannot use ASSERT macros, so a failed step just returns with port still 0; Open
  // checks for that before it connects.
  LoopbackPeer() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one it gave.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port = ntohs(address.sin_port);
  }
  ~LoopbackPeer() {
    ClosePeer();
    if (listener >= 0) ::close(listener);
  }
  std::string Configuration() const {
    return "<REMOTE ip=\"127.0.0.1\" port=\"" + std::to_string(port) + "\" />";
  }
  // The kernel completes the handshake from the listen queue, so a channel can finish Connect
  // before this is called on the same thread. The 2 s limit turns a connection that never comes
  // into a failure instead of a hang.
  bool Accept() {
    pollfd in = {listener, POLLIN, 0};
    if (::poll(&in, 1, 2000) <= 0) return false;
    peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    return peer >= 0;
  }
  // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising SIGPIPE.
  // The assertion ends only this function; the calling test runs on.
  void Write(const Bytes& bytes) const {
    ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Returns fewer than `count` bytes if the connection ends or stays quiet for 2 s, and may return
  // more, since a recv takes whatever is there up to 256 bytes. A caller that compares the whole
  // result therefore also notices surplus bytes that came along.
  Bytes Read(std::size_t count) const {
    Bytes out;
    while (out.size() < count) {
      pollfd in = {peer, POLLIN, 0};
      if (::poll(&in, 1, 2000) <= 0) break;
      std::uint8_t buffer[256];
      ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      out.insert(out.end(), buffer, buffer + n);
    }
    return out;
  }
  // Closes the connection; with `reset`, abortively (the channel sees a reset).
  void ClosePeer(bool reset = false) {
    // The destructor calls this again after a test has closed the peer itself, so a second call
    // must do nothing.
    if (peer < 0) return;
    if (reset) {
      // Lingering switched on with a time of 0 makes close drop the connection with a reset
      // instead of the orderly end.
      linger abortive{1, 0};
      ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    ::close(peer);
    peer = -1;
  }
};

class TcpChannelTest : public testing::Test {
 protected:
  VirtualGuiThread gui{Millis(2)};
  // Holds a reference to `gui`, so it has to be declared after it and is destroyed before it.
  ScopedGuiThread scope{gui};

  // A channel connected to `peer`, with the peer's side accepted.
  void Open(TTCPIPDataChannel& channel, LoopbackPeer& peer) {
    ASSERT_GT(peer.port, 0);
    ASSERT_TRUE(channel.SetConfiguration(peer.Configuration()));
    ASSERT_TRUE(channel.Connect()) << channel.LastErrorText();
    ASSERT_TRUE(peer.Accept());
  }
};

// A port that is no number or lies beyond 65535 is accepted and kept as text, while the number
// falls back to 5001. An empty ip or a missing port is refused, yet the parts that were read stay
// visible. A REMOTE that follows another element is not read at all.
TEST(TcpChannelConfiguration, ReadsTheRemoteElement) {
  const std::string decl = kConfigurationDeclaration;
  struct Case {
    std::string text;
    bool accepted;
    std::string ip, port;
    int portNumber;
  } cases[] = {
      {"<REMOTE ip=\"10.0.0.5\" port=\"5001\" />", true, "10.0.0.5", "5001", 5001},
      {decl + "<REMOTE ip=10.0.0.6 port=6000>", true, "10.0.0.6", "6000", 6000},
      {"<REMOTE ip=10.0.0.7 port=abc>", true, "10.0.0.7", "abc", 5001},
      {"<REMOTE ip=10.0.0.7 port=70000>", true, "10.0.0.7", "70000", 5001},
      {"<REMOTE ip=\"\" port=\"5001\" />", false, "", "5001", 5001},
      {"<REMOTE ip=10.0.0.8>", false, "10.0.0.8", "", 5001},
      {"<SERIAL port=COM1><REMOTE ip=10.0.0.9 port=1>", false, "", "", 5001},
  };
  for (const Case& c : cases) {
    // A new channel for each row, so that an expected 5001 or empty text cannot be left over from
    // the row before.
    TTCPIPDataChannel channel;
    EXPECT_EQ(channel.SetConfiguration(c.text), c.accepted) << c.text;
    EXPECT_EQ(channel.GetIp(), c.ip) << c.text;
    EXPECT_EQ(channel.GetPortText(), c.port) << c.text;
    EXPECT_EQ(channel.PortNumber(), c.portNumber) << c.text;
  }
  TTCPIPDataChannel channel;
  ASSERT_TRUE(channel.IsInitialised());
  channel.SetConfiguration("<REMOTE ip=192.168.1.2 port=5001>");
  EXPECT_EQ(channel.GetConfiguration(), decl + "<REMOTE ip=192.168.1.2 port=5001>");
  // The text the channel gives out, declaration included, must be readable by the channel again.
  EXPECT_TRUE(channel.SetConfiguration(channel.GetConfiguration()));
  EXPECT_EQ(channel.GetName(), "TCPIPDataChannel");
  EXPECT_TRUE(channel.Setup());
  EXPECT_FALSE(channel.HasSetupDialog());
}

TEST_F(TcpChannelTest, ARefusedConnectionLeavesTheChannelReadyForTheNextTry) {
  // The peer is destroyed at the end of the block and its listener with it, so nothing listens on
  // this port any more and loopback refuses the connection.
  int closedPort;
  {
    LoopbackPeer gone;
    closedPort = gone.port;
  }
  TTCPIPDataChannel channel;
  NetworkProbe probe(channel);
  ASSERT_TRUE(channel.SetConfiguration("<REMOTE ip=127.0.0.1 port=" + std::to_string(closedPort) + ">"));
  EXPECT_FALSE(channel.Connect());
  EXPECT_FALSE(channel.LastErrorText().empty());
  // Any non-empty ip text passes as configuration; that it is no address shows only when
  // connecting.
  ASSERT_TRUE(channel.SetConfiguration("<REMOTE ip=not.an.address port=5001>"));
  EXPECT_FALSE(channel.Connect());
  // One report per failed attempt, neither with the connected bit.
  EXPECT_EQ(probe.statuses, (std::vector<TDataChannelStatus>{dcsConnecting, dcsConnecting}));

  LoopbackPeer peer;
  Open(channel, peer);
  EXPECT_EQ(channel.GetStatus(), dcsConnecting | dcsConnected);
  peer.Write(Frame('t', {0x03}));
  ASSERT_TRUE(PumpUntil(gui, [&] { return !probe.events.empty(); }));
  EXPECT_EQ(probe.events, std::vector<std::string>{"switch 3"});
}

// A peer that never answers an attempt (its one-place queue taken): the
// attempt lets the window's events run, ends at its limit, or at once when
// the installer cancels, and the channel connects afterwards.
TEST_F(TcpChannelTest, AnAttemptNobodyAnswersEndsAtItsLimitOrWhenTheInstallerCancels) {
  // Listening again with a backlog of 0 shrinks the queue of 4. Once `queued` fills it, Linux
  // leaves further attempts unanswered instead of refusing them, which is what makes Connect wait.
  LoopbackPeer silent;
  ASSERT_GT(silent.port, 0);
  ::listen(silent.listener, 0);  // one place, taken below by a connection of the test's own
  const int queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(silent.port));
  ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  TTCPIPDataChannel channel;
  NetworkProbe probe(channel);
  ASSERT_TRUE(channel.SetConfiguration(silent.Configuration()));
  int ticks = 0;
  const auto ticker = gui.StartTimer(Millis(1000), true, [&ticks] { ++ticks; });
  Millis start = gui.Now();
  EXPECT_FALSE(channel.Connect());
  EXPECT_GE(gui.Now() - start, Millis(TTCPIPDataChannel::kConnectTimeoutMs));
  // One tick fewer than the limit in seconds is enough, 29 for 30 s, because the tick due at the
  // limit itself may not run.
  EXPECT_GE(ticks, TTCPIPDataChannel::kConnectTimeoutMs / 1000 - 1) << "the window's timers ran meanwhile";
  EXPECT_NE(channel.LastErrorText().find("no answer within 30 s"), std::string::npos)
      << channel.LastErrorText();

  bool pressed = false;
  {
    // `pressed` stays true after the attempt, so the scope has to end with this block, before the
    // channel connects again below.
    const TBusCancelScope cancel([&pressed] { return pressed; });
    // Fires once after 3 s, well before the attempt's own limit, so the two ways of ending can be
    // told apart.
    const auto abort = gui.StartTimer(Millis(3000), false, [&pressed] { pressed = true; });
    start = gui.Now();
    EXPECT_FALSE(channel.Connect());
    EXPECT_TRUE(pressed);
    EXPECT_LT(gui.Now() - start, Millis(TTCPIPDataChannel::kConnectTimeoutMs));
    EXPECT_NE(channel.LastErrorText().find("cancelled"), std::string::npos) << channel.LastErrorText();
    gui.StopTimer(abort);
  }
  // The timer's callback refers to the local `ticks`, while `gui` belongs to the fixture and
  // outlives it.
  gui.StopTimer(ticker);
  ::close(queued);

  LoopbackPeer peer;
  Open(channel, peer);
  EXPECT_TRUE(channel.IsConnected());
}

TEST_F(TcpChannelTest, EveryStreamReachesTheNetworkUnchanged) {
  for (const StreamCase& c : StreamCases()) {
    LoopbackPeer peer;
    TTCPIPDataChannel channel;
    NetworkProbe probe(channel);
    Open(channel, peer);
    peer.Write(c.bytes);
    // Waiting for at least the expected number lets surplus events through to the exact comparison
    // below.
    EXPECT_TRUE(PumpUntil(gui, [&] { return probe.events.size() >= c.events.size(); })) << c.name;
    EXPECT_EQ(probe.events, c.events) << c.name;
  }
}

TEST_F(TcpChannelTest, AFrameSplitAtEveryBytePositionGivesOneEvent) {
  // The data holds 0x82 and 0x83, the values that also delimit a frame on the wire, and 0x1B, so
  // that splits fall around bytes that need care in framing.
  const Bytes frame = Frame('u', {1, 2, 3, 0x1B, 0x82, 0x83});
  LoopbackPeer peer;
  TTCPIPDataChannel channel;
  NetworkProbe probe(channel);
  Open(channel, peer);
  for (std::size_t split = 1; split < frame.size(); ++split) {
    // All splits share one connection and the count keeps growing, so each round measures from
    // here. At split 3, two events exist before the frame is whole and three after it.
    const std::size_t before = probe.delivered;
    peer.Write(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(split)));
    // The second part is written only once the first has been delivered; otherwise TCP could join
    // them and the split would not be tested.
    ASSERT_TRUE(PumpUntil(gui, [&] { return probe.delivered == before + split; })) << split;
    EXPECT_EQ(probe.events.size(), split - 1) << "no event before the frame is whole, split " << split;
    peer.Write(Bytes(frame.begin() + static_cast<std::ptrdiff_t>(split), frame.end()));
    ASSERT_TRUE(PumpUntil(gui, [&] { return probe.events.size() == split; })) << split;
    EXPECT_EQ(probe.events.back(), "update 1 2 3 6 1B8283") << split;
  }
}

TEST_F(TcpChannelTest, SendPutsTheFrameOnTheConnection) {
  LoopbackPeer peer;
  TTCPIPDataChannel channel;
  NetworkProbe probe(channel);
  // Without a connection, Send fails and reports no status.
  EXPECT_FALSE(channel.Send(Bytes{1}.data(), 1));
  EXPECT_TRUE(probe.statuses.empty());
  Open(channel, peer);
  probe.network.FindNodes();
  EXPECT_EQ(peer.Read(5), (Bytes{0x82, 0x66, 0x00, 0x83, 0x66}));
  EXPECT_TRUE(channel.GetStatus() & dcsSending);
}

// While codes travel, the byte traces of both directions give the count
// alone; out of that scope the bytes show.
TEST_F(TcpChannelTest, BytesTracedWhileCodesTravelShowOnlyTheirCount) {
  LoopbackPeer peer;
  TTCPIPDataChannel channel;
  NetworkProbe probe(channel);
  Open(channel, peer);
  std::vector<std::string> lines;
  SetDebugOutputEnabled(true);
  // The sink is global and refers to the local `lines`, so it is taken away again before the test
  // ends.
  SetDebugOutputSink([&lines](const std::string& line) { lines.push_back(line); });
  const Bytes code = {'4', '7', '1', '1'};
  {
    TCodeFrameScope codes;
    EXPECT_TRUE(channel.Send(code.data(), static_cast<int>(code.size())));
    peer.Write(code);
    // The received bytes have to be read while the scope is still alive, so the wait belongs
    // inside the block. The first line is the sent trace, the second the received one.
    EXPECT_TRUE(PumpUntil(gui, [&] { return lines.size() >= 2; }));
  }
  EXPECT_TRUE(channel.Send(code.data(), static_cast<int>(code.size())));
  SetDebugOutputSink({});
  SetDebugOutputEnabled(false);
  // Out of the scope the same four characters appear in hexadecimal: '4' is 34, '7' is 37, '1' is
  // 31.
  EXPECT_EQ(lines, (std::vector<std::string>{"TX(4): codes travel, not shown", "RX(4): codes travel, not shown",
                                             "TX(4): 34373131"}));
}

TEST_F(TcpChannelTest, BytesWaitInTheSocketWhileTheReceiversRefuse) {
  LoopbackPeer peer;
  TTCPIPDataChannel channel;
  bool refuse = true;
  int deliveries = 0;
  channel.AddRxHandler([&](const std::uint8_t* data, int count) {
    // A call without data only asks whether the receiver is ready; returning false refuses, and
    // the channel then leaves the bytes unread.
    if (data == nullptr) return !refuse;
    ++deliveries;
    return true;
  });
  Open(channel, peer);
  peer.Write(Bytes(3000, 0x01));
  // InputCount reports no more than one block, even though 3000 bytes were sent.
  ASSERT_TRUE(PumpUntil(gui, [&] { return channel.InputCount() == TTCPIPDataChannel::kBlockSize; }));
  channel.Poll();
  EXPECT_EQ(deliveries, 0);
  EXPECT_EQ(channel.InputCount(), TTCPIPDataChannel::kBlockSize);
  refuse = false;
  channel.Poll();
  EXPECT_EQ(deliveries, 1);
  // One Poll delivers one block and leaves the remainder for the next.
  EXPECT_EQ(channel.InputCount(), 3000 - TTCPIPDataChannel::kBlockSize);
}

TEST_F(TcpChannelTest, BytesArrivingWhileSuspendedAreDropped) {
  LoopbackPeer peer;
  TTCPIPDataChannel channel;
  NetworkProbe probe(channel);
  Open(channel, peer);
  // Disconnect only suspends: the socket stays open, which is why the later Connect needs no new
  // Accept and the same peer can go on writing.
  ASSERT_TRUE(channel.Disconnect());
  peer.Write(Frame('t', {0x07}));
  ASSERT_TRUE(PumpUntil(gui, [&] { return channel.InputCount() == 0; }));
  // The count may be 0 before the bytes have even arrived, so this gives them time to come in and
  // be dropped while still suspended.
  PumpIdle(gui, Millis(50));
  ASSERT_TRUE(channel.Connect());
  EXPECT_EQ(probe.statuses.back(), dcsConnecting | dcsConnected);
  PumpIdle(gui, Millis(50));
  EXPECT_TRUE(probe.events.empty());
  EXPECT_EQ(probe.delivered, 0u);

  peer.Write(Frame('t', {0x08}));
  ASSERT_TRUE(PumpUntil(gui, [&] { return !probe.events.empty(); }));
  EXPECT_EQ(probe.events, std::vector<std::string>{"switch 8"});
}

TEST_F(TcpChannelTest, APeerThatClosesOrResetsIsReportedAndTheNextConnectionStartsClean) {
  const Bytes frame = Frame('t', {0x06});
  for (bool reset : {false, true}) {
    TTCPIPDataChannel channel;
    NetworkProbe probe(channel);
    {
      LoopbackPeer peer;
      Open(channel, peer);
      // Half a frame is left in the network's parser. If it survived into the next connection, the
      // whole frame sent there would not come out as a single "switch 6".
      peer.Write(Bytes(frame.begin(), frame.begin() + 3));
      // A reset can discard bytes the channel has not read yet, so they must be delivered before
      // the peer closes.
      ASSERT_TRUE(PumpUntil(gui, [&] { return probe.delivered == 3; }));
      peer.ClosePeer(reset);
      ASSERT_TRUE(PumpUntil(gui, [&] { return !channel.IsConnected(); })) << reset;
    }
    EXPECT_TRUE(probe.events.empty());
    // The connected bit is gone, while the receiving bit remains from the three bytes.
    EXPECT_EQ(probe.statuses.back(), dcsConnecting | dcsReceiving) << reset;
    // A lost connection is not a suspension, so the next Connect opens a new socket, which `next`
    // accepts.
    EXPECT_FALSE(channel.IsSuspended());
    EXPECT_FALSE(channel.LastErrorText().empty());
    EXPECT_FALSE(channel.Send(frame.data(), static_cast<int>(frame.size())));

    LoopbackPeer next;
    Open(channel, next);
    next.Write(frame);
    ASSERT_TRUE(PumpUntil(gui, [&] { return !probe.events.empty(); }));
    EXPECT_EQ(probe.events, std::vector<std::string>{"switch 6"}) << reset;
  }
}

}  // namespace
