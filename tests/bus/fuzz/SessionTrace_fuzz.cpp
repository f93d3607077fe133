// Fuzz target: the session-trace loader must end on any input, never read
// outside it, and either give blocks that write back to the same bytes or
// refuse the text with an error that names a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "corvida/bus/SessionReplay.h"
#include "corvida/bus/SessionTrace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<details::message_t> messages;
  std::string error;
  if (!details::ParseSessionTrace(text, messages, error)) {
    if (!messages.empty() || error.rfind("Malformed session trace line ", 0) != 0) std::abort();
    return 0;
  }
  if (!error.empty()) std::abort();
  // Every block written back as a trace line reads back to the same bytes.
  std::string again;
  for (const details::message_t& message : messages) {
    if (message.kind != details::kReplayRead && message.kind != details::kReplayWrite) std::abort();
    if (message.bytes.size() > size) std::abort();
    details::trace_data_t entry{
        0, message.kind == details::kReplayRead ? details::kTraceRead : details::kTraceWrite, message.bytes};
    again += details::FormatTraceLine(entry);
  }
  std::vector<details::message_t> reread;
  if (!details::ParseSessionTrace(again, reread, error) || reread.size() != messages.size()) std::abort();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (reread[i].bytes != messages[i].bytes || reread[i].kind != messages[i].kind) std::abort();
  }
  return 0;
}
