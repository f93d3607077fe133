// The device types of the plant's skeleton for the plug-in tests: the plant
// node (DllPlosk), the seven grouping devices (DllTrevna) and, played by the
// test plug-in, the parents that the grouping rules name (block controller,
// gateway, push-button interfaces). Nodes of the played types are made
// directly, with a record of their class, since the test plug-in answers
// "$$ClassId" from the record. The tests run with the Italian test catalogue
// of this folder.
#pragma once

#include <string>
#include <vector>

#include "platform/Translation.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

inline constexpr const char* kGroupingClasses[] = {"MAIN",  "ACCESS",  "PORTER", "PLATEVyr",
                                                   "USERS", "BLOCKZq", "PLATEZq"};
inline constexpr const char* kPlayedClasses[] = {"Garvo", "Norvik", "Kemra.U", "Kemra.O"};

// The plant kind decides whether the gateway type is registered (only in the
// combined kind "Vusk"); the kind the plug-ins see and the login mode are the
// shell's (Shell().Kind, .Login), which a test may change at any time.
inline THostHarnessOptions SkeletonOptions(const std::string& plantKind = "Vyr") {
  THostHarnessOptions options;
  options.Types.clear();
  THarnessDeviceType plant;
  plant.ProgramId = "PLANT";
  plant.Description = "Plant";
  plant.DataTable = "Impianti.db";
  plant.Object = "libDllPlosk.so";
  plant.Icon = "PLANT.svg";
  options.Types.push_back(plant);
  for (const char* grouping : kGroupingClasses) {
    THarnessDeviceType type;
    type.ProgramId = grouping;
    type.Description = grouping;
    type.Object = "libDllTrevna.so";
    type.Icon = std::string(grouping) + ".svg";
    options.Types.push_back(type);
  }
  for (const char* played : kPlayedClasses) {
    THarnessDeviceType type = TestDeviceType();
    type.ProgramId = played;
    type.Description = played;
    type.Icon = std::string(played) + ".svg";
    options.Types.push_back(type);
  }
  options.PlantKind = plantKind;
  options.PlantName = "Residenza Aurora Nord";
  return options;
}

// Makes the Italian test catalogue the current language while it lives.
struct TItalianCatalogue {
  TItalianCatalogue() {
    SetLocaleFolder(std::string(CORVIDA_SOURCE_DIR) + "/tests/plugins/common/locale");
    UseLanguage("it");
  }
  ~TItalianCatalogue() { ResetTranslation(); }
};

// A node of a played class under `parent`, with a record of that class.
inline TTreeNode* AddPlayed(THostHarness& harness, const std::string& classId, TTreeNode* parent) {
  TTreeNode* node = harness.Main().AddNode(parent);
  auto* data = new TTreeNodeDeviceData;
  data->ProgramId = classId;
  data->PhysicalId = harness.Main().NewVirtualId(0);
  data->State = kStateVirtual;
  node->SetData(data);
  node->SetText(classId);
  node->SetImageIndex(harness.Main().GetImageIndex(classId));
  return node;
}

// The class identifiers of the nodes of the tree in pre-order, each indented
// by its level, one per line.
inline std::string TreeOutline(THostHarness& harness) {
  std::string outline;
  for (TTreeNode* node = harness.Tree().GetFirstNode(); node; node = node->GetNext()) {
    outline += std::string(static_cast<std::size_t>(node->Level()) * 2, ' ');
    outline += harness.Main().GetData(node, "$$ClassId") + " " + node->Text() + "\n";
  }
  return outline;
}
