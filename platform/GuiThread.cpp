// The process-wide choice of GUI-thread services, and the deterministic back
// end on virtual time: timers and posts wait in the shared event queue, whose
// clock is the virtual one, and a wait moves the clock straight to the next
// event.
#include "platform/GuiThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/GuiEventQueue.h"

namespace {

using Rep = GuiThreadServices::Millis::rep;

// How long, in real time, a peer may stay busy before an idle wait names it
// and moves virtual time on all the same: the test then fails on what it
// checks instead of hanging.
constexpr GuiThreadServices::Millis kStuckPeer{60000};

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
  // `target`; ends after the pass at `target`. An idle step first waits, in
  // real time, until the real peers are quiet; without a quiet check and with
  // `useGrace`, it gives other threads `realGrace` to post instead. Returns
  // true as soon as `done` holds.
  bool Pump(Rep target, const std::function<bool()>* done, bool useGrace) {
    if (done != nullptr && (*done)()) return true;
    for (;;) {
      if (events.RunPass(done)) return true;
      if (done != nullptr && (*done)()) return true;
      if (now.load() >= target) return false;
      if (events.PostsPending() || events.TimerDueNow()) continue;
      if (quiet) {
        if (!PeersQuiet()) continue;
        // What a peer posted while the check ran is work on its way too.
        if (events.PostsPending()) continue;
      } else {
        const Rep grace = realGrace.load();
        if (useGrace && grace > 0 && events.WaitForPost(Millis(grace))) continue;
      }
      now.store(std::min(events.NextTimerDue(), target));
    }
  }

  // Waits in real time until the quiet check holds or a post arrives; true
  // when the peers are quiet. A peer busy for longer than kStuckPeer is
  // reported once and counted quiet.
  bool PeersQuiet() {
    const auto start = std::chrono::steady_clock::now();
    while (!quiet()) {
      if (events.WaitForPost(Millis(1))) return false;
      if (std::chrono::steady_clock::now() - start > kStuckPeer) {
        std::fprintf(stderr,
                     "VirtualGuiThread: a real peer was still busy after %lld ms of real time at virtual "
                     "time %lld ms; virtual time moves on\n",
                     static_cast<long long>(kStuckPeer.count()), static_cast<long long>(now.load()));
        return true;
      }
    }
    return true;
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
