// Asking the user for a file: the text of one entry of a file-type filter
// and the modal open or save dialog. The path functions these build on are
// in stdext/paths.h.
#pragma once

#include <string>

namespace gui {

// "<description> <files>  (*<extension>)|*<extension>", with a final "|"
// when another entry follows (last false); <files> is the translation of
// "files". The extension comes with its dot (".txt").
std::wstring file_filter(const std::wstring& description, const std::wstring& extension, bool last);

// Shows the modal open (open true) or save dialog, starting in the folder of
// `default_path` with its whole text as the file name. The chosen path, or
// an empty text when the dialog is cancelled.
std::wstring choose_file(bool open, const std::wstring& filter, const std::wstring& default_path);

}  // namespace gui
