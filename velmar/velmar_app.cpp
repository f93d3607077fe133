// Velmar, the firmware upgrade tool: the application object. It parses the
// command line into the program's parameters, starts the trace collector and
// the image handlers, and runs the main dialog; the process ends with it.
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/image.h>
#include <wx/intl.h>

#include <memory>
#include <string>

#include "gui/command_line.h"
#include "gui/dialog_main.h"
#include "guilib/translation.h"
#include "guilib/wx_image.h"
#include "net/TraceCollector.h"

class MyApp : public wxApp {
 public:
  bool OnInit() override;
  void OnInitCmdLine(wxCmdLineParser& parser) override;
  bool OnCmdLineParsed(wxCmdLineParser& parser) override;
  // Everything happens in OnInit; no event loop is left to run.
  int OnRun() override { return 0; }

 private:
  wxLocale locale_;
  std::wstring input_file_;
  std::unique_ptr<wxWindow> top_window_;
};

wxIMPLEMENT_APP(MyApp);

void MyApp::OnInitCmdLine(wxCmdLineParser& parser) {
  static wxCmdLineEntryDesc table[gui::cmd_line_table_size];
  gui::describe_command_line(table);
  wxApp::OnInitCmdLine(parser);
  parser.SetDesc(table);
}

bool MyApp::OnCmdLineParsed(wxCmdLineParser& parser) {
  if (!wxApp::OnCmdLineParsed(parser)) return false;
  return gui::apply_command_line(parser, input_file_);
}

bool MyApp::OnInit() {
  if (!wxApp::OnInit()) return false;
  wxImage::AddHandler(new wxPNGHandler);
  wxImage::AddHandler(new wxJPEGHandler);
  wxImage::AddHandler(new wxICOHandler);
  gui::wx::ensure_image_handlers();
  gui::install_translator();
  net::trace_hub_t::instance();
  top_window_.reset(gui::run_main_dialog(input_file_));
  return true;
}
