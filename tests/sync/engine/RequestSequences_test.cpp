// The request sequences against a scripted link: what each sends, how it
// waits (on virtual time) and what it reports.
#include "corvida/sync/engine/RequestSequences.h"

#include <gtest/gtest.h>

#include "ScriptedLink.h"
#include "corvida/sync/engine/ConnectionMessages.h"
#include "corvida/sync/engine/ProgrammingEngine.h"
#include "platform/Settings.h"

namespace {

using namespace engine;
using Millis = GuiThreadServices::Millis;
using Reply = ScriptedLink::ExplicitReply;

const std::string kDevice = "0A1B2C3D4E5F";
const std::string kOther = "111111111111";

class EngineSequenceTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    WriteIniString("DeviceProgramTimeout", "");
  }

  // Answers every explicit request of the device with success and `data`,
  // except the codes in `failing`.
  void AnswerExplicit(const std::string& data, std::vector<int> failing = {}) {
    link.answerExplicit = [data, failing](const std::string& id, int code,
                                          const std::string&) -> std::optional<Reply> {
      for (int f : failing) {
        if (f == code) return Reply{id, 1, code & 0x1F, ""};
      }
      return Reply{id, 1, (code & 0x1F) | 0x20, data};
    };
  }

  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  ScriptedLink link;
};

TEST_F(EngineSequenceTest, ReadNodeIdentityReadsSubnetNodeAndProgramId) {
  link.answerExplicit = [](const std::string& id, int code, const std::string&) -> std::optional<Reply> {
    if (code == nmQueryDomain)
      return Reply{id, 1, 0x2A,
                   "2A0000000000"
                   "01"
                   "85"
                   "01"
                   "000000000000"};
    return Reply{id, 1, 0x2D, "56454C4D41523031"};
  };
  int subnet = 0;
  int node = 0;
  std::string programId;
  EXPECT_TRUE(ReadNodeIdentity(kDevice, subnet, node, programId));
  EXPECT_EQ(subnet, 1);
  EXPECT_EQ(node, 5);
  EXPECT_EQ(programId, "VELMAR01");
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[0].code, nmQueryDomain);
  EXPECT_EQ(link.sent[1].code, nmReadMemory);
  EXPECT_EQ(gui.Now(), Millis(0));  // the answers came at once
}

TEST_F(EngineSequenceTest, ReadNodeIdentityKeepsSubnetAndNodeWhenTheMemoryReadFails) {
  link.answerExplicit = [](const std::string& id, int code, const std::string&) -> std::optional<Reply> {
    if (code == nmQueryDomain)
      return Reply{id, 1, 0x2A,
                   "2A0000000000"
                   "03"
                   "07"
                   "01"
                   "000000000000"};
    return Reply{id, 1, 0x0D, ""};
  };
  int subnet = 0;
  int node = 0;
  std::string programId = "unchanged";
  EXPECT_FALSE(ReadNodeIdentity(kDevice, subnet, node, programId));
  EXPECT_EQ(subnet, 3);
  EXPECT_EQ(node, 7);
  EXPECT_EQ(programId, "unchanged");
  EXPECT_EQ(gui.Now(), Millis(0));  // a failure result ends the wait at once
}

TEST_F(EngineSequenceTest, ReadNodeIdentityTimesOutWithoutAnAnswer) {
  int subnet = 0;
  int node = 0;
  std::string programId;
  EXPECT_FALSE(ReadNodeIdentity(kDevice, subnet, node, programId));
  EXPECT_EQ(gui.Now(), Millis(5000));
  EXPECT_EQ(link.sent.size(), 1u);
  EXPECT_NE(State().LastError.find(kDevice), std::string::npos);
}

TEST_F(EngineSequenceTest, SetNodeAddressSendsDomainThenGroup) {
  AnswerExplicit("");
  EXPECT_TRUE(SetNodeAddress(kDevice, "2A", 1, 9, 1, 5));
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[0].code, nmUpdateDomain);
  EXPECT_EQ(link.sent[0].hex, "002A0000000000018501000000000000");
  EXPECT_EQ(link.sent[1].code, nmUpdateAddress);
  EXPECT_EQ(link.sent[1].hex, "008000614009");
}

TEST_F(EngineSequenceTest, SetNodeAddressStopsAtARefusedDomainUpdate) {
  AnswerExplicit("", {nmUpdateDomain});
  EXPECT_FALSE(SetNodeAddress(kDevice, "2A", 1, 9, 1, 5));
  EXPECT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(gui.Now(), Millis(0));
}

TEST_F(EngineSequenceTest, SetNodeAddressChecksEveryValueBeforeSending) {
  EXPECT_FALSE(SetNodeAddress(kDevice, "2A", 1, 256, 1, 5));  // the group would fail the second step
  EXPECT_FALSE(SetNodeAddress(kDevice, "2A", 2, 1, 1, 5));
  EXPECT_FALSE(SetNodeAddress("XYZ", "2A", 1, 1, 1, 5));
  EXPECT_TRUE(link.sent.empty());
}

