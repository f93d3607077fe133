// What a recovery keeps of the installer's plant (PlantKeep.h).
#include "corvida/sync/recovery/PlantKeep.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/recovery/RecoveryTables.h"
#include "corvida/sync/recovery/ZqRecords.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "plugin-interface/MainInterface.h"

namespace recovery {

namespace {

// A user's codes typed by hand or the plant's own: no device holds it.
constexpr char kCodesByHandColumn[] = "UtnChgPersonalizzato";
constexpr int kPageLines = 4;
// A gateway's MAC address in its data row.
constexpr char kMacColumn[] = "CfgInternalMacAddress";

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool IsVirtual(const std::string& id) { return id.find('$') != std::string::npos; }

// Runs `sql` (bound to the plant code as :plant) and hands each row to `row`.
template <typename F>
void EachRow(TMainInterface& main, const std::string& sql, F row) {
  TQuery query(sql, main.GetDatabaseName());
  query.ParamByName("plant").SetAsInteger(main.GetPlantCode());
  query.Open();
  for (; !query.Eof(); query.Next()) row(query);
}

void Execute(TMainInterface& main, const std::string& sql,
             const std::vector<std::pair<std::string, TValue>>& params) {
  TQuery query(sql, main.GetDatabaseName());
  for (const auto& [name, value] : params) query.ParamByName(name).SetValue(value);
  query.ExecSQL();
}

// The plant's tables that keep rows of devices, as the database spells
// them, with the user table and the gateway table picked out.
struct Tables {
  std::vector<std::string> Data;
  std::string Users, Gateways;
};
Tables PlantTables(TMainInterface& main) {
  Tables tables;
  TDatabase* db = FindSession("")->FindDatabase(main.GetDatabaseName());
  if (db == nullptr) return tables;
  for (const std::string& name : ReadDeviceDataTables(*db)) {
    const std::string table = db->ResolveTableName(name);
    bool listed = false;
    for (const std::string& t : tables.Data) listed = listed || t == table;
    if (!listed) tables.Data.push_back(table);
  }
  auto resolved = [&](const std::string& classId) {
    const std::string name = main.GetDataTableName(classId);
    return name.empty() ? std::string() : db->ResolveTableName(name);
  };
  tables.Users = resolved("USER");
  tables.Gateways = resolved("Norvik");
  return tables;
}

// Who a row of `table` belongs to: "D:" and a device's identifier, "U:" and
// a user's call address, "G:" and a gateway's MAC address; "" for a row of
// a grouping node or a placeholder.
std::string HolderOf(const Tables& tables, const std::string& table, TDataSet& row) {
  if (table == tables.Users) {
    const int address = static_cast<int>(row.FieldByName("UtnIndirizzoVyr").AsInteger());
    return address > 0 ? "U:" + std::to_string(address) : std::string();
  }
  if (table == tables.Gateways) {
    const std::string mac = UpperText(row.FieldByName(kMacColumn).AsString());
    return mac.empty() ? std::string() : "G:" + mac;
  }
  const std::string id = UpperText(row.FieldByName("DspNeuronId").AsString());
  return id.empty() || IsVirtual(id) ? std::string() : "D:" + id;
}

// The holder of every device row, by the row's identifier. A node the
// installer removed (its row waits for the next download to clear it) holds
// nothing of the plant.
std::set<std::string> RemovedIds(TMainInterface& main) {
  std::set<std::string> removed;
  EachRow(main, "SELECT DspNeuronId FROM Dispositivi WHERE ImpCodice = :plant AND DspStato = 'C'",
          [&](TDataSet& row) { removed.insert(row.FieldByName("DspNeuronId").AsString()); });
  return removed;
}
std::map<std::string, std::string> Holders(TMainInterface& main, const Tables& tables) {
  const std::set<std::string> removed = RemovedIds(main);
  std::map<std::string, std::string> holders;
  for (const std::string& table : {tables.Users, tables.Gateways}) {
    if (table.empty()) continue;
    EachRow(main, "SELECT * FROM " + table + " WHERE ImpCodice = :plant ORDER BY rowid", [&](TDataSet& row) {
      const std::string holder = HolderOf(tables, table, row);
      const std::string id = row.FieldByName("DspNeuronId").AsString();
      if (!holder.empty() && !removed.count(id)) holders.emplace(id, holder);
    });
  }
  EachRow(main, "SELECT DspNeuronId FROM Dispositivi WHERE ImpCodice = :plant", [&](TDataSet& row) {
    const std::string id = row.FieldByName("DspNeuronId").AsString();
    if (!id.empty() && !IsVirtual(id) && !removed.count(id)) holders.emplace(id, "D:" + UpperText(id));
  });
  return holders;
}

bool Identity(const std::string& column) {
  return column == "ImpCodice" || column == "DspNeuronId" || column == "RowNo" || column == "DspStato";
}

std::string PageKey(TDataSet& row) {
  return "D:" + UpperText(row.FieldByName("DspNeuronId").AsString()) + " " +
         row.FieldByName("TstTipo").AsString() + "." + row.FieldByName("TstPagina").AsString();
}

// Links the children of every node of the current tree in the order they
// had in `kept` (an item matched by its key, a grouping node by its slot);
// children `kept` did not have follow, in the order they stand.
void KeepSiblingOrder(TMainInterface& main, const TTreeSlots& kept) {
  std::map<std::string, int> rank;
  for (const auto& [slot, node] : kept) rank.emplace(node.Key.empty() ? slot : node.Key, node.Rank);
  TTreeSlots now;
  PicturePlant(main, &now);
  struct Child {
    int now, was, code;
  };
  std::map<int, std::vector<Child>> children;  // by parent
  for (const auto& [slot, node] : now) {
    auto was = rank.find(node.Key.empty() ? slot : node.Key);
    children[node.Parent].push_back({node.Rank, was == rank.end() ? INT_MAX : was->second, node.Code});
  }
  const int plant = main.GetPlantCode();
  for (auto& [parent, list] : children) {
    if (parent == 0 || list.size() < 2) continue;
    std::sort(list.begin(), list.end(), [](const Child& a, const Child& b) { return a.now < b.now; });
    std::vector<Child> kept = list;
    std::stable_sort(kept.begin(), kept.end(), [](const Child& a, const Child& b) { return a.was < b.was; });
    bool same = true;
    for (std::size_t i = 0; i < list.size(); ++i) same = same && list[i].code == kept[i].code;
    if (same) continue;
    Execute(main,
            "UPDATE Dispositivi SET DspCdcFiglio = :child WHERE ImpCodice = :plant AND DspCodice = :code",
            {{"child", kept.front().code}, {"plant", plant}, {"code", parent}});
    for (std::size_t i = 0; i < kept.size(); ++i) {
      Execute(main,
              "UPDATE Dispositivi SET DspCdcFratello = :next WHERE ImpCodice = :plant AND DspCodice = :code",
              {{"next", i + 1 < kept.size() ? TValue(kept[i + 1].code) : TValue()},
               {"plant", plant},
               {"code", kept[i].code}});
    }
  }
}

// Moves the rows of the user table into the order of `order` (by holder),
// rows it does not name after them in the order they stand: each row is
// copied to the end of the table and the old one deleted.
void KeepUserOrder(TMainInterface& main, const Tables& tables, const std::vector<std::string>& order) {
  if (tables.Users.empty()) return;
  std::map<std::string, std::size_t> rank;
  for (const std::string& holder : order) rank.emplace(holder, rank.size());
  struct Row {
    long long rowid;
    std::size_t rank;
  };
  std::vector<Row> rows;
  EachRow(
      main, "SELECT rowid AS RowNo, * FROM " + tables.Users + " WHERE ImpCodice = :plant ORDER BY rowid",
      [&](TDataSet& row) {
        auto was = rank.find(HolderOf(tables, tables.Users, row));
        rows.push_back({row.FieldByName("RowNo").AsInteger(), was == rank.end() ? rank.size() : was->second});
      });
  std::vector<Row> wanted = rows;
  std::stable_sort(wanted.begin(), wanted.end(), [](const Row& a, const Row& b) { return a.rank < b.rank; });
  bool same = true;
  for (std::size_t i = 0; i < rows.size(); ++i) same = same && rows[i].rowid == wanted[i].rowid;
  if (same) return;
  for (const Row& row : wanted) {
    Execute(main, "INSERT INTO " + tables.Users + " SELECT * FROM " + tables.Users + " WHERE rowid = :row",
            {{"row", row.rowid}});
    Execute(main, "DELETE FROM " + tables.Users + " WHERE rowid = :row", {{"row", row.rowid}});
  }
}

// Whether a user's names, as the picture keeps them, hold any letter.
bool HasNames(const std::string& names) { return names.find_first_not_of("\" ") != std::string::npos; }

// The bus devices that stand right under each user of `picture` (its
// receivers and call modules), by the user's key.
std::map<std::string, std::set<std::string>> DevicesUnderUsers(const TPlantPicture& picture) {
  std::map<std::string, std::set<std::string>> under;
  for (const auto& [key, item] : picture) {
    if (key.rfind("D:", 0) == 0 && item.Under.rfind("U:", 0) == 0) under[item.Under].insert(key);
  }
  return under;
}

// The set `all` holds under `key`; an empty one when none.
const std::set<std::string>& SetAt(const std::map<std::string, std::set<std::string>>& all,
                                   const std::string& key) {
  static const std::set<std::string> none;
  auto found = all.find(key);
  return found == all.end() ? none : found->second;
}

bool Disjoint(const std::set<std::string>& a, const std::set<std::string>& b) {
  for (const std::string& each : a)
    if (b.count(each)) return false;
  return true;
}

std::size_t Shared(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::size_t shared = 0;
  for (const std::string& each : a) shared += b.count(each);
  return shared;
}

// One possible link between a node of the rebuilt plant and a kept one:
// how much identifies them as one (0: only their address or slot), and
// whether they stand at the same address or slot.
struct Link {
  std::size_t score;
  bool same;
  std::string now, was;
};

// Links each node of the rebuilt plant to at most one kept node, and the
// reverse: the strongest links first, a link that stands beside another as
// strong for either end left out (nothing tells which is which). A link by
// address or slot alone (score 0) is taken only when `byPlace` says so.
std::map<std::string, std::string> TakeLinks(std::vector<Link> links, bool byPlace) {
  std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
    return a.score != b.score ? a.score > b.score : a.same > b.same;
  });
  std::map<std::string, std::string> taken;  // now -> was
  std::set<std::string> wasTaken;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const Link& link = links[i];
    if ((link.score == 0 && (!byPlace || !link.same)) || taken.count(link.now) || wasTaken.count(link.was))
      continue;
    bool ambiguous = false;
    for (std::size_t j = 0; j < links.size() && !ambiguous; ++j) {
      const Link& other = links[j];
      if (j == i || other.score != link.score || other.same != link.same) continue;
      ambiguous = (other.now == link.now && !wasTaken.count(other.was)) ||
                  (other.was == link.was && !taken.count(other.now));
    }
    if (ambiguous) continue;
    taken.emplace(link.now, link.was);
    wasTaken.insert(link.was);
  }
  return taken;
}

