// The GUI-thread services on wxWidgets, for the programs: timers, posted
// callbacks and waits run on the wx event loop and the real monotonic clock.
// Waits keep the windows alive by yielding to the loop in short slices.
#pragma once

#include <memory>

#include "platform/GuiThread.h"

// Create it on the main thread once wxWidgets is initialised (a wxApp exists),
// install it with SetGuiThreadServices, and destroy it before wxWidgets is
// cleaned up; the destructor uninstalls it when it is still installed. Every
// operation except Post belongs to the main thread. Timers and posts run both
// under the application's main loop and inside any wait; a timer's callback
// never re-enters itself, and a periodic period is at least 1 ms.
class WxGuiThread : public GuiThreadServices {
 public:
  WxGuiThread();
  ~WxGuiThread() override;
  WxGuiThread(const WxGuiThread&) = delete;
  WxGuiThread& operator=(const WxGuiThread&) = delete;

  void ProcessMessages() override;
  TimerId StartTimer(Millis interval, bool periodic, Callback callback) override;
  void StopTimer(TimerId id) override;
  void Post(Callback callback) override;
  Millis Now() const override;
  void Sleep(Millis duration) override;
  bool WaitUntil(const std::function<bool()>& done, Millis timeout) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