TEST_F(EngineSequenceTest, AFailureResultFromAnotherNodeDoesNotEndTheWait) {
  link.answerExplicit = [](const std::string&, int code, const std::string&) -> std::optional<Reply> {
    return Reply{kOther, 1, code & 0x1F, ""};
  };
  EXPECT_FALSE(SetNodeConfigured(kDevice));
  EXPECT_EQ(gui.Now(), Millis(5000));
}

TEST_F(EngineSequenceTest, NodeModeSequences) {
  AnswerExplicit("");
  EXPECT_TRUE(SetNodeConfigured(kDevice));
  EXPECT_EQ(link.sent.back().hex, "0304");
  EXPECT_TRUE(SetNodeUnconfigured(kDevice));
  EXPECT_EQ(link.sent.back().hex, "0302");
  AnswerExplicit("", {nmSetNodeMode});
  EXPECT_FALSE(SetNodeConfigured(kDevice));
  EXPECT_EQ(State().NodeSetupState, 0);
}

TEST_F(EngineSequenceTest, ResetNodeWaitsTheFullThreeSeconds) {
  AnswerExplicit("");
  ResetNode(kDevice);
  EXPECT_EQ(gui.Now(), Millis(3000));
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].hex, "02");
}

// A preset's acknowledgement is any configuration status of any device: a
// Zq plate (8-character identifier) is acknowledged by its block controller,
// whose status need not carry the preset's code, also right after a read
// that listened to one device only.
TEST_F(EngineSequenceTest, SendMessageAndWaitTakesAnyDevicesStatus) {
  const std::string kPlate = "C0A1B2C3";
  const std::string kController = "04A1B2C3D4E5";
  struct Case {
    const char* name;
    std::string preset;
    std::string acknowledgement;
  } cases[] = {
      {"Zq plate, its block controller answers", "B1" + kPlate + "03E80004",
       DeviceMessage("B2", kController, "")},
      {"another code than the preset's", "B1" + kPlate + "03E80004", DeviceMessage("AF", kController, "")},
      {"a 12-digit target, another device answers", "AB" + kDevice + "0102", DeviceMessage("AC", kOther, "")},
  };
  for (const Case& c : cases) {
    State().ExpectedSource = kDevice;  // left by a read of one device
    link.answerConnection = [&c](const std::string&) { return std::vector<std::string>{c.acknowledgement}; };
    gui.Advance(Millis(1000));
    const Millis start = gui.Now();
    EXPECT_TRUE(SendMessageAndWait(c.preset)) << c.name;
    EXPECT_EQ(gui.Now(), start) << c.name;
  }
  // A device message that is no configuration status acknowledges nothing.
  link.answerConnection = [](const std::string&) {
    return std::vector<std::string>{DeviceMessage("95", kDevice, "")};
  };
  EXPECT_FALSE(SendMessageAndWait("AB" + kDevice + "0102"));
}

// A message sent without waiting is still acknowledged, late: its
// acknowledgement never passes for that of the next preset, whose device is
// silent.
TEST_F(EngineSequenceTest, ALateAcknowledgementOfAnUnawaitedMessageAcknowledgesNothingElse) {
  const std::string kSilent = "40A1B702";
  link.answerConnection = [&](const std::string& hex) {
    if (hex.rfind("AE" + kDevice, 0) == 0) {
      gui.StartTimer(Millis(40), false,
                     [] { engine::UpdateArrivedParser(DeviceMessage("AF", kDevice, "")); });
    }
    return std::vector<std::string>{};
  };
  gui.Advance(Millis(1000));
  ASSERT_TRUE(SendMessageNoWait("AE" + kDevice + "000000"));
  EXPECT_FALSE(SendMessageAndWait("AB" + kSilent + "00000001"));
  // With nothing owed, a preset goes out at once.
  link.answerConnection = [](const std::string&) {
    return std::vector<std::string>{DeviceMessage("AC", kOther, "")};
  };
  gui.Advance(Millis(1000));
  const Millis start = gui.Now();
  EXPECT_TRUE(SendMessageAndWait("AB" + kOther + "0102"));
  EXPECT_EQ(gui.Now(), start);
}

TEST_F(EngineSequenceTest, SendMessageAndWaitWaitsDeviceProgramTimeoutSeconds) {
  struct Case {
    const char* setting;
    Millis waited;
  } cases[] = {{"3", Millis(3000)}, {"", Millis(10000)}, {"ten", Millis(10000)}};
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteIniString("DeviceProgramTimeout", c.setting));
    gui.Advance(Millis(1000));  // the pacing has nothing to wait for
    const Millis start = gui.Now();
    EXPECT_FALSE(SendMessageAndWait("AB" + kDevice));
    EXPECT_EQ(gui.Now() - start, c.waited) << c.setting;
  }
}

