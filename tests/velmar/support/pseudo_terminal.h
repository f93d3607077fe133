// A pseudo-terminal pair for tests of serial code: the tool opens the
// device side by its path like a serial port, and the test plays the
// device on the controlling side, reading and writing raw bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmar_test {

class pseudo_terminal_t {
 public:
  // Opens the pair; the device side stays open here too (in raw mode), so
  // that the line does not hang up while the tool reopens it.
  pseudo_terminal_t();
  ~pseudo_terminal_t();
  pseudo_terminal_t(const pseudo_terminal_t&) = delete;
  pseudo_terminal_t& operator=(const pseudo_terminal_t&) = delete;

  // Path of the device side ("/dev/pts/N").
  const std::string& device_path() const { return device_path_; }
  std::wstring device_name() const;

  // Writes bytes as the device.
  void write(const std::vector<std::uint8_t>& bytes);
  // Reads as the device until `count` bytes came or `wait_ms` passed
  // without a byte; returns what came.
  std::vector<std::uint8_t> read(std::size_t count, int wait_ms = 5000);

 private:
  int controller_ = -1;
  int device_ = -1;
  std::string device_path_;
};

}  // namespace velmar_test
