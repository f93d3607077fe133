// The recovery command, the node scan and the device read (PlantRecovery.h).
#include "corvida/sync/recovery/PlantRecovery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>

#include "corvida/bus/BusWait.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/recovery/PlantKeep.h"
#include "corvida/sync/recovery/PlantPicture.h"
#include "corvida/sync/recovery/RecoveryTables.h"
#include "corvida/sync/recovery/ZqRecords.h"
#include "platform/CommandLine.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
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
// A list in a box names at most this many entries, then how many more.
constexpr std::size_t kListedAtMost = 20;
// The reads of a block controller's Zq device table that may settle it.
constexpr int kTableReads = 3;
// The records a Zq device table holds at most: one that goes on is no table.
constexpr std::size_t kMostTableRecords = 4096;

// One line per entry, each begun by "- "; past kListedAtMost, how many more.
std::string ListLines(const std::vector<std::string>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size() && i < kListedAtMost; ++i) text += "\n- " + entries[i];
  if (entries.size() > kListedAtMost) {
    text += "\n" + Filled("... and %d more", {std::to_string(entries.size() - kListedAtMost)});
  }
  return text;
}
// One line per entry, each begun by "- ", every entry named.
std::string ListAll(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += "\n- " + entry;
  return text;
}

TTreeNodeDeviceData* Record(TTreeNode* node) { return static_cast<TTreeNodeDeviceData*>(node->Data()); }

std::unique_ptr<TQuery> PlantQuery(TMainInterface& main, const std::string& sql) {
  return std::make_unique<TQuery>(sql, main.GetDatabaseName());
}

// One run of the scan and read: its state, and what it could not take of
// the plant, each missing piece named for the installer.
class Scan {
 public:
  Scan(TMainInterface& main, TRecoveryLink& link, TRecoveryTree& tree, TRecoveryUi& ui)
      : main_(main),
        link_(link),
        tree_(tree),
        ui_(ui),
        plant_(main.GetPlantCode()),
        vusk_(main.GetPlantKind() == "Vusk") {}

  // False when no connection to the plant could be made.
  bool ReadPlantDevices() {
    ui_.SetStatusText(Translate("Finding network nodes"));
    const bool wasConnected = link_.IsConnected();
    bool reached = false;
    if (vusk_) {
      for (const std::string& mac : link_.CoreList()) cores_.push_back({mac});
      for (std::size_t core = 0; core < cores_.size() && stopReason_.empty(); ++core) {
        const std::string& mac = cores_[core].Mac;
        if (core > 0) link_.Disconnect();
        const bool connected = link_.ConnectCore(mac);
        DebugLine("Info: connection request for core " + mac + " results in " + (connected ? "1" : "0"));
        if (Stopped()) break;
        if (!connected) {
          cores_[core].Reached = false;
          missing_.push_back(Filled("core %s: no connection; its gateway and the devices behind it", {mac}));
          continue;
        }
        reached = true;
        ScanCore(static_cast<int>(core));
      }
    } else if (wasConnected || link_.Connect()) {
      reached = true;
      ScanCore(-1);
    } else {
      Stopped();  // an attempt the installer aborted is his stop, not a failed connection
    }
    if (!wasConnected && !link_.IsModemInterface()) link_.Disconnect();
    const bool whole = reached && stopReason_.empty() && storedAny_ && missing_.empty();
    ui_.AppendStatusText(Translate(whole ? " Done " : " FAIL! "));
    return reached;
  }

  std::vector<TCore>& Cores() { return cores_; }
  // Whether the plant is walked core by core.
  bool Vusk() const { return vusk_; }
  const std::map<std::string, int>& CoreDevices() const { return coreDevices_; }
  // What the scan could not take, each piece named.
  const std::vector<std::string>& Missing() const { return missing_; }
  // Why the scan stopped before its end; "" when it did not.
  const std::string& StopReason() const { return stopReason_; }
  // Whether any device was stored.
  bool StoredAny() const { return storedAny_; }
  // The devices whose read-back failed.
  const std::set<std::string>& Unread() const { return unread_; }

 private:
  void DebugLine(const std::string& text) { Trace(text); }

