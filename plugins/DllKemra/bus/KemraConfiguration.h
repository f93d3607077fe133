// The interface's side of the bus: the "Kemra configuration preset" (0xAE),
// sent as a sequence (an opening message, one message per key that has
// something to carry, a closing message), each acknowledged by the
// configuration status (0xAF) but the closing one. The host carries the
// messages; the plug-in never opens the bus.
#pragma once

#include <array>
#include <string>

namespace kemra {

// The values of one programming run, filled by the caller.
struct TKemraConfiguration {
  std::string PhysicalId;
  std::array<int, 64> KeyAddress{};  // call address of key 1 to 64; 0: no user
  std::array<int, 10> Intercom{};    // value of push button 1 to 10; 0: AUX button
};

// The opening and closing message for `physicalId`.
std::string BoundaryMessage(const std::string& physicalId);
// The message of key `key` (1 to 64): its address (0xFFFF for none, else the
// low 16 bits) and, for the first ten keys, the push button's value (0xFF for
// an AUX button), 0xFF for the others.
std::string KeyMessage(const std::string& physicalId, const TKemraConfiguration& record, int key);

// Sends the sequence: the opening message, the first ten keys that carry a
// user or an intercom button, then the keys from 11 on while each has a
// user, 300 ms apart, then the closing message without waiting. False, with
// nothing sent, while not connected or for an identifier that is not 8 or 12
// hexadecimal digits (each message carries it as it stands); false at once,
// with nothing more sent, when a message gets no acknowledgement, or when an
// error arose.
bool SendConfigurationPreset(const std::string& physicalId, const TKemraConfiguration& record);

}  // namespace kemra
