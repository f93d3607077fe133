// Assembly of the bus stack, from the consumers down to the wire:
//   multiplexer, tracer, escaped framing, transport
// joined by chainers into one layer. The transport is the serial port, or
// the replay of the trace file named by the "emulate" parameter. The caller
// attaches itself with set_upper (each consumer added receives every
// message) and sends through send. Releasing the returned pointer releases
// the whole stack: the serial reader or the replay thread stops and the port
// closes.
#pragma once

#include <memory>
#include <string>

#include "net/protocol.h"

namespace net {

// assemble_stack(make_transport(port_name)).
std::shared_ptr<protocol_t> make_stack(const std::wstring& port_name);

// The replay of the "emulate" trace file when the parameter is set and the
// file opens (read as the replay goes; replay delays divided by
// "emulate-speed", which must be at least 1, else an error is raised);
// otherwise the chosen port (see
// choose_port), opened at 115200 baud, under a serial transport. Errors of
// opening the port are raised to the caller.
std::shared_ptr<protocol_t> make_transport(const std::wstring& port_name);

// chain(multiplexer, chain(tracer, chain(framing, transport))).
std::shared_ptr<protocol_t> assemble_stack(std::shared_ptr<protocol_t> transport);

}  // namespace net
