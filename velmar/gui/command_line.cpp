// The command-line description and the hand-over of the values.
#include "gui/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>

#include "stdext/cmd_line.h"
#include "stdext/text.h"

namespace gui {

namespace {

// The narrow names the table points to; they live as long as the process.
const char* keep(const std::wstring& text) {
  static std::deque<std::string> texts;
  texts.push_back(stdext::to_utf8(text));
  return texts.back().c_str();
}

// This source's name as the assertion gives it.
constexpr const char* source_name = "velmar/gui/command_line.cpp";

}  // namespace

void describe_command_line(wxCmdLineEntryDesc* table) {
  std::size_t index = 0;
  table[index++] = {wxCMD_LINE_PARAM,         nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING,
                    wxCMD_LINE_PARAM_OPTIONAL};
  for (details::cmd_line_text_t* p = details::cmd_line_text_t::head(); p != nullptr; p = p->next()) {
    if (!(index + 1 < cmd_line_table_size)) {
      // The assertion names this source and line, so that whoever added the
      // parameter finds the table to enlarge.
      std::fprintf(stderr,
                   "Assertion failed: cmd_line_index + 1 < sizeof(cmdLineDesc) / sizeof(wxCmdLineEntryDesc), "
                   "file %s, line %d\n",
                   source_name, __LINE__);
      std::abort();
    }
    table[index++] = {wxCMD_LINE_OPTION,     "",
                      keep(p->long_name()),  keep(p->description()),
                      wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL};
  }
  table[index] = {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0};
}

bool apply_command_line(const wxCmdLineParser& parser, std::wstring& input_file) {
  if (parser.GetParamCount() > 0) input_file = parser.GetParam(0).ToStdWstring();
  for (details::cmd_line_text_t* p = details::cmd_line_text_t::head(); p != nullptr; p = p->next()) {
    wxString value;
    if (!parser.Found(wxString(p->long_name()), &value)) continue;
    try {
      p->parse(value.ToStdWstring());
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

}  // namespace gui
