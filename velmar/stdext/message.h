// How the firmware upgrade tool reports: translation of user-visible texts,
// the one way errors are raised, the system's text for an error code, and the
// debug output (one line per event, for the developer, never for the user).
#pragma once

#include <string>

namespace stdext {

// The text in the user's language. Until a translator is installed (the
// widget layer installs the toolkit's catalogue lookup) the text is returned
// as written.
std::wstring translate(const std::wstring& text);

// Installs the translation lookup; null restores "as written". Returns the
// previous lookup. Meant to be called once at start-up.
using translator_fn = std::wstring (*)(const std::wstring&);
translator_fn set_translator(translator_fn translator);

// Throws std::runtime_error whose message is to_utf8(text); whoever shows it
// turns it back with from_utf8.
[[noreturn]] void raise_error(const std::wstring& text);

// The system's message for an errno value, without a line end.
std::wstring system_error_text(int code);

// Sends one text to the debug output. It goes to the installed sink; the
// default sink writes it (UTF-8) to standard error when the environment
// variable VELMAR_DEBUG is set and not empty, and drops it otherwise.
void debug_output(const std::wstring& text);

// Installs the debug-output sink; null restores the default. Returns the
// previous sink.
using debug_sink_fn = void (*)(const std::wstring&);
debug_sink_fn set_debug_sink(debug_sink_fn sink);

// A line of debug output built piece by piece in a buffer of 1024
// characters; what goes past that is dropped silently. A line feed ends the
// line: the buffer, line feed included, goes to debug_output in one call.
class debug_line_t {
 public:
  static constexpr std::size_t capacity = 1024;

  debug_line_t& operator<<(const std::wstring& text);
  debug_line_t& operator<<(const wchar_t* text);
  debug_line_t& operator<<(wchar_t c);
  // Integers in decimal, "-" first when negative.
  debug_line_t& operator<<(long long value);
  debug_line_t& operator<<(int value) { return *this << static_cast<long long>(value); }
  debug_line_t& operator<<(unsigned value) { return *this << static_cast<long long>(value); }
  debug_line_t& operator<<(std::size_t value) { return *this << static_cast<long long>(value); }

 private:
  std::wstring line_;
};

}  // namespace stdext
