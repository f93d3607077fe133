// The whole-plant fixture that the whole-plant tests, the benchmark and the
// fault sweep share: one plant of every family of the delivered type table,
// built as an installer builds it (identifiers as the product gives them,
// users in blocks far apart, names outside ASCII), with the checks of what
// each device holds and what a read-back gives back. Header only; its
// helpers live in an unnamed namespace.
#pragma once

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
#include "plugins/DllVelmar/VelmarPanel.h"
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
    ServeZqDevices();
    Build();
  }
  // The block controllers keep the keys of the multi-user interfaces below
  // them in their tables of Zq devices: the first block's the interface
  // under it, the third's the one under its user.
  void ServeZqDevices() {
    controllers[0].Served = {&multiUser};
    controllers[2].Served = {&keys};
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
    // Every weekday's tradesman band differs from every other, on each
    // panel: a band read into another day shows.
    for (TTreeNode* panel : {nodes.blockPanel, nodes.mainPanel}) {
      for (int band = 0; band < 14; ++band) {
        char time[32];
        std::snprintf(time, sizeof time, "1899-12-30 %02d:%02d:00", 6 + band,
                      3 * band + (panel == nodes.mainPanel));
        harness.Execute("UPDATE Velmar SET " + std::string(velmar::kTimeBands[band].Field) +
                            " = :time WHERE DspNeuronId = :id",
                        {time, Id(panel)});
      }
    }
    // Each panel's first door-open page as long as the last page of the list
    // before it, with other text: a record's status coming again late onto
    // the next list's first read would bring as many bytes as it announces.
    harness.Execute(
        "UPDATE Testi SET TstMessaggioLinea2 = '     APERTA!!!!' WHERE TstTipo = 2 AND TstPagina = 1");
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

}  // namespace
