// Where a fuzz target keeps the file or folder it hands the code under test:
// a name in a folder of this process's own in /dev/shm (memory) when there
// is one, else in the temporary folder, removed when the process ends. The
// path has the same length on every run, so that the code under test takes
// the same branches and a fixed seed number gives the same inputs. Never a
// name by process number: the fuzz run starts every target as process 1 of
// a namespace of its own, so such a name is shared with every other run on
// the machine. Header only.
#pragma once

#include <stdlib.h>  // mkdtemp

#include <cstdlib>
#include <filesystem>
#include <string>

class TFuzzScratch {
 public:
  // The path <folder>/`stem`, nothing made there yet.
  explicit TFuzzScratch(const std::string& stem) {
    const std::filesystem::path root =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string folder = (root / "corvida-fuzz-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    folder_ = folder;
    path_ = folder_ / stem;
  }
  ~TFuzzScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TFuzzScratch(const TFuzzScratch&) = delete;
  TFuzzScratch& operator=(const TFuzzScratch&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};
