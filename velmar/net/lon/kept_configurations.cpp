// Configurations kept during an upgrade.
#include "net/lon/kept_configurations.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "stdext/message.h"
#include "stdext/text.h"
#include "stdext/whole_file.h"

namespace net {
namespace lon {
namespace {

// The first line of a kept file: what it is, for whoever finds it.
const char* const file_header = "Velm display upgrade: a panel's configuration, kept during its upgrade";

// A kept file is a few hundred bytes; anything much longer is not one.
constexpr std::size_t longest_file = 16384;

std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
  }
  return text;
}

bool bytes_of(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = stdext::hex_value(hex[i]), low = stdext::hex_value(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

std::wstring error_text(int code) { return stdext::system_error_text(code); }

// Writes the whole text beside `target` and renames it over it, the file
// and its folder synced. Returns 0 or the errno of the step that failed: a
// configuration whose rename may not outlive a power cut does not count as
// kept, and its file is removed.
int write_whole(const std::string& target, const std::string& text) {
  const int error = stdext::write_whole_file(target, text, 0600);
  if (error == stdext::kFolderNotSynced) ::unlink(target.c_str());
  return error == stdext::kFolderNotSynced ? EIO : error;
}

}  // namespace

std::string configuration_text(const std::string& panel, const panel_configuration_t& configuration) {
  std::string text = std::string(file_header) + "\n";
  text += "panel=" + panel + "\n";
  text += "kind=" + configuration.kind + "\n";
  text += "description=" + hex_of(configuration.description) + "\n";
  for (const auto& record : configuration.records)
    text += "record=" + hex_of(std::string(record.begin(), record.end())) + "\n";
  text += "end\n";
  return text;
}

std::optional<panel_configuration_t> configuration_from_text(const std::string& panel,
                                                             const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != file_header) return std::nullopt;
  if (!std::getline(in, line) || line != "panel=" + panel) return std::nullopt;
  panel_configuration_t configuration;
  if (!std::getline(in, line) || line.rfind("kind=", 0) != 0) return std::nullopt;
  configuration.kind = line.substr(5);
  if (!std::getline(in, line) || line.rfind("description=", 0) != 0 ||
      !bytes_of(line.substr(12), configuration.description))
    return std::nullopt;
  while (std::getline(in, line) && line.rfind("record=", 0) == 0) {
    std::string bytes;
    if (!bytes_of(line.substr(7), bytes)) return std::nullopt;
    configuration.records.emplace_back(bytes.begin(), bytes.end());
  }
  // Only the end line shows that the file is whole.
  if (line != "end" || std::getline(in, line)) return std::nullopt;
  return configuration;
}

kept_configurations_t::kept_configurations_t(std::wstring folder) : folder_(std::move(folder)) {
  remove_side_files();
}

void kept_configurations_t::remove_side_files() const {
  if (folder_.empty()) return;
  // A kept file is written beside its target as "<target>.new-<pid>-<n>";
  // one whose writer is gone was left by a stop inside the write.
  std::error_code ec;
  for (std::filesystem::directory_iterator entry(std::filesystem::path(stdext::to_utf8(folder_)), ec), end;
       !ec && entry != end; entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    const std::size_t side = name.find(".cfg.new-");
    if (name.rfind("panel-", 0) != 0 || side == std::string::npos) continue;
    const std::string rest = name.substr(side + 9);
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789-") != std::string::npos)
      continue;
    const pid_t writer = static_cast<pid_t>(std::strtol(rest.substr(0, dash).c_str(), nullptr, 10));
    if (writer <= 0 || ::kill(writer, 0) == 0 || errno == EPERM) continue;  // its writer may still run
    struct stat status;
    const std::string path = entry->path().string();
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) ::unlink(path.c_str());
  }
}

std::wstring kept_configurations_t::data_folder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data != nullptr && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.local/share";
  }
  return stdext::from_utf8(base + "/velmar");
}

std::wstring kept_configurations_t::file_of(const std::string& panel) const {
  // The name comes from the panel's neuron id in hex; anything else in it
  // could lead the path elsewhere.
  std::wstring name;
  for (char c : panel) name.push_back(stdext::hex_value(c) >= 0 ? static_cast<wchar_t>(c) : L'_');
  return folder_ + L"/panel-" + name + L".cfg";
}

