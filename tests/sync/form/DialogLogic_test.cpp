// The logic of the clock and host dialogs, without windows: the host
// chooser's lines and the address read back, and the clock's texts.
#include <gtest/gtest.h>

#include "corvida/sync/form/ClockText.h"
#include "corvida/sync/form/DatMdlWaitServicePin.h"
#include "corvida/sync/form/HostList.h"

namespace {

TEST(HostList, EntriesBecomeNameThenAddressLines) {
  // The text up to an entry's first space is the address and the rest is the name, inner spaces
  // included. Lines keep the entries' order: Zeta stays ahead of Alpha core.
  EXPECT_EQ(HostLines("10.0.0.2 Zeta|10.0.0.1 Alpha core"),
            (std::vector<std::string>{"Zeta    IP:10.0.0.2", "Alpha core    IP:10.0.0.1"}));
  // An entry without a space has an empty name, yet keeps the four spaces and the "IP:" mark.
  EXPECT_EQ(HostLines("10.0.0.9"), std::vector<std::string>{"    IP:10.0.0.9"});
  // A trailing '|' adds no empty line.
  EXPECT_EQ(HostLines("10.0.0.1 A|"), std::vector<std::string>{"A    IP:10.0.0.1"});
  EXPECT_TRUE(HostLines("").empty());
  EXPECT_EQ(HostAddressOfLine("Alpha core    IP:10.0.0.1"), "10.0.0.1");
  EXPECT_EQ(HostAddressOfLine("no address"), "");
}

TEST(ClockText, DateFollowsTheFormatsOrder) {
  const TDateTime value = EncodeDateTime(2026, 3, 7, 9, 5, 4);
  // Day 7 and month 3 are both valid either way round, so only the text shows a swapped order.
  EXPECT_EQ(FormatClockDate(value, "mm/dd/yyyy"), "03/07/2026");
  EXPECT_EQ(FormatClockDate(value, "dd/mm/yyyy"), "07/03/2026");
  EXPECT_EQ(FormatClockDate(value, "YYYY/MM/DD"), "2026/03/07");
  // An unknown format falls back to month first.
  EXPECT_EQ(FormatClockDate(value, "nonsense"), "03/07/2026");
  EXPECT_EQ(FormatClockTime(value), "09:05:04");
}

TEST(ClockText, TypedDateAndTimeAreReadOrRefused) {
  struct Case {
    const char* date;
    const char* time;
    const char* format;
    bool ok;
    int year, month, day, hour, minute, second;
  };
  // Blanks padding a digit are accepted, unfilled '_' places are not. February 29 passes in 2024,
  // a leap year, and fails in 2026. Refused rows omit the numbers, which the loop never reads for
  // them.
  const Case cases[] = {
      {"03/07/2026", "09:05:04", "mm/dd/yyyy", true, 2026, 3, 7, 9, 5, 4},
      {"07/03/2026", "23:59:59", "dd/mm/yyyy", true, 2026, 3, 7, 23, 59, 59},
      {" 3/ 7/2026", " 9:05:04", "mm/dd/yyyy", true, 2026, 3, 7, 9, 5, 4},
      {"02/29/2024", "00:00:00", "mm/dd/yyyy", true, 2024, 2, 29, 0, 0, 0},
      {"02/29/2026", "00:00:00", "mm/dd/yyyy", false},
      {"13/01/2026", "00:00:00", "mm/dd/yyyy", false},
      {"__/__/____", "00:00:00", "mm/dd/yyyy", false},
      {"01/01/2026", "24:00:00", "mm/dd/yyyy", false},
      {"01/01/2026", "12:60:00", "mm/dd/yyyy", false},
      {"01/01/2026", "12:00:__", "mm/dd/yyyy", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    // A refused parse must leave this marker untouched.
    TDateTime value = -1;
    std::string error;
    EXPECT_EQ(ParseClockDateTime(c.date, c.time, c.format, value, error), c.ok);
    if (!c.ok) {
      EXPECT_EQ(value, -1);
      // The error quotes the typed date even when only the time is wrong, as with 24:00:00.
      EXPECT_NE(error.find(c.date), std::string::npos) << error;
      continue;
    }
    int y, mo, d, h, mi, s;
    DecodeDateTime(value, y, mo, d, h, mi, s);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}),
              (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second}));
  }
}

TEST(DatMdlWaitServicePin, ClearsItsGlobalPointerWhenDestroyed) {
  DatMdlWaitServicePin = new TDatMdlWaitServicePin;
  EXPECT_EQ(DatMdlWaitServicePin->TblTipiDispositivo.TableName(), "TipiDispositivo");
  // Deleting does not null a pointer by itself, so the null checked next must come from the
  // destructor.
  delete DatMdlWaitServicePin;
  EXPECT_EQ(DatMdlWaitServicePin, nullptr);
}

}  // namespace
