// Time of a structure recovery, for plants of growing size: n door panels and
// a block controller that serves n Zq call modules, recovered through the
// recover command (node scan, the plug-ins' read-back, the controller's Zq
// table, the rebuild) over the connection form and the simulated adapter on
// a pseudo-terminal. Measured in virtual time against the floor the pacing
// sets (the connection messages exchanged x 130 ms), and in real time.
// Prints the figures. Each argument is a plant size n (1 to 4095); without
// one, 1, 4 and 16.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CallModuleDevice.h"
#include "DoorPanelDevice.h"
#include "GarvoDevice.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/recovery/FormRecoveryLink.h"
#include "tests/plugins/PlantProgramming/ProgrammingRig.h"
#include "tests/plugins/PlantProgramming/QuietBus.h"
#include "tests/plugins/PlantProgramming/RecoveryRig.h"

namespace {

using Millis = GuiThreadServices::Millis;
using Clock = std::chrono::steady_clock;

// The device commands' dialogs: nobody answers.
class QuietUi : public TDeviceCommandsUi {};

// Every delivered device type, served by the delivered plug-ins.
THostHarnessOptions DeliveredTypes() {
  THostHarnessOptions options;
  options.KeepDeliveredTypes = true;
  options.Types = {};
  options.Sql = {};
  return options;
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Recovers a plant of `n` door panels and `n` Zq call modules; false when
// the recovery did not end recovered.
bool Run(int n) {
  plant_rig::TPlantRig<QuietUi> rig(DeliveredTypes());
  if (!rig.harness.Ready()) return false;
  rig.harness.Prompter().SetDefaultAnswer(mrYes);
  sim::GarvoDevice garvo{"0A1B2C3D0001", "GARVO001"};
  std::vector<std::unique_ptr<sim::DoorPanelDevice>> panels;
  std::vector<std::unique_ptr<sim::CallModuleDevice>> modules;
  std::vector<sim::SimulatedDevice*> lon = {&garvo};
  for (int i = 0; i < n; ++i) {
    panels.push_back(std::make_unique<sim::DoorPanelDevice>("0A1B2C3D" + Hex(0x1000 + i, 4), "VELMAR01"));
    lon.push_back(panels.back().get());
    modules.push_back(std::make_unique<sim::CallModuleDevice>("61" + Hex(i + 1, 6) + "0001", "PILDER01"));
    garvo.Served.push_back(modules.back().get());
  }
  rig.Connect(lon);
  QuietBus quiet(rig.gui, rig.form, {&rig.adapter});
  recovery_rig::NoScanView view;
  TWaitServicePinCore scan(rig.form, view);
  scan.Mode = TWaitServicePinCore::kModeScan;
  recovery::TFormRecoveryLink link(rig.form, scan);
  recovery_rig::EditorRecoveryTree tree(rig.editor, rig.form);
  recovery_rig::StatusUi ui;
  engine::SetEngineLink(&rig.form);

  const std::size_t messagesBefore = rig.adapter.CountRequests('c');
  const Millis start = rig.gui.Now();
  const auto realStart = Clock::now();
  const recovery::TRecoverOutcome outcome = recovery::RunRecoverCommand(rig.harness.Host(), link, tree, ui);
  const double realSeconds = std::chrono::duration<double>(Clock::now() - realStart).count();
  const double busSeconds = static_cast<double>((rig.gui.Now() - start).count()) / 1000.0;
  const std::size_t messages = rig.adapter.CountRequests('c') - messagesBefore;
  const double floor = static_cast<double>(messages) * 0.130;
  scan.Detach();
  rig.Disconnect();
  std::printf(
      "%3d door panels, %3d Zq call modules: %5zu messages, bus time %7.1f s, floor %7.1f s, ratio %.3f, "
      "real time %.2f s%s\n",
      n, n, messages, busSeconds, floor, floor > 0 ? busSeconds / floor : 0.0, realSeconds,
      outcome.Recovered() ? "" : "  FAILED");
  if (!outcome.Recovered()) std::printf("%s\n%s\n", outcome.Box.c_str(), ui.Status.c_str());
  return outcome.Recovered();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    const long n = std::strtol(argv[i], &end, 10);
    // The panels' identifiers and the Zq call modules' have room for 4095.
    if (end == argv[i] || *end != '\0' || n < 1 || n > 4095) {
      std::fprintf(stderr, "usage: %s [plant size 1 to 4095] ...\n", argv[0]);
      return 2;
    }
    sizes.push_back(static_cast<int>(n));
  }
  if (sizes.empty()) sizes = {1, 4, 16};
  // A settings folder of its own, as the tests have.
  const auto dir = std::filesystem::temp_directory_path() / ("corvida-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("CORVIDA_CONFIG_DIR", dir.c_str(), 1);
  bool ok = true;
  for (int n : sizes) ok = Run(n) && ok;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
