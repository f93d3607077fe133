// The worker thread and its job queue.
#include "thrd/command.h"

namespace thrd {

// One thread takes jobs from a queue that push fills from other threads; the mutex guards the
// queue and stop flag, and the condition variable wakes the worker. The thread member is declared
// last, so the rest exists before run starts.
command_list_t::command_list_t() : thread_(&command_list_t::run, this) {}

command_list_t::~command_list_t() {
  stop();
  thread_.join();
}

void command_list_t::push(std::shared_ptr<command_t> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(job));
  wake_.notify_one();
}

void command_list_t::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = true;
  wake_.notify_all();
}

void command_list_t::clear_and_stop() {
  std::deque<std::shared_ptr<command_t>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(queue_);
    stop_ = true;
    wake_.notify_all();
  }
  // The dropped jobs are released here, outside the lock.
}

std::size_t command_list_t::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

bool command_list_t::pop(std::shared_ptr<command_t>& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return !queue_.empty() || stop_; });
  // After the wait, an empty queue means stop was asked; queued jobs go first.
  if (queue_.empty()) return false;
  job = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

void command_list_t::run() {
  std::shared_ptr<command_t> job;
  while (pop(job)) {
    job->execute();
    // Releases the job now, not after the next wait.
    job.reset();
  }
}

}  // namespace thrd