// The device that serves an item: its nearest ancestor that is a device or
// a gateway (a Zq block is a place, not a device).
std::string ServingDevice(const TPlantPicture& picture, const TPictureItem& item) {
  std::string up = item.Under;
  for (std::size_t steps = 0; up.rfind("B:", 0) == 0 && steps < picture.size(); ++steps) {
    auto block = picture.find(up);
    if (block == picture.end()) break;
    up = block->second.Under;
  }
  return up;
}

// Which kept user each user of the rebuilt plant is, by key ("U:" and the
// call address): a user served by the same device whose names, whose
// devices or whose codes typed by hand are the same. By its address alone
// only while no user moved since the last download (no identifier links
// users of two addresses) and none was removed: a flat removed and another
// put at its place is a replacement, and what the bus still holds there is
// the removed flat, not the one at its address.
std::map<std::string, std::string> MatchUsers(const TKeptPlant& kept, const TPlantPicture& now,
                                              const std::string& usersTable) {
  const auto wasUnder = DevicesUnderUsers(kept.Picture);
  const auto nowUnder = DevicesUnderUsers(now);
  auto typed = [&](const std::string& key) {
    auto row = kept.Rows.find(usersTable + " " + key);
    if (row == kept.Rows.end()) return false;
    auto mark = row->second.find(kCodesByHandColumn);
    return mark != row->second.end() && UpperText(mark->second.Text) == "TRUE";
  };
  std::vector<Link> links;
  for (const auto& [nowKey, n] : now) {
    if (nowKey.rfind("U:", 0) != 0 || n.Address <= 0 || !n.Placed) continue;
    for (const auto& [wasKey, w] : kept.Picture) {
      if (wasKey.rfind("U:", 0) != 0 || w.Address <= 0 || !w.Placed ||
          ServingDevice(kept.Picture, w) != ServingDevice(now, n))
        continue;
      const std::set<std::string>& wasDevices = SetAt(wasUnder, wasKey);
      const std::set<std::string>& nowDevices = SetAt(nowUnder, nowKey);
      // Devices under two users that share none are two flats.
      if (!wasDevices.empty() && !nowDevices.empty() && Disjoint(wasDevices, nowDevices)) continue;
      std::size_t score = Shared(wasDevices, nowDevices);
      if (HasNames(w.Names) && w.Names == n.Names) ++score;
      if (typed(wasKey) && w.Codes == n.Codes) ++score;
      links.push_back({score, w.Address == n.Address, nowKey, wasKey});
    }
  }
  std::map<std::string, std::string> matched = TakeLinks(links, false);
  bool moved = false;
  for (const auto& [nowKey, wasKey] : matched) moved = moved || nowKey != wasKey;
  if (moved || !kept.RemovedUsers.empty()) return matched;
  return TakeLinks(links, true);
}

