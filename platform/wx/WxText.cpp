// wxString conversions through UTF-8.
#include "platform/wx/WxText.h"

#include "platform/CodePages.h"

wxString ToWx(const std::string& text) {
  std::string utf8 = CodePageToUtf8(text, WindowCodePage());
  // The explicit size keeps text after an embedded zero byte; FromUTF8 gives an empty string for
  // invalid UTF-8.
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::string FromWx(const wxString& text) {
  // Keeps the bytes behind data() alive until the next statement copies them.
  wxScopedCharBuffer utf8 = text.utf8_str();
  return Utf8ToCodePage(std::string(utf8.data(), utf8.length()), WindowCodePage());
}
