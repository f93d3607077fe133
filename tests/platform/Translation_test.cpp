// Message catalogues, the language table, start-up and switching of the
// language, and the format check of translated texts.
#include "platform/Translation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Catalogue.h"
#include "platform/DebugOutput.h"
#include "platform/FormatCheck.h"
#include "platform/ProgramPaths.h"

namespace fs = std::filesystem;

namespace {

// The fixtures are read in place from the source tree. Tests that need other catalogues write them
// to a scratch folder, so these files stay unchanged.
const fs::path kLocale = fs::path(CORVIDA_TEST_SOURCE_DIR) / "fixtures" / "locale";
const fs::path kFull = kLocale / "full";  // de (.mo little-endian), it (.mo big-endian), fr (.po only)
const fs::path kMenu = kLocale / "menu";  // en_GB and xx

// Binary mode and stream buffer iterators keep every byte, including NULs and line ends. A file
// that cannot be opened gives an empty string, which ParseMo refuses.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// test goes on to load it.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

fs::path CatalogueOf(const fs::path& folder, const std::string& code, const char* ext) {
  return folder / code / "LC_MESSAGES" / (std::string("default.") + ext);
}

// The texts go between the quotes as they are. Callers must escape them for the .po format, as
// with "Language: de\\n", which puts a backslash and an n into the file.
std::string PoEntry(const std::string& id, const std::string& str) {
  return "msgid \"" + id + "\"\nmsgstr \"" + str + "\"\n\n";
}

// Overwrites a little-endian 32-bit word of a .mo image.
void PutWord(std::string& bytes, std::size_t offset, std::uint32_t value) {
  // The lowest byte goes first: 0x00020000 is stored as 00 00 02 00.
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetWord(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  // The cast to unsigned char stops a byte of 0x80 or more from being sign-extended and filling
  // the higher bits with ones. The order is fixed as little-endian, so offsets can be read from
  // the "de" file but not from "it".
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// ---- Catalogue files --------------------------------------------------------

TEST(Catalogue, ReadsMoInBothByteOrders) {
  MessageCatalogue german, italian;
  std::string error;
  ASSERT_TRUE(german.ParseMo(ReadBytes(CatalogueOf(kFull, "de", "mo")), &error)) << error;
  ASSERT_TRUE(italian.ParseMo(ReadBytes(CatalogueOf(kFull, "it", "mo")), &error)) << error;

  // The ASSERT comes first because Find returns a null pointer for an unknown text, and the next
  // line dereferences it.
  ASSERT_NE(german.Find("Hello"), nullptr);
  EXPECT_EQ(*german.Find("Hello"), "Hallo");
  ASSERT_NE(german.Find("Connect the device\nthen press \"OK\""), nullptr);
  // Catalogues hold UTF-8; the change to a code page shows up only in Translate. The literal is
  // split after \x9F and \xBC because a hex escape would also take the following "e" or "c" as a
  // digit.
  EXPECT_EQ(*german.Find("Connect the device\nthen press \"OK\""),
            "Ger\xC3\xA4t anschlie\xC3\x9F"
            "en\ndann \"OK\" dr\xC3\xBC"
            "cken");
  ASSERT_NE(italian.Find("Physical plant"), nullptr);
  EXPECT_EQ(*italian.Find("Physical plant"), "Impianto fisico");

  // What a lookup by English text can never reach: the header, an entry with
  // a context, a plural entry, and texts the catalogue does not hold.
  for (const char* unreachable : {"", "Close", "%d device", "Untranslated", "Physical plant", "Missing"})
    EXPECT_EQ(german.Find(unreachable), nullptr) << unreachable;
}

TEST(Catalogue, MoAndPoReadersAgree) {
  for (const char* code : {"de", "it"}) {
    MessageCatalogue mo, po;
    ASSERT_TRUE(mo.ParseMo(ReadBytes(CatalogueOf(kFull, code, "mo"))));
    std::string error;
    ASSERT_TRUE(po.ParsePo(ReadBytes(CatalogueOf(kFull, code, "po")), &error)) << error;
    EXPECT_EQ(mo.Entries(), po.Entries()) << code;
    // Two empty catalogues would also agree, so the comparison above proves something only if
    // entries were read.
    EXPECT_GT(mo.Size(), 0u);
  }
}

TEST(Catalogue, TruncatedMoIsRefused) {
  for (const char* code : {"de", "it"}) {
    const std::string bytes = ReadBytes(CatalogueOf(kFull, code, "mo"));
    // Each shorter length is tried, from 0 up to one byte less than the file. A cut can fall
    // inside the header, a table or a string, and none of them may leave a partly filled catalogue
    // behind.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      MessageCatalogue catalogue;
      std::string error;
      EXPECT_FALSE(catalogue.ParseMo(std::string_view(bytes).substr(0, length), &error))
          << code << " cut to " << length;
      EXPECT_EQ(catalogue.Size(), 0u);
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(Catalogue, DamagedMoIsRefused) {
  const std::string good = ReadBytes(CatalogueOf(kFull, "de", "mo"));
  // The header words at 12 and 16 give the offsets of the two string tables. Each table entry is a
  // pair of words, first the length and then the offset, which is why the offset of the first
  // string is read 4 bytes further on.
  const std::uint32_t originals = GetWord(good, 12);
  const std::uint32_t translations = GetWord(good, 16);
  const std::uint32_t firstOffset = GetWord(good, originals + 4);
  const std::uint32_t firstLength = GetWord(good, originals);
  struct Damage {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
  };
  // The values aim at the bounds checks. An offset equal to the file size is the first one
  // outside, and 0xFFFFFFF8 plus one 8-byte table entry wraps to 0 in 32 bits, so a check that
  // adds without widening would let it through.
  const Damage damages[] = {
      {"magic", 0, 0x12345678},
      {"revision 2", 4, 0x00020000},
      {"huge count", 8, 0xFFFFFFFF},
      {"originals table outside", 12, static_cast<std::uint32_t>(good.size())},
      {"translations table overflows", 16, 0xFFFFFFF8},
      {"string length", originals, 0xFFFFFFFF},
      {"string offset", originals + 4, static_cast<std::uint32_t>(good.size())},
      {"translation offset", translations + 4, 0xFFFFFFF0},
  };
  for (const Damage& damage : damages) {
    std::string bytes = good;
    PutWord(bytes, damage.offset, damage.value);
    MessageCatalogue catalogue;
    EXPECT_FALSE(catalogue.ParseMo(bytes)) << damage.what;
    EXPECT_EQ(catalogue.Size(), 0u) << damage.what;
  }
  // A string whose terminating NUL is missing.
  std::string bytes = good;
  // The stored length does not count the terminator, so this position is the byte straight after
  // the string.
  bytes[firstOffset + firstLength] = 'x';
  EXPECT_FALSE(MessageCatalogue().ParseMo(bytes));
}

TEST(Catalogue, PoReaderTable) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::map<std::string, std::string>> entries;  // nullopt: refused
  };
  using Entries = std::map<std::string, std::string>;
  // An empty Entries means that the text is valid but yields nothing, as with obsolete entries,
  // while nullopt means that the whole text is refused. In the first case \x41 and \101 are the
  // hexadecimal and the octal form of 65, both "A".
  const Case cases[] = {
      {"continuation lines and escapes", "msgid \"a\\tb\"\n  \"c\"\nmsgstr \"\\x41\\101\\n\\\\\"\n",
       Entries{{"a\tbc", "AA\n\\"}}},
      {"CRLF lines and a byte-order mark", "\xEF\xBB\xBFmsgid \"x\"\r\nmsgstr \"y\"\r\n",
       Entries{{"x", "y"}}},
      {"fuzzy among other flags",
       "#, c-format, fuzzy\nmsgid \"x\"\nmsgstr \"y\"\n\nmsgid \"z\"\nmsgstr \"w\"\n", Entries{{"z", "w"}}},
      {"a flag that only contains fuzzy", "#, no-fuzzy-match\nmsgid \"x\"\nmsgstr \"y\"\n",
       Entries{{"x", "y"}}},
      {"context and plural entries left out",
       "msgctxt \"m\"\nmsgid \"x\"\nmsgstr \"y\"\nmsgid \"p\"\nmsgid_plural \"ps\"\nmsgstr[0] \"q\"\n"
       "msgstr[1] \"qs\"\nmsgid \"k\"\nmsgstr \"l\"\n",
       Entries{{"k", "l"}}},
      {"obsolete entries are comments", "#~ msgid \"x\"\n#~ msgstr \"y\"\n", Entries{}},
      {"first of two equal ids kept", PoEntry("x", "1") + PoEntry("x", "2"), Entries{{"x", "1"}}},
      {"untranslated and header left out", PoEntry("", "Language: de\\n") + PoEntry("x", ""), Entries{}},
      {"missing closing quote", "msgid \"x\nmsgstr \"y\"\n", std::nullopt},
      {"unknown keyword", "msgid \"x\"\nmsgtxt \"y\"\n", std::nullopt},
      {"msgid without msgstr", "msgid \"x\"\n\nmsgid \"z\"\nmsgstr \"w\"\n", std::nullopt},
      {"msgid without msgstr at the end", PoEntry("x", "y") + "msgid \"z\"\n", std::nullopt},
      {"text outside an entry", "\"x\"\n", std::nullopt},
      {"unknown escape", "msgid \"x\"\nmsgstr \"\\q\"\n", std::nullopt},
      {"text after the closing quote", "msgid \"x\" y\nmsgstr \"y\"\n", std::nullopt},
  };
  for (const Case& c : cases) {
    MessageCatalogue catalogue;
    std::string error;
    const bool ok = catalogue.ParsePo(c.text, &error);
    if (!c.entries) {
      EXPECT_FALSE(ok) << c.what;
      // A refusal has to name the line at fault. Just the word is checked, so the rest of the
      // message can change freely.
      EXPECT_NE(error.find("line "), std::string::npos) << c.what << ": " << error;
      EXPECT_EQ(catalogue.Size(), 0u) << c.what;
      // A refused case has no expected entries, so the comparison below must be skipped: it would
      // dereference an empty optional.
      continue;
    }
    ASSERT_TRUE(ok) << c.what << ": " << error;
    EXPECT_EQ(Entries(catalogue.Entries().begin(), catalogue.Entries().end()), *c.entries) << c.what;
  }
}

TEST(Catalogue, FindsCataloguesInTheLocaleFolder) {
  // "de" has both a .mo and a .po file, and the .mo is chosen. "fr" has no .mo, so its .po is
  // used.
  EXPECT_EQ(fs::path(FindCatalogueFile(kFull.string(), "de")), CatalogueOf(kFull, "de", "mo"));
  EXPECT_EQ(fs::path(FindCatalogueFile(kFull.string(), "fr")), CatalogueOf(kFull, "fr", "po"));
  // A code must be a plain folder name. "full/de" would lead to an existing catalogue if it were
  // simply joined to the locale folder, yet it has to be refused.
  for (const char* code : {"es", "", ".", "..", "../full/de", "full/de"})
    EXPECT_EQ(FindCatalogueFile(kLocale.string(), code), "") << code;

  // The codes come sorted, and "de" appears once although two catalogue files stand in its folder.
  EXPECT_EQ(ListCatalogueCodes(kFull.string()), (std::vector<std::string>{"de", "fr", "it"}));
  EXPECT_TRUE(ListCatalogueCodes((kLocale / "absent").string()).empty());
}

// ---- Translation ------------------------------------------------------------

// Each test starts from the state before start-up, with the platform's
// language taken from LANG alone, and a scratch folder for catalogues.
class TranslationTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kLocaleVariables) {
      const char* value = std::getenv(name);
      // The value is copied into a string because the pointer from getenv may become invalid once
      // the environment changes. The optional keeps "not set" apart from "set but empty", so that
      // TearDown can restore either.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    ResetTranslation();
    // The process id and the test name keep test programs that run side by side out of each
    // other's folder. The folder itself is not created here; WriteBytes makes it when a test needs
    // it.
    scratch_ = fs::temp_directory_path() / ("corvida-translation-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch_);
  }
  void TearDown() override {
    ResetTranslation();
    // The sinks set by the tests capture a local vector by reference. That vector is gone when the
    // test body ends, so the sink must not stay installed for the next test.
    SetDebugOutputSink(nullptr);
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
    // With the error code overload a failed removal is ignored and does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  static void SetLocale(const char* variable, const char* value) { setenv(variable, value, 1); }

  // The order is that of precedence, and the platform language test relies on it: it pairs these
  // names by index with its three values.
  static constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  fs::path scratch_;
};

TEST_F(TranslationTest, TranslatesIntoTheLanguageCodePage) {
  SetLocaleFolder(kFull.string());
  UseLanguage("de");
  EXPECT_EQ(GetCurrentLanguage(), "de");
  EXPECT_EQ(Translate("Hello"), "Hallo");
  // The catalogue stores the umlaut as two UTF-8 bytes, C3 BC; the caller receives the single byte
  // FC of code page 1252.
  EXPECT_EQ(Translate(std::string("Illegal hex digit: '%s'")), "Ung\xFCltige Hexziffer: '%s'");
  EXPECT_EQ(Translate("No such entry"), "No such entry");
  EXPECT_EQ(Translate(""), "");
  EXPECT_EQ(Translate(nullptr), "");
  std::string variable = "old";
  TranslateInto(variable, "Hello");
  EXPECT_EQ(variable, "Hallo");
  // A null text empties the variable and does not leave "Hallo" from the call before.
  TranslateInto(variable, nullptr);
  EXPECT_EQ(variable, "");

  struct Case {
    const char* code;
    const char* hello;
  };
  const Case cases[] = {
      {"it", "Ciao"},      // big-endian .mo
      {"fr", "Bonjour"},   // .po only
      {"de_CH", "Hallo"},  // country suffix falls back to the language
      {"es", "Hello"},     // no catalogue
      {"en", "Hello"},
  };
  // The cases run one after another without a reset, so a language without a catalogue must also
  // drop the previous texts: "es" follows "de_CH" and has to give "Hello", not "Hallo".
  for (const Case& c : cases) {
    UseLanguage(c.code);
    EXPECT_EQ(Translate("Hello"), c.hello) << c.code;
  }
}

TEST_F(TranslationTest, RussianTextComesInCodePage1251) {
  SetLocaleFolder(scratch_.string());
  WriteBytes(CatalogueOf(scratch_, "ru", "po"),
             PoEntry("Hello", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"));
  UseLanguage("ru");
  EXPECT_EQ(TranslationCodePage(), 1251);
  // Six Cyrillic letters take twelve bytes in the UTF-8 catalogue and six in code page 1251.
  EXPECT_EQ(Translate("Hello"), "\xCF\xF0\xE8\xE2\xE5\xF2");
  UseLanguage("de");
  // The scratch folder has no "de" catalogue, so the code page follows the chosen language and not
  // the presence of a translation.
  EXPECT_EQ(TranslationCodePage(), 1252);
}

TEST_F(TranslationTest, DamagedCatalogueLeavesEnglishAndSaysWhy) {
  std::vector<std::string> lines;
  // Output has to be on, and the sink in place, before UseLanguage, because the damaged file is
  // read and reported during the calls that follow.
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&](const std::string& line) { lines.push_back(line); });
  const std::string good = ReadBytes(CatalogueOf(kFull, "de", "mo"));
  // Half of a good file keeps a valid start, so the refusal comes from the missing rest and not
  // from an unknown format.
  WriteBytes(CatalogueOf(scratch_, "de", "mo"), good.substr(0, good.size() / 2));
  SetLocaleFolder(scratch_.string());
  UseLanguage("de");
  SetDebugOutputEnabled(false);
  EXPECT_EQ(Translate("Hello"), "Hello");
  bool refused = false;
  for (const std::string& line : lines) refused |= line.find("refused") != std::string::npos;
  EXPECT_TRUE(refused);
}

TEST_F(TranslationTest, MapLanguageTable) {
  struct Case {
    const char* text;
    bool toName;
    const char* expected;
  };
  // With false a language name becomes a code, with true a code becomes a name. One leading "&" is
  // skipped, a second one is not. Names and codes are matched with their case, while a suffix such
  // as "_GB" or "_MX.UTF-8" is ignored. The octal escapes are bytes of code page 1252; they end
  // after three digits, so the "a" after \347 is not swallowed as it would be in a hex escape.
  const Case cases[] = {
      {"English", false, "en"},
      {"&Deutsch", false, "de"},
      {"Italiano", false, "it"},
      {"Fran\347ais", false, "fr"},
      {"Espa\361ol", false, "es"},
      {"english", false, ""},
      {"&&English", false, ""},
      {"Klingon", false, ""},
      {"", false, ""},
      {"en_GB", true, "English"},
      {"it", true, "Italiano"},
      {"&fr", true, "Fran\347ais"},
      {"es_MX.UTF-8", true, "Espa\361ol"},
      {"xx", true, ""},
      {"e", true, ""},
      {"EN", true, ""},
      {"", true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MapLanguage(c.text, c.toName), c.expected) << c.text << " " << c.toName;
}

TEST_F(TranslationTest, LanguageNamesComeFromTheCatalogues) {
  SetLocaleFolder(kMenu.string());  // en_GB and an unknown code
  // The names are appended, so an entry already in the list stays. "xx" has a catalogue but no
  // name in the language table and is left out.
  std::vector<std::string> names{"kept"};
  GetLanguageNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "English"}));

  SetLocaleFolder(kFull.string());
  names.clear();
  GetLanguageNames(names);
  // The order is that of the sorted codes de, fr, it.
  EXPECT_EQ(names, (std::vector<std::string>{"Deutsch", "Fran\347ais", "Italiano"}));

  // Two codes of one language give one name.
  WriteBytes(CatalogueOf(scratch_, "en", "po"), PoEntry("Hello", "Hi"));
  WriteBytes(CatalogueOf(scratch_, "en_GB", "po"), PoEntry("Hello", "Hi"));
  // A language folder without a catalogue file must not offer its name, so "Deutsch" is missing
  // from the result.
  fs::create_directories(scratch_ / "de" / "LC_MESSAGES");  // no catalogue file
  SetLocaleFolder(scratch_.string());
  names.clear();
  GetLanguageNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"English"}));

  SetLocaleFolder((scratch_ / "absent").string());
  names.clear();
  GetLanguageNames(names);
  EXPECT_TRUE(names.empty());
}

