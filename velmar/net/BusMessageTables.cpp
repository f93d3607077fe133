// The bus message tables of the trace. Each list ends with a field_end
// row; each value table ends with a row whose text is null. Names between
// the summary markers go into a message's one-line summary.
#include "net/BusMessageTables.h"

// A table text whose whole name goes into the summary.
#define MARKED(text) L"\x0e" text L"\x0f"

// One row a line, as in a table.
// clang-format off

namespace net {
namespace details {
namespace {

// Reading rows read least significant chunk first unless named msb.
constexpr int read = field_read_lsb;
// For values sent high part first: the 32-bit serial number and the 16-bit address of a command.
// With 8-bit chunks 0x12 and then 0x34, this gives 0x1234 where read would give 0x3412.
constexpr int read_msb = field_read_msb;
// The width counts bits, as in reading rows: 24 passes over a three-byte header, and 1 passes over
// the bit left after a seven-bit command code.
constexpr int skip = field_skip;
// The function in the last column works on values that earlier rows have left, so the order of
// rows matters: a call row must come after the row that reads its value.
constexpr int call = field_call;

// A field list has no stored length, so leaving this row out would let the reader run on past the
// array.
constexpr field_t end_of_list{field_end, 0, nullptr, nullptr, nullptr};

// The tables refer to one another before they are defined: this list names message_codes, whose
// rows name the packet lists, whose type tables name further lists. A const array needs extern to
// be declared without its contents; inside the unnamed namespace it still stays private to this
// file.
extern const field_t update_code_fields[];
// The length is needed twice, once to show it and once for show_string, which is why its rows
// duplicate the value before show_signed uses a copy.
extern const field_t welcome_fields[];
extern const field_t ask_packet_fields[];
extern const field_t manchester_packet_fields[];
// Shared by both packet kinds, whose serial numbers have the same 32-bit layout.
extern const field_t serial_number_fields[];
extern const field_t ask_command_fields[];
extern const field_t manchester_command_fields[];
// When a tail starts, the type, the two address bytes and the command byte are consumed, four of
// the packet's six bytes. Each tail therefore accounts for exactly two more: one byte of its own
// and the check byte. A new tail has to keep to that sum.
extern const field_t tail_address[];
// The address was read before the target, so the target lies on top. The swap lets the "From" row
// take the address first and leaves the target for show_named.
extern const field_t tail_programming[];
extern const field_t tail_parameter[];
extern const field_value_t ask_types[];
extern const field_value_t manchester_types[];
extern const field_value_t programming_targets[];
extern const field_value_t parameters[];
extern const field_t parameter_address_fields[];
extern const field_t parameter_intercom_fields[];

}  // namespace

// ---- frames ----

const field_t bus_message_fields[] = {
    {read, 8, L"Protocol selector: ", interface_commands, nullptr},
    {call, 0, nullptr, interface_commands, expand_value},
    end_of_list,
};

// The first byte of a message picks the row here, and a row without a field list ends with its
// name. As an example, 0x75 leads to update_code_fields, which pass the length and three bytes,
// find 0xFA, and pass two more. In the Manchester packet, 0xFF 0x12 0x34 0x01 is then a command
// with address 0x1234 and code 0x01, "E.P Call", whose tail shows "Address: 4660", since 0x1234 is
// 4660.
const field_value_t interface_commands[] = {
    {0x66, MARKED(L"Find code"), nullptr},
    {0x21, MARKED(L"No more nodes"), nullptr},
    {0x75, MARKED(L"Update code"), update_code_fields},
    {0x23, MARKED(L"Welcome"), welcome_fields},
    {0x65, MARKED(L"Explicit code"), nullptr},
    {0x64, MARKED(L"Domain code"), nullptr},
    {0x63, MARKED(L"Write connection"), nullptr},
    {0, nullptr, nullptr},
};

namespace {

// The payload length, a three-byte header, the message code, two bytes,
// then the message's own fields.
const field_t update_code_fields[] = {
    {read, 8, L"Payload bytes: %d", nullptr, show_unsigned},
    {skip, 24, nullptr, nullptr, nullptr},
    {read, 8, L"Message", message_codes, nullptr},
    {skip, 16, nullptr, nullptr, nullptr},
    {call, 0, nullptr, message_codes, expand_value},
    end_of_list,
};

// The adapter's identity text and the bytes after it, shown as one text.
const field_t welcome_fields[] = {
    {read, 8, nullptr, nullptr, nullptr},
    {call, 0, nullptr, nullptr, dup_value},
    {call, 0, L"Payload bytes: %d", nullptr, show_signed},
    {call, 0, nullptr, nullptr, show_string},
    end_of_list,
};

}  // namespace

// ---- application messages ----

// Their bodies are left undissected; no name here is marked.
const field_value_t message_codes[] = {
    {0xF9, L"ASK", ask_packet_fields},
    {0xFA, L"Manchester", manchester_packet_fields},
    {0x80, L"device description text request", nullptr},
    {0x81, L"device description text preset", nullptr},
    {0x82, L"device description text status", nullptr},
    {0x83, L"device configuration request", nullptr},
    {0x84, L"Tobrin configuration preset", nullptr},
    {0x85, L"Tobrin configuration status", nullptr},
    {0x86, L"Tobrin pushbuttons preset", nullptr},
    {0x87, L"Tobrin pushbuttons status", nullptr},
    {0x88, L"Tobrin devices group on Garvo preset (**)", nullptr},
    {0x89, L"Garvo configuration preset", nullptr},
    {0x8A, L"Garvo configuration status", nullptr},
    {0x8B, L"Farsel configuration preset", nullptr},
    {0x8C, L"Farsel configuration status", nullptr},
    {0x8D, L"Brovo configuration request", nullptr},
    {0x8E, L"Brovo configuration preset", nullptr},
    {0x8F, L"Brovo configuration status", nullptr},
    {0x90, L"Velm configuration preset", nullptr},
    {0x91, L"Velm configuration status", nullptr},
    {0x92, L"Memory backup request", nullptr},
    {0x93, L"Memory restore request", nullptr},
    {0x94, L"Memory data", nullptr},
    {0x95, L"Memory data acknowledge", nullptr},
    {0x96, L"Memory CRC (end of backup/restore)", nullptr},
    {0x97, L"Memory copy destination notify", nullptr},
    {0x98, L"Tradesman configuration preset", nullptr},
    {0x99, L"Tradesman configuration status", nullptr},
    {0x9A, L"Ulvan telephone configuration preset", nullptr},
    {0x9B, L"Ulvan telephone configuration status", nullptr},
    {0x9C, L"Velmar record request", nullptr},
    {0x9D, L"Velmar record preset", nullptr},
    {0x9E, L"Velmar record status", nullptr},
    {0x9F, L"Velmar record delete", nullptr},
    {0xA0, L"Kestra configuration preset", nullptr},
    {0xA1, L"Kestra configuration status", nullptr},
    {0xA2, L"Velmar user records creation", nullptr},
    {0xA3, L"Velmar database list deletion", nullptr},
    {0xA4, L"Password preset", nullptr},
    {0xA5, L"Dronik configuration preset", nullptr},
    {0xA6, L"Dronik configuration status", nullptr},
    {0xA7, L"Ulvan telephone counters request", nullptr},
    {0xA8, L"Ulvan telephone counters status", nullptr},
    {0xA9, L"Ulvan telephone counters reset", nullptr},
    {0xAA, L"Brovina configuration request", nullptr},
    {0xAB, L"Brovina configuration preset", nullptr},
    {0xAC, L"Brovina configuration status", nullptr},
    {0xAD, L"Kemra configuration request", nullptr},
    {0xAE, L"Kemra configuration preset", nullptr},
    {0xAF, L"Kemra configuration status", nullptr},
    {0xB0, L"Simbra configuration request", nullptr},
    {0xB1, L"Simbra configuration preset", nullptr},
    {0xB2, L"Simbra configuration status", nullptr},
    {0xB3, L"Simbra id. preset for Dronik", nullptr},
    {0xB4, L"Lon devices id. preset for Dronik", nullptr},
    {0xB5, L"Devices list delete", nullptr},
    {0xB6, L"Brovel configuration request", nullptr},
    {0xB7, L"Brovel configuration preset", nullptr},
    {0xB8, L"Brovel configuration status", nullptr},
    {0xB9, L"Orvel_1 configuration preset", nullptr},
    {0xBA, L"Orvel_1 configuration status", nullptr},
    {0xBB, L"Orvel_2 configuration preset", nullptr},
    {0xBC, L"Orvel_2 configuration status", nullptr},
    {0, nullptr, nullptr},
};

// ---- door-entry line packets: type, four data bytes, check byte ----

namespace {

// The type decides how the four data bytes are read. For a serial number they are one 32-bit
// value, and the last row here reads the check byte: 1 + 4 + 1 = 6 bytes.
const field_t ask_packet_fields[] = {
    {read, 8, L"Type: ", ask_types, nullptr},
    {call, 8, nullptr, ask_types, expand_value},
    {read, 8, L"CRC %02x", nullptr, show_unsigned},
    end_of_list,
};

// Laid out like the ASK packet but with its own type table, because the type codes differ: a
// serial number is 0xFE here and 0x67 there.
const field_t manchester_packet_fields[] = {
    {read, 8, L"Type: ", manchester_types, nullptr},
    {call, 8, nullptr, manchester_types, expand_value},
    {read, 8, L"CRC %02x", nullptr, show_unsigned},
    end_of_list,
};

// The name of the command type is left unmarked, so the summary gets the specific name from
// ask_commands, such as "Door open", without the general one in front.
const field_value_t ask_types[] = {
    {0x67, MARKED(L"ASK serial number"), serial_number_fields},
    {0xFF, L"ASK command", ask_command_fields},
    {0, nullptr, nullptr},
};

// 0xFF means a command in both type tables but leads to different field lists, since the two kinds
// have different command widths and codes.
const field_value_t manchester_types[] = {
    {0xFE, MARKED(L"Manchester serial number"), serial_number_fields},
    {0xFF, L"Manchester command", manchester_command_fields},
    {0, nullptr, nullptr},
};

// Only the number itself goes into the summary.
const field_t serial_number_fields[] = {
    {read_msb, 32, L"Serial number: " MARKED(L"%08x"), nullptr, show_signed},
    end_of_list,
};

// The 16-bit address is pushed for the command's tail; the command code
// has seven bits.
const field_t ask_command_fields[] = {
    {read_msb, 16, nullptr, nullptr, nullptr},
    {read, 7, L"Command: ", ask_commands, nullptr},
    {skip, 1, nullptr, nullptr, nullptr},
    {call, 0, nullptr, ask_commands, expand_value},
    end_of_list,
};

// The code takes the full eight bits, unlike the seven of an ASK command: manchester_commands goes
// up to 0x91, which is 145, while seven bits end at 127. The address is read first so that it is
// still there for the tail after the code has been expanded.
const field_t manchester_command_fields[] = {
    {read_msb, 16, nullptr, nullptr, nullptr},
    {read, 8, L"Command: ", manchester_commands, nullptr},
    {call, 0, nullptr, manchester_commands, expand_value},
    end_of_list,
};

// ---- command tails ----

// A: the address, one byte, the check byte. B starts at its second row.
const field_t tail_address[] = {
    {call, 0, L"Address: %d", nullptr, show_signed},
    {skip, 8, nullptr, nullptr, nullptr},
    {read, 8, L"CRC = 0x%02x", nullptr, show_unsigned},
    end_of_list,
};
// Leaves out only the row that shows the address. That row has width 0 and reads nothing, so both
// tails consume the same two bytes. This depends on the address row being first in tail_address: a
// row put before it would make this pointer start at the address again.
constexpr const field_t* tail_no_address = tail_address + 1;

// C: the programming target, shown with the sender's address.
const field_t tail_programming[] = {
    {read, 8, L"Programming", nullptr, nullptr},
    {call, 0, nullptr, nullptr, swap_values},
    {call, 0, L"From: %d", nullptr, show_signed},
    {call, 0, MARKED(L"Programming: "), programming_targets, show_named},
    {read, 8, L"CRC = 0x%02x", nullptr, show_unsigned},
    end_of_list,
};

// D: a parameter code and the 16-bit value it names.
const field_t tail_parameter[] = {
    {read, 8, L"Parameter", parameters, nullptr},
    {call, 0, nullptr, parameters, expand_value},
    {read, 8, L"CRC = 0x%02x", nullptr, show_unsigned},
    end_of_list,
};

// Code 0x00 is a real entry, so the end can be told only by the null text, not by the zero code.
// The names are marked like the label in tail_programming, so target 0x02 puts both "Programming:
// " and "3rd address" into the summary.
const field_value_t programming_targets[] = {
    {0x00, MARKED(L"Main address"), nullptr},
    {0x01, MARKED(L"2nd address"), nullptr},
    {0x02, MARKED(L"3rd address"), nullptr},
    {0x03, MARKED(L"Intercom:"), nullptr},
    {0x04, MARKED(L"Call forward"), nullptr},
    {0, nullptr, nullptr},
};

// The code chooses only the label. The value is the 16-bit number that the command's first row
// read, so 0x1234 appears as "Address: 4660" for code 0x00 and as "Intercom = 4660" for code 0x01.
const field_value_t parameters[] = {
    {0x00, L"Address", parameter_address_fields},
    {0x01, L"Intercom", parameter_intercom_fields},
    {0, nullptr, nullptr},
};

// Reads no bits of its own; it needs the 16-bit value to be left over from the command fields.
const field_t parameter_address_fields[] = {
    {call, 0, L"Address: %d", nullptr, show_signed},
    end_of_list,
};

// Its text is unmarked, as are the parameter names, so the value shows in the details and not in
// the summary.
const field_t parameter_intercom_fields[] = {
    {call, 0, L"Intercom = %d", nullptr, show_signed},
    end_of_list,
};

}  // namespace

// ---- command codes ----

const field_value_t ask_commands[] = {
    {0x01, MARKED(L"Door open"), tail_address},
    {0x02, MARKED(L"Porter call"), tail_address},
    {0x03, MARKED(L"Receiver Aux 1"), tail_address},
    {0x04, MARKED(L"Self activation"), tail_address},
    {0x05, MARKED(L"Programing request"), tail_address},
    {0x06, MARKED(L"Handset on hook"), tail_address},
    {0x07, MARKED(L"Handset off hook"), tail_address},
    {0x08, MARKED(L"Line engaged"), tail_address},
    {0x09, MARKED(L"Intercom REC. - intercom push button"), tail_address},
    {0x0A, MARKED(L"Intercom REC. hang up from the intercom REC. called"), tail_no_address},
    {0x0B, MARKED(L"Intercom REC. lifted"), tail_no_address},
    {0x0C, MARKED(L"Kemra line engaged"), tail_no_address},
    {0x0D, MARKED(L"Sending Brovina receiver parameter"), tail_programming},
    {0x0E, MARKED(L"Receiver call progress"), tail_address},
    {0x0F, MARKED(L"E.P door open"), tail_no_address},
    {0x10, MARKED(L"Remote E.P. auxiliary service"), tail_no_address},
    {0x11, MARKED(L"E.P. - Garvo-Zq E.P. comunication end"), tail_no_address},
    {0x12, MARKED(L"Sending Brovel parameter"), tail_programming},
    {0x13, MARKED(L"Receiver panic call"), tail_address},
    {0x14, MARKED(L"Receiver alarm call"), tail_address},
    {0x15, MARKED(L"Privacy busy signal"), tail_no_address},
    {0x16, MARKED(L"Sending Brovo parameter"), tail_address},
    {0, nullptr, nullptr},
};

// A code has a meaning only together with its packet type: 0x01 is "E.P Call" here but "Door open"
// in ask_commands. The last column decides what becomes of the 16-bit number already read:
// tail_address shows it as an address, tail_no_address leaves it out, tail_programming shows it as
// the sender, and tail_parameter, used for 0x18 alone, shows it as a parameter's value. Rows 0x11
// and 0x1A leave their names unmarked, so the summary gets the marked programming target from
// their tail instead.
const field_value_t manchester_commands[] = {
    {0x01, MARKED(L"E.P Call"), tail_address},
    {0x02, MARKED(L"Porter call"), tail_no_address},
    {0x03, MARKED(L"E.P. - receiver self activation:"), tail_address},
    {0x04, MARKED(L"E.P. - REC. programming activation"), tail_address},
    {0x05, MARKED(L"Reset"), tail_no_address},
    {0x06, MARKED(L"Call address programming"), tail_address},
    {0x07, MARKED(L"In call receiver reset"), tail_address},
    {0x08, MARKED(L"Programming start from master"), tail_address},
    {0x09, MARKED(L"E.P. - address progr"), tail_address},
    {0x0A, MARKED(L"Kemra - Intercom rec. call"), tail_no_address},
    {0x0B, MARKED(L"Kemra - reset of REC. on the same intercom call"), tail_no_address},
    {0x0C, MARKED(L"Kemra - call advising start"), tail_address},
    {0x0D, MARKED(L"Kemra - call advising end"), tail_address},
    {0x0E, MARKED(L"Kemra - reset of intercom REC"), tail_no_address},
    {0x0F, MARKED(L"Kemra programming start"), tail_address},
    {0x10, MARKED(L"Brovina parameters request"), tail_address},
    {0x11, L"Brovina programming parameters", tail_programming},
    {0x12, MARKED(L"Kemra - call transfer"), tail_address},
    {0x13, MARKED(L"Kemra - call transfering activation"), tail_address},
    {0x14, MARKED(L"Jasko parameters request"), tail_address},
    {0x15, MARKED(L"Jasko programming"), tail_no_address},
    {0x16, MARKED(L"Jasko programming end"), tail_no_address},
    {0x17, MARKED(L"Kemra parameters request"), tail_no_address},
    {0x18, MARKED(L"Kemra programming "), tail_parameter},
    {0x19, MARKED(L"Brovel parameter request"), tail_no_address},
    {0x1A, L"Brovel parameters", tail_programming},
    {0x1B, MARKED(L"Brovo parameter request"), tail_no_address},
    {0x80, MARKED(L"E.P. activation - audio ON"), tail_address},
    {0x81, MARKED(L"E.P. activation - audio OFF"), tail_address},
    {0x82, MARKED(L"E.P. Master - AUX2 activation on all E.P."), tail_address},
    {0x83, MARKED(L"Kemra - general door bell button call"), tail_address},
    {0x84, MARKED(L"Door open on E.P."), tail_no_address},
    {0x85, MARKED(L"AUX1 on the Zq E.P."), tail_no_address},
    {0x86, MARKED(L"Zq E.P. calls divertion ON"), tail_address},
    {0x87, MARKED(L"Zq E.P. calls divertion OFF"), tail_address},
    {0x88, MARKED(L"Zq E.P. comunication activation with porter"), tail_no_address},
    {0x89, MARKED(L"Panic call received"), tail_address},
    {0x8A, MARKED(L"Alarm call received"), tail_address},
    {0x8B, MARKED(L"Porter message activation"), tail_address},
    {0x8C, MARKED(L"Door open indication"), tail_address},
    {0x8D, MARKED(L"Door close indication"), tail_address},
    {0x8E, MARKED(L"General call from the porter"), tail_address},
    {0x8F, MARKED(L"Silent call"), tail_address},
    {0x90, MARKED(L"Engage signal"), tail_address},
    {0x91, MARKED(L"Self test"), tail_address},
    {0, nullptr, nullptr},
};

// clang-format on

const dissector_tabled_t& bus_message_dissector() {
  // Built at the first call and shared by all callers; simultaneous first calls still build it
  // once. Only the top list is handed over, because the other tables are reached from it through
  // the value tables. A new message therefore needs a row in one of those tables, not a change
  // here.
  static const dissector_tabled_t dissector(bus_message_fields);
  return dissector;
}

}  // namespace details
}  // namespace net
