// wxWidgets back end of the GUI-thread services. Posts and timers live in our
// own queues, with the same ordering rules as the virtual back end; one wxTimer
// set to the earliest timer and a CallAfter wake-up for posts make the
// application's main loop run them, and waits run them directly between short
// yields to the loop.
#include "platform/wx/WxGuiThread.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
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
// Longest stretch a wait spends without yielding to the event loop, so that
// windows stay responsive while the CPU stays idle.
constexpr Rep kSliceMs = 10;

Rep SteadyNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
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

struct WxGuiThread::State : std::enable_shared_from_this<State> {
  // Queue order: due time, then the order in which timers were (re)scheduled.
  using Key = std::pair<Rep, std::uint64_t>;

  struct Timer {
    Rep interval = 0;
    bool periodic = false;
    std::shared_ptr<Callback> callback;
    bool queued = false;  // false while its own callback runs
    Key key{};
  };

  // Runs the queue from the main loop when the earliest timer falls due.
  class Driver : public wxTimer {
   public:
    explicit Driver(State& state) : state_(state) {}
    void Notify() override { state_.RunPass(nullptr); }

   private:
    State& state_;
  };

  // Main thread only.
  std::map<Key, TimerId> queue;
  std::unordered_map<TimerId, Timer> timers;
  TimerId nextTimerId = 1;
  std::uint64_t nextTimerSeq = 1;
  std::unique_ptr<Driver> driver;
  // Yields go through this loop while no event loop is running.
  std::unique_ptr<wxEventLoopBase> standbyLoop;

  // Shared with the posting threads.
  std::mutex postMutex;
  std::condition_variable postArrived;
  std::deque<std::pair<std::uint64_t, Callback>> posts;
  std::uint64_t nextPostSeq = 1;
  bool wakeQueued = false;  // a CallAfter to OnWake is on its way

  ~State() {
    driver.reset();
    standbyLoop.reset();
  }

  void Schedule(TimerId id, Timer& timer, Rep due) {
    timer.key = Key(due, nextTimerSeq++);
    timer.queued = true;
    queue.emplace(timer.key, id);
  }

  Rep NextTimerDue() const { return queue.empty() ? kFarFuture : queue.begin()->first.first; }

  // Sets the driver to the earliest timer, or stops it when none is queued.
  void RearmDriver() {
    if (!driver) {
      if (queue.empty() || wxTheApp == nullptr || !wxThread::IsMain()) return;
      driver = std::make_unique<Driver>(*this);
    }
    if (queue.empty()) {
      driver->Stop();
      return;
    }
    const Rep delay = std::clamp<Rep>(NextTimerDue() - SteadyNow(), 0, std::numeric_limits<int>::max());
    driver->StartOnce(static_cast<int>(delay));
  }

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

  // Puts a periodic timer back one period after `due`; ticks missed while its
  // callback or the process was busy are skipped and the timer keeps its phase.
  void Requeue(TimerId id, Rep due) {
    auto found = timers.find(id);
    if (found == timers.end() || found->second.queued) return;
    Timer& timer = found->second;
    Schedule(id, timer, NextTick(due, timer.interval, SteadyNow()));
  }

  // One pass: the posts queued before it began, then the timers due now that
  // were scheduled before it began; events added meanwhile wait for the next
  // pass. Returns true when `stop` turned true after an event (the rest stays
  // queued).
  bool RunPass(const std::function<bool()>* stop) {
    const bool stopped = RunEvents(stop);
    RearmDriver();
    return stopped;
  }

