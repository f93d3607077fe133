// The call modules' event table and their parameters for the plug-in frame,
// made from the member the library was loaded as.
#include "plugin-interface/Events.h"
#include "plugins/callmodules_b/CallModuleFamily.h"
#include "plugins/frame/UserDevices.h"

namespace callmodules {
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

}  // namespace

const TCallModuleMember& Member() { return *g_member; }

const TPluginParameters& CallModulePluginParameters(const TCallModuleMember& member) {
  g_member = &member;
  static const TPluginParameters parameters{
      .ModelWord = member.ModelWord,
      .IdentifierCaption = kIdentifierCaption,
      .ChangePhysicalId = ChangeToUnheldPhysicalId,
      .Handlers = kHandlers,
      .Variables = CallModuleVariables(),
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

}  // namespace callmodules
