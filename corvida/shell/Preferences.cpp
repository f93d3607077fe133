// Reading and writing the preferences of section "Environment".
#include "corvida/shell/Preferences.h"

#include <cctype>
#include <climits>
#include <utility>

#include "platform/Settings.h"
#include "platform/Translation.h"

// The index is shared with TPreferences::ServiceTimes: an even index is a day's start and the next
// its stop, so 4 and 5 are Wednesday's.
const std::array<const char*, 14> kServiceTimeKeys = {
    "ServiceMonStart", "ServiceMonStop",  "ServiceTueStart", "ServiceTueStop",  "ServiceWedStart",
    "ServiceWedStop",  "ServiceThuStart", "ServiceThuStop",  "ServiceFriStart", "ServiceFriStop",
    "ServiceSatStart", "ServiceSatStop",  "ServiceSunStart", "ServiceSunStop"};

// The settings store the index, not the seconds: "1" means "1s" and "5" means "16s". Reordering
// the items would change the meaning of stored values.
const std::array<const char*, 16> kRelayTimeItems = {"Bistabile", "1s",   "2s",    "4s",   "8s",   "16s",
                                                     "30s",       "60s",  "120s",  "180s", "240s", "300s",
                                                     "600s",      "900s", "1800s", "3600s"};
const std::array<const char*, 5> kVelmarLanguageItems = {"All", "Italian", "English", "German", "French"};
const std::array<const char*, 3> kUserNameFontItems = {"US", "Cyrillic", "European"};

namespace {

const char* const kRelayKeys[3] = {"Relay1Time", "Relay2Time", "Relay3Time"};

// Held in a function so that it exists at its first use, whatever the order of static
// initialization. It starts empty.
std::function<void(const std::string&)>& AutoSaveRestart() {
  static std::function<void(const std::string&)> restart;
  return restart;
}

std::string NotANumber(const std::string& text, const char* key) {
  return "'" + text + "' is not a valid integer value (setting \"" + key + "\")";
}

// Reads `key` (default `def`) as a decimal integer.
bool ReadNumber(const char* key, const char* def, int& value, std::string* error) {
  // An empty value has become the default here, so only text that was really stored can fail as a
  // number.
  const std::string text = ReadIniStringDefault(key, def);
  if (ParseDecimal(text, value)) return true;
  if (error) *error = NotANumber(text, key);
  return false;
}

// A list index, or -1 when it lies outside a list of `count` items.
int ListIndex(int value, std::size_t count) {
  // The sign is tested before the cast, which would turn a negative value into a huge one. Of the
  // 16 relay times, 15 is kept and 16 gives -1.
  return value >= 0 && static_cast<std::size_t>(value) < count ? value : -1;
}

// A stored time: three or four digits, hours then minutes, or empty.
bool IsStoredTime(const std::string& value) {
  if (value.empty()) return true;
  if (value.size() < 3 || value.size() > 4) return false;
  for (char c : value)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  // The last two digits are the minutes, so "730" and "0730" both mean 7 and 30. The digit check
  // above keeps std::stoi from throwing.
  const int hours = std::stoi(value.substr(0, value.size() - 2));
  const int minutes = std::stoi(value.substr(value.size() - 2));
  return hours <= 23 && minutes <= 59;
}

// The time as the edit shows it: hours, a colon, minutes.
std::string ShownTime(const std::string& value) {
  // Also used for times that failed the check: "2460" is shown as "24:60", while text too short to
  // split stays as it is.
  if (value.size() < 3) return value;
  return value.substr(0, value.size() - 2) + ":" + value.substr(value.size() - 2);
}

bool Write(const std::string& key, const std::string& value, std::string* error) {
  return WriteIniString(key, value, error);
}

}  // namespace

bool ParseDecimal(const std::string& text, int& value) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // At most one sign is taken; in "+-5" the second one leaves no digit at firstDigit, and the text
  // is refused.
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t firstDigit = i;
  long long result = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
    result = result * 10 + (text[i++] - '0');
    // One more than INT_MAX passes for now, so that "-2147483648" can be read. Stopping here also
    // keeps a long row of digits from overflowing the sum.
    if (result > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (i == firstDigit) return false;
  while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i != n) return false;
  if (negative) result = -result;
  // Refuses 2147483648 without a minus sign, which the loop let through.
  if (result > INT_MAX || result < INT_MIN) return false;
  // Set only on success; after a false return the caller's value is unchanged.
  value = static_cast<int>(result);
  return true;
}

