// The placement rules of the grouping devices, as a table.
#include "plugins/DllTrevna/GroupingPlacement.h"

#include <string_view>

#include "platform/DebugOutput.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/frame/CommonHandlers.h"

namespace {

// How many of a class one parent may hold.
enum class TLimit {
  OneWithinOneLevel,  // no node of the class in pre-order from the parent within one level
  OneChild,           // no direct child of the class
  HundredChildren,    // fewer than 100 direct children of the class
};

struct TPlacementRule {
  const char* Class;
  // Parent classes (";"-separated) in the plain plant kind "Vyr", or in
  // every kind when `Combined` is null.
  const char* Parents;
  // Parent classes in the combined kind; null: `Parents` in every kind.
  const char* Combined;
  // In the combined kind, a gateway "Norvik" whose own parent is "MAIN" is
  // accepted too.
  bool NorvikUnderMain;
  TLimit Limit;
};

constexpr TPlacementRule kRules[] = {
    {"ACCESS", "MAIN;Garvo", "Garvo", true, TLimit::OneWithinOneLevel},
    {"PLATEVyr", "MAIN;Garvo", "Garvo", true, TLimit::OneChild},
    {"MAIN", "PLANT", nullptr, false, TLimit::OneChild},
    {"PORTER", "MAIN;Garvo", "Garvo", true, TLimit::OneChild},
    {"USERS", "Garvo;BLOCKZq;Kemra.U", nullptr, false, TLimit::OneChild},
    {"BLOCKZq", "Garvo", nullptr, false, TLimit::HundredChildren},
    {"PLATEZq", "BLOCKZq", nullptr, false, TLimit::OneChild},
};

constexpr int kMaxBlocksPerController = 100;

// True when `classId` is one of the ";"-separated `list` (exact comparison).
bool InList(const std::string& classId, std::string_view list) {
  while (!list.empty()) {
    const std::size_t end = list.find(';');
    if (list.substr(0, end) == classId) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

bool ParentFits(TMainInterface& main, const TPlacementRule& rule, TTreeNode* target) {
  const std::string targetClass = target ? main.GetData(target, kMetaClassId) : std::string();
  if (!rule.Combined || main.GetPlantKind() == "Vyr") return InList(targetClass, rule.Parents);
  if (InList(targetClass, rule.Combined)) return true;
  if (!rule.NorvikUnderMain || targetClass != "Norvik") return false;
  return main.GetData(main.GetParent(target), kMetaClassId) == "MAIN";
}

bool LimitHolds(TMainInterface& main, const TPlacementRule& rule, TTreeNode* target) {
  switch (rule.Limit) {
    case TLimit::OneWithinOneLevel:
      return main.FindNodeByClass(target, 1, rule.Class) == nullptr;
    case TLimit::OneChild:
      return main.CountChildrenOfClass(target, rule.Class) == 0;
    case TLimit::HundredChildren:
      return main.CountChildrenOfClass(target, rule.Class) < kMaxBlocksPerController;
  }
  return false;
}

}  // namespace

bool MayPlaceGroupingDevice(TMainInterface& main, const std::string& droppedClass, TTreeNode* target) {
  for (const TPlacementRule& rule : kRules) {
    if (droppedClass != rule.Class) continue;
    return target && ParentFits(main, rule, target) && LimitHolds(main, rule, target);
  }
  DebugOutput(FormatTranslated("Virtual device '%s' is unknown", droppedClass).c_str());
  return false;
}
