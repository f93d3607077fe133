// The rebuild of the plant tree (PlantRebuild.h). The plant's device rows are
// read once into a working list; the steps number and link them there, add
// the new rows (grouping nodes, users, placeholder plates) to the database at
// once, so that every new virtual id is unique, and write the numbers, links
// and states back at the end, all inside one transaction.
#include "corvida/sync/recovery/PlantRebuild.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

#include "corvida/sync/recovery/RecoveryTables.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "plugin-interface/MainInterface.h"

namespace recovery {

namespace {

// A step failed: the message names what was missing.
struct StepFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Node {
  long long RowId = 0;
  std::string Id, ClassId, Description, State;
  int Code = 0, Child = 0, Sibling = 0;
  bool Changed = false;
  // A device whose read-back failed: no step places it.
  bool Held = false;
  // A user this rebuild made for an address no device listed.
  bool MadeHere = false;
  // A block controller's ordinal among the controllers of its tree level.
  int BlockOrdinal = 0;
};

// One row of a query: field name to its text (null reads as empty).
using Row = std::map<std::string, std::string>;

int Int(const Row& row, const std::string& name) {
  auto it = row.find(name);
  return it == row.end() ? 0 : static_cast<int>(std::atoll(it->second.c_str()));
}
std::string Text(const Row& row, const std::string& name) {
  auto it = row.find(name);
  return it == row.end() ? std::string() : it->second;
}

std::string ModelOf(const std::string& classId) { return classId.substr(0, classId.find('.')); }

// The groups under the main group, by the class of the devices they take.
struct MainGroupRule {
  const char* classId;
  const char* label;
  const char* groupClass;
  const char* groupDescription;
};
const MainGroupRule kMainGroupRules[] = {
    {"Farsel", "3a. Farsel: ", "ACCESS", "Accessories"},
    {"Velmar", "3b. Velmar: ", "PLATEVyr", "Plate Vyr"},
    {"Tobrin", "3c. Tobrin: ", "PLATEVyr", "Plate Vyr"},
    {"Dronik", "3d. Dronik: ", "PORTER", "Porters"},
};
// The Vyr panels a block controller gathers under its "Plate Vyr" group,
// with the progress suffix of each.
struct VyrPlateClass {
  const char* classId;
  const char* progress;
};
const VyrPlateClass kVyrPlateClasses[] = {{"Velmar", " -> Velmar %s"}, {"Tobrin", " -> Tobrin %s"}};
// Where a separating line router looks for the panel it serves.
const char* const kRouterPanelClasses[] = {"Velmar", "Tobrin", "Dronik"};
const char* const kRouterClasses[] = {"Tolma.S", "Tolma.M"};
const char* const kKemraClasses[] = {"Kemra.O", "Kemra.U"};
// The field that carries the address of a derivative's user: the first the
// device's data table has.
const char* const kUserAddressFields[] = {"CfgAddr", "CfgPabxAddrA", "CfgAddr1"};
constexpr int kKemraKeys = 64;
// The grouping nodes the rebuild makes for itself.
const char* const kGroupingClasses[] = {"PLANT", "Norvik", "BLOCKZq", "PLATEZq", "PLATEVyr",
                                        "USERS", "MAIN",   "ACCESS",  "PORTER"};
constexpr int kManyUsers = 200;
// What a user's UtnChgPersonalizzato holds: its call codes typed by hand, or
// the plant's own.
constexpr char kCodesByHand[] = "TRUE";
constexpr char kCodesComputed[] = "False";

class Rebuild {
 public:
  Rebuild(TMainInterface& main, TRebuildUi& ui, TRebuildInput& input, TDatabase& db)
      : main_(main),
        ui_(ui),
        in_(input),
        db_(db),
        plant_(main.GetPlantCode()),
        vusk_(main.GetPlantKind() == "Vusk" && input.Cores != nullptr) {}

  void Run() {
    if (vusk_) {
      for (TCore& core : *in_.Cores) core.NodeCode = -1;
    }
    Load();
    Status("1. ", Translate("Rebuiding structure"));
    AddVirtual("PLANT", in_.PlantName, true);  // code 1
    BlockControllers();
    ZqBlocksAndPlates();
    VyrPlates();
    SlavePlates();
    ZqUsers();
    ControllerUsers();
    if (vusk_) CoreNodes();
    MainGroups();
    Routers();
    PushButtonInterfaces();
    PabxInterfaces();
    Derivatives();
    MarkCodesTypedByHand();
    Store();
  }

 private:
  // ---- Data ----------------------------------------------------------------

