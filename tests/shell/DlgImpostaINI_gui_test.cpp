// The communication settings dialog: reading the port from the configuration
// text, which entry is preselected, which ports are offered, and the dialog
// under a display loading, switching and saving the three settings.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/init.h>
#include <wx/tglbtn.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvida/bus/ui/CommunicationSettings.h"
#include "corvida/bus/ui/DlgImpostaINI.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/data/WriteFaults.h"
#include "platform/wx/WxText.h"
#include "tests/support/WxTestApp.h"

namespace {

// Checks the communication settings on two levels. The plain functions that build and split the
// configuration text, pick an entry and test a port are called directly, and the save is run in
// forked children that are stopped at one step after another. TDlgImpostaINI is then driven under
// a display, either by calling its click handlers or by events posted into its modal loop. What a
// save did is read back with ReadIniString, so the settings file is the state shared by these
// tests, and it is removed before each test or round that relies on it.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

// The first "port=" counts and everything after it, less one character, is the port, even a second
// "port=". Text without "port=" gives no value at all, which is not the same as the empty port of
// "<SERIAL port=>".
TEST(CommunicationSettings, PortOfConfigurationTakesTextAfterPortLessLastCharacter) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {kDeclaration + "<SERIAL port=/dev/ttyUSB0>", "/dev/ttyUSB0"},
      {"<SERIAL port=COM3>", "COM3"},
      {"<SERIAL port=COM3", "COM"},  // the last character goes whatever it is
      {"<SERIAL port=>", ""},
      {"<REMOTE ip=1.2.3.4 port=5001> port=x>", "5001> port=x"},
      {"<SERIAL>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, port] : cases) EXPECT_EQ(PortOfConfiguration(text), port) << text;
  EXPECT_EQ(SerialConfiguration("/dev/ttyS0"), kDeclaration + "<SERIAL port=/dev/ttyS0>");
  // The round trip works because the one character dropped is the ">" that SerialConfiguration
  // puts at the end.
  EXPECT_EQ(PortOfConfiguration(SerialConfiguration("/dev/ttyS0")), "/dev/ttyS0");
}

// The port is compared with the part of an entry before the colon, so "/dev/b" fits entries 1 and
// 2 and the later one wins. A result of 0 can also mean that nothing matched; -1 is kept for no
// configured port or an empty list.
TEST(CommunicationSettings, PreselectionIsLastMatchElseFirstEntry) {
  const std::vector<std::string> entries = {"/dev/a: one", "/dev/b: two", "/dev/b: three", "/dev/c: four"};
  EXPECT_EQ(PreselectedPortEntry(entries, std::nullopt), -1);
  EXPECT_EQ(PreselectedPortEntry({}, std::string("/dev/a")), -1);
  EXPECT_EQ(PreselectedPortEntry(entries, std::string("/dev/b")), 2);
  EXPECT_EQ(PreselectedPortEntry(entries, std::string("/dev/gone")), 0);
  EXPECT_EQ(PreselectedPortEntry(entries, std::string("/dev/C")), 0);  // case-sensitive
}

TEST(CommunicationSettings, OnlyPortsThatExistAreUsable) {
  EXPECT_TRUE(SerialPortUsable("/dev/null"));
  EXPECT_FALSE(SerialPortUsable("/dev/corvida-no-such-port"));
  EXPECT_FALSE(SerialPortUsable(""));
}

// The three settings are one change of the settings file: a program stopped
// at any step of the save leaves all three as they were or all three as
// saved (never the modem's interface on the adapter's port), and what a
// stopped save left beside the file goes with the next save.
TEST(CommunicationSettings, ASaveStoppedAtAnyStepLeavesAllThreeOrNone) {
  // The three values in the order in which stored() joins them; DialMode is empty before the save,
  // hence the trailing bar.
  const std::string before = SerialConfiguration("/dev/ttyUSB0") + "|LOCAL|";
  const std::string after = SerialConfiguration("/dev/ttyACM1") + "|MODEM|1";
  const std::string file = GetIniFileName();
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  auto stored = [] {
    return ReadIniString("DataChannelConfiguration") + "|" + ReadIniString("Interface") + "|" +
           ReadIniString("DialMode");
  };
  // Lists the files whose name is that of the settings file plus a dot and more. The settings file
  // itself lacks that dot and is not counted.
  auto leftBeside = [&] {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().rfind(std::filesystem::path(file).filename().string() + ".", 0) ==
          0)
        left.push_back(entry.path().filename().string());
    return left;
  };
  // The number of steps in a save is not written down here: the loop arms a later stop each round
  // and ends with the first child that gets through the whole save.
  bool stopped = true;
  for (int step = 1; stopped; ++step) {
    SCOPED_TRACE("stopped at step " + std::to_string(step));
    // Each round starts from the same stored values, otherwise a completed save of an earlier
    // round could pass for this one's result.
    std::filesystem::remove(file);
    ASSERT_TRUE(WriteIniStrings({{"DataChannelConfiguration", SerialConfiguration("/dev/ttyUSB0")},
                                 {"Interface", "LOCAL"},
                                 {"DialMode", ""}}));
    // The stop ends the process it happens in, so the save runs in a child and the parent lives on
    // to look at the file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ArmStop(step);
      std::string error;
      ::_exit(SaveCommunicationSettings("/dev/ttyACM1: modem", true, 1, &error) ? 0 : 1);
    }
    int status = 0;
    // The file is read only after the child has ended, so no write can still be under way.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Three endings are told apart: the armed stop, 0 for a finished save and 1 for a save that
    // reported failure. The last one fails the assertion below.
    stopped = WEXITSTATUS(status) == kStoppedExitStatus;
    ASSERT_TRUE(stopped || WEXITSTATUS(status) == 0);
    const std::string now = stored();
    EXPECT_TRUE(now == before || now == after) << now;
    // A stopped save may show either state, but one that ran to its end must show the new values.
    if (!stopped) {
      EXPECT_EQ(now, after);
    }
    // Writes a setting back with its own value: a save that touches none of the three but still
    // has to clear away the leftovers.
    ASSERT_TRUE(WriteIniString("Language", ReadIniString("Language")));
    EXPECT_EQ(leftBeside(), std::vector<std::string>{});
  }
}

