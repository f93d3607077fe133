// File-type filters and the open and save dialogs.
#include "guilib/file_dialog.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/toplevel.h>

#include "guilib/factory.h"
#include "guilib/wx_facets.h"
#include "stdext/message.h"
#include "stdext/paths.h"

namespace gui {

std::wstring file_filter(const std::wstring& description, const std::wstring& extension, bool last) {
  const std::wstring files = stdext::translate(L"files");
  const bool named = description.size() >= files.size() &&
                     description.compare(description.size() - files.size(), files.size(), files) == 0;
  std::wstring entry =
      description + (named ? L"" : L" " + files) + L" " + L" (*" + extension + L")|*" + extension;
  if (!last) entry += L"|";
  return entry;
}

wxWindow* box_parent(widget_factory_t* owner) {
  wxWindow* window = owner != nullptr ? owner->parent_window() : nullptr;
  wxWindow* top = window != nullptr ? wxGetTopLevelParent(window) : nullptr;
  for (wxWindow* candidate : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(candidate);
    if (dialog != nullptr && dialog != top && dialog->GetParent() == nullptr && dialog->IsShown() &&
        !dialog->IsBeingDeleted())
      return dialog;
  }
  return window;
}

namespace {

std::wstring toolkit_chooser(bool open, const std::wstring& filter, const std::wstring& default_path,
                             widget_factory_t* owner) {
  const std::wstring title = stdext::translate(open ? L"Open file" : L"Save file");
  wxFileDialog dialog(box_parent(owner), wx::to_wx(title), wx::to_wx(stdext::folder_of(default_path)),
                      wx::to_wx(default_path), wx::to_wx(filter), open ? wxFD_OPEN : wxFD_SAVE,
                      wxDefaultPosition, wxDefaultSize, "filedlg");
  if (dialog.ShowModal() != wxID_OK) return {};
  return wx::from_wx(dialog.GetPath());
}

file_chooser_fn chooser = &toolkit_chooser;

}  // namespace

std::wstring choose_file(bool open, const std::wstring& filter, const std::wstring& default_path,
                         widget_factory_t* owner) {
  return chooser(open, filter, default_path, owner);
}

file_chooser_fn set_file_chooser_function(file_chooser_fn function) {
  const file_chooser_fn previous = chooser;
  chooser = function != nullptr ? function : &toolkit_chooser;
  return previous;
}

}  // namespace gui
