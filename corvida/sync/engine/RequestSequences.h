// The engine's request sequences: a request to one device (or to the whole
// plant) and, where an answer is expected, the wait for it. A failure leaves
// its reason in LastError. GUI thread only.
#pragma once

#include <string>

#include "corvida/plant/PresetAcknowledgers.h"
#include "plugin-interface/RecordResults.h"

namespace engine {

// Time-outs of the steps, in milliseconds.
inline constexpr int kExplicitReplyTimeout = 5000;
inline constexpr int kStatusReplyTimeout = 5000;
inline constexpr int kNodeResetWait = 3000;
// "DeviceProgramTimeout" when the setting is empty or not a number, seconds.
inline constexpr int kDefaultDeviceProgramTimeout = 10;

// Queries the node's domain entry, then reads its program identifier.
// `subnet` and `node` (top bit cleared) are written once the first answer
// came, also when the second fails. True when both came; within a
// TPlantReadScope, false for a device with no node address (subnet or node
// 0), which was never programmed.
[[nodiscard]] bool ReadNodeIdentity(const std::string& target, int& subnet, int& node,
                                    std::string& programId);

// While it lives, a device is read into the plant: a device that was never
// given a node address holds nothing of the plant, and a read that took it
// in would leave the node an address no programming can give, so its
// identity read fails (ReadNodeIdentity). FoundNoNodeAddress says whether one
// did.
class TPlantReadScope {
 public:
  TPlantReadScope();
  ~TPlantReadScope();
  TPlantReadScope(const TPlantReadScope&) = delete;
  TPlantReadScope& operator=(const TPlantReadScope&) = delete;
  bool FoundNoNodeAddress() const;

 private:
  bool previous_;
};

// Gives the node its domain (hexadecimal text of exactly 2 x `domainLength`
// digits), subnet and node, then its group, and reads the group's
// address-table entry back. True when both updates succeeded and the entry
// read back is the one written; a success alone, which names neither its
// request nor its value, confirms nothing.
[[nodiscard]] bool SetNodeAddress(const std::string& target, const std::string& domain, int domainLength,
                                  int group, int subnet, int node);

// Switches the node to configured or unconfigured; true when confirmed.
[[nodiscard]] bool SetNodeConfigured(const std::string& target);
[[nodiscard]] bool SetNodeUnconfigured(const std::string& target);

// Sends the node reset and waits the full 3000 ms; the node's answer, if
// any, is ignored.
void ResetNode(const std::string& target);

// Sends a connection message and waits up to "DeviceProgramTimeout" seconds
// (10 when empty or not a number) for its configuration status (the code
// after the preset's: 0x8F, 0xAC, 0xAF, 0xB2, 0xB8) from `from`: the device
// the preset names or the block controller that serves it, once the preset
// has left, carrying what the preset sent (PresetAcknowledgement.h); with
// nobody named, from the device of
// the message's first 8 digits after the code. The other waiting states are
// left as they are. True when it came.
[[nodiscard]] bool SendMessageAndWait(const std::string& message, const TPresetAcknowledgers& from = {});
// Sends a connection message; true unless it was refused. The
// acknowledgement `from` (as for SendMessageAndWait) may still send is owed:
// taken when it comes, it completes no wait.
[[nodiscard]] bool SendMessageNoWait(const std::string& message, const TPresetAcknowledgers& from = {});

// Sends `code` addressed to the device and waits up to 5000 ms for its
// configuration status: `text` := the 60 digits after the code (the source
// identifier and the payload), true. False, `text` unchanged, on time-out or
// on the refusal 252.
[[nodiscard]] bool RequestStatusText(const std::string& target, int code, std::string& text);
// RequestStatusText with 0x92 and 0x95, with the connected guard.
[[nodiscard]] bool ReadMemoryBackup(const std::string& target, std::string& text);
[[nodiscard]] bool ReadMemoryDataAck(const std::string& target, std::string& text);

// Reads the telephone module's description, then its configuration (two
// status messages), and copies the engine's record into `configuration`.
// Connected guard.
[[nodiscard]] bool ReadUlvanConfiguration(const std::string& target, TUlvanConfiguration& configuration);

// Sends the clock preset, then waits 90 ms. Connected guard.
bool SetPlantClock(int year, int month, int day, int hour, int minute, int second, bool legal);

// Sends the plant reset; true unless it was refused.
bool ResetPlant();

}  // namespace engine
