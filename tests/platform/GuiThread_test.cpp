// The virtual-time GUI-thread services: ordering of posts and timers, periodic
// and stopped timers, nested waits, posts from worker threads, and the
// process-wide installation, and the handshake with real peers. Waits here
// cost no real time.
#include "platform/GuiThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Millis = GuiThreadServices::Millis;

class VirtualGuiThreadTest : public testing::Test {
 protected:
  // Records "<label>@<virtual ms>" for every callback that runs.
  GuiThreadServices::Callback Note(const std::string& label) {
    return [this, label] { log.push_back(label + "@" + std::to_string(gui.Now().count())); };
  }

  VirtualGuiThread gui;
  std::vector<std::string> log;
};

TEST_F(VirtualGuiThreadTest, LongWaitsCostNoRealTime) {
  // Would take a minute of real time if the clock were real.
  EXPECT_FALSE(gui.WaitUntil([] { return false; }, Millis(60000)));
  EXPECT_EQ(gui.Now(), Millis(60000));
  gui.Sleep(Millis(2500));
  EXPECT_EQ(gui.Now(), Millis(62500));
}

TEST_F(VirtualGuiThreadTest, PostsRunFirstThenTimersByDueTimeAndStartOrder) {
  gui.StartTimer(Millis(30), false, Note("A"));
  gui.StartTimer(Millis(10), false, Note("B"));
  gui.StartTimer(Millis(20), false, Note("C"));
  gui.StartTimer(Millis(10), false, Note("D"));
  gui.StartTimer(Millis(0), false, Note("E"));
  gui.Post(Note("P1"));
  gui.Post(Note("P2"));
  gui.Advance(Millis(30));
  EXPECT_EQ(log, (std::vector<std::string>{"P1@0", "P2@0", "E@0", "B@10", "D@10", "C@20", "A@30"}));
  EXPECT_EQ(gui.Now(), Millis(30));
}

TEST_F(VirtualGuiThreadTest, SleepFiresTimersUpToAndIncludingItsEnd) {
  gui.StartTimer(Millis(1000), true, Note("tick"));
  gui.StartTimer(Millis(2500), false, Note("end"));
  gui.StartTimer(Millis(2501), false, Note("late"));
  gui.Sleep(Millis(2500));
  EXPECT_EQ(log, (std::vector<std::string>{"tick@1000", "tick@2000", "end@2500"}));
}

TEST_F(VirtualGuiThreadTest, EventsAddedDuringAPassWaitForTheNextPass) {
  gui.Post([this] {
    log.push_back("post");
    gui.Post(Note("post-from-post"));
  });
  gui.StartTimer(Millis(0), false, [this] {
    log.push_back("timer");
    gui.StartTimer(Millis(0), false, Note("timer-from-timer"));
  });
  gui.ProcessMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"post", "timer"}));
  gui.ProcessMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"post", "timer", "post-from-post@0", "timer-from-timer@0"}));
}

TEST_F(VirtualGuiThreadTest, PeriodicTimerKeepsItsCadenceUntilStopped) {
  int throwsLeft = 1;
  const auto id = gui.StartTimer(Millis(100), true, [&] {
    log.push_back(std::to_string(gui.Now().count()));
    if (throwsLeft-- > 0) throw std::runtime_error("first tick fails");
  });
  // A throwing callback reaches the caller but the timer keeps running.
  EXPECT_THROW(gui.Advance(Millis(100)), std::runtime_error);
  gui.Advance(Millis(250));
  EXPECT_EQ(log, (std::vector<std::string>{"100", "200", "300"}));
  gui.StopTimer(id);
  gui.StopTimer(id);                             // already stopped: ignored
  gui.StopTimer(GuiThreadServices::TimerId(0));  // never valid: ignored
  gui.Advance(Millis(1000));
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(VirtualGuiThreadTest, TimersStoppedInsideCallbacksNeverFireAgain) {
  GuiThreadServices::TimerId self = 0;
  int selfCount = 0;
  self = gui.StartTimer(Millis(10), true, [&] {
    if (++selfCount == 3) gui.StopTimer(self);
  });
  // Both due at 20: the first stops the second before it runs.
  GuiThreadServices::TimerId victim = 0;
  gui.StartTimer(Millis(20), false, [&] { gui.StopTimer(victim); });
  victim = gui.StartTimer(Millis(20), false, Note("victim"));
  // A one-shot timer stopping itself is harmless.
  GuiThreadServices::TimerId oneShot = 0;
  oneShot = gui.StartTimer(Millis(5), false, [&] { gui.StopTimer(oneShot); });

  gui.Sleep(Millis(1000));
  EXPECT_EQ(selfCount, 3);
  EXPECT_TRUE(log.empty());
}

TEST_F(VirtualGuiThreadTest, WaitUntilReturnsRightAfterTheEventThatSatisfiesIt) {
  bool done = false;
  gui.StartTimer(Millis(500), false, [&] { done = true; });
  gui.StartTimer(Millis(500), false, Note("after"));
  gui.StartTimer(Millis(700), false, Note("later"));
  EXPECT_TRUE(gui.WaitUntil([&] { return done; }, Millis(60000)));
  EXPECT_EQ(gui.Now(), Millis(500));
  EXPECT_TRUE(log.empty());
  gui.ProcessMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"after@500"}));

  // Already true: no event runs and the clock stays.
  EXPECT_TRUE(gui.WaitUntil([] { return true; }, Millis(1000)));
  EXPECT_EQ(gui.Now(), Millis(500));
  // Time-out at the deadline, with the events up to it run.
  EXPECT_FALSE(gui.WaitUntil([] { return false; }, Millis(200)));
  EXPECT_EQ(gui.Now(), Millis(700));
  EXPECT_EQ(log, (std::vector<std::string>{"after@500", "later@700"}));
}

