// The request sequences against a scripted link: what each sends, how it
// waits (on virtual time) and what it reports.
#include "corvida/sync/engine/RequestSequences.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "ScriptedLink.h"
#include "corvida/sync/engine/ConnectionMessages.h"
#include "corvida/sync/engine/PresetAcknowledgement.h"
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
  AnswerExplicit("8000614009");
  EXPECT_TRUE(SetNodeAddress(kDevice, "2A", 1, 9, 1, 5));
  ASSERT_EQ(link.sent.size(), 3u);
  EXPECT_EQ(link.sent[0].code, nmUpdateDomain);
  EXPECT_EQ(link.sent[0].hex, "002A0000000000018501000000000000");
  EXPECT_EQ(link.sent[1].code, nmUpdateAddress);
  EXPECT_EQ(link.sent[1].hex, "008000614009");
  EXPECT_EQ(link.sent[2].code, nmQueryAddress);
  EXPECT_EQ(link.sent[2].hex, "00");
}

// The address update's success names neither its request nor the group: an
// earlier update's success, come again in place of this one's, looks the
// same. The group counts as set only when the entry read back is the one
// written.
TEST_F(EngineSequenceTest, SetNodeAddressConfirmsTheGroupByReadingItBack) {
  struct Case {
    const char* name;
    std::optional<Reply> entry;  // the answer to the query of the group's entry
    bool confirmed;
  } cases[] = {
      {"the entry written", Reply{kDevice, 1, 0x27, "8000614009"}, true},
      {"the group of an earlier programming", Reply{kDevice, 1, 0x27, "8000614007"}, false},
      {"no entry: the device was reset", Reply{kDevice, 1, 0x27, "0000000000"}, false},
      {"the entry came short", Reply{kDevice, 1, 0x27, "80006140"}, false},
      {"the query refused", Reply{kDevice, 1, 0x07, ""}, false},
      {"another node answers", Reply{kOther, 1, 0x27, "8000614009"}, false},
      {"no answer", std::nullopt, false},
  };
  for (const Case& c : cases) {
    ResetEngine();
    link.sent.clear();
    link.answerExplicit = [&c](const std::string& id, int code, const std::string&) -> std::optional<Reply> {
      if (code == nmQueryAddress) return c.entry;
      return Reply{id, 1, (code & 0x1F) | 0x20, ""};
    };
    EXPECT_EQ(SetNodeAddress(kDevice, "2A", 1, 9, 1, 5), c.confirmed) << c.name;
    if (!c.confirmed)
      EXPECT_NE(State().LastError.find("Address read of " + kDevice), std::string::npos) << c.name;
  }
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

// A preset's acknowledgement is a configuration status of the device it
// names (a Zq device's answer carries its 8 digits at the start of its
// source) or of the block controller that serves that device, whatever its
// code, also right after a read that listened to one device only; no other
// device's status acknowledges it.
TEST_F(EngineSequenceTest, SendMessageAndWaitTakesTheStatusOfItsDeviceOrItsBlockController) {
  const std::string kPlate = "C0A1B2C3";
  const std::string kController = "04A1B2C3D4E5";
  const TPresetAcknowledgers plate{kPlate, kController};
  struct Case {
    const char* name;
    std::string preset;
    TPresetAcknowledgers from;
    std::string acknowledgement;
    bool acknowledged;
  } cases[] = {
      {"Zq plate, its own answer", "B1" + kPlate + "03E80004", plate,
       DeviceMessage("B2", kPlate + "03E8", "03E80004"), true},
      {"Zq plate, its block controller answers", "B1" + kPlate + "03E80004", plate,
       DeviceMessage("B2", kController, "03E80004"), true},
      {"another code than the preset's", "B1" + kPlate + "03E80004", plate,
       DeviceMessage("AF", kController, ""), false},
      {"a 12-digit target answers",
       "AB" + kDevice + "0102",
       {kDevice, ""},
       DeviceMessage("AC", kDevice, "0102"),
       true},
      {"nobody named: the device of the message's 8 digits",
       "AB" + kPlate + "0102",
       {},
       DeviceMessage("AC", kPlate + "0102", "0102"),
       true},
      {"a 12-digit target, another device answers",
       "AB" + kDevice + "0102",
       {kDevice, ""},
       DeviceMessage("AC", kOther, ""),
       false},
      {"Zq plate, another block controller answers", "B1" + kPlate + "03E80004", plate,
       DeviceMessage("B2", "04A1B2C3D4E6", ""), false},
      {"Zq plate, another Zq device answers", "B1" + kPlate + "03E80004", plate,
       DeviceMessage("B2", "C0A1B2C40000", ""), false},
      {"nobody named, another device answers",
       "AB" + kDevice + "0102",
       {},
       DeviceMessage("AC", kOther, ""),
       false},
  };
  for (const Case& c : cases) {
    ResetEngine();
    State().ExpectedSource = kDevice;  // left by a read of one device
    link.answerConnection = [&c](const std::string&) { return std::vector<std::string>{c.acknowledgement}; };
    gui.Advance(Millis(1000));
    const Millis start = gui.Now();
    EXPECT_EQ(SendMessageAndWait(c.preset, c.from), c.acknowledged) << c.name;
    EXPECT_EQ(gui.Now() - start, Millis(c.acknowledged ? 0 : 10000)) << c.name;
  }
  // A device message that is no configuration status acknowledges nothing.
  link.answerConnection = [](const std::string&) {
    return std::vector<std::string>{DeviceMessage("95", kDevice, "")};
  };
  EXPECT_FALSE(SendMessageAndWait("AB" + kDevice + "0102"));
}

// A status completes its preset only when it carries, field by field, the
// configuration the preset sent: a receiver's three addresses, intercom
// call and call progress, a call module's four addresses. A status that
// carries another (the device's answer to its earlier programming, come
// again while this preset's own answer is lost) completes nothing, and the
// preset's own answer after it still does. A status ends where its zeros
// begin; what it carries beyond the preset's values is not compared.
TEST_F(EngineSequenceTest, AStatusCompletesItsPresetOnlyWithTheConfigurationSent) {
  const std::string kReceiver = "42A1B701";
  const std::string kModule = "61B1B701";
  const std::string kController = "0A1B2C3D0001";
  const TPresetAcknowledgers receiver{kReceiver, kController};
  const std::string kSent = "6590FFFFA41101FFFF";
  auto ownStatus = [&](const std::string& payload) {
    return DeviceMessage("AC", kReceiver + "6590", payload);
  };
  struct Case {
    const char* name;
    std::string preset;
    TPresetAcknowledgers from;
    std::vector<std::string> answers;
    bool acknowledged;
  } cases[] = {
      {"the configuration sent", "AB" + kReceiver + kSent, receiver, {ownStatus(kSent)}, true},
      {"the earlier programming's status",
       "AB" + kReceiver + kSent,
       receiver,
       {ownStatus("6590A411A41201FFFF")},
       false},
      {"the earlier status, then its own",
       "AB" + kReceiver + kSent,
       receiver,
       {ownStatus("6590A411A41201FFFF"), ownStatus(kSent)},
       true},
      {"the first address differs",
       "AB" + kReceiver + kSent,
       receiver,
       {ownStatus("6591FFFFA41101FFFF")},
       false},
      {"the intercom call differs",
       "AB" + kReceiver + kSent,
       receiver,
       {ownStatus("6590FFFFA41102FFFF")},
       false},
      {"the call progress differs",
       "AB" + kReceiver + kSent,
       receiver,
       {ownStatus("6590FFFFA41101FFFE")},
       false},
      {"the fields shifted by one", "AB" + kReceiver + kSent, receiver, {ownStatus("FFFFA41101FFFF")}, false},
      {"a status that carries nothing", "AB" + kReceiver + kSent, receiver, {ownStatus("")}, false},
      {"its block controller, the configuration sent",
       "AB" + kReceiver + kSent,
       receiver,
       {DeviceMessage("AC", kController, kSent)},
       true},
      {"its block controller, another configuration",
       "AB" + kReceiver + kSent,
       receiver,
       {DeviceMessage("AC", kController, "6590A411A41201FFFF")},
       false},
      {"the last fields zero, the status ends before them",
       "AB" + kReceiver + "6590FFFFA411000000",
       receiver,
       {ownStatus("6590FFFFA411")},
       true},
      {"more than the preset set", "AB" + kReceiver + "6590", receiver, {ownStatus("6590FFFF")}, true},
      {"a call module, the configuration sent",
       "B7" + kModule + "6590FFFFA411EA60",
       {kModule, ""},
       {DeviceMessage("B8", kModule + "6590", "6590FFFFA411EA60")},
       true},
      {"a call module, its earlier status",
       "B7" + kModule + "6590FFFFA411EA60",
       {kModule, ""},
       {DeviceMessage("B8", kModule + "6590", "6590A411A412EA60")},
       false},
      {"a device no node holds, 12 digits",
       "AB" + kDevice + kSent,
       {},
       {DeviceMessage("AC", kDevice, kSent)},
       true},
  };
  for (const Case& c : cases) {
    ResetEngine();
    link.answerConnection = [&c](const std::string&) { return c.answers; };
    gui.Advance(Millis(20000));
    EXPECT_EQ(SendMessageAndWait(c.preset, c.from), c.acknowledged) << c.name;
  }
}

// An acknowledgement counts only while its own preset is awaited. After the
// first preset, the second (to a switched-off device served by the same
// block controller) is acknowledged by nothing that follows the first: a
// second answer to it, an answer after its time-out, a status of a device
// nobody addressed. Then a third preset is sent at once and its device's
// answer counts.
TEST_F(EngineSequenceTest, ALateRepeatedOrStrayAcknowledgementCompletesNoOtherPreset) {
  const std::string kController = "0A1B2C3D0001";
  const TPresetAcknowledgers first{"42000001", kController};
  const TPresetAcknowledgers second{"45000001", kController};
  const TPresetAcknowledgers third{"40000001", kController};
  // A status carries the configuration its preset gave (0102 to the first
  // device; 0103 and 0104 to the others): the block controller's late answer
  // for the first is told from an answer for the second by it.
  const std::string kFirstAnswer = DeviceMessage("AC", "420000010102", "0102");
  const std::string kControllerAnswer = DeviceMessage("AC", kController, "0102");
  struct Answer {
    int atMs;
    std::string message;
  };
  struct Case {
    const char* name;
    bool sentWithoutWaiting;
    std::vector<Answer> answers;  // to the first preset, from when it went out
    bool firstAcknowledged;
  } cases[] = {
      {"its device, then its block controller 3 s later",
       false,
       {{0, kFirstAnswer}, {3000, kControllerAnswer}},
       true},
      {"its block controller, then its device 3 s later",
       false,
       {{0, kControllerAnswer}, {3000, kFirstAnswer}},
       true},
      {"its device after its time-out", false, {{11000, kFirstAnswer}}, false},
      {"its device, then a device nobody addressed",
       false,
       {{0, kFirstAnswer}, {1000, DeviceMessage("AC", "0A1B2C3D00EE", "")}},
       true},
      {"its device, the first sent without waiting", true, {{40, kFirstAnswer}}, true},
  };
  for (const Case& c : cases) {
    ResetEngine();
    link.answerConnection = [&](const std::string& hex) {
      if (hex.rfind("AB" + first.Device, 0) == 0) {
        for (const Answer& a : c.answers)
          gui.StartTimer(Millis(a.atMs), false, [m = a.message] { engine::UpdateArrivedParser(m); });
      }
      if (hex.rfind("AB" + third.Device, 0) == 0)
        return std::vector<std::string>{DeviceMessage("AC", "400000010104", "0104")};
      return std::vector<std::string>{};
    };
    gui.Advance(Millis(20000));
    if (c.sentWithoutWaiting) {
      EXPECT_TRUE(SendMessageNoWait("AB" + first.Device + "0102", first)) << c.name;
    } else {
      EXPECT_EQ(SendMessageAndWait("AB" + first.Device + "0102", first), c.firstAcknowledged) << c.name;
    }
    EXPECT_FALSE(SendMessageAndWait("AB" + second.Device + "0103", second)) << c.name;
    const Millis start = gui.Now();
    EXPECT_TRUE(SendMessageAndWait("AB" + third.Device + "0104", third)) << c.name;
    EXPECT_EQ(gui.Now(), start) << c.name;
  }
}

// The one rule for what an answer completes: the preset awaited now takes
// the answer it expects (its device's, or its block controller's, with the
// status code that follows the preset) before anything an earlier preset
// still owes, once it has left. An answer that arrives before the preset
// left, or of another code, completes nothing; a block controller's answer
// that carries an earlier preset's configuration is that preset's late
// answer.
TEST_F(EngineSequenceTest, AnAnswerCompletesTheAwaitedPresetBeforeAnythingOwed) {
  const std::string kController = "0A1B2C3D0001";
  const TPresetAcknowledgers plates[] = {
      {"C0000001", kController}, {"C0000002", kController}, {"C0000003", kController}};
  auto preset = [&](int n) { return "B1" + plates[n].Device + "6590000" + std::to_string(n + 1); };
  auto controllerAnswer = [&](int n) {
    return DeviceMessage("B2", kController, "6590000" + std::to_string(n + 1));
  };
  auto ownAnswer = [&](int n) {
    return DeviceMessage("B2", plates[n].Device + "6590", "6590000" + std::to_string(n + 1));
  };
  struct Case {
    const char* name;
    // What answers each preset (by plate, then the try), sent at once.
    std::function<std::vector<std::string>(int plate, int attempt)> answers;
    // Sent before each wait: the earlier presets' leftovers.
    std::vector<bool> acknowledged;  // the last preset's answer, by plate
  } cases[] = {
      {"two plates answer themselves, their controller the third",
       [&](int n, int) { return std::vector<std::string>{n < 2 ? ownAnswer(n) : controllerAnswer(n)}; },
       {true, true, true}},
      {"the controller answers each, the second plate is off",
       [&](int n, int) {
         return n == 1 ? std::vector<std::string>{} : std::vector<std::string>{controllerAnswer(n)};
       },
       {true, false, true}},
      {"a plate that misses its first preset answers the retry",
       [&](int n, int attempt) {
         return n == 0 && attempt == 0 ? std::vector<std::string>{} : std::vector<std::string>{ownAnswer(n)};
       },
       {true, true, true}},
      {"another code than the preset's",
       [&](int n, int) {
         return std::vector<std::string>{DeviceMessage("AC", plates[n].Device + "6590", "")};
       },
       {false, false, false}},
  };
  for (const Case& c : cases) {
    ResetEngine();
    std::map<int, int> attempts;
    link.answerConnection = [&](const std::string& hex) {
      for (int n = 0; n < 3; ++n)
        if (hex.rfind(preset(n), 0) == 0) return c.answers(n, attempts[n]++);
      return std::vector<std::string>{};
    };
    gui.Advance(Millis(20000));
    for (int n = 0; n < 3; ++n) {
      bool done = SendMessageAndWait(preset(n), plates[n]);
      if (!done && c.acknowledged[static_cast<std::size_t>(n)])
        done = SendMessageAndWait(preset(n), plates[n]);
      EXPECT_EQ(done, c.acknowledged[static_cast<std::size_t>(n)]) << c.name << ", plate " << n + 1;
    }
  }

  // A multi-user interface programmed again at once: the opening of the new
  // run is answered, and what the closing of the old one owed takes nothing.
  ResetEngine();
  const TPresetAcknowledgers keys{"A1000001", kController};
  const std::string boundary = "AE" + keys.Device + "000000";
  link.answerConnection = [](const std::string&) { return std::vector<std::string>{}; };
  ASSERT_TRUE(SendMessageNoWait(boundary, keys));
  link.answerConnection = [&](const std::string&) {
    return std::vector<std::string>{DeviceMessage("AF", keys.Device + "0000", "")};
  };
  EXPECT_TRUE(SendMessageAndWait(boundary, keys));

  // An answer that comes while the preset waits for its turn on the bus
  // answers an earlier message: the preset still waits for its own.
  ResetEngine();
  link.answerConnection = [](const std::string&) { return std::vector<std::string>{}; };
  ASSERT_TRUE(SendConnectionMessage("95" + kDevice));
  gui.StartTimer(Millis(50), false, [] { engine::UpdateArrivedParser(DeviceMessage("AC", kDevice, "")); });
  EXPECT_FALSE(SendMessageAndWait("AB" + kDevice + "0102", {kDevice, ""}));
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
    return std::vector<std::string>{DeviceMessage("AC", kOther, "0102")};
  };
  gui.Advance(Millis(1000));
  const Millis start = gui.Now();
  EXPECT_TRUE(SendMessageAndWait("AB" + kOther + "0102"));
  EXPECT_EQ(gui.Now(), start);
}

