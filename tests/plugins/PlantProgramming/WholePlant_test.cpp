// One plant of every family of the delivered type table, handled whole on the
// simulated bus as an installer handles it: identifiers as the product gives
// them (12 hexadecimal characters for "P" types, 8 for "A" types), users in
// blocks far apart so that call addresses run above 32767, names and
// descriptions outside ASCII. The plant is programmed whole; every device
// that has a read-back is read back into its scribbled row, and the row must
// be what it was; every device without one (the Zq devices) must hold what
// its row says; every panel's and switchboard's users list holds the users
// its links name. A user that receivers, call modules, the relay module, the
// panels and the switchboard call is then deleted, the host renumbers, and
// the plant is programmed and compared again: where a family stores a
// release, the deleted user's reference is -1 (FFFF on the bus), never the
// address another user now has. All of it on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BrovoDevice.h"
#include "CallModuleDevice.h"
#include "DoorPanelDevice.h"
#include "DronikDevice.h"
#include "FarselDevice.h"
#include "GarvoDevice.h"
#include "GostelDevice.h"
#include "KemraDevice.h"
#include "ReceiverDevice.h"
#include "SimbraDevice.h"
#include "TobrinDevice.h"
#include "TolmaDevice.h"
#include "corvida/editor/wizards/BuildingWizards.h"
#include "corvida/plant/AddressAllocation.h"
#include "corvida/plant/BusRefusals.h"
#include "corvida/sync/engine/ConnectionMessages.h"
#include "platform/data/DataSet.h"
#include "plugin-interface/MetaVariables.h"
#include "tests/plugins/PlantProgramming/PlantRigTest.h"
#include "tests/plugins/PlantProgramming/WizardAnswers.h"
#include "tests/plugins/common/DescriptionCases.h"

namespace {

// Every delivered device type, served by the delivered plug-ins.
THostHarnessOptions Options() {
  THostHarnessOptions options;
  options.KeepDeliveredTypes = true;
  options.Types = {};
  options.Sql = {};
  return options;
}

// The calls of a block: users of block b start at 10000 + (b + 1) * 16000,
// so the second and third blocks' users are above 32767.
constexpr char kCallsPerBlock[] = "16000";
constexpr int kBlocks = 3;
constexpr int kCalls = 3;

const std::string kControllers[kBlocks] = {"0A1B2C3D0001", "0A1B2C3D0002", "0A1B2C3D0003"};
const std::string kBlockPanel = "0A1B2C3D0011";
const std::string kMainPanel = "0A1B2C3D0012";
const std::string kTobrin = "0A1B2C3D0021";
const std::string kFarsel = "0A1B2C3D0031";
const std::string kDronik = "0A1B2C3D0041";
const std::string kLineRouter = "0A1B2C3D0051";
const std::string kPanelRouter = "0A1B2C3D0052";
const std::string kPlates[3] = {"C0000001", "C0000002", "C0000003"};

using description_cases::kNodeName;

// A row's value as the bus carries it in a 16-bit word: -1 is FFFF.
int Word(const std::string& value) { return std::stoi(value) & 0xFFFF; }

using Row = std::map<std::string, std::string>;

class WholePlant : public plant_rig::TPlantRigTest<plant_rig::TServicePinUi> {
 protected:
  WholePlant()
      : TPlantRigTest(
            Options(),
            {&controllers[0], &controllers[1], &controllers[2], &blockPanel,  &mainPanel, &tobrin,
             &farsel,         &dronik,         &lineRouter,     &panelRouter, &plates[0], &plates[1],
             &plates[2],      &lustra,         &pendor,         &brovina,     &oldra,     &pilder,
             &wendro,         &brovel,         &zolmer,         &ruskan,      &feldra,    &marlo,
             &brovo,          &gostel,         &haskel,         &keys,        &multiUser}) {}

  void SetUp() override {
    TPlantRigTest::SetUp();
    if (HasFatalFailure()) return;
    WriteIniString(kMaxCallsPerBlockKey, kCallsPerBlock);
    Build();
  }
  void TearDown() override {
    WriteIniString(kMaxCallsPerBlockKey, kMaxCallsPerBlockDefault);
    TPlantRigTest::TearDown();
  }

