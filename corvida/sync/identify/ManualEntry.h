// Manual identifier entry without a window: the device types offered for
// typing an identifier (those with a family), the identifier mask of each
// type, and the mask itself as the masked identifier edit uses it. The
// dialog only gathers the values; the data collect checks and stores them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class TMainInterfaceImpl;

// The type preselected when the caller names none.
inline constexpr char kDefaultEntryType[] = "Brovo";
// The mask of a 12-digit Neuron identifier.
inline constexpr char kNeuronIdMask[] = "aaaaaaaaaaaa;0;_";

// One item of the type box.
struct TEntryType {
  std::string ProgramId;
  std::string Text;   // the program identifier fitted to 8, a blank, the description
  int IdLength = 12;  // 12 for kind "P", 8 for any other kind
  std::string Model;  // TipDspModello, blanks trimmed
};

// The types that have a family (TipDspFamiglia not empty), in table order.
// A database failure is passed on as EDatabaseError.
std::vector<TEntryType> ReadEntryTypes(TMainInterfaceImpl& host);
// The index of the type `programId` among `types` (trailing blanks ignored);
// 0 when none is, or there are none.
int EntryTypeIndex(const std::vector<TEntryType>& types, const std::string& programId);
// The identifier mask of `type`: kNeuronIdMask for 12 characters; for 8 the
// model's characters fixed at the front (each as "\" and the character) and
// letters or digits up to 8 positions, the fixed characters part of the text
// ("...;1;_"). A model of 8 characters or more leaves no free position.
std::string EntryIdentifierMask(const TEntryType& type);
// Where the caret goes when the identifier box is entered: the first free
// position of `type`'s mask.
std::size_t EntryCaretPosition(const TEntryType& type);
// True when `id` is a whole identifier of `length` characters, each a digit
// or a letter A to F (either case): what a manual entry must give before it
// is checked against the plant.
bool IsCompleteIdentifier(const std::string& id, std::size_t length);

// An identifier mask apart from its window. A mask text is the picture, then
// ";" and "1" when the fixed characters belong to the text ("0" when not),
// then ";" and the character shown on an empty position. In the picture "a"
// is a position that takes a letter or a digit, "\" makes the next character
// fixed, and any other character is fixed as well.
class TIdentifierMask {
 public:
  explicit TIdentifierMask(const std::string& mask);

  std::size_t Length() const { return slots_.size(); }
  // The first position that takes input (Length() when none does).
  std::size_t FirstInput() const;
  // Whether no free position holds a character.
  bool Empty() const;
  // Every position, empty ones as the blank character.
  std::string EditText() const;
  // The value: the characters typed (letters upper-cased), with the fixed
  // characters when the mask keeps them; empty positions give nothing.
  std::string Text() const;
  // Puts `value` into the mask: fixed characters of the value that match the
  // mask's are passed over (when the mask keeps them), the other characters
  // fill the free positions in order; a character a position does not take
  // leaves it empty.
  void SetText(const std::string& value);

  // Types `c` at `cursor`; true, with the cursor after it, when it was
  // taken. In a run of fixed characters (a model's prefix) a character equal
  // to the fixed one is taken as it, so a prefix typed whole stays what it
  // is; at the start of the run any other character goes to the first free
  // position after it; inside the run, after part of the prefix, it is
  // refused. A free position takes a letter or a digit. Past the last
  // position nothing is taken. A refusal changes nothing and, with `why`,
  // says which character was not taken and why.
  bool TypeChar(char c, std::size_t& cursor, std::string* why = nullptr);
  // Puts pasted `text` over the selection [from, to) as if typed there, and
  // from the start of the prefix when the selection starts at or before the
  // first free position (so a whole identifier with its prefix is taken as
  // it stands). The rest of the selection is emptied. All or nothing: when a
  // character is refused nothing changes, false, and `why` says which and
  // why. True with `cursor` after the last character pasted.
  bool Paste(const std::string& text, std::size_t from, std::size_t to, std::size_t& cursor,
             std::string* why = nullptr);
  // Backspace: empties the nearest free position before `cursor`; false at
  // the start.
  bool Backspace(std::size_t& cursor);
  // Empties the free positions in [from, to).
  void ClearRange(std::size_t from, std::size_t to);

 private:
  struct Slot {
    bool input;
    char literal;
    char value;  // 0 when empty
  };
  // The fixed characters of the run that holds `pos`.
  std::string FixedRunAt(std::size_t pos) const;
  std::vector<Slot> slots_;
  bool keepLiterals_ = true;
  char blank_ = '_';
};
