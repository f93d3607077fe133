// The process-wide choice of GUI-thread services, and the deterministic back
// end on virtual time: timers wait in a queue ordered by due time, posts in a
// thread-safe FIFO, and a wait moves the clock straight to the next event.
#include "platform/GuiThread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

using Rep = GuiThreadServices::Millis::rep;
constexpr Rep kFarFuture = std::numeric_limits<Rep>::max();

std::atomic<GuiThreadServices*>& Installed() {
  static std::atomic<GuiThreadServices*> installed{nullptr};
  return installed;
}

// The back end used when nothing else is installed. Never destroyed, so that
// worker threads that post while the process ends find it still alive.
GuiThreadServices& DefaultServices() {
  static VirtualGuiThread* services = new VirtualGuiThread();
  return *services;
}

// `base` + `delta`, held at the far future instead of overflowing; a negative
// delta counts as zero.
Rep AddClamped(Rep base, Rep delta) {
  if (delta <= 0) return base;
  return delta > kFarFuture - base ? kFarFuture : base + delta;
}

// The first tick of a timer with period `interval` (at least 1) and phase `due`
// that is after `due` and not before `now`.
Rep NextTick(Rep due, Rep interval, Rep now) {
  const Rep next = AddClamped(due, interval);
  if (next >= now) return next;
  const Rep periods = (now - due - 1) / interval + 1;  // rounded up, without overflow
  return periods > (kFarFuture - due) / interval ? kFarFuture : due + periods * interval;
}

}  // namespace

GuiThreadServices& Gui() {
  GuiThreadServices* current = Installed().load(std::memory_order_acquire);
  if (current != nullptr) return *current;
  GuiThreadServices* fallback = &DefaultServices();
  if (Installed().compare_exchange_strong(current, fallback, std::memory_order_acq_rel)) return *fallback;
  return *current;  // another thread installed one first
}

