// A private scratch folder for whole-file jobs (backups, archive extraction):
// made in the system's temporary folder, entered only by this user, and
// removed with everything in it when the object goes. A folder that a
// stopped program of this user left there is removed when the next one is
// made.
#pragma once

#include <string>

class TemporaryFolder {
 public:
  TemporaryFolder() = default;
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // Makes the folder; false with `error` set when it cannot.
  bool Make(std::string& error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
