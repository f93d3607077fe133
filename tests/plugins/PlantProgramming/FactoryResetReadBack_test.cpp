// A factory reset ends on what the device holds: the editor's device
// commands, over the real connection form and engine, reset a line router
// and a relay module behind the simulated bus adapter; the device messages
// the engine leaves reach the plug-in that resets, which reads the device
// back. A preset lost on its way fails the reset, named in its box. All of
// it on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "FarselDevice.h"
#include "SimulatedAdapter.h"
#include "TolmaDevice.h"
#include "corvida/editor/DeviceCommands.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "tests/plugins/DllTolma/RouterFixture.h"
#include "tests/plugins/PlantProgramming/PlantRigTest.h"
#include "tests/plugins/common/LostPresetCases.h"
#include "tests/support/host/HostHarness.h"

namespace {

const std::string kRouter = "0A1B2C3D0201";
const std::string kModule = "0A1B2C3D0202";

THostHarnessOptions Options() {
  THostHarnessOptions options = tolma_test::RouterHarnessOptions();
  options.Types.push_back(PluginType("Farsel", "libDllFarsel.so", "Farsel.db"));
  return options;
}

class FactoryResetReadBack : public plant_rig::TPlantRigTest<plant_rig::TServicePinUi> {
 protected:
  FactoryResetReadBack() : TPlantRigTest(Options(), {&router, &module}) {}

  void SetUp() override {
    TPlantRigTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(harness.Drop("PLANT", nullptr, "Plant"), nullptr);
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    editor.SavePlant();
  }

  // The factory reset of `device`, announced as `classId`: 1 when its end
  // box says " Done ", 0 otherwise. That box's text is kept in `box`.
  int Reset(const sim::SimulatedDevice& device, const char* classId) {
    ui.Pin = &device;
    ui.PinClass = classId;
    harness.Prompter().ClearRecord();
    commands.ResetToFactoryDefault();
    // The last box ends the reset (the first asks whether to go on).
    const auto& boxes = harness.Prompter().Boxes();
    box = boxes.empty() ? std::string() : boxes.back().text;
    return box == Translate(" Done ") ? 1 : 0;
  }

  sim::TolmaDevice router{kRouter, "TOLMAS01"};
  sim::FarselDevice module{kModule, "FARSEL01"};
  std::string box;
};

// Each reset once whole, then once with its description preset and once
// with its configuration preset lost: the lost one ends in the failure box,
// which names what the device holds otherwise.
TEST_F(FactoryResetReadBack, APresetLostOnItsWayFailsTheResetAndIsNamed) {
  struct Case {
    const char* What;
    sim::SimulatedDevice* Device;
    const char* ClassId;
    int ConfigurationPreset;
    std::function<void()> HoldPlantState;
  };
  const Case cases[] = {
      {"line router", &router, "Tolma.S", 0xB9,
       [this] { router.Configuration = lost_preset_cases::FromHex("0707000004E2" + std::string(28, '0')); }},
      {"relay module", &module, "Farsel", 0x8B,
       [this] {
         module.Configuration = lost_preset_cases::FromHex(
             "007801591F000C001E00000001001400"
             "05270F0000000007");
       }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    lost_preset_cases::ExpectLostPresetsFail(
        *each.Device, each.ConfigurationPreset, each.HoldPlantState,
        [&] { return Reset(*each.Device, each.ClassId); },
        [this] { return box == Translate(" Done ") ? std::string(" Done ") : " FAIL! " + box; },
        [this] { return box.substr(std::min(box.size(), Translate("Programming failed").size())); });
  }
}

}  // namespace
