// Starting wxWidgets once per window-test program, with a plain application
// object: a fixture starts it in SetUpTestSuite and ends it in
// TearDownTestSuite, and its SetUp begins with WX_TEST_NEED_DISPLAY(started_).
// Header only.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <stdlib.h>  // mkdtemp

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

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

// True when a window test that cannot open its display must fail instead of
// skipping: under ./setup test (CORVIDA_REQUIRE_DISPLAY=1) and in CI (CI set
// to anything but "false" or "0"). A developer's run without either skips.
inline bool DisplayRequired() {
  for (const char* name : {"CORVIDA_REQUIRE_DISPLAY", "CI"}) {
    const char* value = std::getenv(name);
    if (value && *value && std::strcmp(value, "0") != 0 && std::strcmp(value, "false") != 0) return true;
  }
  return false;
}

// Why the toolkit did not start, naming the display that was tried.
inline std::string NoDisplayReason() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "cannot open a display: DISPLAY is not set";
  return std::string("cannot open the display \"") + display + "\"";
}

// Where a window test leaves its pictures: the folder CORVIDA_SCREENSHOT_DIR
// names, else a folder of this program's own, made once and removed when the
// program ends. Never a fixed name in the temporary folder, which every
// other run on the machine shares.
inline std::string PictureFolder() {
  if (const char* named = std::getenv("CORVIDA_SCREENSHOT_DIR"); named && *named) return named;
  struct Own {
    std::string path;
    Own() {
      std::string pattern = (std::filesystem::temp_directory_path() / "corvida-pictures-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) std::abort();
      path = pattern;
    }
    ~Own() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Own own;
  return own.path;
}

}  // namespace wx_test

// The first statement of a window fixture's SetUp: when wx did not start, the
// test fails naming the display (a display is required) or skips (a
// developer's run without one); either way its body does not run.
#define WX_TEST_NEED_DISPLAY(started)                                        \
  do {                                                                       \
    if (!(started)) {                                                        \
      if (wx_test::DisplayRequired()) GTEST_FAIL() << wx_test::NoDisplayReason(); \
      GTEST_SKIP() << "no display (" << wx_test::NoDisplayReason() << ")";   \
    }                                                                        \
  } while (0)