  // Whether the installer stopped the run: it then ends at once, with its
  // reason, and what the step under way did not finish is no missing piece.
  bool Stopped() {
    if (stopReason_.empty() && (link_.CancelRequested() || !ui_.KeepGoing()))
      stopReason_ = Translate("Stopped by the user");
    return !stopReason_.empty();
  }

  // Stores the nodes found through the current core, then reads them. A
  // scan that did not end with the bus's own end answer is a missing piece;
  // a cancelled one stops the whole run.
  void ScanCore(int core) {
    bool foundAny = false;
    TFoundNode node;
    while (link_.NextFoundNode(node)) {
      if (Stopped()) return;
      if (StoreFoundNode(node, core)) {
        Trace("Found device " + node.Description + ", ID = " + node.Id);
        foundAny = true;
      }
    }
    const std::string where = core < 0 ? std::string() : cores_[static_cast<std::size_t>(core)].Mac;
    switch (link_.ScanOutcome()) {
      case TScanOutcome::Cancelled:
        stopReason_ = Translate("The scan of the bus was cancelled.");
        return;
      case TScanOutcome::TimedOut:
        // The wait window's Abort ends the scan's wait as its time-out
        // does: it is the installer's stop, not a silent bus.
        if (Stopped()) return;
        missing_.push_back(
            where.empty() ? Translate("the scan of the bus: no end-of-scan answer in time")
                          : Filled("core %s: no end-of-scan answer in time; the devices behind it", {where}));
        break;
      case TScanOutcome::Failed:
        if (Stopped()) return;
        missing_.push_back(where.empty()
                               ? Translate("the scan of the bus failed")
                               : Filled("core %s: the scan failed; the devices behind it", {where}));
        break;
      case TScanOutcome::Complete:
        break;
    }
    if (foundAny) ReadPhase(core);
  }

