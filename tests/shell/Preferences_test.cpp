// The preferences' settings: defaults of an empty settings file, the form
// each value is stored in, the automatic save's rules and values that cannot
// be read.
#include "corvida/shell/Preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/Settings.h"

namespace {

// Checks how preference values travel between the TPreferences fields, the settings file and the
// automatic save's callback. The tests share one settings file, which is deleted before each of
// them, so every test starts from the defaults and writes just the keys it needs. Some tests save
// a structure and read the raw strings, others write raw strings and load them, which pins down
// both directions separately. Checking values before saving and parsing integers are tested on
// their own, with tables of accepted and refused input.
class PreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove(GetIniFileName());
    // The callback holds a pointer to this fixture, so it must not outlive the test.
    SetAutoSaveRestart([this](const std::string& value) { restarts.push_back(value); });
  }
  // An empty function replaces the callback before the fixture, and the vector it appends to, is
  // destroyed.
  void TearDown() override { SetAutoSaveRestart({}); }
  std::vector<std::string> restarts;
};

TEST_F(PreferencesTest, EmptySettingsGiveTheDefaults) {
  TPreferences values;
  // Both fields start with values other than the defaults, so the test shows that loading
  // overwrites them instead of leaving them alone.
  values.AutoSave = true;
  values.AutoSaveMinutes = "x";
  ASSERT_TRUE(LoadPreferences(values));
  for (const std::string& time : values.ServiceTimes) EXPECT_EQ(time, "0000");
  EXPECT_EQ(values.MaxCallsPerBlock, "1000");
  EXPECT_EQ(values.RelayTimes, (std::array<int, 3>{1, 1, 1}));
  EXPECT_EQ(values.DoorOpenTime, "1");
  EXPECT_EQ(values.VelmarLanguage, 0);
  EXPECT_FALSE(values.AutoLine1);
  EXPECT_EQ(values.UserNameFont, 2);
  EXPECT_FALSE(values.AutoSave);
  EXPECT_EQ(values.AutoSaveMinutes, "");
}

