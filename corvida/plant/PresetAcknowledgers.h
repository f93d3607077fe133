// Who may acknowledge a preset that a plug-in sends through the host: the
// device the message names, as the plant tree holds it, and the block
// controller that serves it when it is a Zq device. The engine takes a
// configuration status for the preset's acknowledgement from these two only.
// GUI thread only.
#pragma once

#include <string>

class TTreeNodes;

struct TPresetAcknowledgers {
  // The identifier the message names its device by, in upper case: 12
  // hexadecimal digits, or the 8 of a Zq device, whose answers carry them at
  // the start of their 6-byte source. Empty: the message names no device.
  std::string Device;
  // The 12 digits of the block controller that serves the Zq device, which
  // may answer for it; empty when none does.
  std::string Controller;
  // False for a target no node holds, named by its first 8 digits: its
  // identifier may be 12 digits long, so where the preset's values begin
  // is not known.
  bool Held = true;
};

// The acknowledgers of `hexMessage` (its code, then the target's identifier
// as it stands) in the plant tree `tree` (null: no plant open). The node that
// holds the 12 digits after the code, else the node that holds the 8, is the
// device; a Zq device's nearest block controller above it, when that one has
// a Neuron identifier, is its controller. A target that no node holds is
// named by its first 8 digits, the shortest identifier a message carries,
// and is not held.
TPresetAcknowledgers PresetAcknowledgers(const TTreeNodes* tree, const std::string& hexMessage);
