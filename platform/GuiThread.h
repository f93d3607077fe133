// The GUI-thread services: everything above the byte channels runs on one
// thread, and every wait pumps that thread's events. Two back ends implement
// this interface: wxWidgets for the programs, and a deterministic one on
// virtual time for the tests, so that a 60-second time-out costs no real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class GuiThreadServices {
 public:
  using Callback = std::function<void()>;
  using Millis = std::chrono::milliseconds;
  using TimerId = std::uint64_t;  // 0 is never a valid timer

  virtual ~GuiThreadServices() = default;

  // Runs the events that are due now (posted callbacks, expired timers,
  // window events) once and returns; never blocks.
  virtual void ProcessMessages() = 0;

  // Starts a timer that calls `callback` on the GUI thread after `interval`,
  // once or every `interval` when `periodic`. Returns its id.
  virtual TimerId StartTimer(Millis interval, bool periodic, Callback callback) = 0;
  // Stops a timer; an unknown or already finished id is ignored. Safe to call
  // from inside the timer's own callback.
  virtual void StopTimer(TimerId id) = 0;

  // Queues `callback` to run on the GUI thread. The only operation that may be
  // called from any thread.
  virtual void Post(Callback callback) = 0;

  // Monotonic clock, in milliseconds from an arbitrary origin.
  virtual Millis Now() const = 0;

  // Waits `duration` while pumping events (timers and posts keep running).
  virtual void Sleep(Millis duration) = 0;

  // Pumps events until `done` returns true or `timeout` has passed.
  // Returns true when `done` became true, false on time-out.
  virtual bool WaitUntil(const std::function<bool()>& done, Millis timeout) = 0;
};

// The services in force for this process. Programs install the wx back end at
// start-up; tests install a virtual one. Calling Gui() before either is
// installed installs a virtual back end.
GuiThreadServices& Gui();
// Installs `services` (not owned; null restores the default) and returns the
// previous one.
GuiThreadServices* SetGuiThreadServices(GuiThreadServices* services);

// The deterministic back end: time moves only when a wait needs it to, jumping
// straight to the next timer or deadline. Callbacks posted from other threads
// are picked up by every wait. A test whose peers run on real threads or real
// descriptors (a simulated adapter or modem on a pseudo-terminal, a server on
// a socket) tells the clock when they are quiet (SetQuietCheck), and virtual
// time never passes while a peer still owes an answer, however slow the
// machine. `realGrace` is the older, weaker form: how long, in real time, an
// idle wait lets other threads post before it moves virtual time on; a quiet
// check, when set, replaces it. Single-threaded tests need neither.
class VirtualGuiThread : public GuiThreadServices {
 public:
  explicit VirtualGuiThread(Millis realGrace = Millis(0));
  ~VirtualGuiThread() override;

  void ProcessMessages() override;
  TimerId StartTimer(Millis interval, bool periodic, Callback callback) override;
  void StopTimer(TimerId id) override;
  void Post(Callback callback) override;
  Millis Now() const override;
  void Sleep(Millis duration) override;
  bool WaitUntil(const std::function<bool()>& done, Millis timeout) override;

  // Moves virtual time on by `duration`, firing every timer that falls due in
  // order of due time (waiting for quiet peers as every wait does).
  void Advance(Millis duration);
  void SetRealGrace(Millis realGrace);
  // The handshake with a test's real peers: `quiet` (called on the GUI
  // thread by every idle step of a wait) answers whether every peer has read
  // all that was sent to it and written all it will answer, and every byte
  // on its way has reached where the program takes it (a reader's post, a
  // socket polled on virtual time). While it answers false, real time
  // passes, as long as it takes, and virtual time stands still; once it
  // answers true, virtual time moves on at once, with no real grace. A peer
  // busy for a minute of real time is named on the standard error output and
  // virtual time moves on (the test fails on what it checks, not by hanging).
  // Empty: no real peer.
  void SetQuietCheck(std::function<bool()> quiet);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Installs a back end for the lifetime of a scope (tests) and restores the
// previous one afterwards.
class ScopedGuiThread {
 public:
  explicit ScopedGuiThread(GuiThreadServices& services) : previous_(SetGuiThreadServices(&services)) {}
  ~ScopedGuiThread() { SetGuiThreadServices(previous_); }
  ScopedGuiThread(const ScopedGuiThread&) = delete;
  ScopedGuiThread& operator=(const ScopedGuiThread&) = delete;

 private:
  GuiThreadServices* previous_;
};