// A device's answer that comes again after the next preset to it left
// carries the earlier preset's configuration: it completes nothing, and the
// next preset, which never reached the device, is not acknowledged. An
// answer that carries the awaited preset's configuration is its answer.
TEST_F(EngineSequenceTest, AnAnswerRepeatedAfterTheNextPresetCompletesNothing) {
  const TPresetAcknowledgers unit{"A1000001", ""};
  struct Case {
    const char* name;
    std::string first;
    std::string second;
    bool secondAcknowledged;
  } cases[] = {
      {"the next key carries another call", "271501", "0C00FF", false},
      {"the next key carries the same", "FFFFFF", "FFFFFF", true},
  };
  for (const Case& c : cases) {
    ResetEngine();
    int sent = 0;
    const std::string answer = DeviceMessage("AF", unit.Device + "2715", c.first);
    link.answerConnection = [&](const std::string&) {
      // Only the first preset reaches the device; its answer comes at once
      // and again 500 ms later, once the next preset has left.
      if (sent++ > 0) return std::vector<std::string>{};
      gui.StartTimer(Millis(500), false, [answer] { engine::UpdateArrivedParser(answer); });
      return std::vector<std::string>{answer};
    };
    gui.Advance(Millis(1000));
    EXPECT_TRUE(SendMessageAndWait("AE" + unit.Device + c.first, unit)) << c.name;
    EXPECT_EQ(SendMessageAndWait("AE" + unit.Device + c.second, unit), c.secondAcknowledged) << c.name;
  }
}

