// The serial data channel over pseudo-terminal pairs: its configuration text,
// openings that fail and the next that succeeds, frames reaching a LON
// network however the line splits them, suspension, sending, and a peer that
// goes away in the middle of a frame.
#include "corvida/bus/SerialDataChannel.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "ChannelRig.h"
#include "corvida/bus/ConfigurationText.h"

namespace {

using Millis = GuiThreadServices::Millis;

// A pseudo-terminal pair: the test writes and reads the master side, the
// channel opens the slave by its path.
struct Pty {
  int master = -1;
  std::string slave;

  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    const char* name = ::ptsname(master);
    if (name != nullptr) slave = name;
  }
  ~Pty() { Close(); }
  void Close() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  void Write(const Bytes& bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the channel wrote, read until `count` bytes came (bounded wait for
  // bytes that are already on their way).
  Bytes Read(std::size_t count) const {
    Bytes out;
    while (out.size() < count) {
      pollfd in = {master, POLLIN, 0};
      if (::poll(&in, 1, 2000) <= 0) break;
      std::uint8_t buffer[256];
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.insert(out.end(), buffer, buffer + n);
    }
    return out;
  }
  std::string Configuration() const {
    return std::string(kConfigurationDeclaration) + "<SERIAL port=" + slave + ">";
  }
};

class SerialChannelTest : public testing::Test {
 protected:
  VirtualGuiThread gui{Millis(20)};
  ScopedGuiThread scope{gui};
};

TEST(SerialChannelConfiguration, ReadsTheFirstNonEmptySerialPort) {
  const std::string decl = kConfigurationDeclaration;
  struct Case {
    std::string text;
    bool accepted;
    std::string port;
  } cases[] = {
      {decl + "<SERIAL port=COM3>", true, "COM3"},
      {"<SERIAL port=\"/dev/ttyUSB0\"/>", true, "/dev/ttyUSB0"},
      {decl + "<SERIAL port=>", false, ""},
      {decl + "<REMOTE ip=10.0.0.5 port=5001>", false, ""},
      {"<serial port=COM3>", false, ""},
      {"<SERIAL port=><SERIAL port=COM2>", true, "COM2"},
      {"<SERIAL port=COM2><SERIAL port=COM4>", true, "COM2"},
  };
  for (const Case& c : cases) {
    TSerialDataChannel channel;
    EXPECT_EQ(channel.SetConfiguration(c.text), c.accepted) << c.text;
    EXPECT_EQ(channel.GetPortName(), c.port) << c.text;
  }
  TSerialDataChannel channel;
  channel.SetConfiguration("<SERIAL port=COM7>");
  EXPECT_EQ(channel.GetConfiguration(), decl + "<SERIAL port=COM7>");
  EXPECT_EQ(channel.GetName(), "SerialDataChannel");
  EXPECT_TRUE(channel.HasSetupDialog());
}

TEST(SerialChannelConfiguration, SetupUsesTheInstalledDialog) {
  TSerialDataChannel channel;
  channel.SetConfiguration("<SERIAL port=COM1>");
  SetSerialSetupDialog({});
  EXPECT_FALSE(channel.Setup());  // no dialog in this program

  std::string shownWith;
  SetSerialSetupDialog([&](std::string& port) {
    shownWith = port;
    port = "/dev/ttyUSB1";
    return true;
  });
  EXPECT_TRUE(channel.Setup());
  EXPECT_EQ(shownWith, "COM1");
  EXPECT_EQ(channel.GetPortName(), "/dev/ttyUSB1");
  EXPECT_FALSE(channel.Setup());  // same choice again: unchanged

  SetSerialSetupDialog([](std::string& port) {
    port = "ignored";
    return false;  // the user left with Exit
  });
  EXPECT_FALSE(channel.Setup());
  EXPECT_EQ(channel.GetPortName(), "/dev/ttyUSB1");
  SetSerialSetupDialog({});
}

TEST(SerialPortOpenError, PermissionProblemsNameTheDialoutGroup) {
  std::string text = SerialOpenErrorText("/dev/ttyUSB0", EACCES);
  EXPECT_NE(text.find("/dev/ttyUSB0"), std::string::npos) << text;
  EXPECT_NE(text.find("\"dialout\" group"), std::string::npos) << text;
  EXPECT_NE(SerialOpenErrorText("/dev/ttyS9", ENOENT).find("does not exist"), std::string::npos);
  EXPECT_NE(SerialOpenErrorText("/dev/ttyS9", EBUSY).find("in use"), std::string::npos);
}

TEST_F(SerialChannelTest, AFailedOpeningClosesThePortAndTheNextTrySucceeds) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  // A file that opens but is no serial port, then a missing device, then no
  // port at all: each fails and leaves nothing open.
  auto notATty = std::filesystem::temp_directory_path() / ("corvida-not-a-tty-" + std::to_string(::getpid()));
  std::ofstream(notATty) << "x";
  const std::string failing[] = {notATty.string(), "/dev/corvida-no-such-port", ""};

  TSerialDataChannel channel;
  NetworkProbe probe(channel);
  for (const std::string& port : failing) {
    channel.SetConfiguration("<SERIAL port=\"" + port + "\"/>");
    EXPECT_FALSE(channel.Connect()) << port;
    EXPECT_FALSE(channel.IsConnected());
    EXPECT_FALSE(channel.LastErrorText().empty()) << port;
    EXPECT_EQ(channel.GetStatus(), dcsConnecting);
  }
  std::filesystem::remove(notATty);

  ASSERT_TRUE(channel.SetConfiguration(pty.Configuration()));
  ASSERT_TRUE(channel.Connect());
  EXPECT_TRUE(channel.LastErrorText().empty());
  EXPECT_EQ(channel.GetStatus(), dcsConnecting | dcsConnected);
  pty.Write(Frame('t', {0x04}));
  ASSERT_TRUE(PumpUntil(gui, [&] { return !probe.events.empty(); }));
  EXPECT_EQ(probe.events, std::vector<std::string>{"switch 4"});
}

TEST_F(SerialChannelTest, APortWithoutPermissionIsRefusedWithTheDialoutHint) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  ASSERT_EQ(::chmod(pty.slave.c_str(), 0), 0);
  auto tryPort = [&](std::string& error) {
    TSerialDataChannel channel;
    channel.SetConfiguration(pty.Configuration());
    const bool connected = channel.Connect();
    error = channel.LastErrorText();
    return connected;
  };
  if (::geteuid() != 0) {
    std::string error;
    EXPECT_FALSE(tryPort(error));
    EXPECT_NE(error.find("dialout"), std::string::npos) << error;
    return;
  }
  // The superuser opens any device: the port is tried by a child that has
  // become an ordinary user, which answers 0 when it was refused with the hint.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::string error;
    const bool connected = tryPort(error);
    ::_exit(!connected && error.find("dialout") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "2: could not become an ordinary user; 1: the port was not refused with the hint";
}

// One program per line, the superuser included: while a channel holds the
// port, another program's advisory lock on it (as the firmware upgrade tool
// takes one) is refused, and a second channel (a second Corvida) is told the
// port is in use, by whom; once the first has closed, the second opens it.
// A port another program holds is refused the same way.
TEST_F(SerialChannelTest, ASerialPortIsDrivenByOneProgramAtATime) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  std::string self;
  std::getline(std::ifstream("/proc/self/comm"), self);
  const std::string holder =
      " is in use by another program (" + self + ", process " + std::to_string(::getpid()) + ").";
  auto first = std::make_unique<TSerialDataChannel>();
  ASSERT_TRUE(first->SetConfiguration(pty.Configuration()));
  ASSERT_TRUE(first->Connect());