bool LoadPreferences(TPreferences& values, std::string* error) {
  for (std::size_t i = 0; i < kServiceTimeKeys.size(); ++i)
    values.ServiceTimes[i] = ReadIniStringDefault(kServiceTimeKeys[i], "0000");

  int number = 0;
  if (!ReadNumber("MaxCallsPerBlock", "1000", number, error)) return false;
  // Converting back drops blanks, a plus sign and leading zeros: " 0500" becomes "500".
  values.MaxCallsPerBlock = std::to_string(number);

  for (int i = 0; i < 3; ++i) {
    if (!ReadNumber(kRelayKeys[i], "1", number, error)) return false;
    // A number outside the list is no error, unlike text that is not a number; it just leaves
    // nothing selected.
    values.RelayTimes[i] = ListIndex(number, kRelayTimeItems.size());
  }

  values.DoorOpenTime = ReadIniStringDefault("DoorOpenTime", "1");

  if (!ReadNumber("VelmarLanguage", "0", number, error)) return false;
  values.VelmarLanguage = ListIndex(number, kVelmarLanguageItems.size());

  values.AutoLine1 = ReadIniString("VelmarAutoLine1") == "T";

  if (!ReadNumber("UserNameFont", "2", number, error)) return false;
  values.UserNameFont = ListIndex(number, kUserNameFontItems.size());

  if (!ReadNumber("AutoSaveProject", "0", number, error)) return false;
  // Zero and negative numbers both leave the box unchecked.
  values.AutoSave = number > 0;
  // The minutes keep their stored text, so "010" is shown as "010".
  values.AutoSaveMinutes = values.AutoSave ? ReadIniStringDefault("AutoSaveProject", "0") : std::string();
  return true;
}

bool CheckPreferences(const TPreferences& values, std::string& message) {
  for (std::size_t i = 0; i < kServiceTimeKeys.size(); ++i) {
    if (IsStoredTime(values.ServiceTimes[i])) continue;
    message = Translate("Invalid time") + ": '" + ShownTime(values.ServiceTimes[i]) + "' (" +
              kServiceTimeKeys[i] + ")";
    return false;
  }
  int number = 0;
  if (!ParseDecimal(values.MaxCallsPerBlock, number)) {
    message = NotANumber(values.MaxCallsPerBlock, "MaxCallsPerBlock");
    return false;
  }
  // Empty minutes pass because LoadPreferences replaces them with "0", which reads back as an
  // unchecked box.
  if (values.AutoSave && !values.AutoSaveMinutes.empty() && !ParseDecimal(values.AutoSaveMinutes, number)) {
    message = NotANumber(values.AutoSaveMinutes, "AutoSaveProject");
    return false;
  }
  return true;
}

std::string AutoSaveSetting(const TPreferences& values) {
  return values.AutoSave ? values.AutoSaveMinutes : std::string("0");
}

// Stops at the first failure, and the keys written before it keep their new values. An index of -1
// is written as "-1" and reads back as no selection.
bool SavePreferences(const TPreferences& values, std::string* error) {
  for (std::size_t i = 0; i < kServiceTimeKeys.size(); ++i)
    if (!Write(kServiceTimeKeys[i], values.ServiceTimes[i], error)) return false;
  if (!Write("MaxCallsPerBlock", values.MaxCallsPerBlock, error)) return false;
  for (int i = 0; i < 3; ++i)
    if (!Write(kRelayKeys[i], std::to_string(values.RelayTimes[i]), error)) return false;
  if (!Write("DoorOpenTime", values.DoorOpenTime, error)) return false;
  if (!Write("VelmarLanguage", std::to_string(values.VelmarLanguage), error)) return false;
  if (!Write("VelmarAutoLine1", values.AutoLine1 ? "T" : "F", error)) return false;
  if (!Write("UserNameFont", std::to_string(values.UserNameFont), error)) return false;
  return Write("AutoSaveProject", AutoSaveSetting(values), error);
}

// Replaces the restart installed before; an empty function removes it.
void SetAutoSaveRestart(std::function<void(const std::string& value)> restart) {
  AutoSaveRestart() = std::move(restart);
}

void RestartAutoSave() {
  // Calling an empty std::function throws, hence the test. No default is applied here, so the
  // restart can receive an empty text.
  if (AutoSaveRestart()) AutoSaveRestart()(ReadIniString("AutoSaveProject"));
}
