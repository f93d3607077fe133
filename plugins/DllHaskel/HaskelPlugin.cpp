// The PABX interface's event table, variables and data sheet, and its
// parameters for the plug-in frame.
#include <string>

#include "plugin-interface/DeviceData.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllHaskel/Haskel.h"
#include "plugins/callmodules_b/CallModuleFamily.h"
#include "plugins/frame/DataSheetRows.h"
#include "plugins/frame/UserDevices.h"

namespace haskel {
namespace {

using callmodules::kUserChoice;
using callmodules::kUserOrSwitchboardChoice;

constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeRemoved, OnNodeRemoved},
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

std::string AnswerOwnAddresses(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  return main && call.Data ? main->MakePair(call.Data->Address, call.Data->AddressLoaded) : std::string();
}

std::string AnswerActiveAddresses(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  if (!main || !call.Node) return {};
  return main->JoinRecordFields(call.Node, "0", kFieldSystemAddress, kFieldAuxAddress, kFieldSecondAddress,
                                kFieldCallProgress);
}

constexpr TVariableRow Meta(const char* name, TVariableGetter get, const char* text = nullptr) {
  return {.Name = name, .Get = get, .Text = text};
}

constexpr TVariableRow Bound(const char* caption, const char* field) {
  return {.Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Set = WriteField, .Field = field};
}

// A second caption that writes a field and is not read under that name.
constexpr TVariableRow WriteOnly(const char* caption, const char* field) {
  return {.Match = TNameMatch::Caption, .Name = caption, .Set = WriteField, .Field = field};
}

const TVariableRow kVariables[] = {
    Meta(kMetaPhysicalId, AnswerPhysicalId),
    Meta(kMetaIsPhysical, AnswerText, kMetaTrue),
    Meta(kMetaState, AnswerState),
    Meta(kMetaClassId, AnswerClassId),
    Meta(kMetaDescription, AnswerDescription),
    Meta(kMetaNetworkType, AnswerText, kNetworkTypeZq),
    Meta(kMetaIsSequenced, AnswerText, kMetaTrue),
    Meta(kMetaIsMultipable, AnswerText, kMetaTrue),
    Meta(kMetaMultipleCopiesPrompt, AnswerText, ""),
    Meta(kMetaAskSubnode, AnswerText, ""),
    Meta(kMetaSubnodePrompt, AnswerText, ""),
    Meta(kMetaInsertWizard, AnswerText, ""),
    Meta(kMetaRequiredAddresses, AnswerText, "0"),
    Meta(kMetaOwnAddresses, AnswerOwnAddresses),
    Meta(kMetaAddressVyr, AnswerAddress),
    {.Name = kMetaSubnet, .Get = AnswerSubnet, .Set = SetZqSubnet},
    {.Name = kMetaNode, .Get = AnswerNode, .Set = SetZqNode},
    Meta(kMetaAVLines, AnswerText, ""),
    Meta(kMetaActiveAddressVyrList, AnswerActiveAddresses),
    Bound(kSystemAddressCaption, kFieldSystemAddress),
    Bound(kAuxAddressCaption, kFieldAuxAddress),
    Bound(kSecondAddressCaption, kFieldSecondAddress),
    Bound(kCallProgressCaption, kFieldCallProgress),
    WriteOnly("Call 2", kFieldAuxAddress),
    WriteOnly("Call 3", kFieldSecondAddress),
    {.Match = TNameMatch::Caption, .Name = "LON Subnet", .Set = SetZqSubnet},
    {.Match = TNameMatch::Caption, .Name = "LON Node", .Set = SetZqNode},
};

constexpr TSheetRow kRows[] = {
    {"Description", "CH", TSheetKeyFrom::Given, kMetaDescription, TSheetValueFrom::Name, kMetaDescription, 0, 16},
    {"S/N or Id code", "U:Haskel", TSheetKeyFrom::Given, kMetaPhysicalId, TSheetValueFrom::Name, kMetaPhysicalId,
     0, 12},
    CaptionRow(kSystemAddressCaption, kUserChoice, kFieldSystemAddress, 2, 5),
    CaptionRow(kSecondAddressCaption, kUserChoice, kFieldSecondAddress, 2, 5),
    CaptionRow(kCallProgressCaption, kUserOrSwitchboardChoice, kFieldCallProgress, 0, 5),
};
// After the diagnostic rows of the debug login.
constexpr TSheetRow kDebugRow = CaptionRow(kAuxAddressCaption, kUserChoice, kFieldAuxAddress, 0, 5);

bool BuildDataSheet(TTreeNode* node) {
  TDeviceData* sheet = ClearedDataSheet(node);
  if (!sheet) return false;
  for (const TSheetRow& row : kRows) AddSheetRow(*sheet, node, row);
  if (MainInterface()->GetLoginMode() == lmDebug) {
    AddDiagnosticRows(*sheet, node);
    AddSheetRow(*sheet, node, kDebugRow);
  }
  return true;
}

}  // namespace
}  // namespace haskel

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = "Haskel",
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = ChangeToUnheldPhysicalId,
      .Handlers = haskel::kHandlers,
      .Variables = haskel::kVariables,
  };
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = haskel::kClassId,
      .BuildDataSheet = haskel::BuildDataSheet,
      .ValidateDataSheet = AcceptDataSheet,
  };
  return hooks;
}
