// Fuzz target: the reader of a kept configuration file. A text read as a
// kept file names its panel by 12 upper-case hex digits and, written out
// again and read back, gives the same file; a text it refuses is refused
// whole (nothing else is asked of it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/lon/kept_configurations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<net::lon::kept_file_t> file = net::lon::kept_file_from_text(text);
  if (!file) return 0;
  if (file->panel.size() != 12 || file->panel.find_first_not_of("0123456789ABCDEF") != std::string::npos)
    std::abort();
  const std::optional<net::lon::kept_file_t> again =
      net::lon::kept_file_from_text(net::lon::kept_file_text(*file));
  if (!again || *again != *file) std::abort();
  return 0;
}
