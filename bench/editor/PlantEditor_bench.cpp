// The plant editor on a large plant: a site with five blocks of users, about
// 5,000 nodes, one block holding 1,000 users, stored in Dispositivi on the
// real host with the editor's test plug-in. Times with the real clock the
// editor window's opening (load, node decoration, first showing) and the
// expansion of the 1,000-user block to its first painting, and prints the
// figures. Run under xvfb-run; target: opening under 2 s.
//
//   bench_editor_PlantEditor_bench [runs]
#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/shell/FrmPlant.h"
#include "corvida/shell/PlantTreeView.h"
#include "platform/GuiThread.h"
#include "platform/tree/TreeNodes.h"
#include "platform/wx/WxGuiThread.h"
#include "tests/support/host/HostHarness.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

THarnessDeviceType EditorType(const std::string& programId) {
  THarnessDeviceType type;
  type.ProgramId = programId;
  type.Description = programId + " device";
  type.DataTable = "TestDevice";
  type.Object = "libDllEditorTest.so";
  type.Icon = programId + ".svg";
  return type;
}

void Pump() {
  for (int i = 0; i < 3; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
  }
}

constexpr int kBlocks = 5;
constexpr int kLargeBlock = 1000;
constexpr int kOtherBlock = 998;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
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
    THostHarnessOptions options;
    options.Types = {EditorType("EdSite"), EditorType("Garvo"), EditorType("USER")};
    THostHarness harness(options);
    if (!harness.Ready()) return 1;
    harness.Prompter().SetDefaultAnswer(mrOk);

    // The plant, built through the plug-in's insertion and stored once.
    const auto built = Clock::now();
    harness.Database().StartTransaction();
    TTreeNode* site = harness.Drop("EdSite", nullptr, "Site");
    for (int b = 0; b < kBlocks; ++b) {
      TTreeNode* block = harness.Drop("Garvo", site, "Block " + std::to_string(b + 1));
      const int users = b == 0 ? kLargeBlock : kOtherBlock;
      for (int u = 0; u < users; ++u) harness.Drop("USER", block, "User " + std::to_string(u + 1));
    }
    const int nodes = harness.Tree().Count();
    {
      TDatMdlPlant module([] { return 1; });
      module.TblDispositivi.Open();
      SavePlantTree(1, module.TblDispositivi, harness.Tree());
    }
    harness.Database().Commit();
    std::printf("plant of %d nodes built and stored in %.0f ms\n", nodes, MillisecondsSince(built));

    for (int run = 1; run <= runs; ++run) {
      const auto opening = Clock::now();
      auto* form = new TFrmPlant(nullptr, harness.Host());
      form->FormShow();
      form->SetSize(1000, 700);
      form->Show();
      Pump();
      const double openMs = MillisecondsSince(opening);
      const size_t itemsAfterOpen = form->GetTreeView()->ItemCount();

      TTreeNode* large = harness.Tree().GetFirstNode()->GetFirstChild();
      const auto expanding = Clock::now();
      large->Expand(false);
      form->GetTreeView()->Update();
      Pump();
      const double expandMs = MillisecondsSince(expanding);
      const size_t itemsAfterExpand = form->GetTreeView()->ItemCount();

      const auto scrolling = Clock::now();
      harness.Tree().Select(large->GetLastChild());
      form->GetTreeView()->Update();
      Pump();
      const double selectMs = MillisecondsSince(scrolling);

      std::printf(
          "run %d: open %.0f ms (%d nodes, %zu items made); expand %d users %.0f ms (%zu items); "
          "select the last user %.0f ms\n",
          run, openMs, harness.Tree().Count(), itemsAfterOpen, large->Count(), expandMs, itemsAfterExpand,
          selectMs);
      // The parts of the opening: the rows read into a tree of its own, and
      // the whole load with the plug-ins' decoration of every node.
      {
        TDatMdlPlant module([] { return 1; });
        module.TblDispositivi.Open();
        TTreeNodes rows;
        const auto reading = Clock::now();
        LoadTree(1, module.TblDispositivi, rows);
        const double readMs = MillisecondsSince(reading);
        for (TTreeNode* node = rows.GetFirstNode(); node; node = node->GetNextSibling()) FreeNodeData(node);
        const auto loading = Clock::now();
        form->Editor().LoadPlant(1);
        Pump();
        std::printf("       rows read into a tree %.0f ms; whole load with decoration %.0f ms\n", readMs,
                    MillisecondsSince(loading));
      }
      form->Destroy();
      wxTheApp->ProcessIdle();
    }
  }
  SetGuiThreadServices(nullptr);
  wxEntryCleanup();
  return 0;
}
