// Speed of the firmware file readers: parses a generated 4 MB Intel HEX file
// and a 4 MB S-record file the way the upgrade does (11 bytes at a time)
// and prints MB/s of file text.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "stdext/file_reader.h"
#include "stdext/text.h"

namespace {

constexpr std::size_t target_size = 4u << 20;

void hex2(std::string& out, unsigned v) {
  static const char d[] = "0123456789ABCDEF";
  out.push_back(d[(v >> 4) & 15]);
  out.push_back(d[v & 15]);
}

std::string intel_hex_image() {
  std::string text;
  text.reserve(target_size + 64);
  unsigned segment = 0, offset = 0, n = 0;
  while (text.size() < target_size) {
    if (offset == 0x10000) {  // next 64 KB: extended segment address record
      segment += 0x1000, offset = 0;
      unsigned sum = 2 + 0 + 0 + 2 + (segment >> 8) + (segment & 0xFF);
      text += ":02000002";
      hex2(text, segment >> 8), hex2(text, segment), hex2(text, 0x100 - (sum & 0xFF));
      text += "\r\n";
    }
    unsigned sum = 16 + (offset >> 8) + (offset & 0xFF);
    text += ":10";
    hex2(text, offset >> 8), hex2(text, offset), text += "00";
    for (int i = 0; i < 16; ++i, ++n) hex2(text, n * 7), sum += (n * 7) & 0xFF;
    hex2(text, 0x100 - (sum & 0xFF));
    text += "\r\n";
    offset += 16;
  }
  return text + ":00000001FF\r\n";
}

std::string s_record_image() {
  std::string text;
  text.reserve(target_size + 64);
  text += "S0030000FC\n";
  std::uint32_t address = 0x10000;
  unsigned n = 0;
  while (text.size() < target_size) {
    unsigned sum = 37;
    text += "S325";
    for (int shift = 24; shift >= 0; shift -= 8)
      hex2(text, address >> shift), sum += (address >> shift) & 0xFF;
    for (int i = 0; i < 32; ++i, ++n) hex2(text, n * 13), sum += (n * 13) & 0xFF;
    hex2(text, 0xFF - (sum & 0xFF));
    text += "\n";
    address += 32;
  }
  return text + "S70500000000FA\n";
}

void measure(const char* label, const std::string& text, const std::filesystem::path& file) {
  std::ofstream(file, std::ios::binary) << text;
  const int rounds = 5;
  double best = 1e9;
  std::size_t bytes = 0;
  for (int round = -1; round < rounds; ++round) {  // round -1 warms caches and is not counted
    auto begin = std::chrono::steady_clock::now();
    auto reader = stdext::make_file_reader(stdext::from_utf8(file.string()));
    std::uint8_t chunk[11];
    std::uint32_t start;
    bytes = 0;
    while (std::size_t got = reader->read(chunk, sizeof chunk, start)) bytes += got;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (round >= 0) best = std::min(best, seconds);
  }
  double mb = static_cast<double>(text.size()) / (1 << 20);
  std::printf("%-12s %6.2f MB file, %8zu image bytes: %7.1f MB/s (best of %d)\n", label, mb, bytes, mb / best,
              rounds);
  std::filesystem::remove(file);
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path();
  auto stem = "velmar-bench-" + std::to_string(getpid());
  measure("Intel HEX", intel_hex_image(), dir / (stem + ".nxe"));
  measure("S-record", s_record_image(), dir / (stem + ".s37"));
  return 0;
}