  {
    const int other = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0) << "the superuser passes TIOCEXCL";
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);
  }
  auto second = std::make_unique<TSerialDataChannel>();
  ASSERT_TRUE(second->SetConfiguration(pty.Configuration()));
  EXPECT_FALSE(second->Connect());
  EXPECT_EQ(second->LastErrorText(), "Serial port " + pty.slave + holder);

  first.reset();
  EXPECT_TRUE(second->Connect()) << second->LastErrorText();

  // Another program (the upgrade tool) asks while the second channel holds
  // the line, suspended or not, and again once it has closed: then it gets
  // the line, and a third channel is told who holds it.
  auto otherProgramLocks = [&](int& fd) {
    fd = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  };
  int other = -1;
  second->Disconnect();
  EXPECT_FALSE(otherProgramLocks(other)) << "the suspended connection keeps its line";
  ::close(other);
  second.reset();
  ASSERT_TRUE(otherProgramLocks(other));
  TSerialDataChannel third;
  ASSERT_TRUE(third.SetConfiguration(pty.Configuration()));
  EXPECT_FALSE(third.Connect());
  EXPECT_EQ(third.LastErrorText(), "Serial port " + pty.slave + holder);
  ::close(other);
  EXPECT_TRUE(third.Connect()) << third.LastErrorText();
}

