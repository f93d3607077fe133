// The dissector engine of the trace: the itemed dissectors that break a
// packet into a flat list of items (text, nesting depth, byte range), the
// field-list interpreter that drives the table-driven one, the marker
// characters that item texts carry, and the conversion of an item list into
// a tree or into lines of text. No dissector ever reads past its packet.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "net/dissector.h"
#include "net/packet.h"

namespace net {
namespace details {

// Marker characters inside item texts; they never reach the screen or a
// file. A summary segment runs from summary_open to the next marker_close;
// a colour segment runs from colour_open (hex digits 0xRRGGBB) to the next
// marker_close.
constexpr wchar_t summary_open = L'\x0e';
constexpr wchar_t marker_close = L'\x0f';
constexpr wchar_t colour_open = L'\x10';

// The colour a summary reports when no item sets one (shown as white).
constexpr std::uint32_t no_colour = 0xFFFFFFFFu;

// One entry of a dissection. An item whose end is 0 reaches the end of the
// packet when a tree is built.
struct dissected_item_t {
  std::wstring text;   // may hold marker characters
  int depth = 0;       // nesting level, 0 = top
  unsigned begin = 0;  // offset of the item's first byte in the packet
  unsigned end = 0;    // offset one past its last byte
};
using dissected_items_t = std::vector<dissected_item_t>;

// A dissector that also breaks a packet into items.
class dissector_itemed_t : public dissector_t {
 public:
  // Appends the packet's items to `items`; never clears the list.
  virtual void dissect(const packet_t& packet, dissected_items_t& items) const = 0;
};

// Text that arrived outside frames ("Logging data"): one item per line.
class dissector_logger_t : public dissector_itemed_t {
 public:
  // The one instance of the process.
  static const dissector_logger_t& instance();

  std::wstring name() const override;
  // The first 24 bytes at most, carriage returns and line feeds left out,
  // "..." appended when the packet holds 24 bytes or more. *colour, when
  // given, becomes no_colour.
  std::wstring summary(const packet_t& packet, std::uint32_t* colour) const override;
  // One item per non-empty line ended by a carriage return or a line feed;
  // bytes after the last line end give no item.
  void dissect(const packet_t& packet, dissected_items_t& items) const override;
};

struct field_t;

// A table-driven dissector ("Serial data"), bound to a static root field list.
class dissector_tabled_t : public dissector_itemed_t {
 public:
  explicit dissector_tabled_t(const field_t* root) : root_(root) {}

  std::wstring name() const override;
  // The concatenated summary segments of the packet's items. *colour, when
  // given, becomes the colour of the first item that carries a colour
  // segment, or no_colour.
  std::wstring summary(const packet_t& packet, std::uint32_t* colour) const override;
  void dissect(const packet_t& packet, dissected_items_t& items) const override;

