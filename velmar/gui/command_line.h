// The program's command line as the toolkit's parser sees it: the table that
// describes the positional "input file" and every registered parameter, and
// the hand-over of the parsed values to the parameters.
#pragma once

#include <wx/cmdline.h>

#include <string>

namespace gui {

// Room for the positional entry, 18 parameters and the end marker.
constexpr std::size_t cmd_line_table_size = 20;

// Fills `table` (cmd_line_table_size entries): the optional positional
// "input file", then one optional string option per registered parameter
// from the head of the list, then the end marker. Stops the program when
// the parameters do not fit.
void describe_command_line(wxCmdLineEntryDesc* table);

// Takes the first positional parameter as the input file (when there is
// one) and passes each option the parser found to its parameter. False when
// a parameter rejects its value.
bool apply_command_line(const wxCmdLineParser& parser, std::wstring& input_file);

}  // namespace gui
