// The bus monitor's decoders: every Vyr form, the identification code and
// the general form, and the Zq packets with their marks, repetitions,
// checksums, raw mode and templates.
#include "corvida/sync/monitor/MonitorDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/Settings.h"

namespace {

using monitor::TMonitorDecoder;

// Names the addresses of a small plant and keeps what is logged.
class RecordingSink : public monitor::TMonitorSink {
 public:
  // The three results differ in their ending: address 0 and named addresses end in a blank of
  // their own, an unnamed one is bare digits. So 1234 gives "1234 (Hall) " and 77 gives "77". This
  // is why expected lines have two blanks after a name but one after a plain number.
  std::string AddressName(int address) override {
    if (address == 0) return "0 (broadcast) ";
    auto it = names.find(address);
    if (it == names.end()) return std::to_string(address);
    return std::to_string(address) + " (" + it->second + ") ";
  }
  // Both vectors grow together, so entry i of subSeconds belongs to entry i of lines.
  void LogMessage(int subSecond, const std::string& text) override {
    subSeconds.push_back(subSecond);
    lines.push_back(text);
  }
  // Calling back() on an empty vector is undefined, so a sink without lines answers with a marker
  // that shows up in the failed comparison.
  std::string Last() const { return lines.empty() ? std::string("<nothing>") : lines.back(); }

