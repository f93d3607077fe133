// A call module's data sheet and variables: the "$$" answers, the captions
// bound to the fields of its row (compared in the current language), and the
// sheet's five or six rows with the diagnostic rows of the debug login.
#include <string>

#include "plugin-interface/DeviceData.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/callmodules_b/CallModuleFamily.h"
#include "plugins/frame/DataSheetRows.h"
#include "plugins/frame/UserDevices.h"

namespace callmodules {
namespace {

std::string AnswerActiveAddresses(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  if (!main || !call.Node) return {};
  return main->JoinRecordFields(call.Node, "0", kFieldSystemAddress, kFieldCall2, kFieldCall3,
                                kFieldCallProgress);
}

constexpr TVariableRow Meta(const char* name, TVariableGetter get, const char* text = nullptr) {
  return {.Name = name, .Get = get, .Text = text};
}

constexpr TVariableRow Bound(const char* caption, const char* field) {
  return {.Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Set = WriteField, .Field = field};
}

const TVariableRow kVariables[] = {
    Meta(kMetaPhysicalId, AnswerPhysicalId),
    Meta(kMetaIsPhysical, AnswerText, kMetaTrue),
    Meta(kMetaState, AnswerState),
    Meta(kMetaClassId, AnswerClassId),
    Meta(kMetaDescription, AnswerDescription),
    Meta(kMetaNetworkType, AnswerText, kNetworkTypeZq),
    Meta(kMetaIsSequenced, AnswerText, ""),
    Meta(kMetaIsMultipable, AnswerText, kMetaTrue),
    Meta(kMetaMultipleCopiesPrompt, AnswerTranslated, "How many copies ?"),
    Meta(kMetaAskSubnode, AnswerText, ""),
    Meta(kMetaSubnodePrompt, AnswerText, ""),
    Meta(kMetaInsertWizard, AnswerText, ""),
    Meta(kMetaRequiredAddresses, AnswerText, "0"),
    Meta(kMetaOwnAddresses, AnswerText, ""),
    Meta(kMetaAddressVyr, AnswerText, ""),
    {.Name = kMetaSubnet, .Get = AnswerSubnet, .Set = SetZqSubnet},
    {.Name = kMetaNode, .Get = AnswerNode, .Set = SetZqNode},
    Meta(kMetaAVLines, AnswerText, ""),
    Meta(kMetaActiveAddressVyrList, AnswerActiveAddresses),
    Bound(kSystemAddressCaption, kFieldSystemAddress),
    Bound(kCall1Caption, kFieldSystemAddress),
    Bound(kCall2Caption, kFieldCall2),
    Bound(kCall3Caption, kFieldCall3),
    Bound(kCallProgressCaption, kFieldCallProgress),
    {.Match = TNameMatch::Caption, .Name = "LON Subnet", .Set = SetZqSubnet},
    {.Match = TNameMatch::Caption, .Name = "LON Node", .Set = SetZqNode},
};

// The rows after the identifier row; the last only where the member shows
// the call progress.
constexpr TSheetRow kAddressRows[] = {
    CaptionRow(kSystemAddressCaption, "IT", "CfgAddr", 2, 0),
    CaptionRow(kCall2Caption, kUserChoice, kFieldCall2, 0, 0),
    CaptionRow(kCall3Caption, kUserChoice, kFieldCall3, 0, 0),
    CaptionRow(kCallProgressCaption, kUserOrSwitchboardChoice, kFieldCallProgress, 0, 0),
};

}  // namespace

std::span<const TVariableRow> CallModuleVariables() { return kVariables; }

bool BuildDataSheet(TTreeNode* node) {
  TDeviceData* sheet = ClearedDataSheet(node);
  if (!sheet) return false;
  const TCallModuleMember& member = Member();
  const TTreeNodeDeviceData* data = NodeData(node);
  const std::string listed = member.ListsOwnClass && data ? data->ProgramId : std::string(member.ClassId);
  AddSheetRow(*sheet, node,
              {kDescriptionCaption, "CH", TSheetKeyFrom::Given, kMetaDescription, TSheetValueFrom::Name,
               kMetaDescription, 0, 16});
  sheet->AddVariable(TranslateText(kIdentifierCaption), "U:" + listed, 12, 0, OwnData(node, kMetaPhysicalId),
                     kMetaPhysicalId);
  const std::size_t shown = member.ShowsCallProgress ? std::size(kAddressRows) : std::size(kAddressRows) - 1;
  for (std::size_t i = 0; i < shown; ++i) AddSheetRow(*sheet, node, kAddressRows[i]);
  if (MainInterface()->GetLoginMode() == lmDebug) AddDiagnosticRows(*sheet, node);
  return true;
}

}  // namespace callmodules
