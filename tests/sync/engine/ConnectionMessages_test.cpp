// The connection-message and explicit-request builders: their layouts, the
// values they refuse (sending nothing), and the pacing of the carrier on
// virtual time.
#include "corvida/sync/engine/ConnectionMessages.h"

#include <gtest/gtest.h>

#include <functional>

#include "ScriptedLink.h"
#include "corvida/sync/engine/ProgrammingEngine.h"

namespace {

using namespace engine;
using Millis = GuiThreadServices::Millis;

// Twelve hexadecimal digits, six bytes, which the connection messages below carry right after
// their first byte. The letters matter: the lower-case case shows that a builder writes the target
// in capitals.
const std::string kTarget = "0A1B2C3D4E5F";

// Fills an expected text with zeros up to 62 digits, the 31 bytes of a connection message. A
// longer text would be cut without notice; the longest here, the memory data case, has exactly 62:
// 2 + 12 + 2 + 10 + 36.
std::string Padded(std::string text) {
  text.resize(62, '0');
  return text;
}

class EngineBuilderTest : public testing::Test {
 protected:
  // The engine's state outlives a test, so each one starts from a reset. The reset must leave a
  // state that differs from "last sent at 0": the first message of a test leaves at 0 at once,
  // while a second one at 0 has to wait.
  void SetUp() override { ResetEngine(); }