  // A node of a known type gets a device row ("#") and a data row with its
  // LON address; a row kept from before ("test-import") is updated rather
  // than doubled. A node of a type the type table does not know is named.
  bool StoreFoundNode(TFoundNode node, int core) {
    node.Id = UpperText(node.Id);
    node.ProgramId = TrimmedText(node.ProgramId);
    // One identifier is one device: the same answer again is a repeat, an
    // answer of another type or address under it a second device, which is
    // named and not stored.
    const std::string answer =
        node.ProgramId + " " + std::to_string(node.Subnet) + "/" + std::to_string(node.Node);
    auto [first, isNew] = seen_.emplace(node.Id, answer);
    if (!isNew) {
      if (first->second == answer) {
        Trace("Found device " + node.Id + " again");
      } else if (named_.insert(node.Id + " " + answer).second) {
        missing_.push_back(Filled("device %s: a second device (%s) answered with this identifier; not stored",
                                  {node.Id, node.ProgramId}));
      }
      return false;
    }
    auto type = PlantQuery(main_, "SELECT DspProgramId FROM TipiDispositivo WHERE DspProgramId = :type");
    type->ParamByName("type").SetAsString(node.ProgramId);
    type->Open();
    if (type->Eof()) {
      missing_.push_back(Filled("device %s: unknown device type \"%s\"", {node.Id, node.ProgramId}));
      return false;
    }
    TTable devices("Dispositivi", main_.GetDatabaseName());
    devices.Open();
    EditOrAppendDevice(devices, plant_, node.Id);
    devices.FieldByName("DspDescrizione").SetAsString(node.Description);
    devices.FieldByName("DspProgramId").SetAsString(node.ProgramId);
    devices.FieldByName("DspStato").SetAsString("#");
    devices.Post();
    storedAny_ = true;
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
  // not answer (twice) is named, and the others are still read.
  void ReadPhase(int core) {
    std::set<std::string> read;
    for (TTreeNode* node : tree_.LoadPhysicalDevices(plant_)) {
      if (Stopped()) return;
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
      bool ok = tree_.ReadDevice(node) || (!Stopped() && tree_.ReadDevice(node));
      if (Stopped()) return;
      if (!ok) {
        missing_.push_back(
            Filled("device %s (%s): its read did not come whole; its settings and its place in the tree",
                   {record->PhysicalId, record->ProgramId}));
        unread_.insert(record->PhysicalId);
      } else if (IsBlockControllerClass(record->ProgramId)) {
        ok = ReadControllerRecords(record->PhysicalId);
        if (Stopped()) return;
      }
      Trace("Info: reading node " + record->ProgramId + ", " + record->PhysicalId + " is " +
            (ok ? "1" : "0"));
    }
  }

  // One read of a block controller's Zq device table: the records as they
  // came (upper case), whether the controller's acknowledgement of its list
  // ended it, whether two records of a key list stood alike in a row, and
  // why a read that cannot be taken stopped (the text that names it).
  struct TTableRead {
    std::vector<std::string> Records;
    bool Whole = false;
    bool Alike = false;
    std::string Fault;
  };

  // Reads the Zq device table of `physicalId` once, storing nothing: the
  // first record answers the memory request, each acknowledgement brings the
  // next, and the controller's acknowledgement of the list ends the table
  // whole. A request left unanswered, a record that came short or that is
  // not hexadecimal, a table that does not end, and a record that repeats
  // the one before it outside a key list (the controller hands each record
  // once, so a late copy leaves the reading unable to tell where it stands)
  // stop the read, named.
  TTableRead ReadTable(const std::string& physicalId) {
    TTableRead read;
    std::string reply;
    main_.ResetRequestStates();
    bool more = main_.ReadMemoryBackup(physicalId, reply);
    while (more && !Stopped()) {
      const std::string record = UpperText(reply);
      const std::string number = std::to_string(read.Records.size() + 1);
      const TZqStore check = CheckZqRecord(record);
      if (check == TZqStore::Short) {
        read.Fault = Filled(
            "block controller %s: record %s of its Zq device table came short (%s bytes); all its Zq devices",
            {physicalId, number, std::to_string(record.size() / 2)});
        return read;
      }
      if (check == TZqStore::Failed) {
        read.Fault = Filled(
            "block controller %s: record %s of its Zq device table is not hexadecimal; all its Zq devices",
            {physicalId, number});
        return read;
      }
      if (!read.Records.empty() && record == read.Records.back()) {
        if (!HoldsKeyList(record)) {
          read.Fault = Filled(
              "block controller %s: record %s of its Zq device table repeated the one before (%s); all its "
              "Zq devices",
              {physicalId, number, RecordId(record)});
          return read;
        }
        read.Alike = true;
      }
      read.Records.push_back(record);
      if (read.Records.size() > kMostTableRecords) {
        read.Fault = Filled(
            "block controller %s: its Zq device table did not end after %s records; all its Zq "
            "devices",
            {physicalId, number});
        return read;
      }
      main_.ResetRequestStates();
      more = main_.ReadMemoryDataAck(physicalId, reply);
    }
    if (Stopped()) return read;
    read.Whole = link_.TableEndAcknowledged();
    if (!read.Whole) {
      read.Fault =
          read.Records.empty()
              ? Filled(
                    "block controller %s: no answer to the request for its Zq device table; all its Zq "
                    "devices",
                    {physicalId})
              : Filled(
                    "block controller %s: no answer after record %s of its Zq device table; all its Zq "
                    "devices",
                    {physicalId, std::to_string(read.Records.size())});
    }
    return read;
  }

  // Stores the Zq device table of a block controller once it is accepted,
  // and only then: a read that ended whole with no two records of a key
  // list alike in a row, or a whole read that an earlier whole read gave
  // record for record. A device that hands over a list of keys may hold two
  // alike (two "none" keys, two keys calling one flat), and so does a table
  // with a late copy in it, which another look does not show again: the
  // table is read again, at most kTableReads times in all, until it is
  // accepted. A controller that answers nothing is not asked again. A table
  // not accepted stores nothing and is named whole; a record of a kind the
  // table does not know is named and not stored, the others are.
  bool ReadControllerRecords(const std::string& physicalId) {
    std::vector<std::vector<std::string>> wholeReads;
    TTableRead read;
    for (int reads = 0; reads < kTableReads; ++reads) {
      read = ReadTable(physicalId);
      if (Stopped()) return true;
      if (read.Whole) {
        const bool again = std::find(wholeReads.begin(), wholeReads.end(), read.Records) != wholeReads.end();
        if (!read.Alike || again) return StoreTable(physicalId, read.Records);
        wholeReads.push_back(read.Records);
      } else if (read.Records.empty()) {
        break;
      }
    }
    missing_.push_back(read.Whole ? Filled("block controller %s: its Zq device table did not read the same "
                                           "twice (records alike in a row); all its Zq devices",
                                           {physicalId})
                                  : read.Fault);
    return false;
  }

  // Stores the records of an accepted table in order; false when one could
  // not be stored, named with the devices from it on.
  bool StoreTable(const std::string& physicalId, const std::vector<std::string>& records) {
    for (const std::string& record : records) {
      const TZqStore stored = StoreZqRecord(main_, record);
      if (stored == TZqStore::UnknownKind) {
        missing_.push_back(Filled("Zq device %s of block controller %s: unknown kind %s",
                                  {RecordId(record), physicalId, record.substr(0, 2)}));
      } else if (stored != TZqStore::Stored) {
        missing_.push_back(Filled("block controller %s: its Zq devices from %s on (not stored)",
                                  {physicalId, RecordId(record)}));
        return false;
      }
    }
    return true;
  }

  // Whether the record is one of a device's key list, where two records
  // alike stand for two keys alike.
  static bool HoldsKeyList(const std::string& reply) {
    try {
      const std::vector<std::uint8_t> bytes = PacketTextToBytes(reply.substr(0, 2));
      return !bytes.empty() && ZqKindHoldsKeyList(bytes[0]);
    } catch (const std::exception&) {
      return false;
    }
  }

  // The Zq identifier a record text begins with, as it came.
  static std::string RecordId(const std::string& reply) { return UpperText(reply.substr(0, 8)); }

  TMainInterface& main_;
  TRecoveryLink& link_;
  TRecoveryTree& tree_;
  TRecoveryUi& ui_;
  const int plant_;
  const bool vusk_;
  std::vector<TCore> cores_;
  std::map<std::string, int> coreDevices_;
  std::map<std::string, std::string> seen_;  // by identifier: type and address as found
  std::set<std::string> named_;
  std::set<std::string> unread_;
  std::vector<std::string> missing_;
  std::string stopReason_;
  bool storedAny_ = false;
};

// Every device row of the plant becomes a "#" row for the rebuild.
void MarkDevicesCollected(TMainInterface& main) {
  auto query = PlantQuery(main, "UPDATE Dispositivi SET DspStato = '#' WHERE ImpCodice = :plant");
  query->ParamByName("plant").SetAsInteger(main.GetPlantCode());
  query->ExecSQL();
}

// The captions the read phase showed become the devices' descriptions.
void StoreNodeDescriptions(TMainInterface& main, const std::map<std::string, std::string>& captions) {
  for (const auto& [id, caption] : captions) {
    auto query = PlantQuery(
        main,
        "UPDATE Dispositivi SET DspDescrizione = :caption WHERE ImpCodice = :plant AND DspNeuronId = :id");
    query->ParamByName("caption").SetAsString(caption.substr(0, kDescriptionWidth));
    query->ParamByName("plant").SetAsInteger(main.GetPlantCode());
    query->ParamByName("id").SetAsString(id);
    query->ExecSQL();
  }
}

// The devices without a place in the tree, each as its id and class: those
// in `unread` (`unread` true) or the others (false).
std::vector<std::string> UnplacedDevices(TMainInterface& main, const std::set<std::string>& unreadIds,
                                         bool unread) {
  auto query = PlantQuery(main,
                          "SELECT DspNeuronId, DspProgramId FROM Dispositivi WHERE ImpCodice = :plant AND "
                          "DspStato = '#' ORDER BY rowid");
  query->ParamByName("plant").SetAsInteger(main.GetPlantCode());
  query->Open();
  std::vector<std::string> devices;
  for (; !query->Eof(); query->Next()) {
    const std::string id = query->FieldByName("DspNeuronId").AsString();
    if ((unreadIds.count(id) > 0) != unread) continue;
    devices.push_back(id + " (" + query->FieldByName("DspProgramId").AsString() + ")");
  }
  return devices;
}

// Remembers the caption of every device the tree hands out, as its read-back
// left it (a device's own description), else as the tree first showed it,
// and which devices their own read named.
// The tree is loaded again for each core of a Vusk plant: what an earlier
// core's read gave is kept.
class CaptionRecorder : public TRecoveryTree {
 public:
  explicit CaptionRecorder(TRecoveryTree& tree) : tree_(tree) {}
  std::vector<TTreeNode*> LoadPhysicalDevices(int plantCode) override {
    std::vector<TTreeNode*> nodes = tree_.LoadPhysicalDevices(plantCode);
    for (TTreeNode* node : nodes) {
      if (Record(node) != nullptr) captions.emplace(Record(node)->PhysicalId, node->Text());
    }
    return nodes;
  }
  bool ReadDevice(TTreeNode* node) override {
    const bool read = tree_.ReadDevice(node);
    if (read && Record(node) != nullptr) {
      captions[Record(node)->PhysicalId] = node->Text();
      readIds.insert(Record(node)->PhysicalId);
    }
    return read;
  }
  std::map<std::string, std::string> captions;
  std::set<std::string> readIds;

