// The dissector engine: bit reads, values and callbacks, marker texts, the
// logging dissector, item trees and item lines, formats taken from the
// catalogue, and packets too short for their tables.
#include "net/DissectorEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "net/BusMessageTables.h"
#include "stdext/message.h"

using namespace net;
using namespace net::details;

namespace {

// A cursor over exactly `bytes` (heap, so a read past the end is caught by
// the address sanitizer).
struct exact_buffer_t {
  // An empty vector allocates nothing: data stays null and size 0, so cursor() yields a cursor
  // whose end is 0. The case with no bytes at all depends on this.
  explicit exact_buffer_t(std::vector<std::uint8_t> bytes) : size(bytes.size()) {
    if (size) {
      data.reset(new std::uint8_t[size]);
      std::copy(bytes.begin(), bytes.end(), data.get());
    }
  }
  // The end is counted in bits, so two bytes give 16. The cursor takes a raw pointer into memory
  // that this struct owns, so the buffer must outlive it.
  bit_cursor_t cursor() const {
    bit_cursor_t c;
    c.data = data.get();
    c.end = static_cast<unsigned>(size * 8);
    return c;
  }
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size;
};

// Callers keep the result after the temporary vector they passed is gone, as the frames below do,
// so this relies on packet_t holding its own bytes.
packet_t packet_of(const std::vector<std::uint8_t>& bytes) {
  return packet_t(bytes.data(), bytes.data() + bytes.size());
}

// A tree for tests: nodes in order of creation.
class tree_model_t : public item_tree_t {
 public:
  struct node_t {
    int parent;  // index, -1 for the top
    std::wstring text;
    unsigned begin, end;
    bool expanded = false;
  };
  // A handle is the node's index plus one, which keeps null free to mean "no parent". The first
  // node returns handle 1, and passing that back as a parent gives index 0; a null parent gives
  // -1.
  item_t add_item(item_t parent, const std::wstring& text, const data_range_t& range) override {
    int parent_index = parent ? static_cast<int>(reinterpret_cast<std::intptr_t>(parent)) - 1 : -1;
    nodes.push_back({parent_index, text, range.begin, range.end});
    return reinterpret_cast<item_t>(static_cast<std::intptr_t>(nodes.size()));
  }
  // Undoes the plus one of add_item. A null handle would give index -1, which at() turns into an
  // exception instead of a stray write.
  void expand_item(item_t item) override {
    nodes.at(reinterpret_cast<std::intptr_t>(item) - 1).expanded = true;
  }
  std::vector<node_t> nodes;
};

// Covers the three outcomes the catalogue test needs: a format with the same conversions, a format
// with other conversions, and plain text. Everything else comes back unchanged, as for a text the
// catalogue does not hold.
std::wstring test_translator(const std::wstring& text) {
  if (text == L"Address: %d") return L"Adresse: %d";
  if (text == L"CRC = 0x%02x") return L"Pruefsumme %s %d";  // conversions differ: not used
  if (text == L"Door open") return L"Tuer auf";
  return text;
}

}  // namespace

TEST(VelmarDissectorEngine, ReadsBitsLeastSignificantFirstInEitherOrder) {
  // A row holds its operation, its width in bits, a format, a value table and a callback; a
  // field_end row closes the list.
  static const field_t msb16[] = {{field_read_msb, 16, nullptr, nullptr, nullptr},
                                  {field_end, 0, nullptr, nullptr, nullptr}};
  static const field_t lsb16[] = {{field_read_lsb, 16, nullptr, nullptr, nullptr},
                                  {field_end, 0, nullptr, nullptr, nullptr}};
  // 0x85 is 1000 0101: the low seven bits give 5, the skip drops the top bit, and the next read
  // starts on a byte boundary and gets 0x42 whole.
  static const field_t seven_then_skip[] = {{field_read_lsb, 7, nullptr, nullptr, nullptr},
                                            {field_skip, 1, nullptr, nullptr, nullptr},
                                            {field_read_lsb, 8, nullptr, nullptr, nullptr},
                                            {field_end, 0, nullptr, nullptr, nullptr}};
  // The first read leaves the position at 8, so going back 16 stops at 0. The last read then takes
  // the low four bits of 0x5A, which are 0xA, and ends at position 4.
  static const field_t back[] = {{field_read_lsb, 8, nullptr, nullptr, nullptr},
                                 {field_back, 16, nullptr, nullptr, nullptr},
                                 {field_read_lsb, 4, nullptr, nullptr, nullptr},
                                 {field_end, 0, nullptr, nullptr, nullptr}};
  // For 0x12, 0x34 the msb read makes the earlier byte the high one (0x1234) and the lsb read
  // makes it the low one (0x3412). The stack is listed oldest value first. A read that starts
  // inside the data still moves the position by its full width, so one byte read as 16 bits ends
  // at 16, past the end.
  struct {
    const field_t* list;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> stack;
    unsigned position;
  } cases[] = {
      {msb16, {0x12, 0x34}, {0x1234}, 16},
      {lsb16, {0x12, 0x34}, {0x3412}, 16},
      {seven_then_skip, {0x85, 0x42}, {5, 0x42}, 16},
      {back, {0x5A, 0x00}, {0x5A, 0xA}, 4},  // back does not go below the first bit
      {msb16, {0x12}, {0x1200}, 16},         // bits past the end read as 0
      {lsb16, {}, {}, 0},                    // nothing to read: the list stops
  };
  for (const auto& c : cases) {
    exact_buffer_t buffer(c.bytes);
    bit_cursor_t cursor = buffer.cursor();
    dissected_items_t items;
    interpret_fields(cursor, c.list, items);
    EXPECT_EQ(cursor.stack, c.stack);
    EXPECT_EQ(cursor.position, c.position);
    // These rows have no format, table or callback, so they only move the cursor and push values.
    EXPECT_TRUE(items.empty());
  }
}

