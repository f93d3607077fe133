// The interface's side of the bus: the "Kemra configuration preset" (0xAE),
// sent as a sequence (an opening message, one message per key that has
// something to carry, a closing message), each acknowledged by the
// configuration status (0xAF). The opening and the closing are the same
// message, so their answers cannot tell which the interface took: the keys
// the interface holds are read back from the table of Zq devices of the
// block controller that serves it, taken where two reads in a row agree (a
// table record cannot say which request it answers). The host carries the
// messages; the plug-in never opens the bus.
#pragma once

#include <array>
#include <string>

class TTreeNode;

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

// Writes `record`'s keys into the interface `physicalId` of the tree's node
// `node` and confirms them: runs of the sequence (the opening message, the
// first ten keys that carry a user or an intercom button, then the keys from
// 11 on up to the last with a user, 300 ms apart, the closing message), each
// followed by a read of the keys its block controller keeps for it, until
// they are the keys sent, from a run that ended with the interface's run
// closed. False while not connected, for an identifier the message cannot
// carry, for an interface without a block controller that has an
// identifier (nothing is sent; the installer is told), and when the keys
// could not be read back or never came right (the installer is told).
[[nodiscard]] bool SendConfigurationPreset(TTreeNode* node, const std::string& physicalId,
                                           const TKemraConfiguration& record);

}  // namespace kemra
