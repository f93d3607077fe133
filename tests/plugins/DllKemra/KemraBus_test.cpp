// The multi-user interface programmed key by key and cleared over the bus:
// DllKemra, loaded by the real host, drives the real engine over a
// pseudo-terminal to a simulated interface behind the simulated adapter, on
// virtual time; the block controller that serves it keeps its keys in its
// table of Zq devices, which the programming reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "GarvoDevice.h"
#include "KemraDevice.h"
#include "tests/plugins/common/FamilyBusFixture.h"
#include "tests/plugins/receivers/ReceiverFixture.h"

namespace receiver_test {
namespace {

const std::string kUnit = "A11B2C3D";
const std::string kController = "0A1B2C3D4E5F";
using Preset = sim::KemraDevice::Preset;

bool IsBoundary(const Preset& preset) { return preset == Preset{0, 0}; }

class KemraBus : public plugin_family_test::TFamilyBusTest<ReceiverTest> {
 protected:
  KemraBus() : TFamilyBusTest({&device, &controller}) {}

  void SetUp() override {
    TFamilyBusTest::SetUp();
    controller.Served.push_back(&device);
    controllerNode = Add(nullptr, "Garvo");
    Data(controllerNode).PhysicalId = kController;
    unit = Drop("Kemra.U", controllerNode);
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(Set(unit, kMetaPhysicalId, kUnit));
  }
  // The keys the interface holds: those of its last run that was closed.
  std::vector<Preset> Held() const {
    std::vector<Preset> keys;
    for (const sim::Bytes& record : device.ZqRecords())
      if (record.size() >= 7 && (record[4] | record[5] | record[6]) != 0)
        keys.push_back({record[4] << 8 | record[5], record[6]});
    return keys;
  }
  // Whether the interface holds a run open: it took an odd number of
  // opening or closing messages.
  bool RunOpen() const {
    return std::count_if(device.Sequence.begin(), device.Sequence.end(), IsBoundary) % 2 == 1;
  }
  void Key(int key, int address) {
    SetField(unit, (key < 10 ? "CfgAddressKey0" : "CfgAddressKey") + std::to_string(key),
             std::to_string(address));
  }
  void Button(int button, int value) {
    SetField(unit, (button < 10 ? "CfgIntercomm0" : "CfgIntercomm") + std::to_string(button),
             std::to_string(value));
  }
  int Reset(const std::string& id) { return TFamilyBusTest::Reset("Kemra.U", id); }
  // The interface programmed with calls 10005, `second` and 44 on its first
  // keys and button 1 the first key's intercom: it ends in step.
  void ExpectProgrammed(int second) {
    Key(1, 10005);
    Key(2, second);
    Key(3, 44);
    Button(1, 1);
    Data(unit).State = kStateModified;
    EXPECT_EQ(Post(unit, evProgramDevice), 1);
    plant.Settle();
    EXPECT_EQ(Data(unit).State, kStateInStep);
  }

