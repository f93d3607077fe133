// Translation state of the process: the current language, its catalogue
// (converted once into the language's code page), the exclusions, the
// language stamp and the registry of localizable objects.
#include "platform/Translation.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/Catalogue.h"
#include "platform/CodePages.h"
#include "platform/DebugOutput.h"
#include "platform/FormatCheck.h"
#include "platform/ProgramPaths.h"
#include "platform/TranslationObserver.h"

namespace {

// Turns the program's English texts into the current language by exact lookup in a map filled from
// a catalogue file. One process-wide state, guarded by its mutex, holds the language, the texts,
// the exclusions and the registered objects. The first Translate reads the catalogue if no
// UseLanguage has done so; changing the locale folder makes the next Translate read again.
// SwitchLanguage loads the new texts, raises the stamp and then calls Localize on the registered
// objects. InitTranslation sets the exclusions and the starting language and puts the stamp at 1.
struct LanguageRow {
  const char* code;
  const char* name;  // Windows code page 1252
};

constexpr LanguageRow kLanguages[] = {
    {"it", "Italiano"}, {"en", "English"}, {"de", "Deutsch"}, {"fr", "Fran\347ais"}, {"es", "Espa\361ol"},
};

constexpr const char* kHelpFileName = "HelpPrj.Hlp";

// `mutex` guards the other fields. It is not recursive: functions whose names end in Locked expect
// the caller to hold it, and the public functions that take it must not be called while it is
// held.
struct TranslationState {
  std::mutex mutex;
  std::string localeFolder;  // empty: "locale" beside the program
  bool languageChosen = false;
  std::string language;  // valid when languageChosen
  bool catalogueRead = false;
  int codePage = kCodePageWestern;
  std::unordered_map<std::string, std::string> texts;  // English (1252) -> translation (codePage)
  std::vector<TranslationExclusion> exclusions;
  int stamp = 0;
  std::string helpFile;
  // Registered objects with their registration number, so that an object
  // registered during a switch at the address of one destroyed during it is
  // not mistaken for the old one.
  std::vector<std::pair<Localizable*, std::uint64_t>> localizables;
  std::uint64_t registrations = 0;
};

// Made on first use, so it is ready even for calls made while other static objects are being
// constructed.
TranslationState& State() {
  static TranslationState state;
  return state;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // tolower is undefined for negative values, hence the casts to unsigned char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void Trace(const std::string& text) { DebugOutput(text.c_str()); }

auto FindLocalizable(TranslationState& s, Localizable* object) {
  return std::find_if(s.localizables.begin(), s.localizables.end(),
                      [object](const auto& entry) { return entry.first == object; });
}

std::string LocaleFolderLocked(const TranslationState& s) {
  if (!s.localeFolder.empty()) return s.localeFolder;
  return (std::filesystem::path(ProgramFolder()) / "locale").string();
}

std::string CurrentLanguageLocked(const TranslationState& s) {
  // Until a language is chosen, the environment is consulted again on every call.
  return s.languageChosen ? s.language : PlatformLanguage();
}

int CodePageOfLanguage(const std::string& code) {
  return StartsWith(code, "ru") ? kCodePageCyrillic : kCodePageWestern;
}

// Reads the catalogue of the current language into s.texts; without a
// catalogue, or with a refused one, s.texts stays empty.
void ReadCatalogueLocked(TranslationState& s) {
  s.texts.clear();
  // Set before the file is looked for, so a missing or refused catalogue is not tried again at
  // every Translate; UseLanguage, SetLocaleFolder or ResetTranslation leads to a new attempt.
  s.catalogueRead = true;
  const std::string code = CurrentLanguageLocked(s);
  s.codePage = CodePageOfLanguage(code);
  const std::string folder = LocaleFolderLocked(s);
  // The full code is tried first, then the part before "_": "de_AT" falls back to "de".
  std::string file = FindCatalogueFile(folder, code);
  if (file.empty() && code.find('_') != std::string::npos)
    file = FindCatalogueFile(folder, code.substr(0, code.find('_')));
  if (file.empty()) {
    Trace("Translation: no catalogue for language \"" + code + "\" in " + folder);
    return;
  }
  MessageCatalogue catalogue;
  std::string error;
  if (!catalogue.LoadFile(file, &error)) {
    Trace("Translation: catalogue refused: " + error);
    return;
  }
  // The program's English texts are Windows-1252 bytes; the catalogue's are UTF-8.
  s.texts.reserve(catalogue.Size());
  // The keys are converted to the bytes the program passes to Translate, since the lookup compares
  // bytes. If two English texts convert to the same bytes, the first one stays.
  for (const auto& [english, translated] : catalogue.Entries())
    s.texts.emplace(Utf8ToCodePage(english, kCodePageWestern), Utf8ToCodePage(translated, s.codePage));
}

}  // namespace

// ---- Lookup ---------------------------------------------------------------

namespace {
// Atomic and outside TranslationState, so Translate can read it without the mutex;
// ResetTranslation leaves it in place.
std::atomic<TranslationObserver> g_observer{nullptr};
}  // namespace

void SetTranslationObserver(TranslationObserver observer) { g_observer.store(observer); }

std::string Translate(const std::string& english) {
  if (english.empty()) return english;
  // Called before the lock is taken, and also for texts that turn out to have no translation.
  if (const TranslationObserver observer = g_observer.load()) observer(english);
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.catalogueRead) ReadCatalogueLocked(s);
  auto it = s.texts.find(english);
  // Returns a copy, because the map may be cleared by another call once the lock is released.
  return it == s.texts.end() ? english : it->second;
}

