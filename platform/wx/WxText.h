// The one place where texts cross the window boundary: the program's 8-bit
// texts in the window code page (WindowCodePage()) to and from wxString.
#pragma once

#include <wx/string.h>

#include <string>

// `text`, in the window code page, as a wxString.
wxString ToWx(const std::string& text);
// `text` in the window code page; characters the page lacks become "?".
std::string FromWx(const wxString& text);
