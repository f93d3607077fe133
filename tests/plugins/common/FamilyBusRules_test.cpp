// Every device family of the delivered type table, loaded by the real host
// with its real library, programmed under the same rules: the identifier its
// type gives (8 characters for the "A" types, 12 for the "P" types), the
// values the plant itself stores (-1 for a released address) sent as their
// low bits, a value no rule of the plant produces refused with the
// installer told, and nothing sent while the plant is not connected. The bus
// is a recording engine, so that the test sees exactly what each family
// would send.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "corvida/plant/BusRefusals.h"
#include "tests/plugins/common/PluginFamilyFixture.h"
#include "tests/support/host/RecordingBusEngine.h"

namespace {

struct TFamily {
  const char* ClassId;
  const char* Library;
  const char* Table;
};

// The families that program a device over the bus.
constexpr TFamily kFamilies[] = {
    {"Velmar", "DllVelmar", "Velmar"}, {"Dronik", "DllDronik", "Dronik"}, {"Garvo", "DllGarvo", "Garvo"},
    {"Simbra", "DllSimbra", "Simbra"}, {"Tolma.S", "DllTolma", "Tolma"},  {"Farsel", "DllFarsel", "Farsel"},
    {"Tobrin", "DllTobrin", "Tobrin"}, {"Lustra", "DllLustra", "Lustra"}, {"Kemra.U", "DllKemra", "Kemra"},
    {"Wendro", "DllWendro", "Wendro"}, {"Brovo", "DllBrovo", "Brovo"},    {"Gostel", "DllGostel", "Gostel"},
    {"Haskel", "DllHaskel", "Haskel"},
};

THostHarnessOptions FamilyOptions() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db")};
  for (const TFamily& family : kFamilies)
    options.Types.push_back(PluginType(family.ClassId, std::string("lib") + family.Library + ".so",
                                       std::string(family.Table) + ".db"));
  options.Sql = {};
  return options;
}

class FamilyBusRules : public plugin_family_test::PluginFamilyTest {
 protected:
  FamilyBusRules() : PluginFamilyTest(FamilyOptions()) {}

  void SetUp() override {
    PluginFamilyTest::SetUp();
    harness.Host().SetBusEngine(&bus);
    plant = NewNode(nullptr, "PLANT", "Plant");
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    TakeBusRefusals();
  }
  void TearDown() override {
    harness.Host().SetBusEngine(nullptr);
    TakeBusRefusals();
    PluginFamilyTest::TearDown();
  }

  static const TFamily& Family(const std::string& classId) {
    for (const TFamily& family : kFamilies)
      if (classId == family.ClassId) return family;
    return kFamilies[0];
  }

  // A device of `classId` under the plant node in state "M", with its row
  // holding the identifier `id` (its type's next one when empty) and, set on
  // it, `fields`.
  TTreeNode* Device(const std::string& classId, std::vector<std::pair<std::string, std::string>> fields = {},
                    const std::string& id = {}) {
    TTreeNode* node = NewNode(plant, classId, std::string(classId) + " 1");
    if (!id.empty()) Data(node).PhysicalId = id;
    Data(node).State = kStateModified;
    harness.Execute(
        std::string("INSERT INTO ") + Family(classId).Table + " (ImpCodice, DspNeuronId) VALUES (1, :id)",
        {Id(node)});
    for (const auto& [field, value] : fields) SetField(node, field, value);
    return node;
  }

  std::string Status() { return harness.Shell().GetStatusText(); }

  // True when a message the bus took begins with `code`, the identifier of
  // `node` and, `at` hex digits further, `sent`.
  bool Sent(const std::string& code, TTreeNode* node, std::size_t at, const std::string& sent) {
    for (const std::string& message : bus.Messages())
      if (message.rfind(code + Id(node), 0) == 0 &&
          message.compare(2 + Id(node).size() + at, sent.size(), sent) == 0)
        return true;
    return false;
  }

  TRecordingBusEngine bus;
  TTreeNode* plant = nullptr;
};

TEST_F(FamilyBusRules, WithoutTheBusEveryFamilyHasNothingToDoAndSendsNothing) {
  bus.Connected = false;
  for (const TFamily& family : kFamilies) {
    TTreeNode* node = Device(family.ClassId);
    EXPECT_EQ(Post(node, evProgramDevice), 1) << family.ClassId;
    EXPECT_EQ(Data(node).State, kStateModified) << family.ClassId;
    EXPECT_TRUE(bus.Log.empty()) << family.ClassId << ": " << bus.Log.front();
    EXPECT_EQ(Status(), "") << family.ClassId;
  }
}

// The multi-user interface is confirmed by its block controller's table,
// which this bus does not keep: its bus tests show its identifier as it
// stands.
TEST_F(FamilyBusRules, AZqDeviceIsAddressedByItsEightCharacterIdentifierAsItStands) {
  const struct {
    const char* classId;
    const char* id;
    const char* code;
  } cases[] = {
      {"Lustra", "42000001", "AB"}, {"Wendro", "65000001", "B7"},
      {"Brovo", "00000001", "8E"},  {"Gostel", "81000001", "AB"},  {"Haskel", "90000001", "B7"},
      {"Simbra", "C0000001", "B1"},
  };
  for (const auto& c : cases) {
    bus.Log.clear();
    TTreeNode* node = Device(c.classId, {}, c.id);
    EXPECT_EQ(Post(node, evProgramDevice), 1) << c.classId << ": " << Status();
    EXPECT_EQ(Data(node).State, kStateInStep) << c.classId;
    const std::vector<std::string> messages = bus.Messages();
    ASSERT_FALSE(messages.empty()) << c.classId;
    EXPECT_EQ(messages.front().substr(0, 10), std::string(c.code) + c.id) << c.classId;
    // A factory reset takes the identifier the same way.
    bus.Log.clear();
    const std::string classId = c.classId;
    const std::string id = c.id;
    TSetFactoryDefaultRecord reset{&classId, &id};
    EXPECT_EQ(harness.Registry().Find(classId)->Interface->HandleEvent(nullptr, nullptr, evSetFactoryDefault,
                                                                       &reset),
              1)
        << c.classId;
    ASSERT_FALSE(bus.Messages().empty()) << c.classId;
    EXPECT_EQ(bus.Messages().front().substr(0, 10), std::string(c.code) + c.id) << c.classId;
  }
  EXPECT_TRUE(TakeBusRefusals().empty());
}

