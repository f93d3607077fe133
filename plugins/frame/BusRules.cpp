// The rules of the families' bus messages (BusRules.h).
#include "plugins/frame/BusRules.h"

#include <initializer_list>

#include "platform/DebugOutput.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/UserDevices.h"

namespace {

// The checked translation of `english`, whose conversions are "%s" only,
// with each "%s" replaced by the next of `values` ("%%" stays one "%").
std::string FormatTexts(const char* english, std::initializer_list<std::string> values) {
  const std::string format = TranslateFormatText(english);
  std::string text;
  // Placeholders left over after the last value vanish from the text, and surplus values are
  // ignored. The loop runs over the format alone, so a device name that itself contains "%s" is
  // inserted as it stands.
  auto next = values.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A "%" that ends the format, or that stands before another letter, is copied like ordinary
    // text.
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == '%')) {
      if (format[i + 1] == '%')
        text += '%';
      else if (next != values.end())
        text += *next++;
      // Steps over the second character of the pair. Otherwise "%%s" would give "%" and then read
      // "%s" as a placeholder, taking a value meant for a later one.
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

// A field's name as the installer reads it (the names of the plant's tables
// are not texts of the program): a column of a device's table
// ("TolmaBlocks.CfgBlockFirst") as it stands, an English name translated.
std::string FieldNamed(const std::string& field) {
  const bool column = field.rfind("Cfg", 0) == 0 || field.find(".Cfg") != std::string::npos;
  return column ? field : TranslateText(field);
}

// Unlike Report, this is for a device that did get its message but answers with something else.
// With no host attached the text goes to the debug output.
void ReportDifference(const std::string& text) {
  if (TMainInterface* main = MainInterface())
    main->ReportMismatch(text);
  else
    DebugOutput(text.c_str());
}

void Report(const std::string& text) {
  if (TMainInterface* main = MainInterface())
    main->ReportRefusal(text);
  else
    DebugOutput(text.c_str());
}

}  // namespace

bool IsBusIdentifier(const std::string& id) {
  return (id.size() == kZqIdDigits || id.size() == kNeuronIdDigits) && IsHexText(id);
}

bool IsNeuronIdentifier(const std::string& id) { return id.size() == kNeuronIdDigits && IsHexText(id); }

bool CheckIdentifierOfType(const std::string& classId, const std::string& id) {
  TMainInterface* main = MainInterface();
  // The form is checked before the host is asked. With no host the type cannot be confirmed, so
  // the identifier is refused, and the refusal lands in the debug output.
  if (main && IsBusIdentifier(id) && main->IdentifierFitsType(id, classId)) return true;
  ReportIdentifierRefusal(DeviceNamed(id), id);
  return false;
}

bool EncodeField(long long value, int digits, TWire kind, std::string& out) {
  // Eight digits are 32 bits, so the shift below and `largest` + 1 stay well inside a long long.
  if (digits < 1 || digits > 8) return false;
  // For 4 digits this is 2^16 - 1 = 65535.
  const long long largest = (1LL << (4 * digits)) - 1;
  bool fits = true;
  switch (kind) {
    case TWire::LowBits:
      break;
    case TWire::Count:
      fits = value >= 0 && value <= largest;
      break;
    case TWire::Address:
      fits = value >= -1 && value <= largest;
      break;
    case TWire::Signed:
      // With 2 digits this takes -128 to 255: a byte may be given as a signed number or as its
      // unsigned bit pattern.
      fits = value >= -(largest + 1) / 2 && value <= largest;
      break;
  }
  if (!fits) return false;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digits), '0');
  // The conversion wraps modulo 2^64, so -1 becomes all ones and the right shifts bring in zeros.
  auto bits = static_cast<unsigned long long>(value);
  // Filled from the last digit backwards: 300 in 4 digits gives C, 2, 1, 0, hence "012C". Higher
  // bits are dropped, so 0x1FF as LowBits in 2 digits goes out as "FF".
  for (int i = digits - 1; i >= 0; --i, bits >>= 4) text[static_cast<std::size_t>(i)] = kDigits[bits & 0xF];
  out = text;
  return true;
}

// The inverse of TWire::Address for the released address: -1 goes out as FFFF, which comes back as
// the word 65535.
int StoredAddress(int word) { return word == 0xFFFF ? -1 : word; }

TBusMessage::TBusMessage(int code, const std::string& target, std::size_t idDigits) : target_(target) {
  const bool fits = idDigits == 0 ? IsBusIdentifier(target) : target.size() == idDigits && IsHexText(target);
  std::string codeDigits;
  // The code must fit one byte, 0 to 255. A code outside that range is reported like a bad target,
  // with the identifier as the refused value.
  if (!fits || !EncodeField(code, 2, TWire::Count, codeDigits)) {
    refused_ = true;
    // `field_` stays empty here, which is how Text() later tells a refused target from a refused
    // field.
    value_ = target;
    return;
  }
  text_ = codeDigits + target;
}

