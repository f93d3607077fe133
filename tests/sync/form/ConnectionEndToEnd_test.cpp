// The connection form end to end over the simulated adapter's pseudo-
// terminal, with the host's bus requests going through it: connect (the
// interface's identity checked and corrected), give a panel its address,
// write a users list of 200 entries, read it back, delete it, reset the
// plant, disconnect; the same again played back from the recorded session;
// and the faults a connection meets.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "FormFixture.h"
#include "LineQuiet.h"
#include "RecordListDevice.h"
#include "SimulatedAdapter.h"
#include "corvida/bus/BusWait.h"
#include "corvida/bus/SessionReplay.h"
#include "corvida/bus/SessionTrace.h"
#include "corvida/bus/networks/lon/LonNetwork.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/sync/engine/RecordTransfer.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "platform/CommandLine.h"

namespace {

using namespace formtest;
using Millis = GuiThreadServices::Millis;

const std::string kPanel = "0A1B2C3D4E5F";
constexpr int kUsers = 200;

struct User {
  int key;
  std::string code;
  int selector;
  std::string name;
};

User UserNumber(int i) {
  static const int kSelectors[] = {1, 2, 4};
  return User{100 + i, std::to_string(1000 + i), kSelectors[i % 3], "Resident " + std::to_string(i)};
}

class ConnectionEndToEnd : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    prompter.SetDefaultAnswer(mrOk);
    adapter.AddDevice(panel);
    ASSERT_FALSE(adapter.PortPath().empty());
    WriteIniString("DataChannelConfiguration", adapter.ChannelConfiguration());
    form.InstallBusEngine(host);
    // The adapter and the channel's reader answer in real time: virtual time
    // moves on only when the line between them is quiet.
    gui.SetQuietCheck([this] { return sim::FormLinesQuiet(form, {&adapter}); });
  }
  void TearDown() override {
    gui.SetQuietCheck(nullptr);
    form.RemoveBusEngine();  // the host goes before the form
    engine::SetEngineLink(&form);
    SetCommandLine(std::vector<std::string>{});
    SetSessionTraceRecorder(nullptr);
  }

  // Connects over the pseudo-terminal, the form being the engine's link.
  bool ConnectLive() {
    const bool connected = form.Connect("");
    engine::SetEngineLink(&form);
    return connected;
  }

  // Lets the adapter take what the program sent, the connection closed or
  // not, until `done` holds (virtual time moves only while the line is quiet).
  void SettleUntil(const std::function<bool()>& done) { gui.WaitUntil(done, Millis(5000)); }

  // The programming session after the connection: address, list written,
  // read back, deleted, plant reset, disconnection.
  void ProgramThePanel() {
    int subnet = 1;
    int node = 8;
    ASSERT_TRUE(host.SetNodeAddress(kPanel, "17", 1, 3, subnet, node)) << engine::State().LastError;
    ASSERT_TRUE(host.DeleteDatabaseList(kPanel, engine::kUserTable)) << engine::State().LastError;
    for (int i = 0; i < kUsers; ++i) {
      const User user = UserNumber(i);
      ASSERT_TRUE(host.WriteUserRecord(kPanel, user.key, user.code, user.selector, user.name))
          << i << ": " << engine::State().LastError;
    }
    std::vector<TUserRecordReadResult> read;
    TUserRecordReadResult record;
    ASSERT_TRUE(host.ReadUserRecord(kPanel, &record));
    while (record.Status > 0 && read.size() <= static_cast<std::size_t>(kUsers)) {
      read.push_back(record);
      ASSERT_TRUE(host.ReadUserRecordNext(kPanel, &record)) << engine::State().LastError;
    }
    ASSERT_EQ(read.size(), static_cast<std::size_t>(kUsers));
    for (int i = 0; i < kUsers; ++i) {
      const User user = UserNumber(i);
      EXPECT_EQ(read[i].Key, user.key) << i;
      EXPECT_EQ(read[i].Text1, user.code) << i;
      EXPECT_EQ(read[i].Selector, user.selector) << i;
      EXPECT_EQ(read[i].Name, user.name) << i;
    }
    ASSERT_TRUE(host.DeleteDatabaseList(kPanel, engine::kUserTable));
    TUserRecordReadResult none;
    ASSERT_TRUE(host.ReadUserRecord(kPanel, &none));
    EXPECT_EQ(none.Status, 0);
    ASSERT_TRUE(engine::ResetPlant());
    ASSERT_TRUE(form.Disconnect());
    EXPECT_FALSE(shell.Connected);
    EXPECT_EQ(form.ChannelCount(), 0);
    EXPECT_EQ(form.NetworkCount(), 0);
  }

  sim::SimulatedAdapter adapter;
  sim::RecordListDevice panel{kPanel, "VELMAR01"};
  TDeviceRegistry registry;
  TMainInterfaceImpl host{shell, registry, db};
};

