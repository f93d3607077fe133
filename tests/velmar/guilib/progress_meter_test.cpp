// The progress bar's arithmetic without a window: the percentage from the
// amount still to do, the remaining-time text and the estimate's rules for
// when a new value is worth showing. Time comes from a clock the test sets.
#include "guilib/progress_meter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProgressMeter, PercentageFollowsTheLargestAmountSeen) {
  gui::progress_meter_t meter([] { return 0.0; });
  EXPECT_EQ(meter.maximum(), 1);
  EXPECT_EQ(meter.percent_done(1000), 0);
  EXPECT_EQ(meter.maximum(), 1001);
  EXPECT_EQ(meter.percent_done(500), 50);
  EXPECT_EQ(meter.percent_done(0), 100);
  // maximum + 1 leaves the scale and falls below 0 %.
  EXPECT_EQ(meter.percent_done(1002), 0);
  EXPECT_EQ(meter.maximum(), 1001);
  EXPECT_EQ(meter.percent_done(1003), 0);
  EXPECT_EQ(meter.maximum(), 1004);
  meter.pulse();
  EXPECT_EQ(meter.maximum(), 1);
  // The largest amount never overflows.
  EXPECT_EQ(meter.percent_done(2147483647), 0);
  EXPECT_EQ(meter.percent_done(0), 100);
}

TEST(ProgressMeter, TimeTextPicksSecondsMinutesOrBoth) {
  const std::pair<unsigned, std::wstring> cases[] = {
      {0, L"0 seconds"},           {45, L"45 seconds"},         {59, L"59 seconds"},
      {60, L"1 minute 0 seconds"}, {65, L"1 minute 5 seconds"}, {119, L"1 minute 59 seconds"},
      {120, L"2 minutes"},         {179, L"2 minutes"},         {180, L"3 minutes"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(gui::remaining_time_text(seconds), text) << seconds;
}

const std::wstring estimating = L", estimating time required";

struct sample_t {
  double time;
  unsigned remaining;
  bool changed;
  std::wstring text;  // when changed
};

void run(gui::progress_meter_t& meter, double& now, const std::vector<sample_t>& samples) {
  for (const sample_t& s : samples) {
    now = s.time;
    std::wstring text = L"unchanged";
    EXPECT_EQ(meter.estimate(s.remaining, text), s.changed) << "at " << s.time;
    if (s.changed) {
      EXPECT_EQ(text, s.text) << "at " << s.time;
    }
  }
}

TEST(ProgressMeter, FirstEstimateNeedsSixSamplesOverThreeSeconds) {
  double now = 100;
  gui::progress_meter_t meter([&] { return now; });
  run(meter, now,
      {
          {100, 1000, true, estimating},
          {101, 990, false, {}},
          {102, 980, false, {}},
          {103.5, 965, false, {}},
          {104, 960, false, {}},  // past three seconds, but the fifth sample
          {105, 950, true, L", remaining 1 minute 35 seconds"},
          // More work than before: estimating again, the rate is kept.
          {106, 2000, true, estimating},
      });
}

TEST(ProgressMeter, SmallChangesAndJumpsAreHeldBack) {
  double now = 0;
  gui::progress_meter_t meter([&] { return now; });
  run(meter, now,
      {
          {0, 10000, true, estimating},
          {1, 9999, false, {}},
          {2, 9998, false, {}},
          {3, 9997, false, {}},
          {4, 9996, false, {}},
          {5, 9995, true, L", remaining 166 minutes"},
          // One second less of 9995: below 1 %, not shown.
          {6, 9994, false, {}},
          // 200 seconds less at the same rate: 2 %, shown.
          {205, 9795, true, L", remaining 163 minutes"},
          // A sudden burst changes the rate too much to be trusted yet.
          {206, 5000, false, {}},
      });
}

TEST(ProgressMeter, NoProgressGivesNoEstimate) {
  double now = 0;
  gui::progress_meter_t meter([&] { return now; });
  run(meter, now,
      {
          {0, 500, true, estimating},
          {1, 500, false, {}},
          {2, 500, false, {}},
          {3, 500, false, {}},
          {4, 500, false, {}},
          {5, 500, false, {}},
          {6, 500, false, {}},
      });
}

TEST(ProgressMeter, RestartStartsTheEstimateAgain) {
  double now = 0;
  gui::progress_meter_t meter([&] { return now; });
  std::wstring text;
  EXPECT_TRUE(meter.estimate(100, text));
  EXPECT_FALSE(meter.estimate(90, text));
  meter.restart();
  text.clear();
  EXPECT_TRUE(meter.estimate(50, text));
  EXPECT_EQ(text, estimating);
}

}  // namespace
