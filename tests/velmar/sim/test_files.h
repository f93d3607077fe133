// Small helpers of the device-access tests: a scratch folder, firmware
// image texts in both formats built from a memory image, and pauses on
// virtual time so that the tool's paced sequences cost no real time.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace velmar_sim {

using memory_image_t = std::map<std::uint16_t, std::uint8_t>;

// A fresh empty folder (in memory, under /dev/shm, where there is one),
// removed with everything in it when the object goes.
class scratch_folder_t {
 public:
  scratch_folder_t();
  ~scratch_folder_t();
  scratch_folder_t(const scratch_folder_t&) = delete;
  scratch_folder_t& operator=(const scratch_folder_t&) = delete;

  const std::string& path() const { return path_; }
  std::wstring wpath() const { return std::wstring(path_.begin(), path_.end()); }
  // Writes a file in the folder; returns its path.
  std::string write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

// The path as the tool's wide text.
std::wstring wide(const std::string& path);

// Bytes at [first, first + count), each a value that depends on its address
// and on `seed`.
void fill(memory_image_t& image, std::uint16_t first, std::size_t count, std::uint8_t seed);

// The image as Intel HEX text: data records of at most `record_size` bytes
// (a record never runs over a gap), CR LF line ends, the end record.
std::string intel_hex_text(const memory_image_t& image, std::size_t record_size = 16);
// The image as S-records: an S0 header, S3 data records, the S7 end record.
std::string srecord_text(const memory_image_t& image, std::size_t record_size = 32);

// Replaces the tool's pause with one that only counts the milliseconds, for
// the life of the object (or of the last of several alive at once).
class virtual_time_t {
 public:
  virtual_time_t();
  ~virtual_time_t();
  virtual_time_t(const virtual_time_t&) = delete;
  virtual_time_t& operator=(const virtual_time_t&) = delete;

  // The milliseconds paused so far (by every thread).
  static unsigned long long slept_ms();
};

}  // namespace velmar_sim
