// The plant notes file, read and written whole; see PlantNotesFile.h.
#include "corvida/shell/PlantNotesFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "corvida/plant/DatabaseFolder.h"
#include "platform/FileReplacement.h"
#include "platform/data/Database.h"
#include "platform/data/FolderLock.h"

namespace fs = std::filesystem;

bool LoadPlantNotes(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  if (!in || !(content << in.rdbuf())) {
    // An empty file also fails the copy above; it simply holds no notes.
    if (in && fs::file_size(path, ec) == 0 && !ec) return true;
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string raw = content.str();
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return true;
}

bool SavePlantNotes(const std::string& path, const std::string& text, std::string& error) {
  std::string content;
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const std::size_t end = text.find('\n', start);
    content += text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    content += "\r\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Written to a file of our own beside the notes first, so that a failed
  // write keeps the older notes and nothing planted beside them is touched.
  TFileReplacement file;
  std::string reason;
  bool ok = file.Open(path, reason);
  if (ok) {
    file.Write(content);  // a failed write is Commit's to report
    ok = file.Commit(reason);
  }
  if (!ok) error = path + ": " + reason;
  return ok;
}

bool SavePlantNotesOf(TDatabase& database, const std::string& path, const std::string& text,
                      std::string& error) {
  // The database open for writing holds its folder and settled what a
  // stopped change left there; a folder opened read-only takes nothing.
  try {
    database.Open();
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  if (database.ReadOnly()) {
    error = ReadOnlyDatabaseText(database);
    return false;
  }
  std::error_code ec;
  if (!fs::equivalent(fs::path(path).parent_path(), database.Folder(), ec)) {
    error = path + ": not in the folder of the database open, " + database.Folder();
    return false;
  }
  const TFolderLock lock(database.Folder());
  if (lock.HeldByAnother()) {
    error = DatabaseInUseText(database.Folder(), lock.HolderProcess(), lock.HolderHost());
    return false;
  }
  if (!lock.Held()) {
    error = "Cannot lock the folder " + database.Folder() + ": " + lock.Problem();
    return false;
  }
  return SavePlantNotes(path, text, error);
}
