// Fuzz target: the tolerant configuration-text reader must end on any input
// and never read outside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvida/bus/ConfigurationText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TConfigurationReader reader(text);
  TConfigurationElement element;
  std::size_t elements = 0;
  while (reader.Next(element)) {
    // Every element starts at its own "<": there cannot be more than those.
    if (++elements > size) std::abort();
    (void)element.Attribute("port");
  }
  return 0;
}