TEST(VelmarDissectorEngine, StackOperationsAndFormattingCallbacks) {
  bit_cursor_t cursor;
  EXPECT_EQ(pop_value(cursor), 0);  // an empty stack pops as 0
  push_value(cursor, 1);
  push_value(cursor, 2);
  // Swap and dup work on the stack alone, so a field without width or format is enough for them.
  // The top of the stack is the back of the vector: pushing 1 then 2 and swapping leaves 1 on top,
  // and dup repeats that 1.
  field_t none{field_call, 0, nullptr, nullptr, nullptr};
  dissected_items_t items;
  swap_values(cursor, none, items);
  EXPECT_EQ(cursor.stack, (std::vector<std::int32_t>{2, 1}));
  dup_value(cursor, none, items);
  EXPECT_EQ(cursor.stack, (std::vector<std::int32_t>{2, 1, 1}));
  EXPECT_TRUE(items.empty());

  // The width decides where the sign bit lies: 0xF0 shown signed at width 8 is 240 - 256 = -16,
  // while the unsigned callback keeps 240 and prints f0. Flags, field width and precision in the
  // format must work as in printf.
  struct {
    field_callback_t callback;
    int width;
    const wchar_t* format;
    std::int32_t value;
    std::wstring text;
  } cases[] = {
      {show_signed, 8, L"%d", 0xF0, L"-16"},
      {show_signed, 32, L"%08x", static_cast<std::int32_t>(0x89ABCDEF), L"89abcdef"},
      {show_signed, 0, L"%d", 0xF0, L"240"},  // width 0 leaves the value as it is
      {show_signed, 16, L"From: %d", 5, L"From: 5"},
      {show_unsigned, 8, L"CRC = 0x%02x", 0xF0, L"CRC = 0xf0"},
      {show_unsigned, 8, L"Payload bytes: %d", 200, L"Payload bytes: 200"},
      {show_unsigned, 8, L"%#X%%", 0x2A, L"0X2A%"},
      {show_unsigned, 8, L"|%-4d|", 0x2A, L"|42  |"},
      {show_unsigned, 8, L"%+d", 0x2A, L"+42"},
      {show_unsigned, 8, L"%5.3d", 0x2A, L"  042"},
      {show_unsigned, 8, L"%#o", 0x2A, L"052"},
      {show_unsigned, 8, L"%d %d %s %n", 7, L"7 %d %s %n"},  // one value only; the rest stands as written
  };
  for (const auto& c : cases) {
    bit_cursor_t at;
    // Bit 24 is the start of byte 3, as if the bytes before it had just been read. The callback is
    // called directly, so the cursor has to be set up by hand.
    at.position = 24;
    at.end = 64;
    push_value(at, c.value);
    field_t field{field_call, c.width, c.format, nullptr, c.callback};
    dissected_items_t made;
    c.callback(at, field, made);
    ASSERT_EQ(made.size(), 1u) << c.format;
    EXPECT_EQ(made[0].text, c.text) << c.format;
    EXPECT_EQ(made[0].end, 3u);
    // An item covers the bytes its value came from, counted back from the position and stopped at
    // byte 0. Width 8 gives 2 to 3, width 16 gives 1 to 3, width 32 would need four bytes and
    // gives 0 to 3, and width 0 gives the empty range 3 to 3.
    EXPECT_EQ(made[0].begin, 3u - std::min(3u, static_cast<unsigned>(c.width) / 8));
  }
}

