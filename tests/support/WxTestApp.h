// Starting wxWidgets once per window-test program, with a plain application
// object: a fixture starts it in SetUpTestSuite and ends it in
// TearDownTestSuite, and its tests skip when no display could be opened.
// Header only.
#pragma once

#include <wx/app.h>
#include <wx/init.h>

#include <cstring>

namespace wx_test {

// Starts wx for the test program `name`; false when it could not start (no
// display).
inline bool Start(const char* name) {
  static char program[128];
  std::strncpy(program, name, sizeof program - 1);
  static char* argv[] = {program, nullptr};
  static int argc = 1;
  wxApp::SetInstance(new wxApp);
  return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
}

// Ends what Start began, when it did start; `started` becomes false.
inline void Stop(bool& started) {
  if (started) wxEntryCleanup();
  started = false;
}

}  // namespace wx_test
