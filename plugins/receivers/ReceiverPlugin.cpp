// The receiver family's event table and its parameters for the plug-in frame,
// made from the member the library was loaded as.
#include "plugin-interface/Events.h"
#include "plugins/frame/UserDevices.h"
#include "plugins/receivers/ReceiverFamily.h"

namespace receivers {
namespace {

const TReceiverMember* g_member = nullptr;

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

}  // namespace

const TReceiverMember& Member() { return *g_member; }

std::string OwnData(TTreeNode* node, const std::string& name) {
  TPluginFrame* self = PluginInterface();
  return self ? self->GetData(node, name) : std::string();
}

const TPluginParameters& ReceiverPluginParameters(const TReceiverMember& member) {
  g_member = &member;
  static const TPluginParameters parameters{
      .ModelWord = member.ModelWord,
      .IdentifierCaption = kIdentifierCaption,
      .ChangePhysicalId = ChangeToUnheldPhysicalId,
      .Handlers = kHandlers,
      .Variables = ReceiverVariables(),
  };
  return parameters;
}

const TCommonHandlerHooks& ReceiverHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = Member().ClassId,
      .BuildDataSheet = BuildDataSheet,
      .ValidateDataSheet = AcceptDataSheet,
  };
  return hooks;
}

}  // namespace receivers