TEST_F(FamilyBusRules, AnIdentifierOfTheWrongLengthForItsTypeIsRefusedAndSaid) {
  const struct {
    const char* classId;
    const char* id;
  } cases[] = {{"Wendro", "650000000001"}, {"Simbra", "C00000000001"}, {"Garvo", "04A1B7C3"}};
  for (const auto& c : cases) {
    bus.Log.clear();
    harness.Shell().SetStatusText("");
    TTreeNode* node = Device(c.classId, {}, c.id);
    EXPECT_EQ(Post(node, evProgramDevice), 0) << c.classId;
    EXPECT_TRUE(bus.Log.empty()) << c.classId;
    const std::string refusal = "Nothing sent to " + node->Text() + " (" + c.id + "): the S/N or Id code " +
                                c.id + " does not fit its device type";
    EXPECT_EQ(Status(), refusal + " FAIL! ") << c.classId;
    EXPECT_EQ(TakeBusRefusals(), std::vector<std::string>{refusal}) << c.classId;
    EXPECT_EQ(Data(node).State, kStateModified) << c.classId;
  }
}

TEST_F(FamilyBusRules, AReleasedAddressGoesOutAsItsLowBits) {
  const struct {
    const char* classId;
    std::vector<std::pair<std::string, std::string>> fields;
    const char* code;
    std::size_t at;  // hex digits after the code and the identifier
    const char* sent;
  } cases[] = {
      // The switchboard calls are transferred to, released (first: its
      // device lists would list the others, whose transfers no recording
      // engine acknowledges).
      {"Dronik", {{"CfgCallTransfer", "-1"}}, "A5", 22, "FFFF"},
      // The block plate a controller without panels serves, released.
      {"Garvo", {{"CfgBlockFirst", "0"}, {"CfgBlockPlate", "-1"}}, "89", 16, "FFFFFFFF"},
      // The porter a router calls, released.
      {"Tolma.S", {{"CfgPorter1", "-1"}}, "B9", 8, "FFFF"},
      // The user whose door a relay opens, released.
      {"Farsel", {{"CfgRelayAddr1", "-1"}}, "8B", 10, "FFFF"},
      // The user a push button calls, released: its run names FFFF.
      {"Tobrin", {{"CfgAddressKey01", "-1"}, {"CfgAddressKey02", "11001"}}, "86", 0, "0101FFFF"},
      // The first user a plate calls, released: the offset from the block's
      // first user goes as its low byte.
      {"Simbra", {{"CfgBlockUserFirst", "11000"}, {"CfgBlockCallOffset", "-1"}}, "B1", 14, "07"},
  };
  // The families whose presets go unacknowledged read the device back to
  // confirm them: on this bus, which answers no read, they fail after sending.
  const std::set<std::string> confirmed = {"Dronik", "Garvo", "Tolma.S", "Farsel", "Tobrin"};
  for (const auto& c : cases) {
    bus.Log.clear();
    TTreeNode* node = Device(c.classId, c.fields);
    EXPECT_EQ(Post(node, evProgramDevice), confirmed.count(c.classId) ? 0 : 1)
        << c.classId << ": " << Status();
    EXPECT_TRUE(Sent(c.code, node, c.at, c.sent))
        << c.classId << ": " << ::testing::PrintToString(bus.Messages());
    // The transfer target also goes in the switchboard's word message.
    if (std::string(c.classId) == "Dronik") {
      EXPECT_EQ(bus.Lines("word"), std::vector<std::string>{Id(node) + " -1"});
    }
  }
  EXPECT_TRUE(TakeBusRefusals().empty());
}

TEST_F(FamilyBusRules, AValueNoRuleOfThePlantProducesIsRefusedAndSaid) {
  const struct {
    const char* classId;
    const char* field;
    const char* value;
  } cases[] = {
      {"Garvo", "CfgUserLast", "70000"},   {"Tobrin", "CfgDoorTmt", "300"},
      {"Farsel", "CfgAuxRelay1", "16"},    {"Tolma.S", "CfgLine1", "300"},
      {"Simbra", "CfgUsedButtons", "300"}, {"Dronik", "CfgCallTmt", "256"},
  };
  for (const auto& c : cases) {
    bus.Log.clear();
    harness.Shell().SetStatusText("");
    TTreeNode* node = Device(c.classId, {{c.field, c.value}});
    EXPECT_EQ(Post(node, evProgramDevice), 0) << c.classId;
    EXPECT_TRUE(bus.Messages().empty()) << c.classId << ": " << bus.Messages().front();
    EXPECT_TRUE(bus.Lines("address").empty()) << c.classId;
    const std::string refusal = "Nothing sent to " + node->Text() + " (" + Id(node) + "): " + c.field + " " +
                                c.value + " is out of range";
    EXPECT_EQ(Status().rfind(refusal, 0), 0u) << c.classId << ": " << Status();
    EXPECT_EQ(TakeBusRefusals(), std::vector<std::string>{refusal}) << c.classId;
    EXPECT_EQ(Data(node).State, kStateModified) << c.classId;
  }
}

}  // namespace
