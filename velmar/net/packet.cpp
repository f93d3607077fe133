// Packets and packet streams of the tool's bus stack.
#include "net/packet.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "stdext/message.h"

namespace net {
namespace {
// Keeps a packet's bytes in an inline area until they outgrow it, then in a heap buffer, and reads
// or writes message fields on top of that storage. After construction, grow_to is the one place
// that replaces the buffer, and it updates the pointer, the ownership flag and the capacity
// together. The input stream moves a read position over its own copy of a packet, while the output
// stream appends at the end. The counter below is shared by the whole process and is atomic, so
// threads can draw sequence numbers without a lock.
std::atomic<int> packet_counter{0};
}

int packet_t::next_sequence() { return packet_counter.fetch_add(1); }

packet_t::packet_t() : buffer_(inline_area_), sequence_(next_sequence()) {}

packet_t::packet_t(const std::uint8_t* first, const std::uint8_t* last) : packet_t() { append(first, last); }

packet_t::packet_t(std::initializer_list<std::uint8_t> bytes) : packet_t() {
  append(bytes.begin(), bytes.end());
}

packet_t packet_t::zeros(std::size_t count) {
  packet_t packet;
  packet.reserve(count);
  // Written straight into the buffer that reserve has made large enough, so size_ must be set by
  // hand afterwards.
  std::memset(packet.buffer_, 0, count);
  packet.size_ = static_cast<std::uint32_t>(count);
  return packet;
}

// buffer_ must point at this object's own inline area: copying the pointer would leave two packets
// on one buffer.
packet_t::packet_t(const packet_t& other) : buffer_(inline_area_), sequence_(other.sequence_) {
  append(other.begin(), other.end());
}

packet_t& packet_t::operator=(const packet_t& other) {
  if (this != &other) {
    // Dropping the size first lets the append reuse the present capacity, and a growth then copies
    // none of the old bytes.
    size_ = 0;
    append(other.begin(), other.end());
    sequence_ = other.sequence_;
  }
  return *this;
}

packet_t::~packet_t() {
  if (owns_heap_buffer_) delete[] buffer_;
}

// The capacity must be at least size_, since the old bytes are copied unchecked. Allocating before
// releasing leaves the packet unchanged if the allocation throws.
void packet_t::grow_to(std::size_t capacity) {
  if (capacity > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("packet too large");
  auto* grown = new std::uint8_t[capacity];
  std::memcpy(grown, buffer_, size_);
  if (owns_heap_buffer_) delete[] buffer_;
  buffer_ = grown;
  owns_heap_buffer_ = true;
  capacity_ = static_cast<std::uint32_t>(capacity);
}

void packet_t::reserve(std::size_t count) {
  if (count > capacity_) grow_to(count);
}

void packet_t::push_back(std::uint8_t byte) {
  if (size_ == capacity_) grow_to(std::size_t{capacity_} * 2);
  buffer_[size_++] = byte;
}

void packet_t::append(const std::uint8_t* first, const std::uint8_t* last) {
  if (first == last) return;
  const std::size_t count = static_cast<std::size_t>(last - first);
  if (size_ + count > capacity_) {
    if (first >= buffer_ && first < buffer_ + size_) {  // own bytes: copy before they move
      std::vector<std::uint8_t> copy(first, last);
      append(copy.data(), copy.data() + copy.size());
      return;
    }
    // With 120 of 128 bytes used, adding 20 needs 140 and grows to 256, while adding 300 grows to
    // exactly 420.
    grow_to(std::max<std::size_t>(size_ + count, std::size_t{capacity_} * 2));
  }
  std::memmove(buffer_ + size_, first, count);
  size_ += static_cast<std::uint32_t>(count);
}

void packet_t::append(const packet_t& other) { append(other.begin(), other.end()); }

void packet_t::insert(std::size_t position, const std::uint8_t* first, const std::uint8_t* last) {
  if (first == last) return;
  // A position past the end turns the insertion into an append.
  position = std::min<std::size_t>(position, size_);
  std::vector<std::uint8_t> range(first, last);  // the range may lie inside this packet
  const std::size_t count = range.size();
  reserve(size_ + count);
  // The moved bytes can overlap their new place, hence memmove. Inserting 2 bytes at 1 into 5
  // shifts bytes 1..4 to 3..6 and frees 1..2.
  std::memmove(buffer_ + position + count, buffer_ + position, size_ - position);
  std::memcpy(buffer_ + position, range.data(), count);
  size_ += static_cast<std::uint32_t>(count);
}

packet_t packet_t::tail(std::size_t offset) const {
  if (offset >= size_) return packet_t();
  return packet_t(buffer_ + offset, buffer_ + size_);
}

void packet_t::renumber() { sequence_ = next_sequence(); }

bool operator==(const packet_t& a, const packet_t& b) {
  // The sizes are compared first because std::equal reads as many bytes from b as a holds.
  return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
}

packet_istream_t::packet_istream_t(const packet_t& packet) : packet_t(packet) {}

packet_istream_t::packet_istream_t(timed_queue_t<packet_t>& queue) {
  packet_t next;
  if (!queue.pop(next)) stdext::raise_error(stdext::translate(L"Read timed out"));
  packet_t::operator=(next);
}

packet_istream_t& packet_istream_t::operator>>(std::uint8_t& value) {
  if (position_ < size()) {
    value = (*this)[position_++];
  } else {
    value = 0;
  }
  return *this;
}

packet_istream_t& packet_istream_t::operator>>(std::uint16_t& value) {
  std::uint8_t high, low;
  *this >> high >> low;
  // A single remaining byte 0x12 reads as 0x1200, because the missing low byte comes back as 0.
  value = static_cast<std::uint16_t>((high << 8) | low);
  return *this;
}

packet_istream_t& packet_istream_t::operator>>(std::string& text) {
  text.clear();
  while (position_ < size()) {
    std::uint8_t c = (*this)[position_++];
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return *this;
}

packet_ostream_t& packet_ostream_t::operator<<(std::uint8_t value) {
  push_back(value);
  return *this;
}

packet_ostream_t& packet_ostream_t::operator<<(std::uint16_t value) {
  push_back(static_cast<std::uint8_t>(value >> 8));
  push_back(static_cast<std::uint8_t>(value & 0xFF));
  return *this;
}

packet_ostream_t& packet_ostream_t::operator<<(const std::string& text) {
  for (char c : text) push_back(static_cast<std::uint8_t>(c));
  push_back(0);
  return *this;
}

packet_ostream_t& packet_ostream_t::operator<<(const packet_t& packet) {
  append(packet);
  return *this;
}

}  // namespace net