 private:
  TRecoveryTree& tree_;
};

// "\n\n" and why the recovery's connections failed, as the connection kept
// it for the closing box; nothing when none failed or that is `said`.
std::string ConnectionReportsBut(const std::string& said) {
  const std::string reports = TConnectionRun::KeptReportsText();
  return reports.empty() || reports == said ? std::string() : "\n\n" + reports;
}

// A failed recovery: the plant stays as it was, and one box says why.
TRecoverOutcome Failure(const std::string& reason, const std::vector<std::string>& missing = {}) {
  TRecoverOutcome outcome;
  outcome.Box = Translate("Plant recovering failed") + "\n\n" + reason + ListLines(missing) +
                ConnectionReportsBut(reason) + "\n\n" + Translate("The plant was left as it was.");
  return outcome;
}

// Where each gateway of `slots` stood: the grouping nodes above it, from
// the root down, by its MAC address. A gateway under a device or a user, or
// not under the plant's root, is not listed.
std::map<std::string, std::vector<std::pair<std::string, int>>> GatewayGroups(const TTreeSlots& slots) {
  std::map<std::string, std::vector<std::pair<std::string, int>>> groups;
  for (const auto& [slot, node] : slots) {
    if (node.Key.rfind("G:", 0) != 0 || slot.size() <= node.Key.size()) continue;
    // "/PLANT#1/MAIN#1/G:...": the parts between the root and the gateway.
    std::vector<std::string> parts;
    const std::string above = slot.substr(0, slot.size() - node.Key.size() - 1);
    for (std::size_t at = 1; at <= above.size();) {
      const std::size_t end = std::min(above.find('/', at), above.size());
      parts.push_back(above.substr(at, end - at));
      at = end + 1;
    }
    if (parts.empty() || parts.front() != "PLANT#1") continue;
    std::vector<std::pair<std::string, int>> chain;
    bool grouping = true;
    for (std::size_t i = 1; i < parts.size() && grouping; ++i) {
      const std::size_t hash = parts[i].rfind('#');
      grouping = parts[i].size() > 1 && parts[i][1] != ':' && hash != std::string::npos;
      if (grouping) chain.emplace_back(parts[i].substr(0, hash), std::atoi(parts[i].c_str() + hash + 1));
    }
    if (grouping) groups.emplace(node.Key.substr(2), chain);
  }
  return groups;
}

// The question before the plant is replaced by what was read of it: what
// was not read, and everything Yes would lose, move or change of the plant
// as it stands, each named, and why a connection failed.
std::string Question(const std::vector<std::string>& missing, const TPlantChanges& changes,
                     const std::vector<std::string>& guessed = {}) {
  std::string text =
      !missing.empty() ? Translate("The recovery did not read the whole plant. Missing:") + ListAll(missing)
      : !changes.Lost.empty() ? Translate("The recovery did not find the whole plant.")
                              : Translate("What the recovery read differs from the plant as it stands.");
  if (!changes.Lost.empty()) text += "\n\n" + Translate("Yes would lose:") + ListAll(changes.Lost);
  if (!changes.Moved.empty()) text += "\n\n" + Translate("Yes would move:") + ListAll(changes.Moved);
  if (!changes.Changed.empty()) text += "\n\n" + Translate("Yes would change:") + ListAll(changes.Changed);
  if (!changes.Added.empty()) text += "\n\n" + Translate("Yes would add:") + ListAll(changes.Added);
  if (!guessed.empty()) text += "\n\n" + Translate("Yes would put by guess:") + ListAll(guessed);
  return text + ConnectionReportsBut({}) + "\n\n" + Translate("Replace the plant by what was read?");
}

bool Agrees(const std::string& question) {
  return ShowMessage(question, {}, MsgIcon::Warning, MsgButtons::YesNo) == mrYes;
}

// The window around the recovery, whose continue test lets the window's
// events through (a Cancel or an Escape is heard at every step, the rebuild
// included) and ends the run once the installer cancelled.
class CancellableUi : public TRecoveryUi {
 public:
  CancellableUi(TRecoveryUi& ui, TRecoveryLink& link) : ui_(ui), link_(link) {}
  void SetStatusText(const std::string& text) override { ui_.SetStatusText(text); }
  bool KeepGoing() override {
    Gui().ProcessMessages();
    return !link_.CancelRequested() && !ui_.WaitAborted() && ui_.KeepGoing();
  }
  int AskUserCount(int count) override { return ui_.AskUserCount(count); }
  void AppendStatusText(const std::string& text) override { ui_.AppendStatusText(text); }

