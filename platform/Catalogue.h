// Message catalogues: reads GNU .mo and .po files of one domain into a table
// from English source text to translated text, both UTF-8 as stored in the
// file. A damaged file is refused whole; the reader never reads past its end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class MessageCatalogue {
 public:
  // Parses the bytes of a .mo file, in either byte order. Every offset and
  // length is checked against the size of `bytes`. Returns false and leaves
  // the catalogue empty when the data is not a sound .mo file, with the reason
  // in *error when `error` is not null.
  bool ParseMo(std::string_view bytes, std::string* error = nullptr);

  // Parses the text of a .po file: msgid/msgstr pairs with continuation lines
  // and C escapes. Entries marked fuzzy, plural entries, entries with a
  // context and the header entry are left out. Returns false and leaves the
  // catalogue empty on a syntax error, with the reason and line in *error.
  bool ParsePo(std::string_view text, std::string* error = nullptr);

  // Reads `path` as a .po file when its name ends in ".po", else as a .mo
  // file. Returns false (catalogue empty, reason in *error) when the file
  // cannot be read or is refused.
  bool LoadFile(const std::string& path, std::string* error = nullptr);

  // The translation of `english`, or null when the catalogue has no entry.
  const std::string* Find(const std::string& english) const;

  const std::unordered_map<std::string, std::string>& Entries() const { return entries_; }
  std::size_t Size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

 private:
  // Keeps the first translation of a text; entries that a lookup by English
  // text can never reach (header, plural, with a context, untranslated) are
  // dropped here.
  void AddEntry(std::string_view id, std::string_view str);

  std::unordered_map<std::string, std::string> entries_;
};

// Name of the catalogue file of the domain "default" for language `code` under
// `localeFolder`: <folder>/<code>/LC_MESSAGES/default.mo, or default.po in the
// same place when there is no .mo. Empty when there is neither.
std::string FindCatalogueFile(const std::string& localeFolder, const std::string& code);

// The language codes that have a catalogue file under `localeFolder`, sorted
// by code. Empty when the folder does not exist.
std::vector<std::string> ListCatalogueCodes(const std::string& localeFolder);
