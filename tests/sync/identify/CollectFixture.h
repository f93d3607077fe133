// What the data-collect and node-information tests share: the real host with
// the plug-ins of the two-panel plant (tests/plugins/PlantProgramming) on a
// temporary plant database, two simulated door panels and a device of an
// unknown type behind the simulated adapter, and a connection form of its own
// over them, on virtual time. Device types with identifiers: the door panel
// "Velmar" (12-digit identifiers, model "VELMAR", a family), "Brovo"
// (8-character identifiers beginning "1A", a family) and "Hidden" (no family).
// Header only; link corvida-sync, corvida-host-harness and corvida-bus-sim,
// with DllPlosk, DllTrevna, DllYelm and DllVelmar built.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DoorPanelDevice.h"
#include "LineQuiet.h"
#include "SimulatedAdapter.h"
#include "corvida/plant/DataModules.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/identify/CollectConnection.h"
#include "corvida/sync/identify/WaitServicePin.h"
#include "platform/GuiThread.h"
#include "platform/Settings.h"
#include "tests/plugins/PlantProgramming/TwoPanelPlant.h"
#include "tests/support/host/HostHarness.h"

namespace collect_test {

using Millis = GuiThreadServices::Millis;

// The device types of the two-panel plant, served by the real plug-ins.
inline THostHarnessOptions Options() { return two_panel_plant::Options(); }

// The service-pin wait of a test: the real wait logic over a view that
// records what the window would show. A modal showing runs `OnModal` (the
// test presses a service pin, or the button) and waits until the wait ends.
class TestWaits : public TServicePinWaits, private TWaitServicePinView {
 public:
  TestWaits(TFrmSincronizzazione& form, GuiThreadServices& gui) : form_(form), gui_(gui) {}

  TWaitServicePinCore& Open(std::uint8_t mode) override {
    ++opened;
    wait_ = std::make_unique<TWaitServicePinCore>(form_, static_cast<TWaitServicePinView&>(*this));
    wait_->Mode = mode;
    return *wait_;
  }
  bool ShowModal(TWaitServicePinCore& wait) override {
    ended_.reset();
    wait.FormShow();
    if (OnModal) OnModal(wait);
    gui_.WaitUntil([this] { return ended_.has_value(); }, Millis(5000));
    wait.FormClose();
    return ended_.value_or(false);
  }
  void Close(TWaitServicePinCore& wait) override {
    if (&wait == wait_.get()) wait_.reset();
    ++closed;
  }

  std::function<void(TWaitServicePinCore&)> OnModal;
  int opened = 0;
  int closed = 0;

 private:
  void ShowLabelText(const std::string&) override {}
  void ShowModeless() override {}
  void EndModalWait(bool ok) override { ended_ = ok; }
  void TurnButtonIntoOk() override {}
  void StartAnimation() override {}
  void StopAnimation() override {}

  TFrmSincronizzazione& form_;
  GuiThreadServices& gui_;
  std::unique_ptr<TWaitServicePinCore> wait_;
  std::optional<bool> ended_;
};

class CollectFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    engine::State() = engine::TEngineState();
    harness.Execute(
        "UPDATE TipiDispositivo SET TipDspModello = 'VELMAR', TipDspTipoId = 'P', TipDspFamiglia = 'Door' "
        "WHERE DspProgramId = 'Velmar'");
    harness.Execute(
        "INSERT INTO TipiDispositivo (DspProgramId, TipDspDescrizione, TipDspModello, TipDspTipoId, "
        "TipDspFamiglia) VALUES ('Hidden', 'No family', 'HID', 'P', ''), "
        "('Brovo', 'Call module', '1A', 'A', 'Call')");
    WriteIniString("Interface", "SERIAL");
    WriteIniString("DataChannelConfiguration", adapter.ChannelConfiguration());
    WriteIniString("AutoSaveProject", "");
    first.Configuration[0] = 0;
    first.Configuration[1] = 120;
    second.Configuration[0] = 1;
    second.Configuration[1] = 44;  // 300
    for (sim::SimulatedDevice* device : std::vector<sim::SimulatedDevice*>{&first, &second, &stranger})
      adapter.AddDevice(*device);
    form.FormCreate();
    form.InstallBusEngine(harness.Host());
    // The adapter and the channel's reader answer in real time: virtual time
    // moves on only when the line between them is quiet.
    gui.SetQuietCheck([this] { return sim::FormLinesQuiet(form, {&adapter}); });
  }
  void TearDown() override {
    if (form.PlantConnected()) form.Disconnect();
    gui.SetQuietCheck(nullptr);
    form.RemoveBusEngine();
  }

  // A row of Dispositivi of plant `plant`.
  void Row(int code, const std::string& type, const std::string& id, const std::string& state,
           const std::string& note = "", int plant = 1) {
    harness.Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspProgramId, DspNeuronId, DspStato, DspDescrizione) "
        "VALUES (:plant, :code, :type, :id, :state, :note)",
        {std::to_string(plant), std::to_string(code), type, id, state, note});
  }
  // Waits (virtual time) until the adapter has armed the service-pin trap,
  // then presses `device`'s service pin.
  void PressServicePin(const sim::SimulatedDevice& device) {
    gui.WaitUntil([this] { return adapter.ServicePinArmed(); }, Millis(5000));
    adapter.PressServicePin(device);
  }

  THostHarness harness{Options()};
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  sim::SimulatedAdapter adapter;
  sim::DoorPanelDevice first{"0A1B2C3D4E01", "VELMAR01"};
  sim::DoorPanelDevice second{"0A1B2C3D4E02", "VELMAR02"};
  sim::SimulatedDevice stranger{"0A1B2C3D4E09", "ZZZ00001"};
  sim::SimulatedDevice caller{"0A1B2C3D4E0A", "CALL0001"};
  TFrmSincronizzazione form{harness.Shell(), kPlantDatabaseName};
  TestWaits waits{form, gui};
};

}  // namespace collect_test
