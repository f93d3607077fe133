// Assembly of the bus stack.
#include "net/stack.h"

#include <fstream>

#include "net/port_list.h"
#include "net/protocol_layers.h"
#include "net/protocol_transports.h"
#include "net/trace_report.h"
#include "stdext/cmd_line.h"
#include "stdext/message.h"
#include "stdext/text.h"

namespace net {

std::shared_ptr<protocol_t> make_stack(const std::wstring& port_name) {
  return assemble_stack(make_transport(port_name));
}

std::shared_ptr<protocol_t> make_transport(const std::wstring& port_name) {
  const std::wstring& trace_file = cmd_line_emulate.value();
  if (!trace_file.empty()) {
    auto trace = std::make_unique<std::ifstream>(stdext::to_utf8(trace_file));
    // A trace file that cannot be opened raises no error here; control falls through to the serial
    // port as if no trace were named.
    if (trace->is_open())
      return std::make_shared<details::protocol_textdriven_t>(std::move(trace),
                                                              cmd_line_emulate_speed.value());
  }
  std::unique_ptr<serial_port_t> port = choose_port(port_name, false);
  // Index 4 selects 115200 baud. The port is opened before the transport exists because the
  // transport's constructor starts the reader thread; if opening raises, no thread has started and
  // the port object is released.
  port->open(4);
  return std::make_shared<details::protocol_rs232_t>(std::move(port));
}

std::shared_ptr<protocol_t> assemble_stack(std::shared_ptr<protocol_t> transport) {
  auto framing = std::make_shared<details::protocol_escaped_t>();
  auto tracer = std::make_shared<details::protocol_tracer_t>(frames_dissector());
  auto muxer = std::make_shared<details::protocol_muxer_t>();
  // Framing sits directly on the transport, so the tracer above it handles unescaped bodies, and
  // the multiplexer on top lets one traced message reach several consumers.
  return chain(muxer, chain(tracer, chain(framing, std::move(transport))));
}

}  // namespace net
