// Ini-file access. Each call reads the whole file and, for a write, writes a
// complete new copy that is renamed over the original: the file is small and
// nothing is cached between calls. A write holds the file's lock from its
// read to its rename, so that writes of several programs follow one another
// and none loses the keys another one wrote.
#include "platform/IniFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/TextFunctions.h"
#include "platform/data/WriteFaults.h"

namespace fs = std::filesystem;

namespace {

// Reads and writes of the process never interleave, so two writes in a row
// both land.
std::mutex gIniMutex;

const char* const kBlanks = " \t";

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string WithoutCarriageReturn(const std::string& line) {
  if (!line.empty() && line.back() == '\r') return line.substr(0, line.size() - 1);
  return line;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string> SectionOf(const std::string& line) {
  std::string trimmed = Trim(WithoutCarriageReturn(line));
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  size_t close = trimmed.find(']');
  return Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// The key and raw value of a "key=value" line; nothing for comments and
// lines without "=".
std::optional<std::pair<std::string, std::string>> EntryOf(const std::string& line) {
  std::string text = WithoutCarriageReturn(line);
  std::string trimmed = Trim(text);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  size_t equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return std::make_pair(Trim(text.substr(0, equals)), text.substr(equals + 1));
}

std::string UnquotedValue(const std::string& raw) {
  std::string value = Trim(raw);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

struct Lines {
  std::vector<std::string> lines;  // without "\n"; a "\r" stays part of its line
  bool crlf = false;
};

Lines SplitLines(const std::string& content) {
  Lines result;
  result.crlf = content.find("\r\n") != std::string::npos;
  std::string line;
  std::istringstream stream(content);
  while (std::getline(stream, line)) result.lines.push_back(line);
  return result;
}

// Reads the whole file. A missing file is an empty text; any other failure
// gives nothing and, when asked, the reason.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* reason) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::string();
  if (fs::is_directory(path, ec)) {
    if (reason) *reason = "it is a folder";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (reason) *reason = std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    if (reason) *reason = "read error";
    return std::nullopt;
  }
  return content.str();
}

bool Fail(std::string* error, const std::string& path, const std::string& reason) {
  if (error) *error = "Cannot write the settings file " + path + ": " + reason;
  return false;
}

// The start of the names of the temporary files a write of `path` makes.
std::string TemporaryBase(const std::string& path) { return path + ".tmp"; }

// Removes the temporary files beside `path` that a write of a process which
// no longer runs left (a program stopped while it wrote the file): their
// names carry that process's id. A live writer's file is left alone.
void RemoveLeftTemporaries(const std::string& path) {
  const fs::path file(path);
  const std::string head = file.filename().string() + ".tmp";
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, head.size(), head) != 0) continue;
    const std::size_t dash = name.find('-', head.size());
    if (dash == std::string::npos || dash == head.size()) continue;
    const std::string pid = name.substr(head.size(), dash - head.size());
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
    const pid_t owner = static_cast<pid_t>(std::stol(pid));
    if (owner == getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code removal;
    if (it->is_regular_file(removal) && !it->is_symlink(removal)) {
      FileStep();
      fs::remove(it->path(), removal);
    }
  }
}

// Writes `content` to a temporary file beside `path` and renames it over
// `path`: the file synced before the rename and the folder after it, so a
// stop or a power cut leaves the old file or the new one whole. The copy
// keeps the original's permissions; a new file gets the usual ones (0666
// less the umask).
bool ReplaceFile(const std::string& path, const std::string& content, std::string* error) {
  RemoveLeftTemporaries(path);
  std::string base = TemporaryBase(path) + std::to_string(getpid()) + "-";
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = base + std::to_string(attempt);
    FileStep();
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Fail(error, path, std::strerror(errno));

  int failure = 0;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && fchmod(fd, st.st_mode & 07777) != 0) failure = errno;
  const char* data = content.data();
  size_t left = content.size();
  if (failure == 0) FileStep();
  while (left > 0 && failure == 0) {
    ssize_t written = write(fd, data, left);
    if (written < 0) {
      if (errno != EINTR) failure = errno;
      continue;
    }
    data += written;
    left -= size_t(written);
  }
  if (failure == 0) failure = FileStep(TFileStepKind::FileSync, temp);
  if (failure == 0 && fsync(fd) != 0) failure = errno;
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0) failure = FileStep();
  if (failure == 0 && rename(temp.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) {
    unlink(temp.c_str());
    return Fail(error, path, std::strerror(failure));
  }
  // The new name lasts a power cut only once the folder is synced.
  if (!SyncFolderOf(path)) return Fail(error, path, std::strerror(errno));
  return true;
}