TEST(VelmarDissectorEngine, CodeNamesAndMarkerTexts) {
  EXPECT_EQ(code_name(0xBD, message_codes), L"Unknown code BD");
  EXPECT_EQ(code_name(31, message_codes), L"Unknown code 1F");
  EXPECT_EQ(code_name(0x94, message_codes), L"Memory data");
  EXPECT_EQ(clean_text(code_name(0x01, ask_commands)), L"Door open");

  // Byte 0x0e opens a summary segment, 0x10 opens a colour segment and 0x0f closes either; an
  // unclosed segment runs to the end of the text. The summary joins the summary segments with
  // nothing between them. The literals are split after a marker because a following hex digit,
  // such as the D of Door, would otherwise become part of the escape.
  struct {
    std::wstring text, summary, clean;
  } cases[] = {
      {L"Command:  \x0e"
       L"Door open\x0f",
       L"Door open", L"Command:  Door open"},
      {L"\x0e"
       L"Update code\x0f"
       L"x\x0e"
       L"Door open\x0f",
       L"Update codeDoor open", L"Update codexDoor open"},
      {L"a\x10"
       L"ff8000\x0f"
       L"b",
       L"", L"ab"},  // a colour segment goes whole
      {L"plain", L"", L"plain"},
      {L"\x0eopen", L"open", L"open"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summary_text(c.text), c.summary);
    EXPECT_EQ(clean_text(c.text), c.clean);
  }
}

TEST(VelmarDissectorEngine, SummaryColourComesFromTheFirstItemWithOne) {
  // Only code 1 carries a colour, and its mixed-case digits check that parsing ignores case. The
  // entry with a null text ends the table.
  static const field_value_t coloured[] = {{1,
                                            L"\x0e"
                                            L"red\x0f\x10"
                                            L"Ff0000\x0f",
                                            nullptr},
                                           {2, L"plain", nullptr},
                                           {0, nullptr, nullptr}};
  static const field_t list[] = {{field_read_lsb, 8, nullptr, coloured, nullptr},
                                 {field_read_lsb, 8, nullptr, coloured, nullptr},
                                 {field_end, 0, nullptr, nullptr, nullptr}};
  dissector_tabled_t dissector(list);
  std::uint32_t colour = 0xFFFFFF;
  // The first byte gives "plain", which has neither summary nor colour, so both must come from the
  // second.
  EXPECT_EQ(dissector.summary(packet_of({2, 1}), &colour), L"red");
  EXPECT_EQ(colour, 0xFF0000u);
  colour = 0xFFFFFF;
  // With no colour in any item the caller's old value must be overwritten, not left at 0xFFFFFF.
  dissector.summary(packet_of({2, 2}), &colour);
  EXPECT_EQ(colour, no_colour);
  // The colour pointer may be null. The one-byte packet also stops the list before its second row,
  // so "red" appears once.
  EXPECT_EQ(dissector.summary(packet_of({1}), nullptr), L"red");
}

