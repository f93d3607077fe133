// The porter switchboard's bus side end to end: the real DllDronik, loaded by
// the real host, drives the real engine over a pseudo-terminal to a
// simulated switchboard. Device messages that the engine does not take reach
// the plug-in as evLonUpdateArrived, as the connection form forwards them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DronikDevice.h"
#include "corvida/plant/BusRefusals.h"
#include "corvida/sync/engine/ConnectionMessages.h"
#include "platform/GuiThread.h"
#include "plugin-interface/DeviceInterface.h"
#include "tests/plugins/DllDronik/DronikFixture.h"
#include "tests/plugins/PlantProgramming/SwitchboardFactoryState.h"
#include "tests/plugins/common/DescriptionCases.h"
#include "tests/plugins/common/FamilyBusFixture.h"
#include "tests/plugins/common/LostPresetCases.h"

namespace dronik_test {
namespace {

const std::string kSwitchboard = "0A1B2C3D4E5F";
const std::string kOther = "0A1B2C3D4E60";
const std::string kThird = "0A1B2C3D4E61";

std::string Text(const sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int value : values) text.push_back(static_cast<char>(value));
  return text;
}

class SwitchboardBus : public plugin_family_test::TFamilyBusTest<SwitchboardTest> {
 protected:
  SwitchboardBus() : TFamilyBusTest({&device}) {}

  void SetUp() override {
    TFamilyBusTest::SetUp();
    root = harness.Drop("PLANT", nullptr, "Plant");
    ASSERT_NE(root, nullptr);
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    TTreeNode* porter = Add(root, "PORTER");
    node = Drop(porter, &kSwitchboard);
    ASSERT_NE(node, nullptr);
    harness.Execute(
        "UPDATE Dronik SET CfgAddr = 30, CfgSubnet = 1, CfgNode = 9, CfgLine1 = 1, CfgLine2 = 2, CfgLine3 = "
        "3,"
        " CfgLine4 = 4, CfgCallTmt = 45, CfgPorterVideo = 100, CfgAuxPorterCall = 12, CfgVideoActMode = 1,"
        " CfgCallTransfer = 10 WHERE DspNeuronId = :id",
        {kSwitchboard});
    Data(node).AddressLoaded = -1;
    node->SetText("Lodge");
    ForwardUnrouted(&node);
  }

  const std::vector<sim::RecordListDevice::Record>& List(int kind) {
    return device.Lists[engine::DeviceTableByte(kind)];
  }
  // The reset command hands the event straight to the type's plug-in.
  int Reset(TSetFactoryDefaultRecord& record) {
    return harness.Registry().Find("Dronik")->Interface->HandleEvent(nullptr, nullptr, evSetFactoryDefault,
                                                                     &record);
  }

