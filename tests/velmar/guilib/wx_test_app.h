// What the widget layer's window tests share: the toolkit started once per
// test program (a failed toolkit assertion fails the test), a pump that runs
// pending events until a condition holds, and a scratch folder for picture
// files the tests make themselves.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/palette.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "guilib/wx_image.h"
#include "tests/support/WxTestApp.h"

namespace guitest {

// Starts the toolkit for the whole test program.
class wx_environment_t : public testing::Environment {
 public:
  void SetUp() override {
    wxApp::SetInstance(new wxApp);
    static char name[] = "velmar_guilib_test";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    started = wxEntryStart(argc, argv);
    if (!started) return;
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
          if (expected_assertions > 0) {
            --expected_assertions;
            last_assertion = cond.ToStdString();
            return;
          }
          ADD_FAILURE_AT(file.utf8_str(), line) << func << ": " << cond << " " << msg;
        });
    gui::wx::ensure_image_handlers();
  }
  void TearDown() override {
    if (started) wxEntryCleanup();
  }

  static inline bool started = false;
  // Assertions a test provokes on purpose: they are counted, not failed.
  static inline int expected_assertions = 0;
  static inline std::string last_assertion;
};

inline const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new wx_environment_t);

// Runs pending events once.
inline void pump() {
  static std::unique_ptr<wxEventLoopBase> standby;
  if (wxEventLoopBase* active = wxEventLoopBase::GetActive()) {
    active->YieldFor(wxEVT_CATEGORY_ALL);
    return;
  }
  if (!standby) standby.reset(wxApp::GetTraitsIfExists()->CreateEventLoop());
  wxEventLoopActivator activate(standby.get());
  standby->YieldFor(wxEVT_CATEGORY_ALL);
}

// Runs pending events until the condition holds. The bound only keeps a
// broken build from hanging; nothing is asserted on time.
inline bool pump_until(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    pump();
    wxMilliSleep(1);
  }
  return true;
}

// A folder of its own for the test program, removed at the end.
class scratch_folder_t {
 public:
  explicit scratch_folder_t(const std::string& leaf)
      : path_(std::filesystem::temp_directory_path() / (leaf + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~scratch_folder_t() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::wstring wide() const { return path_.wstring(); }

 private:
  std::filesystem::path path_;
};

// A size x size picture of one colour and opacity, saved in the format.
inline bool write_picture(const std::filesystem::path& file, int size, unsigned char r, unsigned char g,
                          unsigned char b, int alpha, wxBitmapType type) {
  wxImage picture(size, size);
  picture.SetRGB(wxRect(0, 0, size, size), r, g, b);
  if (alpha >= 0) {
    picture.SetAlpha();
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) picture.SetAlpha(x, y, static_cast<unsigned char>(alpha));
  }
  if (type == wxBITMAP_TYPE_GIF) {
    // GIF needs a palette: the picture's one colour and black.
    unsigned char reds[] = {r, 0};
    unsigned char greens[] = {g, 0};
    unsigned char blues[] = {b, 0};
    picture.SetPalette(wxPalette(2, reds, greens, blues));
  }
  return picture.SaveFile(wxString(file.string()), type);
}

// Fixture base of the window tests: fails or skips without a display, as
// every window test does (tests/support/WxTestApp.h).
class gui_test_t : public testing::Test {
 protected:
  void SetUp() override { WX_TEST_NEED_DISPLAY(wx_environment_t::started); }
};

}  // namespace guitest
