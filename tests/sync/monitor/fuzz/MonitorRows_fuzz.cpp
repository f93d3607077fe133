// Fuzz target: the bus monitor's rows as they come back from table Monitor,
// whatever the table holds (it is a file on disk). Rows are cut at each 0xFF
// byte; in a row, 0xFE separates the number, the time stamp and the message,
// and a number's first byte picks how it is stored (as a number, as text or
// left empty). The log must open every row, show each, and export each as
// exactly one line of the file, in both file forms.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvida/sync/monitor/MonitorLog.h"
#include "platform/GuiThread.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "tests/support/FuzzScratch.h"

namespace {

constexpr const char* kDatabase = "MonitorRowsFuzz";

// The database and the export files of this process, removed when it ends.
struct Scratch {
  TFuzzScratch scratch{"corvida-monitor-fuzz-"};
  std::filesystem::path folder = scratch.Path();
  TDatabase db{kDatabase};
  Scratch() {
    std::filesystem::create_directories(folder);
    TDatabase::CreateDatabaseFile(folder.string());
    db.SetFolder(folder.string());
    db.Open();
    db.ExecuteDirect("CREATE TABLE Monitor (MntNumber REAL, MntTimestamp TIMESTAMP, MntMessage TEXT(255));");
  }
  ~Scratch() { db.Close(); }
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::size_t Lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  VirtualGuiThread gui;
  ScopedGuiThread scope(gui);
  scratch.db.ExecuteDirect("DELETE FROM Monitor;");
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t rows = 0;
  for (const std::string& row : Split(input, '\xFF')) {
    if (row.empty() || rows >= 64) continue;
    std::vector<std::string> fields = Split(row, '\xFE');
    fields.resize(3);
    TQuery insert("INSERT INTO Monitor (MntNumber, MntTimestamp, MntMessage) VALUES (:n, :t, :m)", kDatabase);
    TParam& number = insert.ParamByName("n");
    const std::string& n = fields[0];
    const int kind = n.empty() ? 0 : static_cast<unsigned char>(n[0]) % 3;
    if (kind == 0 && n.size() >= 9) {
      double value = 0;
      std::memcpy(&value, n.data() + 1, sizeof value);
      number.SetAsFloat(value);
    } else if (kind == 1) {
      number.SetAsString(n.substr(n.empty() ? 0 : 1));
    } else {
      number.Clear();
    }
    insert.ParamByName("t").SetAsString(fields[1]);
    insert.ParamByName("m").SetAsString(fields[2]);
    insert.ExecSQL();
    ++rows;
  }
  monitor::TMonitorLog log(kDatabase);
  log.Open();
  if (static_cast<std::size_t>(log.RecordCount()) != rows) std::abort();
  log.SetDisplayMask(0xFFFFFFFF);
  for (int i = 0; i < log.VisibleCount(); ++i) {
    const monitor::TMonitorRecord& record = log.Visible(i);
    monitor::DisplayStampText(record.Stamp);
    monitor::ClassColour(record.Message);
  }
  std::string error;
  for (const char* name : {"rows.csv", "rows.txt"}) {
    const std::filesystem::path file = scratch.folder / name;
    if (!log.Export(file.string(), monitor::TExportChoice::All, 0, "", "", error)) std::abort();
    if (Lines(file) != rows) std::abort();
  }
  log.Close();
  return 0;
}
