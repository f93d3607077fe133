// Whose configuration status acknowledges a preset, stated once: the device
// the preset names (for a Zq device's 8 digits, a source that begins with
// them) or the block controller that serves it, and only while that preset
// is awaited. Either of the two may answer, or both one after the other; an
// acknowledgement still owed for a preset no longer awaited (one sent without
// waiting, one given up at its time-out, or the second answer, the same
// status, to one already acknowledged) is taken when it comes, within the
// time a device has to answer, and completes nothing else. Any other
// configuration status is a stray and completes nothing. GUI thread only.
#pragma once

#include <string>

#include "corvida/plant/PresetAcknowledgers.h"

namespace engine {

// True for the codes of the configuration statuses (0x8F, 0xAC, 0xAF, 0xB2,
// 0xB8) that acknowledge a preset or carry a status text.
bool IsConfigurationStatus(int code);

// "DeviceProgramTimeout" in seconds: how long a preset's acknowledgement is
// awaited, and how long after it an owed one is still expected. 10 when the
// setting is empty or not a number.
int DeviceProgramTimeout();

// The senders of `message`'s acknowledgement: `from`; when it names no
// device, the device of the first 8 digits after the code, served by no
// block controller (nobody for a message without them).
TPresetAcknowledgers AcknowledgersOf(const std::string& message, const TPresetAcknowledgers& from);

// The preset to `from` is awaited from now on: MessageAckState := 1.
void AwaitAcknowledgement(const TPresetAcknowledgers& from);
// The awaited preset's wait is over, acknowledged (MessageAckState 2, kept)
// or not (MessageAckState := 0, and its acknowledgement is owed from then on).
void EndAwaitedAcknowledgement();
// A preset to `from` went out without waiting: its acknowledgement is owed.
void OweAcknowledgement(const TPresetAcknowledgers& from);

// A configuration status `code` from the 6-byte source `sourceHex`
// (hexadecimal): taken, with true, when it is owed or it acknowledges the
// awaited preset (MessageAckState := 2); false for a stray, which the caller
// may take for something else.
bool TakeAcknowledgement(int code, const std::string& sourceHex);

// A device message that reached another receiver than the engine (while no
// request waited for a reply): an owed acknowledgement among them is taken
// all the same, so that it is expected no longer.
void NoteUnroutedMessage(const std::string& messageHex);

}  // namespace engine
