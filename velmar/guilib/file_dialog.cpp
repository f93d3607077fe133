// File-type filters and the open and save dialogs.
#include "guilib/file_dialog.h"

#include <wx/filedlg.h>

#include "guilib/wx_facets.h"
#include "stdext/message.h"
#include "stdext/paths.h"

namespace gui {

std::wstring file_filter(const std::wstring& description, const std::wstring& extension, bool last) {
  std::wstring entry =
      description + L" " + stdext::translate(L"files") + L" " + L" (*" + extension + L")|*" + extension;
  if (!last) entry += L"|";
  return entry;
}

std::wstring choose_file(bool open, const std::wstring& filter, const std::wstring& default_path) {
  const std::wstring title = stdext::translate(open ? L"Open file" : L"Save file");
  wxFileDialog dialog(nullptr, wx::to_wx(title), wx::to_wx(stdext::folder_of(default_path)),
                      wx::to_wx(default_path), wx::to_wx(filter), open ? wxFD_OPEN : wxFD_SAVE,
                      wxDefaultPosition, wxDefaultSize, "filedlg");
  if (dialog.ShowModal() != wxID_OK) return {};
  return wx::from_wx(dialog.GetPath());
}

}  // namespace gui
