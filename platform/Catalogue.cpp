// Readers of the GNU message catalogue formats (.mo binary, .po text).
#include "platform/Catalogue.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Turns the bytes of a .mo or .po file into entries_, the table that Find looks in. LoadFile reads
// the whole file into memory and picks the parser by the file name. Both parsers clear the table
// first, pass the entries they read to AddEntry and leave the table empty on an error, so a
// refused file gives no partial result. FindCatalogueFile and ListCatalogueCodes look only at
// folders and file names, and supply the paths and codes to load from.
constexpr std::uint32_t kMoMagic = 0x950412deU;
constexpr std::size_t kMoHeaderSize = 28;  // magic, revision, count, two table offsets, hash size and offset

// Always returns false, so a caller can store the reason and leave in one statement.
bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// Reads 32-bit words of a .mo file in the file's own byte order.
class WordReader {
 public:
  WordReader(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  // The word at `offset`; the caller has checked that offset + 4 <= size.
  std::uint32_t At(std::uint64_t offset) const {
    // Read as unsigned char, because a plain char from 0x80 up may be negative and would spread
    // its sign over the higher bits.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + offset;
    if (bigEndian_)
      return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
  }

 private:
  // A view, not a copy: the bytes must outlive the reader.
  std::string_view bytes_;
  bool bigEndian_;
};

// One string of a .mo table: checks that the string and its terminating NUL
// lie inside the file. Returns false when they do not.
bool MoString(std::string_view bytes, const WordReader& words, std::uint64_t entry, std::string_view& out) {
  const std::uint64_t length = words.At(entry);
  const std::uint64_t offset = words.At(entry + 4);
  // Both values come from 32-bit words, so the 64-bit sum cannot wrap. The size test has to come
  // first, as it guards the index. Offset 100 with length 5 is refused in a file of 105 bytes,
  // since the NUL would stand at index 105.
  if (offset + length + 1 > bytes.size() || bytes[offset + length] != '\0') return false;
  out = bytes.substr(offset, length);
  return true;
}

// Decodes one C escape sequence starting after the backslash at text[i];
// advances i past it. Returns false on an unknown escape.
bool DecodeEscape(std::string_view text, std::size_t& i, std::string& out) {
  if (i >= text.size()) return false;
  const char c = text[i];
  // The two strings are paired by position: the letter at index k of kSimple stands for the
  // character at index k of kValues. A new escape must go into both at the same place.
  static constexpr std::string_view kSimple = "ntr\"\\abfv?'";
  static constexpr std::string_view kValues = "\n\t\r\"\\\a\b\f\v?'";
  if (auto k = kSimple.find(c); k != std::string_view::npos) {
    out += kValues[k];
    ++i;
    return true;
  }
  if (c >= '0' && c <= '7') {
    int value = 0;
    // Takes at most three digits: \101 gives 64 + 0 + 1 = 65, the letter A. A fourth digit stays
    // in the text as an ordinary character.
    for (int n = 0; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n, ++i)
      value = value * 8 + (text[i] - '0');
    out += static_cast<char>(value & 0xFF);
    return true;
  }
  if (c == 'x') {
    ++i;
    int value = 0, digits = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
      const char d = text[i];
      // The number of hex digits has no limit, so the value is cut to one byte at each step and
      // cannot overflow: \x141 goes 1, 20, 321, and 321 is cut to 65. Setting bit 0x20 turns A to
      // F into a to f.
      value = (value * 16 + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10)) & 0xFF;
    }
    if (digits == 0) return false;
    out += static_cast<char>(value);
    return true;
  }
  return false;
}

// Parses a quoted .po string at the start of `text` (leading blanks allowed)
// and appends its value to `out`. Only blanks may follow the closing quote.
bool ParseQuoted(std::string_view text, std::string& out, std::string& reason) {
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos || text[i] != '"') {
    reason = "quoted text expected";
    return false;
  }
  // The loop header has no step, because DecodeEscape moves i by a varying amount. It also
  // consumes an escaped quote, so the test below meets only a closing one.
  for (++i; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      if (text.find_first_not_of(" \t", i + 1) != std::string_view::npos) {
        reason = "unexpected text after the closing quote";
        return false;
      }
      return true;
    }
    if (c == '\\') {
      ++i;
      if (!DecodeEscape(text, i, out)) {
        reason = "unknown escape sequence";
        return false;
      }
      continue;
    }
    out += c;
    ++i;
  }
  reason = "missing closing quote";
  return false;
}

