// What the parts of the plant structure recovery share: the "IMPORT: " trace,
// the table opener that reports a table it cannot open, and the locate of a
// device row by plant code and device identifier.
#pragma once

#include <initializer_list>
#include <string>

class TDataSet;
class TTable;

namespace recovery {

// Writes "IMPORT: " + text to the debugger output.
void Trace(const std::string& text);
// Opens `table` (its name and database already set). False, after showing
// "Cannot open the table" followed by the table's name, when it cannot be
// opened; the table is closed then.
bool OpenRecoveryTable(TTable& table);
// `text` with its first "%s" or "%d" replaced by `value` (appended after a
// blank when it has neither). Values never reach a printf-style function.
std::string FillPlaceholder(std::string text, const std::string& value);
// The translation of `format` with its "%s" and "%d" placeholders filled in
// order by `values`: a value is never read as a placeholder, and one without
// a placeholder left is appended after a blank.
std::string Filled(const char* format, std::initializer_list<std::string> values);
// `text` with ASCII letters upper-cased; without leading and trailing
// blanks and tabs.
std::string UpperText(std::string text);
std::string TrimmedText(const std::string& text);
// Positions `table` on the row of (plant, device id); false when none.
bool LocateDevice(TDataSet& table, int plant, const std::string& id);
// Puts `table` in edit mode on the row of (plant, device id), or appends one
// with those two fields; true when the row was there.
bool EditOrAppendDevice(TDataSet& table, int plant, const std::string& id);

}  // namespace recovery
