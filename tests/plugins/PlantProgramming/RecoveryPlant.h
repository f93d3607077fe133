// The structure recovery's round-trip rig: a plant of every device family
// built in the editor over the delivered types, simulated devices behind the
// simulated adapter for every one of them, the real connection form, engine
// and device commands, and the recover command run over them as the editor
// runs it, on virtual time. The round-trip tests and the recovery sweep
// share it. Header only.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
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
#include "corvida/plant/ProjectArchive.h"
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

namespace recovery_plant {

using Millis = GuiThreadServices::Millis;
using recovery_rig::EditorRecoveryTree;
using recovery_rig::NoScanView;
using recovery_rig::StatusUi;

// Every delivered device type, served by the delivered plug-ins, in a plant
// of `kind`.
inline THostHarnessOptions Options(const std::string& kind = "Vyr") {
  THostHarnessOptions options;
  options.KeepDeliveredTypes = true;
  options.Types = {};
  options.Sql = {};
  options.PlantKind = kind;
  return options;
}

// The device commands' dialogs: every confirmation taken; a download of the
// whole plant when `Full`.
class CommandsUi : public TDeviceCommandsUi {
 public:
  bool ConfirmProgramming(TProgrammingOptions& options) override {
    options = TProgrammingOptions{};
    options.ForceFullReprogramming = Full;
    return true;
  }
  bool Full = false;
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
inline std::string BusId(const std::string& classId, const std::string& id) {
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
  std::string RebuiltPlace{};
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
// Whether `question` names call address `address`: as "user N", or within
// "users A-B, C, ..." (runs and single addresses).
inline bool NamesUser(const std::string& question, int address) {
  for (std::size_t at = question.find("user"); at != std::string::npos; at = question.find("user", at + 1)) {
    std::size_t p = at + 4;
    if (p < question.size() && question[p] == 's') ++p;
    while (p < question.size() && question[p] == ' ') {
      ++p;
      std::size_t end = p;
      while (end < question.size() && std::isdigit(static_cast<unsigned char>(question[end]))) ++end;
      if (end == p) break;
      const int first = std::stoi(question.substr(p, end - p));
      int last = first;
      if (end < question.size() && question[end] == '-') {
        std::size_t to = end + 1;
        while (to < question.size() && std::isdigit(static_cast<unsigned char>(question[to]))) ++to;
        if (to > end + 1) last = std::stoi(question.substr(end + 1, to - end - 1));
        end = to;
      }
      if (address >= first && address <= last) return true;
      p = end;
      if (p + 1 < question.size() && question[p] == ',' && question[p + 1] == ' ') {
        ++p;  // the blank is skipped at the top
        continue;
      }
      break;
    }
  }
  return false;
}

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
    if (node && !id.empty() && static_cast<TTreeNodeDeviceData*>(node->Data())->PhysicalId != id) {
      EXPECT_TRUE(harness.Main().SetData(node, kMetaPhysicalId, id)) << classId;
    }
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

  // Where every device (by the identifier the bus gives back) and every user
  // (by its address) stands in the editor's tree.
  std::map<std::string, std::string> Places() {
    std::map<std::string, std::string> found;
    TTreeNodes& tree = editor.Tree();
    for (int i = 0; i < tree.Count(); ++i) {
      TTreeNode* node = tree.Item(i);
      auto* data = static_cast<TTreeNodeDeviceData*>(node->Data());
      if (data == nullptr) continue;
      if (data->ProgramId == "USER") {
        found["USER:" + harness.Main().GetData(node, kMetaAddressVyr)] = Place(node->Parent());
      } else if (data->PhysicalId.find('$') == std::string::npos) {
        found[BusId(data->ProgramId, data->PhysicalId)] = Place(node->Parent());
      }
    }
    return found;
  }

  // Whether the question names the device or user `key`.
  static bool Named(const std::string& question, const std::string& key) {
    if (key.rfind("USER:", 0) == 0) {
      const std::string address = key.substr(5);
      return !address.empty() && address.find_first_not_of("0123456789") == std::string::npos &&
             NamesUser(question, std::stoi(address));
    }
    return question.find(key) != std::string::npos;
  }

  // What changed between a plant's held rows and places before and after a
  // recovery without `question` naming it: a row of a device or user that
  // differs or is gone, one that was made up, a device or user that moved,
  // went or came from nowhere. Empty when the question names all of it.
  static std::set<std::string> Unnamed(const std::string& question,
                                       const std::map<std::string, std::string>& held,
                                       const std::map<std::string, std::string>& afterHeld,
                                       const std::map<std::string, std::string>& places,
                                       const std::map<std::string, std::string>& afterPlaces) {
    std::set<std::string> unnamed;
    for (const auto& [what, value] : held) {
      auto now = afterHeld.find(what);
      if (now != afterHeld.end() && now->second == value) continue;
      const std::size_t from = what.find(' ') + 1;
      const std::string key = what.substr(from, what.find(' ', from) - from);
      if (!Named(question, key))
        unnamed.insert(what + ": \"" + value + "\" -> " +
                       (now == afterHeld.end() ? "none" : "\"" + now->second + "\""));
    }
    for (const auto& [what, value] : afterHeld) {
      const std::size_t from = what.find(' ') + 1;
      if (!held.count(what) && !Named(question, what.substr(from, what.find(' ', from) - from)))
        unnamed.insert(what + ": none -> \"" + value + "\" (made up)");
    }
    for (const auto& [key, place] : places) {
      auto now = afterPlaces.find(key);
      if (now != afterPlaces.end() && now->second == place) continue;
      if (!Named(question, key))
        unnamed.insert(key + " at " + place + " -> " + (now == afterPlaces.end() ? "gone" : now->second));
    }
    for (const auto& [key, place] : afterPlaces) {
      if (!places.count(key) && !Named(question, key)) unnamed.insert(key + " at " + place + " (made up)");
    }
    return unnamed;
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

  // The node of `id` in the editor's tree; null when none.
  TTreeNode* NodeOf(const std::string& id) {
    for (int i = 0; i < editor.Tree().Count(); ++i) {
      auto* data = static_cast<TTreeNodeDeviceData*>(editor.Tree().Item(i)->Data());
      if (data && data->PhysicalId == id) return editor.Tree().Item(i);
    }
    return nullptr;
  }

  // The first flats of the users' group `users` named `names` on their
  // first line and labelled `labels`, one each.
  void NameFlats(TTreeNode* users, const std::vector<std::string>& names,
                 const std::vector<std::string>& labels) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      TTreeNode* flat = users->Item(static_cast<int>(i));
      ASSERT_TRUE(harness.Main().SetData(flat, "User name E.P. display row 1", names[i])) << i;
      flat->SetText(labels[i]);
    }
  }

