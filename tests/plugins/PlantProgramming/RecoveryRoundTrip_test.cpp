// The structure recovery's round trip on the simulated bus: a plant of every
// device family is built in the editor, programmed onto simulated devices
// through the real connection form and engine, its records deleted, and
// recovered through the real recover command (the node scan of the
// service-pin core in scan mode, the plug-ins' read-back, the block
// controllers' Zq tables, the rebuild). The rebuilt tree is then compared
// with the original, one row per device family, and every column a device
// holds with what was programmed. Over an existing plant, a recovery that
// cannot read the whole of it keeps the plant unless the installer agrees,
// and a Cancel at any step keeps nothing. All of it on
// virtual time: the bus threads get real time only while bytes are on their
// way (QuietBus).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BrovoDevice.h"
#include "CallModuleDevice.h"
#include "DoorPanelDevice.h"
#include "DronikDevice.h"
#include "FarselDevice.h"
#include "FtpServer.h"
#include "GarvoDevice.h"
#include "GatewaySimulator.h"
#include "GostelDevice.h"
#include "KemraDevice.h"
#include "ReceiverDevice.h"
#include "SimbraDevice.h"
#include "SimulatedAdapter.h"
#include "TobrinDevice.h"
#include "TolmaDevice.h"
#include "corvida/bus/UdpBroadcast.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/editor/wizards/BuildingWizards.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/gateway/GatewayLink.h"
#include "corvida/sync/gateway/RecoveryGateways.h"
#include "corvida/sync/identify/WaitServicePin.h"
#include "corvida/sync/recovery/FormRecoveryLink.h"
#include "corvida/sync/recovery/PlantRecovery.h"
#include "platform/CommandLine.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/PlantProgramming/FormLinks.h"
#include "tests/plugins/PlantProgramming/QuietBus.h"
#include "tests/plugins/PlantProgramming/RecoveryRig.h"
#include "tests/plugins/PlantProgramming/WizardAnswers.h"
#include "tests/support/host/HostHarness.h"
#include "tests/sync/gateway/SimulatedCores.h"

namespace {

using Millis = GuiThreadServices::Millis;
using recovery_rig::EditorRecoveryTree;
using recovery_rig::NoScanView;
using recovery_rig::StatusUi;

// Every delivered device type, served by the delivered plug-ins, in a plant
// of `kind`.
THostHarnessOptions Options(const std::string& kind = "Vyr") {
  THostHarnessOptions options;
  options.KeepDeliveredTypes = true;
  options.Types = {};
  options.Sql = {};
  options.PlantKind = kind;
  return options;
}

// The device commands' dialogs: every confirmation taken.
class CommandsUi : public TDeviceCommandsUi {
 public:
  bool ConfirmProgramming(TProgrammingOptions& options) override {
    options = TProgrammingOptions{};
    return true;
  }
  bool WaitServicePin(TServicePinAnswer&) override { return false; }
};

// The editor's link over the form, with the current core of a Vusk plant;
// the form is the engine's link, and the fixture's QuietBus gives the bus
// threads their real time.
class CommandsLink : public form_links::FormCommandsLink {
 public:
  CommandsLink(TFrmSincronizzazione& form, VirtualGuiThread& gui)
      : FormCommandsLink(form, gui), form_(form) {}
  bool Connect(const std::string& host) override {
    const bool connected = form_.Connect(host);
    engine::SetEngineLink(&form_);
    return connected;
  }
  std::string GetCoreMacAddress() override { return Gateway ? Gateway->Cores.GetCoreMacAddress() : ""; }
  std::string GetCoreIpAddress() override { return Gateway ? Gateway->Cores.GetCoreIpAddress() : ""; }
  TGatewayLink* Gateway = nullptr;

 private:
  TFrmSincronizzazione& form_;
};

// One device as a tree shows it: its class, where it stands (the chain of
// its ancestors: a grouping node by its class, a user by its address, a
// device by its class and identifier) and the values of its fields.
struct Seen {
  std::string ClassId;
  std::string Place;
  std::map<std::string, std::string> Fields;
};

// The identifier of a device as the bus gives it back: a Zq device's first
// 4 bytes, from its block controller's table.
std::string BusId(const std::string& classId, const std::string& id) {
  static const std::set<std::string> zq = {"Simbra", "Lustra", "Brovina", "Oldra",  "Pendor", "Pilder",
                                           "Wendro", "Brovel", "Zolmer",  "Ruskan", "Feldra", "Haskel",
                                           "Marlo",  "Brovo",  "Gostel",  "Kemra.O"};
  return zq.count(classId) ? id.substr(0, 8) : id;
}

// One row of the comparison: a family's device, the fields that its data
// sheet and the bus share, and where the rebuild puts it when the bus cannot
// tell its original place (empty: where it stood).
struct Row {
  const char* Family;
  const char* ClassId;
  std::string Id;
  std::vector<std::string> Fields;
  std::string RebuiltPlace;
  // The identifier the bus gives back: a Zq device's 4-byte one, from its
  // block controller's table.
  std::string RecoveredId() const { return BusId(ClassId, Id); }
};

const std::string kGarvo = "0A1B2C3D0001";
const std::string kBlockPanel = "0A1B2C3D0011";
const std::string kMainPanel = "0A1B2C3D0012";
const std::string kTobrin = "0A1B2C3D0021";
const std::string kFarsel = "0A1B2C3D0031";
const std::string kDronik = "0A1B2C3D0041";
// Zq devices: 8-character identifiers, as the product gives them; a block
// controller's table names a Zq device by these 4 bytes.
const std::string kPlates[3] = {"C0000001", "C0000002", "C0000003"};
const std::string kLustra = "42000001";
const std::string kBrovina = "40000001";
const std::string kOldra = "41000001";
const std::string kPendor = "45000001";
const std::string kPilder = "61000001";
const std::string kWendro = "65000001";
const std::string kBrovel = "60000001";
const std::string kZolmer = "63000001";
const std::string kRuskan = "64000001";
const std::string kFeldra = "62000001";
const std::string kHaskel = "90000001";
const std::string kMarlo = "80000001";
const std::string kBrovo = "00000001";
const std::string kGostel = "81000001";
const std::string kKemra = "A0000001";
const std::string kTolma = "0A1B2C3D0051";

// The parts every round trip shares: the host over the delivered types, a
// connection form of its own with the editor's device commands over it, and
// the editor, on virtual time.
class RoundTrip : public testing::Test {
 protected:
  explicit RoundTrip(THostHarnessOptions options) : harness(std::move(options)) {}

