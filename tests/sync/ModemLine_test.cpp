// The modem-line component against the simulated AT modem on a
// pseudo-terminal, on virtual time: dialling, the modem's refusals, the
// two-minute deadline, Abort, reads and writes over the call, the far side
// hanging up, the hang-up itself, and the data channel over the call; with
// the line list, the result codes and the blinking of the on-line lamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "LineQuiet.h"
#include "SimulatedModem.h"
#include "corvida/bus/ModemLines.h"
#include "corvida/bus/Tapi.h"
#include "corvida/bus/TapiDataChannel.h"
#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/Settings.h"
#include "platform/TextFunctions.h"

namespace {

using Millis = GuiThreadServices::Millis;

const std::string kModule = "0A0B0C0D0E01";

// A progress dialog that records what it was told and presses Abort after
// `abortAfter` looks (never when negative).
struct ProgressRecord {
  std::string caption;
  std::vector<std::string> messages;
  int looks = 0;
  int abortAfter = -1;
  bool released = false;
};

class RecordingProgress : public TCallProgress {
 public:
  explicit RecordingProgress(ProgressRecord& record) : record_(record) {}
  ~RecordingProgress() override { record_.released = true; }
  void SetCaption(const std::string& caption) override { record_.caption = caption; }
  void SetMessage(const std::string& message) override { record_.messages.push_back(message); }
  bool IsVisible() override { return true; }
  bool AbortPressed() override { return record_.abortAfter >= 0 && ++record_.looks > record_.abortAfter; }

 private:
  ProgressRecord& record_;
};

class ModemLine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(modem.PortPath().empty());
    WriteIniString(kModemPortsKey, modem.PortPath());
    device.Greeting.clear();  // the tests read the call's bytes themselves
    tapi.RxLed = [this](bool on) { lamps.push_back({'R', on}); };
    tapi.TxLed = [this](bool on) { lamps.push_back({'T', on}); };
    tapi.OnlineLed = [this](bool on) { lamps.push_back({'O', on}); };
    // The modem and the line's threads answer in real time: virtual time
    // moves on only when neither has bytes in hand or on their way.
    gui.SetQuietCheck([this] { return sim::ModemLineQuiet(tapi, modem, nullptr); });
  }
  void TearDown() override {
    SetCallProgressDialog(nullptr);
    tapi.OnRx = nullptr;
    tapi.OnCallEnded = nullptr;
    tapi.Close();
    gui.SetQuietCheck(nullptr);
  }

  long long Line() const { return ModemLinePermanentId(modem.PortPath()); }
  bool Lit(char lamp) const {
    for (auto it = lamps.rbegin(); it != lamps.rend(); ++it) {
      if (it->first == lamp) return it->second;
    }
    return false;
  }
  std::string ReadText(int count) {
    std::string text(static_cast<std::size_t>(count), '\0');
    text.resize(static_cast<std::size_t>(tapi.Read(reinterpret_cast<std::uint8_t*>(text.data()), count)));
    return text;
  }
  // Pumps until `done` (virtual time bounded).
  bool PumpUntil(const std::function<bool()>& done) { return gui.WaitUntil(done, Millis(5000)); }

  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  sim::SimulatedModemDevice device{kModule};
  sim::SimulatedModem modem{&device, nullptr};
  std::vector<std::pair<char, bool>> lamps;
  TTapi tapi;
};

