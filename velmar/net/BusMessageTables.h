// The vocabulary of the serial interface adapter as the trace knows it: the
// field lists and value tables that the table-driven dissector runs over a
// bus message (interface commands, the application messages of Update code
// frames, and the door-entry line packets they relay), and the one
// dissector of the process bound to them.
#pragma once

#include "net/DissectorEngine.h"

namespace net {
namespace details {

// The root field list: the interface command, then that command's fields.
extern const field_t bus_message_fields[];

// The value tables, for whoever needs the names by themselves.
extern const field_value_t interface_commands[];
extern const field_value_t message_codes[];
extern const field_value_t ask_commands[];
extern const field_value_t manchester_commands[];

// The one table-driven dissector of the process ("Serial data"), bound to
// bus_message_fields; made on first use.
const dissector_tabled_t& bus_message_dissector();

}  // namespace details
}  // namespace net