  // Plant > three block controllers of the wizard, each with its users; the
  // first with a Zq block of three plates, a plate group with a door panel
  // and a push-button controller (a panel router below it) and the
  // multi-user interface; receivers under the first block's first user,
  // call modules of group B under the second block's users, group C, the
  // door-open module and the push-button interface under the third's, the
  // PABX interface in the third block's users. Main > plate group > door
  // panel, access > relay module, porters > switchboard; the line router
  // under the plant. Devices are named outside ASCII.
  void Build() {
    TMainInterface& main = harness.Main();
    TTreeNode* plant = Drop("PLANT", nullptr);
    ASSERT_NE(plant, nullptr);
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    wizardAnswers.Copies = kBlocks;
    wizardAnswers.Calls = kCalls;
    PlayWizard(harness, wizardAnswers, "Garvo", plant, kWizardGarvo);
    ASSERT_EQ(plant->Count(), kBlocks);
    for (int b = 0; b < kBlocks; ++b) {
      blocks[b] = plant->Item(b);
      ASSERT_TRUE(main.SetData(blocks[b], kMetaPhysicalId, kControllers[b])) << b;
      TTreeNode* group = main.FindNodeByClass(blocks[b], 2147483647, "USERS");
      ASSERT_NE(group, nullptr);
      ASSERT_EQ(group->Count(), kCalls);
      for (int u = 0; u < kCalls; ++u) users[b][u] = group->Item(u);
    }
    wizardAnswers.Copies = 1;
    wizardAnswers.Entries = 3;
    wizardAnswers.Calls = 1;
    PlayWizard(harness, wizardAnswers, "BLOCKZq", blocks[0], kWizardZq);
    TTreeNode* position = main.FindNodeByClass(blocks[0], 2147483647, "PLATEZq");
    ASSERT_NE(position, nullptr);
    ASSERT_EQ(position->Count(), 3);
    for (int n = 0; n < 3; ++n) {
      simbras[n] = position->Item(n);
      ASSERT_TRUE(main.SetData(simbras[n], kMetaPhysicalId, kPlates[n])) << n;
    }
    TTreeNode* blockPlates = Drop("PLATEVyr", blocks[0]);
    nodes.blockPanel = Drop("Velmar", blockPlates, kBlockPanel);
    nodes.tobrin = Drop("Tobrin", blockPlates, kTobrin);
    nodes.panelRouter = Drop("Tolma.M", nodes.tobrin, kPanelRouter);
    nodes.multiUser = Drop("Kemra.U", blocks[0], multiUser.NeuronIdHex());
    TTreeNode* interfaceUsers = Drop("USERS", nodes.multiUser);
    for (int u = 0; u < 2; ++u) Drop("USER", interfaceUsers);
    const std::pair<const char*, sim::SimulatedDevice*> receivers[] = {
        {"Lustra", &lustra}, {"Pendor", &pendor}, {"Brovina", &brovina}, {"Oldra", &oldra}};
    const std::pair<const char*, sim::SimulatedDevice*> modules[] = {
        {"Pilder", &pilder}, {"Wendro", &wendro}, {"Brovel", &brovel},
        {"Zolmer", &zolmer}, {"Ruskan", &ruskan}, {"Feldra", &feldra}};
    for (const auto& [classId, device] : receivers)
      zq.push_back(Drop(classId, users[0][0], device->NeuronIdHex()));
    for (int i = 0; i < 6; ++i)
      zq.push_back(Drop(modules[i].first, users[1][i < 3 ? 0 : 2], modules[i].second->NeuronIdHex()));
    nodes.marlo = Drop("Marlo", users[2][0], marlo.NeuronIdHex());
    nodes.brovo = Drop("Brovo", users[2][1], brovo.NeuronIdHex());
    nodes.gostel = Drop("Gostel", users[2][2], gostel.NeuronIdHex());
    nodes.keys = Drop("Kemra.O", users[2][0], keys.NeuronIdHex());
    nodes.haskel = Drop("Haskel", users[2][0]->Parent(), haskel.NeuronIdHex());
    TTreeNode* entrance = Drop("MAIN", plant);
    nodes.mainPanel = Drop("Velmar", Drop("PLATEVyr", entrance), kMainPanel);
    nodes.farsel = Drop("Farsel", Drop("ACCESS", entrance), kFarsel);
    nodes.dronik = Drop("Dronik", Drop("PORTER", entrance), kDronik);
    nodes.lineRouter = Drop("Tolma.S", plant, kLineRouter);
    ASSERT_FALSE(HasFailure());
    editor.RecomputePlant();
    for (int b = 0; b < kBlocks; ++b) {
      for (int u = 0; u < kCalls; ++u) {
        ASSERT_EQ(Address(users[b][u]), 26000 + 16000 * b + u) << b << " " << u;
        // Names outside ASCII, as the rows keep them (Windows-1252), as
        // long as a row of the users' font.
        harness.Execute("UPDATE Utenti SET UtnNomeLinea1 = :name WHERE DspNeuronId = :id",
                        {"M\xFCller " + kNodeName + std::to_string(b) + std::to_string(u), Id(users[b][u])});
      }
    }
    // The second block's second user is called by the receivers, the call
    // modules and the relay module; the third user after it moves down when
    // it is deleted. (Keys and ranges follow the tree by their own rules.)
    const std::string called = std::to_string(Address(users[1][1]));
    const std::string moved = std::to_string(Address(users[1][2]));
    for (TTreeNode* node : zq) {
      if (main.GetRecord(node, "CfgAddr2").empty()) continue;
      main.SetRecord(node, "CfgAddr2", called);
      main.SetRecord(node, "CfgAddr3", moved);
    }
    main.SetRecord(nodes.farsel, "CfgRelayAddr2", called);
    main.SetRecord(nodes.farsel, "CfgRelayAddr3", moved);
    // Releases a renumbering stored earlier: a porter, a call transfer.
    main.SetRecord(nodes.lineRouter, "CfgPorter2", "-1");
    main.SetRecord(nodes.dronik, "CfgCallTransfer", "-1");
    int n = 0;
    for (TTreeNode* node : PhysicalNodes()) node->SetText(kNodeName + " " + std::to_string(++n));
    editor.SavePlant();
    harness.Prompter().ClearRecord();
  }