  void StartForm() {
    form.FormCreate();
    form.InstallBusEngine(harness.Host());
    form.PlantEditorUpdateArrived = [this](const std::string& hex) { commands.OnUpdateArrived(hex); };
    module.TblDispositivi.Open();
    harness.Prompter().ClearRecord();
  }
  void TearDown() override {
    form.RemoveBusEngine();
    engine::SetEngineLink(&form);
    DeviceCommandState() = TDeviceCommandState{};
  }

  TTreeNode* Drop(const std::string& classId, TTreeNode* parent, const std::string& id = "") {
    TTreeNode* node = harness.Drop(classId, parent, classId, id.empty() ? nullptr : &id);
    EXPECT_NE(node, nullptr) << classId;
    if (node && !id.empty() && static_cast<TTreeNodeDeviceData*>(node->Data())->PhysicalId != id)
      EXPECT_TRUE(harness.Main().SetData(node, kMetaPhysicalId, id)) << classId;
    return node;
  }

  // Every node of the editor's tree with an identifier, by identifier.
  std::map<std::string, Seen> Snapshot(const std::vector<Row>& rows) {
    std::map<std::string, std::vector<std::string>> fields;
    for (const Row& row : rows) fields[row.Id] = fields[row.RecoveredId()] = row.Fields;
    std::map<std::string, Seen> seen;
    TTreeNodes& tree = editor.Tree();
    for (int i = 0; i < tree.Count(); ++i) {
      TTreeNode* node = tree.Item(i);
      auto* data = static_cast<TTreeNodeDeviceData*>(node->Data());
      if (data == nullptr || !fields.count(data->PhysicalId)) continue;
      Seen& s = seen[data->PhysicalId];
      s.ClassId = data->ProgramId;
      s.Place = Place(node->Parent());
      for (const std::string& field : fields[data->PhysicalId])
        s.Fields[field] = harness.Main().GetRecord(node, field);
    }
    return seen;
  }
  std::string Place(TTreeNode* node) {
    std::string place;
    for (; node != nullptr; node = node->Parent()) {
      auto* data = static_cast<TTreeNodeDeviceData*>(node->Data());
      std::string label = data ? data->ProgramId : "?";
      if (data && data->ProgramId == "USER")
        label += ":" + harness.Main().GetData(node, kMetaAddressVyr);
      else if (data && data->PhysicalId.find('$') == std::string::npos)
        label += ":" + BusId(data->ProgramId, data->PhysicalId);
      place = place.empty() ? label : label + "/" + place;
    }
    return place;
  }

  // Where every user stands, with its call address.
  std::multiset<std::string> Users() {
    std::multiset<std::string> users;
    TTreeNodes& tree = editor.Tree();
    for (int i = 0; i < tree.Count(); ++i) {
      auto* data = static_cast<TTreeNodeDeviceData*>(tree.Item(i)->Data());
      if (data && data->ProgramId == "USER") users.insert(Place(tree.Item(i)));
    }
    return users;
  }

  // Runs the recover command over the form, as the editor's "Recover" does
  // after the user confirmed: the plant's records go, the bus gives them
  // back, the editor loads the tree again and the closing box is shown.
  // `wire` sets up the link (the cores of a Vusk plant); `onScanLabel` sees
  // each label of the scan's window.
  recovery::TRecoverOutcome Recover(
      const std::function<void(recovery::TFormRecoveryLink&)>& wire = {},
      const std::function<recovery::TCoreSetupReader*()>& coreSetup = {},
      const std::function<void(TWaitServicePinCore&, const std::string&)>& onScanLabel = {}) {
    const int plant = harness.Shell().PlantCode();
    editor.ClearTree();
    NoScanView view;
    TWaitServicePinCore scan(form, view);
    if (onScanLabel) view.OnLabel = [&](const std::string& text) { onScanLabel(scan, text); };
    scan.Mode = TWaitServicePinCore::kModeScan;
    scanning = &scan;
    recovery::TFormRecoveryLink recoveryLink(form, scan);
    if (wire) wire(recoveryLink);
    EditorRecoveryTree tree(editor, form);
    engine::SetEngineLink(&form);
    const recovery::TRecoverOutcome outcome = recovery::RunRecoverCommand(
        harness.Host(), recoveryLink, tree, ui, coreSetup ? coreSetup() : nullptr);
    scan.Detach();
    scanning = nullptr;
    editor.ClearTree();
    editor.LoadPlant(plant);
    recovery::ShowRecoverOutcome(outcome);
    return outcome;
  }