  sim::DronikDevice device{kSwitchboard, "DRONIK01"};
  TTreeNode* root = nullptr;
  TTreeNode* node = nullptr;
};

TEST_F(SwitchboardBus, ReadsItsCallAddressOnlyFromItsOwnAnswer) {
  device.Configuration = {0x01, 0x2C, 1, 2, 3, 4, 45, 0, 100, 12, 0xFF, 0, 10};
  device.Description = std::string("\xC1") + "tto";  // the top bit of the first byte is cleared
  EXPECT_EQ(Get(node, kMetaDeviceAddressVyr), "300");
  EXPECT_NE(Status().find(" Done "), std::string::npos);

  struct Case {
    const char* What;
    bool OtherSource;
    bool Short;
  };
  const Case cases[] = {{"another device answers", true, false}, {"a status too short", false, true}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    if (each.OtherSource) device.ReplySource = sim::NeuronIdBytes(kOther);
    if (each.Short) {
      device.PadsMessages = false;
      device.SetHandler(0x83, [this](const sim::Bytes&) { device.Send(0xA6, {0x01, 0x2C, 1}); });
    }
    EXPECT_EQ(Get(node, kMetaDeviceAddressVyr), "");
    EXPECT_NE(Status().find(" FAIL! "), std::string::npos);
    EXPECT_TRUE(TakeBoxes().empty());
    device.ReplySource.reset();
  }
}

TEST_F(SwitchboardBus, ProgramsItsConfigurationListsAndUsersAndReadsThemBack) {
  // Two more switchboards (one with a call code of its own), a block
  // controller with a door and a push-button panel, a relay module, a plate.
  TTreeNode* porter = Main().GetParent(node);
  TTreeNode* other = Drop(porter, &kOther);
  TTreeNode* third = Drop(porter, &kThird);
  harness.Execute("UPDATE Dronik SET CfgAddr = 10, CfgCodPersonalizzato = '15' WHERE DspNeuronId = :id",
                  {kOther});
  harness.Execute("UPDATE Dronik SET CfgAddr = 20 WHERE DspNeuronId = :id", {kThird});
  Data(other).AddressLoaded = Data(third).AddressLoaded = -1;
  TTreeNode* entrance = Add(root, "MAIN");
  TTreeNode* garvo = Add(entrance, "Garvo", 0, {"1", "2", "", ""});
  harness.Execute("UPDATE Neighbour SET CfgGarvoFirst = 1, CfgGarvoLast = 50 WHERE DspNeuronId = :id",
                  {Id(garvo)});
  TTreeNode* plate = Add(garvo, "PLATEVyr");
  Add(plate, "Velmar", 110, {"1", "", "", ""});
  Add(plate, "Tobrin", 100);
  Add(entrance, "Farsel", 200);
  TTreeNode* simbra = Add(plate, "Simbra", 300);
  // Linked users: a porter code, a common code only, a name with two aliases
  // (the second empty); one removed link and one unlinked user.
  const char* users[][6] = {{"0000000000A1", "11", "201", "P1", "1", "'C'"},
                            {"0000000000A2", "12", "202", "", "0", "'I'"},
                            {"0000000000A3", "13", "203", "", "1", "'X'"},
                            {"0000000000A4", "14", "204", "", "1", "'C'"}};
  for (const auto& user : users) {
    harness.Execute(
        "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, UtnCodPersonalizzato,"
        " UtnCodPersonalizzatoDronik, FntCodice, UtnNomeLinea1, UtnNomeLinea2, UtnDisplayOnPlate, DspStato)"
        " VALUES (1, :id, :key, :code, NULLIF(:porter, ''), 2, 'Rossi', :flat, :shown, 'I')",
        {user[0], user[1], user[2], user[3], std::string("Flat ") + user[1], user[4]});
  }
  // The third alias has an empty first line.
  harness.Execute(
      "UPDATE Utenti SET UtnNomeAlias1 = 'Studio', UtnNomeAlias3 = :alias WHERE UtnIndirizzoVyr = 13",
      {std::string(20, ' ') + "Dr\\41 Bianchi"});
  for (int i = 0; i < 4; ++i)
    harness.Execute("INSERT INTO ListaDispositivi VALUES (1, :d, :u, :s)",
                    {kSwitchboard, users[i][0], i == 3 ? "C" : "I"});

  ASSERT_EQ(Post(node, evProgramDevice, nullptr), 1) << Status();
  EXPECT_NE(Status().find(" Done "), std::string::npos);
  EXPECT_EQ(Data(node).State, kStateInStep);
  EXPECT_EQ(device.Subnet, 1);
  EXPECT_EQ(device.Node, 9);
  EXPECT_EQ(device.Group, 3);
  EXPECT_EQ(device.Domain, sim::Bytes{0x17});
  EXPECT_EQ(device.Description.substr(0, 5), "Lodge");
  EXPECT_EQ(sim::ToHex(device.Configuration),
            "001E"
            "01020304"
            "2D"
            "0064"
            "0C"
            "01"
            "000A");
  EXPECT_EQ(device.CallTransfer(), 10);

  // The users: codes by range, names fitted to font 2, aliases without the
  // empty one; then the other switchboards by address, the one without a
  // code numbered by its place.
  const std::vector<std::string> userRecords = {
      Bytes({0, 11}) + "P1" + '\0' + "Rossi          Flat 11" + '\0',
      Bytes({0, 12}) + "202" + '\0' + '\0',
      Bytes({0, 13}) + "203" + '\0' + "Rossi          Flat 13" + '\0',
      Bytes({0, 13}) + "203" + '\0' + "Studio" + '\0',
      Bytes({0, 13}) + "203" + '\0' + std::string(15, ' ') + "DrA Bianchi" + '\0',
      Bytes({0, 10}) + "15" + '\0' + other->Text() + '\0',
      Bytes({0, 20}) + "2" + '\0' + third->Text() + '\0',
  };
  std::vector<std::string> stored;
  for (const auto& record : List(7)) stored.push_back(Text(record.bytes));
  EXPECT_EQ(stored, userRecords);
  EXPECT_EQ(List(7)[5].classByte & 0x60, 0x20);  // font 2

  // The device lists: the block controller (own, since this switchboard has
  // none), the panels by address, the other switchboards, the relay module
  // and the plate.
  ASSERT_EQ(List(13).size(), 1u);
  const std::string garvoRecord = Text(List(13)[0].bytes);
  EXPECT_EQ(garvoRecord.size(), 42u);
  EXPECT_EQ(garvoRecord.substr(6, 8), std::string("Garvo") + std::string(3, '\0'));
  EXPECT_EQ(garvoRecord.substr(14, 4), Bytes({0, 1, 0, 50}));
  EXPECT_EQ(garvoRecord.substr(34, 5), Bytes({1, 2, 0, 0, 0xC0}));
  ASSERT_EQ(List(12).size(), 2u);
  EXPECT_EQ(Text(List(12)[0].bytes).substr(6, 12), std::string("Tobrin") + Bytes({0, 0, 0, 100, 0, 100}));
  EXPECT_EQ(Text(List(12)[1].bytes).substr(14, 4), Bytes({0, 110, 0, 110}));
  ASSERT_EQ(List(15).size(), 2u);
  EXPECT_EQ(Text(List(15)[0].bytes).substr(0, 6), Text(sim::NeuronIdBytes(kOther)));
  ASSERT_EQ(List(14).size(), 1u);
  EXPECT_EQ(Text(List(14)[0].bytes).substr(38, 1), Bytes({0xC0}));
  ASSERT_EQ(List(11).size(), 1u);
  EXPECT_EQ(Text(List(11)[0].bytes), Bytes({1, 44}) + simbra->Text() + '\0');
  EXPECT_EQ(device.ChecksumFailures, 0);

  // Read back into an emptied plant: the configuration comes back, the users
  // the plant does not know are made with their aliases, and every record
  // links its user.
  harness.Execute("DELETE FROM ListaDispositivi");
  harness.Execute("DELETE FROM Utenti");
  harness.Execute(
      "UPDATE Dronik SET CfgAddr = 0, CfgCallTmt = 1, CfgPorterVideo = 0, CfgCallTransfer = 0, "
      "CfgVideoActMode = 0"
      " WHERE DspNeuronId = :id",
      {kSwitchboard});
  node->SetText("renamed");
  ASSERT_EQ(Post(node, evReadDevice, nullptr), 1) << Status();
  EXPECT_EQ(node->Text(), "Lodge");
  EXPECT_EQ(Field(node, "CfgAddr"), "30");
  EXPECT_EQ(Field(node, "CfgCallTmt"), "45");
  EXPECT_EQ(Field(node, "CfgPorterVideo"), "100");
  EXPECT_EQ(Field(node, "CfgCallTransfer"), "10");
  EXPECT_EQ(Field(node, "CfgVideoActMode"), "True");
  EXPECT_EQ(Field(node, "Software"), "DRONIK01");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Utenti"), "5");
  EXPECT_EQ(harness.Scalar("SELECT UtnCodPersonalizzatoDronik || '/' || UtnCodPersonalizzato || '/' || "
                           "TRIM(UtnNomeLinea1) || '/' || TRIM(UtnNomeLinea2) || '/' || DspStato FROM Utenti "
                           "WHERE UtnIndirizzoVyr = 11"),
            "P1/P1/Rossi/Flat 11/X");
  EXPECT_EQ(harness.Scalar("SELECT TRIM(UtnNomeAlias1) || '|' || TRIM(UtnNomeAlias2) || '|' || "
                           "COALESCE(UtnNomeAlias3, '') FROM Utenti WHERE UtnIndirizzoVyr = 13"),
            "Studio|DrA Bianchi|");
  // A user read with a name shows it; one read without does not.
  EXPECT_EQ(harness.Scalar("SELECT GROUP_CONCAT(UtnDisplayOnPlate) FROM (SELECT UtnDisplayOnPlate FROM Utenti"
                           " WHERE UtnIndirizzoVyr IN (11, 12) ORDER BY UtnIndirizzoVyr)"),
            "1,0");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dispositivi WHERE DspProgramId = 'USER' AND DspStato = '#'"),
            "5");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspNeuronId = :id AND DspStato = 'X'",
                           {kSwitchboard}),
            "5");
  EXPECT_EQ(Data(node).State, "X");

  // A second read changes nothing.
  const std::string users1 = harness.Scalar(
      "SELECT GROUP_CONCAT(DspNeuronId || '|' || COALESCE(UtnNomeAlias1, '') || '|' || "
      "COALESCE(UtnNomeAlias2, '') || '|' || COALESCE(UtnNomeAlias3, '')) FROM Utenti");
  ASSERT_EQ(Post(node, evReadDevice, nullptr), 1) << Status();
  EXPECT_EQ(harness.Scalar("SELECT GROUP_CONCAT(DspNeuronId || '|' || COALESCE(UtnNomeAlias1, '') || '|' || "
                           "COALESCE(UtnNomeAlias2, '') || '|' || COALESCE(UtnNomeAlias3, '')) FROM Utenti"),
            users1);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi"), "5");
}