  std::vector<Row> Select(const std::string& sql, const std::vector<std::pair<std::string, TValue>>& params) {
    TQuery query;
    query.SetDatabaseName(main_.GetDatabaseName());
    query.SetSQL(sql);
    for (const auto& [name, value] : params) query.ParamByName(name).SetValue(value);
    query.Open();
    std::vector<Row> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      Row row;
      for (int i = 0; i < query.FieldCount(); ++i)
        row[query.Fields(i).FieldName()] = query.Fields(i).AsString();
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void Execute(const std::string& sql, const std::vector<std::pair<std::string, TValue>>& params) {
    TQuery query;
    query.SetDatabaseName(main_.GetDatabaseName());
    query.SetSQL(sql);
    for (const auto& [name, value] : params) query.ParamByName(name).SetValue(value);
    query.ExecSQL();
  }

  // The data table of a class as the database spells it; "" when the class
  // has none. Only names of existing tables ever reach a statement.
  std::string DataTable(const std::string& classId) {
    const std::string name = main_.GetDataTableName(classId);
    return name.empty() ? std::string() : db_.ResolveTableName(name);
  }

  // The row of device `id` in the data table of `classId`; empty when none.
  Row DataRow(const std::string& classId, const std::string& id) {
    const std::string table = DataTable(classId);
    if (table.empty()) return {};
    auto rows = Select("SELECT * FROM " + table + " WHERE ImpCodice = :plant AND DspNeuronId = :id",
                       {{"plant", plant_}, {"id", id}});
    return rows.empty() ? Row() : rows.front();
  }

  void Load() {
    auto rows = Select(
        "SELECT rowid AS RowNo, DspNeuronId, DspProgramId, DspDescrizione, DspStato FROM Dispositivi "
        "WHERE ImpCodice = :plant ORDER BY rowid",
        {{"plant", plant_}});
    for (const Row& row : rows) {
      auto node = std::make_unique<Node>();
      node->RowId = std::atoll(Text(row, "RowNo").c_str());
      node->Id = Text(row, "DspNeuronId");
      node->ClassId = Text(row, "DspProgramId");
      node->Description = Text(row, "DspDescrizione");
      node->State = Text(row, "DspStato");
      node->Held = in_.Unread != nullptr && in_.Unread->count(node->Id) > 0;
      // Numbers and links a row kept from before carries are rebuilt too: a
      // row that finds no place ends without them.
      node->Changed = true;
      nodes_.push_back(std::move(node));
    }
  }

  // Writes the numbers, links, states and classes of the changed rows.
  void Store() {
    for (const auto& n : nodes_) {
      if (!n->Changed) continue;
      auto orNull = [](int v) { return v == 0 ? TValue() : TValue(v); };
      Execute(
          "UPDATE Dispositivi SET DspCodice = :code, DspCdcFiglio = :child, DspCdcFratello = :sibling, "
          "DspStato = :state, DspProgramId = :class WHERE rowid = :row",
          {{"code", orNull(n->Code)},
           {"child", orNull(n->Child)},
           {"sibling", orNull(n->Sibling)},
           {"state", n->State},
           {"class", n->ClassId},
           {"row", n->RowId}});
    }
  }

  // ---- Tree ----------------------------------------------------------------

  Node* ById(const std::string& id) {
    for (const auto& n : nodes_) {
      if (n->Id == id) return n.get();
    }
    return nullptr;
  }
  Node* ByCode(int code) {
    if (code == 0) return nullptr;
    for (const auto& n : nodes_) {
      if (n->Code == code) return n.get();
    }
    return nullptr;
  }
  Node& NeedById(const std::string& id) {
    Node* n = ById(id);
    if (n == nullptr) throw StepFailure("no device row for " + id);
    return *n;
  }
  // The parent of node `code`.
  Node& ParentOf(int code) {
    for (int guard = 0; guard <= static_cast<int>(nodes_.size()); ++guard) {
      auto has = [&](int Node::*link) {
        return std::find_if(nodes_.begin(), nodes_.end(),
                            [&](const auto& n) { return n.get()->*link == code; });
      };
      auto parent = has(&Node::Child);
      if (parent != nodes_.end()) return **parent;
      auto previous = has(&Node::Sibling);
      if (previous == nodes_.end()) break;
      code = (*previous)->Code;
    }
    throw StepFailure("no parent for node " + std::to_string(code));
  }
  std::vector<Node*> ChildrenOf(int code) {
    std::vector<Node*> children;
    Node* parent = ByCode(code);
    for (Node* c = parent ? ByCode(parent->Child) : nullptr; c != nullptr && children.size() <= nodes_.size();
         c = ByCode(c->Sibling)) {
      children.push_back(c);
    }
    return children;
  }
  Node* ChildOfModel(int code, const std::string& model) {
    for (Node* c : ChildrenOf(code)) {
      if (ModelOf(c->ClassId) == model) return c;
    }
    return nullptr;
  }

  // Links `child` as the last child of `parent`. A node already linked is
  // left where it is.
  void AppendChild(int parent, int child) {
    if (!linked_.insert(child).second) {
      Trace("node " + std::to_string(child) + " is linked already; left under its first parent");
      return;
    }
    Node* p = ByCode(parent);
    if (p == nullptr) throw StepFailure("no node " + std::to_string(parent) + " to link under");
    p->Changed = true;
    if (p->Child == 0) {
      p->Child = child;
      return;
    }
    std::vector<Node*> children = ChildrenOf(parent);
    children.back()->Sibling = child;
    children.back()->Changed = true;
  }

  // Numbers a stored device, marks it "X" and links it under `parent`.
  void Place(Node& n, int parent, const std::string& newClass = {}) {
    n.Code = ++counter_;
    n.State = "X";
    if (!newClass.empty()) n.ClassId = newClass;
    n.Changed = true;
    AppendChild(parent, n.Code);
  }

  // Adds a row of a new node (a new virtual id, state "V"), numbered unless
  // `numbered` is false.
  Node& AddVirtual(const std::string& classId, const std::string& description, bool numbered,
                   std::string id = {}) {
    if (id.empty()) id = main_.NewVirtualId(0);
    auto n = std::make_unique<Node>();
    n->Id = id;
    n->ClassId = classId;
    n->Description = description.substr(0, kDescriptionWidth);
    n->State = "V";
    n->Code = numbered ? ++counter_ : 0;
    Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspDescrizione, DspProgramId, DspNeuronId, DspStato) "
        "VALUES (:plant, :code, :description, :class, :id, :state)",
        {{"plant", plant_},
         {"code", n->Code == 0 ? TValue() : TValue(n->Code)},
         {"description", n->Description},
         {"class", classId},
         {"id", id},
         {"state", n->State}});
    n->RowId = std::stoll(Text(
        Select("SELECT max(rowid) AS RowNo FROM Dispositivi WHERE ImpCodice = :plant", {{"plant", plant_}})
            .front(),
        "RowNo"));
    nodes_.push_back(std::move(n));
    return *nodes_.back();
  }
  int AddGroup(const std::string& classId, const std::string& description, int parent) {
    const int code = AddVirtual(classId, description, true).Code;
    AppendChild(parent, code);
    return code;
  }

