// Folders and the main data module of the plant tests: each test works in a
// fresh folder of its own below the test root (the settings folder of the
// test process), with the main data module bound to the database there.
#pragma once

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "corvida/plant/DataModules.h"

// The folder the tests of this process work below: CORVIDA_CONFIG_DIR, or
// the system's temporary folder when it is not set.
inline std::filesystem::path TestRoot() {
  const char* root = std::getenv("CORVIDA_CONFIG_DIR");
  return root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
}

// A path "<prefix>-<n>" below TestRoot() that no earlier call of this process
// gave, with whatever stood there removed. The folder is not made.
inline std::filesystem::path NewTestFolder(const std::string& prefix) {
  static int counter = 0;
  const std::filesystem::path folder = TestRoot() / (prefix + "-" + std::to_string(++counter));
  std::filesystem::remove_all(folder);
  return folder;
}

// The main data module bound to the database file in `folder` and opened;
// throws EDatabaseError when that file is missing or not a sound database.
inline std::unique_ptr<TDatMdlMain> OpenMainModule(const std::filesystem::path& folder) {
  auto module = std::make_unique<TDatMdlMain>();
  module->DB.SetFolder(folder.string());
  module->DB.Open();
  return module;
}

// Leaves the database file `file` as a program stopped in the middle of a
// commit leaves it: a child process runs `sql` on it (statements that end
// inside a transaction begun there) and ends without a rollback or a close.
// A small cache makes SQLite write pages into the file before the commit,
// its journal complete beside it. Returns whether the child ended.
inline bool StopInTheMiddleOfACommit(const std::string& file, const std::string& sql) {
  const pid_t child = ::fork();
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, ("PRAGMA cache_size = 1; " + sql).c_str(), nullptr, nullptr, nullptr);
    ::_exit(0);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child;
}