TEST(VelmarDissectorEngine, LoggerSplitsLinesAndSumsUpTheFirstBytes) {
  const dissector_logger_t& logger = dissector_logger_t::instance();
  EXPECT_EQ(logger.name(), L"Logging data");

  // These lengths sit on either side of the limit: 24 bytes already get the dots, 23 do not.
  std::string twenty_four(24, 'x'), twenty_three(23, 'x');
  std::uint32_t colour = 0xFFFFFF;
  EXPECT_EQ(logger.summary(packet_of({twenty_four.begin(), twenty_four.end()}), &colour),
            std::wstring(24, L'x') + L"...");
  EXPECT_EQ(colour, no_colour);
  EXPECT_EQ(logger.summary(packet_of({twenty_three.begin(), twenty_three.end()}), nullptr),
            std::wstring(23, L'x'));
  EXPECT_EQ(logger.summary(packet_of({'o', '\r', '\n', 'k'}), nullptr), L"ok");

  // Only a finished line becomes an item, so "abc" and the trailing "rest" give none. The range
  // leaves out the line end, and runs of line ends make no empty items: in the third case "ab" is
  // bytes 1 to 3, two returns follow, and "cd" is bytes 5 to 7.
  struct {
    std::string bytes;
    std::vector<std::tuple<std::wstring, unsigned, unsigned>> items;
  } cases[] = {
      {"abc", {}},
      {"abc\r\n", {{L"abc", 0, 3}}},
      {"\nab\r\rcd\nrest", {{L"ab", 1, 3}, {L"cd", 5, 7}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    dissected_items_t items;
    logger.dissect(packet_of({c.bytes.begin(), c.bytes.end()}), items);
    // Stops the test on a mismatch, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(items.size(), c.items.size()) << c.bytes;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].text, std::get<0>(c.items[i]));
      EXPECT_EQ(items[i].depth, 0);
      EXPECT_EQ(items[i].begin, std::get<1>(c.items[i]));
      EXPECT_EQ(items[i].end, std::get<2>(c.items[i]));
    }
  }
}

TEST(VelmarDissectorEngine, ItemTreeNestsByDepthAndExpandsTheLastOfEachLevel) {
  // An Update code frame relaying an ASK Door open to address 5.
  packet_t frame = packet_of({0x75, 13, 1, 2, 3, 0xF9, 0, 0, 0xFF, 0x00, 0x05, 0x81, 0x00, 0x3C, 0x99});
  tree_model_t tree;
  build_item_tree(bus_message_dissector(), frame, tree, nullptr);
  // A parent is an index into this same list, so "Address: 5" with parent 4 hangs under the
  // Command row. Rows made without consuming bits have an empty range, such as 11 to 11. The last
  // child of each parent is expanded: of the rows under "Message ASK" that is "CRC 99", not
  // "Type".
  struct {
    int parent;
    std::wstring text;
    unsigned begin, end;
    bool expanded;
  } expected[] = {
      {-1, L"Protocol selector:  Update code", 0, 1, true},
      {0, L"Payload bytes: 13", 1, 2, false},
      {0, L"Message ASK", 5, 6, true},
      {2, L"Type:  ASK command", 8, 9, false},
      {3, L"Command:  Door open", 11, 11, true},
      {4, L"Address: 5", 12, 12, false},
      {4, L"CRC = 0x3c", 13, 14, true},
      {2, L"CRC 99", 14, 15, true},
  };
  ASSERT_EQ(tree.nodes.size(), std::size(expected));
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    EXPECT_EQ(tree.nodes[i].parent, expected[i].parent) << i;
    EXPECT_EQ(tree.nodes[i].text, expected[i].text) << i;
    EXPECT_EQ(tree.nodes[i].begin, expected[i].begin) << i;
    EXPECT_EQ(tree.nodes[i].end, expected[i].end) << i;
    EXPECT_EQ(tree.nodes[i].expanded, expected[i].expanded) << i;
  }

  // An item that ends at 0 reaches the end of the packet; an item deeper
  // than any before it hangs under the parent.
  static const field_t inner[] = {{field_call, 0, L"inner %d", nullptr, show_signed},
                                  {field_end, 0, nullptr, nullptr, nullptr}};
  // Code 0 is a real entry here and the null text marks the end. Nothing has been read, so the
  // value looked up is 0, the pop of an empty stack, and the inner list runs one level deeper. The
  // text "x" makes no item of its own.
  static const field_value_t into_inner[] = {{0, L"x", inner}, {0, nullptr, nullptr}};
  static const field_t outer[] = {{field_call, 0, nullptr, into_inner, expand_value},
                                  {field_call, 0, L"top %d", nullptr, show_signed},
                                  {field_end, 0, nullptr, nullptr, nullptr}};
  dissector_tabled_t deep_first(outer);
  tree_model_t flat;
  build_item_tree(deep_first, packet_of({1, 2, 3}), flat, nullptr);
  ASSERT_EQ(flat.nodes.size(), 2u);
  EXPECT_EQ(flat.nodes[0].parent, -1);
  EXPECT_EQ(flat.nodes[0].text, L"inner 0");
  EXPECT_EQ(flat.nodes[0].end, 3u);
  // Both nodes sit at the top, yet both are expanded: the last item is chosen by the depth of the
  // items, and these two have different depths.
  EXPECT_TRUE(flat.nodes[0].expanded);
  EXPECT_EQ(flat.nodes[1].parent, -1);
  EXPECT_TRUE(flat.nodes[1].expanded);
}

