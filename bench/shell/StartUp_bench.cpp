// Start-up to the main window: the whole start-up of the program
// (translation, main window, data module, database opening, packing, device
// registry) and the main window's first showing with the plant list, timed
// with the real clock. First on fresh settings and database folders (the
// empty database made at start-up; target: under 2 s); then on a copy of a
// prepared folder holding the empty database, and on a copy of one whose
// database holds a plant of 20,000 nodes (Dispositivi and Utenti rows), with
// the ratio of the two (target: at most 1.3). The dialogs are answered in
// code. Run under xvfb-run.
//
//   bench_shell_StartUp_bench [runs] [--hold=seconds]
//
// --hold keeps the last main window on screen for that many seconds (for a
// screenshot of the display) before the program ends.
#include <sqlite3.h>
#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "corvida/shell/FrmMain.h"
#include "corvida/shell/StartUp.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/data/Database.h"
#include "platform/wx/WxGuiThread.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLargePlantNodes = 20000;

// Starts the program with `dir`'s settings and work folders and shows the
// main window; the seconds it took, or a negative value on failure.
double StartOnce(WxGuiThread& gui, const fs::path& dir, bool hold, int holdSeconds) {
  const fs::path home = fs::current_path();
  fs::create_directories(dir / "config");
  fs::create_directories(dir / "work");
  setenv("CORVIDA_CONFIG_DIR", (dir / "config").c_str(), 1);
  fs::current_path(dir / "work");
  ResetTranslation();

  const auto begin = std::chrono::steady_clock::now();
  auto program = std::make_unique<TProgram>(TStartUpHooks{});
  if (!program->Start()) return -1;
  program->MainWindow()->Show();
  gui.ProcessMessages();
  const auto end = std::chrono::steady_clock::now();

  if (hold && holdSeconds > 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(holdSeconds);
    while (std::chrono::steady_clock::now() < until) {
      gui.ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  delete program->MainWindow();
  program.reset();
  fs::current_path(home);
  return std::chrono::duration<double>(end - begin).count();
}

// Adds plant 1 with `nodes` nodes to the database file: a site whose
// children are users, each with its Utenti row.
bool FillLargePlant(const fs::path& file, int nodes) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
  bool ok =
      sqlite3_exec(
          db, "BEGIN; INSERT INTO Impianti (ImpCodice, ImpDescrizione, ImpStato) VALUES (1, 'Large', 'I');",
          nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* device = nullptr;
  sqlite3_stmt* user = nullptr;
  ok = ok &&
       sqlite3_prepare_v2(
           db,
           "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspDescrizione, DspProgramId, "
           "DspNeuronId, DspStato, DspCdcFiglio, DspCdcFratello) VALUES (1, ?1, ?2, ?3, ?4, 'I', ?5, ?6)",
           -1, &device, nullptr) == SQLITE_OK;
  ok = ok &&
       sqlite3_prepare_v2(db, "INSERT INTO Utenti (ImpCodice, DspNeuronId, DspStato) VALUES (1, ?1, 'I')", -1,
                          &user, nullptr) == SQLITE_OK;
  for (int number = 1; ok && number <= nodes; ++number) {
    char id[32];
    std::snprintf(id, sizeof id, "%06d$%05d", 1, number);
    const std::string text = number == 1 ? "Site" : "User " + std::to_string(number);
    sqlite3_bind_int(device, 1, number);
    sqlite3_bind_text(device, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(device, 3, number == 1 ? "PLANT" : "USER", -1, SQLITE_STATIC);
    sqlite3_bind_text(device, 4, id, -1, SQLITE_TRANSIENT);
    if (number == 1 && nodes > 1)
      sqlite3_bind_int(device, 5, 2);
    else
      sqlite3_bind_null(device, 5);
    if (number > 1 && number < nodes)
      sqlite3_bind_int(device, 6, number + 1);
    else
      sqlite3_bind_null(device, 6);
    ok = sqlite3_step(device) == SQLITE_DONE;
    sqlite3_reset(device);
    if (number > 1) {
      sqlite3_bind_text(user, 1, id, -1, SQLITE_TRANSIENT);
      ok = ok && sqlite3_step(user) == SQLITE_DONE;
      sqlite3_reset(user);
    }
  }
  sqlite3_finalize(device);
  sqlite3_finalize(user);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "filling the plant: %s\n", sqlite3_errmsg(db));
  sqlite3_close(db);
  return ok;
}

struct TTimes {
  double Mean = 0, Best = 0, Worst = 0, Median = 0;
};

TTimes Summary(std::vector<double> times) {
  TTimes summary;
  std::sort(times.begin(), times.end());
  for (double t : times) summary.Mean += t;
  summary.Mean /= static_cast<double>(times.size());
  summary.Best = times.front();
  summary.Worst = times.back();
  summary.Median = times[times.size() / 2];
  return summary;
}

}  // namespace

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
  std::vector<double> fresh;
  for (int run = 0; run < runs; ++run) {
    const double seconds = StartOnce(gui, root / "fresh" / std::to_string(run), run + 1 == runs, holdSeconds);
    if (seconds < 0) return 1;
    fresh.push_back(seconds);
  }
  const TTimes freshTimes = Summary(fresh);
  std::printf(
      "start-up to main window, empty database, %d runs: mean %.3f s, best %.3f s, worst %.3f s "
      "(target < 2 s)\n",
      runs, freshTimes.Mean, freshTimes.Best, freshTimes.Worst);

  // The prepared folders: one start makes the settings and the empty
  // database; the large one then gets its plant.
  const fs::path emptyTemplate = root / "empty-template";
  const fs::path largeTemplate = root / "large-template";
  if (StartOnce(gui, emptyTemplate, false, 0) < 0) return 1;
  fs::copy(emptyTemplate, largeTemplate, fs::copy_options::recursive);
  if (!FillLargePlant(largeTemplate / "work" / "Data" / TDatabase::kFileName, kLargePlantNodes)) return 1;
  std::vector<double> empty, large;
  for (int run = 0; run < runs; ++run) {
    for (auto [from, times, name] :
         {std::tuple{emptyTemplate, &empty, "empty"}, std::tuple{largeTemplate, &large, "large"}}) {
      const fs::path dir = root / (std::string(name) + "-" + std::to_string(run));
      fs::copy(from, dir, fs::copy_options::recursive);
      const double seconds = StartOnce(gui, dir, false, 0);
      if (seconds < 0) return 1;
      times->push_back(seconds);
    }
  }
  fs::remove_all(root);
  const TTimes emptyTimes = Summary(empty);
  const TTimes largeTimes = Summary(large);
  std::printf("start-up on a prepared empty database, %d runs: median %.3f s, best %.3f s\n", runs,
              emptyTimes.Median, emptyTimes.Best);
  std::printf("start-up with a %d-node plant, %d runs: median %.3f s, best %.3f s\n", kLargePlantNodes, runs,
              largeTimes.Median, largeTimes.Best);
  std::printf("ratio large/empty (medians): %.2f (target: at most 1.3)\n",
              largeTimes.Median / emptyTimes.Median);
  SetGuiThreadServices(nullptr);
  wxEntryCleanup();
  return 0;
}
