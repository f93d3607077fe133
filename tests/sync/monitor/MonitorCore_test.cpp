// The monitor's logic: numbering and time-stamping of the logged lines,
// address names, recording around the connection, the button states and the
// log's reset, with the connection, the plant and the window faked.
#include "corvida/sync/monitor/MonitorCore.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "corvida/plant/CommandRunner.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "tests/sync/monitor/MonitorFixture.h"

namespace {

using monitor::TMonitorButtons;
using monitor::TMonitorCore;
using Millis = GuiThreadServices::Millis;

class FakeBus : public monitor::TMonitorBus {
 public:
  bool PlantConnected() override { return connected; }
  bool Connect() override {
    ++connects;
    connectedInCommand = CommandRunner().Running();
    connected = reachable;
    return connected;
  }
  void Disconnect() override {
    ++disconnects;
    connected = false;
  }
  bool ModemCallOpen() override { return modem; }
  void ClearServicePinMode() override { servicePinMode = false; }
  bool ResetPlant() override {
    ++resets;
    resetInCommand = CommandRunner().Running();
    return true;
  }
  void RefreshOnlineState() override { ++refreshes; }

  bool connected = false;
  bool reachable = true;
  bool modem = false;
  bool servicePinMode = true;
  int connects = 0, disconnects = 0, resets = 0, refreshes = 0;
  bool connectedInCommand = false;
  bool resetInCommand = false;
};

class FakeAddresses : public monitor::TMonitorAddresses {
 public:
  bool PlantTreeOpen() override { return open; }
  std::vector<std::pair<std::string, std::string>> DeviceAddresses() override {
    ++builds;
    return devices;
  }
  bool open = true;
  int builds = 0;
  std::vector<std::pair<std::string, std::string>> devices = {
      {"1234", "Hall"}, {"1300", "Flat 4"}, {"1234", "Twin"}};
};

class FakeView : public monitor::TMonitorView {
 public:
  void ShowButtons(const TMonitorButtons& shown) override { buttons = shown; }
  void ShowMessageNumber(int shown) override { number = shown; }
  void RowsChanged() override { ++rowChanges; }
  void SetHourglass(bool on) override { hourglass = on; }
  void HideWindow() override { ++hides; }
  bool WaitDialogOpen() override { return waitDialog; }

  TMonitorButtons buttons;
  int number = -1;
  int rowChanges = 0;
  bool hourglass = false;
  int hides = 0;
  bool waitDialog = false;
};

class MonitorCoreTest : public monitor_test::MonitorDatabaseTest {
 protected:
  void SetUp() override {
    MonitorDatabaseTest::SetUp();
    core.Clock = [this] { return now; };
    core.FormShow();
  }
  std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    log.SetDisplayMask(0xFF);
    for (int i = 0; i < log.RecordCount(); ++i) {
      lines.push_back(std::to_string(static_cast<int>(log.Visible(i).Number)) + " " +
                      monitor::DisplayStampText(log.Visible(i).Stamp).substr(12) + " " +
                      log.Visible(i).Message);
    }
    return lines;
  }

  monitor::TMonitorLog log{kDatabase};
  FakeBus bus;
  FakeAddresses addresses;
  FakeView view;
  TMonitorCore core{log, bus, addresses, view};
  TDateTime now =
      monitor::StampFromMilliseconds(monitor::StampMilliseconds(EncodeDateTime(2024, 3, 5, 8, 5, 9)) + 730);
};

TEST_F(MonitorCoreTest, NumbersAndStampsTheLinesItLogsWhileRecording) {
  core.LogMessage(-1, " before recording");
  EXPECT_EQ(log.RecordCount(), 0);
  core.StartRecording();
  ASSERT_TRUE(core.IsRecording());
  // Decoded messages: a LON message, a Zq packet half a second into its
  // second, a second LON message in the same millisecond, and a Zq packet
  // whose own time lies before the last stamp.
  core.DecodeBusMessage("0104D2000001000000");
  core.DecodeBusMessage("FA8000FF04D20100D7000000");
  core.LogMessage(-1, "+another");
  core.LogMessage(0xFFFF, "Ulast of the second");
  core.LogMessage(0x0100, "Uearly");
  EXPECT_EQ(
      Logged(),
      (std::vector<std::string>{
          "1 08:05:09.000  communication request from 1234 (Hall)  to 0 (broadcast)  on lines 1 , 0 , 0 , 0",
          "2 08:05:09.500 U(1234 (Hall) ) E.P. call",
          "3 08:05:09.501 +another",
          "4 08:05:09.999 Ulast of the second",
          "5 08:05:10.000 Uearly",
      }));
  EXPECT_EQ(view.number, 5);
  EXPECT_EQ(core.MessageCounter(), 5);
}