  // Each row's device in both trees: its class, its fields, and its place
  // (the row's rebuilt place where the bus cannot tell the original one).
  void Compare(const std::vector<Row>& rows, const std::map<std::string, Seen>& original,
               const std::map<std::string, Seen>& rebuilt) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.Family);
      if (!original.count(row.Id)) {
        ADD_FAILURE() << row.Id << " not built";
        continue;
      }
      if (!rebuilt.count(row.RecoveredId())) {
        ADD_FAILURE() << row.RecoveredId() << " not recovered";
        continue;
      }
      const Seen& before = original.at(row.Id);
      const Seen& after = rebuilt.at(row.RecoveredId());
      EXPECT_EQ(before.ClassId, row.ClassId);
      EXPECT_EQ(after.ClassId, row.ClassId);
      EXPECT_EQ(after.Place, row.RebuiltPlace.empty() ? before.Place : row.RebuiltPlace);
      EXPECT_EQ(after.Fields, before.Fields);
    }
  }

  // The plant's rows in the tables a recovery writes, field by field.
  std::string PlantRows() {
    std::string text;
    for (const char* table :
         {"Dispositivi", "Garvo", "Velmar", "Simbra", "Oldra", "Pilder", "Kemra", "Utenti", "Norvik"}) {
      TQuery rows(std::string("SELECT * FROM ") + table + " WHERE ImpCodice = :plant ORDER BY rowid",
                  kPlantDatabaseName);
      rows.ParamByName("plant").SetAsInteger(harness.Shell().PlantCode());
      rows.Open();
      for (; !rows.Eof(); rows.Next()) {
        text += table;
        for (int i = 0; i < rows.FieldCount(); ++i) text += "|" + rows.Fields(i).AsString();
        text += "\n";
      }
    }
    return text;
  }

  // Every row of the plant's tables that belongs to a device or a user,
  // column by column, keyed so that what a recovery makes anew (the tree's
  // numbers and links, virtual identifiers) does not count: a row by its
  // table and its device's identifier (a user's by its call address), a
  // link by its two ends, a message page by its panel, type and number.
  // Takes the columns `held` answers true for (table, key, column), each
  // value without trailing blanks (a device holds none).
  using THeld = std::function<bool(const std::string&, const std::string&, const std::string&)>;
  std::map<std::string, std::string> HeldRows(const THeld& held) {
    const int plant = harness.Shell().PlantCode();
    std::map<std::string, std::string> users;  // virtual user id -> "USER:" + address
    {
      TQuery rows("SELECT DspNeuronId, UtnIndirizzoVyr FROM Utenti WHERE ImpCodice = :plant",
                  kPlantDatabaseName);
      rows.ParamByName("plant").SetAsInteger(plant);
      rows.Open();
      for (; !rows.Eof(); rows.Next())
        users[rows.FieldByName("DspNeuronId").AsString()] =
            "USER:" + rows.FieldByName("UtnIndirizzoVyr").AsString();
    }
    auto holder = [&](const std::string& id) -> std::string {
      if (id.find('$') == std::string::npos) return id;
      auto user = users.find(id);
      return user == users.end() ? std::string() : user->second;
    };
    std::vector<std::string> tables;
    {
      TQuery names("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", kPlantDatabaseName);
      names.Open();
      for (; !names.Eof(); names.Next()) tables.push_back(names.Fields(0).AsString());
    }
    std::map<std::string, std::string> rowsHeld;
    for (const std::string& table : tables) {
      if (table == "Impianti" || table == "Monitor") continue;  // the plant's own row, the bus traffic
      TQuery rows("SELECT * FROM " + table, kPlantDatabaseName);
      rows.Open();
      if (rows.FindField("ImpCodice") == nullptr || rows.FindField("DspNeuronId") == nullptr) continue;
      for (; !rows.Eof(); rows.Next()) {
        if (rows.FieldByName("ImpCodice").AsInteger() != plant) continue;
        std::string key = holder(rows.FieldByName("DspNeuronId").AsString());
        if (key.empty()) continue;  // a grouping node
        if (table == "ListaDispositivi")
          key += " -> " + holder(rows.FieldByName("DspNeuronIdList").AsString());
        if (table == "Testi")
          key += " page " + rows.FieldByName("TstTipo").AsString() + "." +
                 rows.FieldByName("TstPagina").AsString();
        for (int i = 0; i < rows.FieldCount(); ++i) {
          const std::string column = rows.Fields(i).FieldName();
          if (column == "ImpCodice" || column == "DspNeuronId" || column == "DspNeuronIdList" ||
              !held(table, key, column))
            continue;
          std::string value = rows.Fields(i).AsString();
          value.erase(value.find_last_not_of(' ') + 1);
          rowsHeld[table + " " + key + " " + column] = value;
        }
      }
    }
    return rowsHeld;
  }

  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    harness.Prompter().ClearRecord();
    return texts;
  }

  THostHarness harness;
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  sim::SimulatedAdapter adapter;
  TFrmSincronizzazione form{harness.Shell(), kPlantDatabaseName};
  TDatMdlPlant module{[this] { return harness.Shell().PlantCode(); }};
  TPlantEditorUi editorUi;
  TPlantEditor editor{harness.Host(), module, editorUi};
  CommandsLink link{form, gui};
  CommandsUi commandsUi;
  TDeviceCommands commands{editor, link, commandsUi};
  StatusUi ui;
  // The scan window's core while Recover runs.
  TWaitServicePinCore* scanning = nullptr;
  // The bus threads' real time (made once the adapters are there).
  std::unique_ptr<QuietBus> quiet;
};

