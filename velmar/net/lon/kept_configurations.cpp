// Configurations kept during an upgrade.
#include "net/lon/kept_configurations.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>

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
// The copies given back that the folder's list remembers, the latest.
constexpr std::size_t longest_list = 500;

std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
  }
  return text;
}

bool bytes_of(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = stdext::hex_value(hex[i]), low = stdext::hex_value(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

// CRC-32 (the polynomial of zip and PNG) of the text, as 8 hex digits: a
// kept file checks itself, so that one changed digit is never given to a
// panel as its configuration.
std::string checksum_text(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : text) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  std::string digits;
  for (int shift = 28; shift >= 0; shift -= 4) digits.push_back("0123456789ABCDEF"[(crc >> shift) & 15]);
  return digits;
}

// Now, local time, as a kept file tells it.
std::string now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "";
  if (::localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// A file's own id: 16 hex digits no other file is likely to have.
std::string new_id() {
  std::random_device device;
  const std::uint64_t value =
      (std::uint64_t{device()} << 32) ^ device() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string digits;
  for (int shift = 60; shift >= 0; shift -= 4) digits.push_back("0123456789ABCDEF"[(value >> shift) & 15]);
  return digits;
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

std::string kept_file_text(const kept_file_t& file) {
  std::string text = std::string(file_header) + "\n";
  text += "panel=" + file.panel + "\n";
  text += "kind=" + file.configuration.kind + "\n";
  text += "description=" + hex_of(file.configuration.description) + "\n";
  for (const auto& record : file.configuration.records)
    text += "record=" + hex_of(std::string(record.begin(), record.end())) + "\n";
  if (file.origin != kept_origin_t{}) {
    text += "kept=" + file.origin.date + "\n";
    text += "from=" + file.origin.account + "\n";
    text += "id=" + file.origin.id + "\n";
  }
  text += "checksum=" + checksum_text(text) + "\n";
  text += "end\n";
  return text;
}

std::optional<kept_file_t> kept_file_from_text(const std::string& whole) {
  // The lines as written: without a byte-order mark, each without its CR,
  // and without the empty lines a copy may add after the end.
  std::string_view text = whole;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // No line of a kept file holds a CR of its own.
    if (line.find('\r') != std::string_view::npos) return std::nullopt;
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();

  std::size_t next = 0;
  // The value of the next line when it starts with `key`.
  auto field = [&](std::string_view key, std::string_view& value) {
    if (next >= lines.size() || lines[next].substr(0, key.size()) != key) return false;
    value = lines[next++].substr(key.size());
    return true;
  };
  kept_file_t file;
  std::string_view value;
  std::string bytes;
  if (lines.empty() || lines[next++] != file_header) return std::nullopt;
  // A panel is named by its neuron id's 12 hex digits, as panel names
  // are written.
  if (!field("panel=", value) || value.size() != 12 || !std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
      }))
    return std::nullopt;
  file.panel = value;
  if (!field("kind=", value)) return std::nullopt;
  file.configuration.kind = value;
  if (!field("description=", value) || !bytes_of(value, file.configuration.description)) return std::nullopt;
  while (field("record=", value)) {
    if (!bytes_of(value, bytes)) return std::nullopt;
    file.configuration.records.emplace_back(bytes.begin(), bytes.end());
  }
  // A file kept before files told their origin and had a checksum line
  // has none of these lines.
  if (field("kept=", value)) {
    file.origin.date = value;
    if (!field("from=", value)) return std::nullopt;
    file.origin.account = value;
    if (!field("id=", value)) return std::nullopt;
    file.origin.id = value;
  }
  const std::size_t checked = next;
  if (field("checksum=", value)) {
    std::string before;
    for (std::size_t i = 0; i < checked; ++i) before.append(lines[i]).push_back('\n');
    if (value != checksum_text(before)) return std::nullopt;
  } else if (file.origin != kept_origin_t{}) {
    return std::nullopt;  // the origin came with the checksum line
  }
  // Only the end line shows that the file is whole.
  if (next + 1 != lines.size() || lines[next] != "end") return std::nullopt;
  return file;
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
  kept_origin_t origin{now_text(), this_account(), new_id()};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = memory_.find(panel);
    if (found != memory_.end() && found->second.configuration == configuration) origin = found->second.origin;
  }
  if (!folder_.empty()) {
    const std::wstring file = file_of(panel);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(stdext::to_utf8(folder_)), ec);
    const int error =
        ec ? ec.value() : write_whole(stdext::to_utf8(file), kept_file_text({panel, configuration, origin}));
    if (error != 0)
      stdext::raise_error((stdext::format_text_t(
                               stdext::translate(L"Cannot keep the configuration of the panel in <%1>: %2")) %
                           file % error_text(error))
                              .str());
  }
  // Remembered only once it is whole on disk: a configuration that could
  // not be kept says nothing about the panel.
  std::lock_guard<std::mutex> lock(mutex_);
  memory_[panel] = {configuration, origin};
}

