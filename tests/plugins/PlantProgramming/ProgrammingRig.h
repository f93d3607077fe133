// The set-up the plant-programming tests and benchmark share: a plant's
// host, simulated devices behind the simulated adapter, a connection form of
// its own, and the plant editor's device commands over it, on virtual time
// (TPlantRig); the two-panel plant's rig on it, with two simulated door
// panels (ProgrammingRig). Header only; link corvida-editor, corvida-sync,
// corvida-host-harness and corvida-bus-sim.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "DoorPanelDevice.h"
#include "SimulatedAdapter.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/PlantProgramming/FormLinks.h"
#include "tests/plugins/PlantProgramming/TwoPanelPlant.h"
#include "tests/support/host/HostHarness.h"

namespace plant_rig {

// The parts, built in order on the host made with `options`; `Ui` answers
// the device commands' dialogs.
template <class Ui>
struct TPlantRig {
  explicit TPlantRig(THostHarnessOptions options) : harness(std::move(options)) {}

  THostHarness harness;
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  sim::SimulatedAdapter adapter;
  // Asks the form, made after it, only while both live.
  form_links::TAdapterLineQuiet lineQuiet{adapter, form};
  TFrmSincronizzazione form{harness.Shell(), kPlantDatabaseName};
  TDatMdlPlant module{[this] { return harness.Shell().PlantCode(); }};
  TPlantEditorUi editorUi;
  TPlantEditor editor{harness.Host(), module, editorUi};
  form_links::FormCommandsLink link{form, gui, &lineQuiet};
  Ui ui;
  TDeviceCommands commands{editor, link, ui};

  // Wires the parts together on a ready harness: a fresh engine state,
  // message boxes answered Yes, the serial interface on the adapter with no
  // automatic save and no pre-program delay, `devices` on the adapter, the
  // form's bus engine on the host (with the updates it forwards going to the
  // commands when `forwardUpdates`), the device table open, virtual time
  // that moves on whenever the line to the adapter is quiet, and a database
  // that, being the test's own and thrown away, never waits for the disk.
  void Connect(const std::vector<sim::SimulatedDevice*>& devices, bool forwardUpdates = true) {
    engine::State() = engine::TEngineState();
    harness.Execute("PRAGMA synchronous = OFF");
    gui.SetQuietCheck([this] { return lineQuiet.Quiet(); });
    harness.Prompter().SetDefaultAnswer(mrYes);
    WriteIniString("Interface", "SERIAL");
    WriteIniString("DataChannelConfiguration", adapter.ChannelConfiguration());
    WriteIniString("AutoSaveProject", "");
    WriteIniString("PreProgramDelay", "0");
    for (sim::SimulatedDevice* device : devices) adapter.AddDevice(*device);
    form.FormCreate();
    form.InstallBusEngine(harness.Host());
    if (forwardUpdates)
      form.PlantEditorUpdateArrived = [this](const std::string& hex) { commands.OnUpdateArrived(hex); };
    module.TblDispositivi.Open();
  }

  // Takes the form's bus engine off the host, points the engine's link back
  // at the form and clears the device commands' state.
  void Disconnect() {
    gui.SetQuietCheck(nullptr);
    form.RemoveBusEngine();
    engine::SetEngineLink(&form);
    DeviceCommandState() = TDeviceCommandState{};
  }

  // The texts of the message boxes shown so far.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    return texts;
  }
  // The same, and none afterwards.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> texts = BoxTexts();
    harness.Prompter().ClearRecord();
    return texts;
  }
  std::string Field(TTreeNode* node, const std::string& field) {
    return harness.Main().GetRecord(node, field);
  }
  static TTreeNodeDeviceData& Data(TTreeNode* node) {
    return *static_cast<TTreeNodeDeviceData*>(node->Data());
  }
  static std::string Id(TTreeNode* node) { return Data(node).PhysicalId; }
  static std::string State(TTreeNode* node) { return Data(node).State; }
};

}  // namespace plant_rig

namespace two_panel_plant {

// The two-panel plant's rig: its host and two simulated door panels.
template <class Ui>
struct ProgrammingRig : plant_rig::TPlantRig<Ui> {
  ProgrammingRig() : plant_rig::TPlantRig<Ui>(Options()) {}

  sim::DoorPanelDevice first{kPanels[0], "VELMAR01"};
  sim::DoorPanelDevice second{kPanels[1], "VELMAR01"};

  // Wires the parts together on a ready harness (TPlantRig::Connect), both
  // panels on the adapter and the updates forwarded to the commands.
  void Connect() { plant_rig::TPlantRig<Ui>::Connect({&first, &second}); }
};

}  // namespace two_panel_plant