GuiThreadServices* SetGuiThreadServices(GuiThreadServices* services) {
  return Installed().exchange(services, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------
// VirtualGuiThread

struct VirtualGuiThread::State {
  // Queue order: due time, then the order in which timers were (re)scheduled.
  using Key = std::pair<Rep, std::uint64_t>;

  struct Timer {
    Rep interval = 0;
    bool periodic = false;
    std::shared_ptr<Callback> callback;
    bool queued = false;  // false while its own callback runs
    Key key{};
  };

  // GUI thread only.
  std::map<Key, TimerId> queue;
  std::unordered_map<TimerId, Timer> timers;
  TimerId nextTimerId = 1;
  std::uint64_t nextTimerSeq = 1;

  std::atomic<Rep> now{0};
  std::atomic<Rep> realGrace{0};

  // Shared with the posting threads.
  std::mutex postMutex;
  std::condition_variable postArrived;
  std::deque<std::pair<std::uint64_t, Callback>> posts;
  std::uint64_t nextPostSeq = 1;

  void Schedule(TimerId id, Timer& timer, Rep due) {
    timer.key = Key(due, nextTimerSeq++);
    timer.queued = true;
    queue.emplace(timer.key, id);
  }

  bool PostsPending() {
    std::lock_guard<std::mutex> lock(postMutex);
    return !posts.empty();
  }

  bool TimerDueNow() const { return !queue.empty() && queue.begin()->first.first <= now.load(); }

  Rep NextTimerDue() const { return queue.empty() ? kFarFuture : queue.begin()->first.first; }

  // Runs timer `id`, which is queued and due. A one-shot timer is gone before
  // its callback runs; a periodic one is out of the queue while its callback
  // runs (so a wait inside the callback never re-enters it) and goes back
  // afterwards unless it was stopped meanwhile.
  void Fire(TimerId id) {
    auto found = timers.find(id);
    Timer& timer = found->second;
    queue.erase(timer.key);
    timer.queued = false;
    if (!timer.periodic) {
      std::shared_ptr<Callback> callback = std::move(timer.callback);
      timers.erase(found);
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

  // Puts a periodic timer back one period after `due`; when a wait inside its
  // callback has already carried the clock past that point, the missed ticks
  // are skipped and the timer keeps its phase.
  void Requeue(TimerId id, Rep due) {
    auto found = timers.find(id);
    if (found == timers.end() || found->second.queued) return;
    Timer& timer = found->second;
    Schedule(id, timer, NextTick(due, timer.interval, now.load()));
  }

  // One pass: the posts queued before it began, then the timers due now that
  // were scheduled before it began; events added meanwhile wait for the next
  // pass. Events are taken one at a time so that a nested pass inside a
  // callback keeps the order. Returns true when `stop` turned true after an
  // event (the rest stays queued).
  bool RunPass(const std::function<bool()>* stop) {
    std::uint64_t postLimit;
    {
      std::lock_guard<std::mutex> lock(postMutex);
      postLimit = nextPostSeq;
    }
    for (;;) {
      Callback callback;
      {
        std::lock_guard<std::mutex> lock(postMutex);
        if (posts.empty() || posts.front().first >= postLimit) break;
        callback = std::move(posts.front().second);
        posts.pop_front();
      }
      if (callback) callback();
      if (stop != nullptr && (*stop)()) return true;
    }

    const std::uint64_t timerLimit = nextTimerSeq;
    for (;;) {
      TimerId due = 0;
      const Rep current = now.load();
      for (const auto& [key, id] : queue) {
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

  // The common loop of every wait: runs passes until nothing is due at the
  // current time, then moves the clock to the earlier of the next timer and
  // `target`; ends after the pass at `target`. With `useGrace`, an idle step
  // first gives other threads `realGrace` of real time to post. Returns true
  // as soon as `done` holds.
  bool Pump(Rep target, const std::function<bool()>* done, bool useGrace) {
    if (done != nullptr && (*done)()) return true;
    for (;;) {
      if (RunPass(done)) return true;
      if (done != nullptr && (*done)()) return true;
      if (now.load() >= target) return false;
      if (PostsPending() || TimerDueNow()) continue;
      const Rep grace = realGrace.load();
      if (useGrace && grace > 0) {
        std::unique_lock<std::mutex> lock(postMutex);
        if (postArrived.wait_for(lock, Millis(grace), [this] { return !posts.empty(); })) continue;
      }
      now.store(std::min(NextTimerDue(), target));
    }
  }
};

VirtualGuiThread::VirtualGuiThread(Millis realGrace) : state_(std::make_unique<State>()) {
  SetRealGrace(realGrace);
}

VirtualGuiThread::~VirtualGuiThread() {
  // Never leave a dangling back end installed.
  GuiThreadServices* self = this;
  Installed().compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void VirtualGuiThread::ProcessMessages() { state_->RunPass(nullptr); }

GuiThreadServices::TimerId VirtualGuiThread::StartTimer(Millis interval, bool periodic, Callback callback) {
  State& s = *state_;
  const TimerId id = s.nextTimerId++;
  State::Timer& timer = s.timers[id];
  timer.interval = std::max<Rep>(interval.count(), 0);
  // A period of zero would keep the clock from ever moving on.
  if (periodic) timer.interval = std::max<Rep>(timer.interval, 1);
  timer.periodic = periodic;
  timer.callback = std::make_shared<Callback>(std::move(callback));
  s.Schedule(id, timer, AddClamped(s.now.load(), interval.count()));
  return id;
}

void VirtualGuiThread::StopTimer(TimerId id) {
  State& s = *state_;
  auto found = s.timers.find(id);
  if (found == s.timers.end()) return;
  if (found->second.queued) s.queue.erase(found->second.key);
  s.timers.erase(found);
}

void VirtualGuiThread::Post(Callback callback) {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.postMutex);
    s.posts.emplace_back(s.nextPostSeq++, std::move(callback));
  }
  s.postArrived.notify_all();
}

GuiThreadServices::Millis VirtualGuiThread::Now() const { return Millis(state_->now.load()); }

void VirtualGuiThread::Sleep(Millis duration) {
  state_->Pump(AddClamped(state_->now.load(), duration.count()), nullptr, true);
}

bool VirtualGuiThread::WaitUntil(const std::function<bool()>& done, Millis timeout) {
  return state_->Pump(AddClamped(state_->now.load(), timeout.count()), done ? &done : nullptr, true);
}

void VirtualGuiThread::Advance(Millis duration) {
  state_->Pump(AddClamped(state_->now.load(), duration.count()), nullptr, false);
}

void VirtualGuiThread::SetRealGrace(Millis realGrace) {
  state_->realGrace.store(std::max<Rep>(realGrace.count(), 0));
}
