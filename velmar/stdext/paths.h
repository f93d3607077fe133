// Path functions of the firmware upgrade tool: the program folder and paths
// relative to it, removal of ".." steps, the folder part and the extension of
// a path, a file-exists test and the listing of a folder. Paths are wide
// texts; "\" and "/" both count as separators, so Windows-style paths from
// data files work as well. None of these functions reports an error.
#pragma once

#include <string>
#include <vector>

namespace stdext {

// Folder of the running program, without a trailing separator; the current
// working folder when the program's own file name cannot be had.
std::wstring program_folder();

// normalize_path(program_folder() + "/" + name). The folder is found once,
// at the first call, and kept for the life of the process.
std::wstring program_path(const std::wstring& name);

// The path with its ".." steps removed, each together with the step before
// it ("C:\tool\bin\..\Firmware" gives "C:\tool\Firmware"). Stops, leaving
// the rest as it is, where no step precedes a ".." (as in "a/../c" or
// "/b/../c").
std::wstring normalize_path(const std::wstring& path);

// True when a regular file (or a link to one) of that name exists.
bool file_exists(const std::wstring& path);

// The text before the last of "\", "/" and ":"; empty when there is none.
std::wstring folder_of(const std::wstring& path);

// The text after the last "." of the path with A-Z lowered; empty when the
// path holds no ".".
std::wstring extension_of(const std::wstring& path);

// False (the list untouched) when the folder does not exist. Otherwise
// appends the names (without folder) of the folder's entries that match the
// shell pattern ("*.nxe"), files, folders and hidden entries alike, and
// returns true, also when nothing matched.
bool list_folder(const std::wstring& folder, const std::wstring& pattern, std::vector<std::wstring>& names);

}  // namespace stdext
