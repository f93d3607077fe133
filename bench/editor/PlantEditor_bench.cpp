// The plant editor on a large plant, with the real plug-ins: a plant node, an
// entrance with a plate of ten door panels, and five user groups of about a
// thousand users each, about 5,000 nodes stored in Dispositivi with their
// rows in Velmar and Utenti. Times with the real clock the editor window's
// opening as the main window opens it, in its client panel (the window built
// ahead while idle taken and opened, load, the plug-ins' decoration of every
// node, first showing and painting) and
// the expansion of a 1,000-user group to its first painting, against a
// baseline timed in the same run: a plain prepared SELECT of the same rows
// through the SQLite C API, linked into a tree of the same nodes. Prints the
// figures and the ratio (medians), and apart the building of the window
// ahead, which the main window does while idle after the previous close. Run
// under xvfb-run; target: opening at most 5 times the baseline.
//
//   bench_editor_PlantEditor_bench [runs]
#include <sqlite3.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/plant/LargePlant.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/shell/FrmPlant.h"
#include "corvida/shell/PlantTreeView.h"
#include "platform/GuiThread.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "platform/wx/WxGuiThread.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

namespace {

using namespace large_plant;

void Pump() {
  for (int i = 0; i < 3; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
  }
}

void FreeTree(TTreeNodes& tree) {
  for (TTreeNode* node = tree.GetFirstNode(); node; node = node->GetNextSibling()) FreeNodeData(node);
  tree.Clear();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path config = std::filesystem::temp_directory_path() / "corvida-editor-bench";
  std::filesystem::create_directories(config);
  setenv("CORVIDA_CONFIG_DIR", config.c_str(), 0);

  int wxArgc = 1;
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  WxGuiThread gui;
  SetGuiThreadServices(&gui);
  {
    THostHarness harness(LargePlantOptions());
    if (!harness.Ready()) return 1;
    harness.Prompter().SetDefaultAnswer(mrOk);
    const int nodes = BuildLargePlant(harness);

    sqlite3* db = nullptr;
    const std::string file = harness.DataFolder() + "/" + TDatabase::kFileName;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;

    // The main window and its client panel are there before the editor opens.
    auto* mainWindow = new wxFrame(nullptr, wxID_ANY, "Corvida", wxDefaultPosition, wxSize(1000, 700));
    auto* client = new wxPanel(mainWindow);
    client->SetSizer(new wxBoxSizer(wxVERTICAL));
    mainWindow->Show();
    Pump();

    // As the main window: the next editor window is built while idle.
    TSpareEditor spare(
        [&] { return new TFrmPlant(client, harness.Host(), {}, TFrmPlant::TAhead{}); });
    std::vector<double> opens, baselines, loads, expands, constructions, firstShows, paints, aheads;
    for (int run = 1; run <= runs; ++run) {
      {
        TTreeNodes plain;
        const auto reading = Clock::now();
        ReadPlainTree(db, 1, plain);
        baselines.push_back(MillisecondsSince(reading));
        if (plain.Count() != nodes) std::printf("baseline read %d nodes, not %d\n", plain.Count(), nodes);
        FreeTree(plain);
      }

      const auto building = Clock::now();
      spare.Prepare();
      aheads.push_back(MillisecondsSince(building));
      Pump();

      const auto opening = Clock::now();
      TFrmPlant* form = spare.Take();
      client->GetSizer()->Add(form, 1, wxEXPAND);
      client->Layout();
      constructions.push_back(MillisecondsSince(opening));
      const auto showing = Clock::now();
      form->FormShow();
      firstShows.push_back(MillisecondsSince(showing));
      const auto painting = Clock::now();
      form->Show();
      Pump();
      paints.push_back(MillisecondsSince(painting));
      opens.push_back(MillisecondsSince(opening));
      if (harness.Tree().Count() != nodes) std::printf("editor loaded %d nodes\n", harness.Tree().Count());

      TTreeNode* group = harness.Tree().GetFirstNode()->GetFirstChild()->GetLastChild();
      const auto expanding = Clock::now();
      group->Expand(false);
      form->GetTreeView()->Update();
      Pump();
      expands.push_back(MillisecondsSince(expanding));

      const auto loading = Clock::now();
      form->Editor().LoadPlant(1);
      Pump();
      loads.push_back(MillisecondsSince(loading));
      // Closed as the main window closes its child.
      client->GetSizer()->Detach(form);
      form->Close(true);
      Pump();
    }
    sqlite3_close(db);
    mainWindow->Destroy();
    wxTheApp->ProcessIdle();

    const double baseline = Median(baselines);
    std::printf(
        "%d runs, medians: plain SELECT into a tree %.1f ms; editor open %.1f ms; reload with "
        "decoration %.1f ms; expand %d users %.1f ms\n",
        runs, baseline, Median(opens), Median(loads), kUsersPerGroup, Median(expands));
    std::printf("open in baseline units: window taken and opened %.1f, first show (load and decoration) %.1f, "
                "showing and first paint %.1f; built ahead while idle, not in the open: %.1f\n",
                Median(constructions) / baseline, Median(firstShows) / baseline, Median(paints) / baseline,
                Median(aheads) / baseline);
    std::printf("ratio open/baseline: %.1f (target: at most 5); reload/baseline: %.1f\n",
                Median(opens) / baseline, Median(loads) / baseline);
  }
  SetGuiThreadServices(nullptr);
  wxEntryCleanup();
  return 0;
}