// A null pointer counts as "", since a std::string cannot be made from null.
std::string Translate(const char* english) { return Translate(std::string(english ? english : "")); }

// The result is complete before it is assigned, so `english` may point into `variable` itself.
void TranslateInto(std::string& variable, const char* english) { variable = Translate(english); }

void TranslateInto(std::string& variable, const std::string& english) { variable = Translate(english); }

std::string TranslateFormat(const std::string& english) {
  std::string translated = Translate(english);
  // The text is meant for a formatting call: conversions that differ from the English ones would
  // read the caller's arguments wrongly, so the English text is used instead.
  if (translated == english || SameConversions(english, translated)) return translated;
  Trace("Translation: conversions of the translation of \"" + english + "\" differ; English kept");
  return english;
}

int TranslationCodePage() {
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  // Worked out from the language rather than taken from `s.codePage`, which is set only when a
  // catalogue is read.
  return CodePageOfLanguage(CurrentLanguageLocked(s));
}

// ---- Languages ------------------------------------------------------------

std::string MapLanguage(const std::string& text, bool toName) {
  std::string_view key = text;
  // Accepts a name with one leading "&", such as "&Deutsch".
  if (StartsWith(key, "&")) key.remove_prefix(1);
  for (const LanguageRow& row : kLanguages) {
    // Towards the name, a prefix is enough: "de_AT" gives "Deutsch". Towards the code, the name
    // must match exactly, including case. An unlisted text gives "".
    if (toName ? StartsWith(key, row.code) : key == row.name) return toName ? row.name : row.code;
  }
  return {};
}

void GetLanguageNames(std::vector<std::string>& names) {
  // Duplicates are looked for only among the names added by this call, so "en_GB" and "en_US" add
  // one "English" while earlier contents of `names` are left alone.
  const std::size_t first = names.size();
  for (const std::string& code : ListCatalogueCodes(LocaleFolder())) {
    std::string name = MapLanguage(code, true);
    if (name.empty() || std::find(names.begin() + first, names.end(), name) != names.end()) continue;
    names.push_back(std::move(name));
  }
}

std::string GetCurrentLanguage() {
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  return CurrentLanguageLocked(s);
}

std::string PlatformLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset. The first one with a value decides, even if unusable:
    // with LC_ALL=C and LANG=de_DE the result is "en".
    if (!value || !*value) continue;
    const std::string_view locale = value;
    if (locale == "C" || locale == "POSIX" || StartsWith(locale, "C.")) break;
    if (locale.size() >= 2 && std::isalpha(static_cast<unsigned char>(locale[0])) &&
        std::isalpha(static_cast<unsigned char>(locale[1]))) {
      // Only the two letters are kept, in lower case: "de_DE.UTF-8" gives "de".
      return {char(std::tolower(static_cast<unsigned char>(locale[0]))),
              char(std::tolower(static_cast<unsigned char>(locale[1])))};
    }
    break;
  }
  return "en";
}

