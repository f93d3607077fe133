// The fault sweep's fixed sample (FaultSweep.h): the first and the last
// message to every device of the whole plant and every 19th message of the
// installer's road, each with one of the bus's faults in turn, the first
// request for a block controller's table in each command with a fault of
// its reply, and a fixed-seed sample of pairs of faults; no invariant may
// break. The sample
// runs in shards, side by side. The whole sweep is the program
// bench_plugins_fault_sweep. A sanitizer build runs every tenth run of the
// sample.
#include "tests/plugins/PlantProgramming/FaultSweep.h"

namespace fault_sweep {
namespace {

constexpr int kShards = 4;

class FaultSweepSample : public FaultSweep, public testing::WithParamInterface<int> {};

TEST_P(FaultSweepSample, BreaksNoInvariant) {
  const std::vector<TRun> sample = SampleWithPairs(kSamplePairs, CORVIDA_SWEEP_STRIDE);
  ASSERT_FALSE(sample.empty());
  std::vector<std::string> broken;
  std::size_t runs = 0;
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < sample.size(); i += kShards, ++runs)
    for (const std::string& problem : Check(sample[i])) broken.push_back(problem);
  EXPECT_EQ(broken, std::vector<std::string>{}) << runs << " runs over " << Messages() << " messages";
}

INSTANTIATE_TEST_SUITE_P(Shards, FaultSweepSample, testing::Range(0, kShards));

}  // namespace
}  // namespace fault_sweep
