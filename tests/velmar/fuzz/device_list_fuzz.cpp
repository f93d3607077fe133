// Fuzz target: the reader of the device list "Devices.lst". A file gives
// whole records of four fields, each free of the separators and the skipped
// characters (or a lone separator, which an empty field leaves behind) and
// without blanks around it; writing the records out again and reading them
// back gives the same list. A malformed record stops the reading with its
// error and keeps the records before it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "net/lon/device_list.h"

namespace {

void check_field(const std::string& field) {
  if (field == "," || field == ";") return;
  if (field.find_first_of(",;\t\r\n") != std::string::npos) std::abort();
  const bool only_blanks = field.find_first_not_of(' ') == std::string::npos;
  if (!only_blanks && (field.front() == ' ' || field.back() == ' ')) std::abort();
}

// Reads the text; false when it holds a malformed record.
bool read(const std::string& text, net::lon::device_list_t& list) {
  std::istringstream in(text);
  try {
    net::lon::read_device_list(in, list);
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  net::lon::device_list_t list;
  read(std::string(reinterpret_cast<const char*>(data), size), list);
  std::string written;
  for (const auto& record : list) {
    for (const std::string* field : {&record.prefix, &record.firmware, &record.type, &record.handler})
      check_field(*field);
    written += record.prefix + "," + record.firmware + "," + record.type + "," + record.handler + ";\n";
  }
  net::lon::device_list_t again;
  if (!read(written, again) || again != list) std::abort();
  return 0;
}