class RecoveryRoundTrip : public RoundTrip {
 protected:
  RecoveryRoundTrip() : RoundTrip(Options()) {}

  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    engine::State() = engine::TEngineState();
    harness.Prompter().SetDefaultAnswer(mrYes);
    WriteIniString("Interface", "SERIAL");
    WriteIniString("DataChannelConfiguration", adapter.ChannelConfiguration());
    WriteIniString("AutoSaveProject", "");
    WriteIniString("PreProgramDelay", "0");
    for (sim::SimulatedDevice* device : std::vector<sim::SimulatedDevice*>{&garvo, &blockPanel, &mainPanel,
                                                                           &tobrin, &farsel, &dronik, &tolma})
      adapter.AddDevice(*device);
    // The Zq devices behind the controller, one of every Zq family.
    for (sim::SimulatedDevice* device : std::vector<sim::SimulatedDevice*>{
             &plates[0], &plates[1], &plates[2], &lustra, &brovina, &oldra, &pendor, &pilder, &wendro,
             &brovel, &zolmer, &ruskan, &feldra, &haskel, &marlo, &brovo, &gostel, &kemra}) {
      device->LonNode = false;
      adapter.AddDevice(*device);
      garvo.Served.push_back(device);
    }
    quiet = std::make_unique<QuietBus>(gui, form, std::vector<sim::SimulatedAdapter*>{&adapter});
    StartForm();
    Build();
  }

  void Wizard(const std::string& classId, TTreeNode* target, const char* name) {
    PlayWizard(harness, wizardAnswers, classId, target, name);
  }
  // Plant > Garvo (users with the receivers, call modules, push-button
  // interface and PABX interface, a Zq block of three plates, a door panel
  // and a push-button controller in its plate group); Main > plate group >
  // door panel, accessories > relay module, porters > switchboard; the line
  // router under the plant.
  void Build() {
    TMainInterface& main = harness.Main();
    TTreeNode* plant = Drop("PLANT", nullptr);
    ASSERT_NE(plant, nullptr);
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    wizardAnswers.Copies = 1;
    wizardAnswers.Calls = 5;
    Wizard("Garvo", plant, kWizardGarvo);
    TTreeNode* block = main.GetFirstChild(plant);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(main.SetData(block, kMetaPhysicalId, kGarvo));
    wizardAnswers.Entries = 3;
    wizardAnswers.Calls = 1;
    Wizard("BLOCKZq", block, kWizardZq);
    TTreeNode* position = main.FindNodeByClass(block, 2147483647, "PLATEZq");
    ASSERT_NE(position, nullptr);
    int n = 0;
    for (TTreeNode* plate = position->GetFirstChild(); plate && n < 3; plate = plate->GetNextSibling(), ++n)
      ASSERT_TRUE(main.SetData(plate, kMetaPhysicalId, kPlates[n])) << n;
    TTreeNode* users = block->GetFirstChild();
    while (users && static_cast<TTreeNodeDeviceData*>(users->Data())->ProgramId != "USERS")
      users = users->GetNextSibling();
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(users->Count(), 5);
    TTreeNode* user[5];
    for (int i = 0; i < 5; ++i) user[i] = users->Item(i);
    for (const auto& [classId, id] :
         {std::pair{"Lustra", kLustra}, {"Brovina", kBrovina}, {"Oldra", kOldra}, {"Pendor", kPendor}})
      Drop(classId, user[0], id);
    for (const auto& [classId, id] : {std::pair{"Pilder", kPilder}, {"Wendro", kWendro}, {"Brovel", kBrovel}})
      Drop(classId, user[1], id);
    for (const auto& [classId, id] : {std::pair{"Zolmer", kZolmer}, {"Ruskan", kRuskan}, {"Feldra", kFeldra}})
      Drop(classId, user[2], id);
    for (const auto& [classId, id] : {std::pair{"Marlo", kMarlo}, {"Brovo", kBrovo}, {"Gostel", kGostel}})
      Drop(classId, user[3], id);
    kemraNode = Drop("Kemra.O", user[4], kKemra);
    TTreeNode* pabx = Drop("Haskel", users, kHaskel);
    ASSERT_NE(pabx, nullptr);
    Drop("USER", pabx);
    TTreeNode* blockPlates = Drop("PLATEVyr", block);
    Drop("Velmar", blockPlates, kBlockPanel);
    Drop("Tobrin", blockPlates, kTobrin);
    TTreeNode* entrance = Drop("MAIN", plant);
    // The main entrance's panel shows no logo.
    TTreeNode* mainPanelNode = Drop("Velmar", Drop("PLATEVyr", entrance), kMainPanel);
    ASSERT_NE(mainPanelNode, nullptr);
    main.SetRecord(mainPanelNode, "CfgDisplayOstrelLogo", "False");
    Drop("Farsel", Drop("ACCESS", entrance), kFarsel);
    Drop("Dronik", Drop("PORTER", entrance), kDronik);
    Drop("Tolma.S", plant, kTolma);
    editor.RecomputePlant();
    // The push-button interface's first key calls its own user.
    ASSERT_NE(kemraNode, nullptr);
    main.SetRecord(kemraNode, "CfgAddressKey01", main.GetData(user[4], kMetaAddressVyr));
    editor.SavePlant();
    harness.Prompter().ClearRecord();
  }

  sim::GarvoDevice garvo{kGarvo, "GARVO001"};
  sim::DoorPanelDevice blockPanel{kBlockPanel, "VELMAR01"};
  sim::DoorPanelDevice mainPanel{kMainPanel, "VELMAR01"};
  sim::TobrinDevice tobrin{kTobrin, "TOBRIN01"};
  sim::FarselDevice farsel{kFarsel, "FARSEL01"};
  sim::DronikDevice dronik{kDronik, "DRONIK01"};
  sim::SimbraDevice plates[3] = {
      {kPlates[0], "SIMBRA01"}, {kPlates[1], "SIMBRA01"}, {kPlates[2], "SIMBRA01"}};
  sim::TolmaDevice tolma{kTolma, "Tolma.S1"};
  sim::ReceiverDevice lustra{kLustra, "LUSTRA01"};
  sim::ReceiverDevice brovina{kBrovina, "BROVINA1"};
  sim::ReceiverDevice oldra{kOldra, "OLDRA001"};
  sim::ReceiverDevice pendor{kPendor, "PENDOR01"};
  sim::CallModuleDevice pilder{kPilder, "PILDER01"};
  sim::CallModuleDevice wendro{kWendro, "WENDRO01"};
  sim::CallModuleDevice brovel{kBrovel, "BROVEL01"};
  sim::CallModuleDevice zolmer{kZolmer, "ZOLMER01"};
  sim::CallModuleDevice ruskan{kRuskan, "RUSKAN01"};
  sim::CallModuleDevice feldra{kFeldra, "FELDRA01"};
  sim::CallModuleDevice haskel{kHaskel, "HASKEL01"};
  sim::BrovoDevice marlo{kMarlo, "MARLO001"};
  sim::BrovoDevice brovo{kBrovo, "BROVO001"};
  sim::GostelDevice gostel{kGostel, "GOSTEL01"};
  sim::KemraDevice kemra{kKemra, "KEMRA001"};

  // Programs the whole plant, then recovers it.
  bool ProgramAndRecover() {
    commands.ProgramPlant();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
    return Recover().Recovered();
  }

  WizardAnswers wizardAnswers;
  TTreeNode* kemraNode = nullptr;
};

const std::vector<std::string> kReceiverFields = {"CfgAddr1", "CfgAddr2", "CfgAddr3", "CfgIntercommIndex",
                                                  "CfgCallProgress"};
const std::vector<std::string> kCallModuleFields = {"CfgAddr1", "CfgAddr2", "CfgAddr3", "CfgCallProgress"};

