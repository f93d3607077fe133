// The timer and post bookkeeping shared by the GUI-thread back ends.
#include "platform/GuiEventQueue.h"

#include <algorithm>

namespace {

using Rep = GuiEventQueue::Rep;

// The first tick of a timer with period `interval` (at least 1) and phase `due`
// that is after `due` and not before `now`.
Rep NextTick(Rep due, Rep interval, Rep now) {
  const Rep next = GuiEventQueue::AddClamped(due, interval);
  if (next >= now) return next;
  const Rep periods = (now - due - 1) / interval + 1;  // rounded up, without overflow
  return periods > (GuiEventQueue::kFarFuture - due) / interval ? GuiEventQueue::kFarFuture
                                                                : due + periods * interval;
}

}  // namespace

Rep GuiEventQueue::AddClamped(Rep base, Rep delta) {
  if (delta <= 0) return base;
  return delta > kFarFuture - base ? kFarFuture : base + delta;
}

GuiEventQueue::GuiEventQueue(Clock clock) : clock_(std::move(clock)) {}

GuiEventQueue::TimerId GuiEventQueue::StartTimer(Millis interval, bool periodic, Callback callback) {
  const TimerId id = nextTimerId_++;
  Timer& timer = timers_[id];
  timer.interval = std::max<Rep>(interval.count(), 0);
  // A period of zero would keep the queue busy for ever.
  if (periodic) timer.interval = std::max<Rep>(timer.interval, 1);
  timer.periodic = periodic;
  timer.callback = std::make_shared<Callback>(std::move(callback));
  Schedule(id, timer, AddClamped(clock_(), interval.count()));
  return id;
}

bool GuiEventQueue::StopTimer(TimerId id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return false;
  if (found->second.queued) queue_.erase(found->second.key);
  timers_.erase(found);
  return true;
}

void GuiEventQueue::Schedule(TimerId id, Timer& timer, Rep due) {
  timer.key = Key(due, nextTimerSeq_++);
  timer.queued = true;
  queue_.emplace(timer.key, id);
}

// Runs timer `id`, which is queued and due. A one-shot timer is gone before its
// callback runs; a periodic one is out of the queue while its callback runs (so
// a wait inside the callback never re-enters it) and goes back afterwards
// unless it was stopped meanwhile.
void GuiEventQueue::Fire(TimerId id) {
  auto found = timers_.find(id);
  Timer& timer = found->second;
  queue_.erase(timer.key);
  timer.queued = false;
  if (!timer.periodic) {
    std::shared_ptr<Callback> callback = std::move(timer.callback);
    timers_.erase(found);
    if (*callback) (*callback)();
    return;
  }
  std::shared_ptr<Callback> callback = timer.callback;
  const Rep due = timer.key.first;
  try {
    if (*callback) (*callback)();
  } catch (...) {
    Requeue(id, due);
    throw;
  }
  Requeue(id, due);
}

// Puts a periodic timer back one period after `due`; ticks missed while its
// callback ran (a wait inside it may have carried the clock on) or while the
// process was busy are skipped, and the timer keeps its phase.
void GuiEventQueue::Requeue(TimerId id, Rep due) {
  auto found = timers_.find(id);
  if (found == timers_.end() || found->second.queued) return;
  Timer& timer = found->second;
  Schedule(id, timer, NextTick(due, timer.interval, clock_()));
}

bool GuiEventQueue::RunPass(const std::function<bool()>* stop) {
  std::uint64_t postLimit;
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    postLimit = nextPostSeq_;
  }
  for (;;) {
    Callback callback;
    {
      std::lock_guard<std::mutex> lock(postMutex_);
      if (posts_.empty() || posts_.front().first >= postLimit) break;
      callback = std::move(posts_.front().second);
      posts_.pop_front();
    }
    if (callback) callback();
    if (stop != nullptr && (*stop)()) return true;
  }

  const std::uint64_t timerLimit = nextTimerSeq_;
  for (;;) {
    TimerId due = 0;
    const Rep current = clock_();
    for (const auto& [key, id] : queue_) {
      if (key.first > current) break;
      if (key.second < timerLimit) {
        due = id;
        break;
      }
    }
    if (due == 0) break;
    Fire(due);
    if (stop != nullptr && (*stop)()) return true;
  }
  return false;
}

void GuiEventQueue::Post(Callback callback) {
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    posts_.emplace_back(nextPostSeq_++, std::move(callback));
  }
  postArrived_.notify_all();
}

bool GuiEventQueue::PostsPending() {
  std::lock_guard<std::mutex> lock(postMutex_);
  return !posts_.empty();
}

bool GuiEventQueue::WaitForPost(Millis timeout) {
  std::unique_lock<std::mutex> lock(postMutex_);
  return postArrived_.wait_for(lock, timeout, [this] { return !posts_.empty(); });
}