  // ---- Progress ------------------------------------------------------------

  void Status(const std::string& label, const std::string& text) {
    if (!ui_.KeepGoing()) throw StepFailure(Translate("Stopped by the user"));
    ui_.SetStatusText(label + text);
  }
  void Analyzing(const std::string& label, const std::string& id) {
    Status(label, FillPlaceholder(Translate("Analyzing device %s"), id));
  }
  // The progress of an inner row: the outer device, `suffix` (" -> Simbra
  // %s") and the inner device.
  void AnalyzingInner(const std::string& label, const char* suffix, const std::string& outer,
                      const std::string& inner) {
    Status(label,
           Translate("Rebuiding structure") + ": " +
               FillPlaceholder(FillPlaceholder(Translate("Analyzing device %s") + suffix, outer), inner));
  }
  void AddingUser(const std::string& label, int address) {
    Status(label, Translate("Rebuiding structure") + ": " +
                      FillPlaceholder(Translate("Adding user %d"), std::to_string(address)));
  }

  // ---- Block controllers (steps 2a-2d) ------------------------------------

  void BlockControllers() {
    Trace("Analyzing Garvo blocks");
    const std::string garvo = DataTable("Garvo");
    if (garvo.empty()) return;
    controllers_ = Select("SELECT D.* FROM Dispositivi M, " + garvo +
                              " D WHERE M.ImpCodice = :plant AND D.ImpCodice = :plant2 AND "
                              "M.DspNeuronId = D.DspNeuronId ORDER BY D.CfgUserFirst",
                          {{"plant", plant_}, {"plant2", plant_}});
    std::set<std::string> seen;
    std::vector<Row> unique;
    for (const Row& row : controllers_) {
      const Node* controller = ById(Text(row, "DspNeuronId"));
      if (controller != nullptr && controller->Held) continue;
      if (seen.insert(Text(row, "DspNeuronId")).second) unique.push_back(row);
    }
    controllers_ = unique;
    for (const Row& row : controllers_) {
      const std::string id = Text(row, "DspNeuronId");
      Analyzing("2a. Garvo: ", id);
      Node& controller = NeedById(id);
      controller.Code = ++counter_;
      controller.State = "X";
      controller.Changed = true;
      auto core =
          vusk_ && in_.CoreDevices ? in_.CoreDevices->find(id) : std::map<std::string, int>::const_iterator();
      int parent = 1;
      if (vusk_ && in_.CoreDevices && core != in_.CoreDevices->end() && core->second >= 0 &&
          core->second < static_cast<int>(in_.Cores->size())) {
        TCore& entry = (*in_.Cores)[static_cast<std::size_t>(core->second)];
        const int norvik = CoreNode(entry.Mac);
        if (norvik >= 0) parent = entry.NodeCode = norvik;
      }
      AppendChild(parent, controller.Code);
    }
  }

