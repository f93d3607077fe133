// The call modules of group C and the door-open module programmed and reset
// over the bus: the member libraries, loaded by the real host, drive the
// real engine over a pseudo-terminal to simulated modules behind the
// simulated adapter, on virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrovoDevice.h"
#include "GostelDevice.h"
#include "tests/plugins/CallModulesC/CallModuleFixture.h"
#include "tests/plugins/common/FamilyBusFixture.h"

namespace callmodules_test {
namespace {

const std::string kBrovo = "00A1B7C3";
const std::string kGostel = "81A1B7C4";
const std::string kLoneGostel = "81A1B7C5";

class CallModuleBus : public plugin_family_test::TFamilyBusTest<CallModuleTest> {
 protected:
  CallModuleBus() : TFamilyBusTest({&brovo, &gostel, &lone}) {}

  // A module of `classId` under `user`, renamed to `id` (state "I").
  TTreeNode* Module(const std::string& classId, TTreeNode* user, const std::string& id) {
    return DropRenamed(classId, user, id);
  }

  // Every message the device took, as hex: its code, the identifier and
  // `digits` digits of values.
  static std::vector<std::string> Values(const sim::SimulatedDevice& device, std::size_t digits) {
    return MessageHeads(device, 10 + digits);
  }

  sim::BrovoDevice brovo{kBrovo, "BROVO001"};
  sim::GostelDevice gostel{kGostel, "GOSTEL01"};
  sim::GostelDevice lone{kLoneGostel, "GOSTEL01"};
};

TEST_F(CallModuleBus, AGroupCModuleIsProgrammedWithItsSystemAddress) {
  TTreeNode* node = Module("Brovo", User(258), kBrovo);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(Post(node, evProgramDevice), 1) << Status();
  EXPECT_EQ(Data(node).State, kStateInStep);
  EXPECT_EQ(Status(), "Sincronizzazione Brovo (Brovo " + kBrovo + ") Fatto ");
  SetField(node, "CfgAddr", "70000");
  Data(node).State = kStateModified;
  ASSERT_EQ(Post(node, evProgramDevice), 1);
  EXPECT_EQ(Values(brovo, 4), (std::vector<std::string>{"8E" + kBrovo + "0102", "8E" + kBrovo + "1170"}));
  EXPECT_EQ(brovo.SystemAddress, 0x1170);

  // Nodes that need nothing are passed by; a failure keeps the state.
  for (const char* state : {kStateInStep, kStateVirtual, kStateNotInTree}) {
    Data(node).State = state;
    EXPECT_EQ(Post(node, evProgramDevice), 1) << state;
    EXPECT_EQ(Data(node).State, state);
  }
  EXPECT_EQ(brovo.ConfigurationPresets, 2);
  Data(node).State = kStateModified;
  brovo.Silent = true;
  EXPECT_EQ(Post(node, evProgramDevice), 0);
  EXPECT_EQ(Data(node).State, kStateModified);
  EXPECT_EQ(Status(), "Sincronizzazione Brovo (Brovo " + kBrovo + ") ERRORE! ");

  // An identifier of another length than its type's never reaches the bus.
  const std::size_t frames = plant.FramesSent;
  ASSERT_TRUE(Set(node, kMetaPhysicalId, "00A1B7C3D9E2"));
  Data(node).State = kStateModified;
  EXPECT_EQ(Post(node, evProgramDevice), 0);
  EXPECT_EQ(plant.FramesSent, frames);

  // Without its row only the failure is said.
  ASSERT_TRUE(Set(node, kMetaPhysicalId, kBrovo));
  Data(node).State = kStateModified;
  harness.Execute("DELETE FROM Brovo");
  harness.Shell().SetStatusText("");
  EXPECT_EQ(Post(node, evProgramDevice), 0);
  EXPECT_EQ(Status(), " ERRORE! ");

  plant.Disconnect();
  EXPECT_EQ(Post(node, evProgramDevice), 1);
  EXPECT_EQ(plant.FramesSent, frames);
}

TEST_F(CallModuleBus, TheDoorOpenModuleSendsTheTimesOfTheNearestBlockController) {
  TTreeNode* outer = Controller(10, 20);
  TTreeNode* inner = Controller(45, 120, outer);
  TTreeNode* node = Module("Gostel", User(21, inner), kGostel);
  ASSERT_NE(node, nullptr);
  SetField(node, "CfgDoorOpenTime", "5");
  ASSERT_EQ(Post(node, evProgramDevice), 1) << Status();
  EXPECT_EQ(Data(node).State, kStateInStep);
  EXPECT_EQ(Values(gostel, 18).back(), "AB" + kGostel +
                                           "0015000500"
                                           "2D"
                                           "00"
                                           "0078");
  EXPECT_EQ(gostel.CallTime, 45);
  EXPECT_EQ(gostel.TalkTime, 120);

  // A module in step is not programmed again, whatever its controller says.
  ASSERT_TRUE(Set(inner, Tr("Call time (s)"), "50"));
  EXPECT_EQ(Post(node, evProgramDevice), 1);
  EXPECT_EQ(gostel.ConfigurationPresets, 1);

  // A call time that is no number gives 30, the talk time still counts; no
  // controller at all gives 30 and 60; a negative address goes as 16 bits.
  harness.Execute("UPDATE Garvo SET CfgCallTmt = NULL");
  Data(node).State = kStateModified;
  ASSERT_EQ(Post(node, evProgramDevice), 1);
  EXPECT_EQ(Values(gostel, 18).back(), "AB" + kGostel + "00150005001E000078");
  TTreeNode* alone = Module("Gostel", Add(nullptr, "USER", 7), kLoneGostel);
  ASSERT_NE(alone, nullptr);
  SetField(alone, "CfgAddr", "-2");
  ASSERT_EQ(Post(alone, evProgramDevice), 1);
  EXPECT_EQ(Values(lone, 18), std::vector<std::string>{"AB" + kLoneGostel + "FFFE0002001E00003C"});

  // An identifier that is not 12 hexadecimal digits never reaches the bus.
  const std::size_t frames = plant.FramesSent;
  ASSERT_TRUE(Set(alone, kMetaPhysicalId, "81A1B7C3D9"));
  Data(alone).State = kStateModified;
  EXPECT_EQ(Post(alone, evProgramDevice), 0);
  EXPECT_EQ(plant.FramesSent, frames);
}

TEST_F(CallModuleBus, AFactoryResetSendsTheFactoryAddress) {
  EXPECT_EQ(Reset("Marlo", kBrovo), 1);
  EXPECT_EQ(Status(), "Sincronizzazione Marlo " + kBrovo + " Fatto ");
  EXPECT_EQ(Reset("Brovo", kBrovo), 1);
  EXPECT_EQ(Values(brovo, 4), std::vector<std::string>(2, "8E" + kBrovo + "FFFF"));

  // The door-open module sets no status text before its outcome.
  harness.Shell().SetStatusText("");
  EXPECT_EQ(Reset("Gostel", kGostel), 1);
  EXPECT_EQ(Status(), " Fatto ");
  EXPECT_EQ(Values(gostel, 18), std::vector<std::string>{"AB" + kGostel + "FFFF0002001E00003C"});

  harness.Shell().SetStatusText("");
  EXPECT_EQ(Reset("Marlo", "000012$00003"), 0);
  plant.Disconnect();
  EXPECT_EQ(Reset("Gostel", kGostel), 0);
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(brovo.Received.size(), 2u);
  EXPECT_EQ(gostel.Received.size(), 1u);
}

}  // namespace
}  // namespace callmodules_test
