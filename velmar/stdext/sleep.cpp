// Pauses of the firmware upgrade tool.
#include "stdext/sleep.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace stdext {
namespace {
std::atomic<sleep_fn> installed_sleeper{nullptr};
}

void sleep_ms(unsigned ms) {
  sleep_fn sleeper = installed_sleeper.load();
  if (sleeper)
    sleeper(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

sleep_fn set_sleep_function(sleep_fn sleeper) { return installed_sleeper.exchange(sleeper); }

}  // namespace stdext