TEST_F(TranslationTest, LocaleFolderDefaultsBesideTheProgram) {
  // Comparing as paths ignores doubled separators between the program folder and "locale".
  EXPECT_EQ(fs::path(LocaleFolder()), fs::path(ProgramFolder()) / "locale");
  SetLocaleFolder(kFull.string());
  EXPECT_EQ(LocaleFolder(), kFull.string());
  // An empty folder name brings back the default; it does not stand for the current directory.
  SetLocaleFolder("");
  EXPECT_EQ(fs::path(LocaleFolder()), fs::path(ProgramFolder()) / "locale");
}

TEST_F(TranslationTest, PlatformLanguageFromTheEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  };
  // Language and country are split at "_" and the language is put in lower case, so "DE_de" gives
  // "de". "C", "POSIX" and values that do not start with a usable language code fall back to "en".
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, "de_DE.UTF-8", "de"},
      {nullptr, "it_IT", "de_DE", "it"},
      {"fr_FR", "it_IT", "de_DE", "fr"},
      {"", "", "es_ES", "es"},  // empty values do not count
      {nullptr, nullptr, "C.UTF-8", "en"},
      {nullptr, nullptr, "POSIX", "en"},
      {"C", nullptr, "de_DE", "en"},  // the first value set decides
      {nullptr, nullptr, "DE_de", "de"},
      {nullptr, nullptr, "../x", "en"},
      {nullptr, nullptr, "d", "en"},
  };
  for (const Case& c : cases) {
    const char* values[] = {c.lcAll, c.lcMessages, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        SetLocale(kLocaleVariables[i], values[i]);
      else
        unsetenv(kLocaleVariables[i]);
    }
    EXPECT_EQ(PlatformLanguage(), c.expected) << (c.lang ? c.lang : "-");
    // With no language chosen, the current language follows the environment at each question; an
    // earlier answer does not fix it.
    EXPECT_EQ(GetCurrentLanguage(), c.expected);
  }
}

