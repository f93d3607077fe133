// Where the protocol layers report the packets they pass. The trace
// collector installs itself as the sink, and the dissectors it shows frames
// and stray text with; until it does, reports are dropped and the stack
// layers use the null dissector. Reports come from the bus threads; the sink
// must be safe to call from any thread and live until the process ends.
#pragma once

#include "net/dissector.h"
#include "net/packet.h"

namespace net {

class trace_sink_t {
 public:
  virtual ~trace_sink_t() = default;
  // One report: the layer's dissector, the packet as the layer saw it, the
  // packet it derived from it or passed on (or null), the direction (1
  // written towards the device, 0 read) and the tracer's session number (0
  // for the other layers). The sink may give `lower` the packet's sequence
  // number, to tie the two reports together.
  virtual void report(const dissector_t& dissector, const packet_t& packet, packet_t* lower, int direction,
                      unsigned session) = 0;
  // Said by a layer that took `part` (a packet of its own) out of `whole`,
  // a packet the layer below delivered to it, just before it reports `part`:
  // what was reported about `whole` is to stand for `part` alone, so that
  // the bytes of `whole` the layer did not take are not shown twice.
  // `part` takes the sequence number of `whole`; the default does only that.
  virtual void cut(const packet_t& whole, packet_t& part) { part.set_sequence(whole.sequence()); }
};

// Installs the sink (null: reports are dropped). Returns the previous one.
trace_sink_t* set_trace_sink(trace_sink_t* sink);

// Passes one report to the installed sink, if any.
void trace_report(const dissector_t& dissector, const packet_t& packet, packet_t* lower, int direction,
                  unsigned session);

// Passes a cut to the installed sink, if any.
void trace_cut(const packet_t& whole, packet_t& part);

// Installs the dissectors of the protocol stack: the table-driven one for
// bus messages ("Serial data") and the one for text outside frames
// ("Logging data"). Null restores the null dissector. Stacks built later
// use them; install them at start-up, before any stack is built.
void set_stack_dissectors(const dissector_t* frames, const dissector_t* logging);
const dissector_t& frames_dissector();
const dissector_t& logging_dissector();

}  // namespace net
