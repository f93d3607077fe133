// The trace text file: the trace window saves a session's entries as text
// that reads as a report and plays back as a recording. Each entry is a
// block: a head line (time, "Raw data", "(w)" or "(r)", the wire-side bytes
// in hex), indented lines that break the packet down layer by layer, and an
// empty line. Only head lines start without a blank, which is how the
// replay transport finds them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "net/TraceCollector.h"

namespace net {

// Writes one entry's block. The head packet (and the first layer walked) is
// the first layer's for a written entry and the last layer's for a read one.
// Table-driven layers write their items, one line each; other layers with a
// name write "    name: summary"; layers with an empty name write nothing.
void write_trace_entry(std::ostream& out, const trace_entry_t& entry);

// Writes the entries' blocks in order.
void write_trace_entries(std::ostream& out, const std::vector<trace_entry_t>& entries);

// Writes the entries to the file, replacing it whole (stdext/whole_file.h):
// a write that fails leaves the file as it was. False when it could not be
// written; the caller shows nothing. Whether to replace a file that is there
// is asked before (gui::choose_file).
bool save_trace_file(const std::wstring& file_name, const std::vector<trace_entry_t>& entries);

}  // namespace net
