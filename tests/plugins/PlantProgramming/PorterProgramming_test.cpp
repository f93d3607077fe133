// A porter plant programmed end to end: the real plant editor and its device
// commands, over the real connection form, drive the real plug-ins of the
// plant node, the porter group and the Dronik switchboards, and the
// programming engine, to two simulated switchboards behind the simulated
// bus adapter on a pseudo-terminal, on virtual time. The users reach the
// first switchboard through the rows the user-list editor writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvida/sync/engine/ConnectionMessages.h"
#include "tests/plugins/PlantProgramming/PorterPlant.h"
#include "tests/plugins/PlantProgramming/SwitchboardFactoryState.h"

namespace {

using porter_plant::kSwitchboards;
using porter_plant::kUsers;

class CommandsUi : public TDeviceCommandsUi {
 public:
  const sim::SimulatedDevice* Pin = nullptr;
  bool ConfirmProgramming(TProgrammingOptions&) override { return true; }
  void ShowWait(const std::string&, bool) override {}
  bool WaitServicePin(TServicePinAnswer& answer) override {
    if (!Pin) return false;
    answer.PhysicalId = Pin->NeuronIdHex();
    answer.ClassId = "Dronik";
    answer.Software = Pin->ProgramId;
    return true;
  }
};

std::string Text(const sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class PorterProgramming : public testing::Test, protected porter_plant::PorterRig<CommandsUi> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(Build());
    editor.SavePlant();
    harness.Prompter().ClearRecord();
  }
  void TearDown() override { Disconnect(); }

  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    return texts;
  }
  static const std::vector<sim::RecordListDevice::Record>& List(sim::DronikDevice& device, int kind) {
    return device.Lists[engine::DeviceTableByte(kind)];
  }
  static std::vector<std::string> Texts(const std::vector<sim::RecordListDevice::Record>& list) {
    std::vector<std::string> texts;
    for (const auto& record : list) texts.push_back(Text(record.bytes));
    return texts;
  }
  // A user record as the first switchboard must hold it.
  static std::string UserRecord(int key, const std::string& code, const std::string& name) {
    return std::string{static_cast<char>(key >> 8), static_cast<char>(key & 0xFF)} + code + '\0' + name +
           '\0';
  }
  static std::string Name(int i) {
    std::string line = "Resident " + std::to_string(i);
    line.resize(20, ' ');
    return line + "Flat";
  }
};

// The plant is programmed whole and each switchboard holds its row's
// configuration, its users (codes, names, aliases) and the other as a user
// and a list entry; read back into an emptied plant, the first brings its
// record, its users and their links back.
TEST_F(PorterProgramming, ProgramsThePlantAndReadsASwitchboardBack) {
  commands.ProgramPlant();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  EXPECT_FALSE(commands.SomeDevicesFailed());
  for (int i = 0; i < 2; ++i) {
    sim::DronikDevice& device = i == 0 ? first : second;
    SCOPED_TRACE(kSwitchboards[i]);
    EXPECT_EQ(device.Group, 3);
    EXPECT_EQ(device.Domain, sim::Bytes{0x17});
    EXPECT_EQ(sim::ToHex(device.Configuration), std::string(i == 0 ? "0028" : "0029") + "01020000" + "28" +
                                                    "0000" + "02" + "00" + (i == 0 ? "0029" : "0028"));
    EXPECT_EQ(static_cast<TTreeNodeDeviceData*>(switchboards[i]->Data())->State, kStateInStep);
    ASSERT_EQ(List(device, 15).size(), 1u);
  }
  std::vector<std::string> expected;
  for (int i = 1; i <= kUsers; ++i) {
    const std::string code = i % 2 ? "P" + std::to_string(i) : std::to_string(500 + i);
    expected.push_back(UserRecord(100 + i, code, Name(i)));
    if (i == 1) {
      expected.push_back(UserRecord(101, code, "Office"));
      expected.push_back(UserRecord(101, code, "Studio"));
    }
  }
  expected.push_back(UserRecord(41, "2", switchboards[1]->Text()));
  EXPECT_EQ(Texts(List(first, 7)), expected);
  EXPECT_EQ(Texts(List(second, 7)), std::vector<std::string>{UserRecord(40, "1", switchboards[0]->Text())});

  // Read back into an emptied plant.
  harness.Execute("DELETE FROM ListaDispositivi");
  harness.Execute("DELETE FROM Utenti");
  harness.Execute("DELETE FROM Dispositivi WHERE DspProgramId = 'USER'");
  harness.Execute(
      "UPDATE Dronik SET CfgAddr = 0, CfgCallTmt = 1, CfgCallTransfer = 0 WHERE DspNeuronId = :id",
      {kSwitchboards[0]});
  const std::string name = switchboards[0]->Text();
  switchboards[0]->SetText("renamed");
  harness.Prompter().ClearRecord();
  editor.Tree().Select(switchboards[0]);
  ASSERT_TRUE(commands.ReadDevice()) << harness.Shell().GetStatusText();
  EXPECT_EQ(switchboards[0]->Text(), name);
  TMainInterface& main = harness.Main();
  EXPECT_EQ(main.GetRecord(switchboards[0], "CfgAddr"), "40");
  EXPECT_EQ(main.GetRecord(switchboards[0], "CfgCallTmt"), "40");
  EXPECT_EQ(main.GetRecord(switchboards[0], "CfgCallTransfer"), "41");
  EXPECT_EQ(main.GetRecord(switchboards[0], "Software"), "DRONIK01");
  // Every user and the other switchboard, each once, its aliases merged.
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Utenti"), std::to_string(kUsers + 1));
  EXPECT_EQ(harness.Scalar("SELECT TRIM(UtnNomeAlias1) || '|' || TRIM(UtnNomeAlias2) FROM Utenti"
                           " WHERE UtnIndirizzoVyr = 101"),
            "Office|Studio");
  EXPECT_EQ(harness.Scalar("SELECT UtnCodPersonalizzatoDronik || '/' || TRIM(UtnNomeLinea1) FROM Utenti"
                           " WHERE UtnIndirizzoVyr = 103"),
            "P3/Resident 3");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspNeuronId = :id AND DspStato = 'X'",
                           {kSwitchboards[0]}),
            std::to_string(kUsers + 1));
}

// A factory reset through the service pin leaves the switchboard in its
// factory state: address 30000, a hundred numbered users, empty device lists.
TEST_F(PorterProgramming, AFactoryResetLeavesTheFactoryState) {
  first.Lists[engine::DeviceTableByte(13)].resize(2);
  ui.Pin = &first;
  commands.ResetToFactoryDefault();
  ASSERT_FALSE(BoxTexts().empty());
  EXPECT_EQ(BoxTexts().back(), " Done ");
  switchboard_factory_state::ExpectFactoryState(first);
  EXPECT_TRUE(second.Received.empty());
  EXPECT_EQ(harness.Main().GetRecord(switchboards[0], "CfgAddr"), "40");
}

}  // namespace
