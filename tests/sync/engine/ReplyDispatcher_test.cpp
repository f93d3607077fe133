// The reply dispatcher: which waiting state takes which device message, what
// it decodes, the record transfer steps, and replies from other devices than
// the addressed one; the explicit-result transitions.
#include "corvida/sync/engine/ReplyDispatcher.h"

#include <gtest/gtest.h>

#include <functional>

#include "ScriptedLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/EngineText.h"
#include "corvida/sync/engine/PresetAcknowledgement.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"

namespace {

using namespace engine;

const std::string kDevice = "0A1B2C3D4E5F";
const std::string kOther = "111111111111";

class EngineDispatcherTest : public testing::Test {
 protected:
  void SetUp() override { ResetEngine(); }
  TEngineState& s = State();
};

TEST_F(EngineDispatcherTest, DescriptionStatusGoesToTheFirstWaitingReader) {
  struct Case {
    const char* name;
    std::uint8_t TEngineState::*state;
    std::uint8_t from;
    std::uint8_t to;
    std::function<const TDeviceIdentity&()> record;
  } cases[] = {
      {"Ulvan", &TEngineState::UlvanReadState, 1, 2, [this]() -> const TDeviceIdentity& { return s.Ulvan; }},
      {"Velmar", &TEngineState::VelmarReadState, 1, 2,
       [this]() -> const TDeviceIdentity& { return s.Velmar; }},
      {"Garvo", &TEngineState::GarvoReadState, 5, 6, [this]() -> const TDeviceIdentity& { return s.Garvo; }},
      {"Tobrin", &TEngineState::TobrinReadState, 5, 6,
       [this]() -> const TDeviceIdentity& { return s.Tobrin; }},
      {"Farsel", &TEngineState::FarselReadState, 5, 6,
       [this]() -> const TDeviceIdentity& { return s.Farsel; }},
      {"Dronik", &TEngineState::DronikReadState, 5, 6,
       [this]() -> const TDeviceIdentity& { return s.Dronik; }},
  };
  for (const Case& c : cases) {
    ResetEngine();
    s.*c.state = c.from;
    // The first character 0xC1 loses its top bit.
    UpdateArrivedParser(DeviceMessage("82", kDevice, "C1414C4C2020202020202020202020"));
    EXPECT_EQ(s.*c.state, c.to) << c.name;
    EXPECT_EQ(c.record().Description, "AALL" + std::string(11, ' ') + std::string(1, '\0')) << c.name;
  }
  // Ulvan first when both wait.
  ResetEngine();
  s.UlvanReadState = 1;
  s.VelmarReadState = 1;
  UpdateArrivedParser(DeviceMessage("82", kDevice, "4142"));
  EXPECT_EQ(s.UlvanReadState, 2);
  EXPECT_EQ(s.VelmarReadState, 1);
}

TEST_F(EngineDispatcherTest, RecordStatusAnnouncesTheSize) {
  s.RecordReadState = 1;
  s.RecordBuffer = "stale";
  // Table 00, flags 0x8A, count 4, length 10, status word 3.
  UpdateArrivedParser(DeviceMessage("9E", kDevice, "008A04000A0003"));
  EXPECT_EQ(s.RecordReadState, 2);
  EXPECT_EQ(s.RecordFlags, 0x8A);
  EXPECT_EQ(s.RecordRemaining, 14);
  EXPECT_EQ(s.RecordDataLength, 10);
  EXPECT_EQ(s.RecordStatusWord, 3);
  EXPECT_EQ(s.RecordPos, 1);
  EXPECT_TRUE(s.RecordBuffer.empty());
}

TEST_F(EngineDispatcherTest, MemoryCrcCompletesOnlyAWholeMatchingRecord) {
  s.RecordReadState = 1;
  UpdateArrivedParser(DeviceMessage("9E", kDevice, "008A04000A0001"));
  s.RecordReadState = 3;
  UpdateArrivedParser(DeviceMessage("94", kDevice,
                                    "09"
                                    "010203040506070809"));
  EXPECT_EQ(s.RecordReadState, 4);
  EXPECT_EQ(s.RecordBuffer, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09"));
  s.RecordReadState = 3;
  // 9 of 14 bytes: the checksum of what came cannot complete the read.
  UpdateArrivedParser(DeviceMessage("96", kDevice, NumberToHex(CalcChecksum(s.RecordBuffer), 4)));
  EXPECT_EQ(s.RecordReadState, 3);
  EXPECT_TRUE(s.RecordChecksumMismatch);

  UpdateArrivedParser(DeviceMessage("94", kDevice,
                                    "05"
                                    "0A0B0C0D0E"));
  s.RecordReadState = 3;
  UpdateArrivedParser(DeviceMessage("96", kDevice, NumberToHex(CalcChecksum(s.RecordBuffer) ^ 1, 4)));
  EXPECT_EQ(s.RecordReadState, 3);
  UpdateArrivedParser(DeviceMessage("96", kDevice, NumberToHex(CalcChecksum(s.RecordBuffer), 4)));
  EXPECT_EQ(s.RecordReadState, 5);
  EXPECT_EQ(s.RecordBuffer.size(), 14u);
}

TEST_F(EngineDispatcherTest, MemoryCrcComparesSixteenBitValues) {
  struct Case {
    std::uint16_t sum;
    const char* crc;
  } cases[] = {{0xEDCC, "1234"}, {0x2000, "E000"}};
  for (const Case& c : cases) {
    ResetEngine();
    // A record of count bytes whose sum is c.sum.
    std::string bytes;
    for (unsigned left = c.sum; left > 0; left -= std::min(left, 255u)) {
      bytes.push_back(static_cast<char>(std::min(left, 255u)));
    }
    s.RecordReadState = 3;
    s.RecordRemaining = static_cast<std::uint16_t>(bytes.size());
    s.RecordBuffer = bytes;
    UpdateArrivedParser(DeviceMessage("96", kDevice, c.crc));
    EXPECT_EQ(s.RecordReadState, 5) << c.crc;
  }
}

TEST_F(EngineDispatcherTest, DataBeyondTheAnnouncedSizeIsNotKept) {
  s.RecordReadState = 1;
  UpdateArrivedParser(DeviceMessage("9E", kDevice, "00810200000001"));  // 2 bytes announced
  for (int i = 0; i < 3; ++i) {
    s.RecordReadState = 3;
    UpdateArrivedParser(DeviceMessage("94", kDevice, "17" + std::string(46, 'A')));
  }
  EXPECT_EQ(s.RecordBuffer, "\xAA\xAA");
}

TEST_F(EngineDispatcherTest, PushbuttonsStatusFillsTheKeys) {
  s.TobrinReadState = 9;
  UpdateArrivedParser(DeviceMessage("87", kDevice, "03050064"));
  EXPECT_EQ(s.Tobrin.KeyAddresses[2], 100);
  EXPECT_EQ(s.Tobrin.KeyAddresses[3], 101);
  EXPECT_EQ(s.Tobrin.KeyAddresses[4], 102);
  EXPECT_EQ(s.Tobrin.KeyAddresses[5], 0);
  EXPECT_EQ(s.TobrinReadState, 9);
  UpdateArrivedParser(DeviceMessage("87", kDevice,
                                    "0000"
                                    "0007"));  // first key 0: nothing
  EXPECT_EQ(s.Tobrin.KeyAddresses[0], 0);
  EXPECT_EQ(s.TobrinReadState, 9);
  UpdateArrivedParser(DeviceMessage("87", kDevice,
                                    "3F40"
                                    "00C8"));
  EXPECT_EQ(s.Tobrin.KeyAddresses[62], 200);
  EXPECT_EQ(s.Tobrin.KeyAddresses[63], 201);
  EXPECT_EQ(s.TobrinReadState, 10);
}

TEST_F(EngineDispatcherTest, ConfigurationRecordsAreDecodedInTheirOrder) {
  s.VelmarReadState = 3;
  // Address 0x0102, lines 1-4, devs 10-20, users 30-40, door 5 s, mode
  // 0x93 (DCon1, DCon2, FixLum, EpType), aux 2 x 5 s, pay phone 7, Farsel 8.
  UpdateArrivedParser(DeviceMessage("91", kDevice,
                                    "0102"
                                    "01020304"
                                    "000A0014001E0028"
                                    "05"
                                    "93"
                                    "02"
                                    "0007"
                                    "0008"));
  const TVelmarConfiguration& v = s.Velmar;
  EXPECT_EQ(s.VelmarReadState, 4);
  EXPECT_EQ(v.Address, 0x0102);
  EXPECT_EQ(v.Lines[3], 4);
  EXPECT_EQ(v.DevsFirst, 10);
  EXPECT_EQ(v.UsersLast, 40);
  EXPECT_EQ(v.DoorTime, 5);
  EXPECT_TRUE(v.DCon1 && v.DCon2 && !v.DCon3 && !v.DCon4 && v.FixLum && v.EpType);
  EXPECT_EQ(v.AuxTime, 10);
  EXPECT_EQ(v.PayPhoneAddress, 7);
  EXPECT_EQ(v.FarselAddress, 8);
  for (int day = 0; day < 7; ++day) UpdateArrivedParser(DeviceMessage("99", kDevice, "01"));
  EXPECT_EQ(s.VelmarReadState, 11);
  UpdateArrivedParser(DeviceMessage("99", kDevice, "01"));  // past the seventh: no longer awaited
  EXPECT_EQ(s.VelmarReadState, 11);

  s.UlvanReadState = 3;
  UpdateArrivedParser(DeviceMessage("8A", kDevice,
                                    "0001"
                                    "0002"
                                    "03040506"
                                    "000700080009000A000B000C"
                                    "0D0E"
                                    "40"));
  EXPECT_EQ(s.UlvanReadState, 5);
  EXPECT_EQ(s.Ulvan.Word2, 2);
  EXPECT_EQ(s.Ulvan.Words[5], 12);
  EXPECT_EQ(s.Ulvan.Bytes2[1], 14);
  EXPECT_TRUE(s.Ulvan.Flag);
  UpdateArrivedParser(DeviceMessage("9B", kDevice,
                                    "09"
                                    "414243"
                                    "444546"
                                    "474849"
                                    "313233343536373839"
                                    "0A0B"));
  EXPECT_EQ(s.UlvanReadState, 6);
  EXPECT_EQ(s.Ulvan.PhoneTexts[2], "GHI");
  EXPECT_EQ(s.Ulvan.Password, "123456789");
  EXPECT_EQ(s.Ulvan.PhoneBytes[1], 11);

  s.FarselReadState = 7;
  UpdateArrivedParser(DeviceMessage("8C", kDevice,
                                    "0001"
                                    "21"
                                    "43"
                                    "65" +
                                        std::string(36, '0') + "05"));
  EXPECT_EQ(s.FarselReadState, 8);
  EXPECT_EQ(s.Farsel.LowNibbles[0], 1);
  EXPECT_EQ(s.Farsel.HighNibbles[2], 6);
  EXPECT_TRUE(s.Farsel.Flags[0] && !s.Farsel.Flags[1] && s.Farsel.Flags[2]);

  s.CountersReadState = 1;
  UpdateArrivedParser(DeviceMessage("A8", kDevice,
                                    "0003"
                                    "00010002"
                                    "FFFF0000"));
  EXPECT_EQ(s.UlvanCounters.Counter1, 0x00010002u);
  EXPECT_EQ(s.UlvanCounters.Counter2, 0xFFFF0000u);

  s.IdCodeState = 1;
  UpdateArrivedParser(
      "FB"
      "1234ABCD");  // 251 carries no source identifier
  EXPECT_EQ(s.IdCodeText, "1234ABCD");
  EXPECT_EQ(s.IdCodeState, 2);
}

TEST_F(EngineDispatcherTest, AcknowledgementsMoveTheirStates) {
  s.RecordWriteAck = 1;
  s.UserRecordWriteAck = 1;
  UpdateArrivedParser(DeviceMessage("95", kDevice, ""));
  EXPECT_EQ(s.RecordWriteAck, 2);
  EXPECT_EQ(s.UserRecordWriteAck, 1);
  UpdateArrivedParser(DeviceMessage("95", kDevice, ""));
  EXPECT_EQ(s.UserRecordWriteAck, 2);

  // 252 with nothing waiting changes nothing; it acknowledges a list
  // deletion, else refuses a status request.
  ResetEngine();
  UpdateArrivedParser(DeviceMessage("FC", "", ""));
  EXPECT_EQ(s.ListDeletionState, 0);
  EXPECT_EQ(s.StatusTextState, 0);
  s.ListDeletionState = 1;
  s.StatusTextState = 1;
  UpdateArrivedParser(DeviceMessage("FC", "", ""));
  EXPECT_EQ(s.ListDeletionState, 2);
  EXPECT_EQ(s.StatusTextState, 1);
  UpdateArrivedParser(DeviceMessage("FC", "", ""));
  EXPECT_EQ(s.StatusTextState, 3);
}

TEST_F(EngineDispatcherTest, ConfigurationStatusAcknowledgesOrCarriesTheStatusText) {
  for (const char* code : {"8F", "AC", "AF", "B2", "B8"}) {
    ResetEngine();
    s.MessageAckState = 1;
    s.StatusTextState = 1;
    UpdateArrivedParser(DeviceMessage(code, kDevice, "0102"));
    EXPECT_EQ(s.MessageAckState, 2) << code;
    EXPECT_EQ(s.StatusTextState, 1) << code;
    // The status text is a Zq record that follows the code directly; its
    // first bytes are the Zq device's identifier, so the request's target is
    // not looked for there.
    s.ExpectedSource = kDevice;
    UpdateArrivedParser(DeviceMessage(code, "", "40A1B2C30102"));
    EXPECT_EQ(s.StatusTextState, 2) << code;
    EXPECT_EQ(s.RecordBuffer, "40A1B2C30102" + std::string(48, '0')) << code;
  }
  ResetEngine();
  s.MessageAckState = 1;
  UpdateArrivedParser(DeviceMessage("90", kDevice, ""));  // a preset is no acknowledgement
  EXPECT_EQ(s.MessageAckState, 1);
}

// A table record names no source, so an interface's acknowledgement (its
// identifier, then what it acknowledged) looks like one of its records: the
// same acknowledgement repeated while a table is read is no record, nor is
// anything shorter than a whole record.
TEST_F(EngineDispatcherTest, ARepeatedAcknowledgementIsNoTableRecord) {
  const std::string kInterface = "4A1B2C3D5E6F";
  const std::string closing = "AE" + kInterface + "000000";
  const std::string acknowledgement = "AF" + kInterface + "000000";
  AwaitAcknowledgement(closing, TPresetAcknowledgers{kInterface, ""});
  UpdateArrivedParser(acknowledgement);
  EXPECT_EQ(s.MessageAckState, 2);
  EndAwaitedAcknowledgement();

  // The controller's table is read: the acknowledgement comes again, as it
  // went and padded to the length of a record, and a short message comes.
  ResetRequestStates();
  s.ExpectedSource = kDevice;
  s.StatusTextState = 1;
  for (const std::string& message :
       {acknowledgement, DeviceMessage("AF", kInterface, ""), std::string("AF4A1B2C3D01020300")}) {
    UpdateArrivedParser(message);
    EXPECT_EQ(s.StatusTextState, 1) << message;
  }
  // The record itself: the interface's Zq identifier, a key's address and
  // value.
  UpdateArrivedParser(DeviceMessage("AF", "", "4A1B2C3D012C07"));
  EXPECT_EQ(s.StatusTextState, 2);
  EXPECT_EQ(s.RecordBuffer, "4A1B2C3D012C07" + std::string(46, '0'));
}

TEST_F(EngineDispatcherTest, RepliesFromAnotherDeviceAreDropped) {
  std::vector<std::string> lines;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&lines](const std::string& line) { lines.push_back(line); });
  s.ExpectedSource = kDevice;
  s.UlvanReadState = 1;
  s.RecordWriteAck = 1;
  UpdateArrivedParser(DeviceMessage("82", kOther, "41"));
  UpdateArrivedParser(DeviceMessage("95", kOther, ""));
  EXPECT_EQ(s.UlvanReadState, 1);
  EXPECT_EQ(s.RecordWriteAck, 1);
  UpdateArrivedParser(DeviceMessage("82", "0a1b2c3d4e5f", "41"));  // the same device, whatever the case
  EXPECT_EQ(s.UlvanReadState, 2);
  SetDebugOutputSink({});
  SetDebugOutputEnabled(false);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "UpdateArrivedParser: message 82 from " + kOther + " dropped: waiting for " + kDevice);
  // A preset's acknowledgement counts from the device it names only, and
  // only while it is awaited, whatever source a read left.
  ResetEngine();
  s.ExpectedSource = kOther;
  AwaitAcknowledgement("AB" + kDevice, {kDevice, ""});
  UpdateArrivedParser(DeviceMessage("AC", kOther, ""));
  EXPECT_EQ(s.MessageAckState, 1);
  UpdateArrivedParser(DeviceMessage("AC", kDevice, ""));
  EXPECT_EQ(s.MessageAckState, 2);
  // With no device addressed, any source counts.
  ResetEngine();
  s.RecordWriteAck = 1;
  UpdateArrivedParser(DeviceMessage("95", kOther, ""));
  EXPECT_EQ(s.RecordWriteAck, 2);
}

