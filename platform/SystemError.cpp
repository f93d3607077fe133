// System error texts from the C library.
#include "platform/SystemError.h"

#include <string.h>

#include <climits>
#include <cstdio>

// Looks the number up with strerrordesc_np; numbers above INT_MAX skip the lookup, as they would
// not survive the cast to int.
std::string FormatSystemError(unsigned long error) {
  if (error <= static_cast<unsigned long>(INT_MAX)) {
    if (const char* text = strerrordesc_np(static_cast<int>(error))) return text;
  }
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "Unknown error: %lu", error);
  return buffer;
}
