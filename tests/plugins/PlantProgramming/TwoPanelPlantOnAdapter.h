// The two-panel plant ready for the window tests that program it over the
// simulated adapter: the engine reset, the settings pointing at the adapter,
// both panels on its bus, and the tree built and stored as plant 1.
#pragma once

#include "DoorPanelDevice.h"
#include "SimulatedAdapter.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/sync/engine/EngineState.h"
#include "platform/Settings.h"
#include "tests/plugins/PlantProgramming/TwoPanelPlant.h"

namespace two_panel_plant {

// False when the plant could not be built.
inline bool BuildOnAdapter(THostHarness& harness, sim::SimulatedAdapter& adapter, sim::DoorPanelDevice& first,
                           sim::DoorPanelDevice& second, TTreeNode* panels[2]) {
  engine::State() = engine::TEngineState();
  WriteIniString("Interface", "SERIAL");
  WriteIniString("DataChannelConfiguration", adapter.ChannelConfiguration());
  WriteIniString("AutoSaveProject", "");
  adapter.AddDevice(first);
  adapter.AddDevice(second);
  if (!Build(harness, panels)) return false;
  TDatMdlPlant module([] { return 1; });
  module.TblDispositivi.Open();
  SavePlantTree(1, module.TblDispositivi, harness.Tree());
  return true;
}

}  // namespace two_panel_plant