TEST_F(SwitchboardBus, APlantGroupThatIsNoNumberFailsWithAMessageAndSendsNothing) {
  harness.Execute("UPDATE Impianti SET ImpGroup = NULL");
  const std::string message = "The plant's LON setting is not a number: LON Group = ''";
  ASSERT_EQ(Post(node, evProgramDevice, nullptr), 0);
  EXPECT_NE(Status().find(" FAIL! "), std::string::npos);
  const std::string dronikClass = "Dronik";
  TSetFactoryDefaultRecord reset{&dronikClass, &kSwitchboard};
  EXPECT_EQ(Reset(reset), 0);
  EXPECT_NE(Status().find(" FAIL! "), std::string::npos);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{message, message}));
  EXPECT_TRUE(device.Received.empty());
  EXPECT_EQ(Data(node).State, "I");
}

TEST_F(SwitchboardBus, AValueThatCannotGoIsSaidAndAReleasedOneGoesAsItsLowBits) {
  // A call time no rule of the plant gives does not fit its byte: refused
  // before anything is sent, and said.
  harness.Execute("UPDATE Dronik SET CfgCallTmt = 256");
  EXPECT_EQ(Post(node, evProgramDevice, nullptr), 0);
  EXPECT_EQ(Status(), "Nothing sent to Lodge (" + kSwitchboard + "): CfgCallTmt 256 is out of range FAIL! ");
  EXPECT_TRUE(device.Received.empty());
  EXPECT_EQ(Data(node).State, "I");

  // A call transfer to a released address (-1, as renumbering stores it)
  // goes out as FFFF, in the preset and in the word message.
  harness.Execute("UPDATE Dronik SET CfgCallTmt = 30, CfgCallTransfer = -1");
  EXPECT_EQ(Post(node, evProgramDevice, nullptr), 1) << Status();
  const sim::Bytes& configuration = device.Configuration;
  EXPECT_EQ(sim::ToHex(sim::Bytes(configuration.end() - 2, configuration.end())), "FFFF");
  EXPECT_EQ(device.CallTransfer(), 0xFFFF);
  EXPECT_EQ(Data(node).State, "X");

  // Without the bus there is nothing to do: nothing is sent, the state stays.
  Data(node).State = "M";
  const std::size_t received = device.Received.size();
  plant.Disconnect();
  EXPECT_EQ(Post(node, evProgramDevice, nullptr), 1);
  EXPECT_EQ(device.Received.size(), received);
  EXPECT_EQ(Data(node).State, "M");
}