bool HasFuzzyFlag(std::string_view flags) {
  // "#, fuzzy, c-format": comma-separated flags after "#,".
  std::size_t start = 2;
  // A start equal to the size is still valid for substr and gives an empty flag, as after a
  // trailing comma. The last flag sets start to size + 1, which ends the loop.
  while (start <= flags.size()) {
    std::size_t end = flags.find(',', start);
    if (end == std::string_view::npos) end = flags.size();
    std::string_view flag = flags.substr(start, end - start);
    const auto first = flag.find_first_not_of(" \t");
    const auto last = flag.find_last_not_of(" \t");
    if (first != std::string_view::npos && flag.substr(first, last - first + 1) == "fuzzy") return true;
    start = end + 1;
  }
  return false;
}

// A language code names one folder directly under the locale folder.
bool IsPlainFolderName(const std::string& code) {
  // A slash or ".." would lead the path away from the folder directly below the locale folder, and
  // a NUL would cut the name short in file system calls.
  return !code.empty() && code != "." && code != ".." && code.find('/') == std::string::npos &&
         code.find('\0') == std::string::npos;
}

}  // namespace

void MessageCatalogue::AddEntry(std::string_view id, std::string_view str) {
  // The header (empty id), plural entries (id holds a NUL before the plural
  // form), entries with a context (EOT separates it from the id) and untranslated
  // entries are never the answer to a lookup by English text.
  if (id.empty() || str.empty() || id.find('\0') != std::string_view::npos ||
      id.find('\x04') != std::string_view::npos)
    return;
  // A translation that begins with a NUL becomes empty here, which is why emptiness is tested a
  // second time.
  str = str.substr(0, str.find('\0'));
  if (str.empty()) return;
  entries_.emplace(std::string(id), std::string(str));
}

bool MessageCatalogue::ParseMo(std::string_view bytes, std::string* error) {
  entries_.clear();
  // The header words read below end at byte 20, so this one check covers them.
  if (bytes.size() < kMoHeaderSize) return Fail(error, "too short for a catalogue header");

  const WordReader little(bytes, false);
  const WordReader big(bytes, true);
  const WordReader* words = nullptr;
  // The magic number shows the byte order: a file beginning DE 12 04 95 matches when read as
  // little-endian, one beginning 95 04 12 DE when read as big-endian.
  if (little.At(0) == kMoMagic)
    words = &little;
  else if (big.At(0) == kMoMagic)
    words = &big;
  else
    return Fail(error, "not a catalogue (wrong magic number)");

  const std::uint32_t revision = words->At(4);
  // The high 16 bits hold the major revision, and 0 and 1 are accepted. The minor one is ignored:
  // 0x00010005 passes as major 1.
  if ((revision >> 16) > 1)
    return Fail(error, "unknown catalogue revision " + std::to_string(revision >> 16));

  const std::uint64_t count = words->At(8);
  const std::uint64_t originals = words->At(12);
  const std::uint64_t translations = words->At(16);
  // An entry takes 8 bytes, a length and an offset. This check meets the precondition of
  // WordReader::At for the table reads in the loop; the strings themselves are checked by
  // MoString.
  if (originals + count * 8 > bytes.size() || translations + count * 8 > bytes.size())
    return Fail(error, "string tables reach past the end of the file");

  for (std::uint64_t n = 0; n < count; ++n) {
    std::string_view id, str;
    if (!MoString(bytes, *words, originals + n * 8, id) ||
        !MoString(bytes, *words, translations + n * 8, str)) {
      entries_.clear();
      return Fail(error, "string " + std::to_string(n) + " reaches past the end of the file");
    }
    AddEntry(id, str);
  }
  return true;
}