TEST(VelmarDissectorEngine, ItemLinesAreIndentedByDepthAndCleaned) {
  packet_t frame = packet_of({0x75, 13, 1, 2, 3, 0xF9, 0, 0, 0xFF, 0x00, 0x05, 0x81, 0x00, 0x3C, 0x99});
  std::ostringstream out;
  write_items(bus_message_dissector(), frame, out);
  // Each level adds four spaces, and the top level already starts with four.
  EXPECT_EQ(out.str(),
            "    Protocol selector:  Update code\n"
            "        Payload bytes: 13\n"
            "        Message ASK\n"
            "            Type:  ASK command\n"
            "                Command:  Door open\n"
            "                    Address: 5\n"
            "                    CRC = 0x3c\n"
            "            CRC 99\n");

  // Line ends and other control bytes inside a text never break the line.
  packet_t welcome = packet_of({0x23, 5, 'a', '\n', 'b', 0xE9, 0x0E});
  std::ostringstream lines;
  write_items(bus_message_dissector(), welcome, lines);
  EXPECT_EQ(lines.str(),
            "    Protocol selector:  Welcome\n        Payload bytes: 5\n        a[0A]b\xE9[0E]\n");
  // A character that does not fit in one byte becomes a question mark, and a control character
  // that reaches this step becomes a dot.
  EXPECT_EQ(to_line_text(L"x\x0100y\r"), "x?y.");
}

TEST(VelmarDissectorEngine, FormatsFromTheCatalogueMustKeepTheirConversions) {
  // The translator is shared by the whole program, so the old one is put back at the end. The
  // checks in between are EXPECT, not ASSERT, so that a failure still reaches that last line.
  stdext::translator_fn previous = stdext::set_translator(test_translator);
  EXPECT_EQ(translate_format(L"Address: %d"), L"Adresse: %d");
  // The translator offers "%s %d" for this text. Using it would make the formatter read an integer
  // as a string, so the original format is kept.
  EXPECT_EQ(translate_format(L"CRC = 0x%02x"), L"CRC = 0x%02x");
  // The text between the markers is looked up without them, and they are put back around the
  // translation; the summary below finds its segment by them.
  EXPECT_EQ(translate_table_text(L"\x0e"
                                 L"Door open\x0f"),
            L"\x0e"
            L"Tuer auf\x0f");
  packet_t frame = packet_of({0x75, 13, 1, 2, 3, 0xF9, 0, 0, 0xFF, 0x00, 0x05, 0x81, 0x00, 0x3C, 0x99});
  EXPECT_EQ(bus_message_dissector().summary(frame, nullptr), L"Update codeTuer auf");
  stdext::set_translator(previous);
}

TEST(VelmarDissectorEngine, ShortPacketsNeverReadPastTheirEnd) {
  // Every prefix of a frame of each shape, over a buffer of exactly that
  // size: items stay inside the data and the summary is made.
  const std::vector<std::vector<std::uint8_t>> frames = {
      {0x75, 13, 1, 2, 3, 0xF9, 0, 0, 0xFF, 0x00, 0x05, 0x8D, 0x03, 0x3C, 0x99},  // ASK, programming tail
      {0x75, 13, 1, 2, 3, 0xFA, 0, 0, 0xFF, 0x00, 0x05, 0x18, 0x01, 0x3C,
       0x99},  // Manchester, parameter tail
      {0x75, 13, 1, 2, 3, 0xF9, 0, 0, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x3C, 0x99},  // serial number
      {0x23, 0xFF, 'V', 'E', 'L', 'M'},  // Welcome, length past the end
  };
  for (const auto& frame : frames) {
    // Runs from the empty prefix to the whole frame, so every cut inside a field or a nested table
    // is tried.
    for (std::size_t n = 0; n <= frame.size(); ++n) {
      exact_buffer_t buffer({frame.begin(), frame.begin() + n});
      bit_cursor_t cursor = buffer.cursor();
      dissected_items_t items;
      // The field list is run on a bare cursor instead of through a packet, so that reads go
      // straight to the exactly sized buffer.
      interpret_fields(cursor, bus_message_fields, items);
      for (const auto& item : items) {
        EXPECT_LE(item.begin, n);
        EXPECT_LE(item.end, n);
      }
      if (n == 1) {
        EXPECT_EQ(items.size(), 1u);  // only the command: the next row needs data
      }
    }
  }
  // The welcome whose length says more than there is shows what there is.
  dissected_items_t items;
  // The length byte is shown as received, 255, but the text item takes only the two bytes present
  // and ends at 4, the packet's size.
  bus_message_dissector().dissect(packet_of({0x23, 0xFF, 'V', 'E'}), items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].text, L"Payload bytes: 255");
  EXPECT_EQ(items[2].text, L"VE");
  EXPECT_EQ(items[2].end, 4u);
}
