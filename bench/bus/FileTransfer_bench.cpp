// Time of the gateway file transfers: one login to the tests' file-transfer
// server on loopback, then 20 uploads and 20 downloads of a set-up file on
// the login's connection, as the set-up write and read-back make them.
// Prints the mean and the longest time of each kind in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FtpServer.h"
#include "corvida/bus/FileTransfer.h"

namespace {

constexpr int kRounds = 20;

void Print(const char* what, const std::vector<double>& times) {
  double sum = 0;
  for (double t : times) sum += t;
  std::printf("%-9s %2zu x: mean %7.1f ms, longest %7.1f ms\n", what, times.size(), sum / times.size(),
              *std::max_element(times.begin(), times.end()));
}

}  // namespace

int main() {
  sim::FtpServer server("Norvik", "bench-word");
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvida-ftp-bench";
  std::filesystem::create_directories(folder);
  const std::string local = (folder / "setup_ip.xml").string();
  std::ofstream(local, std::ios::binary) << std::string(900, 'x');
  TFileTransferClient client;
  if (!client.Login("127.0.0.1", server.Port(), "Norvik", "bench-word")) {
    std::fprintf(stderr, "login failed: %s\n", client.LastError().c_str());
    return 1;
  }
  std::vector<double> uploads, downloads;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const bool stored = client.Upload(local, "update/setup_ip.xml");
    const auto middle = std::chrono::steady_clock::now();
    const bool fetched = client.Download((folder / "back.xml").string(), "update/setup_ip.xml");
    const auto end = std::chrono::steady_clock::now();
    if (!stored || !fetched) {
      std::fprintf(stderr, "transfer failed: %s\n", client.LastError().c_str());
      return 1;
    }
    uploads.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    downloads.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
  }
  Print("upload", uploads);
  Print("download", downloads);
  std::printf("logins    %d\n", server.Logins());
  std::filesystem::remove_all(folder);
  return 0;
}
