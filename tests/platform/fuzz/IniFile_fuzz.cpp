// Fuzz target: the settings file reader and writer on any file content. A
// read ends on anything; a write that succeeds is read back as written and
// leaves the value of another key of the file as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/IniFile.h"
#include "tests/support/FuzzScratch.h"

namespace {

// A folder of this process for the file, removed when the process ends.
struct ScratchFolder {
  TFuzzScratch scratch{"ini"};
  std::filesystem::path path = scratch.Path();
  ScratchFolder() { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::string& IniPath() {
  static const ScratchFolder folder;
  static const std::string path = (folder.path / "Ostrel.INI").string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = IniPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string language = ReadIniValue(path, "Environment", "Language");
  (void)ReadIniValue(path, "environment", "DIRECTORYDB");
  (void)ReadIniValue(path, "", "");

  if (WriteIniValue(path, "Environment", "DirectoryDB", "/srv/plants")) {
    if (ReadIniValue(path, "Environment", "DirectoryDB") != "/srv/plants") std::abort();
    if (ReadIniValue(path, "Environment", "Language") != language) std::abort();
  }
  return 0;
}
