// Reading the kind texts of data-sheet variables.
#include "platform/datasheet/VariableKind.h"

#include "platform/TextFunctions.h"

namespace {

// The text before the first `separator`, and `rest` := the text after it
// ("" when there is none).
std::string TakeField(std::string& rest, char separator) {
  std::size_t at = rest.find(separator);
  // Without a separator `at` is npos and substr takes the whole text, so the last field needs no
  // special case.
  std::string field = rest.substr(0, at);
  rest = at == std::string::npos ? std::string() : rest.substr(at + 1);
  return field;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

std::vector<std::string> NonBlankClasses(const std::string& classes) {
  std::vector<std::string> list;
  std::string rest = classes;
  while (!rest.empty()) {
    std::string entry = TakeField(rest, ';');
    // Blank entries are dropped but the others are not trimmed: "A; ;B;" gives "A" and "B", while
    // " B" would keep its blank.
    if (!IsBlank(entry)) list.push_back(entry);
  }
  return list;
}

void ParseBounds(const std::string& type, TVariableKindInfo& info) {
  // Bounds are read only after a colon in third place; "IT" alone keeps the defaults. "IT:0:255"
  // gives 0 and 255.
  if (type.size() < 3 || type[2] != ':') return;
  std::string rest = type.substr(3);
  std::string minimum = TakeField(rest, ':');
  std::string maximum = TakeField(rest, ':');
  int value = 0;
  if (TryStrToInt(minimum, value)) info.Minimum = value;
  if (TryStrToInt(maximum, value)) info.Maximum = value;
}

void ParseNodeChoice(const std::string& type, TVariableKindInfo& info) {
  // The caller has checked that the text has at least two characters.
  info.ChoiceMark = type[1];
  std::string rest = type.substr(2);
  info.Scope = TakeField(rest, ',');
  info.Classes = TakeField(rest, ',');
  info.ClassList = NonBlankClasses(info.Classes);
  // "C?*,A;B,Name,7,Other" gives scope "*", classes "A;B", property "Name", special value "7" and
  // special text "Other". The last field is not split, so it may contain commas; without the "?"
  // that is the property.
  if (info.ChoiceMark == '?') {
    info.Property = TakeField(rest, ',');
    info.SpecialValue = TakeField(rest, ',');
    info.SpecialText = rest;  // the last field: the rest of the text
  } else {
    info.Property = rest;
  }
  info.OffersNone = info.ChoiceMark == ':' || (info.ChoiceMark == '?' && info.SpecialValue != "0");
}

void ParsePickList(const std::string& type, TVariableKindInfo& info) {
  std::string rest = type.substr(2);
  while (!rest.empty()) {
    std::string item = TakeField(rest, ',');
    TPickItem pick;
    // TakeField leaves in `item` what follows the first "=", which is the value. "Low=0,High=1"
    // gives two items; an item without "=" has an empty value.
    pick.Label = TakeField(item, '=');
    pick.Value = item;
    info.Items.push_back(pick);
  }
}

}  // namespace

TVariableKindInfo ParseVariableKind(const std::string& type) {
  TVariableKindInfo info;
  std::string head = type.substr(0, 2);
  // The two-letter kinds are tried before the marks. `info` starts as ReadOnly with all keys
  // allowed, so a branch sets only what differs.
  if (head == "IT") {
    info.Kind = TVariableKind::Integer;
    info.AllowedKeys = TAllowedKeys::Digits;
    ParseBounds(type, info);
  } else if (head == "HX") {
    info.Kind = TVariableKind::Hex;
    info.AllowedKeys = TAllowedKeys::HexDigits;
  } else if (head == "TM") {
    info.Kind = TVariableKind::Time;
    info.AllowedKeys = TAllowedKeys::Digits;
  } else if (head == "CH") {
    info.Kind = TVariableKind::Text;
  } else if (type.size() >= 2 && (type[1] == ':' || type[1] == '!' || type[1] == '?')) {
    switch (type[0]) {
      case 'C':
        info.Kind = TVariableKind::NodeChoice;
        ParseNodeChoice(type, info);
        break;
      case 'P':
        info.Kind = TVariableKind::PickList;
        ParsePickList(type, info);
        break;
      case 'U':
        info.Kind = TVariableKind::PhysicalId;
        info.AllowedKeys = TAllowedKeys::HexDigits;
        info.Classes = type.substr(2);
        info.ClassList = NonBlankClasses(info.Classes);
        break;
      case 'F':
        info.Kind = TVariableKind::Button;
        info.ButtonNumber = StrToIntDef(type.substr(2), 0);
        break;
      default:
        break;
    }
  }
  return info;
}

std::string TimeValueText(const std::string& value) {
  if (value.empty()) return "00:00";
  std::string rest = value;
  std::string hours = TakeField(rest, kTimeSeparator);
  std::string minutes = TakeField(rest, kTimeSeparator);
  // "7:30:00" becomes "07:30"; the minutes are copied unpadded and the seconds dropped.
  if (hours.size() < 2) hours = "0" + hours;
  return hours + ":" + minutes;
}