TEST_F(TranslationTest, StartUpKeepsAPlatformLanguageThatAlreadyFits) {
  SetLocale("LANG", "de_DE.UTF-8");
  SetLocaleFolder(scratch_.string());
  const fs::path catalogue = CatalogueOf(scratch_, "de", "po");
  WriteBytes(catalogue, PoEntry("Hello", "Hallo 1"));
  // Translating already works before InitTranslation: the platform's language is loaded on the
  // way, and the stamp stays 0.
  EXPECT_EQ(Translate("Hello"), "Hallo 1");
  EXPECT_EQ(LanguageStamp(), 0);

  // A switch would read the catalogue again and find the new text.
  WriteBytes(catalogue, PoEntry("Hello", "Hallo 2"));
  for (const char* name : {"Deutsch", "&Deutsch"}) {
    // The name matches the language in use, with or without "&", so the catalogue is not read
    // again and the old text stays. The stamp is 1 after the second call as well, so repeating the
    // start-up does not raise it.
    InitTranslation(name, {});
    EXPECT_EQ(Translate("Hello"), "Hallo 1") << name;
    EXPECT_EQ(LanguageStamp(), 1);
  }
  // An explicit switch reads the file again even though the language stays the same.
  SwitchLanguage("Deutsch");
  EXPECT_EQ(Translate("Hello"), "Hallo 2");
}

