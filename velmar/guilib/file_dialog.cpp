// File-type filters and the open and save dialogs.
#include "guilib/file_dialog.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include "guilib/factory.h"
#include "guilib/wx_facets.h"
#include "stdext/message.h"
#include "stdext/paths.h"
#include "stdext/text.h"

namespace gui {

// Builds one "description|pattern" pair of the toolkit's filter string. With "files" left
// untranslated, "Text", ".txt" and last = true give "Text files  (*.txt)|*.txt".
std::wstring file_filter(const std::wstring& description, const std::wstring& extension, bool last) {
  const std::wstring files = stdext::translate(L"files");
  // The size test must come first: the unsigned subtraction would wrap for a shorter description.
  // The suffix is compared with the translated word, so the description has to be in the same
  // language.
  const bool named = description.size() >= files.size() &&
                     description.compare(description.size() - files.size(), files.size(), files) == 0;
  std::wstring entry =
      description + (named ? L"" : L" " + files) + L" " + L" (*" + extension + L")|*" + extension;
  // Entries are joined by plain concatenation, so each one but the last brings its own separator.
  if (!last) entry += L"|";
  return entry;
}

// Prefers the first shown, parentless dialog other than the owner's own top-level window, and
// otherwise uses the owner's window. With a null owner the result may be null.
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
  // The whole default path serves as the initial file name and its folder as the starting
  // directory. The save style has no overwrite prompt, so choose_file's question is the only one.
  wxFileDialog dialog(box_parent(owner), wx::to_wx(title), wx::to_wx(stdext::folder_of(default_path)),
                      wx::to_wx(default_path), wx::to_wx(filter), open ? wxFD_OPEN : wxFD_SAVE,
                      wxDefaultPosition, wxDefaultSize, "filedlg");
  // Cancelling gives an empty path, which choose_file passes on without asking about replacement.
  if (dialog.ShowModal() != wxID_OK) return {};
  return wx::from_wx(dialog.GetPath());
}

file_chooser_fn chooser = &toolkit_chooser;

// No is the default button, and any answer but Yes counts as a refusal.
bool toolkit_replace_question(const std::wstring& path, widget_factory_t* owner) {
  const std::wstring text =
      (stdext::format_text_t(stdext::translate(L"<%1> already exists. Replace it?")) % path).str();
  wxMessageDialog box(box_parent(owner), wx::to_wx(text), wx::to_wx(stdext::translate(L"Save file")),
                      wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
  return box.ShowModal() == wxID_YES;
}

replace_question_fn replace_question = &toolkit_replace_question;

}  // namespace

// An empty result means cancelled or replacement refused; the caller can't tell which, and the
// chooser isn't shown again.
std::wstring choose_file(bool open, const std::wstring& filter, const std::wstring& default_path,
                         widget_factory_t* owner) {
  const std::wstring path = chooser(open, filter, default_path, owner);
  // A file that is there is replaced only when the user says so.
  if (!open && !path.empty() && stdext::file_exists(path) && !replace_question(path, owner)) return {};
  return path;
}

replace_question_fn set_replace_question_function(replace_question_fn function) {
  const replace_question_fn previous = replace_question;
  // Null restores the toolkit's question, so choose_file can call through the pointer unchecked.
  replace_question = function != nullptr ? function : &toolkit_replace_question;
  return previous;
}

file_chooser_fn set_file_chooser_function(file_chooser_fn function) {
  // Returned so that a caller can put the earlier chooser back afterwards.
  const file_chooser_fn previous = chooser;
  chooser = function != nullptr ? function : &toolkit_chooser;
  return previous;
}

}  // namespace gui