  // The nodes of the devices with a real identifier.
  std::vector<TTreeNode*> PhysicalNodes() {
    std::vector<TTreeNode*> found;
    for (int i = 0; i < editor.Tree().Count(); ++i) {
      TTreeNode* node = editor.Tree().Item(i);
      const auto* data = static_cast<TTreeNodeDeviceData*>(node->Data());
      if (data && !data->PhysicalId.empty() && data->PhysicalId.find('$') == std::string::npos)
        found.push_back(node);
    }
    return found;
  }

  // Every column of `sql`'s first row (the device's identifier bound).
  Row Columns(const std::string& sql, const std::string& id) {
    TQuery query(sql, kPlantDatabaseName);
    query.ParamByName("id").SetAsString(id);
    query.Open();
    Row row;
    for (int r = 0; !query.Eof(); query.Next(), ++r)
      for (int i = 0; i < query.FieldCount(); ++i)
        row[std::to_string(r) + ":" + query.Fields(i).FieldName()] = query.Fields(i).AsString();
    query.Close();
    return row;
  }

  // The users as the rows keep them, and whom each device lists.
  Row UsersAndLinks() {
    Row rows = Columns(
        "SELECT DspNeuronId, UtnIndirizzoVyr, UtnNomeLinea1, UtnNomeLinea2, UtnNomeAlias1 FROM Utenti"
        " WHERE ImpCodice = 1 AND :id = :id ORDER BY DspNeuronId",
        "");
    for (const auto& [key, value] :
         Columns("SELECT DspNeuronId, DspNeuronIdList FROM ListaDispositivi WHERE :id = :id"
                 " ORDER BY DspNeuronId, DspNeuronIdList",
                 ""))
      rows["link " + key] = value;
    return rows;
  }

  // One device of a family the bus reads back: its node, its data table, and
  // the fields scribbled before the read so that only the device can give
  // them back.
  struct ReadBack {
    const char* Family;
    TTreeNode* Node;
    const sim::SimulatedDevice* Device;
    const char* Table;
    std::vector<std::string> Scribbled;
  };
  std::vector<ReadBack> ReadBacks() {
    return {
        {"block controller",
         blocks[0],
         &controllers[0],
         "Garvo",
         {"CfgUserFirst", "CfgUserLast", "CfgSimbraBase"}},
        {"block controller above 32767",
         blocks[1],
         &controllers[1],
         "Garvo",
         {"CfgUserFirst", "CfgUserLast"}},
        {"block controller near 60000", blocks[2], &controllers[2], "Garvo", {"CfgUserFirst", "CfgUserLast"}},
        {"door panel of a block",
         nodes.blockPanel,
         &blockPanel,
         "Velmar",
         {"CfgAddr", "CfgUsersFirst", "CfgUsersLast"}},
        {"door panel of the main entrance",
         nodes.mainPanel,
         &mainPanel,
         "Velmar",
         {"CfgAddr", "CfgUsersLast"}},
        {"push-button controller",
         nodes.tobrin,
         &tobrin,
         "Tobrin",
         {"CfgAddr", "CfgUserFirst", "CfgUserLast"}},
        {"relay module", nodes.farsel, &farsel, "Farsel", {"CfgAddr", "CfgRelayAddr2", "CfgRelayAddr3"}},
        {"porter switchboard", nodes.dronik, &dronik, "Dronik", {"CfgAddr", "CfgLine1", "CfgCallTransfer"}},
        {"line router", nodes.lineRouter, &lineRouter, "Tolma", {"CfgLine1", "CfgPorter1", "CfgPorter2"}},
        {"panel router", nodes.panelRouter, &panelRouter, "Tolma", {"CfgLine1", "CfgPorter1"}},
    };
  }

  // Each device of a read-back family read into its scribbled row and its
  // renamed node (the device's user list into emptied links): the row, the
  // node's name, the users and every device's links come back as they were.
  void ExpectReadBackGivesTheRows() {
    const Row users = UsersAndLinks();
    for (const ReadBack& device : ReadBacks()) {
      SCOPED_TRACE(device.Family);
      ASSERT_NE(device.Node, nullptr);
      const std::string id = Id(device.Node);
      const std::string sql = std::string("SELECT * FROM ") + device.Table + " WHERE DspNeuronId = :id";
      Row before = Columns(sql, id);
      ASSERT_FALSE(before.empty());
      // The read notes the software the device announces.
      before["0:Software"] = device.Device->ProgramId;
      for (const std::string& field : device.Scribbled)
        harness.Execute(
            "UPDATE " + std::string(device.Table) + " SET " + field + " = 0 WHERE DspNeuronId = :id", {id});
      harness.Execute("DELETE FROM ListaDispositivi WHERE DspNeuronId = :id", {id});
      const std::string name = device.Node->Text();
      device.Node->SetText("renamed");
      editor.Tree().Select(device.Node);
      EXPECT_TRUE(commands.ReadDevice()) << harness.Shell().GetStatusText();
      EXPECT_EQ(device.Node->Text(), name);
      EXPECT_EQ(Columns(sql, id), before);
    }
    EXPECT_EQ(UsersAndLinks(), users);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>(ReadBacks().size(), " Done "));
  }

