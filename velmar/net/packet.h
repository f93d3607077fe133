// Packets: every byte sequence that moves through the tool's bus stack, with
// a process-wide sequence number by which the trace collector recognises one
// packet reported by several layers. Packets of up to 128 bytes live inline,
// with no heap allocation. The two packet streams read and write message
// fields (16-bit values high byte first, texts ended by a zero byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "net/timed_queue.h"

namespace net {

class packet_t {
 public:
  static constexpr std::uint32_t inline_capacity = 128;

  // Empty, with a new sequence number.
  packet_t();
  // A copy of the bytes [first, last), with a new sequence number.
  packet_t(const std::uint8_t* first, const std::uint8_t* last);
  packet_t(std::initializer_list<std::uint8_t> bytes);
  // `count` zero bytes, with a new sequence number.
  static packet_t zeros(std::size_t count);

  // Copies take the source's bytes and its sequence number.
  packet_t(const packet_t& other);
  packet_t& operator=(const packet_t& other);
  virtual ~packet_t();

  // Appends one byte; a full packet doubles its capacity.
  void push_back(std::uint8_t byte);
  // Appends [first, last) (which may lie inside this packet).
  void append(const std::uint8_t* first, const std::uint8_t* last);
  void append(const packet_t& other);
  // Inserts [first, last) before `position` (at most size()).
  void insert(std::size_t position, const std::uint8_t* first, const std::uint8_t* last);
  // Makes room for `count` bytes in all: allocates exactly that when the
  // capacity is smaller. Capacity never shrinks.
  void reserve(std::size_t count);
  // Size 0; the capacity and the sequence number stay.
  void clear() { size_ = 0; }
  // The bytes from `offset` on (none past the end), as a new packet.
  packet_t tail(std::size_t offset) const;

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  const std::uint8_t* data() const { return buffer_; }
  std::uint8_t* data() { return buffer_; }
  const std::uint8_t* begin() const { return buffer_; }
  const std::uint8_t* end() const { return buffer_ + size_; }
  std::uint8_t operator[](std::size_t i) const { return buffer_[i]; }
  std::uint8_t& operator[](std::size_t i) { return buffer_[i]; }

  int sequence() const { return sequence_; }
  void set_sequence(int sequence) { sequence_ = sequence; }
  // Takes a new sequence number from the process-wide counter.
  void renumber();

  // Same bytes (the sequence numbers are not compared).
  friend bool operator==(const packet_t& a, const packet_t& b);

 private:
  static int next_sequence();
  void grow_to(std::size_t capacity);

  std::uint8_t* buffer_;
  bool owns_heap_buffer_ = false;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = inline_capacity;
  std::uint8_t inline_area_[inline_capacity];
  int sequence_;
};

// A packet read field by field from its first byte. Reads past the end yield
// zero bytes and never fail.
class packet_istream_t : public packet_t {
 public:
  explicit packet_istream_t(const packet_t& packet);
  // Takes the next packet of the queue, waiting the queue's bounded time;
  // raises "Read timed out" when none comes.
  explicit packet_istream_t(timed_queue_t<packet_t>& queue);

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return size() - position_; }

  // The next byte (0 at the end, where the stream stays).
  packet_istream_t& operator>>(std::uint8_t& value);
  // Two bytes, the first the more significant.
  packet_istream_t& operator>>(std::uint16_t& value);
  // Bytes up to (and consuming) a 0 byte, or up to the end.
  packet_istream_t& operator>>(std::string& text);

 private:
  std::size_t position_ = 0;
};

// A packet that message encoders fill field by field.
class packet_ostream_t : public packet_t {
 public:
  packet_ostream_t& operator<<(std::uint8_t value);
  // Bits 15..8, then bits 7..0.
  packet_ostream_t& operator<<(std::uint16_t value);
  // The characters, then one 0 byte.
  packet_ostream_t& operator<<(const std::string& text);
  packet_ostream_t& operator<<(const char* text) { return *this << std::string(text); }
  packet_ostream_t& operator<<(const packet_t& packet);
};

}  // namespace net