TEST_F(VirtualGuiThreadTest, NestedWaitsKeepEventsRunning) {
  gui.StartTimer(Millis(30), true, Note("tick"));
  int depth = 0;
  int maxDepth = 0;
  // A periodic timer whose callback waits longer than its own period: the
  // nested wait runs the other timers, the timer never re-enters itself, and
  // afterwards it skips the ticks it missed but keeps its phase.
  gui.StartTimer(Millis(40), true, [&] {
    maxDepth = std::max(maxDepth, ++depth);
    log.push_back("slow-begin@" + std::to_string(gui.Now().count()));
    gui.Sleep(Millis(100));
    log.push_back("slow-end@" + std::to_string(gui.Now().count()));
    --depth;
  });
  // A wait inside a post: its condition is met inside the slow timer's wait,
  // and it sees that once the slow timer's wait has returned.
  gui.Post([&] {
    bool flag = false;
    gui.StartTimer(Millis(50), false, [&] { flag = true; });
    EXPECT_TRUE(gui.WaitUntil([&] { return flag; }, Millis(1000)));
    log.push_back("post-done@" + std::to_string(gui.Now().count()));
  });
  gui.Sleep(Millis(200));
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"tick@30", "slow-begin@40", "tick@60", "tick@90", "tick@120",
                                           "slow-end@140", "post-done@140", "tick@150", "slow-begin@160",
                                           "tick@180", "tick@210", "tick@240", "slow-end@260"}));
  // The outer sleep ends with the callback that overran it.
  EXPECT_EQ(gui.Now(), Millis(260));
}

TEST_F(VirtualGuiThreadTest, WaitUntilPicksUpPostsFromOtherThreadsWithRealGrace) {
  // The grace only bounds how long an idle step waits; posts end it at once.
  gui.SetRealGrace(Millis(10000));
  constexpr int kThreads = 4;
  constexpr int kPostsEach = 500;
  std::vector<int> lastSeen(kThreads, -1);
  int received = 0;
  bool inOrder = true;
  std::atomic<bool> onOtherThread{false};
  const auto guiThread = std::this_thread::get_id();

  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPostsEach; ++i) {
        gui.Post([&, t, i] {
          if (std::this_thread::get_id() != guiThread) onOtherThread = true;
          inOrder = inOrder && lastSeen[t] == i - 1;
          lastSeen[t] = i;
          ++received;
        });
      }
    });
  }
  const bool done = gui.WaitUntil([&] { return received == kThreads * kPostsEach; }, Millis(60000));
  for (auto& worker : workers) worker.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(inOrder);
  EXPECT_FALSE(onOtherThread);
  EXPECT_EQ(gui.Now(), Millis(0));  // virtual time never moved
}

// A peer on a thread of its own that owes an answer until it has been asked
// `rounds` times whether it is quiet (however long that takes in real time):
// then it posts its answer, and only then says it is quiet.
class SlowPeer {
 public:
  SlowPeer(VirtualGuiThread& gui, int rounds, std::vector<std::string>& log) : gui_(gui) {
    gui_.SetQuietCheck([this] {
      ++checks_;
      return quiet_.load();
    });
    worker_ = std::thread([this, rounds, &log] {
      while (checks_.load() < rounds) {
        if (stop_.load()) return;  // never asked enough: the answer is lost
        std::this_thread::yield();
      }
      VirtualGuiThread& gui = gui_;
      gui.Post([&gui, &log] { log.push_back("answer@" + std::to_string(gui.Now().count())); });
      quiet_ = true;
    });
  }
  ~SlowPeer() {
    stop_ = true;
    worker_.join();
    gui_.SetQuietCheck(nullptr);
  }

 private:
  VirtualGuiThread& gui_;
  std::atomic<int> checks_{0};
  std::atomic<bool> quiet_{false};
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

TEST_F(VirtualGuiThreadTest, VirtualTimeStandsStillWhileARealPeerOwesAnAnswer) {
  // Every kind of wait: a wait for the answer, a sleep and a jump of the
  // test's own.
  struct Case {
    const char* what;
    std::function<void()> wait;
  } cases[] = {
      {"wait", [&] { EXPECT_TRUE(gui.WaitUntil([&] { return !log.empty(); }, Millis(100))); }},
      {"sleep", [&] { gui.Sleep(Millis(100)); }},
      {"advance", [&] { gui.Advance(Millis(100)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    gui.StartTimer(Millis(50), false, Note("timer"));
    const Millis from = gui.Now();
    {
      SlowPeer peer(gui, 20, log);
      c.wait();
    }
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "answer@" + std::to_string(from.count()));
  }
}

TEST(GuiThreadInstallation, DefaultIsVirtualAndScopedInstallRestores) {
  SetGuiThreadServices(nullptr);
  GuiThreadServices& fallback = Gui();
  EXPECT_NE(dynamic_cast<VirtualGuiThread*>(&fallback), nullptr);
  EXPECT_EQ(&Gui(), &fallback);
  {
    VirtualGuiThread mine;
    ScopedGuiThread scope(mine);
    EXPECT_EQ(&Gui(), &mine);
  }
  EXPECT_EQ(&Gui(), &fallback);

  // A back end destroyed while installed uninstalls itself.
  auto* temporary = new VirtualGuiThread();
  SetGuiThreadServices(temporary);
  EXPECT_EQ(&Gui(), temporary);
  delete temporary;
  EXPECT_EQ(&Gui(), &fallback);
}

}  // namespace