// The bus devices and gateways each node of `slots` holds, by slot.
std::map<std::string, std::set<std::string>> DevicesHeld(const TTreeSlots& slots) {
  std::map<int, std::string> slotOf;
  for (const auto& [slot, node] : slots) slotOf.emplace(node.Code, slot);
  std::map<std::string, std::set<std::string>> held;
  for (const auto& [slot, node] : slots) {
    if (node.Key.rfind("D:", 0) != 0 && node.Key.rfind("G:", 0) != 0) continue;
    std::set<int> seen;
    for (auto up = slotOf.find(node.Parent); up != slotOf.end() && seen.insert(up->first).second;
         up = slotOf.find(slots.at(up->second).Parent))
      held[up->second].insert(node.Key);
  }
  return held;
}

// Whether a node of the tree gets its name from the installer alone: a
// grouping node or a Zq block.
bool NamedByInstaller(const TTreeSlot& node) { return node.Key.empty() || node.Key.rfind("B:", 0) == 0; }

// Which kept grouping node or Zq block each one of the rebuilt tree is, by
// slot: one of its class that holds the same devices (most shared first);
// by its slot alone only where neither holds a bus device.
std::map<std::string, std::string> MatchGroups(const TTreeSlots& was, const TTreeSlots& now) {
  const auto wasHeld = DevicesHeld(was);
  const auto nowHeld = DevicesHeld(now);
  std::vector<Link> links;
  for (const auto& [nowSlot, n] : now) {
    if (!NamedByInstaller(n)) continue;
    for (const auto& [wasSlot, w] : was) {
      if (!NamedByInstaller(w) || w.ClassId != n.ClassId) continue;
      const std::set<std::string>& wasDevices = SetAt(wasHeld, wasSlot);
      const std::set<std::string>& nowDevices = SetAt(nowHeld, nowSlot);
      const std::size_t shared = Shared(wasDevices, nowDevices);
      if (shared > 0 || (wasDevices.empty() && nowDevices.empty() && wasSlot == nowSlot))
        links.push_back({shared, wasSlot == nowSlot, nowSlot, wasSlot});
    }
  }
  return TakeLinks(links, true);
}

