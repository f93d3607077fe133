// The gateway host chooser's list, apart from its window: the host list text
// the connection gives ("address name|address name|...") turned into the
// chooser's lines, and the address read back from the chosen line.
#pragma once

#include <string>
#include <vector>

// What stands between a host's name and its address in a line.
inline constexpr char kHostLineSeparator[] = "    IP:";

// The chooser's lines in list order, one per entry: the name (the entry after
// its first blank), "    IP:" and the address (the entry before it). An
// entry without a blank is an address with an empty name. The list ends at
// its last "|" or its end; an empty list gives no line.
std::vector<std::string> HostLines(const std::string& hostList);

// The address of a chooser line: the text after its first "    IP:"; "" when
// the line has none.
std::string HostAddressOfLine(const std::string& line);
