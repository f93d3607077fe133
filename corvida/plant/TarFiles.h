// Tar archives and whole files written safely, shared by the database backup
// and the project archives: a scratch file that takes its final name only
// when complete, a tar writer, a tar reader, and the rule of which members
// may be read or extracted into a folder.
#pragma once

#include <ctime>
#include <memory>
#include <string>

struct archive;
struct archive_entry;

// A new file beside a target, removed when the guard goes unless it was put
// in place of the target.
class TTemporaryFile {
 public:
  TTemporaryFile() = default;
  ~TTemporaryFile();
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  // Makes a new empty file beside `target` with the permissions of any new
  // file (0666 less the umask); false with `error` set when it cannot.
  bool MakeBeside(const std::string& target, std::string& error);
  // Puts the file in place of `target`; false with `error` set when it cannot.
  bool Replace(const std::string& target, std::string& error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The file's modification time; now when the file cannot be read.
std::time_t ModificationTime(const std::string& path);

// libarchive's text for the last error of `tar`, or `fallback`.
std::string ArchiveError(archive* tar, const char* fallback);

using TArchivePointer = std::unique_ptr<archive, int (*)(archive*)>;

// A tar writer on a file.
class TTarWriter {
 public:
  enum class TFormat { Ustar, PaxRestricted };
  TTarWriter();

  bool Open(const std::string& path, TFormat format, std::string& error);
  // Adds `data` as the regular file `name` with the time `time`.
  bool AddText(const std::string& name, const std::string& data, std::time_t time, std::string& error);
  // Adds the bytes of the file `path` as the regular file `name` with the time `time`.
  bool AddFile(const std::string& name, const std::string& path, std::time_t time, std::string& error);
  // Writes the end of the archive.
  bool Close(std::string& error);

  archive* get() const { return tar_.get(); }

 private:
  TArchivePointer tar_;
};

// A reader of the tar file `path`; null with `error` set when it cannot be opened.
TArchivePointer OpenTarReader(const std::string& path, std::string& error);

// The member's name; "" when it has none.
std::string EntryName(archive_entry* entry);

// Whether the member is a regular file (no link).
bool IsRegularMember(archive_entry* entry);

// Why a member may not be read or extracted into a folder; "" when it may:
// only regular files with a plain file name are.
std::string MemberRefusal(archive_entry* entry);