std::optional<panel_configuration_t> kept_configurations_t::find(const std::string& panel) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = memory_.find(panel);
    if (found != memory_.end()) return found->second.configuration;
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
  std::optional<kept_file_t> kept;
  if (whole) kept = kept_file_from_text(text);
  if (!kept)
    stdext::raise_error((stdext::format_text_t(
                             stdext::translate(L"The configuration kept for the panel in <%1> is damaged")) %
                         file)
                            .str());
  // A file put in place of another (a copy of the wrong one) is named as it is.
  if (kept->panel != panel)
    stdext::raise_error(
        (stdext::format_text_t(stdext::translate(
             L"The file <%1> holds the configuration kept for another panel (%2), not for this one (%3)")) %
         file % stdext::from_utf8(kept->panel) % stdext::from_utf8(panel))
            .str());
  // A copy given back once is settled, wherever its original stays.
  const std::string given = kept->origin.id.empty() ? std::string() : given_back(kept->origin.id);
  if (!given.empty())
    stdext::raise_error(
        (stdext::format_text_t(stdext::translate(
             L"The configuration kept for the panel in <%1>, a copy of one kept on %2 by %3, was "
             L"given back to the panel here on %4 already")) %
         file % stdext::from_utf8(kept->origin.date) % stdext::from_utf8(kept->origin.account) %
         stdext::from_utf8(given))
            .str());
  std::lock_guard<std::mutex> lock(mutex_);
  memory_[panel] = {kept->configuration, kept->origin};
  return kept->configuration;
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
  std::optional<kept_origin_t> from = origin(panel);
  if (!folder_.empty()) {
    const std::wstring file = file_of(panel);
    if (from && copied(*from) && !from->id.empty() && given_back(from->id).empty()) {
      // The list as it is, the new line, and no more than the latest lines.
      std::string list;
      {
        std::ifstream in(stdext::to_utf8(given_back_list()), std::ios::binary);
        list.assign(std::istreambuf_iterator<char>(in), {});
      }
      if (!list.empty() && list.back() != '\n') list.push_back('\n');
      list += from->id + " " + panel + " " + now_text() + "\n";
      for (std::size_t lines = std::count(list.begin(), list.end(), '\n'); lines > longest_list; --lines)
        list.erase(0, list.find('\n') + 1);
      const int error = write_whole(stdext::to_utf8(given_back_list()), list);
      if (error != 0)
        stdext::raise_error(
            (stdext::format_text_t(stdext::translate(
                 L"Cannot note in <%1> that the configuration kept in <%2> was given back: %3")) %
             given_back_list() % file % error_text(error))
                .str());
    }
    const std::string path = stdext::to_utf8(file);
    int error = ::unlink(path.c_str()) == 0 ? 0 : errno;
    if (error == ENOENT) error = 0;
    if (error == 0) error = stdext::sync_folder_of(path);
    if (error != 0)
      stdext::raise_error((stdext::format_text_t(stdext::translate(
                               L"Cannot remove the configuration kept for the panel in <%1>: %2")) %
                           file % error_text(error))
                              .str());
  }
  std::lock_guard<std::mutex> lock(mutex_);
  memory_.erase(panel);
}

std::optional<kept_origin_t> kept_configurations_t::origin(const std::string& panel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = memory_.find(panel);
  if (found == memory_.end()) return std::nullopt;
  return found->second.origin;
}

bool kept_configurations_t::copied(const kept_origin_t& origin) {
  return !origin.account.empty() && origin.account != this_account();
}

std::string kept_configurations_t::this_account() {
  std::string account;
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    account = found->pw_name;
  if (account.empty()) account = std::to_string(::geteuid());
  char host[256] = "";
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  return account + "@" + host;
}

std::wstring kept_configurations_t::given_back_list() const { return folder_ + L"/given-back.lst"; }

std::string kept_configurations_t::given_back(const std::string& id) const {
  if (folder_.empty()) return {};
  std::ifstream in(stdext::to_utf8(given_back_list()), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "<id> <panel> <date>": the date it was given back.
    const std::size_t panel = line.find(' ');
    const std::size_t date = panel == std::string::npos ? panel : line.find(' ', panel + 1);
    if (date != std::string::npos && line.compare(0, panel, id) == 0 && panel == id.size())
      return line.substr(date + 1);
  }
  return {};
}

}  // namespace lon
}  // namespace net