TEST_F(SerialChannelTest, EveryStreamReachesTheNetworkUnchanged) {
  for (const StreamCase& c : StreamCases()) {
    Pty pty;
    TSerialDataChannel channel;
    NetworkProbe probe(channel);
    channel.SetConfiguration(pty.Configuration());
    ASSERT_TRUE(channel.Connect()) << channel.LastErrorText();
    pty.Write(c.bytes);
    EXPECT_TRUE(PumpUntil(gui, [&] { return probe.events.size() >= c.events.size(); })) << c.name;
    EXPECT_EQ(probe.events, c.events) << c.name;
  }
}

TEST_F(SerialChannelTest, AFrameSplitAtEveryBytePositionGivesOneEvent) {
  const Bytes frame = Frame('u', {1, 2, 3, 0x1B, 0x82, 0x83});
  Pty pty;
  TSerialDataChannel channel;
  NetworkProbe probe(channel);
  channel.SetConfiguration(pty.Configuration());
  ASSERT_TRUE(channel.Connect());
  for (std::size_t split = 1; split < frame.size(); ++split) {
    const std::size_t before = probe.delivered;
    pty.Write(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(split)));
    ASSERT_TRUE(PumpUntil(gui, [&] { return probe.delivered == before + split; })) << split;
    EXPECT_EQ(probe.events.size(), split - 1) << "no event before the frame is whole, split " << split;
    pty.Write(Bytes(frame.begin() + static_cast<std::ptrdiff_t>(split), frame.end()));
    ASSERT_TRUE(PumpUntil(gui, [&] { return probe.events.size() == split; })) << split;
    EXPECT_EQ(probe.events.back(), "update 1 2 3 6 1B8283") << split;
  }
  EXPECT_EQ(probe.network.DroppedFrameCount(), 0u);
}

TEST_F(SerialChannelTest, LargeBurstsAreHandedOnInBlocksOfAtMost2048Bytes) {
  Pty pty;
  TSerialDataChannel channel;
  NetworkProbe probe(channel);
  channel.SetConfiguration(pty.Configuration());
  ASSERT_TRUE(channel.Connect());
  pty.Write(Bytes(5000, 0x00));
  ASSERT_TRUE(PumpUntil(gui, [&] { return probe.delivered == 5000; }));
  for (int block : probe.blocks) EXPECT_LE(block, TSerialDataChannel::kBlockSize);
}

