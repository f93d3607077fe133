// Access levels of data-sheet variables (0 to 5): the letter the read-only
// view shows for each, and which rows each view shows in which login mode
// (1 design, 2 maintenance, 3 debug).
#pragma once

#include <cstdint>

// The letter of an access level in the read-only view: "" for 0, then "P",
// "R", "W", "H", "M" for 1 to 5; "" for any other level.
const char* AccessLetter(std::uint8_t access);

// Whether the read-only view with `filter` shows a variable of `access`.
// Filter 1 and filter 2 select by level; any other filter shows everything.
bool IsShownReadOnly(std::uint8_t access, char filter, int loginMode);

// Whether the editing view shows (and lets the user edit) a variable of `access`.
bool IsShownEditing(std::uint8_t access, int loginMode);
