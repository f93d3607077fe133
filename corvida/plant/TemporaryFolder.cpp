#include "corvida/plant/TemporaryFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/SystemError.h"

namespace fs = std::filesystem;

TemporaryFolder::~TemporaryFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

bool TemporaryFolder::Make(std::string& error) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "corvida-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error = "Cannot create a folder in " + base.string() + ": " +
            FormatSystemError(static_cast<unsigned long>(errno));
    return false;
  }
  path_ = pattern;
  return true;
}
