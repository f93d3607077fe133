// What a progress bar shows, worked out without a window: the percentage
// done from the amount still to do (the largest amount seen sets the
// scale), and a smoothed estimate of the time that remains, as a text that
// changes only when the estimate moves enough to be worth showing.
#pragma once

#include <functional>
#include <string>

namespace gui {

// "45 seconds", "1 minute 5 seconds", "3 minutes" (translated pieces).
std::wstring remaining_time_text(unsigned seconds);

class progress_meter_t {
 public:
  // Seconds on a monotonic clock.
  using clock_fn = std::function<double()>;

  // `clock` defaults to the steady clock.
  explicit progress_meter_t(clock_fn clock = {});

  // Raises the maximum to remaining + 1 when remaining is above maximum + 1,
  // then gives (maximum - remaining) * 100 / maximum. The result lies
  // outside 0..100 only for amounts outside 0..maximum.
  int percent_done(int remaining);

  // One sample of the estimate. Returns true with the new text (", " and
  // the estimate, or ", estimating time required") when it changed. The
  // first sample starts the timing; an estimate comes after at least six
  // samples over more than three seconds.
  bool estimate(unsigned remaining, std::wstring& text);

  // The indeterminate display: the scale starts again at 1.
  void pulse() { maximum_ = 1; }
  // A fresh estimate (the scale is kept).
  void restart();

  int maximum() const { return maximum_; }

 private:
  double elapsed() const;

  clock_fn clock_;
  int maximum_ = 1;
  unsigned last_remaining_ = 0;
  double last_time_ = 0;
  int calls_ = 0;
  unsigned shown_seconds_ = 0;
  double last_shown_time_ = 0;
  double rate_ = -1;  // units per second; negative: no estimate yet
  double start_ = 0;
};

}  // namespace gui
