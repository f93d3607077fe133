// The toolkit's catalogue lookup behind stdext::translate.
#include "guilib/translation.h"

#include <wx/translation.h>

#include "stdext/message.h"

namespace gui {

namespace {

std::wstring catalogue_lookup(const std::wstring& text) {
  return wxGetTranslation(wxString(text)).ToStdWstring();
}

}  // namespace

void install_translator() { stdext::set_translator(&catalogue_lookup); }

}  // namespace gui