TEST_F(ConnectionEndToEnd, ProgramsThePlantLiveAndAgainFromTheRecordedSession) {
  details::session_trace_t trace;
  SetSessionTraceRecorder(
      [&trace](std::uint8_t direction, const std::string& bytes) { trace.Append(direction, bytes); });

  ASSERT_TRUE(ConnectLive());
  EXPECT_TRUE(shell.Connected);
  EXPECT_TRUE(window.lamps[TConnectionWindow::lampOnline]);
  // The interface came unconfigured: it now carries the plant's identity.
  EXPECT_TRUE(adapter.Own.Configured);
  EXPECT_EQ(adapter.Own.Subnet, 1);
  EXPECT_EQ(adapter.Own.Node, 126);
  EXPECT_EQ(adapter.Own.Domain, sim::Bytes{0x23});
  EXPECT_EQ(adapter.Own.Group, 7);
  EXPECT_TRUE(adapter.Own.MonitorFlag);
  EXPECT_EQ(form.ReceivedNetworkInformation().Flag, false);  // as the interface answered
  EXPECT_TRUE(prompter.Boxes().empty());

  ProgramThePanel();
  EXPECT_EQ(panel.Subnet, 1);
  EXPECT_EQ(panel.Node, 8);
  EXPECT_TRUE(panel.Lists[0x00].empty());
  SettleUntil([this] { return panel.ResetCount == 1; });
  EXPECT_EQ(panel.ResetCount, 1);
  EXPECT_FALSE(window.lamps[TConnectionWindow::lampOnline]);
  EXPECT_EQ(adapter.DroppedFrames(), 0u);

  // The same session played back from its recording, with no adapter.
  SetSessionTraceRecorder(nullptr);
  const std::string session = (folder / "session.log").string();
  ASSERT_TRUE(trace.Save(session));
  engine::SetEngineLink(&form);
  engine::State() = engine::TEngineState();
  SetCommandLine(std::vector<std::string>{"--debug-session=" + session});
  WriteIniString("DataChannelConfiguration", "");  // the replay takes any configuration
  const std::size_t requestsBefore = adapter.Requests().size();

  ASSERT_TRUE(form.Connect(""));
  ASSERT_NE(details::ReplayChannel(), nullptr);
  EXPECT_TRUE(form.Channel(0)->IsEmulated());
  ProgramThePanel();
  EXPECT_EQ(details::ReplayChannel(), nullptr);
  EXPECT_EQ(adapter.Requests().size(), requestsBefore);
  EXPECT_TRUE(prompter.Boxes().empty());
}

// The installer aborts while the interface stays silent: the attempt ends
// within a second or two, leaves nothing open and needs no box.
TEST_F(ConnectionEndToEnd, AnAbortWhileTheInterfaceIsSilentEndsTheAttemptWithoutABox) {
  adapter.AnswersWelcome = false;
  bool pressed = false;
  const TBusCancelScope cancel([&pressed] { return pressed; });
  const GuiThreadServices::TimerId abort =
      gui.StartTimer(Millis(1000), false, [&pressed] { pressed = true; });
  const Millis start = gui.Now();
  EXPECT_FALSE(ConnectLive());
  gui.StopTimer(abort);
  EXPECT_TRUE(pressed);
  EXPECT_LE(gui.Now() - start, Millis(3000));
  EXPECT_FALSE(shell.Connected);
  EXPECT_TRUE(prompter.Boxes().empty());
  EXPECT_EQ(form.ChannelCount(), 0);
  EXPECT_EQ(form.NetworkCount(), 0);
}