TEST_F(ModemLine, DialsMovesBytesOverTheCallAndHangsUpWithEscapeAndATH) {
  std::vector<std::string> traces;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&traces](const std::string& text) { traces.push_back(text); });

  ASSERT_TRUE(tapi.Dial(Line(), " 0123 ", false));
  EXPECT_TRUE(tapi.IsConnected());
  EXPECT_TRUE(Lit('O'));
  EXPECT_EQ(modem.Commands(), (std::vector<std::string>{kDefaultModemInit, "ATD0123"}));
  EXPECT_EQ(modem.Calls, 1);

  EXPECT_EQ(tapi.Write("tolvin\r"), 7);
  EXPECT_EQ(ReadText(12), kModule);
  EXPECT_EQ(modem.LoginWords(), std::vector<std::string>{"tolvin"});
  // Nothing more comes: the read gives what it has when its time is up.
  tapi.ReadTimeout = 300;
  const Millis before = gui.Now();
  EXPECT_EQ(ReadText(5), "");
  EXPECT_EQ(gui.Now() - before, Millis(300));

  EXPECT_TRUE(tapi.TapiHangup());
  EXPECT_FALSE(tapi.IsConnected());
  EXPECT_FALSE(tapi.IsOpened());
  EXPECT_TRUE(modem.WaitCallEnded());
  EXPECT_EQ(modem.Hangups, 1);
  EXPECT_EQ(modem.LineDrops, 0);
  EXPECT_FALSE(Lit('O') || Lit('R') || Lit('T'));
  // Without a call, reads and writes answer 0 at once.
  std::uint8_t byte = 0;
  EXPECT_EQ(tapi.Read(&byte, 1), 0);
  EXPECT_EQ(tapi.Write("x"), 0);

  SetDebugOutputSink(nullptr);
  SetDebugOutputEnabled(false);
  bool calling = false;
  for (const std::string& text : traces) {
    EXPECT_EQ(text.find("tolvin"), std::string::npos) << text;  // the login word is never traced
    calling |= text == "TAPI info: Calling  0123 ";
  }
  EXPECT_TRUE(calling);
}

// The call's data goes out as on a serial line: no event runs inside the
// send, so that a reply to the bytes (posted as soon as it is read) reaches
// whoever waits for it after the send, never an event inside it.
TEST_F(ModemLine, DataGoesOutWithoutRunningEventsInsideTheSend) {
  ASSERT_TRUE(tapi.Dial(Line(), "0123", false));
  EXPECT_EQ(tapi.Write("tolvin\r"), 7);
  EXPECT_EQ(ReadText(12), kModule);
  bool ran = false;
  gui.Post([&ran] { ran = true; });
  const std::string frame = "\x82\x01\x00\x83\x01";
  EXPECT_EQ(tapi.WriteBuffer(reinterpret_cast<const std::uint8_t*>(frame.data()), 5), 5);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(PumpUntil([&] { return ran && modem.Relayed >= 5; }));
}

TEST_F(ModemLine, TheHangUpReachesTheModemEvenWhenItsWritesAreNotWaitedFor) {
  ASSERT_TRUE(tapi.Dial(Line(), "0123", false));
  // No real time for the writer: the waits for "+++" and "ATH" run out at
  // once, and the port closes right after.
  gui.SetQuietCheck(nullptr);
  tapi.Close();
  EXPECT_TRUE(modem.WaitCallEnded());
  EXPECT_EQ(modem.Hangups, 1);
  EXPECT_EQ(modem.LineDrops, 0);
}

TEST_F(ModemLine, ALateResultOfAnEarlierCallIsNoAnswerToTheInitialisation) {
  modem.StrayNoCarrier = true;
  EXPECT_TRUE(tapi.Dial(Line(), "0123", false));
  EXPECT_EQ(modem.Calls, 1);
}

TEST_F(ModemLine, ACallThatDoesNotConnectIsHungUpWithTheModemsReason) {
  const std::pair<sim::SimulatedModem::Answer, std::string> cases[] = {
      {sim::SimulatedModem::Answer::Busy, "BUSY"},
      {sim::SimulatedModem::Answer::NoCarrier, "NO CARRIER"},
      {sim::SimulatedModem::Answer::NoDialtone, "NO DIALTONE"},
  };
  for (const auto& [answer, reason] : cases) {
    SCOPED_TRACE(reason);
    modem.NextAnswer = answer;
    lamps.clear();
    EXPECT_FALSE(tapi.Dial(Line(), "0123", false));
    EXPECT_EQ(tapi.LastResult(), reason);
    EXPECT_EQ(tapi.LastError, -1);
    EXPECT_FALSE(tapi.IsConnected());
    EXPECT_FALSE(tapi.IsOpened());
    EXPECT_FALSE(Lit('O'));
    EXPECT_EQ(modem.Calls, 0);
  }
}

