// The structure recovery's round trip on the simulated bus: a plant of every
// device family is built in the editor, programmed onto simulated devices
// through the real connection form and engine, its records deleted, and
// recovered through the real recover command (the node scan of the
// service-pin core in scan mode, the plug-ins' read-back, the block
// controllers' Zq tables, the rebuild). The rebuilt tree is then compared
// with the original, one row per device family. All of it on virtual time.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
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
#include "SimulatedAdapter.h"
#include "TobrinDevice.h"
#include "TolmaDevice.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/editor/wizards/BuildingWizards.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/identify/WaitServicePin.h"
#include "corvida/sync/recovery/FormRecoveryLink.h"
#include "corvida/sync/recovery/PlantRecovery.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/PlantProgramming/FormLinks.h"
#include "tests/support/host/HostHarness.h"

namespace {

using Millis = GuiThreadServices::Millis;

// Every delivered device type, served by the delivered plug-ins.
THostHarnessOptions Options() {
  THostHarnessOptions options;
  options.KeepDeliveredTypes = true;
  options.Types = {};
  options.Sql = {};
  return options;
}

// The wizards' dialog: the counts a test sets, no derived devices.
class WizardAnswers : public TWizardDialog {
 public:
  int Copies = 1;
  int Calls = 1;
  int Entries = 1;
  bool ExecuteGarvo(const std::string&, int& copies, int& derived, TTreeNode*, const std::string&,
                    std::string& callDescription, std::string& callCode, int& calls, const std::string&,
                    std::string& blockDescription) override {
    copies = Copies;
    calls = Calls;
    derived = -1;
    callDescription = "Flat";
    callCode = "7";
    blockDescription = "Block ";
    return true;
  }
  bool ExecuteZq(const std::string&, int& copies, int& derived, TTreeNode*, const std::string&, int& entries,
                 const std::string&, int& calls, const std::string&) override {
    copies = Copies;
    entries = Entries;
    calls = Calls;
    derived = -1;
    return true;
  }
};

// The device commands' dialogs: every confirmation taken.
class CommandsUi : public TDeviceCommandsUi {
 public:
  bool ConfirmProgramming(TProgrammingOptions& options) override {
    options = TProgrammingOptions{};
    return true;
  }
  bool WaitServicePin(TServicePinAnswer&) override { return false; }
};

// The scan's window: nothing to show.
class NoScanView : public TWaitServicePinView {
 public:
  void ShowLabelText(const std::string&) override {}
  void ShowModeless() override {}
  void EndModalWait(bool) override {}
  void TurnButtonIntoOk() override {}
  void StartAnimation() override {}
  void StopAnimation() override {}
};

// The plant editor as the recovery's working tree, as the editor window
// gives it: the flat tree of physical devices, and a device read through its
// plug-in with the device's messages routed to its node.
class EditorRecoveryTree : public recovery::TRecoveryTree {
 public:
  EditorRecoveryTree(TPlantEditor& editor, TFrmSincronizzazione& form) : editor_(editor), form_(form) {}
  std::vector<TTreeNode*> LoadPhysicalDevices(int plantCode) override {
    editor_.LoadPhysicalDevices(plantCode);
    std::vector<TTreeNode*> nodes;
    TTreeNode* root = editor_.Tree().GetFirstNode();
    for (TTreeNode* n = root ? root->GetFirstChild() : nullptr; n != nullptr; n = n->GetNextSibling())
      nodes.push_back(n);
    return nodes;
  }
  bool ReadDevice(TTreeNode* node) override {
    static_cast<TTreeNodeDeviceData*>(node->Data())->State = "M";
    const bool scanning = form_.ServicePinMode;
    form_.ServicePinMode = false;
    DeviceCommandState().ProgrammingNode = node;
    const bool ok = editor_.Host().PostEventExtended(nullptr, evReadDevice, nullptr, node, 0) != 0;
    DeviceCommandState().ProgrammingNode = nullptr;
    form_.ServicePinMode = scanning;
    return ok;
  }

