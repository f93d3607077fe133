// DllTobrin, the plug-in of the Tobrin push-button controller: the parts its
// units share, and the library's event table and parameters for the plug-in
// frame.
#include "plugins/DllTobrin/TobrinDevice.h"

#include <cstdio>

#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTobrin/bus/TobrinBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"

namespace tobrin {

// Padding to two digits makes the result match the row's field names: button 1 gives
// "CfgAddressKey01". Nothing checks the range, so callers keep to 1 to kButtons.
std::string KeyField(int button) {
  char name[24];
  std::snprintf(name, sizeof name, "CfgAddressKey%02d", button);
  return name;
}

// The sheet's rows are added, read and set under this text, so code that touches a call-button row
// must build its caption here.
std::string ButtonCaption(int button) { return FormatTranslated(kButtonFormat, button); }

// Without a frame object the answer is "", the same as for an empty value.
std::string OwnData(TTreeNode* node, const std::string& name) {
  TPluginFrame* self = PluginInterface();
  return self ? self->GetData(node, name) : std::string();
}

// False covers both a missing frame object and a value the frame refuses.
bool OwnSetData(TTreeNode* node, const std::string& name, const std::string& value) {
  TPluginFrame* self = PluginInterface();
  return self && self->SetData(node, name, value);
}

std::string PhysicalIdOf(TTreeNode* node) {
  const TTreeNodeDeviceData* data = NodeData(node);
  return data ? data->PhysicalId : std::string();
}

// Null also for a null node; creation and the data sheet take null as "no block controller".
TTreeNode* BlockControllerOf(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  return main && node ? main->FindAncestorByClass(node, kBlockControllerClass) : nullptr;
}

namespace {

// An unqualified name is looked up in tobrin first: OnNodeCustomizeEnd here is the one that checks
// the sheet and then calls the common handler, so writing :: before it would skip that check.
constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeCustomized, OnNodeCustomized},
    {evNodeClick, OnNodeClick},
    {evNodePrintDetail, OnNodePrint},
    {evNodePrint, OnNodePrint},
    {evSetFactoryDefault, OnSetFactoryDefault},
    {evLonUpdateArrived, ::OnLonUpdateArrived},
    {evNodeRemove, OnNodeRemove},
    {evProgramDevice, OnProgramDevice},
    {evReadDevice, OnReadDevice},
    {evDisplayCustomizable, OnDisplayCustomizable},
    {evNodeCustomizeBegin, OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, OnNodeCustomizeEnd},
    {evRenumberingSetNewAddressVyr, ::OnRenumberingSetNewAddress},
    {evRenumberingDone, OnRenumberingDone},
};

}  // namespace
}  // namespace tobrin

const TPluginParameters& PluginParameters() {
  // Built on the first call, which is when ControllerVariables() runs; later calls return the same
  // object.
  static const TPluginParameters parameters{
      .ModelWord = tobrin::kClassId,
      .SubnetField = tobrin::kFieldSubnet,
      .NodeField = tobrin::kFieldNode,
      .AddressField = tobrin::kFieldAddress,
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = ::ChangePhysicalId,
      .Handlers = tobrin::kHandlers,
      .Variables = tobrin::ControllerVariables(),
  };
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  // OnDataSheetButton is handed over here and has no entry in kHandlers.
  static const TCommonHandlerHooks hooks{
      .ClassId = tobrin::kClassId,
      .BuildDataSheet = tobrin::BuildDataSheet,
      .ValidateDataSheet = tobrin::ValidateDataSheet,
      .DataSheetButton = tobrin::OnDataSheetButton,
      .ParseDeviceReply = tobrin::ParseDeviceReply,
      .ExchangeState = &tobrin::ExchangeState,
  };
  return hooks;
}
