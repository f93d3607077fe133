// What a configuration status completes, stated once. A preset sent through
// SendMessageAndWait expects its status (the preset's code + 1) from the
// device it names (for a Zq device's 8 digits, a source that begins with
// them) or from the block controller that serves it, and only once it has
// left, carrying the configuration the preset sent, field by field (each
// byte of the preset's values, up to the 24 a status carries after its
// source): that answer completes it, first. A status from them that carries
// another configuration (an earlier preset's, a device that kept what it
// held) completes nothing. Only an answer that completes nothing awaited is
// weighed against what is owed: an acknowledgement still
// expected for a preset no longer awaited (one sent without waiting, one
// given up at its time-out, or the second of the two senders' answers to one
// already acknowledged), settled only by the device that owes it, with the
// code it owes, within the time a device has to answer. One case is weighed
// both ways: an answer that both the awaited preset and an earlier one to
// the same senders accept, and whose configuration is the earlier preset's
// and not the awaited one's, is the late answer to the earlier one: a block
// controller answering for its devices in turn names them by nothing else.
// Any other configuration status is a stray and completes nothing.
// GUI thread only.
#pragma once

#include <string>

#include "corvida/plant/PresetAcknowledgers.h"

namespace engine {

// True for the codes of the configuration statuses (0x8F, 0xAC, 0xAF, 0xB2,
// 0xB8) that acknowledge a preset or carry a status text.
bool IsConfigurationStatus(int code);

// The configuration status that acknowledges the preset of `presetCode`:
// the code that follows it (0x8E -> 0x8F, 0xAB -> 0xAC, 0xAE -> 0xAF,
// 0xB1 -> 0xB2, 0xB7 -> 0xB8); 0 (any configuration status) for a message
// of another code.
int AcknowledgementCodeOf(int presetCode);

// "DeviceProgramTimeout" in seconds: how long a preset's acknowledgement is
// awaited, and how long after it an owed one is still expected. 10 when the
// setting is empty or not a number.
int DeviceProgramTimeout();

// The senders of `message`'s acknowledgement: `from`; when it names no
// device, the device of the first 8 digits after the code, served by no
// block controller (nobody for a message without them).
TPresetAcknowledgers AcknowledgersOf(const std::string& message, const TPresetAcknowledgers& from);

// The preset `message` to `from` is awaited from now on: MessageAckState :=
// 1, its status code and configuration noted.
void AwaitAcknowledgement(const std::string& message, const TPresetAcknowledgers& from);
// The awaited preset's wait is over, acknowledged (MessageAckState 2, kept)
// or not (MessageAckState := 0, and its acknowledgement is owed from then on).
void EndAwaitedAcknowledgement();
// The preset `message` to `from` went out without waiting: its
// acknowledgement is owed.
void OweAcknowledgement(const std::string& message, const TPresetAcknowledgers& from);

// A configuration status `messageHex` (code, 6-byte source, payload): taken,
// with true, when it completes the awaited preset (MessageAckState := 2) or
// settles what is owed; false for a stray, which the caller may take for
// something else.
bool TakeAcknowledgement(const std::string& messageHex);

// Whether the configuration status `messageHex` is the same message as an
// acknowledgement taken within the time a device has to answer (code,
// source and what it carries): its repeat, which answers nothing else (a
// status text, a table record) either.
bool RepeatsAnAcknowledgement(const std::string& messageHex);

// A device message that reached another receiver than the engine (while no
// request waited for a reply): an owed acknowledgement among them is taken
// all the same, so that it is expected no longer.
void NoteUnroutedMessage(const std::string& messageHex);

}  // namespace engine
