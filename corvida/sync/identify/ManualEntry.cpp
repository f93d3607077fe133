// Manual identifier entry without a window; see ManualEntry.h.
#include "corvida/sync/identify/ManualEntry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/sync/identify/IdentifyText.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"

namespace {

// Reads the device types offered for manual entry, derives an identifier mask from a type, and
// lets text be typed, pasted and erased against that mask. The mask string is parsed once into
// slots, fixed or input; the editing methods then work on slot positions and move the caller's
// cursor by reference. An input slot holds 0 while it is empty. A refused character or paste
// leaves slots and cursor as they were and fills the optional reason.
constexpr char kEntryTypesSql[] =
    "SELECT DspProgramId, TipDspDescrizione, TipDspModello, TipDspTipoId FROM TipiDispositivo "
    "WHERE TipDspFamiglia <> '' ORDER BY rowid";
constexpr int kShortIdLength = 8;
constexpr int kNeuronIdLength = 12;
constexpr char kNeuronIdKind[] = "P";
constexpr char kLetterOrDigit = 'a';
constexpr char kFixedNext = '\\';

constexpr char kNotThePrefix[] =
    "The S/N or Id code of this device kind begins with \"%s\": \"%s\" was not taken.";
constexpr char kNoRoomLeft[] = "The S/N or Id code has %s characters: \"%s\" was not taken.";
constexpr char kNotLetterOrDigit[] =
    "The S/N or Id code takes letters and digits only: \"%s\" was not taken.";
constexpr char kPasteRefused[] = "The pasted text was not taken.";

// The translation of `english`, a format of "%s" conversions only, filled
// with `values`.
template <typename... Values>
std::string Formatted(const char* english, const Values&... values) {
  char text[512];
  // The format needs one "%s" for each value, and a message longer than 511 characters is cut.
  std::snprintf(text, sizeof text, TranslateFormat(english).c_str(), values.c_str()...);
  return text;
}

// ASCII letters and digits only, whatever the locale says of the others.
bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The cast matters because std::toupper is undefined for negative values other than EOF.
char UpperLetter(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

std::vector<TEntryType> ReadEntryTypes(TMainInterfaceImpl& host) {
  TQuery query(kEntryTypesSql, host.GetDatabaseName());
  query.SetSessionName(host.GetSessionName());
  query.Open();
  std::vector<TEntryType> types;
  for (query.First(); !query.Eof(); query.Next()) {
    TEntryType type;
    type.ProgramId = TrimTrailingBlanks(query.FieldByName("DspProgramId").AsString());
    type.Text =
        FitToWidth(type.ProgramId, kShortIdLength) + " " + query.FieldByName("TipDspDescrizione").AsString();
    // Only the exact text "P" selects 12 characters; another value, or an empty field, selects 8.
    type.IdLength =
        query.FieldByName("TipDspTipoId").AsString() == kNeuronIdKind ? kNeuronIdLength : kShortIdLength;
    type.Model = TrimBlanks(query.FieldByName("TipDspModello").AsString());
    types.push_back(std::move(type));
  }
  return types;
}

int EntryTypeIndex(const std::vector<TEntryType>& types, const std::string& programId) {
  const std::string wanted = TrimTrailingBlanks(programId);
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (types[i].ProgramId == wanted) return static_cast<int>(i);
  }
  // An unknown type gives 0, the first entry, and so does an empty list; check that the list has
  // entries before using the result as an index.
  return 0;
}

std::string EntryIdentifierMask(const TEntryType& type) {
  if (type.IdLength != kShortIdLength) return kNeuronIdMask;
  std::string picture;
  // Each model character is escaped, so that an "a" in the model stays fixed instead of becoming
  // an input slot. Model "7F" gives "\7\Faaaaaa;1;_": two fixed and six input slots.
  for (char c : type.Model.substr(0, kShortIdLength)) {
    picture += kFixedNext;
    picture += c;
  }
  const std::size_t fixed = std::min<std::size_t>(type.Model.size(), kShortIdLength);
  picture.append(kShortIdLength - fixed, kLetterOrDigit);
  return picture + ";1;_";
}

std::size_t EntryCaretPosition(const TEntryType& type) {
  return TIdentifierMask(EntryIdentifierMask(type)).FirstInput();
}

// ---- The mask ---------------------------------------------------------------------------

TIdentifierMask::TIdentifierMask(const std::string& mask) {
  const std::size_t firstSeparator = mask.find(';');
  const std::string picture = mask.substr(0, firstSeparator);
  if (firstSeparator != std::string::npos) {
    const std::string rest = mask.substr(firstSeparator + 1);
    const std::size_t second = rest.find(';');
    // The field after the first semicolon decides whether Text() includes the fixed characters
    // ("0" leaves them out); the one after the second gives the character shown for an empty slot.
    keepLiterals_ = rest.substr(0, second) != "0";
    if (second != std::string::npos && second + 1 < rest.size()) blank_ = rest[second + 1];
  }
  for (std::size_t i = 0; i < picture.size(); ++i) {
    // The escaped character is consumed together with its backslash; a lone backslash at the end
    // becomes a fixed character itself.
    if (picture[i] == kFixedNext && i + 1 < picture.size()) {
      slots_.push_back({false, picture[++i], 0});
    } else {
      slots_.push_back({picture[i] == kLetterOrDigit, picture[i], 0});
    }
  }
}

std::size_t TIdentifierMask::FirstInput() const {
  std::size_t pos = 0;
  while (pos < slots_.size() && !slots_[pos].input) ++pos;
  return pos;
}

bool TIdentifierMask::Empty() const {
  return std::none_of(slots_.begin(), slots_.end(),
                      [](const Slot& slot) { return slot.input && slot.value; });
}

std::string TIdentifierMask::EditText() const {
  std::string text;
  // One character per slot keeps text positions equal to cursor positions. For model "7F" with "1"
  // typed this gives "7F1_____", while Text() skips the empty slots and gives "7F1".
  for (const Slot& slot : slots_) text += !slot.input ? slot.literal : (slot.value ? slot.value : blank_);
  return text;
}

std::string TIdentifierMask::Text() const {
  std::string text;
  for (const Slot& slot : slots_) {
    if (!slot.input && keepLiterals_) text += slot.literal;
    if (slot.input && slot.value) text += slot.value;
  }
  return text;
}

void TIdentifierMask::SetText(const std::string& value) {
  std::size_t i = 0;
  for (Slot& slot : slots_) {
    if (!slot.input) {
      // A fixed character is consumed only when the value has it, so for model "7F" both
      // "7F12AB34" and "12AB34" fill the input slots with "12AB34".
      if (keepLiterals_ && i < value.size() && UpperLetter(value[i]) == UpperLetter(slot.literal)) ++i;
      continue;
    }
    slot.value = 0;
    if (i < value.size()) {
      // Other characters use up their slot but leave it empty, so in "7F1_3" the "3" stays in the
      // fifth slot.
      if (IsLetterOrDigit(value[i])) slot.value = UpperLetter(value[i]);
      ++i;
    }
  }
}

bool IsCompleteIdentifier(const std::string& id, std::size_t length) {
  // Stricter than the mask, which takes any ASCII letter: "7F12ZZ34" can be typed but is not
  // complete.
  return id.size() == length && std::all_of(id.begin(), id.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

bool TIdentifierMask::TypeChar(char c, std::size_t& cursor, std::string* why) {
  const std::string typed(1, c);
  std::size_t pos = cursor;
  // A fixed character typed as it stands is taken as itself; after part of
  // a prefix nothing else is (the identifier would no longer be the one
  // typed); at the start of a prefix other characters begin the free part.
  if (pos < slots_.size() && !slots_[pos].input) {
    if (UpperLetter(c) == UpperLetter(slots_[pos].literal)) {
      cursor = pos + 1;
      return true;
    }
    if (pos > 0 && !slots_[pos - 1].input) {
      // With prefix "7F", typing "1" at position 0 jumps to slot 2, but at position 1 it is
      // refused.
      if (why) *why = Formatted(kNotThePrefix, FixedRunAt(pos), typed);
      return false;
    }
    while (pos < slots_.size() && !slots_[pos].input) ++pos;
  }
  if (pos >= slots_.size()) {
    if (why) *why = Formatted(kNoRoomLeft, std::to_string(slots_.size()), typed);
    return false;
  }
  if (!IsLetterOrDigit(c)) {
    if (why) *why = Formatted(kNotLetterOrDigit, typed);
    return false;
  }
  slots_[pos].value = UpperLetter(c);
  // The cursor skips fixed slots that follow; after the last input slot it equals the slot count,
  // and the next character is refused for lack of room.
  ++pos;
  while (pos < slots_.size() && !slots_[pos].input) ++pos;
  cursor = pos;
  return true;
}

bool TIdentifierMask::Paste(const std::string& text, std::size_t from, std::size_t to, std::size_t& cursor,
                            std::string* why) {
  // Characters go into a copy, so a refusal halfway through the text leaves this mask untouched.
  TIdentifierMask pasted = *this;
  // Starting at 0 lets the pasted text come with or without the prefix.
  std::size_t at = from <= FirstInput() ? 0 : from;
  for (char c : TrimBlanks(text)) {
    std::string reason;
    if (!pasted.TypeChar(c, at, &reason)) {
      if (why) *why = Translate(kPasteRefused) + "\n" + reason;
      return false;
    }
  }
  // Clears what is left of the selection, `to` excluded: pasting "AB" over 2 to 6 behind "7F"
  // fills slots 2 and 3 and empties 4 and 5.
  if (at < to) pasted.ClearRange(at, to);
  *this = std::move(pasted);
  cursor = at;
  return true;
}

std::string TIdentifierMask::FixedRunAt(std::size_t pos) const {
  std::size_t first = pos;
  while (first > 0 && !slots_[first - 1].input) --first;
  std::string run;
  for (std::size_t i = first; i < slots_.size() && !slots_[i].input; ++i) run += slots_[i].literal;
  return run;
}

bool TIdentifierMask::Backspace(std::size_t& cursor) {
  std::size_t pos = std::min(cursor, slots_.size());
  while (pos > 0) {
    --pos;
    // Fixed slots are stepped over, and later characters do not move left. With only fixed slots
    // before the cursor the result is false and the cursor stays.
    if (slots_[pos].input) {
      slots_[pos].value = 0;
      cursor = pos;
      return true;
    }
  }
  return false;
}

void TIdentifierMask::ClearRange(std::size_t from, std::size_t to) {
  for (std::size_t pos = from; pos < to && pos < slots_.size(); ++pos) slots_[pos].value = 0;
}
