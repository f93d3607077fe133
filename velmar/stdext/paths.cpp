// Path functions of the firmware upgrade tool.
#include "stdext/paths.h"

#include <fnmatch.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "stdext/text.h"

namespace stdext {
namespace {

// Finds the program's own folder, takes paths apart and looks up files. Paths travel as wide
// strings and are converted to and from UTF-8 where the system is called. The splitting functions
// work on the text alone and accept both slash and backslash, while the lookups report file system
// errors through an error_code instead of throwing.
bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::filesystem::path native(const std::wstring& path) { return std::filesystem::path(to_utf8(path)); }

}  // namespace

std::wstring program_folder() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink writes no terminating null, so the string is built from the returned length.
  std::wstring file = length > 0 ? from_utf8(std::string(buffer, static_cast<std::size_t>(length))) : L"";
  std::size_t last = file.find_last_of(L"\\/:");
  if (last != std::wstring::npos) return file.substr(0, last);
  // Reached when the link could not be read: file is then empty and holds no separator.
  std::error_code ec;
  return from_utf8(std::filesystem::current_path(ec).string());
}

std::wstring program_path(const std::wstring& name) {
  // Worked out on the first call and kept, so a later change of the current folder does not move
  // it.
  static const std::wstring folder = program_folder();
  return normalize_path(folder + L"/" + name);
}

// Each pass removes one ".." and the folder before it. In "/opt/bin/../x", a stops on the "n", b
// on the slash before "bin" and c on the "t", which leaves "/opt" + "/x". When a search reaches
// the start of the text, the loop ends and the rest stays as it is.
std::wstring normalize_path(const std::wstring& path) {
  std::wstring text = path;
  for (;;) {
    std::size_t p = text.find(L"..");
    if (p == std::wstring::npos) break;
    // a: last character before the ".." that is not a separator
    std::size_t a = p;
    while (a > 0 && is_separator(text[a - 1])) --a;
    if (a == 0) break;
    --a;
    // b: last separator before a
    std::size_t b = a;
    while (b > 0 && !is_separator(text[b - 1])) --b;
    if (b == 0) break;
    --b;
    // c: last character before b that is not a separator
    std::size_t c = b;
    while (c > 0 && is_separator(text[c - 1])) --c;
    if (c == 0) break;
    --c;
    text = text.substr(0, c + 1) + text.substr(p + 2);
  }
  return text;
}

bool file_exists(const std::wstring& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(native(path), ec);
}

std::wstring folder_of(const std::wstring& path) {
  std::size_t last = path.find_last_of(L"\\/:");
  return last == std::wstring::npos ? std::wstring() : path.substr(0, last);
}

// "IMAGE.S37" gives "s37": the lower case lets make_file_reader compare with a single spelling.
std::wstring extension_of(const std::wstring& path) {
  std::size_t dot = path.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : to_lower_ascii(path.substr(dot + 1));
}

// Matching names, without their folder, are appended to what the vector already holds, in the
// order the directory yields them.
bool list_folder(const std::wstring& folder, const std::wstring& pattern, std::vector<std::wstring>& names) {
  std::error_code ec;
  std::filesystem::path dir = native(folder);
  if (!std::filesystem::is_directory(dir, ec)) return false;
  std::string narrow_pattern = to_utf8(pattern);
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (fnmatch(narrow_pattern.c_str(), name.c_str(), 0) == 0) names.push_back(from_utf8(name));
  }
  return true;
}

}  // namespace stdext
