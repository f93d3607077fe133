// LOGO.BIN beside the program: taken whole up to the largest picture a logo
// header can describe, refused unread beyond it.
#include "plugins/DllVelmar/bus/LogoFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The limit is tested on both sides, at exactly kMaxLogoBytes and one byte above it. The process
// number in the folder name keeps parallel runs apart.
TEST(LogoFile, IsTakenWholeUpToTheLargestPictureAndRefusedBeyond) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("corvida-logo-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  velmar::SetLogoFolder(folder.string());
  struct Case {
    const char* name;
    std::string bytes;
    bool taken;
  };
  const Case cases[] = {
      {"the built-in size", std::string("\x5B\x20", 2) + std::string(364, '\x55'), true},
      {"the largest picture", std::string(velmar::kMaxLogoBytes, '\x01'), true},
      {"one byte more", std::string(velmar::kMaxLogoBytes + 1, '\x01'), false},
      {"a file of a megabyte", std::string(1 << 20, '\x01'), false},
  };
  for (const Case& c : cases) {
    // The stream is a temporary, destroyed at the end of this statement, so the file is complete
    // and closed before LoadLogo opens it.
    std::ofstream(velmar::LogoFile(), std::ios::binary | std::ios::trunc) << c.bytes;
    std::string logo = "untouched";
    EXPECT_EQ(velmar::LoadLogo(logo), c.taken) << c.name;
    if (c.taken) {
      EXPECT_EQ(logo, c.bytes) << c.name;
    }
  }
  std::filesystem::remove(velmar::LogoFile());
  std::string logo;
  EXPECT_FALSE(velmar::LoadLogo(logo)) << "no file";
  // The folder setting outlives this test, so it is changed before the folder is deleted and later
  // tests in the process do not inherit a path that is gone.
  velmar::SetLogoFolder("");
  std::filesystem::remove_all(folder);
}

}  // namespace