  // Declared before the scope that takes it, so it is built first and destroyed last.
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  ScriptedLink link;
};

// In the record presets the two bytes after the target come from the table and the selector. Table
// 7 with selector 2 gives DeviceTableByte(7) = 00, then RecordClassByte(7) | SelectorBits(2) = 8B
// | 20 = AB, then the count 10 as 0A. Table 1 with selector 4 gives 05, 82 | 40 = C2 and 17 for
// 23. The keyed preset differs: table 9 gives 01, but E9 is 89 | 60, although SelectorBits(3) is
// 0.
TEST_F(EngineBuilderTest, ConnectionMessagesHaveTheirLayouts) {
  struct Case {
    const char* name;
    // Deferred, so that each message is built and sent inside the loop, after the link's record
    // has been emptied.
    std::function<bool()> build;
    // The text without its trailing zeros. Numbers stand high byte first: the raw preset's 300 is
    // 012C, the clock's year 2008 is 07D8, and the word -1 is FFFF. The clock preset has no
    // target; after the time come the weekday, 07 for a Sunday, and the legal time flag.
    std::string expected;
  } cases[] = {
      {"description request", [] { return SendDescriptionRequest(kTarget); }, "80" + kTarget},
      {"description request, lower-case target", [] { return SendDescriptionRequest("0a1b2c3d4e5f"); },
       "80" + kTarget},
      {"description preset", [] { return SendDescriptionPreset(kTarget, "ABC"); }, "81" + kTarget + "414243"},
      {"description preset cut to 16", [] { return SendDescriptionPreset(kTarget, "ABCDEFGHIJKLMNOPQRST"); },
       "81" + kTarget + "4142434445464748494A4B4C4D4E4F50"},
      {"configuration request", [] { return SendConfigurationRequest(kTarget); }, "83" + kTarget},
      {"memory data acknowledge", [] { return SendMemoryDataAck(kTarget); }, "95" + kTarget},
      {"addressed message", [] { return SendAddressedMessage(0x92, kTarget); }, "92" + kTarget},
      {"record preset, table 7, selector 2", [] { return SendRecordPreset(kTarget, 7, 2, 10, 0); },
       "9D" + kTarget + "00AB0A00000000"},
      {"record preset, table 1, selector 4", [] { return SendRecordPreset(kTarget, 1, 4, 23, 0); },
       "9D" + kTarget + "05C21700000000"},
      {"keyed record preset, table 9, selector 3", [] { return SendKeyedRecordPreset(kTarget, 9, 3, 5, 0); },
       "9D" + kTarget + "01E90500000000"},
      {"raw record preset", [] { return SendRawRecordPreset(kTarget, 3, 1, 300); },
       "9D" + kTarget + "078601012C0000"},
      {"memory data of 5 bytes", [] { return SendMemoryData(kTarget, 5, "ABCDE"); },
       "94" + kTarget + "05" + "4142434445" + std::string(36, '0')},
      {"memory CRC", [] { return SendMemoryCrc(kTarget, 0x1234); }, "96" + kTarget + "1234"},
      {"record request by code", [] { return SendRecordRequest(kTarget, 7, "1234"); },
       "9C" + kTarget + "00" + "31323334"},
      {"next record", [] { return SendRecordRequestNext(kTarget); }, "9C" + kTarget + "0C"},
      {"before the first read", [] { return SendRecordRequest7F(kTarget); }, "9C" + kTarget + "7F"},
      {"record delete", [] { return SendRecordDelete(kTarget); }, "9F" + kTarget + "00"},
      {"list deletion of list 8", [] { return SendDatabaseListDeletion(kTarget, 8); }, "A3" + kTarget + "08"},
      {"word message", [] { return SendWordMessage(kTarget, 0x1234); }, "BD" + kTarget + "1234"},
      {"word message, negative", [] { return SendWordMessage(kTarget, -1); }, "BD" + kTarget + "FFFF"},
      {"clock preset, Sunday 2 March 2008", [] { return SendClockPreset(2008, 3, 2, 14, 5, 9, true); },
       "2B0000000007D80302"
       "0E050907"
       "01"},
      {"clock preset, legal time off", [] { return SendClockPreset(2024, 2, 29, 0, 0, 0, false); },
       "2B0000000007E8021D"
       "000000"
       "0400"},
      {"plant reset", [] { return SendPlantReset(); }, "FF"},
  };
  for (const Case& c : cases) {
    link.sent.clear();
    EXPECT_TRUE(c.build()) << c.name;
    // Exactly one message per build. The assertion also guards the index below, and a failure ends
    // the whole test, so later cases do not run.
    ASSERT_EQ(link.ConnectionMessages().size(), 1u) << c.name;
    EXPECT_EQ(link.ConnectionMessages()[0], Padded(c.expected)) << c.name;
  }
}

// The domain update shows how values are packed: "2a" with length 1 becomes 2A and five zero
// bytes, then subnet 01, node 5 with the top bit set (05 | 80 = 85) and the length 01. In the
// six-byte case node 127 becomes FF in the same way.
TEST_F(EngineBuilderTest, ExplicitRequestsCarryTheirCodeAndData) {
  struct Case {
    const char* name;
    std::function<bool()> build;
    int code;
    std::string data;
  } cases[] = {
      {"query domain", [] { return SendQueryDomain(kTarget); }, 0x6A, "00"},
      {"read program id", [] { return SendReadProgramId(kTarget); }, 0x6D, "01000D08"},
      {"update domain", [] { return SendUpdateDomain(kTarget, "2a", 1, 1, 5); }, 0x63,
       "002A0000000000018501"
       "000000000000"},
      {"update domain, 6 bytes", [] { return SendUpdateDomain(kTarget, "010203040506", 6, 200, 127); }, 0x63,
       "00010203040506C8FF06"
       "000000000000"},
      {"update address", [] { return SendUpdateAddress(kTarget, 3); }, 0x66, "008000614003"},
      {"configured", [] { return SendNodeModeConfigured(kTarget); }, 0x6C, "0304"},
      {"unconfigured", [] { return SendNodeModeUnconfigured(kTarget); }, 0x6C, "0302"},
      {"reset", [] { return SendNodeReset(kTarget); }, 0x6C, "02"},
  };
  for (const Case& c : cases) {
    link.sent.clear();
    EXPECT_TRUE(c.build()) << c.name;
    ASSERT_EQ(link.sent.size(), 1u) << c.name;
    // An explicit request is recorded with its own kind; its target and code stand beside the
    // data, not inside it as in a connection message.
    EXPECT_EQ(link.sent[0].kind, 'e') << c.name;
    EXPECT_EQ(link.sent[0].id, kTarget) << c.name;
    EXPECT_EQ(link.sent[0].code, c.code) << c.name;
    EXPECT_EQ(link.sent[0].hex, c.data) << c.name;
  }
}

// Most cases lie just past a limit. The targets with a blank or a G have the right length, so the
// digits themselves must be checked. Memory data is checked twice, by its count and by the size of
// its text: 24 bytes are refused even with the count 23, the room left in 31 bytes after code,
// target and count. 2008 is a leap year, so its 30 February is refused for the day alone.
TEST_F(EngineBuilderTest, ValuesThatDoNotFitAreRefusedAndNothingIsSent) {
  struct Case {
    const char* name;
    std::function<bool()> build;
  } cases[] = {
      {"short target", [] { return SendDescriptionRequest("0A1B2C3D4E5"); }},
      {"target with a blank", [] { return SendMemoryDataAck("0A1B2C3D4E5 "); }},
      {"target with a letter past F", [] { return SendWordMessage("0A1B2C3D4E5G", 1); }},
      {"message code", [] { return SendAddressedMessage(256, kTarget); }},
      {"table 16", [] { return SendRecordPreset(kTarget, 16, 1, 1, 0); }},
      {"table -1", [] { return SendDatabaseListDeletion(kTarget, -1); }},
      {"count 256", [] { return SendRecordPreset(kTarget, 7, 1, 256, 0); }},
      {"length 65536", [] { return SendRawRecordPreset(kTarget, 1, 1, 65536); }},
      {"memory data count 0", [] { return SendMemoryData(kTarget, 0, ""); }},
      {"memory data count 24", [] { return SendMemoryData(kTarget, 24, "A"); }},
      {"memory data of 24 bytes", [] { return SendMemoryData(kTarget, 23, std::string(24, 'A')); }},
      {"checksum 65536", [] { return SendMemoryCrc(kTarget, 65536); }},
      {"record key of 11 characters", [] { return SendRecordRequest(kTarget, 7, "12345678901"); }},
      {"word value 65536", [] { return SendWordMessage(kTarget, 65536); }},
      {"word value -32769", [] { return SendWordMessage(kTarget, -32769); }},
      {"30 February", [] { return SendClockPreset(2008, 2, 30, 0, 0, 0, false); }},
      {"29 February of a common year", [] { return SendClockPreset(2023, 2, 29, 0, 0, 0, false); }},
      {"hour 24", [] { return SendClockPreset(2008, 3, 2, 24, 0, 0, false); }},
      {"month 13", [] { return SendClockPreset(2008, 13, 2, 0, 0, 0, false); }},
      {"domain shorter than its length", [] { return SendUpdateDomain(kTarget, "2A", 3, 1, 5); }},
      {"domain not hexadecimal", [] { return SendUpdateDomain(kTarget, "ZZ", 1, 1, 5); }},
      {"domain length 7", [] { return SendUpdateDomain(kTarget, "00000000000000", 7, 1, 5); }},
      {"subnet 0", [] { return SendUpdateDomain(kTarget, "2A", 1, 0, 5); }},
      {"node 128", [] { return SendUpdateDomain(kTarget, "2A", 1, 1, 128); }},
      {"group 256", [] { return SendUpdateAddress(kTarget, 256); }},
      {"explicit data of 35 bytes", [] { return SendExplicitMessage(kTarget, 0x6E, std::string(70, '0')); }},
      {"explicit data of an odd length", [] { return SendExplicitMessage(kTarget, 0x6E, "123"); }},
      {"connection message of 64 digits", [] { return SendConnectionMessage(std::string(64, '0')); }},
      {"connection message not hexadecimal", [] { return SendConnectionMessage("80XY"); }},
  };
  for (const Case& c : cases) {
    // Emptied first, so that the text found below was set by this refusal and not by an earlier
    // case.
    State().LastError.clear();
    EXPECT_FALSE(c.build()) << c.name;
    // The record is not cleared between cases: one message sent by mistake also fails the cases
    // after it.
    EXPECT_TRUE(link.sent.empty()) << c.name;
    EXPECT_FALSE(State().LastError.empty()) << c.name;
  }
}

TEST_F(EngineBuilderTest, ConnectionMessagesArePaddedAndPaced) {
  EXPECT_TRUE(SendConnectionMessage("FF"));
  EXPECT_TRUE(SendConnectionMessage(std::string(62, 'A')));
  // Three digits get 59 zeros and so give the same text as "FF". Explicit data of an odd length is
  // refused instead.
  EXPECT_TRUE(SendConnectionMessage("FF0"));  // an odd text is padded like any other
  gui.Advance(Millis(200));
  EXPECT_TRUE(SendConnectionMessage("80"));

  const std::vector<std::string> texts = link.ConnectionMessages();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], "FF" + std::string(60, '0'));
  EXPECT_EQ(texts[1], std::string(62, 'A'));
  EXPECT_EQ(texts[2], "FF" + std::string(60, '0'));
  EXPECT_EQ(link.sent[0].at, Millis(0));    // the first is not delayed
  // The wait itself moves virtual time, so the third message is called for at 130 and leaves at
  // 260; the 200 ms advance then starts from there.
  EXPECT_EQ(link.sent[1].at, Millis(130));  // back to back: 130 ms apart
  EXPECT_EQ(link.sent[2].at, Millis(260));
  EXPECT_EQ(link.sent[3].at, Millis(460));  // 200 ms after the previous one: not delayed
  EXPECT_EQ(State().LastSendTime, Millis(460));
}