  // Flat `index` of the users' group `users` removed and a new flat labelled
  // `label` put at its place, the plant recomputed, as the editor does it;
  // the new flat's node.
  TTreeNode* ReplaceFlat(TTreeNode* users, int index, const std::string& label) {
    editor.Tree().Select(users->Item(index));
    editor.Remove();
    TTreeNode* added = Drop("USER", users);
    if (added == nullptr) return nullptr;
    added->SetText(label);
    EXPECT_TRUE(editor.Tree().MoveTo(added, users->Item(index), TNodeAttachMode::Insert));
    editor.RecomputePlant();
    return added;
  }

  // Every table of the database, every row, and the plant notes.
  std::string Dump() {
    std::string text;
    TDatabase* database = FindSession("")->FindDatabase(kPlantDatabaseName);
    for (const std::string& table : database->GetTableNames()) {
      TQuery rows("SELECT * FROM " + table + " ORDER BY rowid", kPlantDatabaseName);
      rows.Open();
      for (; !rows.Eof(); rows.Next()) {
        text += table;
        for (int i = 0; i < rows.FieldCount(); ++i) text += "|" + rows.Fields(i).AsString();
        text += "\n";
      }
    }
    std::ifstream file(PlantNotesFileName(database->Folder(), harness.Shell().PlantCode()), std::ios::binary);
    if (file) text += "notes:" + std::string(std::istreambuf_iterator<char>(file), {});
    return text;
  }

