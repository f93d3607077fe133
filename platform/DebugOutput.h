// Developer traces: the stand-in for the debugger output of the original
// platform. Every call writes one line to standard error, but only while debug
// output is on, so a normal run stays quiet. Safe to call from any thread.
#pragma once

#include <functional>
#include <string>

// Writes `text` as one line of debug output when debug output is on; nothing
// otherwise. A line end is added when the text does not already end with one.
// A null text counts as empty. Never put a password, login word or secret code
// into a trace.
void DebugOutput(const char* text);

// Whether debug output is on. It starts on when the environment variable
// CORVIDA_DEBUG is set to a non-empty value other than "0", and off otherwise.
bool DebugOutputEnabled();

// Turns debug output on or off for the rest of the run (the debug login mode
// turns it on).
void SetDebugOutputEnabled(bool enabled);

// Test hook: while a sink is installed, each text that DebugOutput would write
// goes to the sink instead of standard error, exactly as given (no line end
// added). The on/off switch still applies, so a test that captures output also
// turns it on. An empty function restores standard error. The sink is called
// under the output lock: it must not call DebugOutput itself.
void SetDebugOutputSink(std::function<void(const std::string&)> sink);
