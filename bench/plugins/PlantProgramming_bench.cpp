// Bus time of a whole plant's programming: two door panels with twenty users
// each, programmed through the plant editor's device commands over the
// connection form and the simulated adapter on a pseudo-terminal, measured in
// virtual time against the floor the pacing sets (messages x 130 ms). The
// pre-program delay is set to 0. Prints the figures; the target is at most
// 1.1 times the floor.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DoorPanelDevice.h"
#include "SimulatedAdapter.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/ProgrammingEngine.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/PlantProgramming/FormLinks.h"
#include "tests/plugins/PlantProgramming/ProgrammingRig.h"
#include "tests/plugins/PlantProgramming/TwoPanelPlant.h"
#include "tests/support/host/HostHarness.h"

namespace {

using Millis = GuiThreadServices::Millis;
using Clock = std::chrono::steady_clock;

using two_panel_plant::kUsers;

// Confirms with the default boxes; no dialog is shown.
class QuietUi : public TDeviceCommandsUi {
 public:
  bool ConfirmProgramming(TProgrammingOptions&) override { return true; }
  void ShowWait(const std::string&, bool) override {}
  bool WaitServicePin(TServicePinAnswer&) override { return false; }
};

// The two-panel plant with its users, on the simulated bus.
struct Bench : two_panel_plant::ProgrammingRig<QuietUi> {
  // The virtual time of every connection message.
  std::vector<Millis> sendTimes;

  ~Bench() { Disconnect(); }

  bool Build() {
    if (!harness.Ready()) return false;
    Connect();
    link.engine.OnMessage = [this](int) { sendTimes.push_back(gui.Now()); };

    TTreeNode* panels[2] = {nullptr, nullptr};
    if (!two_panel_plant::Build(harness, panels)) return false;
    editor.SavePlant();
    harness.Prompter().ClearRecord();
    return true;
  }
};

int Run() {
  Bench bench;
  if (!bench.Build()) {
    std::printf("cannot build the plant\n");
    return 1;
  }
  bench.gui.Advance(Millis(1000));
  const Millis start = bench.gui.Now();
  const auto realStart = Clock::now();
  bench.commands.ProgramPlant();
  const Millis end = bench.gui.Now();
  const double realSeconds = std::chrono::duration<double>(Clock::now() - realStart).count();
  const auto& sends = bench.sendTimes;
  const Millis last = sends.empty() ? end : sends.back() + engine::kMessageSpacing;
  const Millis busTime = std::max(end, last) - start;
  const double floor = static_cast<double>(sends.size()) * 130.0;
  const bool ok = !bench.commands.SomeDevicesFailed() && bench.first.Lists.size() > 0;
  std::printf(
      "plant of 2 panels, %d users: %zu messages, bus time %.1f s, floor %.1f s, ratio %.3f, "
      "real time %.2f s%s\n",
      kUsers, sends.size(), static_cast<double>(busTime.count()) / 1000.0, floor / 1000.0,
      floor > 0 ? static_cast<double>(busTime.count()) / floor : 0.0, realSeconds, ok ? "" : "  FAILED");
  if (!ok) std::printf("%s\n", bench.commands.FailureText().c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main() {
  // A settings folder of its own, as the tests have.
  const auto dir = std::filesystem::temp_directory_path() / ("corvida-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("CORVIDA_CONFIG_DIR", dir.c_str(), 1);
  const int rc = Run();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