  // Each flat of the plant by the names its first line holds: its label,
  // its "typed by hand" mark and its call code, as "label|mark|code".
  std::map<std::string, std::string> Flats() {
    TQuery rows(
        "SELECT u.UtnNomeLinea1 AS n, d.DspDescrizione AS l, ifnull(u.UtnChgPersonalizzato, '-') AS m, "
        "u.UtnCodPersonalizzato AS c FROM Utenti u JOIN Dispositivi d ON d.ImpCodice = u.ImpCodice AND "
        "d.DspNeuronId = u.DspNeuronId WHERE u.ImpCodice = :plant AND d.DspStato <> 'C' AND "
        "u.UtnIndirizzoVyr > 0",
        kPlantDatabaseName);
    rows.ParamByName("plant").SetAsInteger(harness.Shell().PlantCode());
    rows.Open();
    std::map<std::string, std::string> found;
    for (; !rows.Eof(); rows.Next()) {
      std::string name = rows.FieldByName("n").AsString();
      name.erase(name.find_last_not_of(' ') + 1);
      found[name] = rows.FieldByName("l").AsString() + "|" + rows.FieldByName("m").AsString() + "|" +
                    rows.FieldByName("c").AsString();
    }
    return found;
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
    // Virtual ids of users and gateways -> "USER:" + address, "GATEWAY:" + MAC.
    std::map<std::string, std::string> users;
    {
      TQuery rows("SELECT DspNeuronId, UtnIndirizzoVyr FROM Utenti WHERE ImpCodice = :plant",
                  kPlantDatabaseName);
      rows.ParamByName("plant").SetAsInteger(plant);
      rows.Open();
      for (; !rows.Eof(); rows.Next())
        users[rows.FieldByName("DspNeuronId").AsString()] =
            "USER:" + rows.FieldByName("UtnIndirizzoVyr").AsString();
    }
    // A gateway's rows by its MAC address, as the core holds it (case aside).
    {
      TQuery rows("SELECT DspNeuronId, CfgInternalMacAddress FROM Norvik WHERE ImpCodice = :plant",
                  kPlantDatabaseName);
      rows.ParamByName("plant").SetAsInteger(plant);
      rows.Open();
      for (; !rows.Eof(); rows.Next()) {
        std::string mac = rows.FieldByName("CfgInternalMacAddress").AsString();
        for (char& c : mac) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!mac.empty()) users[rows.FieldByName("DspNeuronId").AsString()] = "GATEWAY:" + mac;
      }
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

  // Whether a device holds column `column` of the row keyed `key` (a
  // device's identifier, "USER:" and a user's address) of `table`: what no
  // device holds is left out, each for its reason.
  static bool Held(const std::string& table, const std::string& key, const std::string& column) {
    struct Unheld {
      const char* table;   // "": every table
      const char* column;  // the column, or the beginning of the columns' names
      const char* rows;    // "": every row; "Zq": Zq devices; "USER": users
      const char* why;
    };
    static const Unheld unheld[] = {
        {"Dispositivi", "DspCodice", "", "the tree's numbers and links: the places are compared elsewhere"},
        {"Dispositivi", "DspCdcFiglio", "", "the tree's numbers and links"},
        {"Dispositivi", "DspCdcFratello", "", "the tree's numbers and links"},
        {"", "DspStato", "",
         "a programming state: the bus holds none, and a recovery leaves what it read in step with it "
         "(where a device stands is compared on its own)"},
        {"Utenti", "UtnDefault", "USER", "a panel's code lists hold codes without their users"},
        {"", "Software", "", "the device's program identifier: a read-back fills it, nothing programs it"},
    };
    const bool user = key.rfind("USER:", 0) == 0;
    const bool zq = !user && key.size() == 8;
    for (const Unheld& u : unheld) {
      const std::string rows = u.rows;
      if ((table == u.table || *u.table == '\0') && column.rfind(u.column, 0) == 0 &&
          (rows.empty() || (rows == "Zq" && zq) || (rows == "USER" && user)))
        return false;
    }
    return true;
  }

  // Every node of the tree in its order: where it stands and its name.
  std::vector<std::string> Nodes() {
    std::vector<std::string> seen;
    for (int i = 0; i < editor.Tree().Count(); ++i) {
      TTreeNode* node = editor.Tree().Item(i);
      seen.push_back(Place(node) + " \"" + node->Text() + "\"");
    }
    return seen;
  }

  // What `on` was sent from its request `from` on: the device messages and
  // network-management requests, in the order they went out. The adapter's
  // own set-up at a connection is no device's content.
  static std::vector<std::string> Sent(const sim::SimulatedAdapter& on, std::size_t from) {
    std::vector<std::string> sent;
    const auto& all = on.Requests();
    for (std::size_t i = from; i < all.size(); ++i) {
      if (all[i].command == 'c' || all[i].command == 'e')
        sent.push_back(std::string(1, all[i].command) + " " + sim::ToHex(all[i].data));
    }
    return sent;
  }

  // What a download sent that is devices' content: the reads of a block
  // controller's Zq table that confirm a multi-user interface's keys are as
  // many as the table held before, no device's content; nor is the run
  // without keys (an opening and a closing, each a message without payload)
  // that an interface holding its keys already gets before its keys, so
  // that no run of those keys can stand open.
  static std::vector<std::string> DownloadContent(std::vector<std::string> sent) {
    std::erase_if(sent, [](const std::string& each) {
      return each.rfind("c 01000192", 0) == 0 || each.rfind("c 01000195", 0) == 0;
    });
    auto bare = [&sent](std::size_t i) {
      return sent[i].rfind("c 010001AE", 0) == 0 && sent[i].find_first_not_of('0', 18) == std::string::npos;
    };
    for (std::size_t i = 0; i + 2 < sent.size(); ++i)
      if (bare(i) && bare(i + 1) && bare(i + 2)) sent.erase(sent.begin() + i, sent.begin() + i + 2);
    return sent;
  }

  // Downloads the whole plant, every device programmed, and returns what it
  // sent that is devices' content.
  std::vector<std::string> DownloadWhole() {
    commandsUi.Full = true;
    const std::size_t from = adapter.Requests().size();
    commands.ProgramPlant();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
    EXPECT_TRUE(AwaitPlantReset(adapter, from));
    return DownloadContent(Sent(adapter, from));
  }

  // Waits until `on` has taken, from its request `from` on, the plant
  // reset that closes a download, which the download sends without a wait
  // for it; false when it never comes.
  bool AwaitPlantReset(const sim::SimulatedAdapter& on, std::size_t from) {
    return gui.WaitUntil(
        [&] {
          for (const std::string& sent : Sent(on, from))
            if (sent.rfind(kPlantReset, 0) == 0) return true;
          return false;
        },
        Millis(5000));
  }
  // Waits until nothing the program wrote is on its way and each of `on`
  // has handled all it took (what a recovery sends last without a wait);
  // false when that never comes.
  bool AwaitQuietBus(const std::vector<const sim::SimulatedAdapter*>& on) {
    return gui.WaitUntil(
        [&] {
          if (quiet->InFlight()) return false;
          for (const sim::SimulatedAdapter* adapter : on)
            if (!adapter->Quiet()) return false;
          return true;
        },
        Millis(5000));
  }
  // The plant reset's beginning, as the adapter takes it.
  static constexpr const char* kPlantReset = "c 010001FF";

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
    Drop("Marlo", user[3], kMarlo);
    Drop("Brovo", user[3], kBrovo);
    TTreeNode* gostelNode = Drop("Gostel", user[3], kGostel);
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
    TTreeNode* porters = Drop("PORTER", entrance);
    Drop("Dronik", porters, kDronik);
    Drop("Tolma.S", plant, kTolma);
    editor.RecomputePlant();
    // The push-button interface's keys: key 1 calls its own user, button 2
    // is an intercom button alone, keys 11 and 12 are empty, 13 and 14 call
    // the user again, 15 is empty and 16 calls it once more. (Keys calling
    // other flats would make it an interface of the block.)
    ASSERT_NE(kemraNode, nullptr);
    const std::string own = main.GetData(user[4], kMetaAddressVyr);
    for (const auto& [field, value] : {std::pair<const char*, std::string>{"CfgAddressKey01", own},
                                       {"CfgIntercomm02", "3"},
                                       {"CfgAddressKey13", own},
                                       {"CfgAddressKey14", own},
                                       {"CfgAddressKey16", own}})
      ASSERT_TRUE(main.SetRecord(kemraNode, field, value)) << field;
    // The installer's own names, of grouping nodes, Zq devices and users,
    // and a door-open time no device table carries.
    const std::pair<TTreeNode*, const char*> names[] = {
        {entrance, "North entrance"},
        {porters, "Porter lodge"},
        {main.FindNodeByClass(block, 2147483647, "BLOCKZq"), "Zq block stair A"},
        {main.FindNodeByClass(block, 2147483647, "Lustra"), "Receiver flat 1"},
        {user[0], "Smith flat 1"},
        {user[1], "M\xFCller flat 2"},
    };
    for (const auto& [node, name] : names) {
      ASSERT_NE(node, nullptr) << name;
      node->SetText(name);
    }
    ASSERT_NE(gostelNode, nullptr);
    ASSERT_TRUE(main.SetRecord(gostelNode, "CfgDoorOpenTime", "9"));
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

}  // namespace recovery_plant
