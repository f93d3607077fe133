// Members of project archives, read whole within a bound or streamed.
#include "corvida/plant/ProjectMembers.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>

#include "platform/Translation.h"

namespace {

// One piece is also the growth step of the statement buffer in TSqlMemberStatements, which
// therefore never exceeds kMaxArchiveTextSize plus one piece.
constexpr std::size_t kReadPiece = 64 * 1024;

// Whole megabytes are rounded down: 16777216 bytes give "16 MB", 1572864 give "1 MB".
std::string SizeText(std::uint64_t bytes) {
  return bytes >= 1024 * 1024 ? std::to_string(bytes / (1024 * 1024)) + " MB"
                              : std::to_string(bytes) + " bytes";
}

// The shared walk behind both ReadProjectMembers overloads; `where` only names the archive in
// messages. `members` fills as the walk goes, so after a false result it holds whatever came
// before the failure.
bool ReadMembers(archive* reader, const std::string& where, const std::set<std::string>& wanted,
                 TProjectMembers& members, std::string& error) {
  archive_entry* entry = nullptr;
  int rc;
  while ((rc = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
    const std::string refusal = MemberRefusal(entry);
    if (!refusal.empty()) {
      error = Translate("The archive is refused: ") + refusal;
      return false;
    }
    const std::string name = EntryName(entry);
    // Counted before the size check and for unwanted members too, so a count can serve as the
    // `occurrence` that makes ReaderAtMember stop at the last member of that name.
    ++members.Counts[name];
    // A size that is unset or negative is recorded as 0, so 0 does not prove that the member is
    // empty.
    members.Sizes[name] = archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
                              ? static_cast<std::uint64_t>(archive_entry_size(entry))
                              : 0;
    if (wanted.count(name) != 0) {
      // The declared size is checked before any data is read; passing the same limit to
      // ReadMemberData then bounds the bytes that actually arrive.
      if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0 ||
          static_cast<std::uint64_t>(archive_entry_size(entry)) > kMaxArchiveTextSize) {
        error = Translate("The archive is refused: the member ") + name + Translate(" is larger than ") +
                SizeText(kMaxArchiveTextSize);
        return false;
      }
      std::string data;
      if (!ReadMemberData(reader, data, error, kMaxArchiveTextSize)) {
        error = "Cannot read the archive " + where + ": " + error;
        return false;
      }
      members.Texts[name] = std::move(data);
    } else if (archive_read_data_skip(reader) != ARCHIVE_OK) {
      error = "Cannot read the archive " + where + ": " + ArchiveError(reader, "unknown error");
      return false;
    }
  }
  // Any status but ARCHIVE_OK ends the loop, and only ARCHIVE_EOF means that every member was
  // seen; a warning on a header fails the read as well.
  if (rc != ARCHIVE_EOF) {
    error = "Cannot read the archive " + where + ": " + ArchiveError(reader, "unknown error");
    return false;
  }
  return true;
}

}  // namespace

bool ReadMemberData(archive* reader, std::string& data, std::string& error, std::uint64_t limit) {
  data.clear();
  char buffer[kReadPiece];
  for (;;) {
    const la_ssize_t count = archive_read_data(reader, buffer, sizeof buffer);
    if (count == 0) return true;
    if (count < 0) {
      error = ArchiveError(reader, "cannot read a member");
      return false;
    }
    // Tested before the append, so `data` never grows past `limit`; a member of exactly `limit`
    // bytes is accepted.
    if (data.size() + static_cast<std::uint64_t>(count) > limit) {
      error = "a member is larger than " + SizeText(limit);
      return false;
    }
    data.append(buffer, static_cast<std::size_t>(count));
  }
}

// The static empty string gives absent names something lasting to refer to. A member that was
// counted but not wanted also yields "", although Has is true for it.
const std::string& TProjectMembers::Text(const char* name) const {
  static const std::string none;
  auto it = Texts.find(name);
  return it == Texts.end() ? none : it->second;
}

bool ReadProjectMembers(const std::string& path, const std::set<std::string>& wanted,
                        TProjectMembers& members, std::string& error) {
  TArchivePointer reader = OpenTarReader(path, error);
  return reader && ReadMembers(reader.get(), path, wanted, members, error);
}

bool ReadProjectMembers(const void* data, std::size_t size, const std::set<std::string>& wanted,
                        TProjectMembers& members, std::string& error) {
  // The reader works on the caller's bytes, which must stay in place until this call returns.
  TArchivePointer reader(archive_read_new(), archive_read_free);
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_gnutar(reader.get());
  if (archive_read_open_memory(reader.get(), data, size) != ARCHIVE_OK) {
    error = "Cannot open the archive: " + ArchiveError(reader.get(), "unknown error");
    return false;
  }
  return ReadMembers(reader.get(), "in memory", wanted, members, error);
}