  // One device of a family without a read-back: what the simulated device
  // took, against the row's fields, each as its 16-bit word.
  struct Received {
    const char* Family;
    TTreeNode* Node;
    std::vector<std::string> Fields;
    std::function<std::vector<int>()> Values;
  };
  std::vector<Received> ReceivedValues() {
    const std::vector<std::string> receiver = {"CfgAddr1", "CfgAddr2", "CfgAddr3", "CfgIntercommIndex",
                                               "CfgCallProgress"};
    const std::vector<std::string> module = {"CfgAddr1", "CfgAddr2", "CfgAddr3", "CfgCallProgress"};
    auto receiverValues = [](const sim::ReceiverDevice& d) {
      return [&d] { return std::vector<int>{d.Addr1, d.Addr2, d.Addr3, d.Intercom, d.CallProgress}; };
    };
    auto moduleValues = [](const sim::CallModuleDevice& d) {
      return [&d] { return std::vector<int>{d.Addr1, d.Addr2, d.Addr3, d.CallProgress}; };
    };
    auto plateValues = [](const sim::SimbraDevice& d) {
      return [&d] {
        const sim::Bytes& c = d.Configuration;
        if (c.size() < 7) return std::vector<int>{};
        return std::vector<int>{c[0] << 8 | c[1], c[2] << 8 | c[3], c[4] << 8 | c[5], c[6]};
      };
    };
    // The first keys of the interface's last programming run.
    auto keyValues = [](const sim::KemraDevice& d, std::size_t count) {
      return [&d, count] {
        std::vector<int> keys;
        for (const sim::Bytes& record : d.ZqRecords())
          if (keys.size() < count) keys.push_back(record[4] << 8 | record[5]);
        return keys;
      };
    };
    const std::vector<std::string> plate = {"CfgAddr", "CfgLastSimbraAddr", "CfgBlockUserFirst",
                                            "CfgBlockUserCount"};
    return {
        {"Zq master plate", simbras[0], plate, plateValues(plates[0])},
        {"Zq slave plate", simbras[1], plate, plateValues(plates[1])},
        {"second Zq slave plate", simbras[2], plate, plateValues(plates[2])},
        {"Lustra receiver", zq[0], receiver, receiverValues(lustra)},
        {"Pendor receiver", zq[1], receiver, receiverValues(pendor)},
        {"Brovina receiver", zq[2], receiver, receiverValues(brovina)},
        {"Oldra receiver", zq[3], receiver, receiverValues(oldra)},
        {"Pilder call module", zq[4], module, moduleValues(pilder)},
        {"Wendro call module", zq[5], module, moduleValues(wendro)},
        {"Brovel call module", zq[6], module, moduleValues(brovel)},
        {"Zolmer call module", zq[7], module, moduleValues(zolmer)},
        {"Ruskan call module", zq[8], module, moduleValues(ruskan)},
        {"Feldra call module", zq[9], module, moduleValues(feldra)},
        {"PABX interface",
         nodes.haskel,
         {"CfgPabxAddrA", "CfgPabxAddrB", "CfgPabxAddrAuxA", "CfgCallProgress"},
         moduleValues(haskel)},
        {"Marlo call module",
         nodes.marlo,
         {"CfgAddr"},
         [this] { return std::vector<int>{marlo.SystemAddress}; }},
        {"Brovo call module",
         nodes.brovo,
         {"CfgAddr"},
         [this] { return std::vector<int>{brovo.SystemAddress}; }},
        {"door-open module",
         nodes.gostel,
         {"CfgAddr", "CfgDoorOpenTime"},
         [this] {
           return std::vector<int>{gostel.SystemAddress, gostel.DoorOpenTime};
         }},
        {"push-button interface", nodes.keys, {"CfgAddressKey01"}, keyValues(keys, 1)},
        {"multi-user interface",
         nodes.multiUser,
         {"CfgAddressKey01", "CfgAddressKey02", "CfgAddressKey03"},
         keyValues(multiUser, 3)},
    };
  }

  // Every Zq device holds its row's values.
  void ExpectZqDevicesHoldTheRows() {
    for (const Received& device : ReceivedValues()) {
      SCOPED_TRACE(device.Family);
      ASSERT_NE(device.Node, nullptr);
      std::vector<int> row;
      for (const std::string& field : device.Fields) row.push_back(Word(Field(device.Node, field)));
      EXPECT_EQ(device.Values(), row);
      EXPECT_EQ(State(device.Node), kStateInStep);
    }
  }