 private:
  TPlantEditor& editor_;
  TFrmSincronizzazione& form_;
};

// The window around the recovery: the status text kept.
class StatusUi : public recovery::TRecoveryUi {
 public:
  void SetStatusText(const std::string& text) override { Status = text; }
  void AppendStatusText(const std::string& text) override { Status += text; }
  bool KeepGoing() override { return true; }
  int AskUserCount(int count) override { return count; }
  std::string Status;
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

// The rebuilt place of a device the recovery cannot give back.
const char kLost[] = "(not recovered)";

const std::string kGarvo = "0A1B2C3D0001";
const std::string kBlockPanel = "0A1B2C3D0011";
const std::string kMainPanel = "0A1B2C3D0012";
const std::string kTobrin = "0A1B2C3D0021";
const std::string kFarsel = "0A1B2C3D0031";
const std::string kDronik = "0A1B2C3D0041";
// Zq devices: on the simulated bus every device has a 12-digit identifier;
// a block controller's table names a Zq device by its first 4 bytes.
const std::string kPlates[3] = {"C00000010001", "C00000020001", "C00000030001"};
const std::string kLustra = "420000010001";
const std::string kBrovina = "400000010001";
const std::string kOldra = "410000010001";
const std::string kPendor = "450000010001";
const std::string kPilder = "610000010001";
const std::string kWendro = "650000010001";
const std::string kBrovel = "600000010001";
const std::string kZolmer = "630000010001";
const std::string kRuskan = "640000010001";
const std::string kFeldra = "620000010001";
const std::string kHaskel = "900000010001";
const std::string kMarlo = "800000010001";
const std::string kBrovo = "000000010001";
const std::string kGostel = "810000010001";
const std::string kKemra = "A00000010001";
const std::string kTolma = "0A1B2C3D0051";

class RecoveryRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    engine::State() = engine::TEngineState();
    harness.Prompter().SetDefaultAnswer(mrYes);
    WriteIniString("Interface", "SERIAL");
    WriteIniString("DataChannelConfiguration", adapter.ChannelConfiguration());
    WriteIniString("AutoSaveProject", "");
    WriteIniString("PreProgramDelay", "0");
    for (sim::SimulatedDevice* device : std::vector<sim::SimulatedDevice*>{
             &garvo, &blockPanel, &mainPanel, &tobrin, &farsel, &dronik, &tolma})
      adapter.AddDevice(*device);
    // The Zq devices behind the controller; the two kinds its table reader
    // does not know come first, and the devices after them still count.
    for (sim::SimulatedDevice* device : std::vector<sim::SimulatedDevice*>{
             &pendor, &gostel, &plates[0], &plates[1], &plates[2], &lustra, &brovina, &oldra, &pilder, &wendro,
             &brovel, &zolmer, &ruskan, &feldra, &haskel, &marlo, &brovo, &kemra}) {
      adapter.AddDevice(*device);
      garvo.Served.push_back(device);
    }
    form.FormCreate();
    form.InstallBusEngine(harness.Host());
    form.PlantEditorUpdateArrived = [this](const std::string& hex) { commands.OnUpdateArrived(hex); };
    module.TblDispositivi.Open();
    harness.Prompter().ClearRecord();
    Build();
  }
  void TearDown() override {
    form.RemoveBusEngine();
    engine::SetEngineLink(&form);
    DeviceCommandState() = TDeviceCommandState{};
  }

