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
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/UserDevices.h"

namespace haskel {
namespace {

using callmodules::kUserChoice;
using callmodules::kUserOrSwitchboardChoice;

// Both print events share OnNodePrint, which passes the event code on so that the detailed form
// can be told from the short one. The step that sets a new address during a renumbering is
// ignored, because the interface takes its addresses from its children once evRenumberingDone
// arrives.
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
    {evReadDevice, RefuseReadDevice},
    {evDisplayCustomizable, OnDisplayCustomizable},
    {evNodeCustomizeBegin, OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, OnNodeCustomizeEnd},
    {evRenumberingSetNewAddressVyr, IgnoreEvent},
    {evRenumberingDone, OnRenumberingDone},
};

// Gives the address together with its loaded flag as one pair. The text is empty when there is no
// host or the node has no device data.
std::string AnswerOwnAddresses(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  return main && call.Data ? main->MakePair(call.Data->Address, call.Data->AddressLoaded) : std::string();
}

// The host joins the four fields in the order given: system, aux, second, call progress. The aux
// address stands before the second one, as it does in the numbering of "Call 2" and "Call 3"
// below. Without a host or a node the answer is empty.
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
  return {
      .Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Set = WriteField, .Field = field};
}

// A second caption that writes a field and is not read under that name.
constexpr TVariableRow WriteOnly(const char* caption, const char* field) {
  // No getter is set here, which is what separates this row from one that can also be read.
  return {.Match = TNameMatch::Caption, .Name = caption, .Set = WriteField, .Field = field};
}

// Several names share one target. "Call 2" writes the aux address and "Call 3" the second address,
// while "LON Subnet" and "LON Node" use the same setters as the subnet and node meta names.
// OnNodeRemoved looks up the second address and the call progress by their translated captions, so
// those rows must keep the constants from Haskel.h.
const TVariableRow kVariables[] = {
    MetaRow(kMetaPhysicalId, AnswerPhysicalId),
    MetaRow(kMetaIsPhysical, AnswerText, kMetaTrue),
    MetaRow(kMetaState, AnswerState),
    MetaRow(kMetaClassId, AnswerClassId),
    MetaRow(kMetaDescription, AnswerDescription),
    MetaRow(kMetaNetworkType, AnswerText, kNetworkTypeZq),
    MetaRow(kMetaIsSequenced, AnswerText, kMetaTrue),
    MetaRow(kMetaIsMultipable, AnswerText, kMetaTrue),
    MetaRow(kMetaMultipleCopiesPrompt, AnswerText, ""),
    MetaRow(kMetaAskSubnode, AnswerText, ""),
    MetaRow(kMetaSubnodePrompt, AnswerText, ""),
    MetaRow(kMetaInsertWizard, AnswerText, ""),
    MetaRow(kMetaRequiredAddresses, AnswerText, "0"),
    MetaRow(kMetaOwnAddresses, AnswerOwnAddresses),
    MetaRow(kMetaAddressVyr, AnswerAddress),
    {.Name = kMetaSubnet, .Get = AnswerSubnet, .Set = SetZqSubnet},
    {.Name = kMetaNode, .Get = AnswerNode, .Set = SetZqNode},
    MetaRow(kMetaAVLines, AnswerText, ""),
    MetaRow(kMetaActiveAddressVyrList, AnswerActiveAddresses),
    CaptionRow(kSystemAddressCaption, kFieldSystemAddress),
    CaptionRow(kAuxAddressCaption, kFieldAuxAddress),
    CaptionRow(kSecondAddressCaption, kFieldSecondAddress),
    CaptionRow(kCallProgressCaption, kFieldCallProgress),
    WriteOnly("Call 2", kFieldAuxAddress),
    WriteOnly("Call 3", kFieldSecondAddress),
    {.Match = TNameMatch::Caption, .Name = "LON Subnet", .Set = SetZqSubnet},
    {.Match = TNameMatch::Caption, .Name = "LON Node", .Set = SetZqNode},
};

// A row of a call address whose value is read under its caption.
constexpr TSheetRow AddressRow(const char* caption, const char* choice, const char* field,
                               std::uint8_t access) {
  // The field name is the row's key, but the value is looked up by caption, so each caption used
  // here needs a readable row in kVariables.
  return {caption, choice, nullptr, TSheetKey::Given, field, TSheetValue::Caption, nullptr, access, 5};
}

// Access 2 is the value that the Kemra sheet names shown only. It fits the system and second
// addresses, since OnRenumberingDone overwrites them from the children: with two children at 12
// and 13 they become 12 and 13, whatever stood there. The call progress has access 0, as no child
// decides it and a renumbering merely maps the stored address to its new number.
constexpr TSheetRow kRows[] = {
    {"Description", "CH", nullptr, TSheetKey::Given, kMetaDescription, TSheetValue::Name, kMetaDescription, 0,
     16},
    {"S/N or Id code", "U:Haskel", nullptr, TSheetKey::Given, kMetaPhysicalId, TSheetValue::Name,
     kMetaPhysicalId, 0, 12},
    AddressRow(kSystemAddressCaption, kUserChoice, kFieldSystemAddress, 2),
    AddressRow(kSecondAddressCaption, kUserChoice, kFieldSecondAddress, 2),
    AddressRow(kCallProgressCaption, kUserOrSwitchboardChoice, kFieldCallProgress, 0),
};
// After the diagnostic rows of the debug login.
constexpr TSheetRow kDebugRows[] = {AddressRow(kAuxAddressCaption, kUserChoice, kFieldAuxAddress, 0)};

// Stops with false before adding a row when there is no sheet to fill. The order of the two calls
// puts the aux address after the ordinary rows.
bool BuildDataSheet(TTreeNode* node) {
  TDeviceData* sheet = ClearedSheetOfRow(node);
  if (!sheet) return false;
  AddSheetRows(*sheet, node, kRows);
  AddDebugRows(*sheet, node, kDebugRows);
  return true;
}

}  // namespace
}  // namespace haskel

// The parameters are built on the first call and the same object is returned afterwards, so the
// reference stays valid between calls. The tables it names are constants at namespace scope and
// outlive those calls too.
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

// BuildDataSheet lies in an unnamed namespace, so other files can reach it only through this hook.
const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = haskel::kClassId,
      .BuildDataSheet = haskel::BuildDataSheet,
      .ValidateDataSheet = AcceptDataSheet,
  };
  return hooks;
}
