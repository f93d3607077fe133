// The block controller's bus side end to end: the real DllGarvo, loaded by
// the real host, drives the real engine over a pseudo-terminal to a
// simulated controller. Device messages that the engine does not take reach
// the plug-in as evLonUpdateArrived, as the connection form forwards them.
#include <gtest/gtest.h>

#include <string>

#include "GarvoDevice.h"
#include "corvida/sync/engine/ConnectionMessages.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/DllGarvo/BlockFixture.h"
#include "tests/plugins/common/FamilyBusFixture.h"
#include "tests/plugins/common/LostPresetCases.h"

namespace {

const std::string kController = "0A1B2C3D0101";
constexpr int kListDeletion = 0xA3;

class GarvoBus : public plugin_family_test::TFamilyBusTest<block_test::BlockTest> {
 protected:
  GarvoBus() : TFamilyBusTest({&device}) {}

  void SetUp() override {
    TFamilyBusTest::SetUp();
    if (HasFatalFailure()) return;
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    node = Drop("Garvo", block_test::BlockTest::plant, &kController);
    ASSERT_NE(node, nullptr);
    ForwardUnrouted(&node);
  }

  // evProgramDevice for the controller, a full programming or not.
  int Program(bool full) {
    TProgramDeviceRecord record{&kController, node, full ? 1 : 0};
    return Post(node, evProgramDevice, &record);
  }

  // The controller misses every deletion of its list 11: the request is
  // lost on its way, so no acknowledgement comes back.
  void LoseListDeletions() {
    device.Misses = [](const sim::Bytes& message) {
      return message.size() > 7 && message[0] == kListDeletion && message[7] == engine::DeviceTableByte(11);
    };
  }

  sim::GarvoDevice device{kController, "GARVO001"};
  TTreeNode* node = nullptr;
};

// A full programming and a factory reset clear list 11 first; a deletion the
// controller never acknowledged fails them with nothing sent after it, so
// the controller is not taken as in step with the list it still holds.
TEST_F(GarvoBus, AnUnacknowledgedListDeletionFailsTheRoadsThatClearTheList) {
  struct Case {
    const char* What;
    bool Lost;
    bool Reset;  // the factory reset, else a full programming
  };
  const Case cases[] = {{"full programming", false, false},
                        {"full programming, deletion lost", true, false},
                        {"factory reset", false, true},
                        {"factory reset, deletion lost", true, true}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    device.Misses = nullptr;
    if (each.Lost) LoseListDeletions();
    device.ConfigurationPresets = 0;
    device.ListDeletions = 0;
    device.Lists[engine::DeviceTableByte(11)] = {sim::RecordListDevice::Record{1, 1, 0, {0x41}}};
    Data(node).State = kStateModified;
    const int answer = each.Reset ? Reset("Garvo", kController) : Program(true);
    EXPECT_EQ(answer, each.Lost ? 0 : 1) << Status();
    EXPECT_EQ(device.ListDeletions, each.Lost ? 0 : 1);
    EXPECT_EQ(device.Lists[engine::DeviceTableByte(11)].empty(), !each.Lost);
    EXPECT_EQ(device.ConfigurationPresets, each.Lost ? 0 : 1);
    EXPECT_NE(Status().find(each.Lost ? " FAIL! " : " Done "), std::string::npos) << Status();
    if (!each.Reset) {
      EXPECT_EQ(Data(node).State, each.Lost ? kStateModified : kStateInStep);
    }
  }
  // A programming that is not full leaves the list alone.
  device.Misses = nullptr;
  LoseListDeletions();
  Data(node).State = kStateModified;
  EXPECT_EQ(Program(false), 1) << Status();
  EXPECT_FALSE(device.Lists[engine::DeviceTableByte(11)].empty());
}

// Nothing acknowledges the presets of a factory reset either: one lost
// leaves the plant's description or configuration in the controller, and
// the reset fails, naming what it holds.
TEST_F(GarvoBus, AFactoryResetWithALostPresetFails) {
  lost_preset_cases::ExpectLostPresetsFail(
      device, 0x89,
      [this] {
        device.Configuration = lost_preset_cases::FromHex(
            "00010064"
            "01020304"
            "27112720"
            "00000000"
            "2710"
            "0000"
            "3C1E"
            "0500");
      },
      [this] { return Reset("Garvo", kController); }, [this] { return Status(); });
}

}  // namespace