// The keys and push buttons of a push-button interface's row.
constexpr int kKeys = 64;
constexpr int kButtons = 10;

// The column of key `key` (1 to 64) and of push button `button` (1 to 10).
std::string KeyColumn(int key) {
  const std::string digits = std::to_string(key);
  return "CfgAddressKey" + std::string(digits.size() < 2 ? "0" : "") + digits;
}
std::string ButtonColumn(int button) {
  const std::string digits = std::to_string(button);
  return "CfgIntercomm" + std::string(digits.size() < 2 ? "0" : "") + digits;
}

// A key layout from its columns, each read by `value`.
template <typename F>
TKeyLayout LayoutOf(F value) {
  TKeyLayout layout;
  for (std::size_t key = 0; key < layout.Keys.size(); ++key)
    layout.Keys[key] = value(KeyColumn(static_cast<int>(key) + 1));
  for (std::size_t button = 0; button < layout.Buttons.size(); ++button)
    layout.Buttons[button] = value(ButtonColumn(static_cast<int>(button) + 1));
  return layout;
}

// The push-button interfaces of the rebuilt plant: the plant's key layout
// comes back where the block controller holds exactly what that layout
// sends, since no record says which button it is; where it does not, and
// the records could stand on other buttons than the loader put them on, the
// layout read is named as a guess.
void KeepKeyLayouts(TMainInterface& main, const Tables& tables, const TKeptPlant& kept, TLaidBack& laidBack) {
  TDatabase* db = FindSession("")->FindDatabase(main.GetDatabaseName());
  if (db == nullptr) return;
  std::set<std::string> keyTables;
  for (const char* classId : {"Kemra.O", "Kemra.U"}) {
    const std::string name = main.GetDataTableName(classId);
    if (!name.empty()) keyTables.insert(db->ResolveTableName(name));
  }
  std::vector<std::string> guessed;  // holders
  for (const std::string& table : tables.Data) {
    if (!keyTables.count(table)) continue;
    struct Keep {
      long long row;
      const std::map<std::string, TKeptPlant::TValueKept>* columns;
    };
    std::vector<Keep> keeps;
    EachRow(main, "SELECT rowid AS RowNo, * FROM " + table + " WHERE ImpCodice = :plant ORDER BY rowid",
            [&](TDataSet& row) {
              const std::string holder = HolderOf(tables, table, row);
              if (holder.empty()) return;
              const std::vector<TKeyRecord> records =
                  KeyListRecords(LayoutOf([&row](const std::string& column) {
                    return static_cast<int>(row.FieldByName(column).AsInteger());
                  }));
              auto was = kept.Rows.find(table + " " + holder);
              if (was != kept.Rows.end()) {
                const TKeyLayout plant = LayoutOf([&was](const std::string& column) {
                  auto value = was->second.find(column);
                  return value == was->second.end() ? 0 : std::atoi(value->second.Text.c_str());
                });
                if (KeyListRecords(plant) == records) {
                  keeps.push_back({row.FieldByName("RowNo").AsInteger(), &was->second});
                  return;
                }
              }
              if (!KeyListTellsItsButtons(records)) guessed.push_back(holder);
            });
    for (const Keep& keep : keeps) {
      std::vector<std::string> columns;
      for (int key = 1; key <= kKeys; ++key) columns.push_back(KeyColumn(key));
      for (int button = 1; button <= kButtons; ++button) columns.push_back(ButtonColumn(button));
      for (const std::string& column : columns) {
        auto value = keep.columns->find(column);
        if (value == keep.columns->end()) continue;
        Execute(main, "UPDATE " + table + " SET " + column + " = :value WHERE rowid = :row",
                {{"value", value->second.Value}, {"row", keep.row}});
      }
    }
  }
  for (const std::string& holder : guessed) {
    const std::string id = holder.substr(2);
    TQuery query("SELECT DspProgramId FROM Dispositivi WHERE ImpCodice = :plant AND DspNeuronId = :id",
                 main.GetDatabaseName());
    query.ParamByName("plant").SetAsInteger(main.GetPlantCode());
    query.ParamByName("id").SetAsString(id);
    query.Open();
    const std::string classId = query.Eof() ? std::string() : query.FieldByName("DspProgramId").AsString();
    laidBack.Guessed.push_back(Filled(
        "device %s (%s): its keys stand on the buttons the loader guessed; the bus does not tell which "
        "button a key is",
        {id, classId}));
  }
}

}  // namespace