  bool RunEvents(const std::function<bool()>* stop) {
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
      const Rep current = SteadyNow();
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

  // Reached through CallAfter when callbacks were posted.
  void OnWake() {
    {
      std::lock_guard<std::mutex> lock(postMutex);
      wakeQueued = false;
    }
    RunPass(nullptr);
  }

  // Lets wxWidgets handle its pending native and queued events once, from
  // inside a running loop or without one.
  void YieldToLoop() {
    if (wxTheApp == nullptr || !wxThread::IsMain()) return;
    if (wxEventLoopBase* active = wxEventLoopBase::GetActive()) {
      active->YieldFor(wxEVT_CATEGORY_ALL);
      return;
    }
    if (!standbyLoop) {
      wxAppTraits* traits = wxTheApp->GetTraits();
      if (traits != nullptr) standbyLoop.reset(traits->CreateEventLoop());
      if (!standbyLoop) return;
    }
    wxEventLoopActivator activate(standbyLoop.get());
    standbyLoop->YieldFor(wxEVT_CATEGORY_ALL);
  }

  // The common loop of every wait: yields to the event loop and runs our
  // events, then rests until the next timer, a post, or the end of the slice,
  // until `deadline`. Returns true as soon as `done` holds.
  bool Pump(Rep deadline, const std::function<bool()>* done) {
    if (done != nullptr && (*done)()) return true;
    for (;;) {
      YieldToLoop();
      if (done != nullptr && (*done)()) return true;
      if (RunPass(done)) return true;
      if (done != nullptr && (*done)()) return true;
      const Rep now = SteadyNow();
      if (now >= deadline) return false;
      const Rep rest = std::min({kSliceMs, deadline - now, NextTimerDue() - now});
      if (rest > 0) {
        std::unique_lock<std::mutex> lock(postMutex);
        postArrived.wait_for(lock, Millis(rest), [this] { return !posts.empty(); });
      }
    }
  }
};

WxGuiThread::WxGuiThread() : state_(std::make_shared<State>()) {}

WxGuiThread::~WxGuiThread() {
  // Never leave a dangling back end installed.
  GuiThreadServices* previous = SetGuiThreadServices(nullptr);
  if (previous != this) SetGuiThreadServices(previous);
}

void WxGuiThread::ProcessMessages() {
  std::shared_ptr<State> state = state_;  // survives a callback that destroys us
  state->YieldToLoop();
  state->RunPass(nullptr);
}

GuiThreadServices::TimerId WxGuiThread::StartTimer(Millis interval, bool periodic, Callback callback) {
  State& s = *state_;
  const TimerId id = s.nextTimerId++;
  State::Timer& timer = s.timers[id];
  timer.interval = std::max<Rep>(interval.count(), 0);
  // A period of zero would keep the loop busy for ever.
  if (periodic) timer.interval = std::max<Rep>(timer.interval, 1);
  timer.periodic = periodic;
  timer.callback = std::make_shared<Callback>(std::move(callback));
  s.Schedule(id, timer, AddClamped(SteadyNow(), interval.count()));
  s.RearmDriver();
  return id;
}

void WxGuiThread::StopTimer(TimerId id) {
  State& s = *state_;
  auto found = s.timers.find(id);
  if (found == s.timers.end()) return;
  if (found->second.queued) s.queue.erase(found->second.key);
  s.timers.erase(found);
  s.RearmDriver();
}

void WxGuiThread::Post(Callback callback) {
  State& s = *state_;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(s.postMutex);
    s.posts.emplace_back(s.nextPostSeq++, std::move(callback));
    if (!s.wakeQueued && wxTheApp != nullptr) {
      s.wakeQueued = true;
      wake = true;
    }
  }
  s.postArrived.notify_all();
  if (wake) {
    std::weak_ptr<State> weak = s.weak_from_this();
    wxTheApp->CallAfter([weak] {
      if (std::shared_ptr<State> state = weak.lock()) state->OnWake();
    });
  }
}

GuiThreadServices::Millis WxGuiThread::Now() const { return Millis(SteadyNow()); }

void WxGuiThread::Sleep(Millis duration) {
  std::shared_ptr<State> state = state_;
  state->Pump(AddClamped(SteadyNow(), duration.count()), nullptr);
}

bool WxGuiThread::WaitUntil(const std::function<bool()>& done, Millis timeout) {
  std::shared_ptr<State> state = state_;
  return state->Pump(AddClamped(SteadyNow(), timeout.count()), done ? &done : nullptr);
}