// An answer shorter than its layout is never read with zeros: the request
// it answers fails at once, and nothing of it is decoded.
TEST_F(EngineDispatcherTest, AShortAnswerFailsItsRequestAndIsNotRead) {
  ScriptedPrompter prompter;
  prompter.SetDefaultAnswer(mrOk);
  struct Case {
    const char* name;
    std::uint8_t TEngineState::*state;
    std::uint8_t waiting;
    std::string message;
  } cases[] = {
      {"record status", &TEngineState::RecordReadState, 1, "9E" + kDevice + "00"},
      {"memory data short of its count", &TEngineState::RecordReadState, 3, "94" + kDevice + "0541424344"},
      {"memory CRC", &TEngineState::RecordReadState, 3, "96" + kDevice + "12"},
      {"description", &TEngineState::UlvanReadState, 1, "82" + kDevice + "414243"},
      {"configuration", &TEngineState::VelmarReadState, 3, "91" + kDevice + "00010203"},
  };
  for (const Case& c : cases) {
    ResetEngine();
    s.ExpectedSource = kDevice;
    s.*c.state = c.waiting;
    s.RecordBuffer = "kept";
    UpdateArrivedParser(c.message);
    EXPECT_EQ(s.*c.state, c.waiting) << c.name;
    EXPECT_EQ(s.RecordBuffer, "kept") << c.name;
    EXPECT_FALSE(s.AnswerFault.empty()) << c.name;
  }
  // A short message of another device, or that nothing waits for, is
  // dropped unread and fails nothing.
  ResetEngine();
  s.ExpectedSource = kDevice;
  s.RecordReadState = 1;
  UpdateArrivedParser("9E" + kOther + "00");
  UpdateArrivedParser("9E0A1B");
  UpdateArrivedParser("95");
  EXPECT_TRUE(s.AnswerFault.empty());
  EXPECT_EQ(s.RecordReadState, 1);
  EXPECT_TRUE(prompter.Boxes().empty());
}

