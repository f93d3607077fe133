// The process-wide choice of GUI-thread services, and the deterministic back
// end on virtual time: timers and posts wait in the shared event queue, whose
// clock is the virtual one, and a wait moves the clock straight to the next
// event.
#include "platform/GuiThread.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/GuiEventQueue.h"

namespace {

using Rep = GuiThreadServices::Millis::rep;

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
  std::atomic<Rep> now{0};
  std::atomic<Rep> realGrace{0};
  std::function<bool()> quiet;  // GUI thread only
  GuiEventQueue events{[this] { return now.load(); }};

  // The common loop of every wait: runs passes until nothing is due at the
  // current time, then moves the clock to the earlier of the next timer and
  // `target`; ends after the pass at `target`. With `useGrace`, an idle step
  // first gives other threads `realGrace` of real time to post. Returns true
  // as soon as `done` holds.
  bool Pump(Rep target, const std::function<bool()>* done, bool useGrace) {
    if (done != nullptr && (*done)()) return true;
    for (;;) {
      if (events.RunPass(done)) return true;
      if (done != nullptr && (*done)()) return true;
      if (now.load() >= target) return false;
      if (events.PostsPending() || events.TimerDueNow()) continue;
      if (useGrace && quiet && !quiet()) {
        // Work of other threads is on its way: time stands still for it.
        events.WaitForPost(Millis(1));
        continue;
      }
      // What another thread posted while the check ran is work on its way too.
      if (useGrace && quiet && events.PostsPending()) continue;
      const Rep grace = realGrace.load();
      if (useGrace && grace > 0 && events.WaitForPost(Millis(grace))) continue;
      now.store(std::min(events.NextTimerDue(), target));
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

void VirtualGuiThread::ProcessMessages() { state_->events.RunPass(nullptr); }

GuiThreadServices::TimerId VirtualGuiThread::StartTimer(Millis interval, bool periodic, Callback callback) {
  return state_->events.StartTimer(interval, periodic, std::move(callback));
}

void VirtualGuiThread::StopTimer(TimerId id) { state_->events.StopTimer(id); }

void VirtualGuiThread::Post(Callback callback) { state_->events.Post(std::move(callback)); }

GuiThreadServices::Millis VirtualGuiThread::Now() const { return Millis(state_->now.load()); }

void VirtualGuiThread::Sleep(Millis duration) {
  state_->Pump(GuiEventQueue::AddClamped(state_->now.load(), duration.count()), nullptr, true);
}

bool VirtualGuiThread::WaitUntil(const std::function<bool()>& done, Millis timeout) {
  return state_->Pump(GuiEventQueue::AddClamped(state_->now.load(), timeout.count()), done ? &done : nullptr,
                      true);
}

void VirtualGuiThread::Advance(Millis duration) {
  state_->Pump(GuiEventQueue::AddClamped(state_->now.load(), duration.count()), nullptr, false);
}

void VirtualGuiThread::SetQuietCheck(std::function<bool()> quiet) { state_->quiet = std::move(quiet); }

void VirtualGuiThread::SetRealGrace(Millis realGrace) {
  state_->realGrace.store(std::max<Rep>(realGrace.count(), 0));
}
