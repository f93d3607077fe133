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
  std::uint64_t oversized = 0;  // the size of a file past the limit, which is not read

  ~text_t() {
    if (mapped) ::munmap(mapped, mapped_size);
  }
  std::string_view view() const {
    return mapped ? std::string_view(static_cast<const char*>(mapped), mapped_size) : std::string_view(owned);
  }
  // False when the file cannot be opened. Reads no more than `limit` + 1
  // bytes of a file that cannot be mapped, so that the caller can refuse a
  // longer one without holding it.
  bool load(const std::string& path, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    if (known && S_ISDIR(info.st_mode)) {  // a folder is no file
      ::close(fd);
      return false;
    }
    if (known && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > limit) {
      oversized = static_cast<std::uint64_t>(info.st_size);
      ::close(fd);
      return true;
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
    while (owned.size() <= limit) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      owned.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
  }
};

file_reader_imp_t::file_reader_imp_t(const std::wstring& file_name, const image_limits_t& limits)
    : limits_(limits), source_(std::make_unique<text_t>()) {
  open_ = source_->load(to_utf8(file_name), limits.max_file_size);
  text_ = source_->view();
  file_size_ = text_.size();
  check_size(source_->oversized);
}

file_reader_imp_t::file_reader_imp_t(std::string text, const image_limits_t& limits)
    : open_(true), limits_(limits), source_(std::make_unique<text_t>()) {
  source_->owned = std::move(text);
  text_ = source_->view();
  file_size_ = text_.size();
  check_size(0);
}

void file_reader_imp_t::check_size(std::uint64_t oversized) const {
  if (oversized != 0 || file_size_ > limits_.max_file_size)
    raise_error((format_text_t(translate(L"The file is larger than a firmware image for the device can be "
                                         L"(more than %1 bytes)")) %
                 to_text(limits_.max_file_size, 10, 1))
                    .str());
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
  // A file past the limits is refused before it gets this far; no more
  // room than the limits allow is taken for it.
  data_.reserve(std::min(bytes, limits_.max_bytes));
  records_.reserve(limits_.max_bytes < records ? limits_.max_bytes + 1 : records);
}

std::uint8_t file_reader_imp_t::hex_byte_at(std::string_view text, std::size_t position) {
  if (position + 2 > text.size()) return 0;
  const int high = hex_table[static_cast<unsigned char>(text[position])];
  const int low = hex_table[static_cast<unsigned char>(text[position + 1])];
  return high < 0 || low < 0 ? 0 : static_cast<std::uint8_t>(high * 16 + low);
}

void file_reader_imp_t::fail(const std::wstring& message) const {
  raise_error((format_text_t(translate(L"%1 (line %2)")) % message % to_text(record_line_, 10, 1)).str());
}

std::uint8_t file_reader_imp_t::read_hex_byte(const wchar_t* truncated_message) {
  const std::size_t n = text_.size();
  int value = 0;
  for (int k = 0; k < 2; ++k) {
    if (parse_position_ >= n) fail(translate(truncated_message));
    unsigned char c = static_cast<unsigned char>(text_[parse_position_]);
    int digit = hex_table[c];
    if (digit < 0) fail(translate(L"Invalid char in file: ") + static_cast<wchar_t>(c));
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
    if (c == '\n') {
      ++line_;
      ++parse_position_;
    } else if (c == '\t' || (c == '\r' && parse_position_ + 1 < n && text_[parse_position_ + 1] == '\n')) {
      ++parse_position_;
    } else {
      break;
    }
  }
  record_line_ = line_;
}