  void ZqBlocksAndPlates() {
    Trace("Looking for Zq plates (Simbra)");
    const std::string simbra = DataTable("Simbra");
    if (simbra.empty()) return;
    for (const Row& controller : controllers_) {
      const std::string id = Text(controller, "DspNeuronId");
      Analyzing("2b. Garvo: ", id);
      const int g = NeedById(id).Code;
      int a = Int(controller, "CfgSimbraBase");
      const int count = Int(controller, "CfgSimbraMasterCount");
      Trace("MasterSimbraCount = " + std::to_string(count));
      auto plates = Select("SELECT DspNeuronId, CfgAddr FROM " + simbra +
                               " WHERE ImpCodice = :plant AND CfgAddr >= :first AND CfgAddr < :end AND "
                               "CfgPlateType = 1 ORDER BY CfgAddr",
                           {{"plant", plant_}, {"first", a}, {"end", a + 4 * count}});
      std::size_t next = 0;
      for (int slot = 0; slot < count; ++slot, a += 4) {
        while (next < plates.size() && Int(plates[next], "CfgAddr") < a) ++next;
        std::string plateId;
        if (next < plates.size() && Int(plates[next], "CfgAddr") == a) {
          plateId = Text(plates[next++], "DspNeuronId");
        } else {
          plateId = main_.NewVirtualId(0);
          Execute("INSERT INTO " + simbra +
                      " (ImpCodice, DspNeuronId, CfgAddr, CfgLastSimbraAddr, CfgBlockUserFirst, "
                      "CfgBlockUserCount, "
                      "CfgBlockCallOffset, CfgUsedButtons, CfgPlateType, CfgButtonMode, CfgPEMode, "
                      "CfgPorterButtonEn, CfgPEConfigMode) VALUES (:plant, :id, :addr, :last, 0, 0, 0, 4, 1, "
                      "0, 0, 0, "
                      "0)",
                  {{"plant", plant_}, {"id", plateId}, {"addr", a}, {"last", a}});
          AddVirtual("Simbra", "Lenvo,Jasko,Murak plate", false, plateId);
        }
        AnalyzingInner("2b. Garvo: ", " -> Simbra %s", id, plateId);
        Node* plate = ById(plateId);
        if (plate == nullptr || plate->Code != 0) continue;
        const int block = AddGroup("BLOCKZq", "Zq block " + std::to_string(zqBlock_++), g);
        const int plateNode = AddGroup("PLATEZq", "Zq plate", block);
        Place(*plate, plateNode);
      }
    }
  }

  void VyrPlates() {
    Trace("Looking for Vyr plates");
    for (const VyrPlateClass& plateClass : kVyrPlateClasses) {
      const std::string classId = plateClass.classId;
      const std::string table = DataTable(classId);
      if (table.empty()) continue;
      for (const Row& controller : controllers_) {
        const std::string id = Text(controller, "DspNeuronId");
        Analyzing("2c. Garvo: ", id);
        auto plates = Select("SELECT DspNeuronId FROM " + table +
                                 " WHERE ImpCodice = :plant AND CfgAddr >= :first AND CfgAddr <= :last",
                             {{"plant", plant_},
                              {"first", Int(controller, "CfgBlockFirst")},
                              {"last", Int(controller, "CfgBlockLast")}});
        for (const Row& row : plates) {
          AnalyzingInner("2c. Garvo: ", plateClass.progress, id, Text(row, "DspNeuronId"));
          Node* plate = ById(Text(row, "DspNeuronId"));
          if (plate == nullptr || plate->Code != 0 || plate->Held) continue;
          const int g = NeedById(id).Code;
          Node* group = ChildOfClass(g, "PLATEVyr");
          Place(*plate, group ? group->Code : AddGroup("PLATEVyr", "Plate Vyr", g));
        }
      }
    }
  }

  Node* ChildOfClass(int code, const std::string& classId) {
    for (Node* c : ChildrenOf(code)) {
      if (c->ClassId == classId) return c;
    }
    return nullptr;
  }

  void SlavePlates() {
    Trace("Connecting Zq plates to its master");
    const std::string simbra = DataTable("Simbra");
    if (simbra.empty()) return;
    // Every master plate of this plant: both tables are qualified by the
    // plant code.
    auto masters = Select("SELECT D.DspNeuronId, D.CfgAddr FROM Dispositivi M, " + simbra +
                              " D WHERE M.ImpCodice = :plant AND D.ImpCodice = :plant2 AND "
                              "M.DspNeuronId = D.DspNeuronId AND D.CfgPlateType = 1",
                          {{"plant", plant_}, {"plant2", plant_}});
    for (const Row& master : masters) {
      const std::string id = Text(master, "DspNeuronId");
      Analyzing("2d. Simbra: ", id);
      Node& plate = NeedById(id);
      // A plate no controller's slot took stays among the collected devices,
      // with the plates it leads: what the rest of the plant holds is no
      // reason to lose it too.
      if (plate.Code == 0) {
        Trace("master plate " + id + " has no place; left among the collected devices");
        continue;
      }
      const int p = ParentOf(plate.Code).Code;
      auto slaves =
          Select("SELECT DISTINCT DspNeuronId FROM " + simbra +
                     " WHERE ImpCodice = :plant AND CfgPlateType = 0 AND CfgAddr > :addr AND "
                     "CfgAddr < :end",
                 {{"plant", plant_}, {"addr", Int(master, "CfgAddr")}, {"end", Int(master, "CfgAddr") + 4}});
      for (const Row& row : slaves) {
        AnalyzingInner("2d. Simbra: ", " -> Simbra %s", id, Text(row, "DspNeuronId"));
        Node* slave = ById(Text(row, "DspNeuronId"));
        if (slave != nullptr && slave->Code == 0) Place(*slave, p);
      }
    }
  }

