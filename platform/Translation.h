// Translation of the program's texts. Every text the program shows is written
// in English and passes through Translate, which looks it up in the message
// catalogue (domain "default") of the current language. This unit also holds
// the language table, the language chosen at start-up and switched while the
// program runs, the language stamp and the registry of objects that are
// retranslated at a switch. GUI thread, except Translate and TranslateFormat,
// which any thread may call.
#pragma once

#include <span>
#include <string>
#include <vector>

// ---- Lookup ---------------------------------------------------------------

// The current language's translation of `english`, in the Windows code page of
// that language (TranslationCodePage); `english` itself when the catalogue has
// no entry for it. A null pointer counts as the empty text; the empty text is
// never translated.
std::string Translate(const std::string& english);
std::string Translate(const char* english);

// Assigns Translate(english) to `variable`; a null text counts as empty.
void TranslateInto(std::string& variable, const char* english);
void TranslateInto(std::string& variable, const std::string& english);

// Translate for a text used as a printf-style format: the translation only
// when it carries the same conversions in the same order as `english`
// (SameConversions); otherwise `english` itself, and a debug line says so.
std::string TranslateFormat(const std::string& english);

// The Windows code page of the texts Translate returns: 1251 for Russian,
// 1252 for every other language (the five of the language table among them).
int TranslationCodePage();

// ---- Languages ------------------------------------------------------------

// The language table: code and display name (Windows code page 1252), in
// order: "it" Italiano, "en" English, "de" Deutsch, "fr" Fran\xE7ais,
// "es" Espa\xF1ol. A leading "&" of `text` is dropped first. With `toName`
// true: the display name of the first row whose code `text` begins with (so
// "en_GB" gives "English"). With `toName` false: the code of the first row
// whose display name equals `text`. Empty when no row fits.
std::string MapLanguage(const std::string& text, bool toName);

// Appends to `names` the display names of the languages that have a catalogue
// in the locale folder, in the order of their codes; codes that MapLanguage
// cannot name are skipped, and a name is appended once even when several codes
// give it ("en" and "en_GB").
void GetLanguageNames(std::vector<std::string>& names);

// The language code in force: the one last chosen with UseLanguage, else the
// platform's language (PlatformLanguage).
std::string GetCurrentLanguage();

// The platform's own language: the first two letters, in lower case, of the
// first non-empty of LC_ALL, LC_MESSAGES and LANG; "en" when none is set, for
// the "C" and "POSIX" locales and when the value does not begin with two
// letters.
std::string PlatformLanguage();

// Makes `code` the current language and reads its catalogue again from the
// locale folder: <folder>/<code>/LC_MESSAGES/default.mo, or default.po there
// when there is no .mo; a code with a country suffix ("de_CH") falls back to
// its language's folder ("de"). The empty code chooses the platform's
// language. Without a catalogue, or with a damaged one (refused with a debug
// line), every text stays in English.
void UseLanguage(const std::string& code);

// The folder that holds one sub-folder per language code. By default "locale"
// beside the program; SetLocaleFolder("") restores that. Setting it drops the
// catalogue read so far; the next lookup reads the current language's
// catalogue from the new folder.
void SetLocaleFolder(const std::string& path);
std::string LocaleFolder();

// ---- Start-up and switching -----------------------------------------------

// One row of the exclusion table: a class whose objects are never translated
// (empty `property`), or one property of a class that is never translated.
struct TranslationExclusion {
  std::string className;
  std::string property;
};

// Start-up set-up, before the first window exists: keeps `exclusions` (in
// place of any held before) for the window layer to query; then switches to
// the language of display name `languageName` (the setting "Language"; a
// leading "&" is ignored) unless the platform's language already begins with
// its code. An empty or unknown name leaves the platform's language. Sets
// LanguageStamp to 1.
void InitTranslation(const std::string& languageName, std::span<const TranslationExclusion> exclusions);

// True when objects of class `className` are never translated, or, with a
// non-empty `property`, when that property of the class is never translated
// (the whole class being excluded counts too). Names compare without regard to
// letter case, as the class library's names do. The caller asks for each class
// of an object's ancestry when exclusions are inherited.
bool IsTranslationExcluded(const std::string& className, const std::string& property = {});

// The language stamp: 0 until InitTranslation has run, then 1, and one more at
// every SwitchLanguage. A form compares it with the stamp at which it was last
// translated.
int LanguageStamp();

// An object that translates its own texts again when the language changes
// (the form base derives from it). Registered objects are told in the order in
// which they were registered; an object leaves the registry when it is
// destroyed.
class Localizable {
 public:
  virtual ~Localizable();
  // Brings the object's texts into the current language.
  virtual void Localize() = 0;
};

// Adds `object` to the registry (not owned; a second registration is
// ignored), or removes it. Removing an object that is not registered does
// nothing.
void RegisterLocalizable(Localizable* object);
void UnregisterLocalizable(Localizable* object);

// Switches the language while the program runs: UseLanguage(the code of
// display name `languageName`; a leading "&" is ignored, an unknown name gives
// the platform's language), raises LanguageStamp by one, then calls Localize
// on every registered object in registration order. An object registered
// during the walk is not called; one unregistered during it is not called
// after that.
void SwitchLanguage(const std::string& languageName);

// Sets the help file name: always "HelpPrj.Hlp", without a folder, whatever
// the language; the argument is not used. There is no help system here: the
// name is only kept (HelpFile).
void SetHelpFile(const std::string& languageName);
std::string HelpFile();

// Returns translation to its state before start-up: no language chosen, no
// catalogue read, the default locale folder, no exclusions, no registered
// objects, stamp 0, no help file. For tests.
void ResetTranslation();
