// Translation, errors and debug output of the firmware upgrade tool.
#include "stdext/message.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "stdext/text.h"

namespace stdext {
namespace {

// Turns program texts into what users and developers see: translated strings, thrown errors,
// system messages and debug lines. Two process-wide function pointers hold the installed
// translator and debug sink; null in either means the built-in behaviour. Pieces streamed into a
// debug_line_t gather until a line feed, then pass through debug_output to the current sink.
std::atomic<translator_fn> installed_translator{nullptr};
std::atomic<debug_sink_fn> installed_debug_sink{nullptr};

void default_debug_sink(const std::wstring& text) {
  // The environment is read on the first call only, so a later change to VELMAR_DEBUG has no
  // effect.
  static const bool enabled = [] {
    const char* value = std::getenv("VELMAR_DEBUG");
    return value != nullptr && *value != '\0';
  }();
  if (!enabled) return;
  std::string bytes = to_utf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

}  // namespace

std::wstring translate(const std::wstring& text) {
  translator_fn translator = installed_translator.load();
  return translator ? translator(text) : text;
}

translator_fn set_translator(translator_fn translator) { return installed_translator.exchange(translator); }

void raise_error(const std::wstring& text) { throw std::runtime_error(to_utf8(text)); }

std::wstring system_error_text(int code) {
  char buffer[256];
  // The GNU form returns a pointer to the text, not always into the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::wstring message = from_utf8(text ? text : "");
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
  return message;
}

void debug_output(const std::wstring& text) {
  // Loaded once, so the null test and the call use the same pointer even if another thread swaps
  // the sink.
  debug_sink_fn sink = installed_debug_sink.load();
  (sink ? sink : default_debug_sink)(text);
}

debug_sink_fn set_debug_sink(debug_sink_fn sink) { return installed_debug_sink.exchange(sink); }

debug_line_t& debug_line_t::operator<<(const std::wstring& text) {
  for (wchar_t c : text) *this << c;
  return *this;
}

debug_line_t& debug_line_t::operator<<(const wchar_t* text) {
  while (text && *text) *this << *text++;
  return *this;
}

debug_line_t& debug_line_t::operator<<(wchar_t c) {
  if (line_.size() < capacity) line_.push_back(c);
  // Tested apart from the capacity, so a full buffer is still sent and emptied.
  if (c == L'\n') {
    debug_output(line_);
    line_.clear();
  }
  return *this;
}

debug_line_t& debug_line_t::operator<<(long long value) {
  if (value < 0) {
    *this << L'-';
    // Negating in unsigned arithmetic avoids overflow for the lowest long long: -5 converts to
    // 2^64 - 5, and 0 minus that wraps to 5.
    return *this << to_text(0ULL - static_cast<unsigned long long>(value), 10, 1);
  }
  return *this << to_text(static_cast<unsigned long long>(value), 10, 1);
}

}  // namespace stdext
