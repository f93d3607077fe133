/*
 * Writes a tar under a scratch name, moves it over its target when complete, and opens and judges
 * tars for reading. The order for writing is MakeBeside, TTarWriter::Open on that path, the Add
 * calls, Close, then Replace, because the rename puts in place whatever bytes the file holds by
 * then. Both Add calls build a header with RegularEntry and then pass the data through WriteAll.
 * On the reading side, OpenTarReader gives the handle, and the entry functions look only at the
 * header of the member they are given.
 */
#include "corvida/plant/TarFiles.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/SystemError.h"

namespace fs = std::filesystem;

namespace {

using TEntryPointer = std::unique_ptr<archive_entry, void (*)(archive_entry*)>;

// The process's file-creation mask, read without changing it (022 when the
// system does not tell).
mode_t ProcessUmask() {
  // umask() can report the mask only by setting a new one, which would affect files other threads
  // create meanwhile, so the mask is read as text. A line "Umask:", a tab and "0022" parses in
  // base 8 to 022; strtoul skips the tab.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// The size must be known here, because a tar header precedes its data. Permissions are a fixed
// 0644, whatever the source file has.
TEntryPointer RegularEntry(const std::string& name, std::size_t size, std::time_t time) {
  TEntryPointer entry(archive_entry_new(), archive_entry_free);
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
  archive_entry_set_mtime(entry.get(), time, 0);
  return entry;
}

// libarchive may take fewer bytes than offered, so the rest is offered again. Zero counts as
// failure, or the loop would never end; it occurs once the size declared in the header is used up.
bool WriteAll(archive* tar, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const la_ssize_t written = archive_write_data(tar, data + done, size - done);
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

TTemporaryFile::~TTemporaryFile() {
  if (!path_.empty()) std::remove(path_.c_str());
}

bool TTemporaryFile::MakeBeside(const std::string& target, std::string& error) {
  // Named as TFileReplacement names its new files, so that what a stopped
  // program left is known as such.
  const std::string end = ".partial";
  // For target "a.tar" the pattern is "a.tar.XXXXXX.partial"; mkstemps needs the suffix length, 8,
  // to find the six X's. The same folder keeps the later rename within one file system.
  std::string pattern = target + ".XXXXXX" + end;
  int fd = mkstemps(pattern.data(), static_cast<int>(end.size()));
  if (fd < 0) {
    error =
        "Cannot create a file beside " + target + ": " + FormatSystemError(static_cast<unsigned long>(errno));
    return false;
  }
  // mkstemps creates the file as 0600, and fchmod does not apply the umask, so it is applied by
  // hand: with 022 the result is 0644.
  fchmod(fd, 0666 & ~ProcessUmask());
  close(fd);
  path_ = pattern;
  return true;
}

bool TTemporaryFile::Replace(const std::string& target, std::string& error) {
  if (!RenameDurably(path_, target)) {
    // The message is built before lstat runs, since that call can overwrite errno.
    error = "Cannot write " + target + ": " + FormatSystemError(static_cast<unsigned long>(errno));
    struct stat now {};
    // Renamed but not synced: the name is the target's now.
    if (::lstat(path_.c_str(), &now) != 0) path_.clear();
    return false;
  }
  // An empty path tells the destructor that there is nothing left to remove.
  path_.clear();
  return true;
}

std::time_t ModificationTime(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return info.st_mtime;
  return std::time(nullptr);
}

std::string ArchiveError(archive* tar, const char* fallback) {
  const char* text = tar ? archive_error_string(tar) : nullptr;
  return text ? text : fallback;
}

TTarWriter::TTarWriter() : tar_(archive_write_new(), archive_write_free) {}

bool TTarWriter::Open(const std::string& path, TFormat format, std::string& error) {
  if (format == TFormat::Ustar)
    archive_write_set_format_ustar(tar_.get());
  else
    archive_write_set_format_pax_restricted(tar_.get());
  // The format has to be chosen before the file is opened.
  if (archive_write_open_filename(tar_.get(), path.c_str()) != ARCHIVE_OK) {
    error = "Cannot write " + path + ": " + ArchiveError(tar_.get(), "cannot open the file");
    return false;
  }
  return true;
}

bool TTarWriter::AddText(const std::string& name, const std::string& data, std::time_t time,
                         std::string& error) {
  TEntryPointer entry = RegularEntry(name, data.size(), time);
  if (archive_write_header(tar_.get(), entry.get()) != ARCHIVE_OK) {
    error = "Cannot write the member " + name + ": " + ArchiveError(tar_.get(), "header refused");
    return false;
  }
  if (!WriteAll(tar_.get(), data.data(), data.size())) {
    error = "Cannot write the member " + name + ": " + ArchiveError(tar_.get(), "write failed");
    return false;
  }
  return true;
}

bool TTarWriter::AddFile(const std::string& name, const std::string& path, std::time_t time,
                         std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  // This size goes into the header, so a file that grows during the copy ends in a write failure.
  const auto size = fs::file_size(path, ec);
  if (!in || ec) {
    error = "Cannot read " + path + ": " +
            (ec ? ec.message() : FormatSystemError(static_cast<unsigned long>(errno)));
    return false;
  }
  TEntryPointer entry = RegularEntry(name, static_cast<std::size_t>(size), time);
  if (archive_write_header(tar_.get(), entry.get()) != ARCHIVE_OK) {
    error = "Cannot write the member " + name + ": " + ArchiveError(tar_.get(), "header refused");
    return false;
  }
  std::vector<char> buffer(64 * 1024);
  // The last read usually comes up short and sets the fail state, yet its bytes still count:
  // 100000 bytes arrive as 65536 and then 34464.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize count = in.gcount();
    if (count > 0 && !WriteAll(tar_.get(), buffer.data(), static_cast<std::size_t>(count))) {
      error = "Cannot write the member " + name + ": " + ArchiveError(tar_.get(), "write failed");
      return false;
    }
  }
  // End of file also stops the loop; only bad() marks a real read error.
  if (in.bad()) {
    error = "Cannot read " + path;
    return false;
  }
  return true;
}

bool TTarWriter::Close(std::string& error) {
  // Buffered data and the end marker are written here, so a full disk may show up only now; the
  // deleter would discard that result.
  if (archive_write_close(tar_.get()) != ARCHIVE_OK) {
    error = "Cannot finish the archive: " + ArchiveError(tar_.get(), "close failed");
    return false;
  }
  return true;
}

TArchivePointer OpenTarReader(const std::string& path, std::string& error) {
  TArchivePointer reader(archive_read_new(), archive_read_free);
  // No decompression filter is enabled, so only uncompressed tars are read.
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_gnutar(reader.get());
  if (archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    error = "Cannot open the archive " + path + ": " + ArchiveError(reader.get(), "unknown error");
    return TArchivePointer(nullptr, archive_read_free);
  }
  return reader;
}

std::string EntryName(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  return name ? name : "";
}

bool IsRegularMember(archive_entry* entry) {
  // A hard link can carry the regular file type, so the type alone does not settle it.
  return archive_entry_hardlink(entry) == nullptr && archive_entry_symlink(entry) == nullptr &&
         archive_entry_filetype(entry) == AE_IFREG;
}

std::string MemberRefusal(archive_entry* entry) {
  const std::string name = EntryName(entry);
  if (name.empty()) return "a member has no name";
  if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr ||
      archive_entry_filetype(entry) == AE_IFLNK)
    return "the member " + name + " is a link";
  if (archive_entry_filetype(entry) != AE_IFREG) return "the member " + name + " is not a regular file";
  // The slash test below would catch this too; testing it first gives the more exact reason.
  if (name.front() == '/') return "the member " + name + " has an absolute name";
  if (name == "." || name == "..") return "the member " + name + " is not a file name";
  // A backslash is refused as well as a slash: "a/b" and "a\b" are both turned down, while
  // "plant.db" passes.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return "the member " + name + " names a file outside the folder itself";
  return {};
}
