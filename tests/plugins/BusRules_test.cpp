// The rules the families' bus messages follow, linked into this test as into
// a library: the identifier a device type is addressed by (from the
// delivered type table, through the real host of the host harness), how a
// stored number goes into a field, and the one way a refused value reaches
// the installer: the status line and the lines kept for the closing box.
#include "plugins/frame/BusRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvida/plant/BusRefusals.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"
#include "tests/support/host/HostHarness.h"

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{.ModelWord = "BusRulesTest"};
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks;
  return hooks;
}

namespace {

// Delivered types played by the test plug-in: two "A" types (call module
// and Zq plate), a "P" type and a type without identifier.
THostHarnessOptions RuleOptions() {
  THostHarnessOptions options;
  options.Types.clear();
  for (const char* classId : {"Wendro", "Simbra", "Garvo", "USER"})
    options.Types.push_back(PluginType(classId, "libDllTestDevice.so", "TestDevice.db"));
  return options;
}

class BusRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    frame = PluginInterface();
    ASSERT_NE(frame, nullptr);
    frame->Main = &harness.Main();
    TakeBusRefusals();
  }
  void TearDown() override {
    TakeBusRefusals();
    if (frame) frame->Main = nullptr;
  }

  std::string Status() { return harness.Shell().GetStatusText(); }

  THostHarness harness{RuleOptions()};
  TPluginFrame* frame = nullptr;
};

TEST_F(BusRulesTest, AnIdentifierHasTheLengthItsTypeGives) {
  const struct {
    const char* classId;
    const char* id;
    bool fits;
  } cases[] = {
      {"Wendro", "65000001", true},       // "A": 8 characters, the model first
      {"Wendro", "65a0b0c1", true},       // letter case does not count
      {"Wendro", "650000011234", false},  // 12 digits for an "A" type
      {"Simbra", "C0000001", true},       {"Garvo", "04A1B7C3D9E2", true},  // "P": 12 digits
      {"Garvo", "04A1B7C3", false},       {"Garvo", "04A1B7C3D9EG", false},
      {"GARVO012", "04A1B7C3D9E2", true},  // the program identifier a Garvo announces
      {"GARVO012", "04A1B7C3", false},    {"USER", "000001$00001", false},  // a type without identifier kind
      {"Tervin", "43000001", false},                                        // a type the plant does not have
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckIdentifierOfType(c.classId, c.id), c.fits) << c.classId << " " << c.id;
    const std::vector<std::string> refusals = TakeBusRefusals();
    EXPECT_EQ(refusals.size(), c.fits ? 0u : 1u) << c.classId << " " << c.id;
  }
}

TEST_F(BusRulesTest, ARefusedIdentifierNamesTheDeviceOnTheStatusLineAndInTheBox) {
  const std::string id = "650000011234";
  ASSERT_NE(harness.Drop("Wendro", nullptr, "Call module hall", &id), nullptr);
  EXPECT_FALSE(CheckIdentifierOfType("Wendro", id));
  const std::string text =
      "Nothing sent to Call module hall (650000011234): the S/N or Id code 650000011234 does not fit its "
      "device type";
  EXPECT_EQ(Status(), text);
  EXPECT_EQ(TakeBusRefusals(), std::vector<std::string>{text});
}

TEST_F(BusRulesTest, StoredNumbersGoOutAsTheirFieldTakesThem) {
  const struct {
    long long value;
    int digits;
    TWire kind;
    std::optional<std::string> sent;
  } cases[] = {
      {-1, 4, TWire::Address, "FFFF"},  // a released call address
      {0, 4, TWire::Address, "0000"},   // none
      {60000, 4, TWire::Address, "EA60"},
      {65535, 4, TWire::Address, "FFFF"},
      {65536, 4, TWire::Address, std::nullopt},
      {-2, 4, TWire::Address, std::nullopt},
      {70000, 4, TWire::Count, std::nullopt},
      {-1, 2, TWire::Count, std::nullopt},
      {300, 2, TWire::Count, std::nullopt},  // a door time in a byte
      {255, 2, TWire::Count, "FF"},
      {15, 1, TWire::Count, "F"},
      {16, 1, TWire::Count, std::nullopt},
      {-1, 2, TWire::Signed, "FF"},
      {-128, 2, TWire::Signed, "80"},
      {-129, 2, TWire::Signed, std::nullopt},
      {255, 2, TWire::Signed, "FF"},
      {70000, 4, TWire::LowBits, "1170"},
      {-1, 4, TWire::LowBits, "FFFF"},
  };
  for (const auto& c : cases) {
    std::string out = "untouched";
    const bool taken = EncodeField(c.value, c.digits, c.kind, out);
    EXPECT_EQ(taken, c.sent.has_value()) << c.value << " in " << c.digits;
    EXPECT_EQ(out, c.sent.value_or("untouched")) << c.value << " in " << c.digits;
  }
}

