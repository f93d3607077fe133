// Percentage and remaining-time estimate of a progress bar.
#include "guilib/progress_meter.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "stdext/message.h"
#include "stdext/text.h"

namespace gui {

// Turns amounts still to do into a percentage and a remaining-time text. percent_done keeps only
// maximum_ between calls, whereas estimate keeps its own samples, smooths the rate between them
// and holds back small changes of the text; restart resets the estimate alone.
std::wstring remaining_time_text(unsigned seconds) {
  // 179 seconds read as 2 minutes, 119 as 1 minute 59 seconds.
  if (seconds >= 120) return std::to_wstring(seconds / 60) + L" " + stdext::translate(L"minutes");
  const std::wstring rest = std::to_wstring(seconds % 60) + L" " + stdext::translate(L"seconds");
  if (seconds >= 60) return stdext::translate(L"1 minute") + L" " + rest;
  return rest;
}

progress_meter_t::progress_meter_t(clock_fn clock) : clock_(std::move(clock)) {
  if (!clock_)
    clock_ = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
  // Comes after clock_ is set, because restart reads it.
  restart();
}

void progress_meter_t::restart() {
  calls_ = 0;
  last_remaining_ = 0;
  start_ = clock_();
  rate_ = -1;
  shown_seconds_ = 0;
  last_shown_time_ = 0;
}

double progress_meter_t::elapsed() const { return clock_() - start_; }

int progress_meter_t::percent_done(int remaining) {
  // In 64 bits, so that no amount overflows.
  if (static_cast<long long>(remaining) > static_cast<long long>(maximum_) + 1)
    maximum_ = remaining == std::numeric_limits<int>::max() ? remaining : remaining + 1;
  // maximum_ never falls below 1, so the division is defined. A first amount of 200 sets it to 201
  // and gives 0; 50 then gives 151 * 100 / 201 = 75.
  return static_cast<int>((static_cast<long long>(maximum_) - remaining) * 100 / maximum_);
}

bool progress_meter_t::estimate(unsigned remaining, std::wstring& text) {
  const std::wstring estimating = L", " + stdext::translate(L"estimating time required");
  ++calls_;
  if (calls_ == 1) {
    last_remaining_ = remaining;
    start_ = clock_();
    rate_ = -1;
    last_shown_time_ = 0;
    shown_seconds_ = 0;
    text = estimating;
    return true;
  }
  if (remaining > last_remaining_) {
    text = estimating;
    return true;
  }
  const double now = elapsed();
  const double done = static_cast<double>(last_remaining_ - remaining);
  double deviation = 0;
  if (rate_ < 0) {
    // last_remaining_ is not moved while waiting, so the first rate covers everything since the
    // first sample: 100 units in 4 seconds give 25.
    if (!(now > 3.0) || calls_ < 6) return false;
    rate_ = done / now;
  } else {
    const double dt = now - last_time_;
    // Two samples at the same instant carry no rate.
    if (!(dt > 0)) return false;
    const double w = dt / 10;
    const double new_rate = (1 - w) * rate_ + (done / dt) * w;
    // Zero for an unchanged rate, growing with a change either way: 20 to 21 gives about 0.049,
    // and the test below then keeps the text until about 24 seconds after its last change.
    deviation = std::sqrt(rate_ / new_rate + new_rate / rate_ - 2);
    rate_ = new_rate;
  }
  last_time_ = now;
  last_remaining_ = remaining;
  const double estimate = remaining / rate_ + 0.5;
  // No progress between samples gives no finite estimate: the text stays.
  if (!std::isfinite(estimate) || estimate < 0 || estimate >= 4294967296.0) return false;
  const auto seconds = static_cast<unsigned>(estimate);
  if (seconds == shown_seconds_) return false;
  if (last_shown_time_ > 0) {
    // Unsigned on purpose: a rise in the estimate gives a large ratio.
    const std::uint32_t drop = shown_seconds_ - seconds;
    // A drop from 100 to 99 is 1 / 101, under one percent, and is not shown; 98 is 2 / 101 and can
    // be.
    if (deviation * 500 > now - last_shown_time_ ||
        static_cast<double>(drop) / (static_cast<double>(shown_seconds_) + 1) < 0.01)
      return false;
  }
  last_shown_time_ = now;
  shown_seconds_ = seconds;
  text = L", " +
         (stdext::format_text_t(stdext::translate(L"remaining %1")) % remaining_time_text(seconds)).str();
  return true;
}

}  // namespace gui
