// The values that an operation's bus messages could not carry, as the
// installer is told of them: the plug-ins report each refusal through
// TMainInterface::ReportRefusal, which shows it on the status line and keeps
// it here until the command that ran the operation (programming the plant
// or a device, reading one back, a factory reset) closes with its box.
// GUI thread only.
#pragma once

#include <string>
#include <vector>

// Keeps `text` for the box that ends the operation; a text already kept is
// not kept twice (a device programmed again after a failure refuses again).
void AddBusRefusal(const std::string& text);

// The texts kept since the last call, in the order they came; the store is
// empty afterwards.
std::vector<std::string> TakeBusRefusals();

// How many refusals were reported in the whole run, kept or not: a caller
// compares it before and after a step to learn whether the step refused a
// value.
unsigned long BusRefusalCount();

// The differences between what a programming sent and what the device held
// read back (TMainInterface::ReportMismatch), kept the same way for the
// line of the device that failed: the store is separate from the refusals,
// since a device whose read-back differed is tried again.
void AddBusMismatch(const std::string& text);
std::vector<std::string> TakeBusMismatches();
