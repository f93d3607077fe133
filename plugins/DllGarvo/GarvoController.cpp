// DllGarvo, the plug-in of the Garvo block controller: the library's event
// table, its parameters for the plug-in frame and its hooks for the common
// handlers.
#include "plugins/DllGarvo/GarvoController.h"

#include "plugin-interface/Events.h"
#include "plugins/DllGarvo/bus/GarvoBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

namespace garvo {

namespace {

// Unqualified names are looked up in garvo first, so accept, drop, print and renumbering-done
// reach the controller's own handlers, while the :: prefix picks global ones. Both print events
// share OnNodePrint. The new-address event goes to IgnoreEvent, as the controller owns no call
// address.
constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeClick, ::OnNodeClick},
    {evNodePrintDetail, OnNodePrint},
    {evNodePrint, OnNodePrint},
    {evSetFactoryDefault, OnSetFactoryDefault},
    {evLonUpdateArrived, ::OnLonUpdateArrived},
    {evNodeRemove, ::OnNodeRemove},
    {evProgramDevice, OnProgramDevice},
    {evReadDevice, OnReadDevice},
    {evDisplayCustomizable, ::OnDisplayCustomizable},
    {evNodeCustomizeBegin, ::OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, ::OnNodeCustomizeEnd},
    {evRenumberingSetNewAddressVyr, ::IgnoreEvent},
    {evRenumberingDone, OnRenumberingDone},
};

}  // namespace
}  // namespace garvo

// The static local is built on the first call, so ControllerVariables() runs then and not during
// library start-up. Later calls return the same object. AddressField is null because the Garvo row
// has no call address.
const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = garvo::kClassId,
      .SubnetField = garvo::kFieldSubnet,
      .NodeField = garvo::kFieldNode,
      .AddressField = nullptr,
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = ::ChangePhysicalId,
      .Handlers = garvo::kHandlers,
      .Variables = garvo::ControllerVariables(),
  };
  return parameters;
}

// ClassId is the same constant that PluginParameters gives as ModelWord. BuildDataSheet and
// ParseDeviceReply are the controller's own routines.
const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = garvo::kClassId,
      .BuildDataSheet = garvo::BuildDataSheet,
      .ValidateDataSheet = AcceptDataSheet,
      .DataSheetButton = nullptr,
      .ParseDeviceReply = garvo::ParseDeviceReply,
      .ExchangeState = &garvo::ExchangeState,
  };
  return hooks;
}