// The lock of the ini file `path` between programs: an exclusive advisory
// lock (flock) on the hidden file ".<name>.lock" beside it, waited for and
// held for the object's life. The lock file is made when missing and never
// removed (a program that removed it could let two others lock two files of
// that name); the lock itself goes with the process however it ends.
class TIniFileLock {
 public:
  explicit TIniFileLock(const std::string& path) {
    const fs::path file(path);
    const std::string name = (file.parent_path() / ("." + file.filename().string() + ".lock")).string();
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    int locked = -1;
    if (fd_ >= 0) {
      do {
        locked = ::flock(fd_, LOCK_EX);
      } while (locked != 0 && errno == EINTR);
    }
    if (locked != 0) {
      problem_ = "cannot lock " + name + ": " + std::strerror(errno);
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
    }
  }
  ~TIniFileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  TIniFileLock(const TIniFileLock&) = delete;
  TIniFileLock& operator=(const TIniFileLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  const std::string& Problem() const { return problem_; }

 private:
  int fd_ = -1;
  std::string problem_;
};

bool BreaksLine(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

std::string ReadIniValue(const std::string& path, const std::string& section, const std::string& key) {
  std::lock_guard<std::mutex> lock(gIniMutex);
  std::optional<std::string> content = ReadWholeFile(path, nullptr);
  if (!content) return "";
  bool inSection = false;
  bool sectionSeen = false;
  for (const std::string& line : SplitLines(*content).lines) {
    if (auto name = SectionOf(line)) {
      // Only the first section of that name counts.
      if (sectionSeen) break;
      inSection = SameText(*name, section);
      sectionSeen = inSection;
      continue;
    }
    if (!inSection) continue;
    if (auto entry = EntryOf(line); entry && SameText(entry->first, key)) return UnquotedValue(entry->second);
  }
  return "";
}

bool WriteIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value, std::string* error) {
  return WriteIniValues(path, section, {{key, value}}, error);
}

bool WriteIniValues(const std::string& path, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values, std::string* error) {
  for (const auto& [key, value] : values) {
    std::string cleanKey = Trim(key);
    if (cleanKey.empty() || cleanKey.find_first_of("=[") != std::string::npos || BreaksLine(key) ||
        BreaksLine(section) || section.find(']') != std::string::npos)
      return Fail(error, path, "the key \"" + key + "\" cannot be stored in an ini file");
    if (BreaksLine(value))
      return Fail(error, path, "the value of \"" + key + "\" holds a line end or a zero byte");
  }

  std::lock_guard<std::mutex> lock(gIniMutex);
  // Write through a link to the file it names, so the link stays.
  std::string target = path;
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    fs::path resolved = fs::canonical(path, ec);
    if (!ec) target = resolved.string();
  }
  // The file is read, changed and replaced under its lock: a write of
  // another program waits, then reads what this one wrote.
  const TIniFileLock between(target);
  if (!between.Held()) return Fail(error, path, between.Problem());
  std::string reason;
  std::optional<std::string> content = ReadWholeFile(target, &reason);
  if (!content) return Fail(error, path, reason);
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && (access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
    return Fail(error, path, "the file is read-only");

  Lines file = SplitLines(*content);
  std::string ending = file.crlf ? "\r" : "";
  std::vector<std::string>& lines = file.lines;

  for (const auto& [key, value] : values) {
    const std::string cleanKey = Trim(key);
    // Find the first section of that name and, in it, the key.
    std::optional<size_t> sectionLine;
    size_t lastEntry = 0;  // last non-blank line of the section
    bool replaced = false;
    for (size_t i = 0; i < lines.size() && !replaced; ++i) {
      if (auto name = SectionOf(lines[i])) {
        if (sectionLine) break;
        if (SameText(*name, section)) {
          sectionLine = i;
          lastEntry = i;
        }
        continue;
      }
      if (!sectionLine) continue;
      if (!Trim(WithoutCarriageReturn(lines[i])).empty()) lastEntry = i;
      if (auto entry = EntryOf(lines[i]); entry && SameText(entry->first, cleanKey)) {
        lines[i] = entry->first + "=" + value + ending;
        replaced = true;
      }
    }
    if (!replaced) {
      if (sectionLine) {
        lines.insert(lines.begin() + std::ptrdiff_t(lastEntry + 1), cleanKey + "=" + value + ending);
      } else {
        lines.push_back("[" + section + "]" + ending);
        lines.push_back(cleanKey + "=" + value + ending);
      }
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return ReplaceFile(target, out, error);
}