void file_reader_imp_t::add_data(std::uint64_t address, std::size_t data_offset, std::size_t length,
                                 const std::wstring& placed_by) {
  if (address + length > limits_.memory_end) {
    // The first address of the record that lies outside.
    const std::wstring where = to_text(std::max<std::uint64_t>(address, limits_.memory_end), 16, 4);
    if (placed_by.empty())
      fail((format_text_t(translate(L"Data outside the device memory at address %1")) % where).str());
    fail((format_text_t(translate(L"Data outside the device memory at address %1, placed there by %2")) %
          where % placed_by)
             .str());
  }
  data_bytes_ += length;
  if (data_bytes_ > limits_.max_bytes)
    fail((format_text_t(translate(L"More data than the %1 bytes the device memory holds")) %
          to_text(limits_.max_bytes, 10, 1))
             .str());
  records_.push_back({record_kind_t::data, static_cast<std::uint32_t>(address),
                      static_cast<std::uint32_t>(data_offset), static_cast<std::uint32_t>(length),
                      parse_position_});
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

file_reader_intel_hex_t::file_reader_intel_hex_t(const std::wstring& file_name, const image_limits_t& limits)
    : file_reader_imp_t(file_name, limits) {
  if (open_) parse();
  release_text();
}

file_reader_intel_hex_t::file_reader_intel_hex_t(std::string text, const image_limits_t& limits, bool)
    : file_reader_imp_t(std::move(text), limits) {
  parse();
  release_text();
}

std::unique_ptr<file_reader_intel_hex_t> file_reader_intel_hex_t::from_text(std::string text,
                                                                            const image_limits_t& limits) {
  return std::unique_ptr<file_reader_intel_hex_t>(new file_reader_intel_hex_t(std::move(text), limits, true));
}

void file_reader_intel_hex_t::parse() {
  const std::size_t n = text_.size();
  const wchar_t* truncated = L"Invalid HEX file";
  // The base that the last extended address record set, and that record
  // named as a refusal names it.
  std::uint32_t base = 0;
  std::wstring base_record;
  // ":" count(2) ...: the count is the record's data bytes.
  reserve_for_records(':', [](std::string_view record) -> std::size_t { return hex_byte_at(record, 1); });
  for (;;) {
    skip_line_ends();
    // A file cut short at a line end reads as well-formed records up to
    // there; only the end record tells that the image is whole.
    if (parse_position_ >= n) raise_error(translate(L"No end record in HEX file (the file is incomplete)"));
    if (text_[parse_position_] != ':') fail(translate(L"Invalid HEX file"));
    ++parse_position_;
    const std::uint8_t count = read_hex_byte(truncated);
    const std::uint8_t high = read_hex_byte(truncated);
    const std::uint8_t low = read_hex_byte(truncated);
    const std::uint8_t type = read_hex_byte(truncated);
    if (type > 4 || type == 3) fail(translate(L"Unknown type in HEX file"));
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
    if (((sum + checksum) & 0xFF) != 0) fail(translate(L"Invalid CRC in HEX file"));
    const std::uint32_t offset = (static_cast<std::uint32_t>(high) << 8) | low;
    switch (type) {
      case 0:
        // Data may not run past the end of its 64 KB segment.
        if (offset + count > 0x10000) fail(translate(L"Invalid address in HEX file"));
        add_data(static_cast<std::uint64_t>(base) + offset, first, count, base_record);
        break;
      case 1:
        if (count != 0) fail(translate(L"Invalid record length in HEX file"));
        records_.push_back({record_kind_t::end, 0, 0, 0, parse_position_});
        return;
      case 2:
      case 4: {
        if (count != 2) fail(translate(L"Invalid record length in HEX file"));
        const std::uint32_t value = (static_cast<std::uint32_t>(data_[first]) << 8) | data_[first + 1];
        data_.resize(first);
        base = type == 2 ? value * 16 : value << 16;
        // A base of 0 places nothing anywhere else: it needs no naming.
        base_record =
            base == 0
                ? std::wstring()
                : (format_text_t(translate(type == 2 ? L"the extended segment address record %1 of line %2"
                                                     : L"the extended linear address record %1 of line %2")) %
                   to_text(value, 16, 4) % to_text(record_line_, 10, 1))
                      .str();
        records_.push_back({record_kind_t::segment, 0, 0, 0, parse_position_});
        break;
      }
    }
  }
}

// ---- S-records ----

file_reader_motorola_s37_t::file_reader_motorola_s37_t(const std::wstring& file_name,
                                                       const image_limits_t& limits)
    : file_reader_imp_t(file_name, limits) {
  if (open_) parse();
  release_text();
}

file_reader_motorola_s37_t::file_reader_motorola_s37_t(std::string text, const image_limits_t& limits, bool)
    : file_reader_imp_t(std::move(text), limits) {
  parse();
  release_text();
}

std::unique_ptr<file_reader_motorola_s37_t> file_reader_motorola_s37_t::from_text(
    std::string text, const image_limits_t& limits) {
  return std::unique_ptr<file_reader_motorola_s37_t>(
      new file_reader_motorola_s37_t(std::move(text), limits, true));
}

namespace {

// The bytes of the address field of an S-record by its type digit: S1, S5
// and S9 have 2, S2, S6 and S8 have 3, S3 and S7 have 4; S0 carries a
// 2-byte field that is not an address. 0 for a type of no known layout,
// whose record is read by its count alone.
constexpr std::size_t s_address_bytes(int type) {
  switch (type) {
    case 0:
    case 1:
    case 5:
    case 9:
      return 2;
    case 2:
    case 6:
    case 8:
      return 3;
    case 3:
    case 7:
      return 4;
    default:
      return 0;
  }
}

constexpr bool s_data(int type) { return type >= 1 && type <= 3; }
constexpr bool s_end(int type) { return type >= 7 && type <= 9; }

}  // namespace

void file_reader_motorola_s37_t::parse() {
  const std::size_t n = text_.size();
  const wchar_t* truncated = L"Invalid S37 file";
  // "S" type count(2) ...: the count takes in the address and the checksum.
  reserve_for_records('S', [](std::string_view record) -> std::size_t {
    const int type = record.size() > 1 ? hex_value(record[1]) : -1;
    const std::size_t count = hex_byte_at(record, 2);
    const std::size_t overhead = s_address_bytes(type) + 1;
    return s_data(type) && count > overhead ? count - overhead : 0u;
  });
  for (;;) {
    skip_line_ends();
    if (parse_position_ >= n) raise_error(translate(L"No end record in S37 file (the file is incomplete)"));
    if (text_[parse_position_] != 'S') fail(translate(L"Invalid S37 file"));
    ++parse_position_;
    if (parse_position_ >= n) fail(translate(truncated));
    const unsigned char type_char = static_cast<unsigned char>(text_[parse_position_]);
    const int type = hex_table[type_char];
    if (type < 0) fail(translate(L"Invalid char in file: ") + static_cast<wchar_t>(type_char));
    ++parse_position_;
    const std::uint8_t count = read_hex_byte(truncated);
    // The count covers the address, the data and the checksum: every record
    // at least its address field and its checksum.
    const std::size_t address_bytes = s_address_bytes(type);
    const bool data_or_end = s_data(type) || s_end(type);
    if (count < address_bytes + 1) fail(translate(L"Invalid record length in S37 file"));
    unsigned sum = count;
    std::uint32_t address = 0;
    const std::size_t first = data_.size();
    for (unsigned i = 0; i + 1 < count; ++i) {
      std::uint8_t b = read_hex_byte(truncated);
      sum += b;
      if (!data_or_end) continue;  // other records are checked and passed over
      if (i < address_bytes)
        address = (address << 8) | b;
      else if (s_data(type))
        data_.push_back(b);
    }
    const std::uint8_t checksum = read_hex_byte(truncated);
    if (((sum + checksum) & 0xFF) != 0xFF) fail(translate(L"Invalid CRC in S37 file"));
    if (s_data(type)) {
      const std::size_t length = data_.size() - first;
      if (static_cast<std::uint64_t>(address) + length > 0x100000000ULL)
        fail(translate(L"Invalid address in S37 file"));
      add_data(address, first, length);
    } else if (s_end(type)) {
      records_.push_back({record_kind_t::end, 0, 0, 0, parse_position_});
      return;
    }
  }
}

}  // namespace details

std::unique_ptr<file_reader_t> make_file_reader(const std::wstring& file_name, const image_limits_t& limits) {
  if (extension_of(file_name) == L"s37")
    return std::make_unique<details::file_reader_motorola_s37_t>(file_name, limits);
  return std::make_unique<details::file_reader_intel_hex_t>(file_name, limits);
}

}  // namespace stdext
