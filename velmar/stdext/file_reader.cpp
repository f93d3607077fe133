// Readers of firmware image files (Intel HEX and S-record).
#include "stdext/file_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "stdext/message.h"
#include "stdext/paths.h"
#include "stdext/text.h"

namespace stdext {
namespace details {
namespace {

// Value of each byte as a hex digit, -1 for any other.
constexpr std::array<std::int8_t, 256> make_hex_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::int8_t>(c - 'a' + 10);
  return table;
}
constexpr std::array<std::int8_t, 256> hex_table = make_hex_table();

}  // namespace

// The text of a firmware file. A regular file is mapped into memory, which
// costs far less than copying it; anything else is read into a string.
struct file_reader_imp_t::text_t {
  std::string owned;
  void* mapped = nullptr;
  std::size_t mapped_size = 0;

  ~text_t() {
    if (mapped) ::munmap(mapped, mapped_size);
  }
  std::string_view view() const {
    return mapped ? std::string_view(static_cast<const char*>(mapped), mapped_size) : std::string_view(owned);
  }
  // False when the file cannot be opened.
  bool load(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    if (known && S_ISDIR(info.st_mode)) {  // a folder is no file
      ::close(fd);
      return false;
    }
    if (known && S_ISREG(info.st_mode) && info.st_size > 0) {
      void* p = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                       fd, 0);
      if (p != MAP_FAILED) {
        mapped = p;
        mapped_size = static_cast<std::size_t>(info.st_size);
        ::close(fd);
        return true;
      }
    }
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      owned.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
  }
};

file_reader_imp_t::file_reader_imp_t(const std::wstring& file_name) : source_(std::make_unique<text_t>()) {
  open_ = source_->load(to_utf8(file_name));
  text_ = source_->view();
  file_size_ = text_.size();
}

file_reader_imp_t::file_reader_imp_t(std::string text, bool from_memory)
    : open_(true), source_(std::make_unique<text_t>()) {
  source_->owned = std::move(text);
  text_ = source_->view();
  file_size_ = text_.size();
}

file_reader_imp_t::~file_reader_imp_t() = default;

void file_reader_imp_t::release_text() {
  text_ = {};
  source_.reset();
}

void file_reader_imp_t::reserve_for_records(char mark, std::size_t (*data_of)(std::string_view record)) {
  std::size_t records = 0, bytes = 0;
  for (std::size_t line = 0; line < text_.size();) {
    const std::size_t end = std::min(text_.find('\n', line), text_.size());
    if (text_[line] == mark) {
      ++records;
      bytes += data_of(text_.substr(line, end - line));
    }
    line = end + 1;
  }
  data_.reserve(bytes);
  records_.reserve(records);
}

std::uint8_t file_reader_imp_t::hex_byte_at(std::string_view text, std::size_t position) {
  if (position + 2 > text.size()) return 0;
  const int high = hex_table[static_cast<unsigned char>(text[position])];
  const int low = hex_table[static_cast<unsigned char>(text[position + 1])];
  return high < 0 || low < 0 ? 0 : static_cast<std::uint8_t>(high * 16 + low);
}

void file_reader_imp_t::fail(const wchar_t* message) const { raise_error(translate(message)); }

std::uint8_t file_reader_imp_t::read_hex_byte(const wchar_t* truncated_message) {
  const std::size_t n = text_.size();
  int value = 0;
  for (int k = 0; k < 2; ++k) {
    if (parse_position_ >= n) fail(truncated_message);
    unsigned char c = static_cast<unsigned char>(text_[parse_position_]);
    int digit = hex_table[c];
    if (digit < 0) raise_error(translate(L"Invalid char in file: ") + static_cast<wchar_t>(c));
    value = value * 16 + digit;
    ++parse_position_;
  }
  return static_cast<std::uint8_t>(value);
}

void file_reader_imp_t::skip_line_ends() {
  // Line feeds and tabs come between records; the file is text, so a CR LF
  // line end counts as one line feed.
  const std::size_t n = text_.size();
  while (parse_position_ < n) {
    char c = text_[parse_position_];
    if (c == '\n' || c == '\t' ||
        (c == '\r' && parse_position_ + 1 < n && text_[parse_position_ + 1] == '\n'))
      ++parse_position_;
    else
      break;
  }
}

