// DllTolma, the plug-in of the Tolma line router (Tolma.S) and panel router
// (Tolma.M): the library's event table, its parameters for the plug-in frame
// and its hooks for the common handlers.
#include "plugins/DllTolma/TolmaRouter.h"

#include "plugin-interface/Events.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTolma/bus/TolmaBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

namespace tolma {

namespace {

constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeCustomized, ::IgnoreEvent},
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

std::string PorterCaption(int n) { return FormatTranslated(kPorterFormat, n); }

bool IsLineRouter(TTreeNode* node) {
  const TTreeNodeDeviceData* data = NodeData(node);
  return data && data->ProgramId == kLineRouterClass;
}

}  // namespace tolma

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = tolma::kModelWord,
      .SubnetField = tolma::kFieldSubnet,
      .NodeField = tolma::kFieldNode,
      .AddressField = nullptr,
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = ::ChangePhysicalId,
      .Handlers = tolma::kHandlers,
      .Variables = tolma::RouterVariables(),
  };
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = tolma::kModelWord,
      .BuildDataSheet = tolma::BuildDataSheet,
      .ValidateDataSheet = tolma::ValidateDataSheet,
      .DataSheetButton = tolma::OnDataSheetButton,
      .ParseDeviceReply = tolma::ParseDeviceReply,
      .ExchangeState = &tolma::ExchangeState,
  };
  return hooks;
}