// Abort pressed while the welcome is being handled (the interface's
// domain, monitor flag and group set after its answer): the answer is in
// when the wait ends, and the Abort still ends the attempt.
TEST_F(ConnectionEndToEnd, AnAbortWhileTheWelcomeIsHandledEndsTheAttemptWithoutABox) {
  ASSERT_FALSE(adapter.Own.Configured);
  const TBusCancelScope cancel([this] { return adapter.CountRequests('x') > 0; });
  EXPECT_FALSE(ConnectLive());
  EXPECT_EQ(adapter.CountRequests('x'), 1u);
  EXPECT_FALSE(shell.Connected);
  EXPECT_TRUE(prompter.Boxes().empty());
  EXPECT_EQ(form.ChannelCount(), 0);
  EXPECT_EQ(form.NetworkCount(), 0);
}

TEST_F(ConnectionEndToEnd, AnInterfaceThatNeverWelcomesFailsTheConnectionAndLeavesNothingOpen) {
  adapter.AnswersWelcome = false;
  shell.StatusText = "Ready";
  const Millis start = gui.Now();
  EXPECT_FALSE(ConnectLive());
  EXPECT_GE(gui.Now() - start, Millis(TFrmSincronizzazione::kWelcomeTimeout));
  EXPECT_FALSE(shell.Connected);
  EXPECT_EQ(shell.StatusText, "Querying network parameters FAIL! ");
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  // The box names the port and says that the adapter on it did not answer.
  EXPECT_EQ(prompter.LastBox().text,
            "Cannot connect remote plant.\nCheck cables and communication parameters.\n\n"
            "The adapter on serial port " +
                adapter.PortPath() + " did not answer.");
  EXPECT_EQ(prompter.LastBox().icon, MsgIcon::Error);
  // The channel and its network are gone, and every lamp says so.
  EXPECT_EQ(form.ChannelCount(), 0);
  EXPECT_EQ(form.NetworkCount(), 0);
  EXPECT_FALSE(form.FlasherRunning());
  EXPECT_EQ(window.lamps, (std::array<bool, 3>{false, false, false}));
  gui.Advance(Millis(1000));
  EXPECT_EQ(window.lamps, (std::array<bool, 3>{false, false, false}));

  // The next attempt starts clean and succeeds on the same port.
  adapter.AnswersWelcome = true;
  ASSERT_TRUE(ConnectLive());
  EXPECT_TRUE(shell.Connected);
  EXPECT_EQ(form.ChannelCount(), 1);
  EXPECT_EQ(form.NetworkCount(), 1);
  EXPECT_TRUE(window.lamps[TConnectionWindow::lampOnline]);
  EXPECT_TRUE(form.Disconnect());
  EXPECT_EQ(form.ChannelCount(), 0);
  EXPECT_EQ(shell.StatusText, "");
  EXPECT_FALSE(window.lamps[TConnectionWindow::lampOnline]);
  EXPECT_FALSE(form.FlasherRunning());
}

TEST_F(ConnectionEndToEnd, APlantWhoseDomainHasHexLettersConnects) {
  AddPlant(8, "Hex", "2A", 1);
  shell.Code = 8;
  ASSERT_TRUE(ConnectLive());
  // The interface came unconfigured: the welcome correction sent the domain.
  EXPECT_EQ(adapter.Own.Domain, sim::Bytes{0x2A});
  EXPECT_EQ(form.ExpectedNetworkInformation().Domain, "2A");
  EXPECT_TRUE(prompter.Boxes().empty());
  EXPECT_TRUE(form.Disconnect());
}

TEST_F(ConnectionEndToEnd, ADeviceThatNeverAnswersFailsTheWriteByTimeOut) {
  form.SetWindow(nullptr);  // no lamp flasher: the wait jumps straight to its time-out
  ASSERT_TRUE(ConnectLive());
  panel.Silent = true;
  const Millis start = gui.Now();
  EXPECT_FALSE(host.WriteUserRecord(kPanel, 1, "1", 1, "A"));
  EXPECT_EQ(gui.Now() - start, Millis(engine::kPresetAckTimeout));
  EXPECT_NE(engine::State().LastError.find("not acknowledged"), std::string::npos)
      << engine::State().LastError;
  EXPECT_FALSE(engine::State().EngineBusy);
  panel.Silent = false;
  EXPECT_TRUE(host.WriteUserRecord(kPanel, 1, "1", 1, "A"));
  EXPECT_TRUE(form.Disconnect());
}