// A message sent without waiting costs the next preset no wait, whether its
// acknowledgement never comes or comes while nothing waits (the connection
// then hands it elsewhere): one that came is settled, so that the device's
// next preset counts its own answer.
TEST_F(EngineSequenceTest, AMessageSentWithoutWaitingCostsTheNextPresetNoWait) {
  const TPresetAcknowledgers keys{"A1000001", "0A1B2C3D0001"};
  const std::string kKeysAnswer = DeviceMessage("AF", "A10000010000", "");
  struct Case {
    const char* name;
    bool answeredElsewhere;
    std::string next;  // the next preset's device
  } cases[] = {
      {"never answered, another device next", false, "40000001"},
      {"answered while nothing waited, the same device next", true, keys.Device},
  };
  for (const Case& c : cases) {
    ResetEngine();
    link.answerConnection = [](const std::string&) { return std::vector<std::string>{}; };
    gui.Advance(Millis(20000));
    ASSERT_TRUE(SendMessageNoWait("AE" + keys.Device + "000000", keys)) << c.name;
    if (c.answeredElsewhere) NoteUnroutedMessage(kKeysAnswer);
    link.answerConnection = [&c](const std::string&) {
      return std::vector<std::string>{DeviceMessage("AF", c.next + "0000", "")};
    };
    const Millis start = gui.Now();
    EXPECT_TRUE(SendMessageAndWait("AE" + c.next + "000000", {c.next, keys.Controller})) << c.name;
    EXPECT_EQ(gui.Now() - start, kMessageSpacing) << c.name;
  }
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
