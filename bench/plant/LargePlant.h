// The large plant of the editor's benchmarks: a plant node, an entrance with
// a plate of ten door panels and five groups of about a thousand users,
// about 5,000 nodes made through the real plug-ins and stored in
// Dispositivi; and the baseline they are timed against, a plain prepared
// SELECT of the same rows through the SQLite C API linked into a tree.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/TreePersistence.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

namespace large_plant {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline constexpr int kPanels = 10;
inline constexpr int kGroups = 5;
inline constexpr int kUsersPerGroup = 996;

// Makes a node of `classId` under `parent` through its plug-in's evDragDrop,
// as the editor does once a drop is accepted (the user groups stand straight
// under the entrance, so acceptance is not asked).
inline TTreeNode* Make(THostHarness& harness, const std::string& classId, TTreeNode* parent,
                const std::string& description) {
  TDeviceInfo* info = harness.Registry().Find(classId);
  if (!info || !info->Interface) return nullptr;
  TDragAndDropState& drag = harness.Shell().DragAndDrop;
  drag = TDragAndDropState{};
  drag.Kind = ddkInsert;
  drag.Target = parent;
  drag.ProgramId = classId;
  drag.Description = description;
  drag.Interface = info->Interface;
  harness.Host().Queries().ClearLastAddedNode();
  TDragDropRecord drop{&classId, &description, nullptr, parent};
  info->Interface->HandleEvent(nullptr, nullptr, evDragDrop, &drop);
  drag = TDragAndDropState{};
  return harness.Host().Queries().LastAddedNode();
}

struct TRow {
  std::string Description, ProgramId, PhysicalId, State;
  int Child = 0, Sibling = 0;
  bool HasChild = false, HasSibling = false;
};

inline std::string Text(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

// The baseline: the plant's rows read with one prepared SELECT and linked
// into `tree` by their child and sibling numbers, each node with its record.
inline void ReadPlainTree(sqlite3* db, int plantCode, TTreeNodes& tree) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT DspCodice, DspDescrizione, DspProgramId, DspNeuronId, DspStato, DspCdcFiglio,"
                     " DspCdcFratello FROM Dispositivi WHERE ImpCodice = ?1 AND DspStato <> '#'",
                     -1, &stmt, nullptr);
  sqlite3_bind_int(stmt, 1, plantCode);
  std::unordered_map<int, TRow> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    TRow row{Text(stmt, 1), Text(stmt, 2), Text(stmt, 3), Text(stmt, 4)};
    row.HasChild = sqlite3_column_type(stmt, 5) != SQLITE_NULL;
    row.Child = sqlite3_column_int(stmt, 5);
    row.HasSibling = sqlite3_column_type(stmt, 6) != SQLITE_NULL;
    row.Sibling = sqlite3_column_int(stmt, 6);
    rows.emplace(sqlite3_column_int(stmt, 0), std::move(row));
  }
  sqlite3_finalize(stmt);
  struct TPending {
    int Number;
    TTreeNode* Parent;
  };
  tree.BeginUpdate();
  std::vector<TPending> pending{{1, nullptr}};
  while (!pending.empty()) {
    const TPending next = pending.back();
    pending.pop_back();
    auto found = rows.find(next.Number);
    if (found == rows.end()) continue;
    const TRow& row = found->second;
    auto* record = new TTreeNodeDeviceData;
    record->ProgramId = row.ProgramId;
    record->PhysicalId = row.PhysicalId;
    record->State = row.State;
    TTreeNode* node = tree.AddChild(next.Parent, row.Description, record);
    if (row.HasSibling) pending.push_back({row.Sibling, next.Parent});
    if (row.HasChild) pending.push_back({row.Child, node});
  }
  tree.EndUpdate();
}

// The plug-in types of the large plant, on the real plug-ins.
inline THostHarnessOptions LargePlantOptions() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db"),
                   PluginType("MAIN", "libDllTrevna.so"),
                   PluginType("PLATEVyr", "libDllTrevna.so"),
                   PluginType("USERS", "libDllTrevna.so"),
                   PluginType("USER", "libDllYelm.so", "Utenti.db"),
                   PluginType("Velmar", "libDllVelmar.so", "Velmar.db")};
  options.Sql.clear();
  return options;
}

// Builds the large plant through the plug-ins' insertion in `harness`,
// stores it once in Dispositivi as plant 1 and gives its node count.
inline int BuildLargePlant(THostHarness& harness) {
  const auto built = Clock::now();
  harness.Database().StartTransaction();
  TTreeNode* plant = Make(harness, "PLANT", nullptr, "Site");
  TTreeNode* entrance = Make(harness, "MAIN", plant, "Entrance");
  TTreeNode* plate = Make(harness, "PLATEVyr", entrance, "Plate");
  for (int p = 0; p < kPanels; ++p) Make(harness, "Velmar", plate, "Panel " + std::to_string(p + 1));
  for (int g = 0; g < kGroups; ++g) {
    TTreeNode* group = Make(harness, "USERS", entrance, "Group " + std::to_string(g + 1));
    for (int u = 0; u < kUsersPerGroup; ++u) Make(harness, "USER", group, "User " + std::to_string(u + 1));
  }
  const int nodes = harness.Tree().Count();
  {
    TDatMdlPlant module([] { return 1; });
    module.TblDispositivi.Open();
    SavePlantTree(1, module.TblDispositivi, harness.Tree());
  }
  harness.Database().Commit();
  std::printf("plant of %d nodes built and stored in %.0f ms\n", nodes, MillisecondsSince(built));
  return nodes;
}

}  // namespace large_plant
