// Building a plant by drops: plants of 1,000, 5,000 and 20,000 nodes (a site
// with blocks of a thousand users) made one drop at a time through the host
// and the editor's test plug-in, as the plant editor inserts devices (each
// new device takes a new virtual identifier). Prints the time per node of
// each size (best of the runs) and the ratio of the largest to the smallest;
// target: at most 1.5, that is building stays linear.
//
//   bench_plant_BuildByDrops_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/tree/TreeNodes.h"
#include "tests/support/host/HostHarness.h"

namespace {

using Clock = std::chrono::steady_clock;

THarnessDeviceType EditorType(const std::string& programId) {
  THarnessDeviceType type;
  type.ProgramId = programId;
  type.Description = programId + " device";
  type.DataTable = "TestDevice";
  type.Object = "libDllEditorTest.so";
  type.Icon = programId + ".svg";
  return type;
}

constexpr int kBlockSize = 1000;

// Microseconds per node of building a plant of `nodes` nodes; 0 on failure.
double BuildPlant(int nodes) {
  THostHarnessOptions options;
  options.Types = {EditorType("EdSite"), EditorType("Garvo"), EditorType("USER")};
  THostHarness harness(options);
  if (!harness.Ready()) return 0;
  harness.Prompter().SetDefaultAnswer(mrOk);
  const auto start = Clock::now();
  harness.Database().StartTransaction();
  TTreeNode* site = harness.Drop("EdSite", nullptr, "Site");
  TTreeNode* block = nullptr;
  int made = 1;
  for (int b = 1; made < nodes; ++b) {
    block = harness.Drop("Garvo", site, "Block " + std::to_string(b));
    ++made;
    for (int u = 1; u < kBlockSize && made < nodes; ++u, ++made)
      harness.Drop("USER", block, "User " + std::to_string(u));
  }
  harness.Database().Commit();
  const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  if (harness.Tree().Count() != nodes) {
    std::printf("built %d nodes instead of %d\n", harness.Tree().Count(), nodes);
    return 0;
  }
  return micros / nodes;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::filesystem::path config = std::filesystem::temp_directory_path() / "corvida-drops-bench";
  std::filesystem::create_directories(config);
  setenv("CORVIDA_CONFIG_DIR", config.c_str(), 0);

  const int sizes[] = {1000, 5000, 20000};
  double perNode[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    for (int run = 0; run < runs; ++run) {
      const double micros = BuildPlant(sizes[i]);
      if (micros <= 0) return 1;
      perNode[i] = run == 0 ? micros : std::min(perNode[i], micros);
    }
    std::printf("%6d nodes: %8.1f us per node, %8.0f ms in all\n", sizes[i], perNode[i],
                perNode[i] * sizes[i] / 1000);
  }
  std::printf("ratio per node 20,000/1,000: %.2f (target: at most 1.5)\n", perNode[2] / perNode[0]);
  return 0;
}
