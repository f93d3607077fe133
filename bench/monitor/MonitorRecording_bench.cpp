// The bus monitor under load: 100,000 device messages (Vyr messages of every
// form, Zq packets up and down with repetitions and faults, general codes)
// decoded and recorded by the monitor's logic, as the connection form hands
// them over, into the log table of a fresh plant database; then the log read
// back as the window opens it. Prints messages per second for each phase
// and the peak memory; the bus brings at most about 250 messages a second.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvida/sync/monitor/MonitorCore.h"
#include "platform/GuiThread.h"
#include "platform/Settings.h"
#include "platform/data/Database.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMessages = 100000;

class Bus : public monitor::TMonitorBus {
 public:
  bool PlantConnected() override { return true; }
  bool Connect() override { return true; }
  void Disconnect() override {}
  bool ModemCallOpen() override { return false; }
  void ClearServicePinMode() override {}
  bool ResetPlant() override { return true; }
  void RefreshOnlineState() override {}
};

// A plant of 200 devices at addresses 1000 to 1199.
class Plant : public monitor::TMonitorAddresses {
 public:
  bool PlantTreeOpen() override { return true; }
  std::vector<std::pair<std::string, std::string>> DeviceAddresses() override {
    std::vector<std::pair<std::string, std::string>> devices;
    for (int i = 0; i < 200; ++i) devices.emplace_back(std::to_string(1000 + i), "Flat " + std::to_string(i));
    return devices;
  }
};

class View : public monitor::TMonitorView {
 public:
  void ShowButtons(const monitor::TMonitorButtons&) override {}
  void ShowMessageNumber(int) override {}
  void RowsChanged() override {}
  void SetHourglass(bool) override {}
  void HideWindow() override {}
  bool WaitDialogOpen() override { return false; }
};

std::string Hex(const std::vector<int>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int b : bytes) {
    text.push_back(kDigits[(b >> 4) & 0x0F]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

std::string Zq(int first, int address, int command, int argument, bool faulty) {
  const int sum = ((address >> 8) + (address & 0xFF) + command + argument + (faulty ? 1 : 0)) & 0xFF;
  return Hex({first, 0x40, 0x00, 0xFF, address >> 8, address & 0xFF, command, argument, sum, 0, 0, 0});
}

// The traffic: a mix that passes through every decoder path.
std::vector<std::string> Traffic() {
  std::vector<std::string> messages;
  messages.reserve(kMessages);
  for (int i = 0; messages.size() < static_cast<std::size_t>(kMessages); ++i) {
    const int source = 1000 + i % 200;
    const int target = 1000 + (i * 7) % 250;
    messages.push_back(Hex({1, source >> 8, source & 0xFF, target >> 8, target & 0xFF, 1, 2, 3, 4}));
    messages.push_back(Hex({8, source >> 8, source & 0xFF, target >> 8, target & 0xFF, 2, 1}));
    messages.push_back(Hex({18, source >> 8, source & 0xFF, 0, 0, 0x07, 0xE8, 3, 5, 8, 5, 9, 2, 1}));
    messages.push_back(Zq(0xFA, source, 0x15, 0x01, false));
    messages.push_back(Zq(0xFA, source, 0x15, 0x01, false));
    messages.push_back(Zq(0xF9, source, 0x87, 0x00, false));
    messages.push_back(Zq(0xF9, source, 0x07, 0x00, true));
    messages.push_back(Hex({0x91, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, source >> 8, source & 0xFF, 1, 2, 3, 4}));
  }
  messages.resize(kMessages);
  return messages;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("corvida-monitor-bench-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  setenv("CORVIDA_CONFIG_DIR", folder.c_str(), 1);

  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  TDatabase::CreateDatabaseFile(folder.string());
  TDatabase db{"Ostrel"};
  db.SetFolder(folder.string());
  db.Open();
  db.StartTransaction();
  db.ExecuteDirect(ReadFile(fs::path(CORVIDA_SOURCE_DIR) / "database/schema/core.sql"));
  db.Commit();

  const std::vector<std::string> messages = Traffic();
  Bus bus;
  Plant plant;
  View view;
  // Records every message into an emptied log; the table is written every
  // `batch` messages (0: once, at the end). Gives the seconds taken and the
  // lines recorded.
  auto record = [&](std::size_t batch, int& recorded) {
    monitor::TMonitorLog log;
    monitor::TMonitorCore core(log, bus, plant, view);
    core.FormShow();
    log.Clear();
    core.StartRecording();
    const auto start = Clock::now();
    for (std::size_t i = 0; i < messages.size(); ++i) {
      core.DecodeBusMessage(messages[i]);
      if (batch > 0 && i % batch == batch - 1) log.Flush();
    }
    log.Flush();
    const double seconds = Seconds(start);
    recorded = core.MessageCounter();
    core.StopRecording();
    log.Close();
    return seconds;
  };
  // As the write timer would batch them at the bus's full rate: every
  // 250 ms, that is every 62 messages; each batch is one transaction.
  int recordedInBatches = 0;
  const double batchedSeconds = record(62, recordedInBatches);
  // The decoding and recording alone: the table written once.
  int recorded = 0;
  const double onceSeconds = record(0, recorded);

  const auto readStart = Clock::now();
  monitor::TMonitorLog reread;
  reread.Open();
  const double readSeconds = Seconds(readStart);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("messages recorded: %d and %d (table rows read back: %d)\n", recordedInBatches, recorded,
              reread.RecordCount());
  std::printf("decoded and recorded, table written every 62 messages: %.2f s, %.0f messages/s\n", batchedSeconds,
              recordedInBatches / batchedSeconds);
  std::printf("decoded and recorded, table written once: %.2f s, %.0f messages/s\n", onceSeconds,
              recorded / onceSeconds);
  std::printf("log opened again (every row read): %.2f s, %.0f rows/s\n", readSeconds,
              reread.RecordCount() / readSeconds);
  std::printf("peak memory: %ld MiB\n", usage.ru_maxrss / 1024);
  reread.Close();
  db.Close();
  fs::remove_all(folder);
  return recorded == kMessages && recordedInBatches == kMessages ? 0 : 1;
}
