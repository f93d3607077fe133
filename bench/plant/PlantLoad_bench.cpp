// The plant editor's load of a large plant without its window: the same
// plant as the editor benchmark (a plant node, an entrance with a plate of
// ten door panels, five groups of about a thousand users; about 5,000 nodes
// made through the real plug-ins and stored in Dispositivi), loaded by
// TPlantEditor::LoadPlant, which reads the tree and has every node decorated
// by its plug-in. Against the baseline timed in the same run, a plain
// prepared SELECT of the same rows through the SQLite C API linked into a
// tree. Prints the medians and their ratio; the window's part is measured by
// bench_editor_PlantEditor_bench.
//
//   bench_plant_PlantLoad_bench [runs]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/plant/LargePlant.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/TreePersistence.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

namespace {

using namespace large_plant;

class TQuietUi : public TPlantEditorUi {};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path config = std::filesystem::temp_directory_path() / "corvida-load-bench";
  std::filesystem::create_directories(config);
  setenv("CORVIDA_CONFIG_DIR", config.c_str(), 0);

  THostHarness harness(LargePlantOptions());
  if (!harness.Ready()) return 1;
  harness.Prompter().SetDefaultAnswer(mrOk);
  const int nodes = BuildLargePlant(harness);
  TDatMdlPlant module([] { return 1; });
  module.TblDispositivi.Open();

  sqlite3* db = nullptr;
  const std::string file = harness.DataFolder() + "/" + TDatabase::kFileName;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
  TQuietUi ui;
  TPlantEditor editor(harness.Host(), module, ui);
  std::vector<double> baselines, loads;
  for (int run = 0; run < runs; ++run) {
    TTreeNodes plain;
    const auto reading = Clock::now();
    ReadPlainTree(db, 1, plain);
    baselines.push_back(MillisecondsSince(reading));
    for (TTreeNode* node = plain.GetFirstNode(); node; node = node->GetNextSibling()) FreeNodeData(node);

    const auto loading = Clock::now();
    editor.LoadPlant(1);
    loads.push_back(MillisecondsSince(loading));
    if (harness.Tree().Count() != nodes || plain.Count() != nodes)
      std::printf("loaded %d and %d nodes, not %d\n", harness.Tree().Count(), plain.Count(), nodes);
  }
  sqlite3_close(db);
  std::printf("%d runs, medians: plain SELECT into a tree %.1f ms; editor load with decoration %.1f ms\n",
              runs, Median(baselines), Median(loads));
  std::printf("ratio load/baseline: %.1f\n", Median(loads) / Median(baselines));
  return 0;
}
