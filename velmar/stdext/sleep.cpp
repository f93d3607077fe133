// Pauses of the firmware upgrade tool.
#include "stdext/sleep.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace stdext {
namespace {
std::atomic<sleep_fn> installed_sleeper{nullptr};

// What sleep_ms_unless waits on.
std::mutex& sleepers_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::condition_variable& sleepers() {
  static std::condition_variable condition;
  return condition;
}
}  // namespace

void sleep_ms(unsigned ms) {
  sleep_fn sleeper = installed_sleeper.load();
  if (sleeper)
    sleeper(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

sleep_fn set_sleep_function(sleep_fn sleeper) { return installed_sleeper.exchange(sleeper); }

bool sleep_ms_unless(unsigned ms, const std::atomic<bool>& stop) {
  if (stop) return false;
  if (sleep_fn sleeper = installed_sleeper.load()) {
    sleeper(ms);
    return !stop;
  }
  std::unique_lock<std::mutex> lock(sleepers_mutex());
  return !sleepers().wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop.load(); });
}

void wake_sleepers() {
  // Under the lock: a sleeper that has looked at its flag is waiting by now.
  std::lock_guard<std::mutex> lock(sleepers_mutex());
  sleepers().notify_all();
}

}  // namespace stdext
