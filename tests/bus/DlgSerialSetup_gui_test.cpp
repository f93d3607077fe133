// The serial set-up dialog under a display: the ports it lists, the entry it
// preselects, the port it hands back, and the serial channel's Setup going
// through it.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/init.h>

#include <functional>
#include <string>
#include <vector>

#include "corvida/bus/SerialDataChannel.h"
#include "corvida/bus/ui/DlgSerialSetup.h"
#include "tests/support/WxTestApp.h"

namespace {

// Drives the serial set-up dialog with simulated clicks, first on its own with a fixed port list,
// then through a serial channel's Setup with the ports of the machine. The first test calls
// InitDialog and the OK button directly, without a modal loop. The second must queue its actions
// before calling Setup, because Setup blocks until the dialog is ended. The list is deliberately
// out of order, so the sorting can be seen.
const std::vector<TSerialPortInfo> kPorts = {
    {"/dev/ttyUSB0", "USB serial adapter"},
    {"/dev/ttyS0", "16550A"},
    {"/dev/ttyACM0", "Modem"},
};

void FakePorts(const TSerialPortCallback& callback) {
  for (const TSerialPortInfo& port : kPorts) callback(port);
}

std::vector<std::string> Entries(const wxComboBox& list) {
  std::vector<std::string> entries;
  for (unsigned i = 0; i < list.GetCount(); ++i) entries.push_back(list.GetString(i).ToStdString());
  return entries;
}

class DlgSerialSetupTest : public testing::Test {
 protected:
  // Starts wx once for all tests of the suite. The result is kept in a static member because this
  // function runs without a fixture object, and both SetUp and the tear-down need it.
  static void SetUpTestSuite() { started_ = wx_test::Start("DlgSerialSetup_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
  }

  // Once the dialog runs modally, lets `act` work on it (it must end it).
  static void WhenShown(std::function<void(TDlgSerialSetup&)> act) {
    // CallAfter only queues the work; the modal loop that Setup enters later runs it, when the
    // dialog exists. The function is captured by copy because WhenShown has returned by then.
    wxTheApp->CallAfter([act] {
      ASSERT_NE(_DlgSerialSetup, nullptr);
      ASSERT_TRUE(_DlgSerialSetup->IsModal());
      act(*_DlgSerialSetup);
    });
  }
  static void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    // The event is handled before this call returns, so the effects of a click can be checked on
    // the next line.
    button->GetEventHandler()->ProcessEvent(click);
  }

  static bool started_;
};

bool DlgSerialSetupTest::started_ = false;

TEST_F(DlgSerialSetupTest, ListsThePortsSortedAndPreselectsTheCurrentOne) {
  TDlgSerialSetup dialog(nullptr, FakePorts);
  EXPECT_EQ(dialog.GetTitle(), "Serial Parameters");
  EXPECT_TRUE(dialog.HasFlag(wxSTAY_ON_TOP));
  struct Case {
    std::string portName;
    int selected;
    std::string chosen;
  } cases[] = {
      {"/dev/ttyS0", 1, "/dev/ttyS0"},
      {"COM1", 1, "/dev/ttyS0"},
      {"COM5", wxNOT_FOUND, ""},
      {"", wxNOT_FOUND, ""},
  };
  for (const Case& c : cases) {
    dialog.PortName = c.portName;
    // Runs the dialog's initialisation anew for each case. The list must still hold exactly three
    // entries afterwards, so it has to be refilled and not appended to.
    dialog.InitDialog();
    EXPECT_EQ(Entries(*dialog.CmbBoxSerial),
              (std::vector<std::string>{"/dev/ttyACM0: Modem", "/dev/ttyS0: 16550A",
                                        "/dev/ttyUSB0: USB serial adapter"}));
    EXPECT_EQ(dialog.CmbBoxSerial->GetSelection(), c.selected) << c.portName;
    Click(dialog.BitBtnOk);
    // OK stores the bare port name without the description shown in the list. With nothing
    // selected it stores an empty name, so "COM5" is lost and not kept.
    EXPECT_EQ(dialog.PortName, c.chosen) << c.portName;
  }
}

TEST_F(DlgSerialSetupTest, TheChannelsSetupShowsTheDialogWithTheSystemsPorts) {
  std::vector<std::string> systemEntries;
  // The real ports differ from machine to machine, so the test collects them itself and compares
  // only the number of entries.
  EnumerateSerialPorts([&](const TSerialPortInfo& port) { systemEntries.push_back(SerialPortEntry(port)); });
  InstallSerialSetupDialog();
  TSerialDataChannel channel;
  // A port name that no system should list, so the dialog opens with nothing preselected.
  channel.SetConfiguration("<SERIAL port=/dev/corvida-absent>");

  // Exit keeps the port.
  WhenShown([&](TDlgSerialSetup& dialog) {
    EXPECT_EQ(Entries(*dialog.CmbBoxSerial).size(), systemEntries.size());
    EXPECT_EQ(dialog.CmbBoxSerial->GetSelection(), wxNOT_FOUND);
    dialog.EndModal(wxID_CANCEL);
  });
  // False means that the configuration did not change, as the dialog was left without OK.
  EXPECT_FALSE(channel.Setup());
  EXPECT_EQ(channel.GetPortName(), "/dev/corvida-absent");

  // OK with nothing selected empties it: a change.
  WhenShown([&](TDlgSerialSetup& dialog) {
    dialog.CmbBoxSerial->SetSelection(wxNOT_FOUND);
    Click(dialog.BitBtnOk);
  });
  EXPECT_TRUE(channel.Setup());
  EXPECT_EQ(channel.GetPortName(), "");
  // The global pointer is cleared once the dialog has closed; WhenShown relies on it being set
  // only while one exists.
  EXPECT_EQ(_DlgSerialSetup, nullptr);
  // Removes the installed dialog again, since the hook is shared by all serial channels in the
  // process and would outlast this test.
  SetSerialSetupDialog({});
}

}  // namespace
