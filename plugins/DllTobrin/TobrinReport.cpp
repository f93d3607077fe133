// The controller's band of the plant printout, and its values that depend
// on other devices: the lines of its block controller, and the ranges, mode
// flags and call buttons recomputed from the tree when a renumbering is done.
#include <climits>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTobrin/TobrinDevice.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/RenumberedCalls.h"

namespace tobrin {
namespace {

constexpr const char* kControllerLineCaptions[4] = {"Torsk Audio/Video line 1", "Torsk Audio/Video line 2",
                                                    "Torsk Audio/Video line 3", "Torsk Audio/Video line 4"};

// Whether the plant needs the controller's first line: more than one block
// controller at the top of the tree, a porter switchboard anywhere, or a
// door or push-button panel under a main entrance.
bool PlantNeedsFirstLine() {
  TMainInterface* main = MainInterface();
  TTreeNode* root = main->GetRootNode();
  if (main->CountChildrenOfClass(root, kBlockControllerClass) > 1) return true;
  if (main->FindNodeByClassList(root, INT_MAX, kSwitchboardClass)) return true;
  TTreeNode* entrance = main->FindNodeByClassList(root, INT_MAX, kMainEntranceClass);
  return entrance &&
         main->FindNodeByClassList(entrance, INT_MAX, std::string(kDoorPanelClass) + ";" + kClassId);
}

}  // namespace

// evNodePrintDetail and evNodePrint: the indent from the node's depth, the
// title, and the body of the summary or the detailed form. Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  auto* print = static_cast<TNodePrintRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !print) return 0;
  std::string body = BeginPrintBand(node, code, *print);
  if (code == evNodePrintDetail) {
    auto formatted = [&](const char* caption, const char* list) {
      return main->FormatParameterValue(node, TranslateText(caption), "P:" + TranslateText(list), 0, "");
    };
    body += PrintLine(TranslateText("System Address"), OwnData(node, kMetaAddressVyr));
    for (const char* caption : kSpecialCaptions)
      body += PrintLine(TranslateText(caption), formatted(caption, kSpecialList));
    body += PrintLine(TranslateText(kDoorTimeCaption), OwnData(node, TranslateText(kDoorTimeCaption)));
    const bool underController = BlockControllerOf(node) != nullptr;
    for (const char* caption : kLineCaptions)
      body += PrintLine(TranslateText(caption), underController ? formatted(caption, kYesNoList)
                                                                : OwnData(node, TranslateText(caption)));
    body += PrintLine(TranslateText(kPanelTypeCaption), formatted(kPanelTypeCaption, kPanelTypeList));
    for (int button = 1; button <= kButtons; ++button) {
      const std::string caption = ButtonCaption(button);
      const std::string value = main->FormatParameterValue(node, caption, kUserChoice, 0, "0");
      if (!value.empty()) body += PrintLine(caption, value);
    }
  }
  if (print->Body) *print->Body = body;
  return 0;
}

// evNodeCustomized (a broadcast): when a line of the controller's block
// controller moves from one number to another, every line of the controller
// that held the old number takes the new one, and the controller is
// modified. Answers 0, so that every node hears of the change.
int OnNodeCustomized(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* change = static_cast<const TNodeCustomizedRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !change || !change->Caption) return 0;
  TTreeNode* controller = BlockControllerOf(node);
  if (!controller || change->Target != controller) return 0;
  bool lineCaption = false;
  for (const char* caption : kControllerLineCaptions)
    lineCaption = lineCaption || *change->Caption == TranslateText(caption);
  if (!lineCaption) return 0;
  const int oldNumber = change->OldValue ? DecimalOrZero(*change->OldValue) : 0;
  if (oldNumber != 0) {
    const std::string newValue = change->NewValue ? *change->NewValue : std::string();
    for (const char* field : kFieldLines) {
      if (DecimalOrZero(main->GetRecord(node, field)) == oldNumber) main->SetRecord(node, field, newValue);
    }
  }
  main->SetNodeState(node, nscModified);
  return 0;
}

// evRenumberingDone: with a non-empty map, recomputes the automatic first
// line, the mode flags and the users and panels ranges from the tree; the
// call buttons follow the map (FollowCallKeys), so that a button goes on
// calling the flat it was set to, of its own block or another, and the
// users of its range that no button calls take the free buttons after the
// special ones. The controller is modified when its row changed. Without
// the controller's row, a message. Answers 0.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* done = static_cast<const TRenumberingDoneRecord*>(record);
  return RenumberRow(node, record, [&](TTable& table) {
    TMainInterface* main = MainInterface();
    auto number = [&](const char* field) { return DecimalOrZero(table.FieldByName(field).AsString()); };
    if (number(kFieldLines[0]) <= 1 && number(kFieldLines[1]) == 0 && number(kFieldLines[2]) == 0 &&
        number(kFieldLines[3]) == 0)
      table.FieldByName(kFieldLines[0]).SetAsInteger(PlantNeedsFirstLine() ? 1 : 0);

    TTreeNode* controller = BlockControllerOf(node);
    for (const char* flag : kFieldModeFlags) table.FieldByName(flag).SetAsBoolean(controller == nullptr);
    const TIntPair users = main->GetClassAddressRange(controller, kUserClass);
    WriteAddressRange(table, kFieldUserFirst, kFieldUserLast, controller ? users : TIntPair{0, 0});
    WriteAddressRange(table, kFieldGarvoFirst, kFieldGarvoLast,
                      controller ? main->GetClassAddressRange(main->GetParent(node),
                                                              std::string(kDoorPanelClass) + ";" + kClassId)
                                 : TIntPair{0, 0});
    std::size_t special = 0;
    for (const char* field : kFieldSpecial) special += number(field) != 0;
    std::vector<int> keys(kButtons);
    for (int button = 1; button <= kButtons; ++button) keys[button - 1] = number(KeyField(button).c_str());
    FollowCallKeys(keys, *done->Map, UserAddresses(controller ? controller : main->GetRootNode()), special,
                   TOtherCalls::Keep);
    for (int button = 1; button <= kButtons; ++button)
      table.FieldByName(KeyField(button)).SetAsInteger(keys[button - 1]);
  });
}

}  // namespace tobrin
