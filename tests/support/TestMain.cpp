// Entry point of every GoogleTest executable. Each test process gets its own
// settings folder, so that no test reads or writes a real user's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("CORVIDA_CONFIG_DIR")) {
    auto dir = std::filesystem::temp_directory_path() / ("corvida-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("CORVIDA_CONFIG_DIR", dir.c_str(), 1);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
  }
  return RUN_ALL_TESTS();
}
