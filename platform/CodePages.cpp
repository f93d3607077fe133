// Code-page conversions on iconv. Texts are decoded into code points (UTF-32)
// and encoded again, so every pair of supported pages converts the same way.
#include "platform/CodePages.h"

#include <errno.h>
#include <iconv.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Settings.h"
#include "platform/TextFunctions.h"

const char* const Ostrel437 = "Ostrel437";
const char* const Ostrel866 = "Ostrel866";
const char* const Ostrel850 = "Ostrel850";

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;
constexpr char kDefaultChar = '?';

// The iconv name of a code page; pages outside the known ones are tried as "CP<n>".
std::string IconvName(int codePage) {
  if (codePage == kCodePageUtf8) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

// The iconv descriptor of one conversion, opened once per thread and kept:
// opening one reads the conversion modules' tables, which costs many times
// the conversion of a short text. Each thread has descriptors of its own, as
// a descriptor holds the state of the conversion under way. Null when iconv
// does not know one of the pages.
class IconvCache {
 public:
  IconvCache() = default;
  IconvCache(const IconvCache&) = delete;
  IconvCache& operator=(const IconvCache&) = delete;
  ~IconvCache() {
    for (auto& [names, cd] : open_) {
      if (cd != kFailed) iconv_close(cd);
    }
  }

  // The descriptor from `from` to `to`, back in its initial state.
  std::optional<iconv_t> Get(const std::string& to, const std::string& from) {
    auto [it, added] = open_.try_emplace({to, from}, kFailed);
    if (added) it->second = iconv_open(to.c_str(), from.c_str());
    if (it->second == kFailed) return std::nullopt;
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
  }

 private:
  static inline const iconv_t kFailed = reinterpret_cast<iconv_t>(-1);
  std::map<std::pair<std::string, std::string>, iconv_t> open_;
};

std::optional<iconv_t> OpenIconv(const std::string& to, const std::string& from) {
  thread_local IconvCache cache;
  return cache.Get(to, from);
}

char32_t ReadUtf32Le(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return char32_t(b[0]) | char32_t(b[1]) << 8 | char32_t(b[2]) << 16 | char32_t(b[3]) << 24;
}

void AppendUtf32Le(std::string& out, char32_t c) {
  out.push_back(char(c & 0xFF));
  out.push_back(char((c >> 8) & 0xFF));
  out.push_back(char((c >> 16) & 0xFF));
  out.push_back(char((c >> 24) & 0xFF));
}

// Decodes `text` of `codePage` into code points. In strict mode an invalid or
// incomplete UTF-8 sequence fails the decoding; otherwise it becomes U+FFFD.
// A byte that a single-byte page leaves undefined becomes the code point of
// the same number. Fails when the page is not known.
std::optional<std::u32string> Decode(const std::string& text, int codePage, bool strict) {
  std::optional<iconv_t> cd = OpenIconv("UTF-32LE", IconvName(codePage));
  if (!cd) return std::nullopt;
  const bool utf8 = codePage == kCodePageUtf8;
  std::u32string result;
  result.reserve(text.size());
  std::vector<char> buffer(4 * text.size() + 4);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* out = buffer.data();
    size_t outLeft = buffer.size();
    size_t rc = iconv(*cd, &in, &inLeft, &out, &outLeft);
    for (const char* p = buffer.data(); p + 4 <= out; p += 4) result.push_back(ReadUtf32Le(p));
    if (rc != size_t(-1)) break;
    if (errno == E2BIG) continue;
    if (errno != EILSEQ && errno != EINVAL) return std::nullopt;
    // An input byte iconv cannot read: skip it.
    if (utf8 && strict) return std::nullopt;
    result.push_back(utf8 ? kReplacementChar : char32_t(static_cast<unsigned char>(*in)));
    ++in;
    --inLeft;
  }
  return result;
}

// Encodes code points into `codePage`; a character the page lacks becomes "?".
// Fails when the page is not known.
std::optional<std::string> Encode(const std::u32string& chars, int codePage) {
  std::optional<iconv_t> cd = OpenIconv(IconvName(codePage), "UTF-32LE");
  if (!cd) return std::nullopt;
  std::string wide;
  wide.reserve(4 * chars.size());
  for (char32_t c : chars) AppendUtf32Le(wide, c);
  std::string result;
  result.reserve(chars.size());
  std::vector<char> buffer(4 * chars.size() + 4);
  char* in = wide.data();
  size_t inLeft = wide.size();
  while (inLeft > 0) {
    char* out = buffer.data();
    size_t outLeft = buffer.size();
    size_t rc = iconv(*cd, &in, &inLeft, &out, &outLeft);
    result.append(buffer.data(), out);
    if (rc != size_t(-1)) break;
    if (errno == E2BIG) continue;
    if (errno != EILSEQ && errno != EINVAL) return std::nullopt;
    result.push_back(kDefaultChar);
    in += 4;
    inLeft = inLeft >= 4 ? inLeft - 4 : 0;
  }
  return result;
}