TEST_F(ModemLine, NoAnswerGivesUpAtTheTwoMinuteDeadlineWithTheLampBlinking) {
  modem.NextAnswer = sim::SimulatedModem::Answer::NoAnswer;
  const Millis start = gui.Now();
  EXPECT_FALSE(tapi.Dial(Line(), "0123", false));
  const Millis took = gui.Now() - start;
  EXPECT_GE(took, Millis(TTapi::kCallDeadlineMs));
  EXPECT_LT(took, Millis(TTapi::kCallDeadlineMs + 5000));
  EXPECT_EQ(tapi.LastError, -1);
  EXPECT_FALSE(tapi.IsOpened());

  // One lamp step per 100 ms: off first, then the bits of 0x5050A0A0 from
  // the lowest, over again after 31 steps.
  std::vector<bool> blink;
  for (const auto& [lamp, on] : lamps) {
    if (lamp == 'O') blink.push_back(on);
  }
  ASSERT_GE(blink.size(), 70u);
  std::vector<bool> expected{false};
  for (int round = 0; round < 2; ++round) {
    for (int bit = 0; bit < 31; ++bit) expected.push_back(((0x5050A0A0u >> bit) & 1u) != 0);
  }
  EXPECT_EQ(std::vector<bool>(blink.begin(), blink.begin() + 63), expected);
  EXPECT_FALSE(blink.back());  // the hang-up puts it out
}

TEST_F(ModemLine, AbortInTheProgressDialogEndsTheCallWithin100Ms) {
  modem.NextAnswer = sim::SimulatedModem::Answer::NoAnswer;
  ProgressRecord record;
  record.abortAfter = 3;
  SetCallProgressDialog([&record] { return std::make_unique<RecordingProgress>(record); });
  Millis pressed{0};
  EXPECT_FALSE(tapi.Dial(Line(), "0123", true));
  pressed = gui.Now();
  EXPECT_EQ(record.looks, 4);
  EXPECT_EQ(record.caption, "Calling 0123");
  EXPECT_EQ(record.messages, (std::vector<std::string>{"Opening line", "Setting up modem", "Making call"}));
  EXPECT_TRUE(record.released);
  EXPECT_FALSE(tapi.IsOpened());
  EXPECT_EQ(tapi.LastError, -1);
  EXPECT_LT(pressed, Millis(4 * 100 + 5000));  // a few lamp steps, then the hang-up
}

TEST_F(ModemLine, AnUnknownLineOrANumberThatCarriesMoreFailsBeforeAnythingIsShownOrSent) {
  ProgressRecord record;
  SetCallProgressDialog([&record] { return std::make_unique<RecordingProgress>(record); });
  for (const auto& [line, number] : std::vector<std::pair<long long, std::string>>{
           {-1, "0123"}, {Line() + 1, "0123"}, {Line(), "0123;ATZ"}, {Line(), "0123\rATH"}, {Line(), "  "}}) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(tapi.Dial(line, number, true));
  }
  EXPECT_TRUE(record.caption.empty());
  EXPECT_TRUE(modem.Commands().empty());
  EXPECT_FALSE(tapi.IsConnected());
}

TEST_F(ModemLine, TheFarSideHangingUpEndsTheCall) {
  int ended = 0;
  tapi.OnCallEnded = [&ended] { ++ended; };
  ASSERT_TRUE(tapi.Dial(Line(), "0123", false));
  modem.DropCarrier();
  EXPECT_TRUE(PumpUntil([&] { return ended > 0; }));
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(tapi.IsConnected());
  EXPECT_FALSE(Lit('O'));
  EXPECT_EQ(tapi.Write("x"), 0);
  tapi.Close();
  EXPECT_EQ(ended, 1);  // closing afterwards reports nothing more
}

TEST_F(ModemLine, AModemThatIgnoresTheEscapeIsHungUpByDroppingDTR) {
  modem.AnswersEscape = false;
  ASSERT_TRUE(tapi.Dial(Line(), "0123", false));
  EXPECT_EQ(tapi.Write("tolvin\r"), 7);  // past the login: the call carries data
  EXPECT_EQ(ReadText(12), kModule);
  tapi.Close();
  EXPECT_TRUE(modem.WaitCallEnded());
  EXPECT_EQ(modem.LineDrops, 1);
  EXPECT_EQ(modem.Hangups, 0);
}