TEST_F(SerialChannelTest, SendWritesTheFrameToTheLine) {
  Pty pty;
  TSerialDataChannel channel;
  NetworkProbe probe(channel);
  channel.SetConfiguration(pty.Configuration());
  EXPECT_FALSE(channel.Send(Bytes{1}.data(), 1));  // not connected: nothing reported
  EXPECT_TRUE(probe.statuses.empty());
  ASSERT_TRUE(channel.Connect());
  probe.statuses.clear();
  probe.network.FindNodes();
  EXPECT_EQ(pty.Read(5), (Bytes{0x82, 0x66, 0x00, 0x83, 0x66}));
  EXPECT_EQ(probe.statuses, (std::vector<TDataChannelStatus>{dcsConnecting | dcsConnected | dcsSending,
                                                             dcsConnecting | dcsConnected | dcsSending}));
  EXPECT_TRUE(channel.Send(nullptr, 0));  // nothing to write: still reported twice
  EXPECT_EQ(probe.statuses.size(), 4u);
}

TEST_F(SerialChannelTest, SuspensionHoldsArrivingBytesUntilResumed) {
  Pty pty;
  TSerialDataChannel channel;
  NetworkProbe probe(channel);
  channel.SetConfiguration(pty.Configuration());
  ASSERT_TRUE(channel.Connect());
  ASSERT_TRUE(channel.Disconnect());
  EXPECT_TRUE(channel.IsSuspended());
  pty.Write(Frame('t', {0x02}));
  PumpIdle(gui, Millis(50));
  EXPECT_TRUE(probe.events.empty());

  ASSERT_TRUE(channel.Connect());  // resumes: no new opening
  EXPECT_EQ(probe.statuses,
            (std::vector<TDataChannelStatus>{dcsConnecting, dcsConnecting | dcsConnected,
                                             dcsConnecting | dcsSuspended, dcsConnecting | dcsConnected}));
  ASSERT_TRUE(PumpUntil(gui, [&] { return !probe.events.empty(); }));
  EXPECT_EQ(probe.events, std::vector<std::string>{"switch 2"});
}

TEST_F(SerialChannelTest, APeerThatClosesMidFrameIsReportedAndTheNextLineStartsClean) {
  const Bytes frame = Frame('t', {0x06});
  TSerialDataChannel channel;
  NetworkProbe probe(channel);
  {
    Pty pty;
    channel.SetConfiguration(pty.Configuration());
    ASSERT_TRUE(channel.Connect());
    pty.Write(Bytes(frame.begin(), frame.begin() + 3));
    ASSERT_TRUE(PumpUntil(gui, [&] { return probe.delivered == 3; }));
    pty.Close();
    ASSERT_TRUE(PumpUntil(gui, [&] { return !channel.IsConnected(); }));
  }
  EXPECT_TRUE(probe.events.empty());
  EXPECT_EQ(channel.GetStatus() & dcsConnected, 0);
  EXPECT_FALSE(channel.IsSuspended());
  EXPECT_NE(channel.LastErrorText().find("lost"), std::string::npos) << channel.LastErrorText();
  EXPECT_FALSE(channel.Send(frame.data(), static_cast<int>(frame.size())));

  Pty next;
  channel.SetConfiguration(next.Configuration());
  ASSERT_TRUE(channel.Connect());
  next.Write(frame);
  ASSERT_TRUE(PumpUntil(gui, [&] { return !probe.events.empty(); }));
  EXPECT_EQ(probe.events, std::vector<std::string>{"switch 6"});
}

TEST_F(SerialChannelTest, DestroyingTheChannelWithBytesInFlightDeliversNothingLater) {
  Pty pty;
  auto channel = std::make_unique<TSerialDataChannel>();
  int calls = 0;
  channel->AddRxHandler([&calls](const std::uint8_t*, int) {
    ++calls;
    return true;
  });
  channel->SetConfiguration(pty.Configuration());
  ASSERT_TRUE(channel->Connect());
  pty.Write(Bytes(100, 0x01));
  // Once the reader has taken the bytes its post is (about to be) queued.
  for (int i = 0; i < 1000000 && channel->InputCount() > 0; ++i) std::this_thread::yield();
  channel.reset();
  PumpIdle(gui, Millis(30));
  EXPECT_EQ(calls, 0);
}

}  // namespace
