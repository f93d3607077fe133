// Readers of firmware image files, Intel HEX (data, extended segment and
// extended linear address records) and S-records (S1, S2 and S3 data, S7,
// S8 and S9 end). A reader hands the image out as runs of contiguous bytes
// with their start address, a few bytes at a time, and tells how far into
// the file it is. The whole file is read and checked when the reader is made
// (record syntax, checksums, lengths, address ranges, the limits of the
// memory the image is for, and the end record that shows the file is
// whole), so that a bad or cut file is refused before any of it is used;
// errors are raised with raise_error and name the line of the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace stdext {

// What the memory an image is for can take. Data past `memory_end` is
// refused, and so is a file whose data records hold more than `max_bytes`
// bytes in all (overlapping records count each time) or whose text is
// longer than `max_file_size`. The defaults refuse nothing.
struct image_limits_t {
  std::uint64_t memory_end = 0x100000000ULL;
  std::size_t max_bytes = SIZE_MAX;
  std::size_t max_file_size = SIZE_MAX;
};

class file_reader_t {
 public:
  file_reader_t() = default;
  file_reader_t(const file_reader_t&) = delete;
  file_reader_t& operator=(const file_reader_t&) = delete;
  virtual ~file_reader_t() = default;

  // True when the file could be opened.
  virtual bool is_open() const { return false; }
  // Fills up to `length` bytes of one contiguous address run into `buffer`
  // and sets `start` to the address of the first. Returns the count: less
  // than `length` at the end of a run or of the image, 0 when the image is
  // exhausted (and on every call after that).
  virtual std::size_t read(std::uint8_t* buffer, std::size_t length, std::uint32_t& start) {
    start = 0;
    return 0;
  }
  // How far into the file the reader has got, 0 to 100.
  virtual long double percent() const { return 0.0L; }
  // Starts the hand-out again from the image's first byte.
  virtual void rewind() {}
};

// An S-record reader when extension_of(file_name) is "s37", an Intel HEX
// reader for any other name. A file that cannot be opened gives a reader
// whose is_open is false and whose image is empty; a file with a bad record,
// past the limits, or that ends without its end record, raises its error
// here.
std::unique_ptr<file_reader_t> make_file_reader(const std::wstring& file_name,
                                                const image_limits_t& limits = {});

namespace details {

// What the two formats share: the file's text, the records parsed from it
// and the hand-out of contiguous runs.
class file_reader_imp_t : public file_reader_t {
 public:
  bool is_open() const override { return open_; }
  std::size_t read(std::uint8_t* buffer, std::size_t length, std::uint32_t& start) override;
  long double percent() const override;
  void rewind() override;

 protected:
  enum class record_kind_t : std::uint8_t { data, segment, end };
  struct record_t {
    record_kind_t kind;
    std::uint32_t address;      // data: address of the first byte
    std::uint32_t data_offset;  // data: first byte in data_
    std::uint32_t length;       // data: number of bytes
    std::size_t end_position;   // file position after the record
  };

  // Takes the file's text (open_ false when it cannot be opened); raises
  // when it is longer than the limits allow.
  file_reader_imp_t(const std::wstring& file_name, const image_limits_t& limits);
  // Works on text held in memory, as if read from a file.
  file_reader_imp_t(std::string text, const image_limits_t& limits);
  ~file_reader_imp_t() override;

  // Raises when the text is longer than the limits allow (or the file was,
  // `oversized` being its size).
  void check_size(std::uint64_t oversized) const;
  // Shared parsing helpers over text_ at parse_position_ (see the .cpp).
  // fail raises the message with the line of the record being read.
  [[noreturn]] void fail(const std::wstring& message) const;
  std::uint8_t read_hex_byte(const wchar_t* truncated_message);
  void skip_line_ends();
  // Takes a data record of `length` bytes (already in data_ from
  // `data_offset`) at `address`, within the limits. `placed_by`, when not
  // empty, names the extended address record that put it there.
  void add_data(std::uint64_t address, std::size_t data_offset, std::size_t length,
                const std::wstring& placed_by = {});
  // Reserves data_ and records_ for the records of the text: lines that
  // start with `mark`, each holding data_of(line) data bytes. Keeps the
  // parsed image at about its own size, with no room left over.
  void reserve_for_records(char mark, std::size_t (*data_of)(std::string_view record));
  // The two hex digits at the position as a byte; 0 when they are missing
  // or not hex.
  static std::uint8_t hex_byte_at(std::string_view text, std::size_t position);
  // Releases the text once it has been parsed: only its records are kept.
  void release_text();

  std::string_view text_;
  std::size_t file_size_ = 0;
  bool open_ = false;
  image_limits_t limits_;
  std::size_t parse_position_ = 0;
  std::size_t line_ = 1;         // of parse_position_
  std::size_t record_line_ = 1;  // of the record being read
  std::size_t data_bytes_ = 0;   // in the data records so far
  std::vector<std::uint8_t> data_;
  std::vector<record_t> records_;

 private:
  struct text_t;  // the file mapped into memory, or a string
  std::unique_ptr<text_t> source_;
  std::size_t next_record_ = 0;
  std::size_t file_position_ = 0;
  // The part of the current data record not yet handed out.
  const std::uint8_t* held_ = nullptr;
  std::size_t held_count_ = 0;
  std::uint32_t held_address_ = 0;
};

// Intel HEX: data (00), end of file (01), extended segment address (02)
// and extended linear address (04) records.
class file_reader_intel_hex_t : public file_reader_imp_t {
 public:
  explicit file_reader_intel_hex_t(const std::wstring& file_name, const image_limits_t& limits = {});
  // Reads the image from text held in memory.
  static std::unique_ptr<file_reader_intel_hex_t> from_text(std::string text,
                                                            const image_limits_t& limits = {});

 private:
  file_reader_intel_hex_t(std::string text, const image_limits_t& limits, bool from_memory);
  void parse();
};

// Motorola S-records: S1, S2 and S3 data records (16-, 24- and 32-bit
// addresses) and the S9, S8 and S7 end records; the other record types are
// checked and passed over.
class file_reader_motorola_s37_t : public file_reader_imp_t {
 public:
  explicit file_reader_motorola_s37_t(const std::wstring& file_name, const image_limits_t& limits = {});
  // Reads the image from text held in memory.
  static std::unique_ptr<file_reader_motorola_s37_t> from_text(std::string text,
                                                               const image_limits_t& limits = {});

 private:
  file_reader_motorola_s37_t(std::string text, const image_limits_t& limits, bool from_memory);
  void parse();
};

}  // namespace details
}  // namespace stdext