 private:
  TRecoveryUi& ui_;
  TRecoveryLink& link_;
};

// Why the rows the scan stored may not replace the plant: no connection, a
// stop, or nothing read. Nothing when they may.
std::optional<TRecoverOutcome> Refusal(Scan& scan, bool connected) {
  if (!connected && scan.StopReason().empty()) {
    // The connection's own report names the line and why; without one (no
    // core to try) the plain text stands.
    std::string reason = TConnectionRun::KeptReportsText();
    if (reason.empty())
      reason = Translate("Cannot connect remote plant.\nCheck cables and communication parameters.");
    if (scan.Vusk() && scan.Cores().empty()) {
      reason = Translate("Cannot connect remote plant.") + "\n" +
               Translate(
                   "No gateway of the plant was found: none has an address yet, or none answered the "
                   "discovery.");
    }
    return Failure(reason, scan.Missing());
  }
  if (!scan.StopReason().empty()) return Failure(scan.StopReason(), scan.Missing());
  if (!scan.StoredAny()) {
    return scan.Missing().empty() ? Failure(Translate("No device answered the scan."))
                                  : Failure(Translate("Nothing of the plant was read:"), scan.Missing());
  }
  return std::nullopt;
}

// Closes the wait window on every way out.
struct WaitWindow {
  TRecoveryUi& ui;
  explicit WaitWindow(TRecoveryUi& recoveryUi) : ui(recoveryUi) {
    ui.ShowWait(Translate("Rebuilding plant. Wait, please ..."));
  }
  ~WaitWindow() { ui.CloseWait(); }
};

// The closing box of a plant that was replaced: " Done " when nothing of it
// is missing and nothing was put by guess, else what was not recovered and
// what was guessed; then the devices kept without a place, each with why.
std::string ClosingBox(TMainInterface& main, const Scan& scan, const std::vector<std::string>& notRecovered,
                       const std::vector<std::string>& guessed) {
  std::string box =
      !notRecovered.empty()
          ? Translate("The plant was replaced by what was read. Not recovered:") + ListAll(notRecovered)
      : !guessed.empty() ? Translate("The plant was replaced by what was read.")
                         : Translate(" Done ");
  if (!guessed.empty()) box += "\n\n" + Translate("Put by guess, to be checked:") + ListAll(guessed);
  const std::vector<std::string> unread = UnplacedDevices(main, scan.Unread(), true);
  if (!unread.empty()) {
    box += "\n\n" +
           Translate(
               "These devices did not answer their read and stay among the collected devices, without "
               "a place:") +
           ListLines(unread);
  }
  const std::vector<std::string> unplaced = UnplacedDevices(main, scan.Unread(), false);
  if (!unplaced.empty()) {
    box += "\n\n" +
           Translate("These devices found no place in the tree and stay among the collected devices:") +
           ListLines(unplaced);
  }
  return box;
}

// The gateways' names of `kept` by MAC address.
std::map<std::string, std::string> GatewayNames(const TKeptPlant& kept) {
  std::map<std::string, std::string> names;
  for (const auto& [holder, name] : kept.Descriptions) {
    if (holder.rfind("G:", 0) == 0) names.emplace(holder.substr(2), name);
  }
  return names;
}

TRecoverOutcome Recover(TMainInterface& main, TRecoveryLink& link, TRecoveryTree& tree, TRecoveryUi& ui,
                        TCoreSetupReader* coreSetup, const TPlantPicture& before, const TKeptPlant& kept) {
  WaitWindow wait(ui);
  // The tree and the rows are cleared: a core that cannot be reached is
  // named by its gateway as the plant held it.
  link.NameCores(GatewayNames(kept));
  // The wait window's Abort, and the scan window's Cancel once it stands,
  // end every bus wait of the recovery, its connections included.
  const TBusCancelScope cancel([&link, &ui] { return link.CancelRequested() || ui.WaitAborted(); });
  CancellableUi cancellable(ui, link);
  CaptionRecorder recorder(tree);
  Scan scan(main, link, recorder, cancellable);
  // Whether the installer cancelled or aborted: the window's events are let
  // through first, so that a Cancel pressed meanwhile is heard.
  auto cancelled = [&link, &ui] {
    Gui().ProcessMessages();
    return link.CancelRequested() || ui.WaitAborted();
  };
  const TRecoverOutcome stopped = Failure(Translate("Stopped by the user"));
  try {
    const bool connected = scan.ReadPlantDevices();
    std::optional<TRecoverOutcome> refused = Refusal(scan, connected);
    if (ReadPlantOnlyOption()) {
      // The program ends with the rows the scan stored: no rebuild tells
      // what the plant would lose, so the question names what was not read.
      if (!refused && !scan.Missing().empty() && !Agrees(Question(scan.Missing(), {})))
        refused = TRecoverOutcome{};
      ui.Terminate();
      TRecoverOutcome outcome = refused.value_or(TRecoverOutcome{});
      outcome.End = TRecoverOutcome::TEnd::ProgramEnds;
      outcome.Keep = !refused;
      return outcome;
    }
    if (refused) return *refused;
    MarkDevicesCollected(main);
    TRebuildInput input;
    input.PlantName = main.GetPlantName();
    if (main.GetPlantKind() == "Vusk") {
      input.Cores = &scan.Cores();
      input.CoreDevices = &scan.CoreDevices();
    }
    input.CoreSetup = coreSetup;
    const auto gatewayGroups = GatewayGroups(kept.Slots);
    input.GatewayGroups = &gatewayGroups;
    input.Unread = &scan.Unread();
    std::string failure;
    const bool rebuilt = RebuildStructure(main, cancellable, input, &failure);
    if (cancelled()) return stopped;
    if (!rebuilt) {
      link.ResetPlant();
      return Failure(failure);
    }
    StoreNodeDescriptions(main, recorder.captions);
    std::vector<std::string> missing = scan.Missing();
    for (const std::string& mac : input.GatewaysLeftOut)
      missing.push_back(Filled("core %s: its set-up could not be read; its gateway", {mac}));
    // What the bus cannot tell comes back from the plant as it stood; what
    // the read gave otherwise is a change the question names.
    const TLaidBack laidBack = LayBackKept(main, kept, recorder.readIds);
    TPlantChanges changes = ComparePictures(before, PicturePlant(main));
    changes.Lost.insert(changes.Lost.end(), laidBack.Lost.begin(), laidBack.Lost.end());
    changes.Changed.insert(changes.Changed.end(), laidBack.Changed.begin(), laidBack.Changed.end());
    // Less than or other than the plant as it stands is stored only when the
    // installer agrees, told everything it costs.
    if ((!missing.empty() || !changes.Empty()) && !Agrees(Question(missing, changes, laidBack.Guessed))) {
      ui.SetStatusText(Translate("Rebuiding structure") + ": " + Translate(" FAIL! "));
      return TRecoverOutcome{};
    }
    if (cancelled()) return stopped;
    link.ResetPlant();
    std::vector<std::string> notRecovered = missing;
    notRecovered.insert(notRecovered.end(), changes.Lost.begin(), changes.Lost.end());
    if (!notRecovered.empty()) ui.SetStatusText(Translate("The plant was recovered in part"));
    TRecoverOutcome outcome;
    outcome.End = TRecoverOutcome::TEnd::Recovered;
    outcome.Keep = true;
    outcome.Box = ClosingBox(main, scan, notRecovered, laidBack.Guessed);
    return outcome;
  } catch (const std::exception& error) {
    Trace(std::string("Exception occourred: ") + error.what());
    ui.AppendStatusText(Translate(" FAIL! ") + error.what());
    return Failure(error.what());
  }
}

}  // namespace

