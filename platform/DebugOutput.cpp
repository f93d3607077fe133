// Debug output on standard error, switched by CORVIDA_DEBUG or by the program.
#include "platform/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

bool EnabledByEnvironment() {
  const char* value = std::getenv("CORVIDA_DEBUG");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

std::atomic<bool>& EnabledFlag() {
  static std::atomic<bool> enabled{EnabledByEnvironment()};
  return enabled;
}

// One lock for the sink and the write, so that lines from worker threads never
// interleave and a sink is never swapped while it runs.
std::mutex& OutputMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

}  // namespace

void DebugOutput(const char* text) {
  if (!DebugOutputEnabled()) return;
  if (text == nullptr) text = "";
  std::lock_guard<std::mutex> lock(OutputMutex());
  auto& sink = Sink();
  if (sink) {
    sink(std::string(text));
    return;
  }
  std::size_t length = std::strlen(text);
  std::fwrite(text, 1, length, stderr);
  if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool DebugOutputEnabled() { return EnabledFlag().load(std::memory_order_relaxed); }

void SetDebugOutputEnabled(bool enabled) { EnabledFlag().store(enabled, std::memory_order_relaxed); }

void SetDebugOutputSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(OutputMutex());
  Sink() = std::move(sink);
}
