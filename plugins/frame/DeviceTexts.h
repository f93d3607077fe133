// Texts on their way through a device: a description goes out in the
// device's code page and comes back as the installer typed it. Every family
// that programs or reads a description or a listed device's name calls
// these, so that the rule is stated once. GUI thread only; they reach the
// host's code-page conversion through the frame's MainInterface().
#pragma once

#include <string>

class TTreeNode;

// `text` (Windows code page) in the device's code page; unchanged without a
// host.
std::string TextForDevice(const std::string& text);

// A description status's characters (`deviceText`, 16 bytes as the device
// sent them) as the installer typed the description: the flag the device
// keeps in the top bit of the first character is dropped, except on a first
// byte 0x80 that text follows (clearing it would leave a zero byte before
// the text: it is the character 0x80); the text ends at its first zero byte,
// loses its blanks at both ends and is converted back from the device's code
// page. Empty for a device in its factory state (blanks or zero bytes only).
std::string DescriptionFromDevice(const std::string& deviceText);

// A read-back's description becomes the node's text, unless it is what the
// node's name becomes on the device (DeviceDescriptionField, CodePages.h:
// cut to the field, a blank before a non-ASCII first letter, characters the
// device's code page lacks as "?"): then the installer's name stays. An
// empty description (a device that holds none) leaves the name too.
void SetNodeTextFromDevice(TTreeNode* node, const std::string& description);

// Whether `read`, a description read back from the device `target` (as
// DescriptionFromDevice gives it), is what the description preset of
// `sent` leaves there: a programming's check that its description arrived,
// since nothing acknowledges the preset. A difference reaches the installer
// (HeldAsSent, BusRules.h).
[[nodiscard]] bool DescriptionHeld(const std::string& target, const std::string& sent,
                                   const std::string& read);
