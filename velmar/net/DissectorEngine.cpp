// The dissector engine: field-list interpreter, field callbacks, marker
// texts, the logging and table-driven dissectors, trees and item lines.
#include "net/DissectorEngine.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "stdext/message.h"
#include "stdext/text.h"

namespace net {
namespace details {
namespace {

// Widths and precisions past this are cut: no table needs them, and a
// translated format must not make the text grow without bound.
constexpr unsigned max_format_width = 64;

// dissect sets end to the byte count times 8, so this division is exact and gives back the
// packet's size in bytes.
unsigned packet_size_of(const bit_cursor_t& cursor) { return cursor.end / 8; }

// Moves the position by `bits`, never wrapping round.
void advance(bit_cursor_t& cursor, unsigned bits) {
  // Comparing with the room that is left, before adding, keeps the test itself from overflowing. A
  // position held at the maximum is still at or past end, so the loops that compare the two stop
  // as usual.
  cursor.position = bits > std::numeric_limits<unsigned>::max() - cursor.position
                        ? std::numeric_limits<unsigned>::max()
                        : cursor.position + bits;
}

// A negative width counts as 0, so that it cannot turn into a huge unsigned number in the callers.
unsigned field_width(const field_t& field) {
  return field.width > 0 ? static_cast<unsigned>(field.width) : 0;
}

// Reads `width` bits (at most 32), each byte's bits least significant
// first. Bits past the end of the data read as 0; the position still moves.
std::uint32_t read_bits(bit_cursor_t& cursor, unsigned width, bool msb_first) {
  width = std::min(width, 32u);
  std::uint32_t value = 0;
  unsigned done = 0;
  while (done < width) {
    unsigned bit = cursor.position % 8;
    // A chunk never crosses a byte boundary. Twelve bits from the bytes 34 12 (hex) come as 34 and
    // then the low four bits of 12, which are 2: least significant first gives 234, most
    // significant first gives 342.
    unsigned chunk = std::min(8 - bit, width - done);
    // The end is checked for each chunk, so a field that straddles it keeps the bits that exist
    // and gets 0 for the rest.
    std::uint32_t byte = cursor.position < cursor.end ? cursor.data[cursor.position / 8] : 0;
    std::uint32_t part = (byte >> bit) & ((1u << chunk) - 1);
    advance(cursor, chunk);
    if (msb_first)
      value = (value << chunk) + part;
    else
      value |= part << done;
    done += chunk;
  }
  return value;
}

// Appends a packet byte shown as a character. Control bytes (C0, DEL, C1)
// have no glyph and some are the texts' own markers: they are shown as
// their value in hex between brackets, "[0A]".
void append_byte_text(std::wstring& text, std::uint8_t byte) {
  if (byte >= 0x20 && (byte < 0x7F || byte > 0x9F)) {
    text += static_cast<wchar_t>(byte);
    return;
  }
  static const wchar_t digits[] = L"0123456789ABCDEF";
  text += L'[';
  text += digits[byte >> 4];
  text += digits[byte & 15];
  text += L']';
}

// Appends the item with its range kept inside the packet.
void append_item(const bit_cursor_t& cursor, dissected_items_t& items, dissected_item_t item) {
  // Reads may move the position past the end, so a computed range can overshoot: a 32-bit read at
  // byte 1 of a 3-byte packet asks for 1 to 5 and is stored as 1 to 3.
  unsigned size = packet_size_of(cursor);
  item.begin = std::min(item.begin, size);
  item.end = std::min(item.end, size);
  items.push_back(std::move(item));
}

// Gives an empty range at the byte that holds the position. Callers widen it: forward when they
// take the item before reading, backward when the value has already been read.
dissected_item_t item_at(const bit_cursor_t& cursor) {
  dissected_item_t item;
  item.depth = cursor.depth;
  item.begin = item.end = cursor.position / 8;
  return item;
}

// The item of a formatting callback: it ends at the position and starts
// width/8 bytes before.
void append_formatted(const bit_cursor_t& cursor, const field_t& field, std::int32_t value,
                      dissected_items_t& items) {
  dissected_item_t item = item_at(cursor);
  // After an 8-bit value at byte 3 the position is 32, so the item ends at 4 and starts at 3. The
  // min stops begin from wrapping below 0 when the width reaches back past the packet's start.
  item.begin -= std::min(item.begin, field_width(field) / 8);
  item.text = format_value(translate_format(field.text), value);
  append_item(cursor, items, std::move(item));
}

bool is_marker(wchar_t c) { return c == summary_open || c == marker_close || c == colour_open; }

// The conversions of a format ("%02x" and the like), in order; "%%" left out.
std::vector<std::wstring> conversions_of(const std::wstring& format) {
  std::vector<std::wstring> found;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%') continue;
    if (i + 1 < format.size() && format[i + 1] == L'%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < format.size() &&
           std::wstring_view(L"-+ #0123456789.hlLqjzt").find(format[j]) != std::wstring_view::npos)
      ++j;
    // The whole conversion is kept, flags and width included, so "%02x" and "%x" count as
    // different. A format that breaks off after the percent sign yields the unfinished piece.
    found.push_back(format.substr(i, j < format.size() ? j - i + 1 : j - i));
    i = j;
  }
  return found;
}

std::wstring digits_of(std::uint32_t value, unsigned base, bool upper) {
  const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
  std::wstring text;
  // The body runs before the test, so that 0 gives "0" and not an empty text.
  do {
    text.insert(text.begin(), digits[value % base]);
    value /= base;
  } while (value != 0);
  return text;
}

}  // namespace

// ---- values ----

std::int32_t pop_value(bit_cursor_t& cursor) {
  // A field list may pop more than it pushed; back() on an empty vector would be undefined
  // behaviour.
  if (cursor.stack.empty()) return 0;
  std::int32_t value = cursor.stack.back();
  cursor.stack.pop_back();
  return value;
}

void push_value(bit_cursor_t& cursor, std::int32_t value) { cursor.stack.push_back(value); }

std::wstring code_name(std::int32_t value, const field_value_t* table) {
  // A null table skips the loop, so the value gets the unknown-code text.
  for (const field_value_t* row = table; row && row->text; ++row)
    if (row->code == value) return translate_table_text(row->text);
  return stdext::translate(L"Unknown code") + L" " +
         stdext::to_text(static_cast<std::uint32_t>(value), 16, 1);
}

// ---- the interpreter ----

void interpret_fields(bit_cursor_t& cursor, const field_t* list, dissected_items_t& items) {
  for (const field_t* field = list; field; ++field) {
    // At the end of the data only rows of width 0 still run. This holds for field_back and
    // field_call too: after the last byte has been read, a separate field_call row of width 8 ends
    // the list, while a callback placed on the reading row itself still runs.
    if (cursor.position >= cursor.end && field->width != 0) return;
    dissected_item_t item = item_at(cursor);
    switch (field->kind) {
      case field_end:
        return;
      case field_read_lsb:
      case field_read_msb: {
        std::uint32_t value = read_bits(cursor, field_width(*field), field->kind == field_read_msb);
        // The push must come before the callback, which takes its value from the stack. In a row
        // without a callback the value stays there until a later row, such as field_bytes or
        // expand_value, pops it.
        push_value(cursor, static_cast<std::int32_t>(value));
        if (field->funct) {
          field->funct(cursor, *field, items);
          break;
        }
        // The item was taken before the read, so its end moves forward: 16 bits read at byte 1
        // give the range 1 to 3. A field narrower than a byte adds nothing.
        item.end += field_width(*field) / 8;
        if (field->text) item.text += translate_table_text(field->text);
        if (field->table) {
          if (!item.text.empty()) item.text += L' ';
          item.text += code_name(static_cast<std::int32_t>(value), field->table);
        }
        // A row with neither text nor table shows nothing and only feeds the stack.
        if (!item.text.empty()) append_item(cursor, items, std::move(item));
        break;
      }
      case field_bytes: {
        std::int32_t count = std::max<std::int32_t>(pop_value(cursor), 0);
        // The count comes from the packet and may be huge. Limiting it to the packet size before
        // the addition keeps the sum from wrapping; append_item then cuts the range at the
        // packet's end.
        item.end = item.begin + static_cast<unsigned>(std::min<std::int64_t>(count, packet_size_of(cursor)));
        for (std::int32_t read = 0; read < count && cursor.position < cursor.end; ++read)
          append_byte_text(item.text, static_cast<std::uint8_t>(read_bits(cursor, 8, false)));
        append_item(cursor, items, std::move(item));
        break;
      }
      case field_skip:
        advance(cursor, field_width(*field));
        break;
      case field_back:
        // Going back 8 bits after an 8-bit read lets the next row read the same byte again. The
        // value pushed by the first read stays on the stack.
        cursor.position -= std::min(cursor.position, field_width(*field));
        break;
      case field_call:
        assert(field->funct && "field->funct");
        if (field->funct) field->funct(cursor, *field, items);
        break;
      default:
        break;
    }
  }
}

// ---- callbacks ----

void show_signed(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items) {
  assert(field.text && "field->text != 0");
  std::uint32_t value = static_cast<std::uint32_t>(pop_value(cursor));
  unsigned width = field_width(field);
  // With width 8 and value F0 hex, bit 7 is set, so the upper 24 bits are filled and -16 is shown.
  // Widths 0 and 32 are left out: there is nothing to extend, and a shift by 32 would be
  // undefined.
  if (width > 0 && width < 32 && (value >> (width - 1)) & 1u) value |= ~((1u << width) - 1);
  if (field.text) append_formatted(cursor, field, static_cast<std::int32_t>(value), items);
}

void show_unsigned(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items) {
  assert(field.text && "field->text != 0");
  std::uint32_t value = static_cast<std::uint32_t>(pop_value(cursor));
  unsigned width = field_width(field);
  // A popped -1 with width 8 becomes 255, even under a "%d" format.
  if (width > 0 && width < 32) value &= (1u << width) - 1;
  if (field.text) append_formatted(cursor, field, static_cast<std::int32_t>(value), items);
}

void swap_values(bit_cursor_t& cursor, const field_t&, dissected_items_t&) {
  // With 1 below 2 on the stack, a is 2 and b is 1; pushing a first leaves 1 on top.
  std::int32_t a = pop_value(cursor);
  std::int32_t b = pop_value(cursor);
  push_value(cursor, a);
  push_value(cursor, b);
}

void dup_value(bit_cursor_t& cursor, const field_t&, dissected_items_t&) {
  // show_named, expand_value and the other showing callbacks consume their value, so a list that
  // needs it twice has to duplicate it first. On an empty stack this leaves two zeros.
  std::int32_t a = pop_value(cursor);
  push_value(cursor, a);
  push_value(cursor, a);
}

void expand_value(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items) {
  assert(field.table && "field->expander != 0");
  std::int32_t value = pop_value(cursor);
  for (const field_value_t* row = field.table; row && row->text; ++row) {
    if (row->code != value) continue;
    // The depth is raised only around the sub list, and each return inside interpret_fields leads
    // back here, so it is restored even when the data runs out. Position and stack are not
    // restored: the outer list goes on behind the bytes the sub list read, with the values it
    // left.
    ++cursor.depth;
    interpret_fields(cursor, row->sub, items);
    --cursor.depth;
    return;
  }
}

void show_named(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items) {
  std::int32_t value = pop_value(cursor);
  dissected_item_t item = item_at(cursor);
  item.begin -= std::min(item.begin, field_width(field) / 8);
  if (field.text) item.text = translate_table_text(field.text) + L" ";
  if (field.table) item.text += code_name(value, field.table);
  append_item(cursor, items, std::move(item));
}

void show_string(bit_cursor_t& cursor, const field_t& field, dissected_items_t& items) {
  std::int32_t count = pop_value(cursor);
  dissected_item_t item = item_at(cursor);
  std::wstring bytes;
  // A negative count reads nothing and a count that is too large stops with the data. Taking the
  // item's end from the position afterwards makes the range follow what was really read.
  for (std::int32_t read = 0; read < count && cursor.position < cursor.end; ++read)
    append_byte_text(bytes, static_cast<std::uint8_t>(read_bits(cursor, 8, false)));
  if (field.text) item.text = translate_table_text(field.text);
  item.text += bytes;
  item.end = cursor.position / 8;
  append_item(cursor, items, std::move(item));
}

// ---- texts ----

std::wstring summary_text(const std::wstring& text) {
  std::wstring summary;
  // A segment that is never closed runs to the end of the text.
  bool inside = false;
  for (wchar_t c : text) {
    if (c == summary_open)
      inside = true;
    else if (c == marker_close)
      inside = false;
    else if (inside)
      summary += c;
  }
  return summary;
}

std::wstring clean_text(const std::wstring& text) {
  std::wstring clean;
  bool in_colour = false;
  for (wchar_t c : text) {
    // Inside a colour segment everything goes until marker_close, the hex digits included. A
    // summary segment loses only its two markers and keeps its words.
    if (in_colour) {
      in_colour = c != marker_close;
    } else if (c == colour_open) {
      in_colour = true;
    } else if (!is_marker(c)) {
      clean += c;
    }
  }
  return clean;
}

bool colour_of(const std::wstring& text, std::uint32_t& colour) {
  std::size_t open = text.rfind(colour_open);
  // The caller's colour is left untouched here; summary relies on this to keep no_colour while it
  // looks through items without a colour.
  if (open == std::wstring::npos) return false;
  std::uint32_t value = 0;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    int digit = stdext::hex_value(text[i]);
    // marker_close is not a hex digit, so it ends the number. Without any digit the colour is 0
    // and still counts as found.
    if (digit < 0) break;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  colour = value;
  return true;
}

std::wstring translate_table_text(const wchar_t* text) {
  std::wstring translated;
  if (!text) return translated;
  std::wstring run;
  for (const wchar_t* c = text;; ++c) {
    // The terminating null also ends a run, so the last piece is translated before the loop
    // breaks. Blanks next to a marker belong to the run and therefore to its key.
    if (*c == 0 || is_marker(*c)) {
      if (!run.empty()) translated += stdext::translate(run);
      run.clear();
      if (*c == 0) break;
      translated += *c;
    } else {
      run += *c;
    }
  }
  return translated;
}

std::wstring translate_format(const wchar_t* key) {
  if (!key) return {};
  std::wstring source(key);
  std::wstring translated = translate_table_text(key);
  // format_value interprets the result, so a translation that turned "%d" into "%s", or lost it,
  // would hide the value. Both sides are compared after parsing, so the words around the
  // conversions may differ freely.
  return conversions_of(translated) == conversions_of(source) ? translated : source;
}

std::wstring format_value(const std::wstring& format, std::int32_t value) {
  std::wstring out;
  bool used = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == L'%') {
      out += L'%';
      ++i;
      continue;
    }
    // %[flags][width][.precision][length]conversion
    std::size_t j = i + 1;
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    for (; j < format.size(); ++j) {
      wchar_t c = format[j];
      if (c == L'-')
        left = true;
      else if (c == L'+')
        plus = true;
      else if (c == L' ')
        space = true;
      else if (c == L'#')
        alternate = true;
      else if (c == L'0')
        zero = true;
      else
        break;
    }
    // The cut is applied at each digit, so the product stays below 650 and cannot overflow however
    // many digits the format holds.
    unsigned width = 0;
    for (; j < format.size() && format[j] >= L'0' && format[j] <= L'9'; ++j)
      width = std::min(width * 10 + static_cast<unsigned>(format[j] - L'0'), max_format_width);
    bool has_precision = false;
    unsigned precision = 0;
    if (j < format.size() && format[j] == L'.') {
      has_precision = true;
      for (++j; j < format.size() && format[j] >= L'0' && format[j] <= L'9'; ++j)
        precision = std::min(precision * 10 + static_cast<unsigned>(format[j] - L'0'), max_format_width);
    }
    while (j < format.size() && std::wstring_view(L"hlLqjzt").find(format[j]) != std::wstring_view::npos) ++j;
    wchar_t conversion = j < format.size() ? format[j] : 0;
    // Only the percent sign is copied here; i has not moved, so the following characters come out
    // as ordinary text. "%d of %d" with 3 gives "3 of %d".
    if (used || std::wstring_view(L"diuxXoc").find(conversion) == std::wstring_view::npos ||
        conversion == 0) {
      out += L'%';  // not a conversion this formatter makes: the text stands as written
      continue;
    }
    used = true;
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    std::wstring sign, prefix, digits;
    switch (conversion) {
      case L'd':
      case L'i':
        // Negating in unsigned arithmetic also works for the smallest value, -2147483648, whose
        // positive counterpart does not fit in an int32.
        digits = digits_of(value < 0 ? 0u - bits : bits, 10, false);
        sign = value < 0 ? L"-" : plus ? L"+" : space ? L" " : L"";
        break;
      case L'u':
        digits = digits_of(bits, 10, false);
        break;
      case L'x':
      case L'X':
        digits = digits_of(bits, 16, conversion == L'X');
        if (alternate && bits != 0) prefix = conversion == L'X' ? L"0X" : L"0x";
        break;
      case L'o':
        digits = digits_of(bits, 8, false);
        if (alternate && digits[0] != L'0') prefix = L"0";
        break;
      case L'c':
        digits = std::wstring(1, static_cast<wchar_t>(bits & 0xFFu));
        has_precision = false;
        break;
    }
    if (has_precision) {
      if (precision == 0 && bits == 0 && conversion != L'c') digits.clear();
      // Precision is a minimum number of digits, sign not counted: "%.3d" turns -7 into "-007".
      if (digits.size() < precision) digits.insert(0, precision - digits.size(), L'0');
    }
    std::size_t length = sign.size() + prefix.size() + digits.size();
    // Zeros go between sign and digits, blanks outside both: -42 has length 3, so "%05d" gives
    // "-0042" and "%5d" gives two blanks and "-42". A precision switches zero padding off, as in
    // printf.
    std::size_t pad = width > length ? width - length : 0;
    if (left)
      out += sign + prefix + digits + std::wstring(pad, L' ');
    else if (zero && !has_precision && conversion != L'c')
      out += sign + prefix + std::wstring(pad, L'0') + digits;
    else
      out += std::wstring(pad, L' ') + sign + prefix + digits;
    // Stops on the conversion letter; the loop's own increment steps past it.
    i = j;
  }
  return out;
}

