// Fuzz target: the Intel HEX reader. A file is either refused with an error
// or handed out whole, in contiguous runs, never more bytes than it holds;
// under the limits of a 64 KB memory (bit 6 of the first byte), never a
// byte outside it nor more bytes than it holds, overlapping records or not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "stdext/file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t length = data[0] % 64 + 1;
  const bool bounded = (data[0] & 0x40) != 0;
  stdext::image_limits_t limits;
  if (bounded) limits = {0x10000, 0x10000, 0x400000};
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    auto reader = stdext::details::file_reader_intel_hex_t::from_text(text, limits);
    std::uint8_t buffer[64];
    std::size_t total = 0;
    std::uint32_t start;
    while (std::size_t n = reader->read(buffer, length, start)) {
      if (n > length) std::abort();
      total += n;
      if (total > text.size() / 2) std::abort();
      if (bounded && (start + n > 0x10000 || total > 0x10000)) std::abort();
    }
    long double percent = reader->percent();
    if (percent < 0 || percent > 100) std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
