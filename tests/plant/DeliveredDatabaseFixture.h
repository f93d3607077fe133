// A plant database made from the delivered schema and reference rows in the
// source tree's database/ folder: made once per test process, then copied
// into each test's own folder so that every test starts from the same file.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PlantTestFolders.h"
#include "platform/data/Database.h"

// The whole content of the file at `path` as bytes; "" when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The delivered schema and reference rows, in the order the build runs them:
// core.sql, the other schema files by name, then the row files by name.
inline std::string DeliveredSql() {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(CORVIDA_SOURCE_DIR) / "database";
  std::vector<fs::path> schema, rows;
  for (const auto& entry : fs::directory_iterator(root / "schema"))
    if (entry.path().extension() == ".sql" && entry.path().filename() != "core.sql")
      schema.push_back(entry.path());
  for (const auto& entry : fs::directory_iterator(root / "rows"))
    if (entry.path().extension() == ".sql") rows.push_back(entry.path());
  std::sort(schema.begin(), schema.end());
  std::sort(rows.begin(), rows.end());
  std::string sql = ReadText(root / "schema" / "core.sql");
  for (const auto& path : schema) sql += "\n" + ReadText(path);
  for (const auto& path : rows) sql += "\n" + ReadText(path);
  return sql;
}

// The database file made from DeliveredSql(), made on the first call of the
// test process (in "delivered-template" below TestRoot()) and kept.
inline const std::filesystem::path& DeliveredTemplateDatabase() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path folder = TestRoot() / "delivered-template";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    TDatabase::CreateDatabaseFile(folder.string());
    TSession session("DeliveredTemplate");
    {
      TDatabase database("Template", session);
      database.SetFolder(folder.string());
      database.Open();
      database.ExecuteDirect(DeliveredSql());
    }
    return folder / TDatabase::kFileName;
  }();
  return file;
}

// Makes `folder` (and its parents) and copies the delivered database file
// into it.
inline void CopyDeliveredDatabase(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(DeliveredTemplateDatabase(), folder / TDatabase::kFileName);
}
