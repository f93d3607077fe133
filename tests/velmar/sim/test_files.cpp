// Helpers of the device-access tests.
#include "sim/test_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "stdext/sleep.h"

namespace velmar_sim {
namespace {

// Supplies the folders, firmware texts and counted pauses that the tests run on. A memory image is
// a map ordered by address, so runs() cuts it into contiguous pieces in one pass; both text
// builders then make one record of each piece through put_hex(), which adds up the checksum as it
// writes. Pauses go to one atomic total, shared by all threads, while at least one virtual_time_t
// is alive.
std::atomic<unsigned long long> slept{0};

void count_sleep(unsigned ms) { slept += ms; }

const char* const digits = "0123456789ABCDEF";

// Most significant byte first: 0x1234 with `bytes` 2 appends "1234" and adds 0x12 + 0x34 = 0x46 to
// `sum`.
void put_hex(std::string& text, unsigned value, int bytes, unsigned& sum) {
  for (int i = bytes - 1; i >= 0; --i) {
    const unsigned byte = (value >> (8 * i)) & 0xFF;
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
    sum += byte;
  }
}

// The image as runs of at most `size` bytes with consecutive addresses.
std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> runs(const memory_image_t& image,
                                                                      std::size_t size) {
  std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> result;
  for (const auto& [address, byte] : image) {
    // A full run or a gap opens a new one: with size 16, bytes at 0 to 19 and at 30 give runs at
    // 0, 16 and 30.
    if (result.empty() || result.back().second.size() == size ||
        result.back().first + result.back().second.size() != address)
      result.push_back({address, {}});
    result.back().second.push_back(byte);
  }
  return result;
}

}  // namespace

scratch_folder_t::scratch_folder_t() {
  // In memory where the system offers it: the tool syncs the files it keeps
  // to the disk, which on a busy disk costs seconds a file.
  std::error_code ec;
  const std::filesystem::path shm = "/dev/shm";
  const std::filesystem::path base =
      std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0
          ? shm
          : std::filesystem::temp_directory_path();
  std::string pattern = (base / "velmar-lon-XXXXXX").string();
  // mkdtemp() writes the real name over the X's in place, so `pattern` is the path only after it
  // succeeds.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

scratch_folder_t::~scratch_folder_t() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string scratch_folder_t::write(const std::string& name, const std::string& text) const {
  const std::string file = path_ + "/" + name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return file;
}

std::wstring wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }

void fill(memory_image_t& image, std::uint16_t first, std::size_t count, std::uint8_t seed) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned address = first + i;
    // The high byte is added because 256 * 7 is 0 modulo 256: without it each 256-byte page would
    // repeat the last.
    image[static_cast<std::uint16_t>(address)] =
        static_cast<std::uint8_t>(address * 7 + (address >> 8) + seed);
  }
}

std::string intel_hex_text(const memory_image_t& image, std::size_t record_size) {
  std::string text;
  for (const auto& [address, bytes] : runs(image, record_size)) {
    unsigned sum = 0;
    text += ':';
    put_hex(text, static_cast<unsigned>(bytes.size()), 1, sum);
    put_hex(text, address, 2, sum);
    put_hex(text, 0x00, 1, sum);
    for (std::uint8_t byte : bytes) put_hex(text, byte, 1, sum);
    unsigned ignored = 0;
    // Makes all bytes of the record add up to 0 modulo 256; the outer mask turns 0x100 into 00.
    put_hex(text, (0x100 - (sum & 0xFF)) & 0xFF, 1, ignored);
    text += "\r\n";
  }
  text += ":00000001FF\r\n";
  return text;
}

std::string srecord_text(const memory_image_t& image, std::size_t record_size) {
  auto record = [](char type, unsigned address, int address_bytes, const std::vector<std::uint8_t>& bytes) {
    std::string line = std::string("S") + type;
    unsigned sum = 0;
    // The count covers address, data and checksum: 32 data bytes in an S3 record give 32 + 4 + 1 =
    // 0x25.
    put_hex(line, static_cast<unsigned>(bytes.size() + address_bytes + 1), 1, sum);
    put_hex(line, address, address_bytes, sum);
    for (std::uint8_t byte : bytes) put_hex(line, byte, 1, sum);
    unsigned ignored = 0;
    put_hex(line, ~sum & 0xFF, 1, ignored);
    return line + "\n";
  };
  std::string text = record('0', 0, 2, {'v', 'e', 'l', 'm'});
  for (const auto& [address, bytes] : runs(image, record_size)) text += record('3', address, 4, bytes);
  text += record('7', 0, 4, {});
  return text;
}

// Virtual time lasts while any virtual_time_t does: they may nest.
std::atomic<int> virtual_times{0};

virtual_time_t::virtual_time_t() {
  if (virtual_times++ == 0) stdext::set_sleep_function(count_sleep);
}

virtual_time_t::~virtual_time_t() {
  if (--virtual_times == 0) stdext::set_sleep_function(nullptr);
}

// The total is never set back, so one stretch of time is the difference of two calls.
unsigned long long virtual_time_t::slept_ms() { return slept.load(); }

}  // namespace velmar_sim