  // ---- Users (steps 2e, 2f) -------------------------------------------------

  // The last address of a range, after the many-users prompt.
  int LastUser(int first, int last) {
    if (last - first > kManyUsers) last = first + ui_.AskUserCount(last - first + 1) - 1;
    return last;
  }

  // The user node of address `s`: the one the USER table holds, or a new one
  // (numbered and "V" when `numbered`, else "#" without number). Null when
  // the USER table names an id that has no device row.
  Node* TakeUser(int s, bool numbered, int prefix, int first, int last) {
    auto users =
        Select("SELECT DspNeuronId FROM " + users_ + " WHERE ImpCodice = :plant AND UtnIndirizzoVyr = :addr",
               {{"plant", plant_}, {"addr", s}});
    if (!users.empty()) {
      Node* user = ById(Text(users.front(), "DspNeuronId"));
      if (user == nullptr) Trace("user " + std::to_string(s) + " has no device row; left out");
      return user;
    }
    Node& user = AddVirtual("USER", "User" + std::to_string(s), numbered);
    user.MadeHere = true;
    if (!numbered) user.State = "#";
    Execute("INSERT INTO " + users_ +
                " (ImpCodice, DspNeuronId, UtnIndirizzoVyr, FntCodice, UtnNomeLinea1, UtnDisplayOnPlate, "
                "DspStato, "
                "UtnCodPersonalizzato) VALUES (:plant, :id, :addr, 4, :name, 1, 'V', :code)",
            {{"plant", plant_},
             {"id", user.Id},
             {"addr", s},
             {"name", user.Description},
             {"code", FormatUserCallCode(prefix, s, first, last)}});
    return &user;
  }

  void ZqUsers() {
    Trace("Build Zq user blocks");
    const std::string simbra = DataTable("Simbra");
    users_ = DataTable("USER");
    if (users_.empty()) throw StepFailure(Translate("Cannot open the table") + " USER");
    if (simbra.empty()) return;
    for (const Row& controller : controllers_) {
      const std::string id = Text(controller, "DspNeuronId");
      const int base = Int(controller, "CfgSimbraBase");
      auto plates = Select(
          "SELECT DspNeuronId, CfgBlockUserFirst, CfgBlockUserCount FROM " + simbra +
              " WHERE ImpCodice = :plant AND CfgAddr >= :first AND CfgAddr < :end AND "
              "CfgPlateType = 1",
          {{"plant", plant_}, {"first", base}, {"end", base + 4 * Int(controller, "CfgSimbraMasterCount")}});
      for (const Row& plate : plates) {
        Analyzing("2e. Simbra: ", id);
        const int prefix = NeedById(id).Code - 1;
        const int first = Int(plate, "CfgBlockUserFirst");
        if (first == 0) continue;
        // A plate without a place has no block to hold its users.
        if (NeedById(Text(plate, "DspNeuronId")).Code == 0) continue;
        const int last = LastUser(first, first + Int(plate, "CfgBlockUserCount") - 1);
        int group = -1;
        for (int s = first; s <= last; ++s) {
          AddingUser("2e. Simbra: ", s);
          Node* user =
              TakeUser(s, true, prefix, Int(controller, "CfgUserFirst"), Int(controller, "CfgUserLast"));
          if (user == nullptr) continue;
          if (group == -1) {
            const Node& plateNode = NeedById(Text(plate, "DspNeuronId"));
            const int block = ParentOf(ParentOf(plateNode.Code).Code).Code;
            group = AddGroup("USERS", "Users", block);
          }
          if (user->Code == 0) {
            user->Code = ++counter_;
            user->State = "X";
            user->Changed = true;
          }
          AppendChild(group, user->Code);
        }
      }
    }
  }

  void ControllerUsers() {
    for (const Row& controller : controllers_) {
      const std::string id = Text(controller, "DspNeuronId");
      Analyzing("2f. Garvo: ", id);
      const int g = NeedById(id).Code;
      const int first = Int(controller, "CfgUserFirst");
      if (first == 0) continue;
      const int last = LastUser(first, Int(controller, "CfgUserLast"));
      int group = -1;
      for (int s = first; s <= last; ++s) {
        AddingUser("2f. Garvo: ", s);
        Node* user = TakeUser(s, false, g - 1, first, Int(controller, "CfgUserLast"));
        if (user == nullptr || user->State != "#") continue;
        if (group == -1) group = AddGroup("USERS", "Users", g);
        Place(*user, group);
      }
    }
  }

  // ---- Cores and the main group (steps 2f, 3a-3e) ------------------------

  void CoreNodes() {
    for (TCore& core : *in_.Cores) {
      Analyzing("2f. Norvik: ", core.Mac);
      if (core.NodeCode < 0 && core.Reached && !Contains(in_.GatewaysLeftOut, core.Mac))
        core.NodeCode = CoreNode(core.Mac);
    }
    Analyzing("2f. MAIN: ", "");
  }

