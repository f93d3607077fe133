// The two-panel plant the programming tests and benchmark work on: a plant
// node, an entrance, a plate with two door panels, and twenty users linked
// to both panels through the user-list rows. Header only; link
// corvida-host-harness and the plug-ins DllPlosk, DllTrevna, DllYelm and
// DllVelmar beside the program.
#pragma once

#include <cstdio>
#include <string>

#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

namespace two_panel_plant {

inline const std::string kPanels[2] = {"0A1B2C3D4E01", "0A1B2C3D4E02"};
constexpr int kUsers = 20;

// The device types of the plant, served by the real plug-ins.
inline THostHarnessOptions Options() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db"),
                   PluginType("MAIN", "libDllTrevna.so"),
                   PluginType("PLATEVyr", "libDllTrevna.so"),
                   PluginType("USERS", "libDllTrevna.so"),
                   PluginType("USER", "libDllYelm.so", "Utenti.db"),
                   PluginType("Velmar", "libDllVelmar.so", "Velmar.db")};
  return options;
}

// The first name row of user `i`; the first user's holds a character outside
// ASCII (in the Windows code page, as the rows keep names).
inline std::string UserName(int i) {
  return i == 1 ? std::string("M\xFCller") : "Resident " + std::to_string(i);
}

inline std::string UserId(int i) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", i);
  return "0000000001" + std::string(text);
}

// Drops the plant's nodes into `harness`'s tree and fills their rows: each
// panel's configuration (only the second shows the logo) and the users. The two panel nodes go to `panels`;
// false when a node could not be dropped.
inline bool Build(THostHarness& harness, TTreeNode* panels[2]) {
  TTreeNode* plant = harness.Drop("PLANT", nullptr, "Plant");
  if (!plant) return false;
  harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
  TTreeNode* entrance = harness.Drop("MAIN", plant, "Main");
  TTreeNode* plate = entrance ? harness.Drop("PLATEVyr", entrance, "Plate") : nullptr;
  if (!plate) return false;
  for (int panel = 0; panel < 2; ++panel) {
    panels[panel] = harness.Drop("Velmar", plate, "Velmar", &kPanels[panel]);
    if (!panels[panel]) return false;
    harness.Execute(
        "UPDATE Velmar SET CfgAddr = :address, CfgLine1 = 1, CfgLine2 = 2, CfgLine3 = 3, CfgLine4 = 4,"
        " CfgDevsFirst = 100, CfgDevsLast = 199, CfgUsersFirst = 1, CfgUsersLast = 500, CfgDoorTmt = 7,"
        " CfgModeDCon1 = 1, CfgModeDCon2 = 0, CfgModeDCon3 = 1, CfgModeDCon4 = 0, CfgModeFix_Lum = 1,"
        " CfgModeEPType = 1, CfgAuxTmt = 7, CfgPPAddr = 300, CfgFarselAddr = 400, CfgDisplayOstrelLogo = "
        ":logo,"
        " CfgLu_Start = '1899-12-30 07:30:00', CfgLu_Stop = '1899-12-30 19:45:00',"
        " UtnDefaultCodApriporta = :code WHERE DspNeuronId = :id",
        {std::to_string(120 + panel), std::to_string(panel), std::to_string(4711 + panel), kPanels[panel]});
    // The host keeps the call address it loaded before: it loads it again.
    static_cast<TTreeNodeDeviceData*>(panels[panel]->Data())->AddressLoaded = -1;
  }
  for (int i = 1; i <= kUsers; ++i) {
    harness.Execute(
        "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, FntCodice, UtnNomeLinea1,"
        " UtnNomeLinea2, UtnCodPersonalizzato, UtnDisplayOnPlate, DspStato)"
        " VALUES (1, :id, :key, 2, :name, :flat, :code, 1, 'I')",
        {UserId(i), std::to_string(10 + i), UserName(i), "Flat " + std::to_string(i),
         std::to_string(200 + i)});
    for (const std::string& panel : kPanels) {
      harness.Execute(
          "INSERT INTO ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList, DspStato)"
          " VALUES (1, :panel, :user, 'I')",
          {panel, UserId(i)});
    }
  }
  return true;
}

}  // namespace two_panel_plant