TEST_F(EngineSequenceTest, SendMessageAndWaitLeavesTheOtherStates) {
  State().RecordWriteAck = 7;
  link.answerConnection = [](const std::string&) {
    return std::vector<std::string>{DeviceMessage("8F", kDevice, "")};
  };
  EXPECT_TRUE(SendMessageAndWait("8E" + kDevice));
  EXPECT_EQ(State().RecordWriteAck, 7);
}

TEST_F(EngineSequenceTest, RequestStatusTextReturnsTheStatusDigits) {
  link.answerConnection = [](const std::string&) {
    return std::vector<std::string>{DeviceMessage("B2", "", "40A1B2C30102030405")};
  };
  std::string text;
  EXPECT_TRUE(RequestStatusText(kDevice, 0x92, text));
  EXPECT_EQ(text, "40A1B2C30102030405" + std::string(42, '0'));
  EXPECT_EQ(link.ConnectionMessages().back().substr(0, 14), "92" + kDevice);
}

TEST_F(EngineSequenceTest, RequestStatusTextRefusedEndsAtOnce) {
  link.answerConnection = [](const std::string&) {
    return std::vector<std::string>{DeviceMessage("FC", "", "")};
  };
  std::string text = "unchanged";
  EXPECT_FALSE(RequestStatusText(kDevice, 0x95, text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(gui.Now(), Millis(0));
}

TEST_F(EngineSequenceTest, GuardedSequencesSendNothingWhenNotConnected) {
  link.connected = false;
  std::string text;
  TUlvanConfiguration configuration;
  EXPECT_FALSE(ReadUlvanConfiguration(kDevice, configuration));
  EXPECT_FALSE(ReadMemoryBackup(kDevice, text));
  EXPECT_FALSE(ReadMemoryDataAck(kDevice, text));
  EXPECT_FALSE(SetPlantClock(2008, 3, 2, 14, 5, 9, true));
  EXPECT_TRUE(link.sent.empty());
  EXPECT_NE(State().LastError.find("not connected"), std::string::npos);
}

TEST_F(EngineSequenceTest, ReadUlvanConfigurationReadsDescriptionAndBothStatuses) {
  link.answerConnection = [](const std::string& hex) {
    if (hex.substr(0, 2) == "80") {
      return std::vector<std::string>{DeviceMessage("82", kDevice, "54454C")};
    }
    return std::vector<std::string>{DeviceMessage("8A", kDevice,
                                                  "0001"
                                                  "0002"
                                                  "03040506"
                                                  "000700080009000A000B000C"
                                                  "0D0E"
                                                  "00"),
                                    DeviceMessage("9B", kDevice,
                                                  "09"
                                                  "414243"
                                                  "444546"
                                                  "474849"
                                                  "313233343536373839"
                                                  "0A0B")};
  };
  TUlvanConfiguration configuration;
  EXPECT_TRUE(ReadUlvanConfiguration(kDevice, configuration));
  EXPECT_EQ(configuration.Description.substr(0, 3), "TEL");
  EXPECT_EQ(configuration.Word1, 1);
  EXPECT_EQ(configuration.Password, "123456789");
  EXPECT_FALSE(configuration.Flag);
}

TEST_F(EngineSequenceTest, SetPlantClockSendsThePresetAndWaitsNinetyMilliseconds) {
  EXPECT_TRUE(SetPlantClock(2008, 3, 2, 14, 5, 9, true));
  EXPECT_EQ(gui.Now(), Millis(90));
  ASSERT_EQ(link.ConnectionMessages().size(), 1u);
  EXPECT_EQ(link.ConnectionMessages()[0].substr(0, 28), "2B0000000007D803020E05090701");
  EXPECT_FALSE(SetPlantClock(2008, 2, 30, 0, 0, 0, false));
  EXPECT_EQ(link.ConnectionMessages().size(), 1u);
}

TEST_F(EngineSequenceTest, ResetPlantReachesEveryDevice) {
  link.connected = false;  // not guarded: with no network the message goes nowhere
  EXPECT_TRUE(ResetPlant());
  ASSERT_EQ(link.ConnectionMessages().size(), 1u);
  EXPECT_EQ(link.ConnectionMessages()[0], "FF" + std::string(60, '0'));
}

TEST_F(EngineSequenceTest, DelayOfZeroReturnsAtOnce) {
  Delay(0);
  EXPECT_EQ(gui.Now(), Millis(0));
  EXPECT_EQ(link.timeoutsStarted, 0);
  Delay(7);
  EXPECT_EQ(gui.Now(), Millis(70));
}

}  // namespace
