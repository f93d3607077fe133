// Captures the tool's debug output.
#include "support/debug_capture.h"

#include <algorithm>
#include <mutex>

#include "stdext/message.h"

namespace velmar_test {
namespace {
// Collects debug texts in one list for the whole process, because the sink is a free function with
// no object to write to. Construction empties the list before installing the sink, and destruction
// removes the sink. Captures that overlap would therefore share and clear the same list.
std::mutex captured_mutex;
std::vector<std::wstring> captured;

void capture(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(captured_mutex);
  captured.push_back(text);
}
}  // namespace

debug_capture_t::debug_capture_t() {
  {
    std::lock_guard<std::mutex> lock(captured_mutex);
    captured.clear();
  }
  stdext::set_debug_sink(&capture);
}

debug_capture_t::~debug_capture_t() { stdext::set_debug_sink(nullptr); }

std::vector<std::wstring> debug_capture_t::lines() const {
  std::lock_guard<std::mutex> lock(captured_mutex);
  // The copy is made under the lock, so the caller can read it while more lines arrive.
  return captured;
}

std::size_t debug_capture_t::count(const std::wstring& text) const {
  std::lock_guard<std::mutex> lock(captured_mutex);
  return static_cast<std::size_t>(std::count(captured.begin(), captured.end(), text));
}

}  // namespace velmar_test
