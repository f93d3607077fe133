// The program-wide preferences kept in the settings file (section
// "Environment"): tradesman hours, relay and door-open times, the door panel's
// message language, the entry plate's automatic name line, the user-name font,
// the maximum users per block controller and the automatic project save.
// Reading applies each key's default; writing stores every key in a fixed
// order. The preferences dialog shows and edits these values.
#pragma once

#include <array>
#include <functional>
#include <string>

// The seven weekdays' start and stop keys, Monday first: "ServiceMonStart",
// "ServiceMonStop", ..., "ServiceSunStop".
extern const std::array<const char*, 14> kServiceTimeKeys;

// The items of the lists, in index order.
extern const std::array<const char*, 16> kRelayTimeItems;
extern const std::array<const char*, 5> kVelmarLanguageItems;
extern const std::array<const char*, 3> kUserNameFontItems;

// The preferences as the dialog shows them.
struct TPreferences {
  // The fourteen times as stored: four digits, hours then minutes ("0000"
  // when empty). Order of kServiceTimeKeys.
  std::array<std::string, 14> ServiceTimes;
  // "MaxCallsPerBlock" as an integer written back in decimal.
  std::string MaxCallsPerBlock;
  // Selected list indexes; -1 means no item selected (a stored value outside
  // the list).
  std::array<int, 3> RelayTimes{};
  std::string DoorOpenTime;
  int VelmarLanguage = 0;
  bool AutoLine1 = false;
  int UserNameFont = 2;
  // The auto-save box and its minutes edit (empty while the box is unchecked).
  bool AutoSave = false;
  std::string AutoSaveMinutes;
};

// Reads every key, replacing an empty value by its default: the times "0000",
// "MaxCallsPerBlock" "1000", the relay times "1", "DoorOpenTime" "1",
// "VelmarLanguage" "0", "UserNameFont" "2", "AutoSaveProject" "0";
// "VelmarAutoLine1" is true exactly when it is "T". A list index outside its
// list reads as -1. False, with `values` partly filled and `error` (when
// given) naming the key and its value, when a key read as a number is not a
// decimal integer.
bool LoadPreferences(TPreferences& values, std::string* error = nullptr);

// The value stored for "AutoSaveProject": the minutes text when the box is
// checked (even when empty), "0" otherwise.
std::string AutoSaveSetting(const TPreferences& values);

// Checks the values the user typed before they are stored: each time is
// empty (its default then applies) or three or four digits of hours 0 to 23
// and minutes 0 to 59 ("Invalid time", naming the key and the time, for any
// other); "MaxCallsPerBlock", and the auto-save minutes when the box is
// checked and they are not empty, are decimal integers, as they are read back
// ("'<text>' is not a valid integer value", naming the key). False with
// `message` set at the first bad value.
bool CheckPreferences(const TPreferences& values, std::string& message);

// Writes every key in this order: the fourteen times, "MaxCallsPerBlock",
// "Relay1Time", "Relay2Time", "Relay3Time", "DoorOpenTime", "VelmarLanguage",
// "VelmarAutoLine1" ("T" or "F"), "UserNameFont", "AutoSaveProject". Values
// are written as they stand, without checks. False, with `error` (when given)
// naming the file and the reason, at the first key that cannot be written.
bool SavePreferences(const TPreferences& values, std::string* error = nullptr);

// The decimal reading of a stored number: optional blanks around an optional
// sign and digits; false for anything else (empty text included) and for a
// value beyond the 32-bit range.
bool ParseDecimal(const std::string& text, int& value);

// The automatic project save is restarted from "AutoSaveProject" whenever the
// preferences are shown or saved. The connection form installs the restart
// here (it receives the stored value); none is installed by default.
void SetAutoSaveRestart(std::function<void(const std::string& value)> restart);
// Calls the installed restart with the stored "AutoSaveProject".
void RestartAutoSave();
