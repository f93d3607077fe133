// The whole fault sweep (FaultSweep.h): the installer's road over the whole
// plant run once per message k and per fault, one fault at k each time (a
// reply repeated, or held back, after every offset up to the wait's
// time-out). Then a fixed-seed sample of pairs of faults in one run. Prints the
// messages of the road, the runs, the faults tried, the wall time and every
// broken invariant; answers 0 when none broke.
//
//   bench_plugins_fault_sweep            every message with every fault,
//                                        and the pairs
//   bench_plugins_fault_sweep --sample   the fixed sample ./setup test runs
//   bench_plugins_fault_sweep --pairs=N  N pairs (default 400; 0: none)
//   bench_plugins_fault_sweep --triples=N
//                                        N triples (default 100; 0: none)
//   bench_plugins_fault_sweep --count    the runs of each command of the
//                                        road, of the whole sweep and of
//                                        the sample; none run
//   bench_plugins_fault_sweep --drawn-only
//                                        only the pairs and the triples
//   bench_plugins_fault_sweep --from=K --to=K
//                                        only the messages K to K (both
//                                        included), to split the sweep
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/plugins/PlantProgramming/FaultSweep.h"

namespace {

bool sample = false;
bool count = false;
bool single = true;
std::size_t from = 1;
std::size_t to = static_cast<std::size_t>(-1);
std::size_t pairs = 400;
std::size_t triples = 100;

}  // namespace

namespace fault_sweep {
namespace {

TEST_F(FaultSweep, WholeSweep) {
  std::size_t first = 1;
  for (const auto& [command, last] : Commands()) {
    std::printf("road: messages %zu to %zu: %s\n", first, last, command.c_str());
    first = last + 1;
  }
  if (count) {
    // The runs of the whole sweep and of the sample by command, none run.
    const std::vector<TRun> every = AllRuns();
    const std::vector<TRun> kept = SampleWithPairs(kSamplePairs);
    std::size_t begin = 1;
    for (const auto& [command, last] : Commands()) {
      auto in = [&](const TRun& run) { return run.At >= begin && run.At <= last; };
      std::printf(
          "runs: %zu of the whole sweep, %zu of the sample (first fault at messages %zu to %zu): %s\n",
          static_cast<std::size_t>(std::count_if(every.begin(), every.end(), in)),
          static_cast<std::size_t>(std::count_if(kept.begin(), kept.end(), in)), begin, last,
          command.c_str());
      begin = last + 1;
    }
    std::printf("runs: %zu of the whole sweep (and %zu pairs, %zu triples), %zu of the sample\n",
                every.size(), pairs, triples, kept.size());
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<TRun> all = sample ? SampleWithPairs(kSamplePairs) : single ? AllRuns() : std::vector<TRun>{};
  if (!sample)
    for (const TRun& pair : PairRuns(pairs)) all.push_back(pair);
  if (!sample)
    for (const TRun& triple : TripleRuns(triples)) all.push_back(triple);
  std::vector<TRun> runs;
  std::size_t faults = 0;
  for (const TRun& run : all) {
    if (run.At < from || run.At > to) continue;
    runs.push_back(run);
    faults += 1 + (run.Second != TFault::None ? 1 : 0) + (run.Third != TFault::None ? 1 : 0);
  }
  std::size_t brokenRuns = 0;
  std::size_t brokenInvariants = 0;
  for (const TRun& run : runs) {
    const std::vector<std::string> broken = Check(run);
    if (!broken.empty()) ++brokenRuns;
    brokenInvariants += broken.size();
    for (const std::string& problem : broken) std::printf("BROKEN %s\n", problem.c_str());
    std::fflush(stdout);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "fault sweep%s: %zu messages on the road, %zu runs, %zu faults (%zu kinds), %.1f s wall; "
      "%zu runs broke %zu invariants\n",
      sample ? " (sample)" : "", Messages(), runs.size(), faults, std::size(kFaults), seconds, brokenRuns,
      brokenInvariants);
  EXPECT_EQ(brokenInvariants, 0u);
}

}  // namespace
}  // namespace fault_sweep

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sample") == 0) sample = true;
    if (std::strcmp(argv[i], "--count") == 0) count = true;
    if (std::strcmp(argv[i], "--drawn-only") == 0) single = false;
    if (std::strncmp(argv[i], "--from=", 7) == 0) from = std::strtoul(argv[i] + 7, nullptr, 10);
    if (std::strncmp(argv[i], "--to=", 5) == 0) to = std::strtoul(argv[i] + 5, nullptr, 10);
    if (std::strncmp(argv[i], "--pairs=", 8) == 0) pairs = std::strtoul(argv[i] + 8, nullptr, 10);
    if (std::strncmp(argv[i], "--triples=", 10) == 0) triples = std::strtoul(argv[i] + 10, nullptr, 10);
  }
  testing::GTEST_FLAG(filter) = "FaultSweep.WholeSweep";
  // A settings folder of its own, as the tests have.
  const auto dir = std::filesystem::temp_directory_path() / ("corvida-sweep-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("CORVIDA_CONFIG_DIR", dir.c_str(), 1);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
