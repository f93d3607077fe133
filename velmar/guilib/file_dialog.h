// Asking the user for a file: the text of one entry of a file-type filter
// and the modal open or save dialog. The path functions these build on are
// in stdext/paths.h.
#pragma once

#include <string>

class wxWindow;

namespace gui {

class widget_factory_t;

// The window a box about `owner`'s window is given to: that window; but
// while a dialog that no window owns is shown (the main dialog), that
// dialog, since a window manager keeps it above every other window of the
// program and a box under it could not be seen. Null without either.
wxWindow* box_parent(widget_factory_t* owner);

// "<description> <files>  (*<extension>)|*<extension>", with a final "|"
// when another entry follows (last false); <files> is the translation of
// "files", left out when the description already ends with it ("Text files"
// does not read "Text files files"). The extension comes with its dot
// (".txt").
std::wstring file_filter(const std::wstring& description, const std::wstring& extension, bool last);

// Shows the modal open (open true) or save dialog over box_parent(owner), starting in the folder of
// `default_path` with its whole text as the file name. The chosen path, or an empty text when the dialog is
// cancelled. A save onto a file that is there asks first (default answer No); No gives an empty text.
std::wstring choose_file(bool open, const std::wstring& filter, const std::wstring& default_path,
                         widget_factory_t* owner = nullptr);

// For tests: replaces the dialog choose_file shows (given its arguments);
// null restores the toolkit's. Returns the one before.
using file_chooser_fn = std::wstring (*)(bool open, const std::wstring& filter,
                                         const std::wstring& default_path, widget_factory_t* owner);
file_chooser_fn set_file_chooser_function(file_chooser_fn function);

// For tests: replaces the question choose_file asks before a save replaces
// the file `path` (true: replace); null restores the toolkit's box. Returns
// the one before.
using replace_question_fn = bool (*)(const std::wstring& path, widget_factory_t* owner);
replace_question_fn set_replace_question_function(replace_question_fn function);

}  // namespace gui
