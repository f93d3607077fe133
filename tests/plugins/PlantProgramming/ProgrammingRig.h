// The set-up the plant-programming tests and benchmark share: the two-panel
// plant's host, two simulated door panels behind the simulated adapter, a
// connection form of its own, and the plant editor's device commands over
// it, on virtual time. Header only; link corvida-editor, corvida-sync,
// corvida-host-harness and corvida-bus-sim.
#pragma once

#include <string>

#include "DoorPanelDevice.h"
#include "SimulatedAdapter.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/DataModules.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "tests/plugins/PlantProgramming/FormLinks.h"
#include "tests/plugins/PlantProgramming/TwoPanelPlant.h"
#include "tests/support/host/HostHarness.h"

namespace two_panel_plant {

// The parts, built in order; `Ui` answers the device commands' dialogs.
template <class Ui>
struct ProgrammingRig {
  THostHarness harness{Options()};
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  sim::SimulatedAdapter adapter;
  sim::DoorPanelDevice first{kPanels[0], "VELMAR01"};
  sim::DoorPanelDevice second{kPanels[1], "VELMAR01"};
  TFrmSincronizzazione form{harness.Shell(), kPlantDatabaseName};
  TDatMdlPlant module{[this] { return harness.Shell().PlantCode(); }};
  TPlantEditorUi editorUi;
  TPlantEditor editor{harness.Host(), module, editorUi};
  form_links::FormCommandsLink link{form, gui};
  Ui ui;
  TDeviceCommands commands{editor, link, ui};

  // Wires the parts together on a ready harness: a fresh engine state,
  // message boxes answered Yes, the serial interface on the adapter with no
  // automatic save and no pre-program delay, both panels on the adapter, the
  // form's bus engine on the host with the updates it forwards going to the
  // commands, and the device table open.
  void Connect() {
    engine::State() = engine::TEngineState();
    harness.Prompter().SetDefaultAnswer(mrYes);
    WriteIniString("Interface", "SERIAL");
    WriteIniString("DataChannelConfiguration", adapter.ChannelConfiguration());
    WriteIniString("AutoSaveProject", "");
    WriteIniString("PreProgramDelay", "0");
    adapter.AddDevice(first);
    adapter.AddDevice(second);
    form.FormCreate();
    form.InstallBusEngine(harness.Host());
    form.PlantEditorUpdateArrived = [this](const std::string& hex) { commands.OnUpdateArrived(hex); };
    module.TblDispositivi.Open();
  }

  // Takes the form's bus engine off the host, points the engine's link back
  // at the form and clears the device commands' state.
  void Disconnect() {
    form.RemoveBusEngine();
    engine::SetEngineLink(&form);
    DeviceCommandState() = TDeviceCommandState{};
  }
};

}  // namespace two_panel_plant
