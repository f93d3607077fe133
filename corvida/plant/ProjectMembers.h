// Reading the members of a project archive: the small members read whole
// (each within a size bound), the header's keys, and the statements of the
// data member handed out one at a time as they stream from the archive, so
// that an import never holds more than one statement of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "corvida/plant/TarFiles.h"

// The largest member read whole (header, notes, error list) and the largest
// statement of the data member. Anything larger is refused, not read.
inline constexpr std::uint64_t kMaxArchiveTextSize = 16 * 1024 * 1024;

// The members of a project archive that were read, by name.
struct TProjectMembers {
  std::map<std::string, std::string> Texts;  // by member name; a later member wins
  // How many members carry each name, whether read or not. An importer
  // streams the last member of a name (ReaderAtMember).
  std::map<std::string, int> Counts;
  // The size of the last member of each name, as its header gives it.
  std::map<std::string, std::uint64_t> Sizes;

  bool Has(const char* name) const { return Counts.count(name) != 0; }
  const std::string& Text(const char* name) const;
};

// Reads the members of the tar archive in `path` (or in the `size` bytes at
// `data`) named in `wanted` (names compared exactly) whole; the others are
// only checked and counted. False, with `error` set, when the archive cannot
// be read to its end, holds a member that is not a regular file with a plain
// name, or a wanted member larger than kMaxArchiveTextSize (named in `error`).
bool ReadProjectMembers(const std::string& path, const std::set<std::string>& wanted,
                        TProjectMembers& members, std::string& error);
bool ReadProjectMembers(const void* data, std::size_t size, const std::set<std::string>& wanted,
                        TProjectMembers& members, std::string& error);

// Reads the current member of `reader` whole into `data`; false, with `error`
// set, on a read error or when it holds more than `limit` bytes.
bool ReadMemberData(archive* reader, std::string& data, std::string& error, std::uint64_t limit = UINT64_MAX);

// A reader of the tar archive in `path` standing at the `occurrence`-th
// member (from 1) named `name`, whose data it reads next. Null, with `error`
// set, when the archive cannot be read or has no such member.
TArchivePointer ReaderAtMember(const std::string& path, const std::string& name, int occurrence,
                               std::string& error);

// The value of `key` ("Version=") in a header: the text after its first
// occurrence up to the next CR LF (to the end when none follows); "" when
// the key is absent.
std::string HeaderValue(const std::string& header, const std::string& key);

// Hands out the statements of an archive's statements text one at a time:
// the text between two separators (the rest after the last one when it is
// not empty). A statement stays valid until the next call of Next.
class TSqlStatementSource {
 public:
  virtual ~TSqlStatementSource() = default;
  // The next statement; false at the end and on a fault (error() says which).
  virtual bool Next(std::string_view& statement) = 0;
  // The number of the statement Next gave last, counted from 1.
  int Number() const { return number_; }
  const std::string& error() const { return error_; }

 protected:
  int number_ = 0;
  std::string error_;
};

// The statements of a text held in memory.
class TSqlTextStatements : public TSqlStatementSource {
 public:
  TSqlTextStatements(std::string_view text, std::string_view separator);
  bool Next(std::string_view& statement) override;

 private:
  std::string_view text_;
  std::string_view separator_;
  std::size_t at_ = 0;
};

// The statements of the current member of an archive reader, read in pieces
// as they are needed. A statement longer than kMaxArchiveTextSize is a fault,
// as is a read error.
class TSqlMemberStatements : public TSqlStatementSource {
 public:
  TSqlMemberStatements(archive* reader, std::string_view separator);
  bool Next(std::string_view& statement) override;

 private:
  archive* reader_;
  std::string separator_;
  std::string buffer_;
  std::size_t start_ = 0;   // where the next statement begins in buffer_
  std::size_t search_ = 0;  // where the search for the separator goes on
  bool end_ = false;
};