std::size_t file_reader_imp_t::read(std::uint8_t* buffer, std::size_t length, std::uint32_t& start) {
  std::size_t count = 0;
  start = 0;
  if (length == 0) return 0;
  for (;;) {
    if (held_count_ > 0) {
      if (count == 0)
        start = held_address_;
      else if (held_address_ != start + count)
        return count;  // a gap: the held data starts the next run
      std::size_t n = std::min(length - count, held_count_);
      std::memcpy(buffer + count, held_, n);
      held_ += n;
      held_address_ += static_cast<std::uint32_t>(n);
      held_count_ -= n;
      count += n;
      if (count == length) return length;
    }
    if (next_record_ >= records_.size()) return count;
    const record_t& record = records_[next_record_];
    file_position_ = record.end_position;
    switch (record.kind) {
      case record_kind_t::data:
        ++next_record_;
        held_ = data_.data() + record.data_offset;
        held_count_ = record.length;
        held_address_ = record.address;
        break;
      case record_kind_t::segment:
        ++next_record_;
        if (count != 0) return count;  // a segment change ends the run
        break;
      case record_kind_t::end:
        return count;  // stays on the end record: every later read gives 0
    }
  }
}

void file_reader_imp_t::rewind() {
  next_record_ = 0;
  file_position_ = 0;
  held_ = nullptr;
  held_count_ = 0;
  held_address_ = 0;
}

long double file_reader_imp_t::percent() const {
  if (file_size_ == 0) return 0.0L;
  return static_cast<long double>(file_position_) * 100.0L / static_cast<long double>(file_size_);
}

// ---- Intel HEX ----

file_reader_intel_hex_t::file_reader_intel_hex_t(const std::wstring& file_name)
    : file_reader_imp_t(file_name) {
  if (open_) parse();
  release_text();
}

file_reader_intel_hex_t::file_reader_intel_hex_t(std::string text, bool from_memory)
    : file_reader_imp_t(std::move(text), from_memory) {
  parse();
  release_text();
}

std::unique_ptr<file_reader_intel_hex_t> file_reader_intel_hex_t::from_text(std::string text) {
  return std::unique_ptr<file_reader_intel_hex_t>(new file_reader_intel_hex_t(std::move(text), true));
}

void file_reader_intel_hex_t::parse() {
  const std::size_t n = text_.size();
  const wchar_t* truncated = L"Invalid HEX file";
  std::uint32_t segment_base = 0;
  // ":" count(2) ...: the count is the record's data bytes.
  reserve_for_records(':', [](std::string_view record) -> std::size_t { return hex_byte_at(record, 1); });
  for (;;) {
    skip_line_ends();
    // A file cut short at a line end reads as well-formed records up to
    // there; only the end record tells that the image is whole.
    if (parse_position_ >= n) fail(L"No end record in HEX file (the file is incomplete)");
    if (text_[parse_position_] != ':') fail(L"Invalid HEX file");
    ++parse_position_;
    const std::uint8_t count = read_hex_byte(truncated);
    const std::uint8_t high = read_hex_byte(truncated);
    const std::uint8_t low = read_hex_byte(truncated);
    const std::uint8_t type = read_hex_byte(truncated);
    if (type > 2) fail(L"Unknown type in HEX file");
    unsigned sum = count + high + low + type;
    // Every record's bytes are read by its count, so that a record whose
    // count does not suit its type is refused rather than misread.
    const std::size_t first = data_.size();
    for (unsigned i = 0; i < count; ++i) {
      std::uint8_t b = read_hex_byte(truncated);
      data_.push_back(b);
      sum += b;
    }
    const std::uint8_t checksum = read_hex_byte(truncated);
    if (((sum + checksum) & 0xFF) != 0) fail(L"Invalid CRC in HEX file");
    const std::uint32_t offset = (static_cast<std::uint32_t>(high) << 8) | low;
    switch (type) {
      case 0:
        // Data may not run past the end of its 64 KB segment.
        if (offset + count > 0x10000) fail(L"Invalid address in HEX file");
        records_.push_back({record_kind_t::data, segment_base + offset, static_cast<std::uint32_t>(first),
                            count, parse_position_});
        break;
      case 1:
        if (count != 0) fail(L"Invalid record length in HEX file");
        records_.push_back({record_kind_t::end, 0, 0, 0, parse_position_});
        return;
      case 2:
        if (count != 2) fail(L"Invalid record length in HEX file");
        segment_base = ((static_cast<std::uint32_t>(data_[first]) << 8) | data_[first + 1]) * 16;
        data_.resize(first);
        records_.push_back({record_kind_t::segment, 0, 0, 0, parse_position_});
        break;
    }
  }
}