TEST_F(MonitorCoreTest, NumbersOnFromTheLogsRowsEvenWhenHidden) {
  core.StartRecording();
  for (const char* line : {" one", "urepeat", "dhidden"}) core.LogMessage(-1, line);
  core.StopRecording();
  EXPECT_EQ(log.VisibleCount(), 1);
  core.StartRecording();
  core.LogMessage(-1, " four");
  EXPECT_EQ(log.Visible(1).Number, 4);
  core.StopRecording();

  log.Flush();
  EXPECT_EQ(Rows(), 4);
  core.ResetMessages();
  EXPECT_EQ(view.number, 0);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(core.MessageCounter(), 4);  // set anew by the next start only
  core.StartRecording();
  core.LogMessage(-1, " again");
  EXPECT_EQ(log.Visible(0).Number, 1);
}

TEST_F(MonitorCoreTest, DropsALineThatCannotBeWrittenFromTheList) {
  core.StartRecording();
  core.LogMessage(-1, " kept");
  log.Flush();
  db.ExecuteDirect("ALTER TABLE Monitor RENAME TO Gone");
  core.LogMessage(-1, " lost");
  const int changes = view.rowChanges;
  gui.Sleep(Millis(monitor::TMonitorLog::kWriteDelay));
  EXPECT_EQ(log.RecordCount(), 1);
  EXPECT_EQ(log.PendingCount(), 0);
  EXPECT_EQ(view.rowChanges, changes + 1);
}

TEST_F(MonitorCoreTest, LogsNothingWhileTheNodeInformationDialogIsOpen) {
  core.StartRecording();
  core.NodeInfoOpen = true;
  core.DecodeBusMessage("0104D2000001000000");
  core.NodeInfoOpen = false;
  core.DecodeBusMessage("0504D20000");
  EXPECT_EQ(log.RecordCount(), 1);
}

TEST_F(MonitorCoreTest, NamesAddressesByTheDevicesOfTheOpenPlant) {
  EXPECT_EQ(core.AddressName(1234), "1234 (Hall) ");
  EXPECT_EQ(core.AddressName(1300), "1300 (Flat 4) ");
  EXPECT_EQ(core.AddressName(77), "77");
  EXPECT_EQ(core.AddressName(0), "0 (broadcast) ");
  EXPECT_EQ(addresses.builds, 1);
  // A new recording reads the plant again.
  addresses.devices = {{"77", "Porter"}};
  core.StartRecording();
  EXPECT_EQ(core.AddressName(77), "77 (Porter) ");
  addresses.open = false;
  EXPECT_EQ(core.AddressName(77), "77");
  EXPECT_EQ(core.AddressName(0), "0 (broadcast) ");
}

