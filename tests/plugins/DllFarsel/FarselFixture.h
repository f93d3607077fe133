// The fixture of the relay module's tests: the family fixture with the
// Farsel type of libDllFarsel.so, the grouping devices a module stands
// among, and the door panels, push-button controllers, plates, switchboards
// and block controllers it looks at played by the door panel's test
// neighbour.
#pragma once

#include "tests/plugins/DllFarsel/FamilyFixture.h"

namespace farsel_test {

using family_test::Data;
using family_test::Id;
using family_test::TraceCapture;

inline THostHarnessOptions ModuleHarnessOptions() {
  return family_test::FamilyOptions({"MAIN", "ACCESS", "PORTER", "PLATEVyr", "USERS"},
                                    {"Garvo", "Dronik", "Velmar", "Tobrin", "Simbra"}, "Farsel");
}

class ModuleTest : public family_test::FamilyTest {
 protected:
  ModuleTest() : FamilyTest(ModuleHarnessOptions(), "Farsel") {}

  // Texts from the Italian test catalogue of this folder from now on.
  static void UseItalian() {
    SetLocaleFolder(std::string(CORVIDA_SOURCE_DIR) + "/tests/plugins/DllFarsel/locale");
    UseLanguage("it");
  }
  // PLANT > MAIN > ACCESS.
  TTreeNode* Access() { return Add(Add(Plant(), "MAIN"), "ACCESS"); }
};

}  // namespace farsel_test
