// Start-up to the main window on an empty database: the whole start-up of the
// program (translation, main window, data module, database opening, packing,
// device registry) and the main window's first showing with the plant list,
// timed with the real clock on fresh settings and database folders. The
// dialogs are answered in code. Run under xvfb-run; target: under 2 s.
//
//   bench_shell_StartUp_bench [runs] [--hold=seconds]
//
// --hold keeps the last main window on screen for that many seconds (for a
// screenshot of the display) before the program ends.
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvida/shell/FrmMain.h"
#include "corvida/shell/StartUp.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/wx/WxGuiThread.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  int runs = 5;
  int holdSeconds = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--hold=", 0) == 0) {
      holdSeconds = std::atoi(arg.c_str() + 7);
    } else {
      runs = std::max(1, std::atoi(arg.c_str()));
    }
  }
  int wxArgc = 1;
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  WxGuiThread gui;
  SetGuiThreadServices(&gui);
  ScriptedPrompter prompter;
  prompter.SetDefaultAnswer(mrYes);  // create the empty database; Ok to notes

  const fs::path root = fs::temp_directory_path() / ("corvida-startup-bench-" + std::to_string(::getpid()));
  const fs::path home = fs::current_path();
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const fs::path dir = root / std::to_string(run);
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "work");
    setenv("CORVIDA_CONFIG_DIR", (dir / "config").c_str(), 1);
    fs::current_path(dir / "work");
    ResetTranslation();

    const auto begin = std::chrono::steady_clock::now();
    auto program = std::make_unique<TProgram>(TStartUpHooks{});
    if (!program->Start()) return 1;
    program->MainWindow()->Show();
    gui.ProcessMessages();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double>(end - begin).count());

    if (run + 1 == runs && holdSeconds > 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(holdSeconds);
      while (std::chrono::steady_clock::now() < until) {
        gui.ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    delete program->MainWindow();
    program.reset();
    fs::current_path(home);
  }
  fs::remove_all(root);

  double total = 0, best = times.front(), worst = times.front();
  for (double t : times) {
    total += t;
    best = std::min(best, t);
    worst = std::max(worst, t);
  }
  std::printf(
      "start-up to main window, empty database, %d runs: mean %.3f s, best %.3f s, worst %.3f s "
      "(target < 2 s)\n",
      runs, total / runs, best, worst);
  SetGuiThreadServices(nullptr);
  wxEntryCleanup();
  return 0;
}
