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
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <utility>

#include "platform/GuiEventQueue.h"

namespace {

using Rep = GuiThreadServices::Millis::rep;
// Longest stretch a wait spends without yielding to the event loop, so that
// windows stay responsive while the CPU stays idle.
constexpr Rep kSliceMs = 10;

Rep SteadyNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct WxGuiThread::State : std::enable_shared_from_this<State> {
  // Runs the queue from the main loop when the earliest timer falls due.
  class Driver : public wxTimer {
   public:
    explicit Driver(State& state) : state_(state) {}
    void Notify() override { state_.RunPass(nullptr); }

   private:
    State& state_;
  };

  // Timers on the real monotonic clock (main thread only), and the posts
  // shared with the posting threads.
  GuiEventQueue events{SteadyNow};
  // Main thread only.
  std::unique_ptr<Driver> driver;
  // Yields go through this loop while no event loop is running.
  std::unique_ptr<wxEventLoopBase> standbyLoop;
  std::atomic<bool> wakeQueued{false};  // a CallAfter to OnWake is on its way

  ~State() {
    driver.reset();
    standbyLoop.reset();
  }

  // Sets the driver to the earliest timer, or stops it when none is queued.
  void RearmDriver() {
    if (!driver) {
      if (!events.TimersQueued() || wxTheApp == nullptr || !wxThread::IsMain()) return;
      driver = std::make_unique<Driver>(*this);
    }
    if (!events.TimersQueued()) {
      driver->Stop();
      return;
    }
    const Rep delay =
        std::clamp<Rep>(events.NextTimerDue() - SteadyNow(), 0, std::numeric_limits<int>::max());
    driver->StartOnce(static_cast<int>(delay));
  }

  // One pass over the posts and due timers (see GuiEventQueue::RunPass), after
  // which the driver is set to the next timer. Returns true when `stop` turned
  // true after an event.
  bool RunPass(const std::function<bool()>* stop) {
    const bool stopped = events.RunPass(stop);
    RearmDriver();
    return stopped;
  }

  // Reached through CallAfter when callbacks were posted.
  void OnWake() {
    wakeQueued.store(false);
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
      const Rep rest = std::min({kSliceMs, deadline - now, events.NextTimerDue() - now});
      if (rest > 0) events.WaitForPost(Millis(rest));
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
  const TimerId id = s.events.StartTimer(interval, periodic, std::move(callback));
  s.RearmDriver();
  return id;
}

void WxGuiThread::StopTimer(TimerId id) {
  State& s = *state_;
  if (s.events.StopTimer(id)) s.RearmDriver();
}

void WxGuiThread::Post(Callback callback) {
  State& s = *state_;
  s.events.Post(std::move(callback));
  // One wake-up at a time: OnWake clears the flag before its pass, so a post
  // that finds it set is picked up by that pass.
  if (wxTheApp != nullptr && !s.wakeQueued.exchange(true)) {
    std::weak_ptr<State> weak = s.weak_from_this();
    wxTheApp->CallAfter([weak] {
      if (std::shared_ptr<State> state = weak.lock()) state->OnWake();
    });
  }
}

GuiThreadServices::Millis WxGuiThread::Now() const { return Millis(SteadyNow()); }

void WxGuiThread::Sleep(Millis duration) {
  std::shared_ptr<State> state = state_;
  state->Pump(GuiEventQueue::AddClamped(SteadyNow(), duration.count()), nullptr);
}

bool WxGuiThread::WaitUntil(const std::function<bool()>& done, Millis timeout) {
  std::shared_ptr<State> state = state_;
  return state->Pump(GuiEventQueue::AddClamped(SteadyNow(), timeout.count()), done ? &done : nullptr);
}
