// The gateway's data sheet (description as host name, hardware address, the
// external interface, the audio/video line) and the check of its edited
// values. The password and the internal interface have no rows: the
// connection code reaches them by caption.
#include <charconv>
#include <string>

#include "plugin-interface/DeviceData.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/DllNorvik/NorvikGateway.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/FamilyHelpers.h"

namespace norvik {
namespace {

constexpr std::uint8_t kEditable = 0;

constexpr TSheetRow ByCaption(const char* caption, const char* type, int maxLength) {
  return {caption, type,      nullptr,  TSheetKey::Caption, nullptr, TSheetValue::Caption,
          nullptr, kEditable, maxLength};
}

const TSheetRow kRows[] = {
    {"Description", "CH", nullptr, TSheetKey::Given, kMetaDescription, TSheetValue::Name, kMetaDescription,
     kEditable, 16},
    ByCaption(kMacCaption, "CH", 17),
    ByCaption(kExternalIpCaption, "CH", 16),
    ByCaption(kNewExternalIpCaption, "CH", 16),
    ByCaption(kExternalNetMaskCaption, "CH", 16),
    ByCaption(kExternalGatewayCaption, "CH", 16),
    ByCaption(kExternalPortCaption, "IT:1:65535", 5),
    {kLineCaption, "IT:0:255", nullptr, TSheetKey::Given, kFieldLine1, TSheetValue::Caption, nullptr,
     kEditable, 3},
};

// The checks of the edited sheet, in order; the first failure's message is
// shown with what the row takes.
struct TSheetCheck {
  const char* Caption;
  bool (*Valid)(const std::string& text);
  const char* Message;
  const char* Form;
};

constexpr char kHostForm[] =
    "letters, digits and dashes, beginning with a letter and ending with a letter or a digit, such as "
    "Norvik-1";
constexpr char kAddressForm[] = "four numbers from 0 to 255 joined by \".\", such as 192.168.1.10";
constexpr char kPortForm[] = "a number from 0 to 65535";
constexpr char kMacForm[] = "six pairs of hexadecimal digits joined by \":\", such as 00:0c:29:aa:bb:07";

const TSheetCheck kChecks[] = {
    {"Description", IsValidHostName, "Wrong host name. Only letters, digits and dash allowed", kHostForm},
    {kInternalIpCaption, IsValidIpAddress, "Wrong internal ip address.", kAddressForm},
    {kInternalNetMaskCaption, IsValidIpAddress, "Wrong internal net mask.", kAddressForm},
    {kInternalGatewayCaption, IsValidIpAddress, "Wrong internal gateway ip address.", kAddressForm},
    {kInternalPortCaption, IsValidPort, "Wrong internal port.", kPortForm},
    {kMacCaption, IsValidMacAddress, "Wrong internal mac address.", kMacForm},
    {kExternalIpCaption, IsValidIpAddress, "Wrong external ip address.", kAddressForm},
    {kExternalNetMaskCaption, IsValidIpAddress, "Wrong external netmask.", kAddressForm},
    {kExternalGatewayCaption, IsValidIpAddress, "Wrong external gateway ip address.", kAddressForm},
    {kExternalPortCaption, IsValidPort, "Wrong external port.", kPortForm},
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole text as a number of `base`; -1 when it is not one (or too large).
long ReadNumber(const std::string& text, int base) {
  long value = -1;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  return text.empty() || error != std::errc() || stop != end ? -1 : value;
}

// `count` parts of `base` in 0..255 joined by `separator`, nothing after the
// last (one separator after it is taken as the end); an empty text passes.
bool IsPartedAddress(std::string text, char separator, int count, int base) {
  if (text.empty()) return true;
  for (int part = 0; part < count; ++part) {
    const std::size_t at = text.find(separator);
    const std::string piece = text.substr(0, at);
    text = at == std::string::npos ? std::string() : text.substr(at + 1);
    const long value = ReadNumber(piece, base);
    if (value < 0 || value > 255) return false;
  }
  return text.empty();
}

}  // namespace

bool IsValidHostName(const std::string& text) {
  if (text.empty() || !IsLetter(text.front())) return false;
  if (!IsLetter(text.back()) && !IsDigit(text.back())) return false;
  for (char c : text)
    if (!IsLetter(c) && !IsDigit(c) && c != '-') return false;
  return true;
}

bool IsValidIpAddress(const std::string& text) { return IsPartedAddress(text, '.', 4, 10); }

bool IsValidMacAddress(const std::string& text) { return IsPartedAddress(text, ':', 6, 16); }

bool IsValidPort(const std::string& text) {
  if (text.empty()) return true;
  const long value = ReadNumber(text, 10);
  return value >= 0 && value <= 65535;
}

bool BuildDataSheet(TTreeNode* node) {
  TDeviceData* sheet = ClearedSheetOfRow(node);
  if (!sheet) return false;
  AddSheetRows(*sheet, node, kRows);
  AddDebugRows(*sheet, node, {});
  return true;
}

bool ValidateDataSheet(TTreeNode* node) {
  TDeviceData* sheet = MainInterface()->GetDeviceData(node);
  if (!sheet) return false;
  for (const TSheetCheck& check : kChecks) {
    if (!check.Valid(sheet->GetValueText(TranslateText(check.Caption)))) {
      RefuseSheetValue(*sheet, TranslateText(check.Caption), TranslateText(check.Message),
                       TranslateText(check.Form));
      return false;
    }
  }
  return true;
}

}  // namespace norvik