TEST_F(EngineDispatcherTest, ExplicitResultsMoveTheRequestStates) {
  struct Case {
    std::uint8_t TEngineState::*state;
    std::uint8_t from;
    int response;
    std::uint8_t to;
    bool keepsData;
  } cases[] = {
      {&TEngineState::NodeSetupState, 3, 0x03, 0, false},
      {&TEngineState::NodeSetupState, 3, 0x23, 4, false},
      {&TEngineState::NodeSetupState, 5, 0x06, 0, false},
      {&TEngineState::NodeSetupState, 5, 0x26, 6, false},
      {&TEngineState::NodeSetupState, 1, 0x0C, 0, false},
      {&TEngineState::NodeSetupState, 7, 0x0C, 0, false},
      {&TEngineState::NodeSetupState, 1, 0x2C, 2, false},
      {&TEngineState::NodeSetupState, 7, 0x2C, 8, false},
      {&TEngineState::IdentityState, 3, 0x07, 0, false},
      {&TEngineState::IdentityState, 3, 0x27, 4, true},
      {&TEngineState::IdentityState, 1, 0x0A, 0, false},
      {&TEngineState::IdentityState, 1, 0x2A, 2, true},
      {&TEngineState::IdentityState, 5, 0x0D, 0, false},
      {&TEngineState::IdentityState, 5, 0x2D, 6, true},
      // Preconditions that do not hold change nothing.
      {&TEngineState::IdentityState, 3, 0x2A, 3, false},
      {&TEngineState::NodeSetupState, 4, 0x23, 4, false},
      {&TEngineState::NodeSetupState, 3, 0x66, 3, false},
  };
  const std::string data = "0102030405060708";
  for (const Case& c : cases) {
    ResetEngine();
    s.ExpectedSource = kDevice;
    s.*c.state = c.from;
    ExplicitMessageResult(kDevice, 1, c.response, data);
    EXPECT_EQ(s.*c.state, c.to) << c.response;
    EXPECT_EQ(s.ExplicitReplyData, c.keepsData ? data : "") << c.response;
  }
  // A domain entry or a program identifier that came short is read as
  // nothing: its request fails.
  for (const int response : {0x2A, 0x2D}) {
    ResetEngine();
    s.ExpectedSource = kDevice;
    s.IdentityState = response == 0x2A ? 1 : 5;
    ExplicitMessageResult(kDevice, 1, response, "ABCD");
    EXPECT_EQ(s.IdentityState, response == 0x2A ? 1 : 5) << response;
    EXPECT_EQ(s.ExplicitReplyData, "") << response;
    EXPECT_FALSE(s.AnswerFault.empty()) << response;
  }
  ResetEngine();
  s.NodeSetupState = 3;
  ExplicitMessageResult(kDevice, 0, 0x23, "");  // status 0: nothing
  EXPECT_EQ(s.NodeSetupState, 3);
  s.ExpectedSource = kDevice;
  ExplicitMessageResult(kOther, 1, 0x23, "");  // another node: dropped
  EXPECT_EQ(s.NodeSetupState, 3);
}

}  // namespace
