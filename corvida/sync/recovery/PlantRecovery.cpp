// The recovery command, the node scan and the device read (PlantRecovery.h).
#include "corvida/sync/recovery/PlantRecovery.h"

#include <memory>
#include <set>

#include "corvida/sync/recovery/RecoveryTables.h"
#include "corvida/sync/recovery/ZqRecords.h"
#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "corvida/plant/PlantMaintenance.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"

namespace recovery {

bool RecoveringStructure = false;

int TestImportOption() { return cmd_line_opt_t<std::int32_t>::read("test-import", 0, 1); }
bool ReadPlantOnlyOption() { return cmd_line_opt_t<bool>::read("read-plant-only", false, true); }

namespace {

const char* const kBlockControllerPrefixes[] = {"Garvo", "Brovo", "Brovel", "Brovina", "Oldra"};
const char kReadState[] = "X";

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

TTreeNodeDeviceData* Record(TTreeNode* node) { return static_cast<TTreeNodeDeviceData*>(node->Data()); }

std::unique_ptr<TQuery> PlantQuery(TMainInterface& main, const std::string& sql) {
  auto query = std::make_unique<TQuery>(sql, main.GetDatabaseName());
  return query;
}

// One run of the recovery: the scan's state and what it found.
class Scan {
 public:
  Scan(TMainInterface& main, TRecoveryLink& link, TRecoveryTree& tree, TRecoveryUi& ui)
      : main_(main), link_(link), tree_(tree), ui_(ui), plant_(main.GetPlantCode()),
        vusk_(main.GetPlantKind() == "Vusk") {}

  // False when no connection to the plant could be made.
  bool ReadPlantDevices() {
    ui_.SetStatusText(Translate("Finding network nodes"));
    const bool wasConnected = link_.IsConnected();
    bool reached = false;
    bool success = true;
    if (vusk_) {
      for (const std::string& mac : link_.CoreList()) cores_.push_back({mac});
      for (std::size_t core = 0; core < cores_.size(); ++core) {
        if (core > 0) link_.Disconnect();
        const bool connected = link_.ConnectCore(cores_[core].Mac);
        DebugLine("Info: connection request for core " + cores_[core].Mac + " results in " +
                  (connected ? "1" : "0"));
        if (!connected) continue;
        reached = true;
        success = ScanCore(static_cast<int>(core)) && success;
      }
    } else if (wasConnected || link_.Connect()) {
      reached = true;
      success = ScanCore(-1);
    }
    if (!wasConnected && !link_.IsModemInterface()) link_.Disconnect();
    success = success && reached;
    ui_.AppendStatusText(Translate(success ? " Done " : " FAIL! "));
    if (!unread_.empty()) {
      std::string names;
      for (const std::string& id : unread_) names += "\n" + id;
      ShowMessage(Translate("These devices could not be read:") + names, {}, MsgIcon::Warning);
    }
    return reached;
  }

  std::vector<TCore>& Cores() { return cores_; }
  const std::map<std::string, int>& CoreDevices() const { return coreDevices_; }

 private:
  void DebugLine(const std::string& text) { Trace(text); }

  // Stores the nodes found through the current core, then reads them.
  bool ScanCore(int core) {
    bool foundAny = false;
    TFoundNode node;
    while (ui_.KeepGoing() && link_.NextFoundNode(node)) {
      if (StoreFoundNode(node, core)) {
        Trace("Found device " + node.Description + ", ID = " + node.Id);
        foundAny = true;
      }
    }
    return !foundAny || ReadPhase(core);
  }