int AskUserCount(int count) {
  const std::string all = std::to_string(count);
  for (;;) {
    const std::string warning = FillPlaceholder(
        Translate(
            "WARNING:\nA device contains %d configured users.\nThe importing process for all of them will "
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
        FillPlaceholder(
            FillPlaceholder(Translate("Illegal value. Please write a value between '%s' and '%s'"), "1"),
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

TRecoverOutcome RecoverStructure(TMainInterface& main, TRecoveryLink& link, TRecoveryTree& tree,
                                 TRecoveryUi& ui, TCoreSetupReader* coreSetup) {
  // A connection that fails is told, with its line and cause, in the one
  // box that ends the recovery.
  const TConnectionRun connections(TConnectionRun::TReports::Keep);
  return Recover(main, link, tree, ui, coreSetup, PicturePlant(main), KeepPlant(main));
}

TRecoverOutcome RunRecoverCommand(TMainInterface& main, TRecoveryLink& link, TRecoveryTree& tree,
                                  TRecoveryUi& ui, TCoreSetupReader* coreSetup) {
  // A connection that fails is told, with its line and cause, in the one
  // box that ends the command.
  const TConnectionRun connections(TConnectionRun::TReports::Keep);
  TDatabase* db = FindSession("")->FindDatabase(main.GetDatabaseName());
  if (db == nullptr) return Failure(Translate("Cannot open the table") + "Dispositivi");
  RecoveringStructure = true;
  TRecoverOutcome outcome;
  try {
    db->Open();
    const TPlantPicture before = PicturePlant(main);
    const TKeptPlant kept = KeepPlant(main);
    TTransaction transaction(*db);
    if (TestImportOption() == 0) {
      DeletePlantRows(*db, main.GetPlantCode());
    } else {
      RemoveGroupingRows(main);
    }
    outcome = Recover(main, link, tree, ui, coreSetup, before, kept);
    // A Cancel up to the commit keeps nothing.
    Gui().ProcessMessages();
    if (outcome.Keep && link.CancelRequested()) {
      const TRecoverOutcome::TEnd end = outcome.End;
      outcome = Failure(Translate("Stopped by the user"));
      if (end == TRecoverOutcome::TEnd::ProgramEnds) outcome.End = end;
    }
    if (outcome.Keep) transaction.Commit();
  } catch (const std::exception& error) {
    ui.AppendStatusText(Translate(" FAIL! ") + error.what());
    outcome = Failure(error.what());
  }
  RecoveringStructure = false;
  return outcome;
}

void ShowRecoverOutcome(const TRecoverOutcome& outcome) {
  if (outcome.Box.empty()) return;
  ShowMessage(outcome.Box, {}, outcome.Recovered() ? MsgIcon::Information : MsgIcon::Error);
}

}  // namespace recovery
