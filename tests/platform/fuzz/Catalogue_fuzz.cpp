// Fuzz target: the translation catalogue readers (.mo in either byte order,
// .po text) on any bytes. A refused file leaves the catalogue empty; an
// accepted one finds every entry it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Catalogue.h"

namespace {

void Check(const MessageCatalogue& catalogue, bool accepted) {
  if (!accepted && catalogue.Size() != 0) std::abort();
  for (const auto& [english, translated] : catalogue.Entries()) {
    const std::string* found = catalogue.Find(english);
    if (!found || *found != translated) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MessageCatalogue mo;
  Check(mo, mo.ParseMo(bytes));
  MessageCatalogue po;
  Check(po, po.ParsePo(bytes));
  return 0;
}