TEST_F(ModemLine, ABlockLargerThanTheReadFillsItAndTheRestGoesOnlyToOnRx) {
  device.LoginReply = "ABCDEFGHIJKLMNOPQRST";  // 20 bytes in one block
  std::string received;
  tapi.OnRx = [&received](const std::uint8_t* data, int count) {
    received.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
    return true;
  };
  ASSERT_TRUE(tapi.Dial(Line(), "0123", false));
  ASSERT_EQ(tapi.Write("tolvin\r"), 7);
  EXPECT_EQ(ReadText(13), "ABCDEFGHIJKLM");
  tapi.ReadTimeout = 200;
  EXPECT_EQ(ReadText(7), "");
  EXPECT_EQ(received, "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(ModemLine, TheDataChannelCarriesTheCallsBytes) {
  ASSERT_TRUE(tapi.Dial(Line(), "0123", false));
  std::vector<std::string> traces;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&traces](const std::string& text) { traces.push_back(text); });
  std::vector<TDataChannelStatus> reports;
  std::string received;
  {
    TTapiDataChannel channel(&tapi);
    EXPECT_EQ(channel.GetName(), "TapiDataChannel");
    EXPECT_FALSE(channel.SetConfiguration("<SERIAL port=/dev/ttyS0>"));
    EXPECT_FALSE(channel.HasSetupDialog());
    channel.OnStatus = [&reports](TDataChannelStatus status) { reports.push_back(status); };
    channel.AddRxHandler([&received](const std::uint8_t* data, int count) {
      if (data) received.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
      return true;
    });
    EXPECT_TRUE(channel.Connect());
    const std::string login = "tolvin\r";
    EXPECT_TRUE(channel.Send(reinterpret_cast<const std::uint8_t*>(login.data()), 7));
    EXPECT_TRUE(PumpUntil([&] { return received.size() >= 12; }));
    EXPECT_EQ(received, kModule);
    const std::string frame = "\x82\x01\x00\x83\x01";
    EXPECT_TRUE(channel.Send(reinterpret_cast<const std::uint8_t*>(frame.data()), 5));
    EXPECT_TRUE(PumpUntil([&] { return modem.Relayed >= 5; }));
    EXPECT_TRUE(channel.Disconnect());
    EXPECT_FALSE(channel.IsConnected());
    EXPECT_FALSE(channel.Send(reinterpret_cast<const std::uint8_t*>(frame.data()), 5));
  }
  SetDebugOutputSink(nullptr);
  SetDebugOutputEnabled(false);
  // The channel's traces give counts, never the bytes: frames carry the login
  // word, passwords and door codes.
  for (const std::string& text : traces) {
    EXPECT_EQ(text.find("746f6c76696e"), std::string::npos) << text;
    EXPECT_EQ(text.find("tolvin"), std::string::npos) << text;
  }
  EXPECT_EQ(tapi.OnRx, nullptr);  // the channel let go of the call
  EXPECT_TRUE(tapi.IsConnected());
  ASSERT_GE(reports.size(), 4u);
  EXPECT_EQ(reports[0], dcsConnecting);
  EXPECT_EQ(reports[1], dcsConnecting | dcsConnected);
  EXPECT_EQ(reports.back() & dcsConnected, 0);
}

TEST(ModemLines, LinesComeFromTheSettingThenTheSystemOnceEachWithStableIdentifiers) {
  WriteIniString(kModemPortsKey, "/dev/ttyX9; COM2 ;;/dev/ttyX9");
  const auto lines = ListModemLines([](const TSerialPortCallback& callback) {
    callback({"/dev/ttyUSB3", "USB modem"});
    callback({"/dev/ttyS1", "Built-in port"});  // COM2 again
  });
  std::vector<std::string> names;
  for (const auto& line : lines) names.push_back(line.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Modem on /dev/ttyX9", "Modem on /dev/ttyS1",
                                             "Modem on /dev/ttyUSB3: USB modem"}));
  EXPECT_EQ(lines[0].PermanentId, ModemLinePermanentId("/dev/ttyX9"));
  EXPECT_EQ(ModemLinePermanentId("COM2"), ModemLinePermanentId("/dev/ttyS1"));
  EXPECT_NE(ModemLinePermanentId("/dev/ttyS1"), ModemLinePermanentId("/dev/ttyS2"));
  for (const auto& line : lines) EXPECT_GE(line.PermanentId, 0);
  WriteIniString(kModemPortsKey, "");
}

