// Captures the tool's debug output for the life of the object, so that a
// test can check the lines its code wrote.
#pragma once

#include <string>
#include <vector>

namespace velmar_test {

class debug_capture_t {
 public:
  debug_capture_t();
  ~debug_capture_t();
  debug_capture_t(const debug_capture_t&) = delete;
  debug_capture_t& operator=(const debug_capture_t&) = delete;

  // The texts written so far, in order.
  std::vector<std::wstring> lines() const;
  // How many of them equal `text`.
  std::size_t count(const std::wstring& text) const;
};

}  // namespace velmar_test