std::string to_line_text(const std::wstring& text) {
  std::string line;
  line.reserve(text.size());
  for (wchar_t c : text) {
    if (c < 0x20)
      line += '.';
    else if (static_cast<std::uint32_t>(c) <= 0xFF)
      line += static_cast<char>(static_cast<unsigned char>(c));
    else
      line += '?';
  }
  return line;
}

// ---- dissectors ----

const dissector_logger_t& dissector_logger_t::instance() {
  static const dissector_logger_t logger;
  return logger;
}

std::wstring dissector_logger_t::name() const { return stdext::translate(L"Logging data"); }

std::wstring dissector_logger_t::summary(const packet_t& packet, std::uint32_t* colour) const {
  constexpr std::size_t shown = 24;
  std::wstring text;
  // The limit counts packet bytes before line ends are dropped, so a packet with line ends near
  // its start shows fewer characters.
  for (std::size_t i = 0; i < std::min(packet.size(), shown); ++i)
    if (packet[i] != '\r' && packet[i] != '\n') text += static_cast<wchar_t>(packet[i]);
  if (packet.size() >= shown) text += L"...";
  if (colour) *colour = no_colour;
  return text;
}

void dissector_logger_t::dissect(const packet_t& packet, dissected_items_t& items) const {
  std::wstring line;
  unsigned first = 0;
  for (unsigned i = 0; i < packet.size(); ++i) {
    std::uint8_t byte = packet[i];
    if (byte != '\r' && byte != '\n') {
      line += static_cast<wchar_t>(byte);
      continue;
    }
    // In "AB\r\nC\n" the carriage return closes AB as 0 to 2, the line feed after it finds an
    // empty line and adds nothing, and C becomes 4 to 5.
    if (!line.empty()) items.push_back({line, 0, first, i});
    line.clear();
    first = i + 1;
  }
}