  std::map<int, std::string> names{{1200, "Main entrance"}, {1234, "Hall"}, {1300, "Flat 4"}};
  std::vector<int> subSeconds;
  std::vector<std::string> lines;
};

std::string Hex(const std::vector<int>& bytes) {
  std::string text;
  // Room for two digits and the terminating zero. The mask below keeps a larger int to its low
  // byte; without it snprintf would cut 0x1FF to "1F" instead of giving "FF".
  char digits[3];
  for (int b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", b & 0xFF);
    text += digits;
  }
  return text;
}

// A device message carrying the Zq packet first, subsecond, type, address,
// command, argument, with its checksum and the three bytes that follow a
// packet in a device message.
std::string ZqMessage(int first, int subSecond, int type, int address, int command, int argument) {
  // The sum covers the address bytes, command and argument, but not the first byte, subsecond or
  // type. For address 1234 (0x04D2), command 0x01 and argument 0x00 it is 0x04 + 0xD2 + 0x01 =
  // 0xD7, the value the raw mode case expects.
  const int sum = ((address >> 8) + (address & 0xFF) + command + argument) & 0xFF;
  // Twelve bytes go out, and the decoder takes the last three off before it counts: a full packet
  // is shown as [9] in raw mode.
  return Hex({first, subSecond >> 8, subSecond & 0xFF, type, address >> 8, address & 0xFF, command, argument, sum,
              0, 0, 0});
}

struct VyrCase {
  const char* what;
  std::string hex;
  std::string line;
};

TEST(BusMessageDecoder, LaysOutEveryFormOfTheVyrMessages) {
  const std::vector<VyrCase> cases = {
      {"lines", "0104B0000001000000",
       " communication request from 1200 (Main entrance)  to 0 (broadcast)  on lines 1 , 0 , 0 , 0"},
      {"line", "0304B0051402", " communication end from 1200 (Main entrance)  to 1300 (Flat 4)  on line 2"},
      {"plain, unknown target", "0504D2004D", " door open command from 1234 (Hall)  to 77"},
      {"plain without a trailing blank in the name", "1F04D20000",
       " handset activation commandfrom 1234 (Hall)  to 0 (broadcast) "},
      {"on", "0A04D2051401", " audio command from 1234 (Hall)  to 1300 (Flat 4)  ON "},
      {"off", "0B04D2051400", " divert command from 1234 (Hall)  to 1300 (Flat 4)  OFF "},
      {"numbered", "1E04D205140203", " aux command 2 from 1234 (Hall)  to 1300 (Flat 4) "},
      {"relay off", "0804D205140300", " command for relay 3 from 1234 (Hall)  to 1300 (Flat 4)  OFF "},
      {"relay on", "0804D205140301", " command for relay 3 from 1234 (Hall)  to 1300 (Flat 4)  ON "},
      {"contact as configured", "0904D2051404FF",
       " status of contact 4 from 1234 (Hall)  to 1300 (Flat 4)  as configured "},
      {"relay state without a word", "0804D205140307", " command for relay 3 from 1234 (Hall)  to 1300 (Flat 4)  "},
      {"clock with legal time", "1204B0000007E803050805090201",
       " clock message  to 0 (broadcast)  2024/3/5 8:05:09 Tuesday (legal time enabled) "},
      {"clock preset, minute below ten", "2B04B0051407E803050809090700",
       " clock preset with legal time  to 1300 (Flat 4)  2024/3/5 8:09:09 Sunday "},
      {"clock with a weekday out of range", "1304B0000007E8030508050908",
       " clock preset  to 0 (broadcast)  2024/3/5 8:05:09  "},
      {"general form for a named code", "1404B0051401020304", " code [18]: 1404B0051401020304; "},
      {"general form for an unnamed code", "C8AB", " code [4]: C8AB; "},
      {"identification code: exactly eight digits", "FB0102030405060708", " id-code 01020304; "},
      {"identification code cut short", "FB0102", " id-code 0102; "},
      {"missing fields read as 0", "01",
       " communication request from 0 (broadcast)  to 0 (broadcast)  on lines 0 , 0 , 0 , 0"},
      {"lower-case digits, a field cut by the end", "0304b0051",
       " communication end from 1200 (Main entrance)  to 81 on line 0"},
      {"a cut address reads the digits present", "0304B", " communication end from 75 to 0 (broadcast)  on line 0"},
      {"no text at all", "", " code [0]: ; "},
  };
  for (const VyrCase& c : cases) {
    // A new sink and decoder for each case keep the cases independent and let index 0 name the
    // line under test.
    RecordingSink sink;
    TMonitorDecoder decoder(sink);
    decoder.DecodeBusMessage(c.hex);
    // ASSERT leaves the test here when the count is wrong, since the lines below index entry 0 and
    // would read past an empty vector.
    ASSERT_EQ(sink.lines.size(), 1u) << c.what;
    EXPECT_EQ(sink.lines[0], c.line) << c.what;
    // These forms carry no subsecond word, which the decoder reports as -1.
    EXPECT_EQ(sink.subSeconds[0], -1) << c.what;
  }
}

// The telephone configuration status carries the device password: the
// monitor shows the message without it.
TEST(BusMessageDecoder, LeavesTheDevicePasswordOutOfATelephoneConfigurationStatus) {
  // Nine characters make 18 hexadecimal digits, hence the 18 asterisks expected below.
  const std::string password = Hex({'S', 'E', 'C', 'R', 'E', 'T', '1', '2', '3'});
  // The part ahead of the password is 2 + 12 + 2 + 18 = 34 digits long, and masking must begin
  // exactly there. A change to any piece moves that position and the totals: 34 + 18 + 4 = 56 for
  // the whole message, 34 + 7 = 41 for the cut one.
  const std::string before = "9B" "0A1B2C3D4E5F" "01" + Hex({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'});
  RecordingSink sink;
  TMonitorDecoder decoder(sink);
  decoder.DecodeBusMessage(before + password + "0203");
  EXPECT_EQ(sink.Last(), " code [56]: " + before + std::string(18, '*') + "0203; ");
  // A message cut inside the password shows none of its digits either.
  decoder.DecodeBusMessage(before + password.substr(0, 7));
  EXPECT_EQ(sink.Last(), " code [41]: " + before + std::string(7, '*') + "; ");
}

struct ZqCase {
  const char* what;
  std::string hex;
  // Handed straight to DecodeZqPacket, so these cases don't depend on the stored DisplayRawData
  // setting.
  bool raw;
  std::string line;
};

TEST(ZqPacketDecoder, MarksAndNamesEachKindOfPacket) {
  const std::string call = ZqMessage(0xFA, 0x8000, 0xFF, 1234, 0x01, 0x00);
  // A first byte of FA gives "U" or, on a fault, "+"; F9 gives "D" or "-", and an empty message
  // also gets "-". A checksum fault is spelled out in raw mode alone; otherwise the line is just
  // the mark. Address 0x030A shows one template printing its two bytes differently: the high one
  // in decimal as 3, the low one in hexadecimal as 0A.
  const std::vector<ZqCase> cases = {
      {"command going up", call, false, "U(1234 (Hall) ) E.P. call"},
      {"raw mode", call, true, "U[9] FA8000FF04D20100D7; checksum OK; (1234 (Hall) ) E.P. call"},
      {"command going down, top bit ignored", ZqMessage(0xF9, 0, 0xFF, 1234, 0x87, 0x00), false,
       "D(1234 (Hall) ) REC. - handset lifted"},
      {"exact argument", ZqMessage(0xFA, 0, 0xFF, 1234, 0x11, 0x03), false,
       "UGarvo - Brovina parameters sending: intercom identif. 1234"},
      {"no row for the argument", ZqMessage(0xFA, 0, 0xFF, 1234, 0x15, 0x05), false, "+Unknown STRTBYT message"},
      {"no row going down", ZqMessage(0xF9, 0, 0xFF, 1234, 0x7F, 0x05), false, "-Unknown STRTBYT message"},
      {"decimal and hexadecimal bytes", ZqMessage(0xFA, 0, 0xFF, 0x030A, 0x15, 0x01), false,
       "UGarvo - E.P. parameters request: last E.P. address of the Zq sub-block 3, flags 0A"},
      {"a byte outside ASCII in the template", ZqMessage(0xFA, 0, 0xFF, 1234, 0x15, 0x02), false,
       "UGarvo - E.P. parameters request: address of the 1\xB0 user called of the Zq block 1234 (1234 (Hall) )"},
      {"serial number", ZqMessage(0xFA, 0x0102, 0xFE, 1234, 0x01, 0x00), false, "US/N 0102FE04D20100D7"},
      {"a type without description", ZqMessage(0xF9, 0, 0x10, 1234, 0x01, 0x00), false, "D"},
      {"type not decoded", ZqMessage(0xF9, 0, 0x67, 1234, 0x01, 0x00), false, "-Unknown STSNASK message"},
      {"bad checksum, raw", "FA8000FF04D2010000000000", true,
       "+[9] FA8000FF04D2010000; bad checksum: got 0x00 expecting 0xD7; "},
      {"bad checksum going down", "F98000FF04D2010000000000", false, "-"},
      {"too long", "FA" + std::string(78, '0'), false, "+Zq too long to decode or wrong Zq packet"},
      {"too short, raw", "F9800011223344556677", true,
       "-[7] F9800011223344Zq too long to decode or wrong Zq packet"},
      {"nothing at all", "", false, "-Zq too long to decode or wrong Zq packet"},
  };
  for (const ZqCase& c : cases) {
    RecordingSink sink;
    // A decoder kept across cases would remember the previous packet and could turn an expected
    // "U" into "u".
    TMonitorDecoder decoder(sink);
    decoder.DecodeZqPacket(c.hex, c.raw);
    ASSERT_EQ(sink.lines.size(), 1u) << c.what;
    EXPECT_EQ(sink.lines[0], c.line) << c.what;
  }
}

TEST(ZqPacketDecoder, StampsEachPacketWithItsOwnSubSecondWord) {
  RecordingSink sink;
  TMonitorDecoder decoder(sink);
  decoder.DecodeBusMessage(ZqMessage(0xFA, 0x8000, 0xFF, 1234, 0x01, 0x00));
  decoder.DecodeBusMessage("FA8000FF04D2010000000000");  // bad checksum
  decoder.DecodeBusMessage("FA80");                    // too short to hold one
  // A failed checksum doesn't discard the subsecond: the second packet still reports 0x8000, as a
  // positive number. "FA80" ends before the word is complete and gives -1.
  EXPECT_EQ(sink.subSeconds, (std::vector<int>{0x8000, 0x8000, -1}));
}

TEST(ZqPacketDecoder, MarksARepetitionOnlyRightAfterTheSamePacket) {
  RecordingSink sink;
  TMonitorDecoder decoder(sink);
  const std::string call = ZqMessage(0xFA, 0x8000, 0xFF, 1234, 0x01, 0x00);
  // With command 0x07 the sum is 0x04 + 0xD2 + 0x07 = 0xDD. The variant with 0x87 and argument
  // 0x80 adds up to 0x1DD, whose low byte is again 0xDD, so the pair passes as a repetition even
  // though the subseconds differ.
  const std::string lifted = ZqMessage(0xF9, 0x1000, 0xFF, 1234, 0x07, 0x00);
  const std::vector<std::string> packets = {
      call, call,  // the same packet again
      // Differs only in bits the row ignores (the top bit of a command going
      // down, an argument of any value), with the same checksum.
      lifted, ZqMessage(0xF9, 0x2000, 0xFF, 1234, 0x87, 0x80),
      call, ZqMessage(0xFA, 0, 0xFF, 1234, 0x01, 0x09),  // the checksum differs
      ZqMessage(0xFA, 0, 0xFF, 1234, 0x11, 0x00), ZqMessage(0xFA, 0, 0xFF, 1234, 0x11, 0x01),  // exact arguments
      call, "FA8000FF04D2010000000000", call,                      // a faulty packet is not remembered
      ZqMessage(0xF9, 0, 0x67, 1234, 0x01, 0x00), call,            // an undecoded type forgets the last
      ZqMessage(0xFA, 0, 0xFF, 1235, 0x01, 0x00),                  // another address
  };
  // One decoder takes the whole list, because a repetition is judged against what it remembers;
  // reordering the packets changes the marks.
  for (const std::string& packet : packets) decoder.DecodeBusMessage(packet);
  std::string marks;
  for (const std::string& line : sink.lines) marks.push_back(line[0]);
  // One mark per packet, in order. The "u" after "+" shows that the call before the faulty packet
  // is still remembered, while the "U" after "-" shows that the undecoded type cleared it.
  EXPECT_EQ(marks, "UuDdUUUUU+u-UU");
}

TEST(ZqPacketDecoder, ReadsRawModeFromTheSettingEachTime) {
  RecordingSink sink;
  TMonitorDecoder decoder(sink);
  const std::string call = ZqMessage(0xFA, 0x8000, 0xFF, 1234, 0x01, 0x00);
  for (const char* value : {"YES", "yes", ""}) {
    ASSERT_TRUE(WriteIniString("DisplayRawData", value));
    // Without this the second and third rounds would be repetitions of the first and open with
    // "u".
    decoder.ForgetLastPacket();
    // With no raw argument the decoder looks up the setting itself. The match is exact: "YES"
    // turns raw mode on, "yes" and a blank value do not.
    decoder.DecodeZqPacket(call);
  }
  EXPECT_EQ(sink.lines, (std::vector<std::string>{
                            "U[9] FA8000FF04D20100D7; checksum OK; (1234 (Hall) ) E.P. call",
                            "U(1234 (Hall) ) E.P. call", "U(1234 (Hall) ) E.P. call"}));
  // The setting lives outside the decoder, so it is left blank for tests that run later in the
  // same process.
  WriteIniString("DisplayRawData", "");
}

TEST(ZqPacketDecoder, ExpandsTemplateTokens) {
  RecordingSink sink;
  // Bytes 0 to 8 of a packet: address 1234 in bytes 4-5.
  const std::uint8_t bytes[9] = {0xFA, 0x80, 0x00, 0xFF, 0x04, 0xD2, 0x01, 0x2A, 0xFF};
  // Token digits count from byte 3, not from the start of the packet: $D0 is byte 3 (0xFF, 255)
  // and $D5 is byte 8. A token is three characters long; an unknown one is replaced by an error
  // text, while a shorter rest at the end of the template stays as written.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"($NM) at $AD", "(1234 (Hall) ) at 1234"},
      {"$D0 $D1 $D2 $D3 $D4 $D5", "255 4 210 1 42 255"},
      {"$X0 $X1 $X2 $X3 $X4 $X5", "FF 04 D2 01 2A FF"},
      {"$D6 $Q1 $$$", "{illegal token '$D6'} {illegal token '$Q1'} {illegal token '$$$'}"},
      {"ends in $N", "ends in $N"},
      {"ends in $", "ends in $"},
      {"$NM$AD", "1234 (Hall) 1234"},
  };
  for (const auto& [text, expanded] : cases) {
    // The sink is needed here just to name the address for $NM; nothing is logged.
    EXPECT_EQ(monitor::ExpandZqTemplate(text, bytes, sink), expanded) << text;
  }
}

}  // namespace