// Read back, a call address field gives what the plant stored: all ones is
// the released address.
TEST_F(BusRulesTest, ReadAddressesComeBackAsStored) {
  const std::pair<int, int> cases[] = {{0xFFFF, -1}, {0, 0}, {60000, 60000}, {0xFFFE, 0xFFFE}, {1, 1}};
  for (const auto& [word, stored] : cases) EXPECT_EQ(StoredAddress(word), stored) << word;
}

TEST_F(BusRulesTest, AMessageCarriesItsTargetAsItStands) {
  EXPECT_EQ(TBusMessage(0xB7, "65000001").Address("CfgAddr1", 11000).Text(), "B7650000012AF8");
  EXPECT_EQ(TBusMessage(0xB7, "04a1b7c3d9e2").Address("CfgAddr1", -1).Text(), "B704a1b7c3d9e2FFFF");
  // A layout that holds a Neuron identifier takes 12 digits only.
  EXPECT_EQ(TBusMessage(0x89, "65000001", kNeuronIdDigits).Byte("CfgLine1", 1).Text(), "");
  EXPECT_EQ(TBusMessage(0x89, "04A1B7C3D9", 0).Text(), "");
  EXPECT_EQ(TakeBusRefusals().size(), 2u);
}

TEST_F(BusRulesTest, ARefusedValueSendsNothingAndIsSaidOnce) {
  const std::string id = "04A1B7C3D9E2";
  ASSERT_NE(harness.Drop("Garvo", nullptr, "Block A", &id), nullptr);
  TBusMessage message(0x89, id, kNeuronIdDigits);
  message.Address("CfgUserFirst", 11000).Address("CfgUserLast", 70000).Byte("CfgCallTmt", 300);
  EXPECT_TRUE(message.Refused());
  EXPECT_EQ(message.Text(), "");
  EXPECT_EQ(message.Text(), "");
  const std::string text = "Nothing sent to Block A (04A1B7C3D9E2): CfgUserLast 70000 is out of range";
  EXPECT_EQ(Status(), text);
  EXPECT_EQ(TakeBusRefusals(), std::vector<std::string>{text});
  // A device no node holds (a factory reset) is named by its identifier.
  EXPECT_EQ(TBusMessage(0xB7, "65000009").Byte("CfgDoorOpenTime", -3).Text(), "");
  EXPECT_EQ(TakeBusRefusals(),
            std::vector<std::string>{"Nothing sent to 65000009: CfgDoorOpenTime -3 is out of range"});
}

TEST_F(BusRulesTest, TheSameRefusalIsKeptOnceForTheBox) {
  for (int attempt = 0; attempt < 2; ++attempt) ReportValueRefusal("Plate 1 (C0000001)", "CfgAddr", "70000");
  ReportValueRefusal("Plate 2 (C0000002)", "CfgAddr", "70001");
  EXPECT_EQ(TakeBusRefusals(),
            (std::vector<std::string>{"Nothing sent to Plate 1 (C0000001): CfgAddr 70000 is out of range",
                                      "Nothing sent to Plate 2 (C0000002): CfgAddr 70001 is out of range"}));
  EXPECT_TRUE(TakeBusRefusals().empty());
}

}  // namespace

namespace {

// A message rebuilt from what a device holds is compared field by field as
// the fields go out: a released address sent as -1 and read back as 65535 is
// the same FFFF, so the field named is the first that truly differs; a
// column of the plant's tables is named as it stands, a row or a button by
// its own number.
TEST_F(BusRulesTest, AReadBackNamesTheFirstFieldThatDiffersOnTheWire) {
  const std::string id = "04A1B7C3D9E2";
  ASSERT_NE(harness.Drop("Garvo", nullptr, "Block Ä", &id), nullptr);
  auto preset = [&](int porter, int last) {
    TBusMessage message(0xBB, id, kNeuronIdDigits);
    message.Address("TolmaBlocks.CfgUserFirst", porter).Address("TolmaBlocks.CfgUserLast", last);
    return message;
  };
  EXPECT_TRUE(MessageHeldAsSent("configuration", preset(-1, 60000), preset(65535, 60000)));
  EXPECT_TRUE(TakeBusMismatches().empty());
  EXPECT_FALSE(MessageHeldAsSent("block row", 3, preset(-1, 60000), preset(65535, 59999)));
  EXPECT_FALSE(HeldAsSent(id, "button", 12, "40001", "65483"));
  EXPECT_EQ(TakeBusMismatches(),
            (std::vector<std::string>{
                "Block Ä (04A1B7C3D9E2): block row 3 TolmaBlocks.CfgUserLast read back as \"59999\", \"60000\" "
                "was sent",
                "Block Ä (04A1B7C3D9E2): button 12 read back as \"65483\", \"40001\" was sent"}));
}

}  // namespace
