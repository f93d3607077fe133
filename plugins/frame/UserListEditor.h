// The user-list editor of a device: the modal dialog in which the installer
// sees the plant's users linked to one door panel or porter switchboard,
// links more of them and removes links. These entry points carry no window
// header; the dialog itself is built in corvida-plugin-frame-ui.
#pragma once
#include <string>

// Shows the editor modally for `physicalId` of plant `plantCode`, with Add
// and Remove offered. `porterCode` true shows the porter user call code
// column, false the user call code. Answers true when a link was added or
// removed (the caller then marks the device modified); false otherwise,
// also when the dialog could not be shown.
bool EditUserList(int plantCode, const std::string& physicalId, bool porterCode);

// The same dialog for viewing only: Add and Remove are disabled, nothing
// changes.
void ViewUserList(int plantCode, const std::string& physicalId, bool porterCode);
