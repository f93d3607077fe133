// The push-button controller's bus side end to end: the real plug-in,
// loaded by the real host, drives the real engine over a pseudo-terminal to
// a simulated controller. Device messages that the engine does not take
// reach the plug-in as evLonUpdateArrived, as the connection form forwards
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TobrinDevice.h"
#include "tests/plugins/DllFarsel/FamilyBusFixture.h"
#include "tests/plugins/DllTobrin/TobrinFixture.h"
#include "tests/plugins/common/DescriptionCases.h"
#include "tests/plugins/common/LostPresetCases.h"

namespace tobrin_test {
namespace {

const std::string kController = "0B1B2C3D4E5F";

class TobrinBus : public family_test::FamilyBusTest<sim::TobrinDevice> {
 protected:
  TobrinBus() : FamilyBusTest("Tobrin", kController, "TOBRIN01", "Entry buttons") {}
  void SetUp() override {
    FamilyBusTest::SetUp();
    controller = node;
    std::string keys;
    std::string zeros;
    for (int button = 1; button <= 64; ++button) {
      keys += ", " + KeyField(button);
      zeros += ", 0";
    }
    harness.Execute(
        "INSERT INTO Tobrin (ImpCodice, DspNeuronId, CfgAddr, CfgSubnet, CfgNode, CfgLine1, CfgLine2, "
        "CfgLine3,"
        " CfgLine4, CfgGarvoFirst, CfgGarvoLast, CfgUserFirst, CfgUserLast, CfgSpecialCmd1, CfgSpecialCmd2,"
        " CfgSpecialCmd3, CfgSpecialCmd4, CfgDoorTmt, CfgModeDCon1, CfgModeDCon2, CfgModeDCon3, CfgModeDCon4,"
        " CfgPEType" +
            keys +
            ") VALUES (1, :id, 250, 2, 11, 1, 2, 0, 0, 300, 310, 1, 30, 7, 17, 0, 0, 5, 1, 0, 1,"
            " 0, 1" +
            zeros + ")",
        {kController});
  }

  void SetKeys(const std::vector<int>& keys) {
    for (int button = 1; button <= 64; ++button) {
      const std::size_t index = static_cast<std::size_t>(button - 1);
      harness.Main().SetRecord(controller, KeyField(button),
                               std::to_string(index < keys.size() ? keys[index] : 0));
    }
  }
  TTreeNodeDeviceData& Data() { return family_test::Data(controller); }
  std::string Runs() {
    std::string text;
    for (const auto& run : device.PushbuttonPresets)
      text += "(" + std::to_string(run.First) + "-" + std::to_string(run.Last) + "@" +
              std::to_string(run.Address) + ")";
    return text;
  }

