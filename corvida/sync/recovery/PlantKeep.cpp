// What a recovery keeps of the installer's plant (PlantKeep.h).
#include "corvida/sync/recovery/PlantKeep.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/recovery/RecoveryTables.h"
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

// The holder of every device row, by the row's identifier.
std::map<std::string, std::string> Holders(TMainInterface& main, const Tables& tables) {
  std::map<std::string, std::string> holders;
  for (const std::string& table : {tables.Users, tables.Gateways}) {
    if (table.empty()) continue;
    EachRow(main, "SELECT * FROM " + table + " WHERE ImpCodice = :plant ORDER BY rowid", [&](TDataSet& row) {
      const std::string holder = HolderOf(tables, table, row);
      if (!holder.empty()) holders.emplace(row.FieldByName("DspNeuronId").AsString(), holder);
    });
  }
  EachRow(main, "SELECT DspNeuronId FROM Dispositivi WHERE ImpCodice = :plant", [&](TDataSet& row) {
    const std::string id = row.FieldByName("DspNeuronId").AsString();
    if (!id.empty() && !IsVirtual(id)) holders.emplace(id, "D:" + UpperText(id));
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
  EachRow(main, "SELECT rowid AS RowNo, * FROM " + tables.Users + " WHERE ImpCodice = :plant ORDER BY rowid",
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

}  // namespace

TKeptPlant KeepPlant(TMainInterface& main) {
  TKeptPlant kept;
  PicturePlant(main, &kept.Slots);
  const Tables tables = PlantTables(main);
  const std::map<std::string, std::string> holders = Holders(main, tables);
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
      if (holder.empty()) return;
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
              if (!holder.empty()) kept.UserOrder.push_back(holder);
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

std::vector<std::string> LayBackKept(TMainInterface& main, const TKeptPlant& kept,
                                     const std::set<std::string>& readIds) {
  const int plant = main.GetPlantCode();
  KeepSiblingOrder(main, kept.Slots);
  // Grouping nodes and Zq blocks by their slot, in the order just kept.
  TTreeSlots slots;
  PicturePlant(main, &slots);
  for (const auto& [slot, node] : slots) {
    auto was = kept.Slots.find(slot);
    // A Zq block is an item by its place alone; the others have names of
    // their own below.
    const bool grouping = node.Key.empty() || node.Key.rfind("B:", 0) == 0;
    if (!grouping || was == kept.Slots.end() || was->second.Description == node.Description) continue;
    Execute(main,
            "UPDATE Dispositivi SET DspDescrizione = :text WHERE ImpCodice = :plant AND DspCodice = :code",
            {{"text", was->second.Description}, {"plant", plant}, {"code", node.Code}});
  }

  const Tables tables = PlantTables(main);
  const std::map<std::string, std::string> holders = Holders(main, tables);
  // Names: no bus device holds a user's or a gateway's, nor a device's that
  // its own read did not give.
  std::vector<std::pair<std::string, std::string>> names;  // identifier, name
  EachRow(main, "SELECT DspNeuronId, DspDescrizione FROM Dispositivi WHERE ImpCodice = :plant",
          [&](TDataSet& row) {
            const std::string id = row.FieldByName("DspNeuronId").AsString();
            auto holder = holders.find(id);
            if (holder == holders.end() || (holder->second[0] == 'D' && readIds.count(id) > 0)) return;
            auto was = kept.Descriptions.find(holder->second);
            if (was != kept.Descriptions.end() && was->second != row.FieldByName("DspDescrizione").AsString())
              names.emplace_back(id, was->second);
          });
  for (const auto& [id, name] : names) {
    Execute(main,
            "UPDATE Dispositivi SET DspDescrizione = :text WHERE ImpCodice = :plant AND DspNeuronId = :id",
            {{"text", name}, {"plant", plant}, {"id", id}});
  }

  // Columns: what a read left empty, and the mark no device holds, come
  // back; what it gave otherwise stands, named.
  std::map<std::string, std::string> contradicted;  // by holder: "column \"was\" -> \"now\"", ...
  std::vector<std::string> order;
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
              auto was = kept.Rows.find(table + " " + holder);
              if (holder.empty() || was == kept.Rows.end()) return;
              for (int i = 0; i < row.FieldCount(); ++i) {
                TField& field = row.Fields(i);
                const std::string column = field.FieldName();
                auto before = was->second.find(column);
                if (Identity(column) || before == was->second.end()) continue;
                const std::string now = WithoutTrailingBlanks(field.AsString());
                if (now == before->second.Text || before->second.Text.empty()) continue;
                // A core may spell its MAC address in small letters: the same
                // address, kept as the installer wrote it.
                const bool sameMac =
                    column == kMacColumn && UpperText(now) == UpperText(before->second.Text);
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

  std::vector<std::string> named;
  for (const std::string& holder : order) {
    auto name = kept.Names.find(holder);
    named.push_back((name == kept.Names.end() ? holder : name->second) + ": " + contradicted.at(holder));
  }
  return named;
}

}  // namespace recovery
