// The data sheet's value checks and the pure rules of its choice lists.
#include "platform/datasheet/ValueChecks.h"

#include <cstdint>
#include <cstdio>

#include "platform/TextFunctions.h"
#include "platform/Translation.h"

namespace {

// `format` with each "%s" replaced by the next of `arguments`.
std::string FillIn(const std::string& format, const std::vector<std::string>& arguments) {
  std::string result;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      // A "%s" beyond the last argument becomes nothing. Inserted text is not scanned again, so a
      // "%s" typed by the user stays as it is.
      if (next < arguments.size()) result += arguments[next++];
      ++i;
    } else {
      result += format[i];
    }
  }
  return result;
}

std::string RangeMessage(const std::string& minimum, const std::string& maximum) {
  return FillIn(TranslateFormat("Value out of range. Expected '%s' to '%s'"), {minimum, maximum});
}

// An int as 32-bit upper-case hexadecimal of at least four digits.
std::string HexBound(int value) {
  // Eight digits and the terminator fit easily. 255 gives "00FF"; a negative bound shows its two's
  // complement, so -1 gives "FFFFFFFF".
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<std::uint32_t>(value));
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

TCellCheck CheckInteger(const TVariableKindInfo& kind, const std::string& text) {
  TCellCheck check;
  // The untouched result has Store false and no message: the variable keeps its value and nothing
  // is shown.
  if (text.empty()) return check;
  int number = 0;
  if (!TryStrToInt(text, number)) {
    check.Message = "'" + text + "' is not a valid integer value";
    return check;
  }
  // Both bounds are themselves allowed. The typed text is what gets stored below, not the number
  // formatted anew.
  if (number < kind.Minimum || number > kind.Maximum) {
    check.Message = RangeMessage(std::to_string(kind.Minimum), std::to_string(kind.Maximum));
    return check;
  }
  check.Store = true;
  check.Value = text;
  return check;
}

TCellCheck CheckHex(const TVariableKindInfo& kind, const std::string& text) {
  TCellCheck check;
  if (text.empty()) return check;
  // Past 2^36 the value is out of any int range; stop growing there.
  constexpr std::int64_t kCeiling = std::int64_t(1) << 36;
  std::int64_t number = 0;
  for (char c : text) {
    int digit = HexDigit(c);
    if (digit < 0) {
      check.Message = FillIn(TranslateFormat("Illegal hex digit: '%s'"), {std::string(1, c)});
      return check;
    }
    // Below 2^36 one more digit stays under 2^40, so the 64-bit number cannot overflow. Once the
    // ceiling is reached the loop still runs on, to find an illegal digit later in the text.
    // Leading zeros add nothing: "0000000000FF" is 255.
    if (number < kCeiling) number = number * 16 + digit;
  }
  // The number is compared as 64-bit, so "FFFFFFFF" is 4294967295 and above any int maximum, not
  // -1.
  if (number < kind.Minimum || number > kind.Maximum) {
    check.Message = RangeMessage(HexBound(kind.Minimum), HexBound(kind.Maximum));
    return check;
  }
  check.Store = true;
  check.Value = text;
  return check;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

TCellCheck CheckTime(const std::string& text) {
  TCellCheck check;
  if (text.empty()) return check;
  // Hours of one or two digits, a colon, two digits of minutes.
  const std::size_t colon = text.find(':');
  // The colon test comes first and the length test second, so the indexing after them stays inside
  // the text, also when find returned npos. "9:30" has its colon at 1 and length 4 and fits;
  // "12:5" is one character short.
  const bool shaped = (colon == 1 || colon == 2) && text.size() == colon + 3 && IsDigit(text[0]) &&
                      IsDigit(text[colon - 1]) && IsDigit(text[colon + 1]) && IsDigit(text[colon + 2]);
  // std::stoi throws on text without a number; it runs only on a text whose digits were just
  // checked.
  const int hours = shaped ? std::stoi(text.substr(0, colon)) : 0;
  const int minutes = shaped ? std::stoi(text.substr(colon + 1)) : 0;
  if (!shaped || hours > 23 || minutes > 59) {
    check.Message = Translate("Invalid time");
    return check;
  }
  // "9:30" is stored as "09:30:00", with the seconds fixed at zero.
  const std::string hh = (colon == 1 ? "0" : "") + text.substr(0, colon);
  check.Store = true;
  check.Value = hh + kTimeSeparator + text.substr(colon + 1) + kTimeSeparator + "00";
  return check;
}

}  // namespace