 private:
  const field_t* root_;
};

// ---- the field-list interpreter ----

// The state of one dissection: a bit position over the packet bytes, the
// nesting depth and the value stack that fields and callbacks share.
struct bit_cursor_t {
  const std::uint8_t* data = nullptr;
  unsigned position = 0;  // in bits
  unsigned end = 0;       // bit count of the packet
  int depth = 0;
  std::vector<std::int32_t> stack;
};

using field_callback_t = void (*)(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items);

// One row of a value table; a table ends with a row whose text is null. The
// same table names the codes of a reading field and, as `expander`, leads
// the expand callback that follows it to a code's sub list.
struct field_value_t {
  int code;
  const wchar_t* text;  // catalogue key
  const field_t* sub;   // field list or null
};

// Field kinds.
enum : int {
  field_end = 0,       // stop this list
  field_read_lsb = 1,  // read width bits, chunks read later more significant
  field_read_msb = 2,  // read width bits, chunks read later less significant
  field_bytes = 3,     // pop a count, show that many bytes as characters (control bytes as "[0A]")
  field_skip = 4,      // position += width
  field_back = 5,      // position -= width (not below 0)
  field_call = 6,      // call funct
};

// One row of a static field list; a list ends with a row of kind field_end.
struct field_t {
  int kind;
  int width;  // bits (at most 32 for the reading kinds)
  // Catalogue key; for formatting callbacks a printf-style format taking one
  // integer. Null for none.
  const wchar_t* text;
  const field_value_t* table;  // the code names, or the expander
  field_callback_t funct;
};

// Runs one field list over the cursor, appending items. Rows with a width
// stop the list once the data is used up; a read that needs bits past the
// end takes them as 0. Item ranges never reach past the packet.
void interpret_fields(bit_cursor_t& cursor, const field_t* list, dissected_items_t& items);

// The top value, removed; 0 when the stack is empty.
std::int32_t pop_value(bit_cursor_t& cursor);
void push_value(bit_cursor_t& cursor, std::int32_t value);

// The translated text of the table's first row whose code is the value;
// otherwise "Unknown code" and the value in upper-case hex ("Unknown code 1F").
std::wstring code_name(std::int32_t value, const field_value_t* table);

// Field callbacks of the tables.
// Pops v, extends its sign from bit (width-1) when 0 < width < 32, and shows
// it through the row's format.
void show_signed(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items);
// Pops v and shows its low `width` bits (all of them for width 0 or 32)
// through the row's format: for counts and check bytes, which have no sign.
void show_unsigned(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items);
// Pops a, pops b, pushes a, pushes b.
void swap_values(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items);
// Pops a, pushes it twice.
void dup_value(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items);
// Pops v and runs, one level deeper, the sub list of the expander's row for
// v; nothing when there is no such row.
void expand_value(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items);
// Pops v and shows the row's text and a blank, then the name of v in the
// row's table.
void show_named(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items);
// Pops n and shows the row's text followed by the next n bytes (fewer when
// the data ends) as characters; a control byte (below 0x20, 0x7F to 0x9F)
// shows as its value in hex between brackets, "[0A]", never as a marker.
void show_string(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items);

// ---- texts ----

// Every substring between a summary_open and the next marker_close,
// concatenated with nothing between them.
std::wstring summary_text(const std::wstring& text);
// The text without marker characters; a colour segment goes whole.
std::wstring clean_text(const std::wstring& text);
// The colour of a colour segment of the text (the last one), or false.
bool colour_of(const std::wstring& text, std::uint32_t& colour);

// The catalogue's translation of a table text. Marker characters are not
// part of the keys: each run of text between them is translated by itself.
std::wstring translate_table_text(const wchar_t* text);

// Formats one integer through a printf-style format with at most one
// conversion (d, i, u, x, X, o or c, with flags, width and precision;
// "%%" is a percent sign). Anything else is copied as it stands, so no
// text can make it read a second argument.
std::wstring format_value(const std::wstring& format, std::int32_t value);

// The translated format, or the key itself when the translation does not
// carry the same conversions in the same order.
std::wstring translate_format(const wchar_t* key);

// Narrow text for a file line: characters up to 0xFF as bytes (the trace
// file's code page is Latin-1 compatible), others as "?", and control
// characters (below 0x20, line ends included) as "." so that a text never
// breaks its line.
std::string to_line_text(const std::wstring& text);

// ---- trees and lines ----

// The bytes of one item, attached to its tree item.
struct data_range_t {
  packet_t packet;
  unsigned begin = 0;
  unsigned end = 0;
};

// What build_item_tree adds to: the trace window's tree control, or a
// model in tests. Handles are opaque; null is the top level.
class item_tree_t {
 public:
  using item_t = void*;

  virtual ~item_tree_t() = default;
  // Adds a last child of `parent` with the text and the data range.
  virtual item_t add_item(item_t parent, const std::wstring& text, const data_range_t& range) = 0;
  virtual void expand_item(item_t item) = 0;
};

// Dissects the packet into a fresh list and adds the items, by depth, under
// `parent`, each with its clean text and its range (end 0 standing for the
// packet's end); the last item added at each level is expanded.
void build_item_tree(const dissector_itemed_t& dissector, const packet_t& packet, item_tree_t& tree,
                     item_tree_t::item_t parent);

// Dissects the packet into a fresh list and writes each item as one line:
// 4 x depth + 4 blanks, its clean text (to_line_text), a line feed.
void write_items(const dissector_itemed_t& dissector, const packet_t& packet, std::ostream& out);

}  // namespace details
}  // namespace net