std::wstring dissector_tabled_t::name() const { return stdext::translate(L"Serial data"); }

std::wstring dissector_tabled_t::summary(const packet_t& packet, std::uint32_t* colour) const {
  dissected_items_t items;
  dissect(packet, items);
  if (colour) {
    *colour = no_colour;
    // The search stops at the first item with a colour, so an outer item that sets one wins over
    // those listed after it.
    for (const auto& item : items)
      if (colour_of(item.text, *colour)) break;
  }
  std::wstring text;
  for (const auto& item : items) text += summary_text(item.text);
  return text;
}

void dissector_tabled_t::dissect(const packet_t& packet, dissected_items_t& items) const {
  // The cursor is new for each call, so no stack value or depth passes from one packet to the
  // next.
  bit_cursor_t cursor;
  cursor.data = packet.data();
  // The size is limited before it is multiplied by 8, so the bit count fits in an unsigned; bytes
  // beyond that limit are not dissected.
  cursor.end = static_cast<unsigned>(
      std::min<std::size_t>(packet.size(), std::numeric_limits<unsigned>::max() / 8) * 8);
  interpret_fields(cursor, root_, items);
}

// ---- trees and lines ----

namespace {

// Adds the items from `next` on whose depth is at least `depth`; returns the
// index of the first item not added.
std::size_t add_level(const dissected_items_t& items, std::size_t next, int depth, const packet_t& packet,
                      item_tree_t& tree, item_tree_t::item_t parent) {
  item_tree_t::item_t last = nullptr;
  bool added = false;
  while (next < items.size()) {
    const dissected_item_t& item = items[next];
    if (item.depth == depth) {
      data_range_t range{packet, item.begin, item.end == 0 ? static_cast<unsigned>(packet.size()) : item.end};
      last = tree.add_item(parent, clean_text(item.text), range);
      added = true;
      ++next;
    } else if (item.depth < depth) {
      break;
    } else {
      // Deeper items go below the last item added here, or below the parent if this level has none
      // yet. Depths 0 1 1 0 give a top item with two children and then a second top item.
      next = add_level(items, next, depth + 1, packet, tree, added ? last : parent);
    }
  }
  // This runs once the level is complete, so the item's children are already in the tree when it
  // is expanded.
  if (added) tree.expand_item(last);
  return next;
}

}  // namespace

void build_item_tree(const dissector_itemed_t& dissector, const packet_t& packet, item_tree_t& tree,
                     item_tree_t::item_t parent) {
  dissected_items_t items;
  dissector.dissect(packet, items);
  add_level(items, 0, 0, packet, tree, parent);
}

void write_items(const dissector_itemed_t& dissector, const packet_t& packet, std::ostream& out) {
  dissected_items_t items;
  dissector.dissect(packet, items);
  // A negative depth is raised to 0 before the multiplication; as a size_t it would ask for an
  // enormous string.
  for (const auto& item : items)
    out << std::string(4 * static_cast<std::size_t>(std::max(item.depth, 0)) + 4, ' ')
        << to_line_text(clean_text(item.text)) << '\n';
}

}  // namespace details
}  // namespace net