TEST_F(MonitorCoreTest, RecordsAroundTheConnectionItMade) {
  struct Case {
    const char* what;
    bool connected, reachable, modem;
    bool recording;         // after Start
    int disconnectsOnHide;  // by hiding the window while recording
  };
  const Case cases[] = {
      {"connects and disconnects again", false, true, false, true, 1},
      {"a modem call stays up", false, true, true, true, 0},
      {"a connection found stays", true, true, false, true, 0},
      {"an unreachable plant is not recorded", false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    bus = FakeBus();
    bus.connected = c.connected;
    bus.reachable = c.reachable;
    bus.modem = c.modem;
    core.FormShow();
    core.StartRecording();
    EXPECT_FALSE(bus.servicePinMode) << c.what;
    EXPECT_EQ(core.IsRecording(), c.recording) << c.what;
    const Millis before = gui.Now();
    core.FormHide();
    EXPECT_FALSE(core.IsRecording()) << c.what;
    EXPECT_EQ(bus.disconnects, c.disconnectsOnHide) << c.what;
    EXPECT_EQ(gui.Now() - before, Millis(1000)) << c.what;
    EXPECT_FALSE(log.Active()) << c.what;
    EXPECT_FALSE(view.hourglass) << c.what;
  }
}

// Another command's connection (a programming run that pumps messages while
// the user closes the monitor) is not the monitor's to close.
TEST_F(MonitorCoreTest, LeavesAConnectionItDidNotMakeAlone) {
  bus.connected = true;
  core.FormHide();
  EXPECT_EQ(bus.disconnects, 0);
  // Recording on its own connection, stopped, then the plant connected by
  // another command while the window is still shown.
  bus.connected = false;
  core.FormShow();
  core.StartRecording();
  core.StopRecording();
  EXPECT_EQ(bus.disconnects, 1);
  bus.connected = true;
  core.FormHide();
  EXPECT_EQ(bus.disconnects, 1);
  EXPECT_TRUE(bus.connected);
}

TEST_F(MonitorCoreTest, ExitStopsRecordingAfterAPauseAndHidesTheWindow) {
  core.StartRecording();
  const Millis before = gui.Now();
  core.Exit();
  EXPECT_FALSE(core.IsRecording());
  EXPECT_EQ(gui.Now() - before, Millis(1000));
  EXPECT_EQ(view.hides, 1);
}

TEST_F(MonitorCoreTest, ConnectsForABusCommandAndRecordsItsTraffic) {
  bool recordedInside = false;
  EXPECT_THROW(core.RunBusCommand([&] {
    recordedInside = core.IsRecording();
    throw std::runtime_error("dialog failed");
  }),
               std::runtime_error);
  EXPECT_TRUE(recordedInside);
  EXPECT_FALSE(core.IsRecording());
  EXPECT_EQ(bus.disconnects, 1);
  EXPECT_TRUE(view.buttons.Start);

  // Without a connection the command's body does not run.
  bus.reachable = false;
  bool ran = false;
  core.RunBusCommand([&] { ran = true; });
  EXPECT_FALSE(ran);

  // The reset connects for itself too, and the main window shows the state.
  bus.reachable = true;
  core.ResetPlant();
  EXPECT_EQ(bus.resets, 1);
  EXPECT_EQ(bus.disconnects, 2);
  EXPECT_EQ(bus.refreshes, 1);
  EXPECT_FALSE(view.hourglass);
}

// Every exchange of the monitor runs inside the command runner: the
// connection of Start recording, Test LON's connection and scan, the plant's
// reset. Node info's window runs after the connection's command, its scans
// being commands of their own. While another command runs, each is refused
// and nothing reaches the bus.
TEST_F(MonitorCoreTest, ItsBusCommandsRunInsideTheCommandRunner) {
  ScriptedPrompter prompter;
  core.FormShow();
  core.StartRecording();
  EXPECT_TRUE(bus.connectedInCommand);
  EXPECT_FALSE(CommandRunner().Running());  // the recording listens only
  // The installer's recording keeps its connection from other commands.
  EXPECT_TRUE(core.HoldsConnection());
  core.StopRecording();
  bool scanInCommand = false;
  core.RunBusCommand([&] { scanInCommand = CommandRunner().Running(); });
  EXPECT_TRUE(scanInCommand);
  // Node info's scans, commands of their own, go core by core: the
  // recording that follows them keeps no connection from them.
  bool windowInCommand = true;
  bool heldForTheWindow = true;
  core.RunBusCommand(
      [&] {
        windowInCommand = CommandRunner().Running();
        heldForTheWindow = core.HoldsConnection();
      },
      TMonitorCore::TBodyRuns::AsCommandsOfItsOwn);
  EXPECT_FALSE(windowInCommand);
  EXPECT_FALSE(heldForTheWindow);
  EXPECT_TRUE(bus.connectedInCommand);
  core.ResetPlant();
  EXPECT_TRUE(bus.resetInCommand);
  EXPECT_TRUE(prompter.Boxes().empty());

  const int connects = bus.connects;
  {
    const TCommandRun other;
    ASSERT_TRUE(other.Started());
    bool ran = false;
    core.StartRecording();
    core.RunBusCommand([&] { ran = true; });
    core.ResetPlant();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(core.IsRecording());
  }
  EXPECT_EQ(bus.connects, connects);
  EXPECT_EQ(bus.resets, 1);
  EXPECT_TRUE(prompter.Boxes().empty());
}

TEST(MonitorButtons, FollowRecordingAndTheWaitDialog) {
  //                      start  stop   reset  export testLon reset  info
  EXPECT_EQ(monitor::MonitorButtons(false, false),
            (TMonitorButtons{true, false, true, true, true, true, true}));
  EXPECT_EQ(monitor::MonitorButtons(true, false),
            (TMonitorButtons{false, true, false, false, false, false, false}));
  EXPECT_EQ(monitor::MonitorButtons(false, true),
            (TMonitorButtons{false, false, true, true, false, false, false}));
  EXPECT_EQ(monitor::MonitorButtons(true, true),
            (TMonitorButtons{false, false, false, false, false, false, false}));
}

TEST_F(MonitorCoreTest, ShowsAndHidesClassesAndKeepsTheirRowsInTheTable) {
  core.StartRecording();
  for (const char* line : {"+up", "-down", " lon"}) core.LogMessage(-1, line);
  core.SetClassShown(monitor::kShowErrorsDown, false);
  EXPECT_EQ(log.VisibleCount(), 2);
  EXPECT_EQ(log.Visible(1).Message, " lon");
  core.SetClassShown(monitor::kShowErrorsDown, true);
  EXPECT_EQ(log.VisibleCount(), 3);
  log.Flush();
  EXPECT_EQ(Rows(), 3);
}

}  // namespace