  void Wizard(const std::string& classId, TTreeNode* target, const char* name) {
    TDragAndDropState& state = harness.Shell().DragAndDrop;
    state.Kind = ddkInsert;
    state.Target = target;
    state.ProgramId = classId;
    state.Description = classId;
    state.PhysicalId.clear();
    state.Interface = harness.Registry().Find(classId)->Interface;
    TWizard wizard(harness.Host(), wizardAnswers);
    ASSERT_EQ(wizard.Play(name, &state), 1);
  }
  TTreeNode* Drop(const std::string& classId, TTreeNode* parent, const std::string& id = "") {
    TTreeNode* node = harness.Drop(classId, parent, classId, id.empty() ? nullptr : &id);
    EXPECT_NE(node, nullptr) << classId;
    if (node && !id.empty() && static_cast<TTreeNodeDeviceData*>(node->Data())->PhysicalId != id)
      EXPECT_TRUE(harness.Main().SetData(node, kMetaPhysicalId, id)) << classId;
    return node;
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
    for (const auto& [classId, id] : {std::pair{"Lustra", kLustra}, {"Brovina", kBrovina}, {"Oldra", kOldra},
                                       {"Pendor", kPendor}})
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
    Drop("Velmar", Drop("PLATEVyr", entrance), kMainPanel);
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
      if (data && data->ProgramId == "USER") label += ":" + harness.Main().GetData(node, kMetaAddressVyr);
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

  // Programs the plant, then runs the recover command over the form: the
  // plant's records go, the bus gives them back.
  bool ProgramAndRecover() {
    commands.ProgramPlant();
    std::vector<std::string> boxes;
    for (const auto& box : harness.Prompter().Boxes()) boxes.push_back(box.text);
    EXPECT_EQ(boxes, std::vector<std::string>{"Download completed"}) << commands.FailureText();
    harness.Prompter().ClearRecord();
    const int plant = harness.Shell().PlantCode();
    editor.ClearTree();
    NoScanView view;
    TWaitServicePinCore scan(form, view);
    scan.Mode = TWaitServicePinCore::kModeScan;
    recovery::TFormRecoveryLink recoveryLink(form, scan);
    EditorRecoveryTree tree(editor, form);
    gui.SetRealGrace(Millis(250));
    engine::SetEngineLink(&link.engine);
    const bool ok = recovery::RunRecoverCommand(harness.Host(), recoveryLink, tree, ui);
    engine::SetEngineLink(&form);
    gui.SetRealGrace(Millis(0));
    scan.Detach();
    editor.ClearTree();
    editor.LoadPlant(plant);
    return ok;
  }

  THostHarness harness{Options()};
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  sim::SimulatedAdapter adapter;
  sim::GarvoDevice garvo{kGarvo, "GARVO001"};
  sim::DoorPanelDevice blockPanel{kBlockPanel, "VELMAR01"};
  sim::DoorPanelDevice mainPanel{kMainPanel, "VELMAR01"};
  sim::TobrinDevice tobrin{kTobrin, "TOBRIN01"};
  sim::FarselDevice farsel{kFarsel, "FARSEL01"};
  sim::DronikDevice dronik{kDronik, "DRONIK01"};
  sim::SimbraDevice plates[3] = {{kPlates[0], "SIMBRA01"}, {kPlates[1], "SIMBRA01"}, {kPlates[2], "SIMBRA01"}};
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
  TFrmSincronizzazione form{harness.Shell(), kPlantDatabaseName};
  TDatMdlPlant module{[this] { return harness.Shell().PlantCode(); }};
  TPlantEditorUi editorUi;
  TPlantEditor editor{harness.Host(), module, editorUi};
  form_links::FormCommandsLink link{form, gui};
  CommandsUi commandsUi;
  TDeviceCommands commands{editor, link, commandsUi};
  WizardAnswers wizardAnswers;
  StatusUi ui;
  TTreeNode* kemraNode = nullptr;
};

const std::vector<std::string> kReceiverFields = {"CfgAddr1", "CfgAddr2", "CfgAddr3", "CfgIntercommIndex",
                                                  "CfgCallProgress"};
const std::vector<std::string> kCallModuleFields = {"CfgAddr1", "CfgAddr2", "CfgAddr3", "CfgCallProgress"};

// Every device comes back with its class, its identifier, its fields and
// its place in the tree.
TEST_F(RecoveryRoundTrip, EveryFamilyComesBackWhereItStood) {
  const std::vector<Row> rows = {
      {"block controller", "Garvo", kGarvo,
       {"CfgUserFirst", "CfgUserLast", "CfgBlockFirst", "CfgBlockLast", "CfgSimbraBase", "CfgSimbraMasterCount"}},
      {"Zq master plate", "Simbra", kPlates[0],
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
      {"PABX interface", "Haskel", kHaskel, {"CfgPabxAddrA", "CfgPabxAddrB", "CfgPabxAddrAuxA", "CfgCallProgress"}},
      {"Marlo call module", "Marlo", kMarlo, {"CfgAddr"}},
      {"Brovo call module", "Brovo", kBrovo, {"CfgAddr"}},
      {"push-button interface", "Kemra.O", kKemra, {"CfgAddressKey01", "CfgAddressKey02", "CfgIntercomm01"}},
      // Kinds that a block controller's table reader does not know.
      {"Pendor receiver", "Pendor", kPendor, {}, kLost},
      {"door-open module", "Gostel", kGostel, {}, kLost},
  };
  const std::map<std::string, Seen> original = Snapshot(rows);
  const std::multiset<std::string> users = Users();
  ASSERT_TRUE(ProgramAndRecover()) << ui.Status;
  const std::map<std::string, Seen> rebuilt = Snapshot(rows);
  // The users come back from the block controller's range and the plate's
  // user block, the PABX interface's user under it.
  EXPECT_EQ(Users(), users);
  EXPECT_EQ(users.size(), 7u);
  // The records the controller's table reader does not know are named at
  // the end; the controller itself was read.
  std::vector<std::string> boxes;
  for (const auto& box : harness.Prompter().Boxes()) boxes.push_back(box.text);
  EXPECT_EQ(boxes, std::vector<std::string>{"These devices could not be read:\n45000001\n81000001"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Family);
    if (!original.count(row.Id)) {
      ADD_FAILURE() << row.Id << " not built";
      continue;
    }
    if (row.RebuiltPlace == kLost) {
      EXPECT_FALSE(rebuilt.count(row.RecoveredId()));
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

}  // namespace