  TTreeNode* controller = nullptr;
};

TEST_F(TobrinBus, ProgramsTheControllerAndReadsItBack) {
  SetKeys({0, 0, 101, 102, 103});
  ASSERT_EQ(Post(evProgramDevice), 1) << Status();
  EXPECT_EQ(device.Subnet, 2);
  EXPECT_EQ(device.Node, 11);
  EXPECT_EQ(device.Group, 3);
  EXPECT_EQ(device.Description.substr(0, 13), "Entry buttons");
  // Address; lines; panels and users ranges; special functions; door time;
  // flags DCon1, DCon3 and the panel type.
  EXPECT_EQ(sim::ToHex(device.Configuration),
            "00FA"
            "01020000"
            "012C0136"
            "0001001E"
            "07110000"
            "05"
            "85");
  // The blank of every button, the special buttons' blanks, one run of users.
  EXPECT_EQ(Runs(), "(1-64@65472)(1-2@65532)(3-5@101)");
  EXPECT_EQ(Data().State, kStateInStep);

  // Read back into a changed row: the buttons after the run read as 0.
  harness.Execute(
      "UPDATE Tobrin SET CfgAddr = 0, CfgDoorTmt = 0, CfgSpecialCmd2 = 0, CfgLine2 = 0, CfgAddressKey04 = 0");
  controller->SetText("renamed");
  ASSERT_EQ(Post(evReadDevice), 1) << Status();
  EXPECT_EQ(controller->Text(), "Entry buttons");
  for (const auto& [field, value] :
       std::vector<std::pair<const char*, const char*>>{{"CfgAddr", "250"},
                                                        {"CfgDoorTmt", "5"},
                                                        {"CfgSpecialCmd2", "17"},
                                                        {"CfgLine2", "2"},
                                                        {"CfgAddressKey01", "0"},
                                                        {"CfgAddressKey04", "102"},
                                                        {"CfgAddressKey06", "0"},
                                                        {"CfgAddressKey64", "0"},
                                                        {"CfgPEType", "True"},
                                                        {"Software", "TOBRIN01"}})
    EXPECT_EQ(Field(field), value) << field;
  EXPECT_EQ(harness.Main().GetData(controller, kMetaDeviceAddressVyr), "250");
}

TEST_F(TobrinBus, ConsecutiveAddressesGoAsOneRun) {
  std::vector<int> keys;
  for (int button = 1; button <= 64; ++button) keys.push_back(200 + button);
  SetKeys(keys);
  ASSERT_EQ(Post(evProgramDevice), 1) << Status();
  EXPECT_EQ(Runs(), "(1-64@65472)(1-64@201)");
}

TEST_F(TobrinBus, AReadWithoutEveryButtonFails) {
  SetKeys({0, 0, 101});
  ASSERT_EQ(Post(evProgramDevice), 1) << Status();
  harness.Execute("UPDATE Tobrin SET CfgDoorTmt = 0");
  for (const auto& [upTo, skip] : std::vector<std::pair<int, int>>{{63, 0}, {64, 10}}) {
    SCOPED_TRACE(upTo * 100 + skip);
    device.AnswerButtonsUpTo = upTo;
    device.SkipButton = skip;
    EXPECT_EQ(Post(evReadDevice), 0);
    EXPECT_EQ(Field("CfgDoorTmt"), "0");
    EXPECT_TRUE(StatusEndsWith(" FAIL! ")) << Status();
  }
  // Another controller's answers are not this one's.
  device.AnswerButtonsUpTo = 64;
  device.SkipButton = 0;
  device.StatusSource = sim::NeuronIdBytes("0B1B2C3D4E60");
  EXPECT_EQ(Post(evReadDevice), 0);
  device.StatusSource.reset();
  EXPECT_EQ(Post(evReadDevice), 1);
  EXPECT_EQ(Field("CfgDoorTmt"), "5");
}

TEST_F(TobrinBus, FactoryResetAndSkips) {
  ASSERT_EQ(FactoryReset(kController), 1) << Status();
  EXPECT_EQ(device.Subnet, 1);
  EXPECT_EQ(device.Node, 2);
  EXPECT_EQ(sim::ToHex(device.Configuration),
            "2710"
            "00000000"
            "27102710"
            "0001270F"
            "00000000"
            "01"
            "00");
  EXPECT_EQ(Runs(), "(1-64@65472)(1-64@1)");
  EXPECT_EQ(Status(), "Syncronizing Tobrin " + kController + " Done ");

  // In step or virtual: not programmed; without the bus: nothing to do.
  const std::size_t sent = plant.FramesSent;
  for (const char* state : {kStateInStep, kStateVirtual, kStateNotInTree}) {
    Data().State = state;
    EXPECT_EQ(Post(evProgramDevice), 1) << state;
  }
  EXPECT_EQ(plant.FramesSent, sent);
  Data().State = kStateIdentified;
  EXPECT_EQ(FactoryReset("000001$00001"), 0);
  plant.Disconnect();
  EXPECT_EQ(Post(evProgramDevice), 1);
  EXPECT_EQ(Data().State, kStateIdentified);
  EXPECT_EQ(Post(evReadDevice), 0);
  EXPECT_EQ(plant.FramesSent, sent);
}

// Nothing acknowledges the presets of a factory reset either: one lost
// leaves the plant's description or configuration in the controller, and
// the reset fails, naming what it holds.
TEST_F(TobrinBus, AFactoryResetWithALostPresetFails) {
  lost_preset_cases::ExpectLostPresetsFail(
      device, 0x84,
      [this] {
        device.Configuration = lost_preset_cases::FromHex(
            "00FA01020000012C01360001001E0711000005"
            "85");
      },
      [this] { return FactoryReset(kController); }, [this] { return Status(); });
}

TEST_F(TobrinBus, DescriptionsComeBackAsTyped) {
  description_cases::ExpectDescriptionsComeBackAsTyped(
      controller, [this](const std::string& held) { device.Description = held; },
      [this] { return Post(evReadDevice) == 1; });
}

}  // namespace
}  // namespace tobrin_test
