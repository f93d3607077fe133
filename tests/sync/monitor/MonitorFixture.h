// A plant database of the delivered schema in a fresh folder, for the
// monitor's log and logic tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/GuiThread.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"

namespace monitor_test {

inline std::filesystem::path FreshFolder() {
  // The count restarts with the process, so a folder of the same name may remain from an earlier
  // run; it is emptied below before use.
  static int counter = 0;
  const char* root = std::getenv("CORVIDA_CONFIG_DIR");
  std::filesystem::path folder =
      std::filesystem::path(root ? root : std::filesystem::temp_directory_path().c_str()) /
      ("monitor-" + std::to_string(++counter));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MonitorDatabaseTest : public testing::Test {
 protected:
  static constexpr const char* kDatabase = "MonitorTest";
  void SetUp() override {
    folder = FreshFolder();
    TDatabase::CreateDatabaseFile(folder.string());
    db.SetFolder(folder.string());
    db.Open();
    db.StartTransaction();
    db.ExecuteDirect(ReadFile(std::filesystem::path(CORVIDA_SOURCE_DIR) / "database/schema/core.sql"));
    db.Commit();
  }
  // Counts what the table holds, so rows the log has not yet written are missing from the result.
  int Rows() {
    TQuery count("SELECT COUNT(*) AS n FROM Monitor", kDatabase);
    count.Open();
    return count.Fields(0).AsInteger();
  }

  // Members are destroyed in reverse order: the database goes while the virtual GUI thread is
  // still in place. Keep gui and scope ahead of db.
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  std::filesystem::path folder;
  TDatabase db{kDatabase};
};

}  // namespace monitor_test
