// The event queue behind both GUI-thread back ends: timers ordered by due time,
// callbacks posted from any thread in arrival order, and the one pass that runs
// whatever is due. Time comes from the clock the back end reads, so the same
// rules hold on virtual time and on the real monotonic clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/GuiThread.h"

// Every operation except Post, PostsPending and WaitForPost belongs to the GUI
// thread. Callbacks may start and stop timers, post, and run nested passes.
class GuiEventQueue {
 public:
  using Callback = GuiThreadServices::Callback;
  using TimerId = GuiThreadServices::TimerId;
  using Millis = GuiThreadServices::Millis;
  using Rep = Millis::rep;
  // Reads the current time, in milliseconds.
  using Clock = std::function<Rep()>;

  // A due time that never comes.
  static constexpr Rep kFarFuture = std::numeric_limits<Rep>::max();

  // `base` + `delta`, held at the far future instead of overflowing; a negative
  // delta counts as zero.
  static Rep AddClamped(Rep base, Rep delta);

  explicit GuiEventQueue(Clock clock);
  GuiEventQueue(const GuiEventQueue&) = delete;
  GuiEventQueue& operator=(const GuiEventQueue&) = delete;

  // Queues a timer due `interval` from now, once or every `interval` (at least
  // 1 ms) when `periodic`. Returns its id, never 0.
  TimerId StartTimer(Millis interval, bool periodic, Callback callback);
  // Removes a timer, also from inside its own callback. Returns false when `id`
  // is unknown or already finished.
  bool StopTimer(TimerId id);

  // True while some timer waits in the queue (not counting a periodic timer
  // whose callback is running).
  bool TimersQueued() const { return !queue_.empty(); }
  // Due time of the earliest queued timer, or kFarFuture when none is queued.
  Rep NextTimerDue() const { return queue_.empty() ? kFarFuture : queue_.begin()->first.first; }
  // True when the earliest queued timer is due at the clock's current time.
  bool TimerDueNow() const { return !queue_.empty() && queue_.begin()->first.first <= clock_(); }

  // One pass: the posts queued before it began, then the timers due now that
  // were scheduled before it began; events added meanwhile wait for the next
  // pass. Events are taken one at a time so that a nested pass inside a
  // callback keeps the order. Returns true when `stop` (may be null) turned
  // true after an event (the rest stays queued). An exception from a callback
  // leaves the pass with the remaining events queued.
  bool RunPass(const std::function<bool()>* stop);

  // Queues `callback` for the next pass and wakes WaitForPost. Any thread.
  void Post(Callback callback);
  // True when a posted callback waits. Any thread.
  bool PostsPending();
  // Blocks for up to `timeout` of real time until a callback is posted.
  // Returns true when one waits. Any thread.
  bool WaitForPost(Millis timeout);

 private:
  // Queue order: due time, then the order in which timers were (re)scheduled.
  using Key = std::pair<Rep, std::uint64_t>;

  struct Timer {
    Rep interval = 0;
    bool periodic = false;
    std::shared_ptr<Callback> callback;
    bool queued = false;  // false while its own callback runs
    Key key{};
  };

  void Schedule(TimerId id, Timer& timer, Rep due);
  void Fire(TimerId id);
  void Requeue(TimerId id, Rep due);

  Clock clock_;

  // GUI thread only.
  std::map<Key, TimerId> queue_;
  std::unordered_map<TimerId, Timer> timers_;
  TimerId nextTimerId_ = 1;
  std::uint64_t nextTimerSeq_ = 1;

  // Shared with the posting threads.
  std::mutex postMutex_;
  std::condition_variable postArrived_;
  std::deque<std::pair<std::uint64_t, Callback>> posts_;
  std::uint64_t nextPostSeq_ = 1;
};