std::u32string Latin1Chars(const std::string& text) {
  std::u32string chars;
  chars.reserve(text.size());
  for (unsigned char c : text) chars.push_back(c);
  return chars;
}

std::atomic<int> gWindowCodePage{kCodePageWestern};

// The classic PC glyphs of the control bytes 0x00 to 0x1F (0x00 shown blank).
constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kDeleteGlyph = 0x2302;

std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
  return out;
}

using GlyphTable = std::array<std::string, 256>;

// The UTF-8 text of each byte of a device code page, made once per page.
const GlyphTable& DisplayTable(int codePage) {
  static std::mutex mutex;
  static std::map<int, GlyphTable> tables;
  std::lock_guard<std::mutex> lock(mutex);
  auto [it, added] = tables.try_emplace(codePage);
  GlyphTable& table = it->second;
  if (added) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(char(b));
    std::u32string chars = Decode(all, codePage, false).value_or(Latin1Chars(all));
    for (int b = 0; b < 256; ++b) table[b] = Utf8Of(chars.size() == 256 ? chars[b] : char32_t(b));
    for (int b = 0; b < 32; ++b) table[b] = Utf8Of(kControlGlyphs[b]);
    table[0x7F] = Utf8Of(kDeleteGlyph);
  }
  return table;
}

}  // namespace

std::string ConvertCodePage(const std::string& text, int from, int to) {
  std::optional<std::u32string> chars = Decode(text, from, true);
  if (!chars) return text;
  std::optional<std::string> result = Encode(*chars, to);
  if (!result || result->empty()) return text;
  return *result;
}

std::string Utf8ToCodePage(const std::string& utf8, int codePage) {
  std::u32string chars = Decode(utf8, kCodePageUtf8, false).value_or(std::u32string());
  std::optional<std::string> result = Encode(chars, codePage);
  if (result) return *result;
  // Unknown page: keep what fits in one byte.
  std::string bytes;
  for (char32_t c : chars) bytes.push_back(c < 0x100 ? char(c) : kDefaultChar);
  return bytes;
}

std::string CodePageToUtf8(const std::string& text, int codePage) {
  std::u32string chars = Decode(text, codePage, false).value_or(Latin1Chars(text));
  return Encode(chars, kCodePageUtf8).value_or(std::string());
}

int WindowCodePage() { return gWindowCodePage.load(); }

void SetWindowCodePage(int codePage) { gWindowCodePage.store(codePage); }

std::string DeviceFontName(int index) {
  static const char* const fonts[kDeviceFontCount] = {Ostrel437, Ostrel866, Ostrel850};
  if (index < 0 || index >= kDeviceFontCount) return Ostrel437;
  return fonts[index];
}

int FontCodePage(const std::string& fontName) {
  constexpr size_t kPrefixLength = 6;  // "Ostrel"
  if (fontName.size() < kPrefixLength + 3) return kCodePageOem850;
  std::string digits = fontName.substr(kPrefixLength, 3);
  for (char c : digits) {
    if (c < '0' || c > '9') return kCodePageOem850;
  }
  return std::stoi(digits);
}

std::string GetUserNameFont() {
  // An index outside the three fonts falls back to the first one.
  return DeviceFontName(StrToIntDef(ReadIniStringDefault("UserNameFont", "0"), 0));
}

int GetUserNameCharset() {
  constexpr int kCyrillicCharset = 204;
  constexpr int kDefaultCharset = 1;
  return FontCodePage(GetUserNameFont()) == kCodePageOem866 ? kCyrillicCharset : kDefaultCharset;
}

int DeviceCodePage() { return FontCodePage(GetUserNameFont()); }

int WindowsCodePageForDevice(int deviceCodePage) {
  return deviceCodePage == kCodePageOem866 ? kCodePageCyrillic : kCodePageWestern;
}

std::string ConvertToDeviceCodePage(const std::string& text) {
  int device = DeviceCodePage();
  return ConvertCodePage(text, WindowsCodePageForDevice(device), device);
}

std::string ConvertFromDeviceCodePage(const std::string& text) {
  int device = DeviceCodePage();
  return ConvertCodePage(text, device, WindowsCodePageForDevice(device));
}

std::string DeviceDescriptionField(const std::string& text) {
  std::string field = ConvertToDeviceCodePage(text);
  if (!field.empty() && static_cast<unsigned char>(field[0]) >= 0x80) field.insert(0, " ");
  if (field.size() > kDeviceDescriptionBytes) field.resize(kDeviceDescriptionBytes);
  return field;
}

int GetFontLineLength(int fontCode) {
  switch (fontCode) {
    case 1:
      return 20;
    case 2:
      return 15;
    case 4:
      return 9;
    default:
      return 0;
  }
}

int GetFontLineCount(int fontCode) {
  switch (fontCode) {
    case 1:
      return 4;
    case 2:
      return 2;
    case 4:
      return 1;
    default:
      return 0;
  }
}

std::string DeviceTextToDisplayUtf8(const std::string& text, int deviceCodePage) {
  const GlyphTable& table = DisplayTable(deviceCodePage);
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char b : text) out += table[b];
  return out;
}
