// Builds the sample plant archive delivered beside the program: the
// two-panel plant (a plant node, an entrance and a plate with two door
// panels), made by the real plug-ins on an empty database restored from
// ZeroDB.tar and written by the program's own project export. The test plant's
// users stand in their table without nodes of their own in the tree, which the
// plant's check at opening would report and delete: the sample leaves them out.
// Usage: MakeSamplePlant <archive>. Exit status 0 when the archive was written.
#include <cstdio>
#include <string>

#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/ProjectArchive.h"
#include "corvida/plant/TreePersistence.h"
#include "tests/plugins/PlantProgramming/TwoPanelPlant.h"
#include "tests/support/host/HostHarness.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeSamplePlant <archive>\n");
    return 2;
  }
  const std::string archive = argv[1];
  const std::string name = "Sample: entrance with two door panels";
  THostHarnessOptions options = two_panel_plant::Options();
  options.PlantName = name;
  THostHarness harness(options);
  TTreeNode* panels[2] = {nullptr, nullptr};
  if (!harness.Ready() || !two_panel_plant::Build(harness, panels)) {
    std::fprintf(stderr, "MakeSamplePlant: the sample plant could not be built\n");
    return 1;
  }
  const std::vector<std::string> plant = {std::to_string(options.PlantCode)};
  harness.Execute("DELETE FROM ListaDispositivi WHERE ImpCodice = :Plant", plant);
  harness.Execute("DELETE FROM Utenti WHERE ImpCodice = :Plant", plant);
  TDatMdlPlant module([&options] { return options.PlantCode; });
  module.TblDispositivi.Open();
  SavePlantTree(options.PlantCode, module.TblDispositivi, harness.Tree());
  module.TblDispositivi.Close();
  std::string error;
  if (!ExportProject(harness.DataFolder(), archive, options.PlantCode, name, &error)) {
    std::fprintf(stderr, "MakeSamplePlant: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