// Display state is started once for the suite, while each test gets its own prompter and an empty
// settings file. A message box that no test has queued an answer for is reported as a failure.
class DlgImpostaINITest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("DlgImpostaINI_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    std::filesystem::remove(GetIniFileName());
    prompter_.SetUnansweredHandler(
        [](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
  }

  // Three ports, of which the last does not exist and is not offered.
  static TSerialPortSource Ports() {
    // The ports are handed over with /dev/zero first, so a list that shows /dev/null first has
    // been sorted by the dialog.
    return [](const TSerialPortCallback& callback) {
      callback({"/dev/zero", "Zero device"});
      callback({"/dev/null", "Null device"});
      callback({"/dev/corvida-no-such-port", "Gone"});
    };
  }
  static std::vector<std::string> Items(wxComboBox* list) {
    std::vector<std::string> items;
    for (unsigned i = 0; i < list->GetCount(); ++i) items.push_back(FromWx(list->GetString(i)));
    return items;
  }

  ScriptedPrompter prompter_;
  static bool started_;
};

bool DlgImpostaINITest::started_ = false;

TEST_F(DlgImpostaINITest, LoadsSwitchesToModemAndSavesBothChoices) {
  WriteIniString("Interface", "modem");  // not "MODEM": the local line
  WriteIniString("DataChannelConfiguration", SerialConfiguration("/dev/zero"));
  // DialMode holds the id of a line, not its position: 9 is "Line B", which is entry 1 in the
  // list.
  WriteIniString("DialMode", "9");
  int disconnects = 0;
  TDlgImpostaINI dialog(
      nullptr, Ports(),
      [] {
        return std::vector<TModemLine>{{7, "Line A"}, {9, "Line B"}};
      },
      [&] { ++disconnects; });
  dialog.FormShow();

  EXPECT_FALSE(dialog.ModemChosen);
  EXPECT_TRUE(dialog.SpdBtnLocal->GetValue());
  EXPECT_TRUE(dialog.CmbBoxSerial->IsEnabled());
  EXPECT_FALSE(dialog.CmbBoxModem->IsEnabled());
  EXPECT_FALSE(dialog.SpdBtnModemSettings->IsShown());
  EXPECT_EQ(Items(dialog.CmbBoxSerial),
            (std::vector<std::string>{"/dev/null: Null device", "/dev/zero: Zero device"}));
  // The configured /dev/zero is found at index 1, its place after sorting.
  EXPECT_EQ(dialog.CmbBoxSerial->GetSelection(), 1);
  EXPECT_EQ(Items(dialog.CmbBoxModem), (std::vector<std::string>{"Line A", "Line B"}));
  EXPECT_EQ(dialog.CmbBoxModem->GetSelection(), 1);

  dialog.SpdBtnModemClick();
  EXPECT_TRUE(dialog.ModemChosen);
  EXPECT_TRUE(dialog.SpdBtnModem->GetValue());
  EXPECT_FALSE(dialog.SpdBtnLocal->GetValue());
  EXPECT_FALSE(dialog.CmbBoxSerial->IsEnabled());
  EXPECT_TRUE(dialog.CmbBoxModem->IsEnabled());
  // Entry 0 is "Line A" with id 7, which is the value expected in DialMode after Ok.
  dialog.CmbBoxModem->SetSelection(0);
  dialog.BitBtnOkClick();

  EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(ReadIniString("Interface"), "MODEM");
  // Choosing the modem does not drop the port; both choices are stored whichever one is active.
  EXPECT_EQ(ReadIniString("DataChannelConfiguration"), SerialConfiguration("/dev/zero"));
  EXPECT_EQ(ReadIniString("DialMode"), "7");
}

TEST_F(DlgImpostaINITest, NoTelephonyAndNoSelectedPortKeepTheConfiguration) {
  const std::string configuration = kDeclaration + "<SERIAL>";  // no "port=": nothing preselected
  WriteIniString("DataChannelConfiguration", configuration);
  WriteIniString("DialMode", "5");
  TDlgImpostaINI dialog(nullptr, Ports());
  dialog.FormShow();
  EXPECT_EQ(dialog.CmbBoxSerial->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(dialog.CmbBoxModem->GetCount(), 0u);
  // The modem line's settings without a modem line say why nothing opens.
  dialog.SpdBtnModemClick();
  // The answer has to be queued before the click, since the box is answered while the handler is
  // still running.
  prompter_.QueueAnswer(mrOk);
  dialog.SpdBtnModemSettingsClick();
  ASSERT_EQ(prompter_.Boxes().size(), 1u);
  EXPECT_EQ(prompter_.LastBox().text, "There is no modem line on this computer to set up");
  dialog.SpdBtnLocalClick();
  dialog.BitBtnOkClick();
  // With no port selected there is nothing to build a configuration from, so the old text stays as
  // it was, while DialMode goes from "5" to empty because there is no line to choose.
  EXPECT_EQ(ReadIniString("DataChannelConfiguration"), configuration);
  EXPECT_EQ(ReadIniString("Interface"), "LOCAL");
  EXPECT_EQ(ReadIniString("DialMode"), "");
}

TEST_F(DlgImpostaINITest, EscapeAndExitLeaveTheSettingsUnchanged) {
  WriteIniString("Interface", "MODEM");
  WriteIniString("DataChannelConfiguration", SerialConfiguration("/dev/gone"));
  WriteIniString("DialMode", "3");
  for (bool escape : {true, false}) {
    auto* dialog = new TDlgImpostaINI(nullptr, Ports());
    bool modem = false;
    // Neither an index nor wxNOT_FOUND, so the later check for 0 also proves that the posted
    // function ran.
    int selected = -2;
    // Posted before ShowModal, which blocks, and run by its event loop. The locals taken by
    // reference are still alive then.
    dialog->CallAfter([&, dialog] {
      modem = dialog->ModemChosen;
      selected = dialog->CmbBoxSerial->GetSelection();
      // Changes the choice first, so that leaving the dialog has something to discard.
      dialog->SpdBtnLocalClick();
      if (escape) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        dialog->GetEventHandler()->ProcessEvent(key);
      } else {
        wxCommandEvent click(wxEVT_BUTTON, dialog->BitBtnAbort->GetId());
        click.SetEventObject(dialog->BitBtnAbort);
        dialog->BitBtnAbort->GetEventHandler()->ProcessEvent(click);
      }
    });
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    dialog->Destroy();
    EXPECT_TRUE(modem);
    EXPECT_EQ(selected, 0);  // a port no longer present preselects the first entry
    EXPECT_EQ(ReadIniString("Interface"), "MODEM");
    EXPECT_EQ(ReadIniString("DataChannelConfiguration"), SerialConfiguration("/dev/gone"));
    EXPECT_EQ(ReadIniString("DialMode"), "3");
  }
}

}  // namespace