TArchivePointer ReaderAtMember(const std::string& path, const std::string& name, int occurrence,
                               std::string& error) {
  TArchivePointer reader = OpenTarReader(path, error);
  if (!reader) return reader;
  archive_entry* entry = nullptr;
  int seen = 0;
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    // `seen` advances only on a matching name. With `occurrence` 2, the first match makes it 1 and
    // is skipped, the second makes it 2 and the reader is returned before its data is touched.
    if (EntryName(entry) == name && ++seen == occurrence) return reader;
    if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) break;
  }
  error = "Cannot read the archive " + path + ": " + ArchiveError(reader.get(), "the member is missing");
  return TArchivePointer(nullptr, archive_read_free);
}

// For "Version=4" followed by CR LF and the key "Version=", the value starts at 8 and the CR LF is
// at 9, so one character, "4", is returned.
std::string HeaderValue(const std::string& header, const std::string& key) {
  const std::size_t at = header.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = header.find("\r\n", start);
  return header.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// ---------------------------------------------------------------------------

TSqlTextStatements::TSqlTextStatements(std::string_view text, std::string_view separator)
    : text_(text), separator_(separator) {}

bool TSqlTextStatements::Next(std::string_view& statement) {
  if (at_ >= text_.size()) return false;
  // An empty separator would match at at_ without advancing it, so it is treated as not found and
  // the whole text becomes one statement.
  const std::size_t found = separator_.empty() ? std::string_view::npos : text_.find(separator_, at_);
  const std::size_t end = found == std::string_view::npos ? text_.size() : found;
  statement = text_.substr(at_, end - at_);
  // With "A|B" and separator "|", at_ goes 0, 2, 3 and the call after "B" returns false. A
  // separator at the very end adds no empty statement, but two in a row do, and it is numbered.
  at_ = found == std::string_view::npos ? text_.size() : found + separator_.size();
  ++number_;
  return true;
}

// The reader is borrowed: it must already stand at the member, outlive this object and not be
// moved on by others meanwhile.
TSqlMemberStatements::TSqlMemberStatements(archive* reader, std::string_view separator)
    : reader_(reader), separator_(separator) {}

bool TSqlMemberStatements::Next(std::string_view& statement) {
  // A fault is final: once error_ is set, no later call touches the reader or the buffer again.
  if (!error_.empty()) return false;
  for (;;) {
    const std::size_t found =
        separator_.empty() ? std::string::npos : buffer_.find(separator_, std::max(search_, start_));
    if (found != std::string::npos || (end_ && start_ < buffer_.size())) {
      const std::size_t end = found == std::string::npos ? buffer_.size() : found;
      if (end - start_ > kMaxArchiveTextSize) break;
      statement = std::string_view(buffer_).substr(start_, end - start_);
      // Only the offset moves here. The bytes stay in buffer_ until the next call, because the
      // view just handed out points into them.
      start_ = found == std::string::npos ? buffer_.size() : found + separator_.size();
      search_ = start_;
      ++number_;
      return true;
    }
    if (end_) return false;
    if (buffer_.size() - start_ > kMaxArchiveTextSize) break;
    // Keep only the statement being read, then add the next piece of the member.
    buffer_.erase(0, start_);
    // The text so far holds no whole separator, but its end may hold the start of one. With 100
    // bytes and a separator of 4, the search resumes at 97, so a separator split between two
    // pieces is still found.
    search_ = buffer_.size() >= separator_.size() ? buffer_.size() - separator_.size() + 1 : 0;
    start_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kReadPiece);
    const la_ssize_t count = archive_read_data(reader_, buffer_.data() + had, kReadPiece);
    if (count < 0) {
      error_ = ArchiveError(reader_, "cannot read the statements");
      return false;
    }
    // Cuts off the part of the piece that the read did not fill, which would otherwise be taken
    // for statement text.
    buffer_.resize(had + static_cast<std::size_t>(count));
    // The loop goes round once more after the end, so that text left without a closing separator
    // is still given out as the last statement.
    if (count == 0) end_ = true;
  }
  // number_ counts only statements already given out, so the one that is too large is the next
  // number.
  error_ = "Statement " + std::to_string(number_ + 1) + Translate(" is larger than ") +
           SizeText(kMaxArchiveTextSize);
  return false;
}