  // The Norvik node of the core `mac` under the root, once the core's
  // set-up gave it its data row; -1, and the core listed as left out, when
  // it did not: a gateway node without its MAC and address loses its core.
  int CoreNode(const std::string& mac) {
    const std::string id = main_.NewVirtualId(0);
    if (in_.CoreSetup) in_.CoreSetup->ImportCoreSetup(id, mac);
    if (DataRow("Norvik", id).empty()) {
      Trace("Norvik " + mac + ": no set-up read; its node is left out");
      if (!Contains(in_.GatewaysLeftOut, mac)) in_.GatewaysLeftOut.push_back(mac);
      return -1;
    }
    // The node's row first: the groups made on its way take ids of their own.
    const int code = AddVirtual("Norvik", "Norvik device", true, id).Code;
    AppendChild(GatewayParent(mac), code);
    return code;
  }

  // The grouping node the gateway of `mac` stood under, the groups on the
  // way made anew where the rebuild has none yet (the main group is the one
  // the main devices share); the root when it stood there or was not known.
  int GatewayParent(const std::string& mac) {
    if (in_.GatewayGroups == nullptr) return 1;
    auto chain = in_.GatewayGroups->find(UpperText(mac));
    if (chain == in_.GatewayGroups->end()) return 1;
    int parent = 1;
    for (const auto& [classId, ordinal] : chain->second) {
      if (parent == 1 && classId == "MAIN" && ordinal == 1) {
        parent = MainGroup();
        continue;
      }
      std::vector<Node*> groups;
      for (Node* child : ChildrenOf(parent))
        if (child->ClassId == classId) groups.push_back(child);
      while (static_cast<int>(groups.size()) < ordinal)
        groups.push_back(ByCode(AddGroup(classId, GroupDescription(classId), parent)));
      parent = groups[static_cast<std::size_t>(ordinal - 1)]->Code;
    }
    return parent;
  }
  static std::string GroupDescription(const std::string& classId) {
    if (classId == "MAIN") return "Main";
    if (classId == "USERS") return "Users";
    for (const MainGroupRule& rule : kMainGroupRules)
      if (classId == rule.groupClass) return rule.groupDescription;
    return classId;
  }
  static bool Contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
  }

  std::vector<Node*> Unplaced(const std::vector<std::string>& classes) {
    std::vector<Node*> found;
    for (const auto& n : nodes_) {
      if (n->State == "#" && !n->Held &&
          (classes.empty() || std::find(classes.begin(), classes.end(), n->ClassId) != classes.end()))
        found.push_back(n.get());
    }
    return found;
  }

  int MainGroup() {
    if (mainGroup_ == -1) mainGroup_ = AddGroup("MAIN", "Main", 1);
    return mainGroup_;
  }

  // The gateway node of the core that device `id` stands behind in a Vusk
  // plant; 0 when the plant has no cores, the device no core, or its core
  // no node. Programming reaches a device through the gateway above it, so
  // what stands behind a core is placed under that core's node.
  int CoreNodeOf(const std::string& id) const {
    if (!vusk_ || in_.CoreDevices == nullptr) return 0;
    auto core = in_.CoreDevices->find(id);
    if (core == in_.CoreDevices->end() || core->second < 0 ||
        core->second >= static_cast<int>(in_.Cores->size()))
      return 0;
    const int node = (*in_.Cores)[static_cast<std::size_t>(core->second)].NodeCode;
    return node > 0 ? node : 0;
  }

  // Each device no block controller took goes into its class's group: under
  // its core's gateway node in a Vusk plant, else under the main group.
  void MainGroups() {
    std::map<std::pair<int, std::string>, int> groups;  // by container (0: the main group) and class
    for (const MainGroupRule& rule : kMainGroupRules) {
      for (Node* n : Unplaced({rule.classId})) {
        Analyzing(rule.label, n->Id);
        const int container = CoreNodeOf(n->Id);
        auto group = groups.find({container, rule.groupClass});
        if (group == groups.end()) {
          const int parent = container > 0 ? container : MainGroup();
          group = groups
                      .emplace(std::pair{container, std::string(rule.groupClass)},
                               AddGroup(rule.groupClass, rule.groupDescription, parent))
                      .first;
        }
        Place(*n, group->second);
      }
    }
  }

  void Routers() {
    Trace("Connecting Tolma");
    for (Node* router : Unplaced({std::begin(kRouterClasses), std::end(kRouterClasses)})) {
      Analyzing("3e. Tolma: ", router->Id);
      const Row row = DataRow("Tolma.S", router->Id);
      const int core = CoreNodeOf(router->Id);
      int parent = core > 0 ? core : 1;
      if (Int(row, "CfgLine1") != Int(row, "CfgLine2") && Int(row, "CfgLine2") != 0) {
        const int panel = PanelAt(Int(row, "CfgPorter1"));
        if (panel != 1) {
          parent = panel;
        } else {
          Trace("Warning: Non ci sono targhe di indirizzo " + std::to_string(Int(row, "CfgPorter1")) +
                " per connettere l'Tolma separatore '" + router->Id + "' come filgio");
        }
      }
      Place(*router, parent);
    }
  }