bool MessageCatalogue::ParsePo(std::string_view text, std::string* error) {
  entries_.clear();

  struct Entry {
    bool fuzzy = false, context = false, plural = false, hasId = false, hasStr = false;
    std::string id, str;
  } entry;
  std::string ignored;  // msgctxt, msgid_plural and msgstr[n] texts
  // Where a continuation line is appended; null when there is no text to continue.
  std::string* current = nullptr;
  std::string reason;
  int lineNumber = 0;

  // Ends the current entry and starts a blank one. It runs when the next entry begins and once
  // after the last line.
  auto flush = [&] {
    if (entry.hasId && !entry.fuzzy && !entry.context && !entry.plural) AddEntry(entry.id, entry.str);
    entry = Entry{};
    current = nullptr;
  };
  auto fail = [&](const std::string& why) {
    entries_.clear();
    return Fail(error, "line " + std::to_string(lineNumber) + ": " + why);
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    // The \r of a CRLF line end would otherwise count as text after the closing quote.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
      // A blank line ends the continuation but not the entry: a msgstr may still follow its msgid
      // after it.
      current = nullptr;
      continue;
    }
    line.remove_prefix(first);

    if (line[0] == '#') {
      if (entry.hasId && !entry.hasStr) return fail("msgid without msgstr");
      // A comment after a msgstr belongs to the next entry, so the finished one is flushed before
      // the fuzzy flag is set; in the other order the flag would drop the wrong entry.
      if (entry.hasStr) flush();
      if (line.substr(0, 2) == "#," && HasFuzzyFlag(line)) entry.fuzzy = true;
      current = nullptr;
      continue;
    }
    if (line[0] == '"') {
      if (!current) return fail("text outside an entry");
      if (!ParseQuoted(line, *current, reason)) return fail(reason);
      continue;
    }

    // The keyword also ends at a quote, so msgid"text" without a blank is accepted.
    const std::size_t keywordEnd = line.find_first_of(" \t\"");
    const std::string_view keyword = line.substr(0, keywordEnd);
    const std::string_view rest = keywordEnd == std::string_view::npos ? "" : line.substr(keywordEnd);
    if (keyword == "msgctxt" || keyword == "msgid") {
      // flush resets hasId, so an id still set on the next line belongs to an entry that never got
      // its msgstr.
      if (entry.hasStr) flush();
      if (entry.hasId) return fail("msgid without msgstr");
      if (keyword == "msgctxt") {
        if (entry.context) return fail("msgctxt twice in one entry");
        entry.context = true;
        current = &ignored;
      } else {
        entry.hasId = true;
        current = &entry.id;
      }
    } else if (keyword == "msgid_plural") {
      if (!entry.hasId || entry.hasStr) return fail("msgid_plural out of place");
      entry.plural = true;
      current = &ignored;
    } else if (keyword == "msgstr") {
      if (!entry.hasId || entry.hasStr) return fail("msgstr out of place");
      entry.hasStr = true;
      current = &entry.str;
    } else if (keyword.substr(0, 7) == "msgstr[" && keyword.back() == ']') {
      // Several indexed forms follow one another, so hasStr may already be set here, unlike for a
      // plain msgstr. Setting plural keeps the entry out even without a msgid_plural.
      if (!entry.hasId) return fail("msgstr out of place");
      entry.hasStr = true;
      entry.plural = true;
      current = &ignored;
    } else {
      return fail("unknown keyword '" + std::string(keyword) + "'");
    }
    if (!ParseQuoted(rest, *current, reason)) return fail(reason);
  }
  // No later line flushes the last entry, so it is checked and flushed here.
  if (entry.hasId && !entry.hasStr) return fail("msgid without msgstr");
  flush();
  return true;
}

bool MessageCatalogue::LoadFile(const std::string& path, std::string* error) {
  entries_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open " + path + ": " + std::strerror(errno));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(error, "cannot read " + path);
  std::string reason;
  // The length is tested first, since size() - 3 would wrap for a shorter path and compare would
  // throw. Case matters: a name ending in ".PO" is read as .mo.
  const bool isPo = path.size() >= 3 && path.compare(path.size() - 3, 3, ".po") == 0;
  if (isPo ? ParsePo(bytes, &reason) : ParseMo(bytes, &reason)) return true;
  return Fail(error, path + ": " + reason);
}

const std::string* MessageCatalogue::Find(const std::string& english) const {
  auto it = entries_.find(english);
  // The pointer leads into entries_ and is valid until the table is cleared or loaded again.
  return it == entries_.end() ? nullptr : &it->second;
}

std::string FindCatalogueFile(const std::string& localeFolder, const std::string& code) {
  if (localeFolder.empty() || !IsPlainFolderName(code)) return {};
  const fs::path base = fs::path(localeFolder) / code / "LC_MESSAGES";
  std::error_code ec;
  for (const char* name : {"default.mo", "default.po"}) {
    const fs::path file = base / name;
    // With the error code argument this does not throw; a file that cannot be examined counts as
    // absent.
    if (fs::is_regular_file(file, ec)) return file.string();
  }
  return {};
}

std::vector<std::string> ListCatalogueCodes(const std::string& localeFolder) {
  std::vector<std::string> codes;
  if (localeFolder.empty()) return codes;
  std::error_code ec;
  // The error code forms keep a missing or unreadable folder from throwing. A failure midway ends
  // the loop, and the codes found so far are returned.
  for (fs::directory_iterator it(localeFolder, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, so that an entry that cannot be examined is skipped without ending
    // the loop through ec.
    std::error_code typeError;
    if (!it->is_directory(typeError)) continue;
    std::string code = it->path().filename().string();
    if (!FindCatalogueFile(localeFolder, code).empty()) codes.push_back(std::move(code));
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}
