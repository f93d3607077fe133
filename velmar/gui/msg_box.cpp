// The message box and its stream.
#include "gui/msg_box.h"

#include <wx/msgdlg.h>

#include "stdext/message.h"

// toolkit_box hands back the toolkit's code unconverted, so the build must stop if the header's
// answer constants ever differ from the toolkit's values.
static_assert(gui::mb_answer_yes == wxYES && gui::mb_answer_ok == wxOK && gui::mb_answer_no == wxNO &&
              gui::mb_answer_cancel == wxCANCEL);

namespace gui {
namespace {

int toolkit_box(int flags, const std::wstring& message, const std::wstring& title) {
  long style = 0;
  if (flags & mb_ok) style |= wxOK;
  if (flags & mb_cancel) style |= wxCANCEL;
  // Either question flag brings both buttons: 8 alone gives Yes and No, and the next line then
  // makes No the default.
  if (flags & (mb_yes_no | mb_yes_no_default_no)) style |= wxYES_NO;
  if (flags & mb_yes_no_default_no) style |= wxNO_DEFAULT;
  if (flags & mb_icon_information) style |= wxICON_INFORMATION;
  if (flags & mb_icon_error) style |= wxICON_ERROR;
  if (flags & mb_icon_question) style |= wxICON_QUESTION;
  if (style == 0) style = wxOK;
  return wxMessageBox(wxString(message), wxString(title), style, nullptr);
}

message_box_fn box_function = &toolkit_box;

}  // namespace

const std::wstring& default_box_title() {
  static const std::wstring title = L"Velm display upgrade";
  return title;
}

int show_message_box(int flags, const std::wstring& message, const std::wstring& title) {
  // Only the default title is translated; a caller's title passes through unchanged.
  const std::wstring shown_title = title.empty() ? stdext::translate(default_box_title()) : title;
  return box_function(flags, message, shown_title);
}

message_box_fn set_message_box_function(message_box_fn function) {
  const message_box_fn previous = box_function;
  // box_function is never null, which lets show_message_box call it unchecked.
  box_function = function != nullptr ? function : &toolkit_box;
  return previous;
}

// Blocks until the box is closed, even for an empty stream, and drops the answer.
msg_box_t::~msg_box_t() {
  if (shown_) return;
  shown_ = true;
  show_message_box(style_, str(), title_);
}

}  // namespace gui