  // The node of the panel or switchboard of call address `address`; the root
  // when none has a place.
  int PanelAt(int address) {
    for (const char* classId : kRouterPanelClasses) {
      const std::string table = DataTable(classId);
      if (table.empty()) continue;
      for (const Row& row :
           Select("SELECT DspNeuronId FROM " + table + " WHERE ImpCodice = :plant AND CfgAddr = :addr",
                  {{"plant", plant_}, {"addr", address}})) {
        Node* panel = ById(Text(row, "DspNeuronId"));
        if (panel != nullptr && panel->Code != 0) return panel->Code;
      }
    }
    return 1;
  }

  // ---- Call devices (steps 3f, 4a, 4b) -------------------------------------

  Node* UserAt(int address) {
    if (address == 0) return nullptr;
    auto users =
        Select("SELECT DspNeuronId FROM " + users_ + " WHERE ImpCodice = :plant AND UtnIndirizzoVyr = :addr",
               {{"plant", plant_}, {"addr", address}});
    if (users.empty()) return nullptr;
    Node* user = ById(Text(users.front(), "DspNeuronId"));
    return user != nullptr && user->Code != 0 ? user : nullptr;
  }

  void PushButtonInterfaces() {
    Trace("Connecting Kemra");
    const std::string simbra = DataTable("Simbra");
    const std::string garvo = DataTable("Garvo");
    for (Node* device : Unplaced({std::begin(kKemraClasses), std::end(kKemraClasses)})) {
      Analyzing("3f. ", device->Id);
      const Row keys = DataRow("Kemra.O", device->Id);
      int lo = INT_MAX, hi = -INT_MAX;
      for (int key = 1; key <= kKemraKeys; ++key) {
        char name[32];
        std::snprintf(name, sizeof name, "CfgAddressKey%02d", key);
        const int v = Int(keys, name);
        if (v != 0) lo = std::min(lo, v), hi = std::max(hi, v);
      }
      if (lo > hi) continue;
      if (lo == hi) {
        if (Node* user = UserAt(lo)) Place(*device, user->Code, "Kemra.O");
        continue;
      }
      int parent = 0;
      if (!simbra.empty()) {
        auto plates =
            Select("SELECT DspNeuronId FROM " + simbra +
                       " WHERE ImpCodice = :plant AND CfgPlateType = 1 AND CfgBlockUserFirst <= :lo AND "
                       "CfgBlockUserFirst + CfgBlockUserCount >= :hi",
                   {{"plant", plant_}, {"lo", lo}, {"hi", hi}});
        if (!plates.empty()) {
          Node& plate = NeedById(Text(plates.front(), "DspNeuronId"));
          if (plate.Code != 0) parent = ParentOf(ParentOf(plate.Code).Code).Code;
        }
      }
      if (parent == 0 && !garvo.empty()) {
        auto controllers =
            Select("SELECT DspNeuronId FROM " + garvo +
                       " WHERE ImpCodice = :plant AND CfgUserFirst <= :lo AND CfgUserLast >= :hi",
                   {{"plant", plant_}, {"lo", lo}, {"hi", hi}});
        if (!controllers.empty()) parent = NeedById(Text(controllers.front(), "DspNeuronId")).Code;
      }
      if (parent != 0) Place(*device, parent, "Kemra.U");
    }
  }

  // A PABX interface takes its user's place: it gets the user's number, so
  // the link that led to the user now leads to it, takes over the user's
  // next-sibling link, and the user, newly numbered, becomes its last child.
  void PabxInterfaces() {
    Trace("Connecting Haskel");
    for (Node* pabx : Unplaced({"Haskel"})) {
      Analyzing("4a. ", pabx->Id);
      Node* user = UserAt(Int(DataRow("Haskel", pabx->Id), "CfgPabxAddrA"));
      if (user == nullptr || ChildOfModel(user->Code, "Kemra") != nullptr) continue;
      const int u = user->Code;
      user->Code = ++counter_;
      pabx->Code = u;
      pabx->State = "X";
      pabx->Sibling = user->Sibling;
      user->Sibling = 0;
      pabx->Changed = user->Changed = true;
      AppendChild(u, user->Code);
    }
  }

  void Derivatives() {
    Trace("Connecting derivatives");
    for (Node* device : Unplaced({})) {
      Analyzing("4b. ", device->Id);
      const std::string table = DataTable(device->ClassId);
      if (table.empty()) continue;  // a class without data table carries no address
      const Row row = DataRow(device->ClassId, device->Id);
      int address = 0;
      for (const char* field : kUserAddressFields) {
        if (row.count(field)) {
          address = Int(row, field);
          break;
        }
      }
      Node* user = UserAt(address);
      if (user == nullptr) continue;
      Node* kemra = ChildOfModel(user->Code, "Kemra");
      Place(*device, kemra ? kemra->Code : user->Code);
    }
  }

  // ---- Call codes ------------------------------------------------------------