TEST_F(EngineBuilderTest, PacingHoldsAgainstAMessageSentDuringTheWait) {
  // A timer that fires inside the pacing wait sends a message of its own:
  // the waiting message still leaves 130 ms after it.
  EXPECT_TRUE(SendConnectionMessage("01"));
  // Due at 50, inside the wait of "03", which starts at 40. "02" has to wait until 130 itself, so
  // "03" may leave only at 260. A wait worked out once, before the events ran, would let it go at
  // 130 together with "02".
  gui.StartTimer(Millis(50), false, [] { SendConnectionMessage("02"); });
  gui.Advance(Millis(40));
  EXPECT_TRUE(SendConnectionMessage("03"));
  // The timer's call drops its result, so this count is what shows that its message went out.
  ASSERT_EQ(link.sent.size(), 3u);
  EXPECT_EQ(link.sent[1].hex.substr(0, 2), "02");
  EXPECT_EQ(link.sent[2].hex.substr(0, 2), "03");
  for (std::size_t i = 1; i < link.sent.size(); ++i) {
    EXPECT_GE(link.sent[i].at - link.sent[i - 1].at, Millis(130)) << i;
  }
}

TEST_F(EngineBuilderTest, AClockThatWentBackDelaysNoMoreThanTheSpacing) {
  // The clock stands at 0, far before this time. Spacing taken from the plain difference would
  // wait 100130 ms; the wait has to be capped at 130.
  State().LastSendTime = Millis(100000);
  EXPECT_TRUE(SendConnectionMessage("FF"));
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].at, Millis(130));
}

