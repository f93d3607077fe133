// The bus message tables through the table-driven dissector: every
// interface command, every application message code, every ASK and
// Manchester command with its tail, the serial numbers and the worked
// example of a relayed door-open command, each named and broken down.
#include "net/BusMessageTables.h"

#include <gtest/gtest.h>

using namespace net;
using namespace net::details;

namespace {

using lines_t = std::vector<std::wstring>;

// Builds packets byte by byte, runs them through the dissector and compares both of its results:
// the list of nested items and the one-line summary. Items are flattened to text with their depth
// in front, so one comparison covers order, nesting and wording. Expected lists are put together
// from a common head, the type and command lines and a tail chosen by a letter in the case tables.
// The summary is checked separately, because it takes in only some of the texts and joins them
// without a separator.
packet_t packet_of(const std::vector<std::uint8_t>& bytes) {
  return packet_t(bytes.data(), bytes.data() + bytes.size());
}

// Each item as "depth|clean text".
lines_t dissected(const packet_t& packet) {
  dissected_items_t items;
  bus_message_dissector().dissect(packet, items);
  lines_t lines;
  // The depth goes into the text so that an item at the wrong level fails the comparison even when
  // its wording is right.
  for (const auto& item : items) lines.push_back(std::to_wstring(item.depth) + L"|" + clean_text(item.text));
  return lines;
}

std::wstring summary_of(const packet_t& packet) { return bus_message_dissector().summary(packet, nullptr); }

// An Update code frame: length, three header bytes, the message code, two
// bytes, then the body.
packet_t update_frame(std::uint8_t code, const std::vector<std::uint8_t>& body) {
  // The length byte counts the six fixed bytes after it plus the body, but not the selector or
  // itself: a body of 7 gives 13. It is a single byte, so a body above 249 bytes would wrap.
  std::vector<std::uint8_t> bytes = {
      0x75, static_cast<std::uint8_t>(6 + body.size()), 0x01, 0x02, 0x03, code, 0x00, 0x00};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return packet_of(bytes);
}

// The three lines that open every complete Update code frame. The message is passed as it should
// appear, so the text for an unknown code fits here too.
lines_t update_head(std::size_t body_size, const std::wstring& message) {
  return {L"0|Protocol selector:  Update code", L"1|Payload bytes: " + std::to_wstring(6 + body_size),
          L"1|Message " + message};
}

// The first list is taken by value and extended, so the caller's own list stays as it was and
// calls can be nested.
lines_t joined(lines_t a, const lines_t& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct message_case_t {
  // An int rather than a byte, so that the failure message prints a hex number; a byte would be
  // streamed as a character.
  int code;
  const wchar_t* name;
};

struct command_case_t {
  int code;
  const wchar_t* name;
  // Whether the command's name goes into the summary. The item list shows the name either way.
  bool marked;
  // Selects the lines that follow the command in tail_lines: A, B, C or D.
  char tail;
};

// ASK and Manchester come first because they have layouts of their own; the rest run without a gap
// from 0x80 to 0xBC. The test uses 0x7F and 0xBD, the neighbours of that range, as unknown codes.
const message_case_t message_cases[] = {
    {0xF9, L"ASK"},
    {0xFA, L"Manchester"},
    {0x80, L"device description text request"},
    {0x81, L"device description text preset"},
    {0x82, L"device description text status"},
    {0x83, L"device configuration request"},
    {0x84, L"Tobrin configuration preset"},
    {0x85, L"Tobrin configuration status"},
    {0x86, L"Tobrin pushbuttons preset"},
    {0x87, L"Tobrin pushbuttons status"},
    {0x88, L"Tobrin devices group on Garvo preset (**)"},
    {0x89, L"Garvo configuration preset"},
    {0x8A, L"Garvo configuration status"},
    {0x8B, L"Farsel configuration preset"},
    {0x8C, L"Farsel configuration status"},
    {0x8D, L"Brovo configuration request"},
    {0x8E, L"Brovo configuration preset"},
    {0x8F, L"Brovo configuration status"},
    {0x90, L"Velm configuration preset"},
    {0x91, L"Velm configuration status"},
    {0x92, L"Memory backup request"},
    {0x93, L"Memory restore request"},
    {0x94, L"Memory data"},
    {0x95, L"Memory data acknowledge"},
    {0x96, L"Memory CRC (end of backup/restore)"},
    {0x97, L"Memory copy destination notify"},
    {0x98, L"Tradesman configuration preset"},
    {0x99, L"Tradesman configuration status"},
    {0x9A, L"Ulvan telephone configuration preset"},
    {0x9B, L"Ulvan telephone configuration status"},
    {0x9C, L"Velmar record request"},
    {0x9D, L"Velmar record preset"},
    {0x9E, L"Velmar record status"},
    {0x9F, L"Velmar record delete"},
    {0xA0, L"Kestra configuration preset"},
    {0xA1, L"Kestra configuration status"},
    {0xA2, L"Velmar user records creation"},
    {0xA3, L"Velmar database list deletion"},
    {0xA4, L"Password preset"},
    {0xA5, L"Dronik configuration preset"},
    {0xA6, L"Dronik configuration status"},
    {0xA7, L"Ulvan telephone counters request"},
    {0xA8, L"Ulvan telephone counters status"},
    {0xA9, L"Ulvan telephone counters reset"},
    {0xAA, L"Brovina configuration request"},
    {0xAB, L"Brovina configuration preset"},
    {0xAC, L"Brovina configuration status"},
    {0xAD, L"Kemra configuration request"},
    {0xAE, L"Kemra configuration preset"},
    {0xAF, L"Kemra configuration status"},
    {0xB0, L"Simbra configuration request"},
    {0xB1, L"Simbra configuration preset"},
    {0xB2, L"Simbra configuration status"},
    {0xB3, L"Simbra id. preset for Dronik"},
    {0xB4, L"Lon devices id. preset for Dronik"},
    {0xB5, L"Devices list delete"},
    {0xB6, L"Brovel configuration request"},
    {0xB7, L"Brovel configuration preset"},
    {0xB8, L"Brovel configuration status"},
    {0xB9, L"Orvel_1 configuration preset"},
    {0xBA, L"Orvel_1 configuration status"},
    {0xBB, L"Orvel_2 configuration preset"},
    {0xBC, L"Orvel_2 configuration status"},
};
// Texts are compared character for character, so each must match the dissector's wording exactly.
// Codes run from 0x01 to 0x16, and the two with tail C, 0x0D and 0x12, also add a programming
// target to the summary.
const command_case_t ask_cases[] = {
    {0x01, L"Door open", true, 'A'},
    {0x02, L"Porter call", true, 'A'},
    {0x03, L"Receiver Aux 1", true, 'A'},
    {0x04, L"Self activation", true, 'A'},
    {0x05, L"Programing request", true, 'A'},
    {0x06, L"Handset on hook", true, 'A'},
    {0x07, L"Handset off hook", true, 'A'},
    {0x08, L"Line engaged", true, 'A'},
    {0x09, L"Intercom REC. - intercom push button", true, 'A'},
    {0x0A, L"Intercom REC. hang up from the intercom REC. called", true, 'B'},
    {0x0B, L"Intercom REC. lifted", true, 'B'},
    {0x0C, L"Kemra line engaged", true, 'B'},
    {0x0D, L"Sending Brovina receiver parameter", true, 'C'},
    {0x0E, L"Receiver call progress", true, 'A'},
    {0x0F, L"E.P door open", true, 'B'},
    {0x10, L"Remote E.P. auxiliary service", true, 'B'},
    {0x11, L"E.P. - Garvo-Zq E.P. comunication end", true, 'B'},
    {0x12, L"Sending Brovel parameter", true, 'C'},
    {0x13, L"Receiver panic call", true, 'A'},
    {0x14, L"Receiver alarm call", true, 'A'},
    {0x15, L"Privacy busy signal", true, 'B'},
    {0x16, L"Sending Brovo parameter", true, 'A'},
};
// Codes fall into two ranges, 0x01 to 0x1B and 0x80 to 0x91, so here the top bit is part of the
// command. 0x11 and 0x1A are the unmarked ones: their names stay out of the summary, but their
// programming target still goes in. Only 0x18 has tail D, and the blank at the end of its name is
// part of the text.
const command_case_t manchester_cases[] = {
    {0x01, L"E.P Call", true, 'A'},
    {0x02, L"Porter call", true, 'B'},
    {0x03, L"E.P. - receiver self activation:", true, 'A'},
    {0x04, L"E.P. - REC. programming activation", true, 'A'},
    {0x05, L"Reset", true, 'B'},
    {0x06, L"Call address programming", true, 'A'},
    {0x07, L"In call receiver reset", true, 'A'},
    {0x08, L"Programming start from master", true, 'A'},
    {0x09, L"E.P. - address progr", true, 'A'},
    {0x0A, L"Kemra - Intercom rec. call", true, 'B'},
    {0x0B, L"Kemra - reset of REC. on the same intercom call", true, 'B'},
    {0x0C, L"Kemra - call advising start", true, 'A'},
    {0x0D, L"Kemra - call advising end", true, 'A'},
    {0x0E, L"Kemra - reset of intercom REC", true, 'B'},
    {0x0F, L"Kemra programming start", true, 'A'},
    {0x10, L"Brovina parameters request", true, 'A'},
    {0x11, L"Brovina programming parameters", false, 'C'},
    {0x12, L"Kemra - call transfer", true, 'A'},
    {0x13, L"Kemra - call transfering activation", true, 'A'},
    {0x14, L"Jasko parameters request", true, 'A'},
    {0x15, L"Jasko programming", true, 'B'},
    {0x16, L"Jasko programming end", true, 'B'},
    {0x17, L"Kemra parameters request", true, 'B'},
    {0x18, L"Kemra programming ", true, 'D'},
    {0x19, L"Brovel parameter request", true, 'B'},
    {0x1A, L"Brovel parameters", false, 'C'},
    {0x1B, L"Brovo parameter request", true, 'B'},
    {0x80, L"E.P. activation - audio ON", true, 'A'},
    {0x81, L"E.P. activation - audio OFF", true, 'A'},
    {0x82, L"E.P. Master - AUX2 activation on all E.P.", true, 'A'},
    {0x83, L"Kemra - general door bell button call", true, 'A'},
    {0x84, L"Door open on E.P.", true, 'B'},
    {0x85, L"AUX1 on the Zq E.P.", true, 'B'},
    {0x86, L"Zq E.P. calls divertion ON", true, 'A'},
    {0x87, L"Zq E.P. calls divertion OFF", true, 'A'},
    {0x88, L"Zq E.P. comunication activation with porter", true, 'B'},
    {0x89, L"Panic call received", true, 'A'},
    {0x8A, L"Alarm call received", true, 'A'},
    {0x8B, L"Porter message activation", true, 'A'},
    {0x8C, L"Door open indication", true, 'A'},
    {0x8D, L"Door close indication", true, 'A'},
    {0x8E, L"General call from the porter", true, 'A'},
    {0x8F, L"Silent call", true, 'A'},
    {0x90, L"Engage signal", true, 'A'},
    {0x91, L"Self test", true, 'A'},
};

// The lines of a command's tail; the data byte is 0x01 (the 2nd address,
// or the Intercom parameter), the line check byte 0x3C, the last one 0x99.
lines_t tail_lines(char tail) {
  // Depth 4 holds what belongs to the command. The last check byte belongs to the frame and so
  // returns to depth 2, printed as bare hex, while the line check has a 0x prefix.
  switch (tail) {
    case 'A':
      // The address bytes 00 05 are shown; the data byte after the command gets no line.
      return {L"4|Address: 5", L"4|CRC = 0x3c", L"2|CRC 99"};
    case 'B':
      // Neither the address nor the data byte is shown, only the two checks.
      return {L"4|CRC = 0x3c", L"2|CRC 99"};
    case 'C':
      // The address is shown as the sender, and the data byte 0x01 picks the 2nd address as
      // target. The item has two blanks after its colon, the summary only one.
      return {L"4|Programming", L"4|From: 5", L"4|Programming:  2nd address", L"4|CRC = 0x3c", L"2|CRC 99"};
    default:
      // Reached by D. The data byte 0x01 says that the address bytes are an intercom number, which
      // sits one level deeper than the parameter that decides it.
      return {L"4|Parameter Intercom", L"5|Intercom = 5", L"4|CRC = 0x3c", L"2|CRC 99"};
  }
}

}  // namespace

TEST(VelmarBusMessageTables, WorkedExampleUpdateCodeRelaysAskDoorOpenToAddress5) {
  // The body in order: 0xFF for an ASK command, 00 05 for the address, 01 for door open, 00 as
  // data, 3C as the line check and 99 as the last check. Seven bytes plus the six fixed ones give
  // the 13 below.
  packet_t frame = update_frame(0xF9, {0xFF, 0x00, 0x05, 0x01, 0x00, 0x3C, 0x99});
  EXPECT_EQ(dissected(frame), (lines_t{L"0|Protocol selector:  Update code", L"1|Payload bytes: 13",
                                       L"1|Message ASK", L"2|Type:  ASK command", L"3|Command:  Door open",
                                       L"4|Address: 5", L"4|CRC = 0x3c", L"2|CRC 99"}));
  // The summary runs the marked texts together without a blank. The message name and the type are
  // not among them.
  EXPECT_EQ(summary_of(frame), L"Update codeDoor open");
  EXPECT_EQ(bus_message_dissector().name(), L"Serial data");
}

TEST(VelmarBusMessageTables, InterfaceCommandsAreNamedAndMarked) {
  struct {
    std::uint8_t command;
    std::wstring name;
  } cases[] = {{0x66, L"Find code"},
               {0x21, L"No more nodes"},
               {0x65, L"Explicit code"},
               {0x64, L"Domain code"},
               {0x63, L"Write connection"}};
  for (const auto& c : cases) {
    packet_t frame = packet_of({c.command, 0x02, 0xAA, 0xBB});
    // The two payload bytes are present but get no line: these commands consist of the selector
    // item alone.
    EXPECT_EQ(dissected(frame), lines_t{L"0|Protocol selector:  " + c.name});
    EXPECT_EQ(summary_of(frame), c.name);
  }
  // Commands without a row: the code in hex and nothing more.
  struct {
    std::uint8_t command;
    // Hex is printed in capitals and without leading zeros, so 0x00 reads as a single 0.
    std::wstring hex;
  } unknown[] = {{0x7F, L"7F"}, {0x00, L"0"}, {0xA2, L"A2"}};
  for (const auto& c : unknown) {
    packet_t frame = packet_of({c.command, 0x01, 0x00});
    EXPECT_EQ(dissected(frame), lines_t{L"0|Protocol selector:  Unknown code " + c.hex});
    // An unknown selector adds nothing to the summary, so the text is empty rather than a code.
    EXPECT_EQ(summary_of(frame), L"");
  }
}

TEST(VelmarBusMessageTables, WelcomeShowsItsWholePayloadAsText) {
  // The length byte has to match the text: VELMAR01, a blank and A are ten characters.
  packet_t frame = packet_of({0x23, 10, 'V', 'E', 'L', 'M', 'A', 'R', '0', '1', ' ', 'A'});
  EXPECT_EQ(dissected(frame),
            (lines_t{L"0|Protocol selector:  Welcome", L"1|Payload bytes: 10", L"1|VELMAR01 A"}));
  EXPECT_EQ(summary_of(frame), L"Welcome");

  // The adapter's state after its identity: control bytes read as their
  // values, and bytes that happen to be marker values stay out of the
  // summary.
  const struct {
    std::vector<std::uint8_t> payload;
    std::wstring text;
  } cases[] = {
      {{'Q', 'u', 'o', 'r', 'i', 'n', '0', '1', 1, 1, 0x7E, 1, 0x11}, L"Quorin01[01][01]~[01][11]"},
      {{'Q', 0x0E, 'x', 0x0F, 0x10, 0x7F, 0x9F, 0xA0, 0xE9}, L"Q[0E]x[0F][10][7F][9F]\xA0\xE9"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes{0x23, static_cast<std::uint8_t>(c.payload.size())};
    bytes.insert(bytes.end(), c.payload.begin(), c.payload.end());
    const packet_t welcome = packet_of(bytes);
    // Only the last item is compared, since the selector and length lines are covered above.
    EXPECT_EQ(dissected(welcome).back(), L"1|" + c.text);
    // The payload text never reaches the summary, whatever bytes it holds.
    EXPECT_EQ(summary_of(welcome), L"Welcome");
  }
}

TEST(VelmarBusMessageTables, EveryMessageCodeIsNamedButNotSummed) {
  for (const auto& c : message_cases) {
    // With an empty body the frame stops after the fixed bytes, so even ASK and Manchester show
    // nothing beyond the three head lines.
    packet_t frame = update_frame(static_cast<std::uint8_t>(c.code), {});
    EXPECT_EQ(dissected(frame), update_head(0, c.name)) << std::hex << c.code;
    EXPECT_EQ(summary_of(frame), L"Update code") << std::hex << c.code;
  }
  // A body after a message without a layout is left alone.
  EXPECT_EQ(dissected(update_frame(0x90, {1, 2, 3, 4})), update_head(4, L"Velm configuration preset"));
  EXPECT_EQ(dissected(update_frame(0xBD, {})), update_head(0, L"Unknown code BD"));
  EXPECT_EQ(dissected(update_frame(0x7F, {})), update_head(0, L"Unknown code 7F"));
}

TEST(VelmarBusMessageTables, EveryAskCommandWithItsTail) {
  for (const auto& c : ask_cases) {
    // The command has seven bits: the top bit of its byte is skipped.
    std::uint8_t command = static_cast<std::uint8_t>(c.code | (c.code % 2 ? 0x80 : 0x00));
    // The data byte is 0x01 throughout, which is what the fixed texts in tail_lines rely on for
    // tails C and D.
    packet_t frame = update_frame(0xF9, {0xFF, 0x00, 0x05, command, 0x01, 0x3C, 0x99});
    lines_t expected =
        joined(update_head(7, L"ASK"),
               joined({L"2|Type:  ASK command", L"3|Command:  " + std::wstring(c.name)}, tail_lines(c.tail)));
    EXPECT_EQ(dissected(frame), expected) << std::hex << c.code;
    std::wstring summary = L"Update code" + std::wstring(c.marked ? c.name : L"");
    // The target is marked as well and follows the name directly, with one blank after the colon
    // where the item has two.
    if (c.tail == 'C') summary += L"Programming: 2nd address";
    EXPECT_EQ(summary_of(frame), summary) << std::hex << c.code;
  }
}

TEST(VelmarBusMessageTables, EveryManchesterCommandWithItsTail) {
  for (const auto& c : manchester_cases) {
    // The code goes in as it is, because all eight bits count here: 0x01 is a call and 0x81
    // switches the audio off. Masking the top bit as for ASK would mix the two up.
    packet_t frame =
        update_frame(0xFA, {0xFF, 0x00, 0x05, static_cast<std::uint8_t>(c.code), 0x01, 0x3C, 0x99});
    lines_t expected = joined(
        update_head(7, L"Manchester"),
        joined({L"2|Type:  Manchester command", L"3|Command:  " + std::wstring(c.name)}, tail_lines(c.tail)));
    EXPECT_EQ(dissected(frame), expected) << std::hex << c.code;
    // For the unmarked 0x11 and 0x1A the name drops out, which leaves the frame name followed
    // directly by the target.
    std::wstring summary = L"Update code" + std::wstring(c.marked ? c.name : L"");
    if (c.tail == 'C') summary += L"Programming: 2nd address";
    EXPECT_EQ(summary_of(frame), summary) << std::hex << c.code;
  }
}

TEST(VelmarBusMessageTables, ProgrammingTargetsAndParameters) {
  // The position in this list is the target code sent in the data byte, so the order matters.
  const wchar_t* targets[] = {L"Main address", L"2nd address", L"3rd address", L"Intercom:", L"Call forward"};
  for (std::uint8_t target = 0; target < 5; ++target) {
    // The address is read high byte first: 01 02 is 1 * 256 + 2 = 258, as the From line shows.
    packet_t frame = update_frame(0xF9, {0xFF, 0x01, 0x02, 0x0D, target, 0x3C, 0x99});
    lines_t lines = dissected(frame);
    // Three head lines, type, command and the five of tail C. It has to be an ASSERT, since the
    // indexing below would run past a shorter list.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[5], L"4|Programming");
    EXPECT_EQ(lines[6], L"4|From: 258");
    EXPECT_EQ(lines[7], L"4|Programming:  " + std::wstring(targets[target]));
    EXPECT_EQ(summary_of(frame),
              L"Update codeSending Brovina receiver parameterProgramming: " + std::wstring(targets[target]));
  }
  // An unknown target is shown by its code; the summary keeps the marked prefix.
  packet_t unknown = update_frame(0xF9, {0xFF, 0x00, 0x05, 0x12, 0x09, 0x3C, 0x99});
  // Index 7 is the target line again. at() throws on a list that is too short, which fails the
  // test instead of reading past the end.
  EXPECT_EQ(dissected(unknown).at(7), L"4|Programming:  Unknown code 9");

  // Manchester 0x18 (tail D): parameter 0 is an address, 1 an intercom, 2
  // has no row, so only the parameter item and the check bytes follow.
  struct {
    std::uint8_t parameter;
    lines_t lines;
  } cases[] = {
      {0x00, {L"4|Parameter Address", L"5|Address: 261", L"4|CRC = 0x3c", L"2|CRC 99"}},
      {0x01, {L"4|Parameter Intercom", L"5|Intercom = 261", L"4|CRC = 0x3c", L"2|CRC 99"}},
      {0x02, {L"4|Parameter Unknown code 2", L"4|CRC = 0x3c", L"2|CRC 99"}},
  };
  // The same address bytes 01 05 are read in two ways: as address 261 or as intercom 261, since 1
  // * 256 + 5 = 261. With an unknown parameter they are not shown at all, and the check bytes
  // still line up.
  for (const auto& c : cases) {
    packet_t frame = update_frame(0xFA, {0xFF, 0x01, 0x05, 0x18, c.parameter, 0x3C, 0x99});
    EXPECT_EQ(dissected(frame),
              joined(joined(update_head(7, L"Manchester"),
                            {L"2|Type:  Manchester command", L"3|Command:  Kemra programming "}),
                     c.lines));
    // The parameter is not marked, so all three cases share one summary, ending in the blank that
    // belongs to the command's name.
    EXPECT_EQ(summary_of(frame), L"Update codeKemra programming ");
  }
}

TEST(VelmarBusMessageTables, SerialNumbersGoIntoTheSummary) {
  struct {
    std::uint8_t message, type;
    std::wstring kind;
  } cases[] = {{0xF9, 0x67, L"ASK"}, {0xFA, 0xFE, L"Manchester"}};
  for (const auto& c : cases) {
    // After the type come four serial bytes, shown as one run of lower-case hex, and then the
    // check byte F0. The last byte, 99, counts in the length but gets no line.
    packet_t frame = update_frame(c.message, {c.type, 0x89, 0xAB, 0xCD, 0xEF, 0xF0, 0x99});
    EXPECT_EQ(dissected(frame), joined(update_head(7, c.kind), {L"2|Type:  " + c.kind + L" serial number",
                                                                L"3|Serial number: 89abcdef", L"2|CRC f0"}));
    // Type and number are both marked here, so the digits follow the type's text with nothing
    // between them.
    EXPECT_EQ(summary_of(frame), L"Update code" + c.kind + L" serial number89abcdef");
  }
  // A type without a row: named by its code; the check byte follows it.
  EXPECT_EQ(dissected(update_frame(0xF9, {0x10, 0x22})),
            joined(update_head(2, L"ASK"), {L"2|Type:  Unknown code 10", L"2|CRC 22"}));
}

TEST(VelmarBusMessageTables, ShortFramesStopWhereTheDataEnds) {
  // Even the length byte is absent, so its line is left out, yet the selector is still named in
  // both results.
  EXPECT_EQ(dissected(packet_of({0x75})), lines_t{L"0|Protocol selector:  Update code"});
  EXPECT_EQ(summary_of(packet_of({0x75})), L"Update code");
  // An empty packet is valid input and gives an empty list.
  EXPECT_EQ(dissected(packet_of({})), lines_t{});
  // Cut inside the ASK body: the items before the cut only.
  packet_t cut = update_frame(0xF9, {0xFF, 0x00, 0x05});
  // The address bytes 00 05 did arrive, but their line comes after the command's, and the command
  // byte is cut off. The length line still appears, with 6 + 3 = 9.
  EXPECT_EQ(dissected(cut), joined(update_head(3, L"ASK"), {L"2|Type:  ASK command"}));
}