TKeptPlant KeepPlant(TMainInterface& main) {
  TKeptPlant kept;
  kept.Picture = PicturePlant(main, &kept.Slots);
  const Tables tables = PlantTables(main);
  const std::map<std::string, std::string> holders = Holders(main, tables);
  const std::set<std::string> removed = RemovedIds(main);
  EachRow(main,
          "SELECT DspNeuronId FROM Dispositivi WHERE ImpCodice = :plant AND DspStato = 'C' AND "
          "DspProgramId = 'USER'",
          [&](TDataSet& row) { kept.RemovedUsers.insert(row.FieldByName("DspNeuronId").AsString()); });
  EachRow(main, "SELECT DspNeuronId, DspProgramId, DspDescrizione FROM Dispositivi WHERE ImpCodice = :plant",
          [&](TDataSet& row) {
            auto holder = holders.find(row.FieldByName("DspNeuronId").AsString());
            if (holder == holders.end()) return;
            kept.Descriptions.emplace(holder->second, row.FieldByName("DspDescrizione").AsString());
            const std::string key = holder->second.substr(2);
            kept.Names.emplace(
                holder->second,
                holder->second[0] == 'U' ? Filled("user %s", {key})
                : holder->second[0] == 'G'
                    ? Filled("gateway %s", {key})
                    : Filled("device %s (%s)", {key, row.FieldByName("DspProgramId").AsString()}));
          });
  for (const std::string& table : tables.Data) {
    EachRow(main, "SELECT * FROM " + table + " WHERE ImpCodice = :plant ORDER BY rowid", [&](TDataSet& row) {
      const std::string holder = HolderOf(tables, table, row);
      if (holder.empty() || removed.count(row.FieldByName("DspNeuronId").AsString())) return;
      auto [columns, isNew] =
          kept.Rows.emplace(table + " " + holder, std::map<std::string, TKeptPlant::TValueKept>{});
      if (!isNew) return;
      for (int i = 0; i < row.FieldCount(); ++i) {
        TField& field = row.Fields(i);
        if (!Identity(field.FieldName()))
          columns->second[field.FieldName()] = {WithoutTrailingBlanks(field.AsString()), field.Value()};
      }
    });
  }
  if (!tables.Users.empty()) {
    EachRow(main, "SELECT * FROM " + tables.Users + " WHERE ImpCodice = :plant ORDER BY rowid",
            [&](TDataSet& row) {
              const std::string holder = HolderOf(tables, tables.Users, row);
              if (!holder.empty() && !removed.count(row.FieldByName("DspNeuronId").AsString()))
                kept.UserOrder.push_back(holder);
            });
  }
  EachRow(main, "SELECT * FROM Testi WHERE ImpCodice = :plant ORDER BY rowid", [&](TDataSet& row) {
    std::vector<std::string> lines;
    for (int i = 1; i <= kPageLines; ++i)
      lines.push_back(row.FieldByName("TstMessaggioLinea" + std::to_string(i)).AsString());
    kept.Pages.emplace(PageKey(row), lines);
  });
  return kept;
}

