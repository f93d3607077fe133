// The multi-user interface programmed key by key and cleared over the bus:
// DllKemra, loaded by the real host, drives the real engine over a
// pseudo-terminal to a simulated interface behind the simulated adapter, on
// virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KemraDevice.h"
#include "tests/plugins/common/FamilyBusFixture.h"
#include "tests/plugins/receivers/ReceiverFixture.h"

namespace receiver_test {
namespace {

const std::string kUnit = "A11B2C3D";
using Preset = sim::KemraDevice::Preset;

class KemraBus : public plugin_family_test::TFamilyBusTest<ReceiverTest> {
 protected:
  KemraBus() : TFamilyBusTest({&device}) {}

  void SetUp() override {
    TFamilyBusTest::SetUp();
    unit = Drop("Kemra.U", Add(nullptr, "Garvo"));
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(Set(unit, kMetaPhysicalId, kUnit));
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

  sim::KemraDevice device{kUnit, "KEMRA001"};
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
  const std::size_t opening = plant.SendTimes.size();
  ASSERT_EQ(Post(unit, evProgramDevice), 1);
  plant.Settle();
  ASSERT_EQ(device.Sequence.size(), 66u);
  // The key messages stand at least 300 ms apart.
  for (std::size_t i = opening + 2; i + 1 < plant.SendTimes.size(); ++i)
    EXPECT_GE((plant.SendTimes[i] - plant.SendTimes[i - 1]).count(), 300) << i;
  EXPECT_EQ(device.Sequence[5], (Preset{105, 5}));
  EXPECT_EQ(device.Sequence[64], (Preset{164, 0xFF}));
}

TEST_F(KemraBus, AMissingReplyStopsTheRunAndKeepsTheState) {
  for (int key = 1; key <= 8; ++key) Key(key, 20 + key);
  Data(unit).State = kStateModified;
  device.AnswersLeft = 5;  // the opening message and keys 1 to 4
  EXPECT_EQ(Post(unit, evProgramDevice), 0);
  plant.Settle();
  // No key after key 5; the run it cut off is closed, so that the next
  // run's opening is taken for an opening.
  ASSERT_EQ(device.Sequence.size(), 7u);
  EXPECT_EQ(device.Sequence.back(), (Preset{0, 0}));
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