// Every column a device holds, of every table with a plant code, comes back
// as it was programmed: the device rows, the data rows, the door panels'
// message pages (one panel with the logo, one without) and their user
// links, the switchboard's links and its own codes of the users, and the
// users themselves. Only what no device holds is left out, each for its
// reason.
TEST_F(RecoveryRoundTrip, EveryColumnADeviceHoldsComesBack) {
  struct Unheld {
    const char* table;   // "": every table
    const char* column;  // the column, or the beginning of the columns' names
    const char* rows;    // "": every row; "Zq": Zq devices; "USER": users
    const char* why;
  };
  const Unheld unheld[] = {
      {"Dispositivi", "DspCodice", "", "the tree's numbers and links: the places are compared elsewhere"},
      {"Dispositivi", "DspCdcFiglio", "", "the tree's numbers and links"},
      {"Dispositivi", "DspCdcFratello", "", "the tree's numbers and links"},
      {"Dispositivi", "DspDescrizione", "Zq",
       "a Zq device is named by its class: its table record holds no name"},
      {"", "DspStato", "USER", "a user is no bus device: it has no state of its own on the bus"},
      {"Utenti", "UtnChgPersonalizzato", "USER", "whether the codes were typed by hand is the editor's"},
      {"Utenti", "UtnDefault", "USER", "a panel's code lists hold codes without their users"},
      {"Garvo", "CfgBlockPlate", "", "sent only in place of a Vyr plate range, which this controller has"},
      {"Gostel", "CfgDoorOpenTime", "Zq",
       "a Zq device comes back from its controller's table: addresses only"},
      {"", "Software", "", "the device's program identifier: a read-back fills it, nothing programs it"},
  };
  auto held = [&](const std::string& table, const std::string& key, const std::string& column) {
    const bool user = key.rfind("USER:", 0) == 0;
    const bool zq = !user && key.size() == 8;
    for (const Unheld& u : unheld) {
      const std::string rows = u.rows;
      if ((table == u.table || *u.table == '\0') && column.rfind(u.column, 0) == 0 &&
          (rows.empty() || (rows == "Zq" && zq) || (rows == "USER" && user)))
        return false;
    }
    return true;
  };
  commands.ProgramPlant();
  ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  const std::map<std::string, std::string> programmed = HeldRows(held);
  // The fixture's own: a panel with the logo and one without, users with
  // switchboard codes of their own.
  ASSERT_EQ(programmed.at("Velmar " + kBlockPanel + " CfgDisplayOstrelLogo"), "True");
  ASSERT_EQ(programmed.at("Velmar " + kMainPanel + " CfgDisplayOstrelLogo"), "False");
  for (const std::string& panel : {kBlockPanel, kMainPanel})
    ASSERT_TRUE(programmed.count("Testi " + panel + " page 1.1 TstStato"))
        << panel << " has no page of type 1";
  ASSERT_NE(programmed.at("Utenti USER:11000 UtnCodPersonalizzatoDronik"),
            programmed.at("Utenti USER:11000 UtnCodPersonalizzato"));
  ASSERT_TRUE(Recover().Recovered()) << ui.Status;
  const std::map<std::string, std::string> recovered = HeldRows(held);
  std::vector<std::string> changed;
  for (const auto& [what, value] : programmed) {
    auto back = recovered.find(what);
    if (back == recovered.end() || back->second != value)
      changed.push_back(what + ": \"" + value + "\" -> " +
                        (back == recovered.end() ? "none" : "\"" + back->second + "\""));
  }
  for (const auto& [what, value] : recovered) {
    if (!programmed.count(what)) changed.push_back(what + ": none -> \"" + value + "\"");
  }
  EXPECT_EQ(changed, std::vector<std::string>{});
}

// Every device comes back with its class, its identifier, its fields and
// its place in the tree.
TEST_F(RecoveryRoundTrip, EveryFamilyComesBackWhereItStood) {
  const std::vector<Row> rows = {
      {"block controller",
       "Garvo",
       kGarvo,
       {"CfgUserFirst", "CfgUserLast", "CfgBlockFirst", "CfgBlockLast", "CfgSimbraBase",
        "CfgSimbraMasterCount"}},
      {"Zq master plate",
       "Simbra",
       kPlates[0],
       {"CfgAddr", "CfgLastSimbraAddr", "CfgBlockUserFirst", "CfgBlockUserCount", "CfgPlateType"}},
      {"Zq slave plate", "Simbra", kPlates[1], {"CfgAddr", "CfgLastSimbraAddr", "CfgPlateType"}},
      {"second Zq slave plate", "Simbra", kPlates[2], {"CfgAddr", "CfgLastSimbraAddr", "CfgPlateType"}},
      {"door panel of a block", "Velmar", kBlockPanel, {"CfgAddr"}},
      {"push-button controller", "Tobrin", kTobrin, {"CfgAddr"}},
      {"door panel of the main entrance", "Velmar", kMainPanel, {"CfgAddr"}},
      {"relay module", "Farsel", kFarsel, {}},
      {"porter switchboard", "Dronik", kDronik, {"CfgAddr"}},
      {"line router", "Tolma.S", kTolma, {"CfgLine1", "CfgLine2", "CfgPorter1"}},
      {"Lustra receiver", "Lustra", kLustra, kReceiverFields},
      {"Brovina receiver", "Brovina", kBrovina, kReceiverFields},
      {"Oldra receiver", "Oldra", kOldra, kReceiverFields},
      {"Pilder call module", "Pilder", kPilder, kCallModuleFields},
      {"Wendro call module", "Wendro", kWendro, kCallModuleFields},
      {"Brovel call module", "Brovel", kBrovel, kCallModuleFields},
      {"Zolmer call module", "Zolmer", kZolmer, kCallModuleFields},
      {"Ruskan call module", "Ruskan", kRuskan, kCallModuleFields},
      {"Feldra call module", "Feldra", kFeldra, kCallModuleFields},
      {"PABX interface",
       "Haskel",
       kHaskel,
       {"CfgPabxAddrA", "CfgPabxAddrB", "CfgPabxAddrAuxA", "CfgCallProgress"}},
      {"Marlo call module", "Marlo", kMarlo, {"CfgAddr"}},
      {"Brovo call module", "Brovo", kBrovo, {"CfgAddr"}},
      {"push-button interface", "Kemra.O", kKemra, {"CfgAddressKey01", "CfgAddressKey02", "CfgIntercomm01"}},
      {"Pendor receiver", "Pendor", kPendor, kReceiverFields},
      {"door-open module", "Gostel", kGostel, {"CfgAddr"}},
  };
  const std::map<std::string, Seen> original = Snapshot(rows);
  const std::multiset<std::string> users = Users();
  ASSERT_TRUE(ProgramAndRecover()) << ui.Status;
  const std::map<std::string, Seen> rebuilt = Snapshot(rows);
  // The users come back from the block controller's range and the plate's
  // user block, the PABX interface's user under it.
  EXPECT_EQ(Users(), users);
  EXPECT_EQ(users.size(), 7u);
  // The whole plant was read: no question, one closing box.
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{" Done "});
  Compare(rows, original, rebuilt);
}