TLaidBack LayBackKept(TMainInterface& main, const TKeptPlant& kept, const std::set<std::string>& readIds) {
  const int plant = main.GetPlantCode();
  TLaidBack laidBack;
  KeepSiblingOrder(main, kept.Slots);
  // Grouping nodes and Zq blocks by the devices they hold, in the order
  // just kept.
  TTreeSlots slots;
  const TPlantPicture now = PicturePlant(main, &slots);
  const std::map<std::string, std::string> groups = MatchGroups(kept.Slots, slots);
  std::set<std::string> groupsLaid;
  for (const auto& [slot, node] : slots) {
    auto match = groups.find(slot);
    if (match == groups.end()) continue;
    const TTreeSlot& was = kept.Slots.at(match->second);
    groupsLaid.insert(match->second);
    if (was.Description == node.Description) continue;
    Execute(main,
            "UPDATE Dispositivi SET DspDescrizione = :text WHERE ImpCodice = :plant AND DspCodice = :code",
            {{"text", was.Description}, {"plant", plant}, {"code", node.Code}});
  }
  // A name of the installer's that no node holding the same devices takes,
  // where a node stands at its slot that does not read it (a node lost
  // whole is named by what it held).
  for (const auto& [slot, was] : kept.Slots) {
    if (!NamedByInstaller(was) || groupsLaid.count(slot)) continue;
    auto there = slots.find(slot);
    if (there == slots.end() || there->second.Description == was.Description) continue;
    laidBack.Lost.push_back(Filled("the name \"%s\" (%s)", {was.Description, was.ClassId}));
  }

  const Tables tables = PlantTables(main);
  const std::map<std::string, std::string> holders = Holders(main, tables);
  // Users by what identifies them: a user no identifier links keeps what the
  // read gave, and what the installer had set on the kept one is named.
  const std::map<std::string, std::string> users = MatchUsers(kept, now, tables.Users);
  auto keptHolder = [&users](const std::string& holder) -> std::string {
    if (holder.rfind("U:", 0) != 0) return holder;
    auto match = users.find(holder);
    return match == users.end() ? std::string() : match->second;
  };
  // Names: no bus device holds a user's or a gateway's, nor a device's that
  // its own read did not give.
  std::vector<std::pair<std::string, std::string>> names;  // identifier, name
  std::map<std::string, std::string> nowNames;             // by holder, as rebuilt
  // By holder: the name a device's own read gave in place of the plant's.
  std::map<std::string, std::string> renamed;
  EachRow(main, "SELECT DspNeuronId, DspDescrizione FROM Dispositivi WHERE ImpCodice = :plant",
          [&](TDataSet& row) {
            const std::string id = row.FieldByName("DspNeuronId").AsString();
            auto holder = holders.find(id);
            if (holder == holders.end()) return;
            if (holder->second[0] == 'D' && readIds.count(id) > 0) {
              const std::string now = WithoutTrailingBlanks(row.FieldByName("DspDescrizione").AsString());
              auto was = kept.Descriptions.find(holder->second);
              if (was != kept.Descriptions.end() && WithoutTrailingBlanks(was->second) != now)
                renamed[holder->second] =
                    "name \"" + WithoutTrailingBlanks(was->second) + "\" -> \"" + now + "\"";
              return;
            }
            nowNames[holder->second] = row.FieldByName("DspDescrizione").AsString();
            auto was = kept.Descriptions.find(keptHolder(holder->second));
            if (was != kept.Descriptions.end() && was->second != row.FieldByName("DspDescrizione").AsString())
              names.emplace_back(id, was->second);
          });
  for (const auto& [id, name] : names) {
    Execute(main,
            "UPDATE Dispositivi SET DspDescrizione = :text WHERE ImpCodice = :plant AND DspNeuronId = :id",
            {{"text", name}, {"plant", plant}, {"id", id}});
  }
  std::set<std::string> usersLaid;
  for (const auto& [nowKey, wasKey] : users) usersLaid.insert(wasKey);
  for (const std::string& holder : kept.UserOrder) {
    if (usersLaid.count(holder) || !now.count(holder)) continue;  // a user lost whole is named as such
    const std::string address = holder.substr(2);
    auto label = kept.Descriptions.find(holder);
    auto rebuilt = nowNames.find(holder);
    if (label != kept.Descriptions.end() && !label->second.empty() &&
        (rebuilt == nowNames.end() || rebuilt->second != label->second))
      laidBack.Lost.push_back(Filled("the name \"%s\" of user %s", {label->second, address}));
    auto row = kept.Rows.find(tables.Users + " " + holder);
    if (row == kept.Rows.end()) continue;
    auto mark = row->second.find(kCodesByHandColumn);
    auto code = row->second.find("UtnCodPersonalizzato");
    if (mark != row->second.end() && UpperText(mark->second.Text) == "TRUE" && code != row->second.end())
      laidBack.Lost.push_back(
          Filled("the call code typed by hand of user %s (%s)", {address, code->second.Text}));
  }

  // Columns: what a read left empty, and the mark no device holds, come
  // back; what it gave otherwise stands, named.
  std::map<std::string, std::string> contradicted;  // by holder: "column \"was\" -> \"now\"", ...
  std::vector<std::string> order;
  for (const auto& [holder, line] : renamed) {
    order.push_back(holder);
    contradicted[holder] = line;
  }
  KeepKeyLayouts(main, tables, kept, laidBack);
  for (const std::string& table : tables.Data) {
    struct Change {
      long long row;
      std::string column;
      TValue value;
    };
    std::vector<Change> changes;
    EachRow(main, "SELECT rowid AS RowNo, * FROM " + table + " WHERE ImpCodice = :plant ORDER BY rowid",
            [&](TDataSet& row) {
              const std::string holder = HolderOf(tables, table, row);
              const std::string keptAs = keptHolder(holder);
              auto was = kept.Rows.find(table + " " + keptAs);
              if (holder.empty() || keptAs.empty() || was == kept.Rows.end()) return;
              for (int i = 0; i < row.FieldCount(); ++i) {
                TField& field = row.Fields(i);
                const std::string column = field.FieldName();
                auto before = was->second.find(column);
                if (Identity(column) || before == was->second.end()) continue;
                const std::string now = WithoutTrailingBlanks(field.AsString());
                if (now == before->second.Text || before->second.Text.empty()) continue;
                // A core may spell its MAC address in small letters: the same
                // address, kept as the installer wrote it.
                const bool sameMac = column == kMacColumn && UpperText(now) == UpperText(before->second.Text);
                if (now.empty() || column == kCodesByHandColumn || sameMac) {
                  changes.push_back({row.FieldByName("RowNo").AsInteger(), column, before->second.Value});
                  continue;
                }
                if (!contradicted.count(holder)) order.push_back(holder);
                std::string& line = contradicted[holder];
                line += (line.empty() ? "" : ", ") + column + " \"" + before->second.Text + "\" -> \"" + now +
                        "\"";
              }
            });
    for (const Change& change : changes) {
      Execute(main, "UPDATE " + table + " SET " + change.column + " = :value WHERE rowid = :row",
              {{"value", change.value}, {"row", change.row}});
    }
  }

  // Message lines: the panel holds a line fitted to its width, so the
  // blanks at its end are the installer's.
  std::vector<std::pair<long long, std::vector<std::string>>> pages;
  EachRow(
      main, "SELECT rowid AS RowNo, * FROM Testi WHERE ImpCodice = :plant ORDER BY rowid",
      [&](TDataSet& row) {
        auto was = kept.Pages.find(PageKey(row));
        if (was == kept.Pages.end()) return;
        bool differs = false;
        for (int i = 0; i < kPageLines; ++i) {
          const std::string now = row.FieldByName("TstMessaggioLinea" + std::to_string(i + 1)).AsString();
          if (WithoutTrailingBlanks(now) != WithoutTrailingBlanks(was->second[static_cast<std::size_t>(i)]))
            return;
          differs = differs || now != was->second[static_cast<std::size_t>(i)];
        }
        if (differs) pages.emplace_back(row.FieldByName("RowNo").AsInteger(), was->second);
      });
  for (const auto& [row, lines] : pages) {
    Execute(main,
            "UPDATE Testi SET TstMessaggioLinea1 = :l1, TstMessaggioLinea2 = :l2, TstMessaggioLinea3 = :l3, "
            "TstMessaggioLinea4 = :l4 WHERE rowid = :row",
            {{"l1", lines[0]}, {"l2", lines[1]}, {"l3", lines[2]}, {"l4", lines[3]}, {"row", row}});
  }

  KeepUserOrder(main, tables, kept.UserOrder);

  for (const std::string& holder : order) {
    auto name = kept.Names.find(holder);
    const std::string named = holder.rfind("U:", 0) == 0 ? Filled("user %s", {holder.substr(2)})
                              : name == kept.Names.end() ? holder
                                                         : name->second;
    laidBack.Changed.push_back(named + ": " + contradicted.at(holder));
  }
  return laidBack;
}

}  // namespace recovery
