// A call module's data sheet and variables: its call addresses, the captions
// bound to the fields of its row (compared in the current language), and the
// sheet's five or six rows with the diagnostic rows of the debug login.
#include <string>

#include "plugin-interface/DeviceData.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/callmodules_b/CallModuleFamily.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/UserDevices.h"

namespace callmodules {
namespace {

const TVariableRow kCaptions[] = {
    CaptionRow(kSystemAddressCaption, kFieldSystemAddress),
    CaptionRow(kCall1Caption, kFieldSystemAddress),
    CaptionRow(kCall2Caption, kFieldCall2),
    CaptionRow(kCall3Caption, kFieldCall3),
    CaptionRow(kCallProgressCaption, kFieldCallProgress),
};

// The rows after the identifier row; the last only where the member shows
// the call progress.
constexpr TSheetRow kAddressRows[] = {
    {kSystemAddressCaption, "IT", nullptr, TSheetKey::Given, "CfgAddr", TSheetValue::Caption, nullptr, 2, 0},
    {kCall2Caption, kUserChoice, nullptr, TSheetKey::Given, kFieldCall2, TSheetValue::Caption, nullptr, 0, 0},
    {kCall3Caption, kUserChoice, nullptr, TSheetKey::Given, kFieldCall3, TSheetValue::Caption, nullptr, 0, 0},
    {kCallProgressCaption, kUserOrSwitchboardChoice, nullptr, TSheetKey::Given, kFieldCallProgress,
     TSheetValue::Caption, nullptr, 0, 0},
};

}  // namespace

std::string AnswerActiveAddresses(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  if (!main || !call.Node) return {};
  return main->JoinRecordFields(call.Node, "0", kFieldSystemAddress, kFieldCall2, kFieldCall3,
                                kFieldCallProgress);
}

std::span<const TVariableRow> CallModuleCaptions() { return kCaptions; }

bool BuildDataSheet(TTreeNode* node) {
  TDeviceData* sheet = ClearedSheetOfRow(node);
  if (!sheet) return false;
  const TCallModuleMember& member = Member();
  const TTreeNodeDeviceData* data = NodeData(node);
  const std::string listed = member.ListsOwnClass && data ? data->ProgramId : std::string(member.ClassId);
  sheet->AddVariable(TranslateText(kDescriptionCaption), "CH", 16, 0, OwnData(node, kMetaDescription),
                     kMetaDescription);
  sheet->AddVariable(TranslateText(kIdentifierCaption), "U:" + listed, 12, 0, OwnData(node, kMetaPhysicalId),
                     kMetaPhysicalId);
  const std::span<const TSheetRow> rows(kAddressRows);
  AddSheetRows(*sheet, node, member.ShowsCallProgress ? rows : rows.first(rows.size() - 1));
  AddDebugRows(*sheet, node, {});
  return true;
}

}  // namespace callmodules