void UseLanguage(const std::string& code) {
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  s.languageChosen = true;
  // An empty code fixes the platform's language as of now; later changes of the environment no
  // longer count.
  s.language = code.empty() ? PlatformLanguage() : code;
  // Read under the same lock, so no other thread finds the new language with the old texts.
  ReadCatalogueLocked(s);
}

void SetLocaleFolder(const std::string& path) {
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  s.localeFolder = path;
  // Only marks the texts as stale; the next Translate reads from the new folder.
  s.catalogueRead = false;
  s.texts.clear();
}

std::string LocaleFolder() {
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  return LocaleFolderLocked(s);
}

// ---- Start-up and switching -----------------------------------------------

void InitTranslation(const std::string& languageName, std::span<const TranslationExclusion> exclusions) {
  {
    TranslationState& s = State();
    std::lock_guard lock(s.mutex);
    // The block ends here to release the mutex, which GetCurrentLanguage and UseLanguage below
    // take themselves.
    s.exclusions.assign(exclusions.begin(), exclusions.end());
  }
  const std::string code = MapLanguage(languageName, false);
  // An unknown name leaves the language as it is, and a current "de_AT" is kept when "Deutsch" is
  // asked for.
  if (!code.empty() && !StartsWith(GetCurrentLanguage(), code)) UseLanguage(code);
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  s.stamp = 1;
}

bool IsTranslationExcluded(const std::string& className, const std::string& property) {
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  for (const TranslationExclusion& row : s.exclusions) {
    if (!EqualNoCase(row.className, className)) continue;
    // A row without a property excludes the whole class. A row with one matches only that
    // property, so asking with an empty `property` finds whole-class rows only.
    if (row.property.empty() || (!property.empty() && EqualNoCase(row.property, property))) return true;
  }
  return false;
}

int LanguageStamp() {
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  return s.stamp;
}

// Keeps the registry free of pointers to destroyed objects; harmless for an object that was never
// registered.
Localizable::~Localizable() { UnregisterLocalizable(this); }

void RegisterLocalizable(Localizable* object) {
  if (!object) return;
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  // Registering again changes nothing: the object keeps its place and its number.
  if (FindLocalizable(s, object) == s.localizables.end())
    s.localizables.emplace_back(object, ++s.registrations);
}

void UnregisterLocalizable(Localizable* object) {
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  auto it = FindLocalizable(s, object);
  if (it != s.localizables.end()) s.localizables.erase(it);
}

void SwitchLanguage(const std::string& languageName) {
  // Unlike in InitTranslation, an unknown name maps to "" and so selects the platform's language.
  UseLanguage(MapLanguage(languageName, false));
  std::vector<std::pair<Localizable*, std::uint64_t>> objects;
  {
    TranslationState& s = State();
    std::lock_guard lock(s.mutex);
    // Raised before any Localize runs, so those calls already see the new stamp and the new texts.
    ++s.stamp;
    // Works on a copy because Localize may change the registry; objects registered during the loop
    // are not visited.
    objects = s.localizables;
  }
  // Localize runs outside the lock: it translates, and it may create or
  // destroy other localizable objects.
  for (const auto& entry : objects) {
    bool stillRegistered;
    {
      TranslationState& s = State();
      std::lock_guard lock(s.mutex);
      stillRegistered =
          std::find(s.localizables.begin(), s.localizables.end(), entry) != s.localizables.end();
    }
    if (stillRegistered) entry.first->Localize();
  }
}

void SetHelpFile(const std::string& /*languageName*/) {
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  // The same file for every language; until the first call HelpFile returns "".
  s.helpFile = kHelpFileName;
}

std::string HelpFile() {
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  return s.helpFile;
}

void ResetTranslation() {
  TranslationState& s = State();
  std::lock_guard lock(s.mutex);
  s.localeFolder.clear();
  s.languageChosen = false;
  s.language.clear();
  s.catalogueRead = false;
  s.codePage = kCodePageWestern;
  s.texts.clear();
  s.exclusions.clear();
  s.stamp = 0;
  s.helpFile.clear();
  // `registrations` is not set back, so numbers given out before the reset are not used again.
  s.localizables.clear();
}