// Over the existing plant, a recovery that cannot read the whole of what it
// finds leaves the plant as it was, and one box names each missing piece: a
// question, declined here, where the installer could go on with a part.
TEST_F(RecoveryRoundTrip, APlantReadInPartIsKeptAndEachMissingPieceNamed) {
  const std::string plant = PlantRows();
  const std::vector<sim::SimulatedDevice*> lonDevices = {&garvo,  &blockPanel, &mainPanel, &tobrin,
                                                         &farsel, &dronik,     &tolma};
  const std::string failed = "Plant recovering failed\n\n";
  const std::string kept = "\n\nThe plant was left as it was.";
  const std::string missing = "The recovery did not read the whole plant. Missing:\n- ";
  const std::string question = "\n\nReplace the plant by what was read? What is missing will be lost.";
  std::function<void(TWaitServicePinCore&, const std::string&)> onScanLabel;
  struct Case {
    const char* name;
    std::function<void(bool)> bus;  // true: set the case up; false: undo it
    std::string box;
  } cases[] = {
      {"scan not ended in time", [&](bool on) { adapter.EndsNodeScans = !on; },
       failed + "Nothing of the plant was read:\n- the scan of the bus: no end-of-scan answer in time" +
           kept},
      {"scan cancelled",
       [&](bool on) {
         onScanLabel = nullptr;
         if (on) {
           onScanLabel = [](TWaitServicePinCore& scan, const std::string& label) {
             if (label.find("devices") != std::string::npos && !scan.Cancelled) scan.BtnClick();
           };
         }
       },
       failed + "The scan of the bus was cancelled." + kept},
      {"no device on the bus",
       [&](bool on) {
         for (sim::SimulatedDevice* device : lonDevices) device->Silent = on;
       },
       failed + "No device answered the scan." + kept},
      {"unknown Zq kind first in the controller's table",
       [&](bool on) {
         garvo.ZqDevices.clear();
         if (on) garvo.ZqDevices.push_back(sim::ZqRecord(sim::NeuronIdBytes("5F00AB010001"), {0, 7}));
       },
       missing + "Zq device 5F00AB01 of block controller " + kGarvo + ": unknown kind 5F" + question},
      {"block controller silent in the middle of its table",
       [&](bool on) { garvo.RecordsBeforeSilence = on ? 5 : -1; },
       missing + "block controller " + kGarvo +
           ": no answer after record 5 of its Zq device table; its Zq devices from there on" + question},
      {"block controller deaf to the first request for its table",
       [&](bool on) { garvo.RecordsBeforeSilence = on ? 0 : -1; },
       missing + "block controller " + kGarvo +
           ": no answer to the request for its Zq device table; all its Zq devices" + question},
      {"door panel deaf to its read",
       [&](bool on) {
         // It still answers the scan; its messages are taken and never answered.
         if (on) {
           for (int code = 0; code < 256; ++code) blockPanel.SetHandler(code, {});
         }
       },
       missing + "device " + kBlockPanel +
           " (Velmar): no answer to its read; its settings and its place in the tree" + question},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.bus(true);
    harness.Prompter().QueueAnswer(mrNo);
    const recovery::TRecoverOutcome outcome = Recover({}, {}, onScanLabel);
    c.bus(false);
    EXPECT_FALSE(outcome.Recovered());
    EXPECT_EQ(PlantRows(), plant);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{c.box});
  }
}

// Agreed to go on without what did not come, the recovery keeps what was
// read and stores nothing unread as read: the Zq devices the block
// controller handed over before it fell silent, and the door panel that did
// not answer its read among the collected devices, without a place.
TEST_F(RecoveryRoundTrip, YesKeepsWhatWasReadAndNothingUnreadAsRead) {
  commands.ProgramPlant();
  ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  garvo.RecordsBeforeSilence = 5;
  for (int code = 0; code < 256; ++code) blockPanel.SetHandler(code, {});
  harness.Prompter().SetDefaultAnswer(mrYes);
  const recovery::TRecoverOutcome outcome = Recover();
  ASSERT_TRUE(outcome.Recovered()) << ui.Status;
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(
      boxes[0].find("- block controller " + kGarvo + ": no answer after record 5 of its Zq device table"),
      std::string::npos)
      << boxes[0];
  EXPECT_NE(boxes[1].find("These devices did not answer their read and stay among the collected devices, "
                          "without a place:\n- " +
                          kBlockPanel + " (Velmar)"),
            std::string::npos)
      << boxes[1];
  EXPECT_EQ(
      harness.Scalar("SELECT DspStato || ifnull(DspCodice, '-') FROM Dispositivi WHERE DspNeuronId = :id",
                     {kBlockPanel}),
      "#-");
  TTreeNodes& tree = editor.Tree();
  for (int i = 0; i < tree.Count(); ++i) {
    auto* data = static_cast<TTreeNodeDeviceData*>(tree.Item(i)->Data());
    EXPECT_FALSE(data && data->PhysicalId == kBlockPanel) << "the unread panel is in the tree";
  }
  // The first five records of the table: the three plates and two receivers.
  EXPECT_EQ(harness.Scalar("SELECT group_concat(DspNeuronId) FROM (SELECT DspNeuronId FROM Dispositivi WHERE "
                           "length(DspNeuronId) = 8 ORDER BY DspNeuronId)"),
            "40000001,42000001,C0000001,C0000002,C0000003");
}

// Cancel pressed while a door panel is being read ends the recovery there:
// the read under way stops waiting for the panel's late answer, no device
// gets a further message, and the plant stays as it was.
TEST_F(RecoveryRoundTrip, CancelDuringTheDeviceReadsStopsTheBusAndKeepsThePlant) {
  commands.ProgramPlant();
  ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
  const std::string plant = PlantRows();
  const std::vector<sim::SimulatedDevice*> devices = {
      &garvo,     &blockPanel, &mainPanel, &tobrin, &farsel, &dronik, &tolma,  &plates[0], &plates[1],
      &plates[2], &lustra,     &brovina,   &oldra,  &pendor, &pilder, &wendro, &brovel,    &zolmer,
      &ruskan,    &feldra,     &haskel,    &marlo,  &brovo,  &gostel, &kemra};
  auto received = [&] {
    std::size_t n = 0;
    for (const sim::SimulatedDevice* device : devices) n += device->Received.size();
    return n;
  };
  // The panel answers, but late: the installer has pressed Cancel by then.
  blockPanel.ReplyDelay = Millis(2000);
  constexpr std::uint8_t kDescriptionRequest = 0x80;  // the first request of a panel's read
  const std::size_t panelBefore = blockPanel.Received.size();
  std::size_t atCancel = 0;
  adapter.OnRequest = [&](const sim::SimulatedAdapter::Request&) {
    if (scanning && !scanning->Cancelled && blockPanel.Received.size() > panelBefore &&
        blockPanel.Received.back().at(0) == kDescriptionRequest) {
      scanning->BtnClick();
      atCancel = received();
    }
  };
  const recovery::TRecoverOutcome outcome = Recover();
  adapter.OnRequest = nullptr;
  EXPECT_FALSE(outcome.Recovered());
  ASSERT_NE(atCancel, 0u);
  EXPECT_EQ(received(), atCancel);
  EXPECT_EQ(PlantRows(), plant);
  EXPECT_EQ(TakeBoxes(),
            std::vector<std::string>{
                "Plant recovering failed\n\nStopped by the user\n\nThe plant was left as it was."});
}

