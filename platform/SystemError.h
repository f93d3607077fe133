// The system's message text for an error number, for messages that report a
// failed system call to the user.
#pragma once

#include <string>

// The system's text for `error` (an errno value), or "Unknown error: <n>"
// when the system has no text for that number.
std::string FormatSystemError(unsigned long error);