TEST_F(PreferencesTest, SaveWritesEveryKeyInItsStoredForm) {
  TPreferences values;
  // Loading first fills the fields the test does not set, which is why ServiceMonStop is expected
  // as "0000" below.
  ASSERT_TRUE(LoadPreferences(values));
  values.ServiceTimes[0] = "0830";
  // Times are stored in pairs of start and stop from Monday on: index 13 is 6 * 2 + 1, Sunday's
  // stop, and index 4 is Wednesday's start. The three digits are written without padding.
  values.ServiceTimes[13] = "830";
  values.MaxCallsPerBlock = "abc";  // written as typed
  values.RelayTimes = {0, 15, -1};
  values.DoorOpenTime = "";
  values.VelmarLanguage = 4;
  values.AutoLine1 = true;
  values.UserNameFont = 1;
  values.AutoSave = true;
  values.AutoSaveMinutes = "15";
  ASSERT_TRUE(SavePreferences(values));

  const std::map<std::string, std::string> expected = {
      {"ServiceMonStart", "0830"}, {"ServiceMonStop", "0000"}, {"ServiceSunStop", "830"},
      {"MaxCallsPerBlock", "abc"}, {"Relay1Time", "0"},        {"Relay2Time", "15"},
      {"Relay3Time", "-1"},        {"DoorOpenTime", ""},       {"VelmarLanguage", "4"},
      {"VelmarAutoLine1", "T"},    {"UserNameFont", "1"},      {"AutoSaveProject", "15"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(ReadIniString(key), value) << key;

  values.AutoLine1 = false;
  values.AutoSave = false;  // unchecking writes "0" whatever the edit holds
  ASSERT_TRUE(SavePreferences(values));
  EXPECT_EQ(ReadIniString("VelmarAutoLine1"), "F");
  EXPECT_EQ(ReadIniString("AutoSaveProject"), "0");
}

TEST_F(PreferencesTest, StoredValuesReadBackAsTheDialogShowsThem) {
  // This value passes through a number, so spaces and the leading zero are lost and it loads as
  // "250". The automatic save's minutes keep their text, and "007" comes back unchanged.
  ASSERT_TRUE(WriteIniString("MaxCallsPerBlock", "  0250"));
  ASSERT_TRUE(WriteIniString("Relay1Time", "16"));  // outside the list
  ASSERT_TRUE(WriteIniString("Relay2Time", "-3"));
  ASSERT_TRUE(WriteIniString("VelmarLanguage", "3"));
  ASSERT_TRUE(WriteIniString("UserNameFont", "0"));
  ASSERT_TRUE(WriteIniString("VelmarAutoLine1", "t"));  // only "T" checks the box
  ASSERT_TRUE(WriteIniString("AutoSaveProject", "007"));
  ASSERT_TRUE(WriteIniString("ServiceWedStart", "1715"));
  TPreferences values;
  ASSERT_TRUE(LoadPreferences(values));
  EXPECT_EQ(values.MaxCallsPerBlock, "250");
  // Both 16 and -3 load as -1, the value for no choice in the list; the third relay has no stored
  // value and gets the default 1.
  EXPECT_EQ(values.RelayTimes, (std::array<int, 3>{-1, -1, 1}));
  EXPECT_EQ(values.VelmarLanguage, 3);
  EXPECT_EQ(values.UserNameFont, 0);
  EXPECT_FALSE(values.AutoLine1);
  EXPECT_TRUE(values.AutoSave);
  EXPECT_EQ(values.AutoSaveMinutes, "007");
  EXPECT_EQ(values.ServiceTimes[4], "1715");
}

TEST_F(PreferencesTest, EmptyMinutesWithTheBoxCheckedTurnsAutoSaveOff) {
  TPreferences values;
  ASSERT_TRUE(LoadPreferences(values));
  values.AutoSave = true;
  values.AutoSaveMinutes = "";
  ASSERT_TRUE(SavePreferences(values));
  // The empty text is stored as it is, not as "0", and it must still load as switched off.
  EXPECT_EQ(ReadIniString("AutoSaveProject"), "");
  ASSERT_TRUE(LoadPreferences(values));
  EXPECT_FALSE(values.AutoSave);
  EXPECT_EQ(values.AutoSaveMinutes, "");
}

TEST_F(PreferencesTest, UnreadableNumberIsNamedAndStopsTheLoad) {
  for (const char* key :
       {"MaxCallsPerBlock", "Relay3Time", "VelmarLanguage", "UserNameFont", "AutoSaveProject"}) {
    // Removing the file leaves one bad key per round; otherwise the key spoiled in an earlier
    // round could be the one named in the error.
    std::filesystem::remove(GetIniFileName());
    ASSERT_TRUE(WriteIniString(key, "12x"));
    TPreferences values;
    std::string error;
    EXPECT_FALSE(LoadPreferences(values, &error)) << key;
    EXPECT_NE(error.find(key), std::string::npos) << error;
    EXPECT_NE(error.find("12x"), std::string::npos) << error;
  }
}

TEST_F(PreferencesTest, BadValuesAreNamedBeforeAnythingIsStored) {
  TPreferences good;
  ASSERT_TRUE(LoadPreferences(good));
  // Times need not have four digits to pass: "930" and an empty text are accepted beside "2359".
  good.ServiceTimes[1] = "930";
  good.ServiceTimes[2] = "";
  good.ServiceTimes[3] = "2359";
  good.AutoSave = true;
  good.AutoSaveMinutes = "";
  std::string message;
  EXPECT_TRUE(CheckPreferences(good, message)) << message;

  struct Case {
    int time;  // the index of the time to spoil, -1 for none
    const char* value;
    const char* maxCalls;
    const char* minutes;
    // The message shows a time with a colon after its second character, so "9000" appears as
    // '90:00' and "1   " as '1 :  ', while the two characters of "24" get none.
    const char* message;
  } cases[] = {
      {0, "9000", "1000", "", "Invalid time: '90:00' (ServiceMonStart)"},
      {13, "1260", "1000", "", "Invalid time: '12:60' (ServiceSunStop)"},
      {4, "1   ", "1000", "", "Invalid time: '1 :  ' (ServiceWedStart)"},
      {5, "24", "1000", "", "Invalid time: '24' (ServiceWedStop)"},
      {-1, "", "abc", "", "'abc' is not a valid integer value (setting \"MaxCallsPerBlock\")"},
      {-1, "", "1000", "5x", "'5x' is not a valid integer value (setting \"AutoSaveProject\")"},
  };
  for (const Case& c : cases) {
    // Each case starts from a copy of the accepted values, so the one value it spoils must be what
    // the message names.
    TPreferences values = good;
    if (c.time >= 0) values.ServiceTimes[static_cast<std::size_t>(c.time)] = c.value;
    values.MaxCallsPerBlock = c.maxCalls;
    values.AutoSaveMinutes = c.minutes;
    message.clear();
    EXPECT_FALSE(CheckPreferences(values, message)) << c.message;
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(PreferencesTest, AutoSaveRestartReceivesTheStoredValue) {
  // Nothing is stored yet, so the callback gets "". The second call gets "20", which shows that
  // the setting is read at each call and not remembered.
  RestartAutoSave();
  ASSERT_TRUE(WriteIniString("AutoSaveProject", "20"));
  RestartAutoSave();
  EXPECT_EQ(restarts, (std::vector<std::string>{"", "20"}));
}

TEST(ParseDecimal, ReadsOnlyWholeDecimalIntegers) {
  // Spaces around the number, a plus sign and leading zeros are accepted, and "0010" is decimal
  // 10, not octal 8. The lowest int is written as a subtraction because 2147483648 by itself does
  // not fit an int.
  const std::pair<const char*, int> good[] = {{"0", 0},
                                              {"1000", 1000},
                                              {" 42 ", 42},
                                              {"-7", -7},
                                              {"+7", 7},
                                              {"0010", 10},
                                              {"2147483647", 2147483647},
                                              {"-2147483648", -2147483647 - 1}};
  for (const auto& [text, number] : good) {
    int value = -99;
    EXPECT_TRUE(ParseDecimal(text, value)) << text;
    EXPECT_EQ(value, number) << text;
  }
  for (const char* text :
       {"", " ", "1x", "x1", "1 2", "0x10", "2147483648", "99999999999999999999", "-", "1.5"}) {
    // No accepted text yields -99, so finding it afterwards proves that a refused text leaves the
    // output untouched. That includes "2147483648", one past the highest int, and "1x", where
    // parsing could stop after a valid digit.
    int value = -99;
    EXPECT_FALSE(ParseDecimal(text, value)) << text;
    EXPECT_EQ(value, -99) << text;
  }
}

}  // namespace