// ---- S-records ----

file_reader_motorola_s37_t::file_reader_motorola_s37_t(const std::wstring& file_name)
    : file_reader_imp_t(file_name) {
  if (open_) parse();
  release_text();
}

file_reader_motorola_s37_t::file_reader_motorola_s37_t(std::string text, bool from_memory)
    : file_reader_imp_t(std::move(text), from_memory) {
  parse();
  release_text();
}

std::unique_ptr<file_reader_motorola_s37_t> file_reader_motorola_s37_t::from_text(std::string text) {
  return std::unique_ptr<file_reader_motorola_s37_t>(new file_reader_motorola_s37_t(std::move(text), true));
}

void file_reader_motorola_s37_t::parse() {
  const std::size_t n = text_.size();
  const wchar_t* truncated = L"Invalid S37 file";
  // "S3" count(2) ...: the count takes in the 4-byte address and the checksum.
  reserve_for_records('S', [](std::string_view record) -> std::size_t {
    const std::uint8_t count = hex_byte_at(record, 2);
    return record.size() > 1 && record[1] == '3' && count > 5 ? count - 5u : 0u;
  });
  for (;;) {
    skip_line_ends();
    if (parse_position_ >= n) fail(L"No end record in S37 file (the file is incomplete)");
    if (text_[parse_position_] != 'S') fail(L"Invalid S37 file");
    ++parse_position_;
    if (parse_position_ >= n) fail(truncated);
    const unsigned char type_char = static_cast<unsigned char>(text_[parse_position_]);
    const int type = hex_table[type_char];
    if (type < 0) raise_error(translate(L"Invalid char in file: ") + static_cast<wchar_t>(type_char));
    ++parse_position_;
    const std::uint8_t count = read_hex_byte(truncated);
    // The count covers the address, the data and the checksum: S3 and S7
    // carry a 4-byte address, and every record at least its checksum.
    const bool data_or_end = type == 3 || type == 7;
    if (count < (data_or_end ? 5 : 1)) fail(L"Invalid record length in S37 file");
    unsigned sum = count;
    std::uint32_t address = 0;
    const std::size_t first = data_.size();
    for (unsigned i = 0; i + 1 < count; ++i) {
      std::uint8_t b = read_hex_byte(truncated);
      sum += b;
      if (!data_or_end) continue;  // other records are checked and passed over
      if (i < 4)
        address = (address << 8) | b;
      else if (type == 3)
        data_.push_back(b);
    }
    const std::uint8_t checksum = read_hex_byte(truncated);
    if (((sum + checksum) & 0xFF) != 0xFF) fail(L"Invalid CRC in S37 file");
    if (type == 3) {
      const std::uint32_t length = static_cast<std::uint32_t>(data_.size() - first);
      if (static_cast<std::uint64_t>(address) + length > 0x100000000ULL) fail(L"Invalid address in S37 file");
      records_.push_back(
          {record_kind_t::data, address, static_cast<std::uint32_t>(first), length, parse_position_});
    } else if (type == 7) {
      records_.push_back({record_kind_t::end, 0, 0, 0, parse_position_});
      return;
    }
  }
}

}  // namespace details

std::unique_ptr<file_reader_t> make_file_reader(const std::wstring& file_name) {
  if (extension_of(file_name) == L"s37")
    return std::make_unique<details::file_reader_motorola_s37_t>(file_name);
  return std::make_unique<details::file_reader_intel_hex_t>(file_name);
}

}  // namespace stdext