  // A node of a known type gets a device row ("#") and a data row with its
  // LON address. A device found before in this recovery is not stored again.
  bool StoreFoundNode(TFoundNode node, int core) {
    node.Id = Upper(node.Id);
    node.ProgramId = Trimmed(node.ProgramId);
    if (!seen_.insert(node.Id).second) return false;
    auto type = PlantQuery(main_, "SELECT DspProgramId FROM TipiDispositivo WHERE DspProgramId = :type");
    type->ParamByName("type").SetAsString(node.ProgramId);
    type->Open();
    if (type->Eof()) return false;
    TTable devices("Dispositivi", main_.GetDatabaseName());
    devices.Open();
    devices.Append();
    devices.FieldByName("ImpCodice").SetAsInteger(plant_);
    devices.FieldByName("DspNeuronId").SetAsString(node.Id);
    devices.FieldByName("DspDescrizione").SetAsString(node.Description);
    devices.FieldByName("DspProgramId").SetAsString(node.ProgramId);
    devices.FieldByName("DspStato").SetAsString("#");
    devices.Post();
    const std::string tableName = main_.GetDataTableName(node.ProgramId);
    if (!tableName.empty()) {
      TTable data(tableName, main_.GetDatabaseName());
      if (OpenRecoveryTable(data)) {
        EditOrAppendDevice(data, plant_, node.Id);
        data.FieldByName("CfgSubnet").SetAsString(std::to_string(node.Subnet));
        data.FieldByName("CfgNode").SetAsString(std::to_string(node.Node));
        data.Post();
      }
    }
    if (vusk_) {
      coreDevices_.emplace(node.Id, core);
      Trace("***** Device '" + node.Id + "' Norvik index " + std::to_string(core));
    }
    return true;
  }

  // Reads every stored device of the current core once; a device that does
  // not answer (twice) is listed, and the others are still read.
  bool ReadPhase(int core) {
    bool success = true;
    std::set<std::string> read;
    for (TTreeNode* node : tree_.LoadPhysicalDevices(plant_)) {
      if (!ui_.KeepGoing()) return false;
      TTreeNodeDeviceData* record = Record(node);
      if (record == nullptr) continue;
      Trace("Info: checking node " + record->ProgramId + ", " + record->PhysicalId);
      auto owner = coreDevices_.find(record->PhysicalId);
      const int nodeCore = owner == coreDevices_.end() ? -1 : owner->second;
      if (vusk_ && nodeCore != core) {
        Trace("Info: skipped, belongs to Norvik " + std::to_string(nodeCore) + " but I'm working on Norvik " +
              std::to_string(core));
        continue;
      }
      if (main_.GetData(node, "$$IsPhysical") != "TRUE" || record->State == kReadState ||
          !read.insert(record->PhysicalId).second) {
        continue;
      }
      Trace("Info: OK, reading node " + record->ProgramId + ", " + record->PhysicalId);
      bool ok = tree_.ReadDevice(node) || tree_.ReadDevice(node);
      if (ok && IsBlockControllerClass(record->ProgramId)) ok = ReadControllerRecords(record->PhysicalId);
      Trace("Info: reading node " + record->ProgramId + ", " + record->PhysicalId + " is " + (ok ? "1" : "0"));
      if (!ok) unread_.push_back(record->PhysicalId);
      success = success && ok;
    }
    return success;
  }

  // Stores the Zq device table of a block controller: the first record
  // answers the memory request, each acknowledgement brings the next; the
  // table ends where a request gets no reply.
  bool ReadControllerRecords(const std::string& physicalId) {
    std::string reply;
    bool ok = true;
    bool more = main_.ReadMemoryBackup(physicalId, reply);
    while (more && ok) {
      ok = AddZqDevice(main_, reply);
      if (ok) more = main_.ReadMemoryDataAck(physicalId, reply);
    }
    return ok;
  }

  TMainInterface& main_;
  TRecoveryLink& link_;
  TRecoveryTree& tree_;
  TRecoveryUi& ui_;
  const int plant_;
  const bool vusk_;
  std::vector<TCore> cores_;
  std::map<std::string, int> coreDevices_;
  std::set<std::string> seen_;
  std::vector<std::string> unread_;
};

// Every device row of the plant becomes a "#" row for the rebuild.
void MarkDevicesCollected(TMainInterface& main) {
  auto query = PlantQuery(main, "UPDATE Dispositivi SET DspStato = '#' WHERE ImpCodice = :plant");
  query->ParamByName("plant").SetAsInteger(main.GetPlantCode());
  query->ExecSQL();
}

// The captions the read phase showed become the devices' descriptions.
void StoreNodeDescriptions(TMainInterface& main, const std::vector<std::pair<std::string, std::string>>& captions) {
  for (const auto& [id, caption] : captions) {
    auto query = PlantQuery(
        main, "UPDATE Dispositivi SET DspDescrizione = :caption WHERE ImpCodice = :plant AND DspNeuronId = :id");
    query->ParamByName("caption").SetAsString(caption.substr(0, 16));  // the field's width
    query->ParamByName("plant").SetAsInteger(main.GetPlantCode());
    query->ParamByName("id").SetAsString(id);
    query->ExecSQL();
  }
}

// Remembers the captions of the nodes the tree hands out.
class CaptionRecorder : public TRecoveryTree {
 public:
  explicit CaptionRecorder(TRecoveryTree& tree) : tree_(tree) {}
  std::vector<TTreeNode*> LoadPhysicalDevices(int plantCode) override {
    std::vector<TTreeNode*> nodes = tree_.LoadPhysicalDevices(plantCode);
    captions.clear();
    for (TTreeNode* node : nodes) {
      if (Record(node) != nullptr) captions.emplace_back(Record(node)->PhysicalId, node->Text());
    }
    return nodes;
  }
  bool ReadDevice(TTreeNode* node) override { return tree_.ReadDevice(node); }
  std::vector<std::pair<std::string, std::string>> captions;