  // The call addresses a device's users list holds (aliases share theirs)
  // are those of the users its links name, on each panel and switchboard.
  void ExpectUsersListsHoldTheLinks() {
    const std::pair<TTreeNode*, const sim::RecordListDevice*> lists[] = {
        {nodes.blockPanel, &blockPanel}, {nodes.mainPanel, &mainPanel}, {nodes.dronik, &dronik}};
    for (const auto& [node, device] : lists) {
      std::set<int> held;
      const auto list = device->Lists.find(engine::DeviceTableByte(7));
      if (list != device->Lists.end())
        for (const auto& record : list->second) held.insert(record.bytes.at(0) << 8 | record.bytes.at(1));
      std::set<int> linked;
      for (const auto& [key, value] :
           Columns("SELECT U.UtnIndirizzoVyr FROM ListaDispositivi L JOIN Utenti U"
                   " ON U.DspNeuronId = L.DspNeuronIdList WHERE L.DspNeuronId = :id",
                   Id(node)))
        linked.insert(std::stoi(value));
      EXPECT_FALSE(linked.empty()) << node->Text();
      EXPECT_EQ(held, linked) << node->Text();
    }
  }

  void ProgramPlant() {
    commands.ProgramPlant();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
    for (TTreeNode* node : PhysicalNodes()) EXPECT_EQ(State(node), kStateInStep) << node->Text();
  }

  // Each device read back holds its node's name in the device's code page.
  void ExpectDescriptionsProgrammed() {
    for (const ReadBack& device : ReadBacks()) {
      const std::string name = harness.Main().ConvertToDeviceCodePage(device.Node->Text());
      EXPECT_EQ(device.Device->Description.substr(0, name.size()), name) << device.Family;
    }
  }

  WizardAnswers wizardAnswers;
  TTreeNode* blocks[kBlocks] = {};
  TTreeNode* users[kBlocks][kCalls] = {};
  TTreeNode* simbras[3] = {};
  // The receivers and the call modules of group B, in their rows' order.
  std::vector<TTreeNode*> zq;
  struct {
    TTreeNode *blockPanel, *mainPanel, *tobrin, *panelRouter, *lineRouter, *farsel, *dronik, *multiUser,
        *keys, *haskel, *marlo, *brovo, *gostel;
  } nodes{};

  sim::GarvoDevice controllers[kBlocks] = {
      {kControllers[0], "GARVO001"}, {kControllers[1], "GARVO001"}, {kControllers[2], "GARVO001"}};
  sim::DoorPanelDevice blockPanel{kBlockPanel, "VELMAR01"};
  sim::DoorPanelDevice mainPanel{kMainPanel, "VELMAR01"};
  sim::TobrinDevice tobrin{kTobrin, "TOBRIN01"};
  sim::FarselDevice farsel{kFarsel, "FARSEL01"};
  sim::DronikDevice dronik{kDronik, "DRONIK01"};
  sim::TolmaDevice lineRouter{kLineRouter, "TOLMAS01"};
  sim::TolmaDevice panelRouter{kPanelRouter, "TOLMAM01"};
  sim::SimbraDevice plates[3] = {
      {kPlates[0], "SIMBRA01"}, {kPlates[1], "SIMBRA01"}, {kPlates[2], "SIMBRA01"}};
  sim::ReceiverDevice lustra{"42000001", "LUSTRA01"};
  sim::ReceiverDevice pendor{"45000001", "PENDOR01"};
  sim::ReceiverDevice brovina{"40000001", "BROVINA1"};
  sim::ReceiverDevice oldra{"41000001", "OLDRA001"};
  sim::CallModuleDevice pilder{"61000001", "PILDER01"};
  sim::CallModuleDevice wendro{"65000001", "WENDRO01"};
  sim::CallModuleDevice brovel{"60000001", "BROVEL01"};
  sim::CallModuleDevice zolmer{"63000001", "ZOLMER01"};
  sim::CallModuleDevice ruskan{"64000001", "RUSKAN01"};
  sim::CallModuleDevice feldra{"62000001", "FELDRA01"};
  sim::CallModuleDevice haskel{"90000001", "HASKEL01"};
  sim::BrovoDevice marlo{"80000001", "MARLO001"};
  sim::BrovoDevice brovo{"00000001", "BROVO001"};
  sim::GostelDevice gostel{"81000001", "GOSTEL01"};
  sim::KemraDevice keys{"A0000001", "KEMRA001"};
  sim::KemraDevice multiUser{"A1000001", "KEMRA002"};
};