// With "read-plant-only" the program ends after the scan; a scan that did
// not end whole (no end-of-scan answer in time, or cancelled) leaves the
// plant as it was.
TEST_F(RecoveryRoundTrip, ReadPlantOnlyKeepsThePlantWhenTheScanDidNotEndWhole) {
  const std::string plant = PlantRows();
  SetCommandLine(std::vector<std::string>{"--read-plant-only"});
  const std::string failed = "Plant recovering failed\n\n";
  const std::string kept = "\n\nThe plant was left as it was.";
  auto cancelAtFirstCount = [](TWaitServicePinCore& scan, const std::string& label) {
    if (label.find("devices") != std::string::npos && !scan.Cancelled) scan.BtnClick();
  };
  const struct {
    const char* name;
    bool endsScans;
    std::function<void(TWaitServicePinCore&, const std::string&)> onScanLabel;
    std::string box;
  } cases[] = {
      {"timed out", false, nullptr,
       failed + "Nothing of the plant was read:\n- the scan of the bus: no end-of-scan answer in time" +
           kept},
      {"cancelled", true, cancelAtFirstCount, failed + "The scan of the bus was cancelled." + kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    adapter.EndsNodeScans = c.endsScans;
    const recovery::TRecoverOutcome outcome = Recover({}, {}, c.onScanLabel);
    EXPECT_EQ(outcome.End, recovery::TRecoverOutcome::TEnd::ProgramEnds);
    EXPECT_FALSE(outcome.Keep);
    EXPECT_EQ(PlantRows(), plant);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{c.box});
  }
  adapter.EndsNodeScans = true;
  SetCommandLine(std::vector<std::string>{});
}

}  // namespace

namespace {

// A core of a Vusk plant on loopback, as the gateway tests make it.
using gateway_test::Core;

const std::string kCorePanels[2] = {"0A1B2C3D0101", "0A1B2C3D0102"};

class VuskRecoveryRoundTrip : public RoundTrip {
 protected:
  VuskRecoveryRoundTrip() : RoundTrip(Options("Vusk")) {}

  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    engine::State() = engine::TEngineState();
    harness.Prompter().SetDefaultAnswer(mrYes);
    WriteIniString("Interface", "SERIAL");
    WriteIniString("AutoSaveProject", "");
    WriteIniString("PreProgramDelay", "0");
    SetBroadcastAddress("127.255.255.255");
    const int discoveryPort = 20000 + static_cast<int>(::getpid() % 20000);
    WriteIniString("BroadcastPort", std::to_string(discoveryPort));
    WriteIniString("DiscoveryTimeout", "1");
    cores[0] = std::make_unique<Core>("127.0.0.2", "00:0c:29:aa:bb:01", kCorePanels[0], discoveryPort);
    cores[1] = std::make_unique<Core>("127.0.0.3", "00:0c:29:aa:bb:02", kCorePanels[1], discoveryPort);
    // Both cores share one port number on their own addresses.
    sim::FtpServer& first =
        cores[0]->gateway.StartFileTransfer(GatewayAccountUser(), GatewayAccountPassword(), 0);
    ASSERT_NE(first.Port(), 0);
    ASSERT_NE(cores[1]
                  ->gateway.StartFileTransfer(GatewayAccountUser(), GatewayAccountPassword(), first.Port())
                  .Port(),
              0);
    GatewayPorts().FileTransfer = first.Port();
    GatewayPorts().Bus = static_cast<std::uint16_t>(first.Port() + 1);
    for (auto& core : cores) {
      ASSERT_TRUE(core->gateway.StartBus(GatewayPorts().Bus, core->adapter.PortPath()));
      // What the core holds of its own network set-up.
      core->gateway.FileTransfer()->PutFile(
          "configuration/setup_ip.xml", "<NorvikCONFIG><NETWORK><INTERNAL><IP macaddress=\"" +
                                            core->gateway.Mac() + "\"/></INTERNAL><EXTERNAL><IP address=\"" +
                                            core->gateway.Ip() +
                                            "\" netmask=\"255.0.0.0\"/></EXTERNAL></NETWORK></NorvikCONFIG>");
    }
    gateway.Install(form);
    link.Gateway = &gateway;
    // The cores' channels are polled on virtual time: bytes on their way
    // need a short grace at each poll.
    quiet = std::make_unique<QuietBus>(
        gui, form, std::vector<sim::SimulatedAdapter*>{&cores[0]->adapter, &cores[1]->adapter},
        QuietBus::TLine::Gateway);
    StartForm();
    Build();
  }
  void TearDown() override {
    RoundTrip::TearDown();
    quiet.reset();  // before the cores' adapters go
    SetBroadcastAddress("255.255.255.255");
    GatewayPorts() = TGatewayPorts();
  }

  // Plant > Main > a gateway per core > plate group > the core's door panel.
  void Build() {
    TMainInterface& main = harness.Main();
    TTreeNode* plant = Drop("PLANT", nullptr);
    ASSERT_NE(plant, nullptr);
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3, ImpDiscover = 0");
    TTreeNode* entrance = Drop("MAIN", plant);
    for (int i = 0; i < 2; ++i) {
      TTreeNode* gatewayNode = Drop("Norvik", entrance);
      ASSERT_NE(gatewayNode, nullptr);
      ASSERT_TRUE(main.SetData(gatewayNode, "MAC Address", cores[i]->gateway.Mac()));
      ASSERT_TRUE(main.SetData(gatewayNode, "External IP", cores[i]->gateway.Ip()));
      panels[i] = Drop("Velmar", Drop("PLATEVyr", gatewayNode), kCorePanels[i]);
      ASSERT_NE(panels[i], nullptr);
    }
    editor.RecomputePlant();
    editor.SavePlant();
    harness.Prompter().ClearRecord();
  }