  // A user's call code that a device handed back and that differs from the
  // code the plant computes for the user's place is the installer's own: it
  // is marked typed by hand, so that no recompute replaces it; every other
  // placed user's codes are the plant's (a user this rebuild made has the
  // code it computed). The plant's
  // code is the users' default one: the ordinal of the nearest block
  // controller among the controllers of its tree level, then the user's
  // ordinal among the users below that controller (of the whole tree without
  // one) with at least three digits, both counted in pre-order from 1.
  void MarkCodesTypedByHand() {
    struct Seen {
      Node* node;
      int level;
    };
    std::vector<Seen> order;  // the tree in pre-order
    std::set<int> met;
    std::function<void(int, int)> walk = [&](int code, int level) {
      for (Node* n = ByCode(code); n != nullptr && met.insert(n->Code).second; n = ByCode(n->Sibling)) {
        order.push_back({n, level});
        walk(n->Child, level + 1);
      }
    };
    walk(1, 0);
    std::vector<Seen> controllers;  // the block controllers above the node being walked
    std::map<int, int> controllersAtLevel;
    std::map<Node*, int> usersBelow;  // users met so far below each controller
    int usersOutside = 0;
    for (const Seen& seen : order) {
      while (!controllers.empty() && controllers.back().level >= seen.level) controllers.pop_back();
      if (seen.node->ClassId == "Garvo") {
        const int ordinal = ++controllersAtLevel[seen.level];
        controllers.push_back(seen);
        usersBelow[seen.node] = 0;
        seen.node->BlockOrdinal = ordinal;
        continue;
      }
      if (seen.node->ClassId != "USER") continue;
      for (const Seen& c : controllers) ++usersBelow[c.node];
      ++usersOutside;
      const int block = controllers.empty() ? 0 : controllers.back().node->BlockOrdinal;
      const int user = controllers.empty() ? usersOutside : usersBelow[controllers.back().node];
      char code[32];
      std::snprintf(code, sizeof code, "%d%03d", block, user);
      auto rows = Select(
          "SELECT UtnCodPersonalizzato FROM " + users_ + " WHERE ImpCodice = :plant AND DspNeuronId = :id",
          {{"plant", plant_}, {"id", seen.node->Id}});
      if (rows.empty()) continue;
      const std::string held = Text(rows.front(), "UtnCodPersonalizzato");
      const bool byHand = !seen.node->MadeHere && held != code;
      if (byHand)
        Trace("user " + seen.node->Id + ": call code " + held + " is not the plant's " + code +
              "; kept as typed by hand");
      Execute("UPDATE " + users_ +
                  " SET UtnChgPersonalizzato = :byHand WHERE ImpCodice = :plant AND DspNeuronId = :id",
              {{"byHand", std::string(byHand ? kCodesByHand : kCodesComputed)},
               {"plant", plant_},
               {"id", seen.node->Id}});
    }
  }

  TMainInterface& main_;
  TRebuildUi& ui_;
  TRebuildInput& in_;
  TDatabase& db_;
  const int plant_;
  const bool vusk_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::set<int> linked_;
  std::vector<Row> controllers_;
  std::string users_;
  int counter_ = 0;
  int zqBlock_ = 1;
  int mainGroup_ = -1;
};

}  // namespace

std::string FormatUserCallCode(int prefix, int address, int first, int last) {
  const int span = last - first;
  const int index = address - first;
  const int digits = span < 10 ? 1 : span < 100 ? 2 : span < 1000 ? 3 : 0;
  char text[40];
  std::snprintf(text, sizeof text, "%d%0*d", prefix, digits, index);
  return text;
}

bool RebuildStructure(TMainInterface& main, TRebuildUi& ui, TRebuildInput& input, std::string* failure) {
  const std::string title = Translate("Rebuiding structure");
  std::string error;
  TDatabase* db = FindSession("")->FindDatabase(main.GetDatabaseName());
  if (db == nullptr) {
    error = "no database " + main.GetDatabaseName();
  } else {
    try {
      db->Open();
      TTransaction transaction(*db);
      Rebuild(main, ui, input, *db).Run();
      transaction.Commit();
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  if (error.empty()) {
    ui.SetStatusText(title + ": " + Translate(" Done "));
    return true;
  }
  Trace("rebuild failed: " + error);
  ui.SetStatusText(title + ": " + Translate(" FAIL! ") + error);
  if (failure != nullptr) *failure = title + ": " + error;
  return false;
}

void RemoveGroupingRows(TMainInterface& main) {
  std::string names;
  for (std::size_t i = 0; i < std::size(kGroupingClasses); ++i)
    names += (i ? ", :c" : ":c") + std::to_string(i);
  TQuery query;
  query.SetDatabaseName(main.GetDatabaseName());
  query.SetSQL("DELETE FROM Dispositivi WHERE ImpCodice = :plant AND DspProgramId IN (" + names + ")");
  query.ParamByName("plant").SetAsInteger(main.GetPlantCode());
  for (std::size_t i = 0; i < std::size(kGroupingClasses); ++i) {
    query.ParamByName("c" + std::to_string(i)).SetAsString(kGroupingClasses[i]);
  }
  query.ExecSQL();
}

}  // namespace recovery
