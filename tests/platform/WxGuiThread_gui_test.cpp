// The wxWidgets GUI-thread services on a real display: timers, posts from
// worker threads and waits, both inside our own waits and under the
// application's main loop. Real time-outs are kept short.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <atomic>
#include <thread>

#include "platform/wx/WxGuiThread.h"

namespace {

using Millis = GuiThreadServices::Millis;
// Generous bound for conditions that should come true within milliseconds; it
// only keeps a broken build from hanging.
constexpr Millis kPatience(5000);

class WxGuiThreadTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    wxApp::SetInstance(new wxApp());
    static char name[] = "WxGuiThread_gui_test";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, argv));
    // A failed wx assertion fails the test instead of opening a dialog.
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
          ADD_FAILURE_AT(file.utf8_str(), line) << func << ": " << cond << " " << msg;
        });
  }
  static void TearDownTestSuite() { wxEntryCleanup(); }

  WxGuiThread gui;
  ScopedGuiThread scope{gui};
};

TEST_F(WxGuiThreadTest, OneShotAndPeriodicTimersFireUntilStopped) {
  int oneShot = 0;
  int ticks = 0;
  gui.StartTimer(Millis(20), false, [&] { ++oneShot; });
  const auto periodic = gui.StartTimer(Millis(5), true, [&] { ++ticks; });
  EXPECT_TRUE(gui.WaitUntil([&] { return oneShot == 1 && ticks >= 3; }, kPatience));

  gui.StopTimer(periodic);
  const int ticksWhenStopped = ticks;
  gui.Sleep(Millis(50));
  EXPECT_EQ(ticks, ticksWhenStopped);
  EXPECT_EQ(oneShot, 1);
}

TEST_F(WxGuiThreadTest, WaitUntilTimesOutAfterItsTimeout) {
  const Millis start = gui.Now();
  EXPECT_FALSE(gui.WaitUntil([] { return false; }, Millis(200)));
  EXPECT_GE(gui.Now() - start, Millis(200));
}

TEST_F(WxGuiThreadTest, PostFromAnotherThreadRunsOnTheGuiThread) {
  std::atomic<bool> ran{false};
  std::thread::id ranOn;
  std::thread worker([&] {
    gui.Post([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
  });
  EXPECT_TRUE(gui.WaitUntil([&] { return ran.load(); }, kPatience));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(WxGuiThreadTest, ProcessMessagesHandlesWxEventsOutsideTheMainLoop) {
  bool wxEventRan = false;
  bool postRan = false;
  wxTheApp->CallAfter([&] { wxEventRan = true; });
  gui.Post([&] { postRan = true; });
  gui.ProcessMessages();
  EXPECT_TRUE(wxEventRan);
  EXPECT_TRUE(postRan);
}

TEST_F(WxGuiThreadTest, NestedWaitInsideATimerKeepsOtherTimersRunning) {
  int ticks = 0;
  int ticksDuringNestedWait = -1;
  bool finished = false;
  const auto periodic = gui.StartTimer(Millis(5), true, [&] { ++ticks; });
  gui.StartTimer(Millis(0), false, [&] {
    const int before = ticks;
    gui.WaitUntil([&] { return ticks >= before + 3; }, kPatience);
    ticksDuringNestedWait = ticks - before;
    finished = true;
  });
  EXPECT_TRUE(gui.WaitUntil([&] { return finished; }, kPatience));
  EXPECT_GE(ticksDuringNestedWait, 3);
  gui.StopTimer(periodic);
}

TEST_F(WxGuiThreadTest, MainLoopRunsTimersAndPostsFromOtherThreads) {
  bool timerRan = false;
  bool postRan = false;
  std::thread worker;
  int ticksDuringSleep = 0;
  // The timer waits inside the running loop, then hands work to a thread,
  // whose post ends the main loop.
  gui.StartTimer(Millis(10), false, [&] {
    timerRan = true;
    int ticks = 0;
    const auto periodic = gui.StartTimer(Millis(2), true, [&] { ++ticks; });
    gui.Sleep(Millis(30));
    gui.StopTimer(periodic);
    ticksDuringSleep = ticks;
    worker = std::thread([&] {
      gui.Post([&] {
        postRan = true;
        wxTheApp->ExitMainLoop();
      });
    });
  });
  // Only ends a loop that our services failed to end.
  struct Guard : wxTimer {
    bool fired = false;
    void Notify() override {
      fired = true;
      wxTheApp->ExitMainLoop();
    }
  } guard;
  guard.StartOnce(static_cast<int>(kPatience.count()));

  wxTheApp->MainLoop();
  guard.Stop();
  if (worker.joinable()) worker.join();
  EXPECT_TRUE(timerRan);
  EXPECT_GT(ticksDuringSleep, 0);
  EXPECT_TRUE(postRan);
  EXPECT_FALSE(guard.fired);
}

}  // namespace