 private:
  TRecoveryTree& tree_;
};

}  // namespace

int AskUserCount(int count) {
  const std::string all = std::to_string(count);
  for (;;) {
    const std::string warning = FillPlaceholder(
        Translate("WARNING:\nA device contains %d configured users.\nThe importing process for all of them will "
                  "take a long time.\nProceed ?"),
        all);
    if (ShowMessage(warning, {}, MsgIcon::Warning, MsgButtons::YesNo) == mrYes) return count;
    std::string value = all;
    if (!PromptText({}, Translate("How many user do you want to import ?"), value)) continue;
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str()) return count;
    if (n > 0 && n <= count) return static_cast<int>(n);
    ShowMessage(
        FillPlaceholder(FillPlaceholder(Translate("Illegal value. Please write a value between '%s' and '%s'"), "1"),
                        all),
        {}, MsgIcon::Error);
  }
}

bool IsBlockControllerClass(const std::string& classId) {
  for (const char* prefix : kBlockControllerPrefixes) {
    if (classId.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

bool RecoverStructure(TMainInterface& main, TRecoveryLink& link, TRecoveryTree& tree, TRecoveryUi& ui,
                      TCoreSetupReader* coreSetup) {
  ui.SetStatusText(Translate("Rebuilding plant. Wait, please ..."));
  CaptionRecorder recorder(tree);
  Scan scan(main, link, recorder, ui);
  bool result = false;
  try {
    const bool connected = scan.ReadPlantDevices();
    if (ReadPlantOnlyOption()) {
      ui.Terminate();
      return false;
    }
    if (!connected) {
      ShowMessage(Translate("Cannot connect remote plant.\nCheck cables and communication parameters."), {},
                  MsgIcon::Error);
      return false;
    }
    MarkDevicesCollected(main);
    TRebuildInput input;
    input.PlantName = main.GetPlantName();
    if (main.GetPlantKind() == "Vusk") {
      input.Cores = &scan.Cores();
      input.CoreDevices = &scan.CoreDevices();
    }
    input.CoreSetup = coreSetup;
    result = RebuildStructure(main, ui, input);
    if (result) StoreNodeDescriptions(main, recorder.captions);
    link.ResetPlant();
  } catch (const std::exception& error) {
    Trace(std::string("Exception occourred: ") + error.what());
    ui.AppendStatusText(Translate(" FAIL! ") + error.what());
    result = false;
  }
  return result;
}

bool RunRecoverCommand(TMainInterface& main, TRecoveryLink& link, TRecoveryTree& tree, TRecoveryUi& ui,
                       TCoreSetupReader* coreSetup) {
  TDatabase* db = FindSession("")->FindDatabase(main.GetDatabaseName());
  if (db == nullptr) return false;
  RecoveringStructure = true;
  bool ok = false;
  try {
    db->Open();
    TTransaction transaction(*db);
    if (TestImportOption() == 0) DeletePlantRows(*db, main.GetPlantCode());
    ok = RecoverStructure(main, link, tree, ui, coreSetup);
    if (ok) transaction.Commit();
  } catch (const std::exception& error) {
    ui.AppendStatusText(Translate(" FAIL! ") + error.what());
    ok = false;
  }
  RecoveringStructure = false;
  return ok;
}

}  // namespace recovery