TEST(ModemLines, OnlyModemCommandsAndTelephoneNumbersGoToTheModem) {
  for (const char* good : {"ATZ", "at&f E0", "ATE0V1X4"}) EXPECT_TRUE(ValidModemCommand(good)) << good;
  for (const std::string& bad : {std::string(), std::string("A"), std::string("ZAT"),
                                 std::string("ATZ\rATD123"), "AT" + std::string(59, 'Z')})
    EXPECT_FALSE(ValidModemCommand(bad)) << bad;
  // Ordinary numbers as installers write them; the separators are dropped.
  const std::pair<const char*, const char*> dialled[] = {
      {"0123", "0123"},
      {" 0,123 ", "0,123"},
      {"P0T1,2", "P0T1,2"},
      {"t99", "t99"},
      {"02 1234567", "021234567"},
      {"02-1234567", "021234567"},
      {"+390212345678", "+390212345678"},
      {"(02) 1234567", "021234567"},
      {"9W0212345678", "9W0212345678"},
      {"*31#0212345678", "*31#0212345678"},
      {"02.123/4567", "021234567"},
  };
  for (const auto& [number, dial] : dialled) {
    EXPECT_TRUE(ValidDialNumber(number)) << number;
    EXPECT_EQ(DialString(number), dial) << number;
  }
  // Anything else could carry a command to the modem, and says why.
  const std::pair<const char*, const char*> refused[] = {
      {"", "no digit"},
      {"   ", "no digit"},
      {"+-()", "no digit"},
      {"0123;", "\";\""},
      {"0123\r", "0x0D"},
      {"02 12;ATH", "\";\""},
      {"0212345678A", "\"A\""},
      {"02\x80"
       "123",
       "0x80"},
  };
  for (const auto& [number, why] : refused) {
    EXPECT_FALSE(ValidDialNumber(number)) << number;
    EXPECT_NE(DialNumberProblem(number).find(why), std::string::npos)
        << number << ": " << DialNumberProblem(number);
  }

  const long long line = ModemLinePermanentId("/dev/ttyX1");
  EXPECT_EQ(ModemLineInit(line), kDefaultModemInit);
  EXPECT_TRUE(SetModemLineInit(line, "AT&F"));
  EXPECT_EQ(ModemLineInit(line), "AT&F");
  std::string error;
  EXPECT_FALSE(SetModemLineInit(line, "AT\rATD1", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ModemLineInit(line), "AT&F");
}

TEST(ModemResults, ResultLinesAreReadByTheirWords) {
  const std::pair<const char*, TModemResult> cases[] = {
      {"OK", TModemResult::Ok},
      {"CONNECT", TModemResult::Connect},
      {"CONNECT 19200/V42", TModemResult::Connect},
      {"CONNECTED", TModemResult::None},
      {"BUSY", TModemResult::Disconnected},
      {"NO CARRIER", TModemResult::Disconnected},
      {"NO DIALTONE", TModemResult::Disconnected},
      {"NO ANSWER", TModemResult::Disconnected},
      {"ERROR", TModemResult::Error},
      {"RING", TModemResult::Ring},
      {"ATD0123", TModemResult::None},
      {"ok", TModemResult::None},
  };
  for (const auto& [line, result] : cases) EXPECT_EQ(ClassifyModemResult(line), result) << line;
}

// A dial ends at its first result: a CONNECT after the modem's BUSY is no
// call. The call's data is what follows the CONNECT line, never the line
// feed of its CR LF, in whichever read that comes.
TEST(ModemResults, ADialEndsAtItsFirstResultAndItsDataFollowsTheConnectLine) {
  struct Case {
    std::vector<std::string> reads;
    bool connected;
    std::string data;
  };
  const Case cases[] = {
      {{"ATD0123\r\r\nCONNECT 9600\r\n\x82\x01"}, true, "\x82\x01"},
      {{"CONNECT 9600\r", "\n\x82\x01"}, true, "\x82\x01"},
      {{"CONNECT 9600\r", "\x82\n"}, true, "\x82\n"},
      {{"CONNECT 9600\r\n", "\n\x82"}, true, "\n\x82"},
      {{"BUSY\r\nCONNECT 9600\r\n\x82"}, false, ""},
      {{"NO CARRIER\r\n", "CONNECT\r\n\x82"}, false, ""},
  };
  for (const Case& c : cases) {
    TModemCallState call;
    call.BeginDial();
    std::string data;
    for (const std::string& read : c.reads) data += call.Feed(read);
    EXPECT_EQ(call.Connected, c.connected) << c.reads[0];
    EXPECT_EQ(call.CallStateSignal, c.connected ? 0x100 : 0x4000) << c.reads[0];
    EXPECT_EQ(data, c.data) << c.reads[0];
  }
}

}  // namespace
