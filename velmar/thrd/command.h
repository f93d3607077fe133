// Jobs and the worker thread that runs them. A dialog queues the work that
// talks to the device on its worker, so that its window stays responsive.
// The worker runs its jobs one at a time, in the order they were queued, and
// never interrupts a running one.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace thrd {

// A job. Jobs are held through shared pointers.
class command_t {
 public:
  command_t() = default;
  command_t(const command_t&) = delete;
  command_t& operator=(const command_t&) = delete;
  virtual ~command_t() = default;

  // Does the job's work. The worker catches nothing: a job must catch its
  // own exceptions (an escaping one ends the program).
  virtual void execute() {}
};

// A job that calls one function object.
class command_funct_t : public command_t {
 public:
  explicit command_funct_t(std::function<void()> function) : function_(std::move(function)) {}
  // Calls the function (nothing when it is empty).
  void execute() override {
    if (function_) function_();
  }

 private:
  std::function<void()> function_;
};

// A worker thread with a first-in first-out queue of jobs. The thread starts
// with the object; destroying the object stops the worker and waits for it,
// so the running job and every job still queued have finished by then. It
// must therefore not be destroyed by one of its own jobs.
class command_list_t {
 public:
  command_list_t();
  command_list_t(const command_list_t&) = delete;
  command_list_t& operator=(const command_list_t&) = delete;
  ~command_list_t();

  // Appends a job and wakes the worker. A job pushed after stop runs only if
  // the worker has not yet found its queue empty.
  void push(std::shared_ptr<command_t> job);
  // Asks the worker to end once its queue is empty; the jobs already queued
  // still run.
  void stop();
  // Drops the queued jobs (not the running one), then stops.
  void clear_and_stop();

  // Number of jobs waiting (not counting a running one).
  std::size_t size() const;

 private:
  // Takes the next job, waiting while the queue is empty and no stop was
  // asked; false when the worker is to end.
  bool pop(std::shared_ptr<command_t>& job);
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<command_t>> queue_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace thrd
