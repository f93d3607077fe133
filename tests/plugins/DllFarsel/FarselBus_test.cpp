// The relay module's bus side end to end: the real plug-in, loaded by the
// real host, drives the real engine over a pseudo-terminal to a simulated
// module. Device messages that the engine does not take reach the plug-in as
// evLonUpdateArrived, as the connection form forwards them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FarselDevice.h"
#include "tests/plugins/DllFarsel/FamilyBusFixture.h"
#include "tests/plugins/common/DescriptionCases.h"
#include "tests/plugins/common/LostPresetCases.h"

namespace farsel_test {
namespace {

const std::string kModule = "0A1B2C3D4E5F";
const std::string kOther = "0A1B2C3D4E60";

class FarselBus : public family_test::FamilyBusTest<sim::FarselDevice> {
 protected:
  FarselBus() : FamilyBusTest("Farsel", kModule, "FARSEL01", "Garage gate") {}
  void SetUp() override {
    FamilyBusTest::SetUp();
    module = node;
    harness.Execute(
        "INSERT INTO Farsel (ImpCodice, DspNeuronId, CfgAddr, CfgSubnet, CfgNode, CfgRelayTime1, "
        "CfgRelayTime2,"
        " CfgRelayTime3, CfgAuxRelay1, CfgAuxRelay2, CfgAuxRelay3, CfgRelayAddr1, CfgRelayAddr2, "
        "CfgRelayAddr3,"
        " CfgAuxRelay1UserFirst, CfgAuxRelay1UserLast, CfgAuxRelay2UserFirst, CfgAuxRelay2UserLast,"
        " CfgAuxRelay3UserFirst, CfgAuxRelay3UserLast, CfgRelayEntry1, CfgRelayEntry2, CfgRelayEntry3)"
        " VALUES (1, :id, 120, 2, 9, 1, 9, 15, 0, 5, 1, 12, 30, 0, 1, 20, 5, 9999, 0, 0, 1, 0, 1)",
        {kModule});
  }
  TTreeNodeDeviceData& Data() { return family_test::Data(module); }