TEST_F(EngineBuilderTest, ExplicitMessagesAreNotPaced) {
  EXPECT_TRUE(SendConnectionMessage("FF"));
  EXPECT_TRUE(SendQueryDomain(kTarget));
  ASSERT_EQ(link.sent.size(), 2u);
  // Still 0, though a connection message has just left: a second connection message would have
  // gone at 130.
  EXPECT_EQ(link.sent[1].at, Millis(0));
  EXPECT_EQ(State().LastSendTime, Millis(0));
}

TEST_F(EngineBuilderTest, DescriptionPresetWaitsItsDelayOnTheTimeOut) {
  const Millis start = gui.Now();
  EXPECT_TRUE(SendDescriptionPreset(kTarget, "Hall"));
  // Nothing was sent before, so pacing adds nothing and the whole 160 ms are the preset's own
  // delay.
  EXPECT_EQ(gui.Now() - start, Millis(160));
  EXPECT_EQ(link.timeoutsStarted, 1);
}

// Neither byte names a table alone: tables 0 and 7 share the device byte 00, and tables 1 to 6 the
// class byte 82. Together the two bytes are different for each of the 16 tables, which a change to
// either list must keep.
TEST(EngineRecordTables, TableAndClassBytes) {
  const int deviceBytes[] = {0x00, 0x05, 0x06, 0x07, 0x02, 0x0A, 0x04, 0x00,
                             0x08, 0x01, 0x09, 0x03, 0x09, 0x0A, 0x0B, 0x02};
  const int classBytes[] = {0x80, 0x82, 0x82, 0x82, 0x82, 0x82, 0x82, 0x8B,
                            0x81, 0x89, 0x81, 0x8A, 0x90, 0x90, 0x90, 0x90};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(DeviceTableByte(i), deviceBytes[i]) << i;
    EXPECT_EQ(RecordClassByte(i), classBytes[i]) << i;
  }
  // No byte has the value -1, so a caller can tell a table out of range from a real one.
  EXPECT_EQ(DeviceTableByte(16), -1);
  // The class byte gives no such sign: out of range it falls back to 80, which is also the value
  // of table 0.
  EXPECT_EQ(RecordClassByte(16), 0x80);
  EXPECT_EQ(RecordClassByte(-1), 0x80);
  EXPECT_EQ(SelectorBits(1), 0x00);
  EXPECT_EQ(SelectorBits(2), 0x20);
  EXPECT_EQ(SelectorBits(4), 0x40);
  EXPECT_EQ(SelectorBits(3), 0x00);
  // Takes the two bits shifted down, not in place as SelectorBits gives them: 20 >> 5 = 1 is
  // selector 2, and 40 >> 5 = 2 is selector 4. Other values fall back to 1, so selector 3 does not
  // survive the way there and back.
  EXPECT_EQ(SelectorFromBits(0), 1);
  EXPECT_EQ(SelectorFromBits(1), 2);
  EXPECT_EQ(SelectorFromBits(2), 4);
  EXPECT_EQ(SelectorFromBits(3), 1);
}

// Days count from Monday = 1 to Sunday = 7, the numbers the clock preset sends.
TEST(EngineRecordTables, WeekdayOfADate) {
  EXPECT_EQ(WeekdayOf(2008, 3, 2), 7);    // Sunday
  EXPECT_EQ(WeekdayOf(1970, 1, 1), 4);    // Thursday
  // A century year that is a leap year, because 400 divides it.
  EXPECT_EQ(WeekdayOf(2000, 2, 29), 2);   // Tuesday
  EXPECT_EQ(WeekdayOf(2024, 12, 30), 1);  // Monday
  // A date before 1970, where a count of days from that year is negative and a plain remainder
  // would be too.
  EXPECT_EQ(WeekdayOf(1899, 12, 30), 6);  // Saturday
}

}  // namespace
