// The edit mask of a masked edit, apart from its window: which characters each
// position takes, what the user sees (literals in place, "_" or the mask's
// blank character on empty positions) and the value the program reads and
// writes. The masked time edit of the preferences is built on it.
//
// A mask text has up to three fields separated by ";": the picture, whether
// literals are part of the value ("0" no, "1" yes; "1" when the field is
// missing) and the blank character ("_" when missing). Picture characters:
// "0" a required digit, "9" an optional digit (a digit or a blank), "!" (not a
// position) makes a value shorter than the mask fill the mask from the right
// and drops leading blanks from the value, "\" takes the next character as a
// literal; every other character is a literal shown in place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class TEditMask {
 public:
  // Parses `mask`; an empty picture gives a mask of no positions.
  explicit TEditMask(const std::string& mask);

  // The number of positions shown (literals included).
  std::size_t Length() const { return slots_.size(); }
  // Whether position `pos` takes input (false for literals and beyond the end).
  bool IsInput(std::size_t pos) const;
  // Whether character `c` may stand at position `pos`: a digit at a digit
  // position, a blank at an optional one.
  bool Accepts(std::size_t pos, char c) const;

  // What the user sees: every position, empty ones as the blank character.
  std::string EditText() const;
  // The value: the input positions (and, when the mask keeps them, the
  // literals), empty positions as blanks; with "!" leading blanks are dropped,
  // otherwise trailing blanks.
  std::string Text() const;
  // Puts `value` into the mask. Characters of the value that are literals of
  // the mask (other than digits and blanks) are skipped; the remaining characters
  // fill the input positions in order, from the right with "!" when the value
  // is shorter than the mask, else from the left. Characters beyond the mask
  // are dropped; a character a position does not take leaves it empty.
  void SetText(const std::string& value);
  // Empties every input position.
  void Clear();

  // Types `c` at `cursor`: literals at the cursor are stepped over; when the
  // position takes the character it is placed there, `cursor` moves past it
  // and past any literals that follow, and the result is true. Otherwise
  // nothing changes and the result is false (a rejected key).
  bool TypeChar(char c, std::size_t& cursor);
  // Empties the input positions in [from, to).
  void ClearRange(std::size_t from, std::size_t to);
  // Backspace at `cursor`: empties the nearest input position before it and
  // moves the cursor there. False at the start.
  bool Backspace(std::size_t& cursor);

  // True when every required position holds a character.
  bool IsComplete() const;

 private:
  enum class Kind { Literal, Required, Optional };
  struct Slot {
    Kind kind;
    char literal;  // the literal shown, for Literal
    char value;    // the character typed, or 0 when empty
  };
  std::vector<Slot> slots_;
  bool saveLiterals_ = true;
  bool rightAligned_ = false;
  char blank_ = '_';
};
