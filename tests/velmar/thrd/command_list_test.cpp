// The worker thread and its job queue: order, the two ways of stopping, and
// the wait at destruction.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "thrd/command.h"

namespace {

// Records the jobs that ran, in order.
struct run_log_t {
  std::mutex mutex;
  std::vector<int> ran;
  std::shared_ptr<thrd::command_t> job(int id) {
    return std::make_shared<thrd::command_funct_t>([this, id] {
      std::lock_guard<std::mutex> lock(mutex);
      ran.push_back(id);
    });
  }
};

// A job that holds the worker until the test lets it go.
struct gate_t {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_ptr<thrd::command_t> job() {
    return std::make_shared<thrd::command_funct_t>([this] {
      entered.set_value();
      release.get_future().wait();
    });
  }
};

}  // namespace

TEST(ThrdCommandList, RunsJobsOneAtATimeInTheOrderPushed) {
  run_log_t log;
  {
    thrd::command_list_t worker;
    for (int i = 0; i < 50; ++i) worker.push(log.job(i));
  }  // destruction waits for every queued job
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(log.ran, expected);
}

TEST(ThrdCommandList, StopStillRunsWhatWasQueuedButClearAndStopDropsIt) {
  run_log_t log;
  gate_t gate;
  {
    thrd::command_list_t worker;
    worker.push(gate.job());
    gate.entered.get_future().wait();  // the worker is busy: the next jobs wait in the queue
    worker.push(log.job(1));
    worker.stop();
    worker.push(log.job(2));  // after stop, but before the worker saw an empty queue
    EXPECT_EQ(worker.size(), 2u);
    gate.release.set_value();
  }
  EXPECT_EQ(log.ran, (std::vector<int>{1, 2}));

  run_log_t dropped;
  gate_t second;
  {
    thrd::command_list_t worker;
    worker.push(second.job());
    second.entered.get_future().wait();
    worker.push(dropped.job(1));
    worker.push(dropped.job(2));
    worker.clear_and_stop();  // the running job goes on; the queued ones never run
    EXPECT_EQ(worker.size(), 0u);
    worker.push(dropped.job(3));
    second.release.set_value();
  }
  // Job 3 came after the stop, while the worker was still busy: it runs.
  EXPECT_EQ(dropped.ran, (std::vector<int>{3}));
}

TEST(ThrdCommandList, AJobMayQueueFurtherJobsOnItsOwnWorker) {
  run_log_t log;
  {
    thrd::command_list_t worker;
    worker.push(std::make_shared<thrd::command_funct_t>([&] {
      worker.push(log.job(2));
      std::lock_guard<std::mutex> lock(log.mutex);
      log.ran.push_back(1);
    }));
  }
  EXPECT_EQ(log.ran, (std::vector<int>{1, 2}));
}