// A device without a real identifier cannot stand in a device list: it is
// left out, every other entry goes on, and the installer is told which and
// why, on the status line and in one box. Another switchboard so left out
// is still one of this one's users. The lists carry the descriptions in the
// device's code page, as the user records carry the names.
TEST_F(SwitchboardBus, ADeviceWithoutARealIdentifierIsLeftOutAndNamed) {
  TTreeNode* other = Drop(Main().GetParent(node));
  ASSERT_NE(other, nullptr);
  harness.Execute("UPDATE Dronik SET CfgAddr = 10 WHERE DspNeuronId = :id", {Id(other)});
  Data(other).AddressLoaded = -1;
  TTreeNode* plate = Add(Add(root, "MAIN"), "PLATEVyr");
  TTreeNode* door = Add(plate, "Velmar", 110);
  const std::string virtualDoor = "000001$00042";
  harness.Execute("UPDATE Neighbour SET DspNeuronId = :v WHERE DspNeuronId = :id", {virtualDoor, Id(door)});
  Data(door).PhysicalId = virtualDoor;
  TTreeNode* buttons = Add(plate, "Tobrin", 100);
  buttons->SetText(
      "Entr\xE9"
      "e");
  TTreeNode* simbra = Add(plate, "Simbra", 300);
  simbra->SetText(
      "Sal\xE9"
      "n");

  ASSERT_EQ(Post(node, evProgramDevice, nullptr), 1) << Status();
  EXPECT_EQ(Data(node).State, kStateInStep);
  const std::string leftOut = node->Text() +
                              ": left out of the device lists, no physical identifier: " + other->Text() +
                              " (" + Id(other) + "), " + door->Text() + " (" + virtualDoor + ")";
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(TakeBusRefusals(), std::vector<std::string>{leftOut});
  EXPECT_EQ(Status().rfind(leftOut, 0), 0u) << Status();
  EXPECT_NE(Status().find(" Done "), std::string::npos) << Status();

  EXPECT_TRUE(List(15).empty());
  ASSERT_EQ(List(12).size(), 1u);
  const std::string entry = Text(List(12)[0].bytes);
  EXPECT_EQ(entry.substr(0, 6), Text(sim::NeuronIdBytes(Id(buttons))));
  EXPECT_EQ(entry.substr(18, 16), description_cases::Held("Entr\x82"
                                                          "e"));
  ASSERT_EQ(List(7).size(), 1u);
  EXPECT_EQ(Text(List(7)[0].bytes), Bytes({0, 10}) + "1" + '\0' + other->Text() + '\0');
  ASSERT_EQ(List(11).size(), 1u);
  EXPECT_EQ(Text(List(11)[0].bytes), Bytes({1, 44}) + "Sal\x82" + "n" + '\0');
}

