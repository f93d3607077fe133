// The thread-safe queue through which received packets and interface events
// reach a waiting job: the receiving thread pushes, the job pops with a
// bounded wait (5000 ms unless the queue is made with another). A wait also
// ends when a stop flag it was given is set and the queue is woken.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace net {

template <class T>
class timed_queue_t {
 public:
  using clock_t = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds default_wait{5000};

  explicit timed_queue_t(std::chrono::milliseconds wait = default_wait) : wait_(wait) {}
  timed_queue_t(const timed_queue_t&) = delete;
  timed_queue_t& operator=(const timed_queue_t&) = delete;

  // Appends a copy and wakes a waiting reader. The reader is woken under
  // the lock, so that it cannot take the value and destroy the queue while
  // this call still touches it.
  void push(const T& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(value);
    ready_.notify_one();
  }

  // Takes the first element into `out`. Waits until one comes or the wait
  // time (counted from the call) has passed; false when none came.
  bool pop(T& out) { return pop_until(out, clock_t::now() + wait_, nullptr); }

  // Takes the first element into `out`, waiting until one comes, the
  // deadline passes or `stop` (when given) is set and wake is called; false
  // without an element.
  bool pop_until(T& out, clock_t::time_point deadline, const std::atomic<bool>* stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [&] { return !items_.empty() || (stop != nullptr && stop->load()); };
    if (!ready_.wait_until(lock, deadline, ready) || items_.empty()) return false;
    out = items_.front();
    items_.pop_front();
    return true;
  }

  // Drops every element that is waiting.
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
  }

  // Wakes the readers, which look at their stop flags again.
  void wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_.notify_all();
  }

  std::chrono::milliseconds wait_time() const { return wait_; }

 private:
  const std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
};

}  // namespace net
