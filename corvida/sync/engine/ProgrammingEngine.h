// The programming engine's carriers and waits: every request to a device
// leaves as a paced connection message or an explicit message, and every
// request that expects an answer waits on the link's one time-out, pumping
// the GUI thread. Free functions over the one engine state; GUI thread only.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/EngineText.h"
#include "platform/GuiThread.h"

namespace engine {

// A connection message is 31 bytes: shorter texts are padded with "0" digits.
inline constexpr int kConnectionMessageDigits = 62;
// The least time between two connection messages, measured from the end of
// the previous hand-over.
inline constexpr GuiThreadServices::Millis kMessageSpacing{130};
// The most data bytes of an explicit message.
inline constexpr int kMaxExplicitData = 34;

// Sends a connection message given as hexadecimal text of at most 62 digits:
// pads it with "0" digits to 62, waits (pumping) until 130 ms have passed
// since the previous one was handed over, hands it to every open network and
// notes the time. False, with nothing sent and LastError set, when the text
// is not hexadecimal or longer than 62 digits, or once the running command
// is cancelled (BusCancelRequested). With no network open the message goes
// nowhere and the answer is still true.
bool SendConnectionMessage(const std::string& text);

// Sends an explicit network-management message with `code` and `data`
// (hexadecimal bytes, at most 34) to the node `neuronId` on every open
// network; not paced, no wait. False, with nothing sent and LastError set,
// when a value does not fit or the running command is cancelled.
bool SendExplicitMessage(const std::string& neuronId, int code, const std::string& data);

// Waits `n` x 10 ms on the link's time-out, pumping the GUI thread. With n
// of 0 or less it only lets the pending events run once.
void Delay(int n);

// The waiting discipline: arms the link's time-out with `timeoutMs`, pumps
// the GUI thread until `state` holds one of `accepted`, the time-out fires,
// the awaited answer came short (AnswerFault) or the running command is
// cancelled (BusCancelRequested), disarms it (also when an event handler
// throws) and answers the final value of `state`.
// With a time-out of 0 or less it pumps once and answers.
std::uint8_t WaitForState(const std::uint8_t& state, std::initializer_list<std::uint8_t> accepted,
                          int timeoutMs);

// Records why an operation failed: LastError := `reason`, and a debug line.
// Answers false, so that a sequence can `return Fail(...)`.
bool Fail(const std::string& reason);
// Fail with the message of a step to `target` that did not get its answer:
// `step` (translated), the device, and why: the fault of the answer that
// came (AnswerFault) or, when none came, `otherwise` (translated).
bool StepFailed(const char* step, const std::string& target, const char* otherwise);
// Fail with the message of a refused value: `what` (translated) and the
// value as given (cut, for the trace).
bool RefuseValue(const char* what, const std::string& value);
// Fail with the message of a refused record text: `what` (translated) and
// the text's length only. Record texts may be codes that open doors, which
// never go into a trace.
bool RefuseText(const char* what, const std::string& text);

// Runs `body` with the connected guard: false at once, nothing sent, when no
// plant is connected; a failure raised inside stops the time-out and gives
// false.
template <class Body>
bool RunConnected(const char* operation, Body&& body);

// Whether a plant is connected (the link's answer).
bool PlantConnected();
// The guard's failure report for `operation`, when no plant is connected.
bool FailNotConnected(const char* operation);
// The guard's report of a failure raised inside `operation`.
bool FailRaised(const char* operation, const char* what);

template <class Body>
bool RunConnected(const char* operation, Body&& body) {
  if (!PlantConnected()) return FailNotConnected(operation);
  try {
    return body();
  } catch (const std::exception& error) {
    Link().StopTimeout();
    return FailRaised(operation, error.what());
  } catch (...) {
    Link().StopTimeout();
    return FailRaised(operation, "unknown error");
  }
}

}  // namespace engine