bool IsUserNameRow(const std::string& name) {
  // The captions are translated on each call and compared exactly, so `name` must carry the
  // caption in the language now in use.
  return name == Translate("User name E.P. display row 1") || name == Translate("User name E.P. row 2") ||
         name == Translate("User name E.P. row 3") || name == Translate("User name E.P. row 4");
}

TRowEditor RowEditorFor(const TVariableKindInfo& kind, const std::string& name) {
  switch (kind.Kind) {
    case TVariableKind::Integer:
    case TVariableKind::Hex:
    case TVariableKind::Time:
      return TRowEditor::Cell;
    case TVariableKind::Text:
      return IsUserNameRow(name) ? TRowEditor::Line : TRowEditor::Cell;
    case TVariableKind::NodeChoice:
    case TVariableKind::PickList:
    case TVariableKind::PhysicalId:
      return TRowEditor::Choice;
    case TVariableKind::Button:
    case TVariableKind::ReadOnly:
      break;
  }
  return TRowEditor::None;
}

TCellCheck CheckCellText(const TVariableKindInfo& kind, const std::string& text) {
  switch (kind.Kind) {
    case TVariableKind::Integer:
      return CheckInteger(kind, text);
    case TVariableKind::Hex:
      return CheckHex(kind, text);
    case TVariableKind::Time:
      return CheckTime(text);
    // Unlike the other cell kinds, an empty text is stored here, which lets the user clear the
    // value.
    case TVariableKind::Text: {
      TCellCheck check;
      check.Store = true;
      check.Value = text;
      return check;
    }
    default:
      break;
  }
  return {};
}

std::vector<TChoiceItem> NodeChoiceFixedItems(const TVariableKindInfo& kind) {
  std::vector<TChoiceItem> items;
  // A "C?" kind whose special value is "0" has OffersNone false, so the two fixed entries do not
  // both carry "0".
  if (kind.OffersNone) items.push_back({Translate("None"), "0"});
  if (kind.ChoiceMark == '?') items.push_back({kind.SpecialText, kind.SpecialValue});
  return items;
}

std::vector<TChoiceItem> PickListItems(const TVariableKindInfo& kind) {
  std::vector<TChoiceItem> items;
  for (const TPickItem& pick : kind.Items) items.push_back({pick.Label, pick.Value});
  return items;
}

int FindChoiceItem(const std::vector<TChoiceItem>& items, const std::string& value) {
  // Among items with equal values the first wins, so the order of the list decides which one is
  // selected.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (SameText(items[i].Value, value)) return static_cast<int>(i);
  return -1;
}

std::string CollectedDeviceText(const std::string& id, const std::string& description) {
  return id + "  " + description;
}

std::string CollectedDeviceDescription(const std::string& itemText) {
  // Only the first pair of blanks separates: "12AB  Door  left" gives "Door  left". An identifier
  // that itself held two blanks in a row would be cut there.
  std::size_t at = itemText.find("  ");
  return at == std::string::npos ? std::string() : itemText.substr(at + 2);
}

TCollectedDevicesQuery CollectedDevicesQuery(const std::vector<std::string>& classList) {
  TCollectedDevicesQuery query;
  // The "1=0" gives the OR terms something to follow and keeps the brackets valid without them; a
  // list with no usable class then matches no device.
  query.Sql =
      " SELECT  DspNeuronId, DspDescrizione, DspProgramId, DspCodice FROM  Dispositivi  WHERE  "
      "ImpCodice=:Plant  AND DspStato=:Collected  AND ( 1=0 ";
  for (const std::string& entry : classList) {
    if (entry.find_first_not_of(" \t") == std::string::npos) continue;
    // The number is the size of Classes before the push, so parameter and entry stay paired
    // although blanks are skipped: "A", " ", "B" gives :Class0 for "A" and :Class1 for "B".
    query.Sql += "  OR DspProgramId=:Class" + std::to_string(query.Classes.size());
    query.Classes.push_back(entry);
  }
  query.Sql += "  ) ORDER BY DspNeuronId";
  return query;
}