  TTreeNode* module = nullptr;
};

// The configuration as the module holds it after programming the row above:
// address 120; relay bytes command then timing; three door locks; three aux
// ranges; inputs 1 and 3.
constexpr char kProgrammed[] =
    "0078"
    "01591F"
    "000C001E0000"
    "00010014"
    "0005270F"
    "00000000"
    "05";

TEST_F(FarselBus, ProgramsTheModuleAndReadsItBack) {
  ASSERT_EQ(Post(evProgramDevice), 1) << Status();
  EXPECT_EQ(device.Subnet, 2);
  EXPECT_EQ(device.Node, 9);
  EXPECT_EQ(device.Group, 3);
  EXPECT_EQ(device.Domain, sim::Bytes{0x17});
  EXPECT_EQ(device.Description.substr(0, 11), "Garage gate");
  EXPECT_EQ(sim::ToHex(device.Configuration), kProgrammed);
  EXPECT_EQ(Data().State, kStateInStep);
  EXPECT_TRUE(StatusEndsWith(" Done ")) << Status();

  // In step: not sent again.
  const int presets = device.ConfigurationPresets;
  EXPECT_EQ(Post(evProgramDevice), 1);
  EXPECT_EQ(device.ConfigurationPresets, presets);

  // Read back into a changed row and node.
  harness.Execute(
      "UPDATE Farsel SET CfgAddr = 0, CfgRelayTime2 = 0, CfgAuxRelay2 = 0, CfgRelayAddr2 = 0,"
      " CfgAuxRelay2UserLast = 0, CfgRelayEntry3 = 0, CfgSubnet = 0");
  module->SetText("renamed");
  device.Description = std::string(
                           "\xC7"
                           "ate\0\0 ",
                           7) +
                       std::string(9, ' ');
  ASSERT_EQ(Post(evReadDevice), 1) << Status();
  EXPECT_EQ(module->Text(), "Gate");
  const std::vector<std::pair<const char*, const char*>> row = {
      {"CfgAddr", "120"},      {"CfgRelayTime2", "9"},           {"CfgAuxRelay2", "5"},
      {"CfgRelayAddr2", "30"}, {"CfgAuxRelay2UserLast", "9999"}, {"CfgRelayEntry3", "True"},
      {"CfgSubnet", "2"},      {"Software", "FARSEL01"},
  };
  for (const auto& [field, value] : row) EXPECT_EQ(Field(field), value) << field;
  EXPECT_EQ(Data().Subnet, 2);
  EXPECT_EQ(harness.Main().GetData(module, kMetaDeviceAddressVyr), "120");
}

TEST_F(FarselBus, FailuresChangeNothing) {
  // A timing that does not fit its four bits: nothing at all is sent, and
  // the status line says what.
  harness.Execute("UPDATE Farsel SET CfgRelayTime1 = 16");
  EXPECT_EQ(Post(evProgramDevice), 0);
  EXPECT_EQ(plant.FramesSent, 0u);
  EXPECT_EQ(Status(), "Nothing sent to " + module->Text() + " (" + kModule +
                          "): CfgRelayTime1 16 is out of range FAIL! ");
  harness.Execute("UPDATE Farsel SET CfgRelayTime1 = 1");

  // Replies of another module are not this module's.
  device.StatusSource = sim::NeuronIdBytes(kOther);
  EXPECT_EQ(Post(evReadDevice), 0);
  EXPECT_EQ(Field("CfgRelayTime2"), "9");
  EXPECT_TRUE(StatusEndsWith(" FAIL! ")) << Status();
  device.StatusSource.reset();

  // A virtual module is neither programmed nor read; without the bus there
  // is nothing to do: nothing is sent and nothing brought in step.
  Data().State = kStateVirtual;
  const std::size_t sent = plant.FramesSent;
  EXPECT_EQ(Post(evProgramDevice), 1);
  EXPECT_EQ(Post(evReadDevice), 0);
  EXPECT_EQ(harness.Main().GetData(module, kMetaDeviceAddressVyr), "");
  EXPECT_EQ(plant.FramesSent, sent);
  Data().State = kStateIdentified;
  plant.Disconnect();
  EXPECT_EQ(Post(evProgramDevice), 1);
  EXPECT_EQ(plant.FramesSent, sent);
  EXPECT_EQ(Data().State, kStateIdentified);
}

TEST_F(FarselBus, FactoryResetWritesTheFactoryConfiguration) {
  ASSERT_EQ(FactoryReset(kModule), 1) << Status();
  EXPECT_EQ(device.Subnet, 1);
  EXPECT_EQ(device.Node, 9);
  EXPECT_EQ(sim::ToHex(device.Configuration),
            "4E20"
            "012111"
            "271000000000"
            "0001270F"
            "0001270F"
            "0001270F"
            "07");
  EXPECT_EQ(Status(), "Syncronizing Farsel " + kModule + " Done ");
  EXPECT_EQ(Field("CfgAddr"), "120");

  const std::size_t sent = plant.FramesSent;
  harness.Shell().SetStatusText("before");
  EXPECT_EQ(FactoryReset("000001$00001"), 0);
  plant.Disconnect();
  EXPECT_EQ(FactoryReset(kModule), 0);
  EXPECT_EQ(plant.FramesSent, sent);
  EXPECT_EQ(Status(), "before");
}

// Nothing acknowledges the presets of a factory reset either: one lost
// leaves the plant's description or configuration in the module, and the
// reset fails, naming what it holds.
TEST_F(FarselBus, AFactoryResetWithALostPresetFails) {
  lost_preset_cases::ExpectLostPresetsFail(
      device, 0x8B, [this] { device.Configuration = lost_preset_cases::FromHex(kProgrammed); },
      [this] { return FactoryReset(kModule); }, [this] { return Status(); });
}

TEST_F(FarselBus, DescriptionsComeBackAsTyped) {
  description_cases::ExpectDescriptionsComeBackAsTyped(
      module, [this](const std::string& held) { device.Description = held; },
      [this] { return Post(evReadDevice) == 1; });
}

}  // namespace
}  // namespace farsel_test
