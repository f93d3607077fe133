// The program's command-line parameters and their registry.
#include "stdext/cmd_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <typeinfo>

namespace details {
namespace {
// Constant-initialised, so it is ready before any parameter registers.
cmd_line_text_t* list_head = nullptr;
}  // namespace

cmd_line_text_t::cmd_line_text_t(std::wstring long_name, std::wstring description)
    : long_name_(std::move(long_name)), description_(std::move(description)), next_(list_head) {
  list_head = this;
}

cmd_line_text_t::~cmd_line_text_t() {
  // Parameters are statics destroyed in reverse order; unlink if at the head.
  if (list_head == this) list_head = next_;
}

cmd_line_text_t* cmd_line_text_t::head() { return list_head; }

}  // namespace details

template <>
void cmd_line_param_t<int>::parse(const std::wstring& value) {
  if (value.empty()) throw std::bad_cast();
  wchar_t* end = nullptr;
  errno = 0;
  long number = std::wcstol(value.c_str(), &end, 10);
  if (errno != 0 || end != value.c_str() + value.size() || number < INT_MIN || number > INT_MAX ||
      value.front() == L' ' || value.front() == L'\t')
    throw std::bad_cast();
  value_ = static_cast<int>(number);
}

template <>
void cmd_line_param_t<std::wstring>::parse(const std::wstring& value) {
  value_ = value;
}

// Constructed in this order, so the list runs "emulate-speed", "emulate",
// "debug" from its head.
cmd_line_param_t<int> cmd_line_debug(L"debug",
                                     L"non-zero: offer the firmware choice and the Debug and Help buttons",
                                     0);
cmd_line_param_t<std::wstring> cmd_line_emulate(
    L"emulate", L"replay the named trace file instead of opening a serial port", L"");
cmd_line_param_t<int> cmd_line_emulate_speed(L"emulate-speed",
                                             L"divide the replay's delays by this number (default 1)", 1);
