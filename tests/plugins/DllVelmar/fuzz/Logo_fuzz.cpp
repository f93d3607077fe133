// Fuzz target: LOGO.BIN beside the program, any bytes. A file no picture
// header can describe (more than kMaxLogoBytes) is refused unread; any other
// is taken as it is, to be sent whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugins/DllVelmar/bus/LogoFile.h"
#include "tests/support/FuzzScratch.h"

namespace {

// A folder of this process for LOGO.BIN.
struct LogoFolder {
  TFuzzScratch folder{"corvida-logo-fuzz-"};
  LogoFolder() {
    std::filesystem::create_directories(folder.Path());
    velmar::SetLogoFolder(folder.Path().string());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const LogoFolder folder;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(velmar::LogoFile(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string logo;
  const bool taken = velmar::LoadLogo(logo);
  if (taken != (size <= velmar::kMaxLogoBytes)) std::abort();
  if (taken && logo != bytes) std::abort();
  return 0;
}
