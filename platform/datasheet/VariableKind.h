// The kinds of data-sheet variables, read from a variable's kind text (its
// `Type`): what the text selects (number, hexadecimal number, time, text, a
// choice among tree nodes, a fixed choice list, a collected device's
// identifier, a button row, or a read-only row) and the parameters it
// carries. Pure data: the editors and display rules are built on it.
#pragma once

#include <string>
#include <vector>

enum class TVariableKind {
  Integer,     // "IT", optionally "IT:" minimum ":" maximum
  Hex,         // "HX"
  Time,        // "TM": time of day
  Text,        // "CH"
  NodeChoice,  // "C:", "C!" or "C?": a choice among tree nodes
  PickList,    // "P:": a fixed list of label=value pairs
  PhysicalId,  // "U:": a collected device's physical identifier
  Button,      // "F:": a button row that opens a dialog of the plug-in
  ReadOnly,    // any other text: an empty read-only row
};

// Keys an editor accepts (the codes of DigitKeySet() and HexKeySet()).
enum class TAllowedKeys { Any, Digits, HexDigits };

// Bounds of numbers when the kind text gives none.
inline constexpr int kDefaultMinimum = -2147483647;
inline constexpr int kDefaultMaximum = 2147483647;

// The separator of a stored time of day ("hh:mm:ss").
inline constexpr char kTimeSeparator = ':';

struct TPickItem {
  std::string Label;
  std::string Value;
};

struct TVariableKindInfo {
  TVariableKind Kind = TVariableKind::ReadOnly;
  TAllowedKeys AllowedKeys = TAllowedKeys::Any;
  // Integer and Hex: the bounds.
  int Minimum = kDefaultMinimum;
  int Maximum = kDefaultMaximum;
  // NodeChoice: ':', '!' or '?' (the kind text's second character).
  char ChoiceMark = 0;
  // NodeChoice: the scope ("*", ".", "..", "..." or a class identifier), the
  // classes text, and the property asked of each candidate node.
  std::string Scope;
  // NodeChoice and PhysicalId: the ";"-separated classes text as written,
  // and its non-blank entries in order.
  std::string Classes;
  std::vector<std::string> ClassList;
  std::string Property;
  // NodeChoice "C?": the special value and the text shown for it.
  std::string SpecialValue;
  std::string SpecialText;
  // NodeChoice: whether the choice list starts with "None" (value "0"):
  // not for "C!", nor for "C?" whose special value is "0".
  bool OffersNone = false;
  // PickList: the items in order.
  std::vector<TPickItem> Items;
  // Button: the number after "F:" (0 when it is not a number).
  int ButtonNumber = 0;
};

// Reads a kind text. The kind is recognised by its first two characters
// ("IT", "HX", "TM", "CH"), otherwise, when the second character is ":",
// "!" or "?", by its first ("C", "P", "U", "F"); anything else is ReadOnly.
// An integer bound that is missing or not a number takes its default.
TVariableKindInfo ParseVariableKind(const std::string& type);

// A stored time of day as hours ":" minutes: the text before the first time
// separator ("0" put in front when it is shorter than two characters), ":",
// and the text between the first and second separator; "00:00" for an empty value.
std::string TimeValueText(const std::string& value);