  sim::KemraDevice device{kUnit, "KEMRA001"};
  sim::GarvoDevice controller{kController, "GARVO001"};
  TTreeNode* controllerNode = nullptr;
  TTreeNode* unit = nullptr;
};

// The push-button keys go out when they carry something; every key after
// them up to the last that holds a call goes out in order, an empty one as
// none, so that a key after an empty one is programmed at its place.
TEST_F(KemraBus, KeysGoOutInOrderUpToTheLastThatCarriesSomething) {
  Key(1, 10005);
  Key(2, 12);
  Key(3, 70000);  // above 16 bits: its low 16 bits
  Button(1, 1);
  Button(5, 5);
  Key(12, 44);  // after a key 11 without user
  ASSERT_EQ(Post(unit, evProgramDevice), 1) << Status();
  plant.Settle();
  const std::vector<Preset> expected = {{0, 0},      {10005, 1},     {12, 0xFF}, {70000 & 0xFFFF, 0xFF},
                                        {0xFFFF, 5}, {0xFFFF, 0xFF}, {44, 0xFF}, {0, 0}};
  EXPECT_EQ(device.Sequence, expected);
  ASSERT_FALSE(device.Received.empty());
  EXPECT_EQ(sim::ToHex(device.Received[0]).substr(0, 16), "AE" + kUnit + "000000");
  EXPECT_EQ(sim::ToHex(device.Received[1]).substr(0, 16), "AE" + kUnit + "271501");
  EXPECT_EQ(Data(unit).State, kStateInStep);
  EXPECT_EQ(Status(), "Syncronizing Kemrel 1 (Kemra.U " + kUnit + ") Fatto ");

  // Every key with a user: 66 messages, keys past the tenth end in FF.
  for (int key = 1; key <= 64; ++key) Key(key, 100 + key);
  device.Sequence.clear();
  Data(unit).State = kStateModified;
  std::vector<GuiThreadServices::Millis> taken;
  device.OnReceived = [&](const sim::Bytes&) { taken.push_back(gui.Now()); };
  ASSERT_EQ(Post(unit, evProgramDevice), 1);
  plant.Settle();
  ASSERT_EQ(device.Sequence.size(), 66u);
  ASSERT_EQ(taken.size(), 66u);
  // The key messages stand at least 300 ms apart.
  for (std::size_t i = 2; i + 1 < taken.size(); ++i) EXPECT_GE((taken[i] - taken[i - 1]).count(), 300) << i;
  EXPECT_EQ(device.Sequence[5], (Preset{105, 5}));
  EXPECT_EQ(device.Sequence[64], (Preset{164, 0xFF}));
}

// An interface that falls silent: its keys are never confirmed, the node
// keeps its state and the failure is said; a node that needs nothing sends
// nothing; a row that cannot be read sends nothing.
TEST_F(KemraBus, AnInterfaceThatFallsSilentIsNotInStep) {
  for (int key = 1; key <= 8; ++key) Key(key, 20 + key);
  Data(unit).State = kStateModified;
  device.AnswersLeft = 5;  // the opening message and keys 1 to 4
  EXPECT_EQ(Post(unit, evProgramDevice), 0);
  plant.Settle();
  // No key after key 5, ever; the closing still goes, to end the run the
  // opening began.
  ASSERT_GE(device.Sequence.size(), 7u);
  EXPECT_EQ(device.Sequence[6], (Preset{0, 0}));
  for (const Preset& preset : device.Sequence) EXPECT_LE(preset.Address, 25);
  EXPECT_EQ(Data(unit).State, kStateModified);
  EXPECT_EQ(Status().substr(Status().size() - 9), " ERRORE! ");

  device.Sequence.clear();
  for (const char* state : {kStateInStep, kStateVirtual, kStateNotInTree}) {
    Data(unit).State = state;
    EXPECT_EQ(Post(unit, evProgramDevice), 1) << state;
  }
  // A row that cannot be read whole: the failure is said, nothing is sent.
  harness.Execute("ALTER TABLE Kemra DROP COLUMN CfgIntercomm05");
  Data(unit).State = kStateModified;
  harness.Shell().SetStatusText("");
  EXPECT_EQ(Post(unit, evProgramDevice), 0);
  EXPECT_EQ(Status(), "Syncronizing Kemrel 1 (Kemra.U " + kUnit + ") ERRORE! ");
  harness.Execute("DELETE FROM Kemra");
  EXPECT_EQ(Post(unit, evProgramDevice), 0);
  EXPECT_TRUE(device.Sequence.empty());
}

// The opening and the closing are the same message, and the answers cannot
// tell which the interface took: one lost opening, or an answer lost and
// then the closing of the cut-off run lost, leaves the interface with a run
// open, which takes the next opening for a closing. The programming follows
// what the controller's table shows after each run, so the interface ends
// holding the keys sent with no run open, and so again when it is
// programmed with other keys. A programming that fails is tried once more,
// as the download does.
TEST_F(KemraBus, ALostOpeningOrClosingDoesNotSwapThemForTheRestOfTheRun) {
  struct Case {
    const char* name;
    // Arranges the fault on the interface's messages.
    std::function<void()> arrange;
  } cases[] = {
      {"the opening lost",
       [this] {
         device.Misses = [n = 0](const sim::Bytes& m) mutable {
           return m.size() > 10 && (m[5] | m[6] | m[7]) == 0 && n++ == 0;
         };
       }},
      {"a key's answer lost, then the closing of the cut-off run lost",
       [this] {
         device.OnReceived = [this, keys = 0](const sim::Bytes& m) mutable {
           if (m.size() > 10 && (m[5] | m[6] | m[7]) != 0 && ++keys == 2)
             plant.adapter.Fault = {sim::SimulatedAdapter::TFault::ReplyLost, plant.adapter.Handling()};
         };
         device.Misses = [this, n = 0](const sim::Bytes& m) mutable {
           const bool boundary = m.size() > 10 && (m[5] | m[6] | m[7]) == 0;
           return boundary && plant.adapter.Fault.Kind != sim::SimulatedAdapter::TFault::None && n++ == 0;
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.Sequence.clear();
    plant.adapter.Fault = {};
    device.Misses = nullptr;
    device.OnReceived = nullptr;
    c.arrange();
    Key(1, 10005);
    Key(2, 12);
    Key(3, 44);
    Button(1, 1);
    Data(unit).State = kStateModified;
    if (Post(unit, evProgramDevice) != 1) Post(unit, evProgramDevice);
    plant.Settle();
    EXPECT_EQ(Data(unit).State, kStateInStep);
    EXPECT_EQ(Held(), (std::vector<Preset>{{10005, 1}, {12, 0xFF}, {44, 0xFF}}));
    EXPECT_FALSE(RunOpen());

    device.Misses = nullptr;
    device.OnReceived = nullptr;
    Key(2, 13);
    Data(unit).State = kStateModified;
    EXPECT_EQ(Post(unit, evProgramDevice), 1);
    plant.Settle();
    EXPECT_EQ(Held(), (std::vector<Preset>{{10005, 1}, {13, 0xFF}, {44, 0xFF}}));
    EXPECT_FALSE(RunOpen());
  }
}

// An interface that holds the keys to be sent already cannot show a run
// taking them; one that also holds a run open with those keys (left by
// earlier faults) takes the opening for that run's closing and the closing
// for an opening. The programming changes its table first: it ends holding
// the keys with no run open.
TEST_F(KemraBus, AnInterfaceThatHoldsTheKeysAlreadyIsLeftWithNoRunOpen) {
  const std::vector<Preset> keys = {{10005, 1}, {12, 0xFF}, {44, 0xFF}};
  struct Case {
    const char* name;
    bool open;
  } cases[] = {{"no run open", false}, {"a run open with the same keys", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.Sequence = {{0, 0}};
    device.Sequence.insert(device.Sequence.end(), keys.begin(), keys.end());
    device.Sequence.push_back({0, 0});
    if (c.open) {
      device.Sequence.push_back({0, 0});
      device.Sequence.insert(device.Sequence.end(), keys.begin(), keys.end());
    }
    ExpectProgrammed(12);
    EXPECT_EQ(Held(), keys);
    EXPECT_FALSE(RunOpen());
  }
}

// A record of the controller's table names neither its controller nor its
// place: one that answers another request shows in one read of the table
// and not in the next, and confirms nothing. An interface given a new call
// on key 2 would be left with a run open while in step when the table read
// after the run brought the key's old record (the table as it was, late),
// and a factory reset would end well over an interface that kept its keys
// when its opening's answer, given up at its time-out, came as the table
// was asked for.
TEST_F(KemraBus, ATableRecordThatAnswersAnotherRequestConfirmsNothing) {
  const std::vector<Preset> held = {{10005, 1}, {12, 0xFF}, {44, 0xFF}};
  // The record the controller's table held for key 2 before the run.
  sim::Bytes fields;
  sim::AppendWord(fields, 12);
  fields.push_back(0xFF);
  sim::Bytes stale{0x8F};
  const sim::Bytes record = sim::ZqRecord(device.NeuronId(), fields);
  stale.insert(stale.end(), record.begin(), record.end());
  stale.resize(31, 0);
  struct Case {
    const char* name;
    bool reset;
    std::function<void()> arrange;
  } cases[] = {
      {"key 2's old record before the answer to the read after the run", false,
       [&] {
         controller.OnReceived = [&, acknowledgements = 0](const sim::Bytes& m) mutable {
           const bool closed = std::count_if(device.Sequence.begin(), device.Sequence.end(), IsBoundary) >= 4;
           if (closed && m[0] == 0x95 && ++acknowledgements == 1)
             plant.adapter.DeliverDeviceMessage(controller, stale, plant.adapter.Handling());
         };
       }},
      {"the opening's answer late, until the table is asked for", true,
       [&] {
         device.OnReceived = [&, boundaries = 0](const sim::Bytes& m) mutable {
           if (m.size() > 10 && (m[5] | m[6] | m[7]) == 0 && ++boundaries == 1)
             plant.adapter.Fault = {sim::SimulatedAdapter::TFault::ReplyLateAfter, plant.adapter.Handling(),
                                    1};
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plant.adapter.Fault = {};
    controller.OnReceived = nullptr;
    device.OnReceived = nullptr;
    device.Sequence = {{0, 0}};
    device.Sequence.insert(device.Sequence.end(), held.begin(), held.end());
    device.Sequence.push_back({0, 0});
    c.arrange();
    if (c.reset) {
      EXPECT_EQ(Reset(kUnit), 1);
      plant.Settle();
      EXPECT_EQ(Held(), std::vector<Preset>{});
    } else {
      ExpectProgrammed(13);
      EXPECT_EQ(Held(), (std::vector<Preset>{{10005, 1}, {13, 0xFF}, {44, 0xFF}}));
    }
    EXPECT_FALSE(RunOpen());
  }
}

// An interface whose block controller has no identifier cannot show its
// keys: nothing is sent and the installer is told.
TEST_F(KemraBus, AnInterfaceUnderAControllerWithoutIdentifierIsNotProgrammed) {
  Key(1, 10005);
  Data(controllerNode).PhysicalId = "000001$90000";
  Data(unit).State = kStateModified;
  EXPECT_EQ(Post(unit, evProgramDevice), 0);
  EXPECT_TRUE(device.Sequence.empty());
  EXPECT_EQ(Data(unit).State, kStateModified);
}

TEST_F(KemraBus, AFactoryDefaultSendsOnlyTheOpeningAndClosingMessages) {
  EXPECT_EQ(Reset(kUnit), 1);
  plant.Settle();
  EXPECT_EQ(device.Sequence, (std::vector<Preset>{{0, 0}, {0, 0}}));
  EXPECT_EQ(Status(), "Sincronizzazione Kemra " + kUnit + " Fatto ");
  harness.Shell().SetStatusText("");
  EXPECT_EQ(Reset("000001$00001"), 0);
  const std::size_t frames = plant.FramesSent;
  EXPECT_EQ(Reset("0A1B2C3D4E"), 0) << "not 12 digits";
  EXPECT_EQ(plant.FramesSent, frames);
  plant.Disconnect();
  EXPECT_EQ(Reset(kUnit), 0);
  EXPECT_EQ(device.Sequence.size(), 2u);
}

}  // namespace
}  // namespace receiver_test
