// The call modules' event table, their variables and their parameters for
// the plug-in frame, made from the member the library was loaded as.
#include <string>
#include <vector>

#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/callmodules_c/CallModuleFamily.h"
#include "plugins/frame/UserDevices.h"

namespace callmodules_c {
namespace {

const TCallModuleMember* g_member = nullptr;

constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptUserDeviceDrop},
    {evDragDrop, OnDragDrop},
    {evNodeClick, OnNodeClick},
    {evNodePrintDetail, OnNodePrint},
    {evNodePrint, OnNodePrint},
    {evSetFactoryDefault, OnSetFactoryDefault},
    {evLonUpdateArrived, IgnoreEvent},
    {evNodeRemove, OnNodeRemove},
    {evProgramDevice, OnProgramDevice},
    {evReadDevice, RefuseEvent},
    {evDisplayCustomizable, OnDisplayCustomizable},
    {evNodeCustomizeBegin, OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, OnNodeCustomizeEnd},
    {evRenumberingSetNewAddressVyr, IgnoreEvent},
    {evRenumberingDone, OnRenumberingDone},
};

// The system address as the module's one call address; "" when it is 0 or
// the row is missing.
std::string AnswerActiveAddresses(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  if (!main || !call.Node) return {};
  return main->JoinRecordFields(call.Node, "0", kFieldSystemAddress, "", "", "");
}

constexpr TVariableRow Meta(const char* name, TVariableGetter get, const char* text = nullptr) {
  return {.Name = name, .Get = get, .Text = text};
}

// Every member's "$$" answers, in the order the frame tests them.
const TVariableRow kMetaRows[] = {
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
};

// The LON captions, which a module keeps in its row where the row has them.
const TVariableRow kLonRows[] = {
    {.Match = TNameMatch::Caption, .Name = "LON Subnet", .Set = SetZqSubnet},
    {.Match = TNameMatch::Caption, .Name = "LON Node", .Set = SetZqNode},
};

// The "$$" answers, the member's captions, the LON captions.
std::span<const TVariableRow> VariablesOf(const TCallModuleMember& member) {
  static const std::vector<TVariableRow> rows = [&member] {
    std::vector<TVariableRow> all(std::begin(kMetaRows), std::end(kMetaRows));
    all.insert(all.end(), member.Variables.begin(), member.Variables.end());
    all.insert(all.end(), std::begin(kLonRows), std::end(kLonRows));
    return all;
  }();
  return rows;
}

}  // namespace

const TCallModuleMember& Member() { return *g_member; }

const TPluginParameters& CallModulePluginParameters(const TCallModuleMember& member) {
  g_member = &member;
  static const TPluginParameters parameters{
      .ModelWord = member.ModelWord,
      .IdentifierCaption = kIdentifierCaption,
      .ChangePhysicalId = ChangeToUnheldPhysicalId,
      .Handlers = kHandlers,
      .Variables = VariablesOf(member),
  };
  return parameters;
}

const TCommonHandlerHooks& CallModuleHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = Member().ClassId,
      .BuildDataSheet = BuildDataSheet,
      .ValidateDataSheet = AcceptDataSheet,
  };
  return hooks;
}

}  // namespace callmodules_c
