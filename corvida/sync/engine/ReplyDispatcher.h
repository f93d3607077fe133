// The programming engine's reply handling, the one place that decides what
// an answer completes: device messages and explicit results move the
// waiting states of the request in progress, and count only when they come
// from the device that request addressed, after the request has left; the
// acknowledgement of a preset sent through SendMessageAndWait counts from
// that device or the block controller that serves it, before anything owed
// (PresetAcknowledgement.h). An answer shorter than its layout is never
// read with zeros: the request it answers fails (AnswerFault).
// GUI thread only.
#pragma once

#include <string>

namespace engine {

// Dispatches one device message, given as hexadecimal text: the code, for
// codes 128 to 250 the 6-byte source identifier, then the payload. A message
// from another device than the addressed one is dropped with a debug line.
void UpdateArrivedParser(const std::string& messageHex);

// Handles the result of an explicit message (the connection's explicit-
// result event): a Status of 0 changes nothing; otherwise a success code
// (request code | 0x20) or failure code (request code & 0x1F) moves
// NodeSetupState or IdentityState when its state expects it, and a
// successful domain query or memory read leaves its data in
// ExplicitReplyData. A result from another node than the addressed one is
// dropped with a debug line.
void ExplicitMessageResult(const std::string& sourceIdHex, int status, int responseCode,
                           const std::string& dataHex);

}  // namespace engine