// Programmed whole, every device holds its row and a read-back gives the
// rows back; after a deletion and the host's renumbering, programmed again,
// every reference to the deleted user is released and every other follows
// its user, on the bus as in the rows.
TEST_F(WholePlant, EveryFamilyHoldsItsRowsBeforeAndAfterADeletion) {
  ProgramPlant();
  ExpectDescriptionsProgrammed();
  ExpectUsersListsHoldTheLinks();
  ExpectZqDevicesHoldTheRows();
  ExpectReadBackGivesTheRows();

  const int deleted = Address(users[1][1]);
  const int moved = Address(users[1][2]);
  editor.Tree().Select(users[1][1]);
  editor.Remove();
  EXPECT_EQ(Address(users[1][2]), deleted);
  TMainInterface& main = harness.Main();
  for (TTreeNode* node : zq)
    EXPECT_EQ(main.GetRecord(node, "CfgAddr2") + " " + main.GetRecord(node, "CfgAddr3"),
              "-1 " + std::to_string(deleted))
        << node->Text();
  EXPECT_EQ(Field(nodes.farsel, "CfgRelayAddr2") + " " + Field(nodes.farsel, "CfgRelayAddr3"),
            "-1 " + std::to_string(deleted));
  EXPECT_NE(moved, deleted);
  editor.SavePlant();
  harness.Prompter().ClearRecord();

  ProgramPlant();
  ExpectUsersListsHoldTheLinks();
  ExpectZqDevicesHoldTheRows();
  EXPECT_EQ(wendro.Addr2, 0xFFFF);
  EXPECT_EQ(wendro.Addr3, deleted);
  ExpectReadBackGivesTheRows();
}

// ---- Acknowledgements from the device that was asked; refused values ---------

// The plant on a bus that answers as a real one does: devices switched off,
// answering late, twice, or out of turn, and rows holding values no message
// can carry.
class WholePlantOnARealBus : public WholePlant {
 protected:
  // The devices of `branch` (the branch included) with a real identifier.
  std::vector<TTreeNode*> DevicesOf(TTreeNode* branch) {
    std::vector<TTreeNode*> found;
    for (TTreeNode* node : PhysicalNodes())
      if (node == branch || node->HasAsParent(branch)) found.push_back(node);
    return found;
  }

  // Programs the plant restricted to `branch`, each of its devices marked
  // modified first; answers the texts of its devices that did not end in
  // step, in tree order.
  std::vector<std::string> ProgramBranch(TTreeNode* branch) {
    for (TTreeNode* node : DevicesOf(branch)) Data(node).State = kStateModified;
    harness.Shell().Restricted = branch;
    commands.ProgramPlant();
    harness.Shell().Restricted = nullptr;
    std::vector<std::string> failed;
    for (TTreeNode* node : DevicesOf(branch))
      if (State(node) != kStateInStep) failed.push_back(node->Text());
    return failed;
  }

  // The devices whose behaviour a case changes, put back as they were.
  void RestoreDevices() {
    for (sim::SimulatedDevice* device : std::initializer_list<sim::SimulatedDevice*>{
             &lustra, &pendor, &brovina, &oldra, &plates[0], &plates[1], &plates[2]}) {
      device->Silent = false;
      device->ReplyDelay = GuiThreadServices::Millis(0);
      device->AnsweredBy = nullptr;
      device->AnswersItself = true;
      device->OnReceived = nullptr;
    }
  }
};

