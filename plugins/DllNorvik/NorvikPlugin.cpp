// DllNorvik, the plug-in of the IP gateway: the library's event table and
// parameters for the plug-in frame, and the hooks of the common handlers.
#include "plugin-interface/Events.h"
#include "plugins/DllNorvik/NorvikGateway.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

namespace norvik {
namespace {

// The gateway keeps the virtual identifier it was made with: a new one is
// taken and nothing is stored.
bool KeepPhysicalId(TTreeNode*, const std::string&) { return true; }

constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeClick, OnNodeClick},
    {evNodePrintDetail, OnNodePrint},
    {evNodePrint, OnNodePrint},
    {evSetFactoryDefault, AcceptEvent},
    {evNodeRemove, OnNodeRemove},
    {evProgramDevice, OnProgramDevice},
    {evReadDevice, OnReadDevice},
    {evDisplayCustomizable, OnDisplayCustomizable},
    {evNodeCustomizeBegin, OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, OnNodeCustomizeEnd},
    {evRenumberingSetNewAddressVyr, IgnoreEvent},
    {evRenumberingDone, OnRenumberingDone},
};

}  // namespace
}  // namespace norvik

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = norvik::kClassId,
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = norvik::KeepPhysicalId,
      .Handlers = norvik::kHandlers,
      .Variables = norvik::GatewayVariables(),
  };
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = norvik::kClassId,
      .BuildDataSheet = norvik::BuildDataSheet,
      .ValidateDataSheet = norvik::ValidateDataSheet,
  };
  return hooks;
}