  // Each gateway as a tree shows it: where it stands, its MAC and address.
  std::multiset<std::string> Gateways() {
    std::multiset<std::string> gateways;
    TTreeNodes& tree = editor.Tree();
    for (int i = 0; i < tree.Count(); ++i) {
      TTreeNode* node = tree.Item(i);
      auto* data = static_cast<TTreeNodeDeviceData*>(node->Data());
      if (!data || data->ProgramId != "Norvik") continue;
      // The core's own set-up writes its MAC as it holds it; case aside, the same.
      std::string mac = harness.Main().GetData(node, "MAC Address");
      for (char& c : mac) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      gateways.insert(Place(node->Parent()) + " " + mac + " " + harness.Main().GetData(node, "External IP"));
    }
    return gateways;
  }

  // The recover command over the gateway link, the second core gone and the
  // question that names it answered `answer`.
  recovery::TRecoverOutcome RecoverWithoutTheSecondCore(int answer) {
    quiet->Forget(cores[1]->adapter);
    cores[1].reset();
    harness.Prompter().SetDefaultAnswer(answer);
    std::unique_ptr<TRecoveryGateways> gateways;
    const recovery::TRecoverOutcome outcome = Recover(
        [this, &gateways](recovery::TFormRecoveryLink& recoveryLink) {
          gateways = WireRecoveryGateways(recoveryLink, &gateway, form);
        },
        [&gateways] { return gateways.get(); });
    gateways.reset();
    return outcome;
  }

  std::array<std::unique_ptr<Core>, 2> cores;
  TGatewayLink gateway{harness.Host(), kPlantDatabaseName};
  TTreeNode* panels[2] = {nullptr, nullptr};
};

// Each core's panel is programmed through its gateway; the recovery walks
// the plant core by core through the gateways and gives every panel and
// every gateway back: the gateways under the plant with the set-up their
// cores hold, the panels under the main entrance, as the placement rules
// put devices that no block controller serves.
TEST_F(VuskRecoveryRoundTrip, EveryCoreAndItsPanelComeBack) {
  for (TTreeNode* panel : panels) {
    editor.Tree().Select(panel);
    ASSERT_TRUE(commands.ProgramDevice()) << harness.Shell().GetStatusText();
  }
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{" Done ", " Done "}));
  int panelNodes[2];
  for (int i = 0; i < 2; ++i) panelNodes[i] = static_cast<TTreeNodeDeviceData*>(panels[i]->Data())->Node;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(cores[i]->panel.Node, panelNodes[i]) << i;
  const std::vector<Row> rows = {
      {"door panel behind the first core", "Velmar", kCorePanels[0], {"CfgAddr"}, "PLANT/MAIN/PLATEVyr"},
      {"door panel behind the second core", "Velmar", kCorePanels[1], {"CfgAddr"}, "PLANT/MAIN/PLATEVyr"},
  };
  const std::map<std::string, Seen> original = Snapshot(rows);
  EXPECT_EQ(Gateways(), (std::multiset<std::string>{"PLANT/MAIN 00:0C:29:AA:BB:01 127.0.0.2",
                                                    "PLANT/MAIN 00:0C:29:AA:BB:02 127.0.0.3"}));
  // The recover command's gateway wiring: the core list (taken before the
  // plant's rows go), the connection to each core, each core's set-up.
  std::unique_ptr<TRecoveryGateways> gateways;
  const bool ok = Recover(
                      [this, &gateways](recovery::TFormRecoveryLink& recoveryLink) {
                        gateways = WireRecoveryGateways(recoveryLink, &gateway, form);
                      },
                      [&gateways] { return gateways.get(); })
                      .Recovered();
  gateways.reset();
  ASSERT_TRUE(ok) << ui.Status;
  Compare(rows, original, Snapshot(rows));
  EXPECT_EQ(Gateways(), (std::multiset<std::string>{"PLANT 00:0C:29:AA:BB:01 127.0.0.2",
                                                    "PLANT 00:0C:29:AA:BB:02 127.0.0.3"}));
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{" Done "});
}

// A core that cannot be reached keeps the plant as it was: the one
// question names the core and why its connection failed, and is declined.
TEST_F(VuskRecoveryRoundTrip, AnUnreachableCoreKeepsThePlant) {
  const std::string plant = PlantRows();
  const recovery::TRecoverOutcome outcome = RecoverWithoutTheSecondCore(mrNo);
  EXPECT_FALSE(outcome.Recovered());
  EXPECT_EQ(PlantRows(), plant);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string& question = boxes.back();
  EXPECT_EQ(question.rfind("The recovery did not read the whole plant. Missing:\n- core ", 0), 0u)
      << question;
  EXPECT_NE(question.find(": no connection; its gateway and the devices behind it\n\n"), std::string::npos)
      << question;
  EXPECT_NE(question.find("Cannot connect remote plant.\nCheck cables and communication parameters.\n\nThe "
                          "file-transfer login to the gateway at "),
            std::string::npos)
      << question;
  EXPECT_NE(question.find("\n\nReplace the plant by what was read?"), std::string::npos) << question;
}

// Agreed to go on without a core that cannot be reached, the recovery keeps
// the other core's gateway with the set-up its core holds, and leaves no
// gateway node behind without its data row: the lost core's MAC and address
// do not come back empty.
TEST_F(VuskRecoveryRoundTrip, AnUnreachableCoreLeftOutByYesLeavesNoEmptyGateway) {
  const recovery::TRecoverOutcome outcome = RecoverWithoutTheSecondCore(mrYes);
  ASSERT_TRUE(outcome.Recovered()) << ui.Status;
  EXPECT_EQ(Gateways(), (std::multiset<std::string>{"PLANT 00:0C:29:AA:BB:01 127.0.0.2"}));
  EXPECT_EQ(
      harness.Scalar("SELECT count(*) FROM Dispositivi d WHERE d.DspProgramId = 'Norvik' AND NOT EXISTS "
                     "(SELECT 1 FROM Norvik n WHERE n.ImpCodice = d.ImpCodice AND n.DspNeuronId = "
                     "d.DspNeuronId)"),
      "0");
}

}  // namespace