// Two devices programmed in a row, the second switched off: whatever the
// first one does (answering twice, a plate and then its block controller 3 s
// later; answering only after its own time-out; a device nobody addressed
// sending a configuration status meanwhile), the second is not in step and
// the programming says so. A plate its block controller answers for stays
// in step.
TEST_F(WholePlantOnARealBus, AnAcknowledgementCountsOnlyFromTheDeviceThatWasAsked) {
  using Millis = GuiThreadServices::Millis;
  TTreeNode* receivers = users[0][0];
  TTreeNode* position = simbras[0]->Parent();
  struct Case {
    const char* name;
    TTreeNode* branch;
    std::function<void()> arrange;
    std::vector<TTreeNode*> failed;
  } cases[] = {
      {"a receiver switched off after one that answers",
       receivers,
       [this] { pendor.Silent = true; },
       {zq[1]}},
      {"a plate and its block controller answering 3 s apart",
       position,
       [this] {
         plates[0].AnsweredBy = &controllers[0];
         plates[0].AnsweredByDelay = Millis(3000);
         plates[1].Silent = true;
       },
       {simbras[1]}},
      {"a plate its block controller answers for",
       position,
       [this] {
         plates[0].AnsweredBy = &controllers[0];
         plates[0].AnswersItself = false;
         plates[1].Silent = true;
       },
       {simbras[1]}},
      // Its answers come 13 s after each preset: the retry's wait takes the
      // first one, the next receiver's wait the second.
      {"a receiver answering after its own time-out",
       receivers,
       [this] {
         lustra.ReplyDelay = Millis(13000);
         pendor.Silent = true;
       },
       {zq[0], zq[1]}},
      {"a device nobody addressed sending a configuration status",
       receivers,
       [this] {
         pendor.Silent = true;
         pendor.OnReceived = [this](const sim::Bytes&) {
           Gui().StartTimer(Millis(1000), false, [this] { oldra.Send(0xAC, sim::Bytes(8, 0)); });
         };
       },
       {zq[1]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    std::vector<std::string> expected;
    for (TTreeNode* node : c.failed) expected.push_back(node->Text());
    EXPECT_EQ(ProgramBranch(c.branch), expected);
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().rfind("Some devices couldn't be programmed\n\n", 0), 0u) << boxes.back();
    for (TTreeNode* node : c.failed)
      EXPECT_NE(boxes.back().find(node->Text() + "(" + Id(node) + ")"), std::string::npos) << node->Text();
    RestoreDevices();
    gui.Advance(Millis(30000));  // what is still on its way arrives
  }
}

// A door panel's user list read back with a bad checksum on its first
// record, or with that record unanswered: the read failed, and the panel's
// links stay as they were; the read ends "Reading failed", never " Done ".
TEST_F(WholePlantOnARealBus, AFailedFirstRecordIsNoEmptyList) {
  ProgramPlant();
  const Row before = UsersAndLinks();
  ASSERT_FALSE(
      Columns("SELECT DspNeuronIdList FROM ListaDispositivi WHERE DspNeuronId = :id", kBlockPanel).empty());
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"bad checksum", [this] { blockPanel.CorruptNextReadChecksum = true; }},
      {"unanswered",
       [this] {
         blockPanel.OnReceived = [this](const sim::Bytes& message) {
           const bool userRequest = message[0] == 0x9C && message.size() > 7 && message[7] == 0x00;
           if (userRequest) blockPanel.Silent = true;
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    editor.Tree().Select(nodes.blockPanel);
    EXPECT_FALSE(commands.ReadDevice());
    EXPECT_EQ(UsersAndLinks(), before);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Reading failed"});
    blockPanel.OnReceived = nullptr;
    blockPanel.Silent = false;
    gui.Advance(GuiThreadServices::Millis(30000));
  }
}

// A device refused for a value no message can carry is no missing device:
// the closing box names it once, with its field and value; it is neither
// asked about nor tried again, and the devices after it are programmed.
TEST_F(WholePlantOnARealBus, ARefusedDeviceIsNamedOnceAndNeitherAskedAboutNorRetried) {
  harness.Main().SetRecord(simbras[0], "CfgLastSimbraAddr", "70000");
  const int presets = plates[0].ConfigurationPresets;
  const int others = plates[1].ConfigurationPresets + plates[2].ConfigurationPresets;
  const unsigned long refusals = BusRefusalCount();
  EXPECT_EQ(ProgramBranch(simbras[0]->Parent()), std::vector<std::string>{simbras[0]->Text()});
  EXPECT_EQ(BusRefusalCount() - refusals, 1u) << "tried once";
  EXPECT_EQ(plates[0].ConfigurationPresets, presets);
  EXPECT_EQ(plates[1].ConfigurationPresets + plates[2].ConfigurationPresets, others + 2);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "no question";
  EXPECT_EQ(boxes[0].rfind("Some devices couldn't be programmed\n\n", 0), 0u) << boxes[0];
  const std::string& listed = boxes[0];
  const std::string name = simbras[0]->Text();
  const std::size_t at = listed.find(name);
  ASSERT_NE(at, std::string::npos) << listed;
  EXPECT_EQ(listed.find(name, at + 1), std::string::npos) << listed;
  EXPECT_NE(listed.find("CfgLastSimbraAddr 70000"), std::string::npos) << listed;
}

}  // namespace

// ---- Stored calls and names through a renumbering and a read-back ------------------------------

namespace {

// The whole plant, programmed, then changed by the installer: the stored
// calls and lists each device must hold after the host's renumbering, and
// the names a read-back must keep.
class WholePlantFollowUp : public WholePlant {
 protected:
  // The node deleted through the editor (its renumbering included), the
  // plant saved.
  void Delete(TTreeNode* node) {
    editor.Tree().Select(node);
    editor.Remove();
    editor.SavePlant();
    harness.Prompter().ClearRecord();
  }
  static std::string KeyName(std::size_t button) {
    char field[32];
    std::snprintf(field, sizeof field, "CfgAddressKey%02zu", button);
    return field;
  }
  // The calls of the push-button controller's first `count` buttons, as the
  // row holds them.
  std::vector<int> RowKeys(std::size_t count) {
    std::vector<int> keys;
    for (std::size_t button = 1; button <= count; ++button)
      keys.push_back(std::stoi(Field(nodes.tobrin, KeyName(button))));
    return keys;
  }
  // The users below `top`, in tree order.
  std::vector<TTreeNode*> UsersBelow(TTreeNode* top) {
    std::vector<TTreeNode*> found;
    for (int i = 0; i < editor.Tree().Count(); ++i) {
      TTreeNode* node = editor.Tree().Item(i);
      const auto* data = static_cast<TTreeNodeDeviceData*>(node->Data());
      if (data && data->ProgramId == "USER" && harness.Main().IsAncestor(top, node)) found.push_back(node);
    }
    return found;
  }
};

// After three deletions and the host's renumbering, every stored call keeps
// calling its flat, on the bus and in a read-back: the push-button
// controller's keys (its block's users and two set by hand to users of the
// other blocks), the multi-user interface's keys and the PABX interface's
// aux call address follow their users, a deleted flat's key holding -1
// (FFFF on the bus); the main entrance's panel, which lists users who only
// move (the users before them, whom it does not list, are deleted), is
// programmed again with their new addresses.
TEST_F(WholePlantFollowUp, EveryStoredCallKeepsCallingItsFlat) {
  TMainInterface& main = harness.Main();
  TTreeNode* unitGroup = main.FindNodeByClass(nodes.multiUser, 2147483647, "USERS");
  ASSERT_NE(unitGroup, nullptr);
  TTreeNode* unitUser = unitGroup->Item(0);
  // The keys the host gave: the first block's users in tree order.
  const std::vector<TTreeNode*> keyed = UsersBelow(blocks[0]);
  std::vector<int> keys;
  for (TTreeNode* user : keyed) keys.push_back(Address(user));
  keys.push_back(0);
  ASSERT_EQ(RowKeys(keys.size()), keys);
  const std::size_t hand = keyed.size() + 1;
  main.SetRecord(nodes.tobrin, KeyName(hand), std::to_string(Address(users[1][2])));
  main.SetRecord(nodes.tobrin, KeyName(hand + 1), std::to_string(Address(users[2][0])));
  main.SetRecord(nodes.haskel, "CfgPabxAddrAuxA", std::to_string(Address(users[1][2])));
  const std::vector<TTreeNode*> deleted = {users[0][1], unitUser, users[1][1]};
  for (TTreeNode* user : deleted)
    harness.Execute("DELETE FROM ListaDispositivi WHERE DspNeuronId = :panel AND DspNeuronIdList = :user",
                    {Id(nodes.mainPanel), Id(user)});
  ProgramPlant();

  for (TTreeNode* node : deleted) Delete(node);
  std::vector<int> expected;
  for (TTreeNode* user : keyed)
    expected.push_back(std::count(deleted.begin(), deleted.end(), user) ? -1 : Address(user));
  expected.insert(expected.end(), {Address(users[1][2]), Address(users[2][0]), 0});
  EXPECT_EQ(std::vector<int>(expected.end() - 3, expected.end()), (std::vector<int>{42001, 58000, 0}));
  EXPECT_EQ(RowKeys(expected.size()), expected);
  EXPECT_EQ(Field(nodes.multiUser, "CfgAddressKey01") + " " + Field(nodes.multiUser, "CfgAddressKey02"),
            "-1 " + std::to_string(Address(unitGroup->Item(0))));
  EXPECT_EQ(Field(nodes.haskel, "CfgPabxAddrAuxA"), "42001");
  for (TTreeNode* node : {nodes.tobrin, nodes.multiUser, nodes.haskel, nodes.mainPanel})
    EXPECT_EQ(State(node), kStateModified) << node->Text();

  ProgramPlant();
  ExpectUsersListsHoldTheLinks();
  std::vector<int> words;
  for (std::size_t key = 0; key + 1 < expected.size(); ++key) words.push_back(expected[key] & 0xFFFF);
  EXPECT_EQ(std::vector<int>(tobrin.Keys.begin(), tobrin.Keys.begin() + static_cast<long>(words.size())),
            words);
  EXPECT_EQ(haskel.Addr3, 42001);
  ExpectZqDevicesHoldTheRows();
  ExpectReadBackGivesTheRows();
}

// Names as long as a description (16 characters) starting with a letter
// outside ASCII, and names holding "€", which the device's code page lacks:
// programmed and read back, every read-back family keeps the installer's
// name. A text on the device that the installer did not type replaces it.
TEST_F(WholePlantFollowUp, AReadBackKeepsTheNamesTheDevicesHold) {
  const std::string names[] = {
      "\xC4rztehaus S\xFC"
      "d 12",
      "Caf\xE9 \x80 Nord"};
  ASSERT_EQ(names[0].size(), 16u);
  std::vector<ReadBack> devices = ReadBacks();
  for (std::size_t i = 0; i < devices.size(); ++i) devices[i].Node->SetText(names[i % 2]);
  ProgramPlant();
  for (std::size_t i = 0; i < devices.size(); ++i) {
    SCOPED_TRACE(devices[i].Family);
    editor.Tree().Select(devices[i].Node);
    EXPECT_TRUE(commands.ReadDevice()) << harness.Shell().GetStatusText();
    EXPECT_EQ(devices[i].Node->Text(), names[i % 2]);
  }
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>(devices.size(), " Done "));

  // Renamed and not programmed: the device's text is not the name typed,
  // and replaces it as the device holds it.
  TTreeNode* node = devices[0].Node;
  node->SetText("Portone");
  editor.Tree().Select(node);
  EXPECT_TRUE(commands.ReadDevice());
  EXPECT_EQ(node->Text(), names[0].substr(0, 15));
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{" Done "});
}

}  // namespace