void kept_configurations_t::keep(const std::string& panel, const panel_configuration_t& configuration) {
  if (!folder_.empty()) {
    const std::wstring file = file_of(panel);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(stdext::to_utf8(folder_)), ec);
    const int error =
        ec ? ec.value() : write_whole(stdext::to_utf8(file), configuration_text(panel, configuration));
    if (error != 0)
      stdext::raise_error((stdext::format_text_t(
                               stdext::translate(L"Cannot keep the configuration of the panel in <%1>: %2")) %
                           file % error_text(error))
                              .str());
  }
  // Remembered only once it is whole on disk: a configuration that could
  // not be kept says nothing about the panel.
  std::lock_guard<std::mutex> lock(mutex_);
  memory_[panel] = configuration;
}

std::optional<panel_configuration_t> kept_configurations_t::find(const std::string& panel) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = memory_.find(panel);
    if (found != memory_.end()) return found->second;
  }
  if (folder_.empty()) return std::nullopt;
  const std::wstring file = file_of(panel);
  const int fd = ::open(stdext::to_utf8(file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  std::string text;
  int error = fd < 0 ? errno : 0;
  bool whole = fd >= 0;
  if (fd >= 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > longest_file) {
        whole = false;
        break;
      }
    }
    ::close(fd);
  }
  // A file that cannot be read may be whole: it is not called damaged.
  if (error != 0)
    stdext::raise_error((stdext::format_text_t(stdext::translate(
                             L"The configuration kept for the panel in <%1> cannot be read: %2")) %
                         file % error_text(error))
                            .str());
  std::optional<panel_configuration_t> configuration;
  if (whole) configuration = configuration_from_text(panel, text);
  if (!configuration)
    stdext::raise_error((stdext::format_text_t(
                             stdext::translate(L"The configuration kept for the panel in <%1> is damaged")) %
                         file)
                            .str());
  std::lock_guard<std::mutex> lock(mutex_);
  memory_[panel] = *configuration;
  return configuration;
}

std::wstring kept_configurations_t::set_aside_name(const std::string& panel) const {
  const std::wstring file = file_of(panel);
  for (int n = 1;; ++n) {
    const std::wstring name = file + L".set-aside-" + std::to_wstring(n);
    struct stat status;
    if (::lstat(stdext::to_utf8(name).c_str(), &status) != 0) return name;
  }
}

std::vector<std::wstring> kept_configurations_t::set_aside_files(const std::string& panel) const {
  std::vector<std::wstring> files;
  if (folder_.empty()) return files;
  const std::wstring file = file_of(panel);
  // The numbers are taken in turn from 1 (set_aside_name): the first gap ends them.
  for (int n = 1;; ++n) {
    const std::wstring name = file + L".set-aside-" + std::to_wstring(n);
    struct stat status;
    if (::lstat(stdext::to_utf8(name).c_str(), &status) != 0) return files;
    files.push_back(name);
  }
}

void kept_configurations_t::set_aside(const std::string& panel, const std::wstring& name) {
  const std::string file = stdext::to_utf8(file_of(panel));
  // A link fails where a file stands already: nothing else is replaced.
  int error = ::link(file.c_str(), stdext::to_utf8(name).c_str()) == 0 ? 0 : errno;
  if (error == 0 && ::unlink(file.c_str()) != 0) error = errno;
  if (error == 0) error = stdext::sync_folder_of(file);
  if (error != 0)
    stdext::raise_error((stdext::format_text_t(stdext::translate(
                             L"Cannot set aside the configuration kept for the panel in <%1>: %2")) %
                         file_of(panel) % error_text(error))
                            .str());
  std::lock_guard<std::mutex> lock(mutex_);
  memory_.erase(panel);
}

bool kept_configurations_t::holds(const std::string& panel) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (memory_.count(panel) != 0) return true;
  }
  struct stat status;
  return !folder_.empty() && ::lstat(stdext::to_utf8(file_of(panel)).c_str(), &status) == 0;
}

bool kept_configurations_t::holds_any() const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!memory_.empty()) return true;
  }
  if (folder_.empty()) return false;
  std::error_code ec;
  for (std::filesystem::directory_iterator entry(std::filesystem::path(stdext::to_utf8(folder_)), ec), end;
       !ec && entry != end; entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    if (name.rfind("panel-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".cfg") == 0)
      return true;
  }
  return false;
}

void kept_configurations_t::forget(const std::string& panel) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.erase(panel);
  }
  if (folder_.empty()) return;
  const std::string file = stdext::to_utf8(file_of(panel));
  if (::unlink(file.c_str()) == 0) stdext::sync_folder_of(file);
}

}  // namespace lon
}  // namespace net