// A list deletion the switchboard never took fails the programming: the
// earlier run's records would stand ahead of the new ones. Programmed
// again, each list holds its records once.
TEST_F(SwitchboardBus, AListDeletionThatDidNotArriveFailsTheProgramming) {
  TTreeNode* plate = Add(Add(root, "MAIN"), "PLATEVyr");
  Add(plate, "Tobrin", 100);
  Add(plate, "Simbra", 300);
  ASSERT_EQ(Post(node, evProgramDevice, nullptr), 1) << Status();
  for (const int list : {12, 15}) {
    SCOPED_TRACE(list);
    int missed = 0;
    device.Misses = [&](const sim::Bytes& m) {
      return m[0] == 0xA3 && m[7] == engine::DeviceTableByte(list) && missed++ == 0;
    };
    Data(node).State = kStateModified;
    EXPECT_EQ(Post(node, evProgramDevice, nullptr), 0) << Status();
    EXPECT_NE(Data(node).State, kStateInStep);
    device.Misses = nullptr;
    ASSERT_EQ(Post(node, evProgramDevice, nullptr), 1) << Status();
    EXPECT_EQ(List(11).size(), 1u);
    EXPECT_EQ(List(12).size(), 1u);
  }
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

TEST_F(SwitchboardBus, DescriptionsComeBackAsTyped) {
  description_cases::ExpectDescriptionsComeBackAsTyped(
      node, [this](const std::string& held) { device.Description = held; },
      [this] { return Post(node, evReadDevice, nullptr) == 1; });
}

TEST_F(SwitchboardBus, AFactoryResetProgramsTheDefaults) {
  const std::string virtualId = "$00000000001";
  const std::string dronikClass = "Dronik";
  TSetFactoryDefaultRecord refused{&dronikClass, &virtualId};
  EXPECT_EQ(Reset(refused), 0);
  EXPECT_TRUE(device.Received.empty());

  device.Lists[engine::DeviceTableByte(12)].resize(3);
  TSetFactoryDefaultRecord reset{&dronikClass, &kSwitchboard};
  ASSERT_EQ(Reset(reset), 1) << Status();
  EXPECT_NE(Status().find(" Done "), std::string::npos);
  EXPECT_EQ(device.Description, std::string(16, '\0'));
  switchboard_factory_state::ExpectFactoryState(device);
  // Nothing of it reaches the rows.
  EXPECT_EQ(Field(node, "CfgAddr"), "30");
}

// A switchboard reset right after its address was set answers at node 0:
// the programming reads the node back, fails and names it.
TEST_F(SwitchboardBus, ANodeLostAfterTheAddressWriteFailsTheProgramming) {
  device.OnReceived = [this](const sim::Bytes& message) {
    if (!message.empty() && message[0] == lost_preset_cases::kDescriptionPreset) device.Node = 0;
  };
  TakeBusMismatches();
  EXPECT_EQ(Post(node, evProgramDevice, nullptr), 0) << Status();
  EXPECT_EQ(device.Node, 0);
  EXPECT_NE(lost_preset_cases::ToldMismatches(), "");
  EXPECT_EQ(Data(node).State, "I");
}

// Nothing acknowledges the presets of a factory reset either: one lost
// leaves the plant's description or configuration in the switchboard, and
// the reset fails, naming what it holds.
TEST_F(SwitchboardBus, AFactoryResetWithALostPresetFails) {
  const std::string dronikClass = "Dronik";
  TSetFactoryDefaultRecord reset{&dronikClass, &kSwitchboard};
  lost_preset_cases::ExpectLostPresetsFail(
      device, 0xA5, [this] { device.Configuration = {0x01, 0x2C, 1, 2, 3, 4, 45, 0, 100, 12, 0xFF, 0, 10}; },
      [&] { return Reset(reset); }, [this] { return Status(); });
}

// A switchboard that acknowledges every step but holds a user's name
// otherwise than sent: the programming reads its lists back, finds each
// record by its key, fails and names the record with both values.
TEST_F(SwitchboardBus, AUserRecordHeldOtherwiseThanSentFailsTheProgrammingAndIsNamed) {
  const char* users[][3] = {{"0000000000B1", "21", "301"}, {"0000000000B2", "22", "302"}};
  for (const auto& user : users) {
    harness.Execute(
        "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, UtnCodPersonalizzato, FntCodice,"
        " UtnNomeLinea1, UtnNomeLinea2, UtnDisplayOnPlate, DspStato)"
        " VALUES (1, :id, :key, :code, 2, 'Verdi', :flat, 1, 'I')",
        {user[0], user[1], user[2], std::string("Flat ") + user[1]});
    harness.Execute("INSERT INTO ListaDispositivi VALUES (1, :d, :u, 'I')", {kSwitchboard, user[0]});
  }
  // When the device lists are emptied, user 22's name has become Flat 27.
  device.Misses = [this](const sim::Bytes& m) {
    auto& held = device.Lists[engine::DeviceTableByte(7)];
    if (m[0] == 0xA3 && m[7] == engine::DeviceTableByte(11) && held.size() == 2) {
      std::string record(held[1].bytes.begin(), held[1].bytes.end());
      record.replace(record.find("Flat 22"), 7, "Flat 27");
      held[1].bytes.assign(record.begin(), record.end());
    }
    return false;
  };
  TakeBusMismatches();
  EXPECT_EQ(Post(node, evProgramDevice, nullptr), 0) << Status();
  EXPECT_NE(Status().find(" FAIL! "), std::string::npos);
  EXPECT_NE(Data(node).State, kStateInStep);
  const std::string name = "Verdi          Flat 2";
  EXPECT_EQ(
      TakeBusMismatches(),
      std::vector<std::string>{"Lodge (" + kSwitchboard + "): User list record 22 read back as \"302 / 2 / " +
                               name + "7\", \"302 / 2 / " + name + "2\" was sent"});
  device.Misses = nullptr;
  ASSERT_EQ(Post(node, evProgramDevice, nullptr), 1) << Status();
  EXPECT_EQ(Data(node).State, kStateInStep);
}

// Nothing acknowledges the configuration preset or the call-transfer word
// that follows it: the status read back confirms both. The switchboard
// holds one call transfer, which both carry: without the word it holds the
// preset's; without the preset it holds the word's and zeros, and the box names the first
// field that differs with both values.
TEST_F(SwitchboardBus, TheConfigurationReadBackConfirmsThePresetAndTheCallTransfer) {
  struct Case {
    const char* what;
    int lost;
    int answer;
    std::vector<std::string> mismatches;
  };
  const Case cases[] = {
      {"the call-transfer word lost", 0xBD, 1, {}},
      {"the preset lost",
       0xA5,
       0,
       {"Lodge (" + kSwitchboard + "): Configuration CfgAddr read back as \"0\", \"30\" was sent"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device.Configuration = sim::Bytes(13, 0);
    int lost = 0;
    device.Misses = [&](const sim::Bytes& m) { return m[0] == c.lost && lost++ == 0; };
    TakeBusMismatches();
    Data(node).State = kStateModified;
    EXPECT_EQ(Post(node, evProgramDevice, nullptr), c.answer) << Status();
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(TakeBusMismatches(), c.mismatches);
    EXPECT_EQ(device.CallTransfer(), 10);  // each of the two sets it
    device.Misses = nullptr;
  }
}

// A factory reset whose deletion of a device list was lost while a late
// repeat of the deletion before stood for its acknowledgement: the list
// read back still holds the records, and the reset fails.
TEST_F(SwitchboardBus, AResetWhoseListDeletionALateAcknowledgementStoodForFails) {
  device.Lists[engine::DeviceTableByte(12)].resize(3);
  int lost = 0;
  device.Misses = [&](const sim::Bytes& m) {
    if (m[0] != 0xA3 || m[7] != engine::DeviceTableByte(12) || lost++ > 0) return false;
    Gui().StartTimer(GuiThreadServices::Millis(300), false, [this] { device.Send(252, {}); });
    return true;
  };
  const std::string dronikClass = "Dronik";
  TSetFactoryDefaultRecord reset{&dronikClass, &kSwitchboard};
  TakeBusMismatches();
  EXPECT_EQ(Reset(reset), 0);
  EXPECT_EQ(lost, 1);
  EXPECT_NE(Status().find(" FAIL! "), std::string::npos);
  EXPECT_EQ(
      TakeBusMismatches(),
      std::vector<std::string>{"Lodge (" + kSwitchboard +
                               "): Device list 12 records read back as \"more than 0\", \"0\" was sent"});
}

}  // namespace
}  // namespace dronik_test