TBusMessage& TBusMessage::Add(const char* field, long long value, int digits, TWire kind) {
  // The first refusal wins: later fields are ignored, so callers can chain calls without checking
  // and the report names the first culprit.
  if (refused_) return *this;
  std::string encoded;
  if (EncodeField(value, digits, kind, encoded)) {
    // Taken before the digits are appended, so the text's size is the place where this field
    // begins: 10 for the first field after a 2-digit code and an 8-digit identifier.
    fields_.push_back({field ? field : "", value, text_.size(), encoded.size()});
    text_ += encoded;
    return *this;
  }
  return Refuse(field, value);
}

TBusMessage& TBusMessage::Refuse(const char* field, long long value) {
  if (refused_) return *this;
  refused_ = true;
  // A nameless field becomes "?", because an empty `field_` would make Text() report the target's
  // identifier instead.
  field_ = field && *field ? field : "?";
  value_ = std::to_string(value);
  return *this;
}

std::string TBusMessage::Text() {
  if (!refused_) return text_;
  if (!reported_) {
    reported_ = true;
    if (field_.empty())
      ReportIdentifierRefusal(DeviceNamed(target_), value_);
    else
      ReportValueRefusal(DeviceNamed(target_), field_, value_);
  }
  return {};
}

std::string DeviceNamed(const std::string& id) {
  TTreeNode* node = LiveNodeHolding(id);
  return node ? node->Text() + " (" + id + ")" : id;
}

void ReportValueRefusal(const std::string& device, const std::string& field, const std::string& value) {
  Report(FormatTexts("Nothing sent to %s: %s %s is out of range", {device, FieldNamed(field), value}));
}

void ReportIdentifierRefusal(const std::string& device, const std::string& id) {
  Report(FormatTexts("Nothing sent to %s: the S/N or Id code %s does not fit its device type", {device, id}));
}

void ReportUnreadable(const std::string& device) {
  Report(FormatTexts("Nothing read from %s: a device of its kind cannot be read", {device}));
}

namespace {

// `field` is translated already.
bool SameAsSent(const std::string& target, const std::string& field, const std::string& sent,
                const std::string& held) {
  // An exact text comparison, in which "0a" and "0A" differ; both sides must be written in the
  // same form.
  if (sent == held) return true;
  ReportDifference(
      FormatTexts("%s: %s read back as \"%s\", \"%s\" was sent", {DeviceNamed(target), field, held, sent}));
  return false;
}

// `message` is translated already.
bool MessageSameAsSent(const std::string& message, const TBusMessage& sent, const TBusMessage& held) {
  // A refused message does not count as held even when the texts agree, since its text stops
  // before the refused field.
  if (!sent.Refused() && !held.Refused() && sent.Built() == held.Built()) return true;
  const std::string& target = sent.Target();
  const auto& a = sent.Fields();
  const auto& b = held.Fields();
  // Fields are compared as they go out: a released address sent as -1 and
  // read back as 65535 is the same FFFF.
  const auto digits = [](const TBusMessage& m, const TBusMessage::TField& f) {
    return m.Built().substr(f.Begin, f.Digits);
  };
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (digits(sent, a[i]) == digits(held, b[i])) continue;
    // A field without a name can only be shown by its digits, under the message's own name.
    if (a[i].Name.empty())
      SameAsSent(target, message, digits(sent, a[i]), digits(held, b[i]));
    else
      SameAsSent(target, message + " " + FieldNamed(a[i].Name), std::to_string(a[i].Value),
                 std::to_string(b[i].Value));
    return false;
  }
  // The fields both messages have agree at this point, so a remaining difference lies elsewhere,
  // such as in the number of fields, and the whole texts are compared.
  SameAsSent(target, message, sent.Built(), held.Built());
  return false;
}

}  // namespace

bool HeldAsSent(const std::string& target, const std::string& field, const std::string& sent,
                const std::string& held) {
  return SameAsSent(target, FieldNamed(field), sent, held);
}

bool HeldAsSent(const std::string& target, const std::string& field, int number, const std::string& sent,
                const std::string& held) {
  return SameAsSent(target, FieldNamed(field) + " " + std::to_string(number), sent, held);
}

bool NodeAddressHeldAsSent(const std::string& target, int subnet, int node, int heldSubnet, int heldNode) {
  return HeldAsSent(target, "subnet", std::to_string(subnet), std::to_string(heldSubnet)) &&
         HeldAsSent(target, "node", std::to_string(node), std::to_string(heldNode));
}

bool MessageHeldAsSent(const char* what, const TBusMessage& sent, const TBusMessage& held) {
  return MessageSameAsSent(TranslateText(what), sent, held);
}

bool MessageHeldAsSent(const char* what, int number, const TBusMessage& sent, const TBusMessage& held) {
  return MessageSameAsSent(TranslateText(what) + " " + std::to_string(number), sent, held);
}
