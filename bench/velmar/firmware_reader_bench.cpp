// Speed of the firmware file readers: parses a generated 4 MB Intel HEX file
// and a 4 MB S-record file the way the upgrade does (11 bytes at a time)
// and prints MB/s of file text. Then the memory of an image held by a
// reader: the peak of heap memory while a 16 MB Intel HEX file is read and
// walked, per byte of the image (the file's text is mapped, not on the
// heap). Last, how long the upgrade takes to refuse that file, far larger
// than any image for the panel's 64 KB memory.
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "net/lon/device_handler.h"
#include "stdext/file_reader.h"
#include "stdext/text.h"

// Heap use of the whole program, counted by the global operators new and
// delete (the containers allocate through them).
namespace {
std::atomic<std::size_t> heap_now{0};
std::atomic<std::size_t> heap_peak{0};

void* counted_new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = heap_now += malloc_usable_size(p);
  std::size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void counted_delete(void* p) noexcept {
  if (p == nullptr) return;
  heap_now -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }

namespace {

constexpr std::size_t target_size = 4u << 20;

void hex2(std::string& out, unsigned v) {
  static const char d[] = "0123456789ABCDEF";
  out.push_back(d[(v >> 4) & 15]);
  out.push_back(d[v & 15]);
}

// An Intel HEX file of about `size` bytes of 16-byte records. With
// `segments` each 64 KB goes to the next segment; without, the addresses
// start again at 0, so that the image stays inside a device's memory.
std::string intel_hex_image(std::size_t size = target_size, bool segments = true) {
  std::string text;
  text.reserve(size + 64);
  unsigned segment = 0, offset = 0, n = 0;
  while (text.size() < size) {
    if (offset == 0x10000 && !segments) offset = 0;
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

// Reads the file with a reader without limits and walks its chunks; prints
// the peak heap bytes per image byte and the time. Then loads it as the
// upgrade does, which refuses it, and prints how long that took.
void measure_image_memory(const std::filesystem::path& file) {
  std::ofstream(file, std::ios::binary) << intel_hex_image(16u << 20, false);
  const std::wstring name = stdext::from_utf8(file.string());
  const std::size_t before = heap_now.load();
  heap_peak = before;
  auto begin = std::chrono::steady_clock::now();
  std::size_t bytes = 0, chunks = 0;
  {
    net::lon::firmware_image_t image(stdext::make_file_reader(name));
    bytes = net::lon::firmware_image_bytes(image, &chunks);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const double peak = static_cast<double>(heap_peak.load() - before);
  std::printf(
      "Image memory %6.2f MB file, %8zu image bytes in %zu chunks: peak %.1f MB heap, %.2f bytes per "
      "image byte (target at most 3), %.2f s\n",
      static_cast<double>(std::filesystem::file_size(file)) / (1 << 20), bytes, chunks, peak / (1 << 20),
      peak / static_cast<double>(bytes), seconds);
  heap_peak = heap_now.load();
  begin = std::chrono::steady_clock::now();
  std::string refusal;
  try {
    net::lon::load_firmware_image(name);
  } catch (const std::exception& error) {
    refusal = error.what();
  }
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("Refused for the panel in %.4f s, peak %.1f KB heap: %s\n", seconds,
              static_cast<double>(heap_peak.load() - heap_now.load()) / 1024, refusal.c_str());
  std::filesystem::remove(file);
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path();
  auto stem = "velmar-bench-" + std::to_string(getpid());
  measure("Intel HEX", intel_hex_image(), dir / (stem + ".nxe"));
  measure("S-record", s_record_image(), dir / (stem + ".s37"));
  measure_image_memory(dir / (stem + "-image.hex"));
  return 0;
}
