// The fixture of the push-button controller's tests: the family fixture
// with the Tobrin type of libDllTobrin.so, the grouping devices a
// controller stands among, and the block controllers, door panels and
// switchboards it looks at played by the door panel's test neighbour.
#pragma once

#include "tests/plugins/DllFarsel/FamilyFixture.h"

namespace tobrin_test {

using family_test::Data;
using family_test::Id;
using family_test::TraceCapture;

inline THostHarnessOptions ControllerHarnessOptions() {
  return family_test::FamilyOptions({"MAIN", "PORTER", "PLATEVyr", "USERS"}, {"Garvo", "Dronik", "Velmar"},
                                    "Tobrin");
}

// The field of call button `button`.
inline std::string KeyField(int button) {
  return "CfgAddressKey" + std::string(button < 10 ? "0" : "") + std::to_string(button);
}

class ControllerTest : public family_test::FamilyTest {
 protected:
  ControllerTest() : FamilyTest(ControllerHarnessOptions(), "Tobrin") {}

  // `count` users under `parent` with the addresses first, first + 1, ...
  void AddUsers(TTreeNode* parent, int first, int count) {
    for (int i = 0; i < count; ++i) Add(parent, "USER", first + i);
  }
  // PLANT > MAIN > PLATEVyr, or PLANT > MAIN > Garvo > PLATEVyr with a
  // block controller of the given lines.
  TTreeNode* Plate(bool underController = false, const std::vector<std::string>& lines = {"", "", "", ""}) {
    TTreeNode* entrance = Add(Plant(), "MAIN");
    return Add(underController ? Add(entrance, "Garvo", 0, "", lines) : entrance, "PLATEVyr");
  }
  std::string Key(TTreeNode* node, int button) { return Field(node, KeyField(button)); }
  // Buttons `first` to `last` of the row, joined with ",".
  std::string Keys(TTreeNode* node, int first, int last) {
    std::string text;
    for (int button = first; button <= last; ++button)
      text += (button > first ? "," : "") + Key(node, button);
    return text;
  }
  void SetKeys(TTreeNode* node, const std::vector<int>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      Main().SetRecord(node, KeyField(static_cast<int>(i) + 1), std::to_string(keys[i]));
  }
};

}  // namespace tobrin_test