TEST_F(TranslationTest, StartUpSwitchesToTheLanguageSetting) {
  SetLocale("LANG", "en_US.UTF-8");
  SetLocaleFolder(kFull.string());
  InitTranslation("&Italiano", {});
  EXPECT_EQ(GetCurrentLanguage(), "it");
  EXPECT_EQ(Translate("Hello"), "Ciao");
  // Start-up counts as one step of the stamp, whether or not it changes the language.
  EXPECT_EQ(LanguageStamp(), 1);

  // An unknown or empty setting leaves the platform's language.
  for (const char* name : {"Klingon", ""}) {
    // The loop needs the state before start-up, or "it" from above would still be the current
    // language. The locale folder is set again after the reset for the same reason.
    ResetTranslation();
    SetLocaleFolder(kFull.string());
    InitTranslation(name, {});
    EXPECT_EQ(GetCurrentLanguage(), "en") << name;
    EXPECT_EQ(Translate("Hello"), "Hello") << name;
    EXPECT_EQ(LanguageStamp(), 1);
  }
}

TEST_F(TranslationTest, ExclusionsAreKeptForTheWindowLayer) {
  // An empty property excludes the whole class, so "TQuickRep" also covers its "Caption". An entry
  // with a property excludes that property alone: "TAction" itself is not excluded. Names match
  // without regard to case but in full, so "TQuickRepX" is not covered.
  const TranslationExclusion table[] = {
      {"TQuickRep", ""}, {"TAction", "Category"}, {"TControl", "HelpKeyword"}, {"TControl", "ImeName"}};
  InitTranslation("", table);
  struct Case {
    const char* className;
    const char* property;
    bool excluded;
  };
  const Case cases[] = {
      {"TQuickRep", "", true},       {"TQuickRep", "Caption", true}, {"tquickrep", "", true},
      {"TAction", "Category", true}, {"taction", "CATEGORY", true},  {"TAction", "Caption", false},
      {"TAction", "", false},        {"TControl", "ImeName", true},  {"TControl", "HelpKeyword", true},
      {"TControl", "Hint", false},   {"TForm", "Category", false},   {"TQuickRepX", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsTranslationExcluded(c.className, c.property), c.excluded) << c.className << "." << c.property;

  // Each start-up replaces the table, so an empty one removes the earlier exclusions.
  InitTranslation("", {});
  EXPECT_FALSE(IsTranslationExcluded("TQuickRep"));
}

// A localizable object that notes each retranslation in a shared log, and
// may run an extra step while it is retranslated.
class Recorder : public Localizable {
 public:
  // The log is held by reference and must outlive the recorder.
  Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void Localize() override {
    // Text and stamp are read inside the call. An entry such as "b:Ciao:2" therefore shows that
    // the new language and the raised stamp were both in place before the object was told.
    log_.push_back(name_ + ":" + Translate("Hello") + ":" + std::to_string(LanguageStamp()));
    if (onLocalize) onLocalize();
  }
  std::function<void()> onLocalize;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

TEST_F(TranslationTest, SwitchRetranslatesRegisteredObjectsInOrder) {
  SetLocale("LANG", "en_US");
  SetLocaleFolder(kFull.string());
  InitTranslation("", {});
  std::vector<std::string> log;
  Recorder a("a", log), b("b", log);
  auto c = std::make_unique<Recorder>("c", log);
  auto d = std::make_unique<Recorder>("d", log);
  auto e = std::make_unique<Recorder>("e", log);
  // The objects register as b, a, c, d, unlike the order of their construction, so the log shows
  // which of the two orders counts. The casts give the list a single element type.
  for (Localizable* object : {static_cast<Localizable*>(&b), static_cast<Localizable*>(&a),
                              static_cast<Localizable*>(c.get()), static_cast<Localizable*>(d.get())})
    RegisterLocalizable(object);
  RegisterLocalizable(&a);  // twice: still called once
  UnregisterLocalizable(d.get());

  // While it is retranslated, "a" destroys "c" and registers "e": neither is
  // called in this switch.
  a.onLocalize = [&] {
    c.reset();
    RegisterLocalizable(e.get());
  };
  SwitchLanguage("Italiano");
  // Start-up left the stamp at 1, so the first switch makes it 2. "d" is missing because it was
  // unregistered, and "c" because it was destroyed before its turn.
  EXPECT_EQ(log, (std::vector<std::string>{"b:Ciao:2", "a:Ciao:2"}));
  EXPECT_EQ(LanguageStamp(), 2);

  // The extra step is removed so that the next switch shows the registry as it was left: "e" now
  // takes its turn, after "a".
  a.onLocalize = nullptr;
  log.clear();
  SwitchLanguage("&Deutsch");
  EXPECT_EQ(log, (std::vector<std::string>{"b:Hallo:3", "a:Hallo:3", "e:Hallo:3"}));

  // A destroyed object leaves the registry by itself.
  e.reset();
  log.clear();
  SwitchLanguage("Fran\347ais");
  EXPECT_EQ(log, (std::vector<std::string>{"b:Bonjour:4", "a:Bonjour:4"}));
}

TEST_F(TranslationTest, HelpFileNeverHasAFolder) {
  // Before SetHelpFile is called the name is empty. After the call it is the same for each
  // language tried, an unknown one included.
  EXPECT_EQ(HelpFile(), "");
  for (const char* name : {"Deutsch", "&Italiano", "", "Klingon"}) {
    SetHelpFile(name);
    EXPECT_EQ(HelpFile(), "HelpPrj.Hlp") << name;
  }
}

TEST_F(TranslationTest, FormatTranslationNeedsTheSameConversions) {
  SetLocaleFolder(kFull.string());
  UseLanguage("de");
  std::vector<std::string> lines;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(TranslateFormat("Illegal hex digit: '%s'"), "Ung\xFCltige Hexziffer: '%s'");
  // The width differs between "%3d" and "%d", but both take one int, so the translation is
  // accepted and nothing is logged.
  EXPECT_EQ(TranslateFormat("Progress %3d%%"), "Fortschritt %d%%");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(TranslateFormat("%d of %s"), "%d of %s");  // the translation swaps the arguments
  // The rejected translation is reported with a single line, and the caller gets the English text,
  // whose conversions fit the arguments.
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(TranslateFormat("Not there %s"), "Not there %s");
  SetDebugOutputEnabled(false);
}

TEST(FormatCheck, SameConversionsTable) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Two formats match if they take the same arguments in the same order. Flags, fixed widths and
  // precisions do not count, and "%%" takes no argument. A "*" does count, since it reads an extra
  // int, and so do length modifiers and positions such as "1$". A lone "%" at the end also counts,
  // so "50%" and "50" differ.
  const Case cases[] = {
      {"", "", true},
      {"no format", "kein Format", true},
      {"%d items",
       "%5d St\xFC"
       "ck",
       true},
      {"%-10s|%.2f", "%10s|%8.3f", true},
      {"%+05d", "% d", true},
      {"100%%", "100 %%", true},
      {"%s", "%d", false},
      {"%d %s", "%s %d", false},
      {"%d", "%d %d", false},
      {"%d", "", false},
      {"%%d", "%d", false},
      {"%ld", "%d", false},
      {"%lld", "%ld", false},
      {"%*d", "%d", false},
      {"%.*s", "%.5s", false},
      {"%*.*f", "%*.*f", true},
      {"%1$s %2$d", "%2$d %1$s", false},
      {"%1$s", "%s", false},
      {"%s", "%s %n", false},
      {"%x", "%X", false},
      {"50%", "50", false},
      {"%d%", "%d", false},
      {"%y", "%d", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameConversions(c.a, c.b), c.same) << c.a << " | " << c.b;

  // Each conversion is reduced to what decides its argument: "%-5s" leaves "s" and "%*.3lf" leaves
  // "*lf". "%%" adds no entry, and the unfinished "%" at the end becomes "?".
  EXPECT_EQ(FormatConversions("%-5s %*.3lf %% %2$x %"), (std::vector<std::string>{"s", "*lf", "2$x", "?"}));
}

}  // namespace