TEST_F(ConnectionEndToEnd, TheAdapterUnpluggedMidTransferFailsTheWriteAndTheLampGoesOut) {
  ASSERT_TRUE(ConnectLive());
  std::size_t messages = 0;
  adapter.OnRequest = [&](const sim::SimulatedAdapter::Request& request) {
    if (request.command == 'c' && ++messages == 8) adapter.Unplug();
  };
  int written = 0;
  for (int i = 0; i < 10; ++i) {
    const User user = UserNumber(i);
    if (!host.WriteUserRecord(kPanel, user.key, user.code, user.selector, user.name)) break;
    ++written;
  }
  EXPECT_EQ(written, 2);
  EXPECT_NE(engine::State().LastError.find("not acknowledged"), std::string::npos)
      << engine::State().LastError;
  EXPECT_FALSE(form.Channel(0)->IsConnected());
  EXPECT_FALSE(window.lamps[TConnectionWindow::lampOnline]);
  EXPECT_FALSE(form.FlasherRunning());
  EXPECT_TRUE(form.Disconnect());
  EXPECT_FALSE(shell.Connected);
  EXPECT_EQ(form.ChannelCount(), 0);
}

TEST_F(ConnectionEndToEnd, ThePlantClockConnectsWhenNeededAndLeavesTheConnectionAsItWas) {
  form.SetWindow(nullptr);
  engine::SetEngineLink(&form);
  auto clockMessages = [this] {
    std::vector<sim::Bytes> found;
    for (const auto& request : adapter.Requests()) {
      if (request.command == 'c' && request.data.size() > 16 && request.data[3] == 0x2B)
        found.push_back(request.data);
    }
    return found;
  };
  // 7 March 2026 09:05:04.9: the fraction of a second is dropped.
  const TDateTime when = EncodeDateTime(2026, 3, 7, 9, 5, 4) + 0.9 / 86400.0;
  EXPECT_TRUE(form.SetPlantDateTime(when, true));
  EXPECT_FALSE(shell.Connected);
  EXPECT_EQ(form.ChannelCount(), 0);
  EXPECT_EQ(shell.StatusText, "");
  SettleUntil([&] { return !clockMessages().empty(); });
  ASSERT_EQ(clockMessages().size(), 1u);
  const sim::Bytes request = clockMessages()[0];
  const sim::Bytes message(request.begin() + 3, request.end());
  EXPECT_EQ(sim::Bytes(message.begin() + 5, message.begin() + 12), (sim::Bytes{0x07, 0xEA, 3, 7, 9, 5, 4}));
  EXPECT_EQ(message[13], 1);  // legal time

  ASSERT_TRUE(form.Connect(""));
  EXPECT_TRUE(form.SetPlantDateTime(when, false));
  EXPECT_TRUE(shell.Connected);
  SettleUntil([&] { return clockMessages().size() == 2; });
  ASSERT_EQ(clockMessages().size(), 2u);
  EXPECT_EQ(clockMessages()[1][3 + 13], 0);
  EXPECT_TRUE(form.Disconnect());

  // A connection that fails skips the send and leaves nothing open.
  adapter.AnswersWelcome = false;
  EXPECT_FALSE(form.SetPlantDateTime(when, true));
  EXPECT_EQ(clockMessages().size(), 2u);
  EXPECT_EQ(prompter.Boxes().size(), 1u);
  EXPECT_EQ(form.ChannelCount(), 0);
  EXPECT_EQ(form.NetworkCount(), 0);
  adapter.AnswersWelcome = true;
  EXPECT_TRUE(form.SetPlantDateTime(when, true));
  SettleUntil([&] { return clockMessages().size() == 3; });
  EXPECT_EQ(clockMessages().size(), 3u);
  EXPECT_EQ(form.ChannelCount(), 0);
}

}  // namespace
