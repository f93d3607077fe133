// The porter plant the switchboard's end-to-end test works on: a plant node,
// an entrance with a porter group of two Dronik switchboards, and users
// linked to the first through the user-list rows, with a simulated
// switchboard for each behind the simulated adapter, a connection form of
// its own and the plant editor's device commands over it, on virtual time
// (the programming rig). Header only; link corvida-editor, corvida-sync,
// corvida-host-harness and corvida-bus-sim, and the plug-ins DllPlosk,
// DllTrevna and DllDronik beside the program.
#pragma once

#include <string>

#include "DronikDevice.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "tests/plugins/PlantProgramming/ProgrammingRig.h"
#include "tests/support/host/HostHarness.h"

namespace porter_plant {

inline const std::string kSwitchboards[2] = {"0A1B2C3D4E71", "0A1B2C3D4E72"};
constexpr int kUsers = 12;

inline THostHarnessOptions Options() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db"),
                   PluginType("MAIN", "libDllTrevna.so"), PluginType("PORTER", "libDllTrevna.so"),
                   PluginType("Dronik", "libDllDronik.so", "Dronik.db")};
  return options;
}

inline std::string UserId(int i) { return "00000000020" + std::string(1, "0123456789ABCDEF"[i]); }

// The porter plant's rig: its host and two simulated switchboards.
template <class Ui>
struct PorterRig : plant_rig::TPlantRig<Ui> {
  using Rig = plant_rig::TPlantRig<Ui>;
  using Rig::harness;

  PorterRig() : Rig(Options()) {}

  sim::DronikDevice first{kSwitchboards[0], "DRONIK01"};
  sim::DronikDevice second{kSwitchboards[1], "DRONIK01"};
  TTreeNode* switchboards[2] = {nullptr, nullptr};

  // Wires the parts as the door panels' rig does, then drops the plant and
  // fills the rows: the switchboards' configuration and the users (one with
  // two aliases, the second empty), all linked to the first switchboard.
  bool Build() {
    Rig::Connect({&first, &second});

    TTreeNode* plant = harness.Drop("PLANT", nullptr, "Plant");
    if (!plant) return false;
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    TTreeNode* entrance = harness.Drop("MAIN", plant, "Main");
    TTreeNode* porter = entrance ? harness.Drop("PORTER", entrance, "Porters") : nullptr;
    for (int i = 0; i < 2; ++i) {
      switchboards[i] = porter ? harness.Drop("Dronik", porter, "Dronik", &kSwitchboards[i]) : nullptr;
      if (!switchboards[i]) return false;
      harness.Execute(
          "UPDATE Dronik SET CfgAddr = :address, CfgLine1 = 1, CfgLine2 = 2, CfgCallTmt = 40, CfgPorterVideo "
          "= 0,"
          " CfgAuxPorterCall = 2, CfgVideoActMode = 0, CfgCallTransfer = :transfer WHERE DspNeuronId = :id",
          {std::to_string(40 + i), std::to_string(41 - i), kSwitchboards[i]});
      static_cast<TTreeNodeDeviceData*>(switchboards[i]->Data())->AddressLoaded = -1;
    }
    for (int i = 1; i <= kUsers; ++i) {
      harness.Execute(
          "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, FntCodice, UtnNomeLinea1,"
          " UtnNomeLinea2, UtnCodPersonalizzato, UtnCodPersonalizzatoDronik, UtnDisplayOnPlate, DspStato)"
          " VALUES (1, :id, :key, 1, :name, 'Flat', :code, :porter, 1, 'I')",
          {UserId(i), std::to_string(100 + i), "Resident " + std::to_string(i), std::to_string(500 + i),
           i % 2 ? "P" + std::to_string(i) : ""});
      harness.Execute(
          "INSERT INTO Dispositivi (ImpCodice, DspNeuronId, DspProgramId, DspStato) VALUES"
          " (1, :id, 'USER', 'I')",
          {UserId(i)});
      harness.Execute("INSERT INTO ListaDispositivi VALUES (1, :device, :user, 'I')",
                      {kSwitchboards[0], UserId(i)});
    }
    harness.Execute(
        "UPDATE Utenti SET UtnNomeAlias1 = 'Office', UtnNomeAlias3 = 'Studio' WHERE DspNeuronId = :id",
        {UserId(1)});
    return true;
  }
};

}  // namespace porter_plant
