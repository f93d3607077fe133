// Where a fuzz target keeps the file or folder it hands the code under test:
// a name of this process's own in /dev/shm (memory) when there is one, else
// in the temporary folder, removed when the process ends. Header only.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

class TFuzzScratch {
 public:
  // The path `stem` + this process's id, nothing made there yet.
  explicit TFuzzScratch(const std::string& stem) {
    const std::filesystem::path root =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    path_ = root / (stem + std::to_string(::getpid()));
  }
  ~TFuzzScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TFuzzScratch(const TFuzzScratch&) = delete;
  TFuzzScratch& operator=(const TFuzzScratch&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};
