// DllFarsel, the plug-in of the Farsel three-relay module: the parts its
// units share, and the library's event table and parameters for the plug-in
// frame.
#include "plugins/DllFarsel/FarselModule.h"

#include "plugin-interface/Events.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllFarsel/bus/FarselBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"

namespace farsel {

// Ties the relay module to the plug-in frame through a constant event table, a parameters object
// and a hooks object. Both objects are built on the first call and returned by reference, so the
// frame sees the same ones for the rest of the run. The parameters carry the event table and the
// variable rows; the hooks carry the data sheet routines and the reply parser.
std::string OwnData(TTreeNode* node, const std::string& name) {
  TPluginFrame* self = PluginInterface();
  return self ? self->GetData(node, name) : std::string();
}

std::string PhysicalIdOf(TTreeNode* node) {
  const TTreeNodeDeviceData* data = NodeData(node);
  return data ? data->PhysicalId : std::string();
}

namespace {

// Both print events share one handler, which tells them apart by the event code. Entries written
// with a leading :: name global functions, not ones of this namespace.
constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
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
}  // namespace farsel

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = farsel::kClassId,
      .SubnetField = farsel::kFieldSubnet,
      .NodeField = farsel::kFieldNode,
      .AddressField = farsel::kFieldAddress,
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = ::ChangePhysicalId,
      .Handlers = farsel::kHandlers,
      .Variables = farsel::ModuleVariables(),
  };
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  // ExchangeState goes in by address, so the frame works on the same variable that
  // ParseDeviceReply advances, for example from 5 to 6 when the description arrives.
  static const TCommonHandlerHooks hooks{
      .ClassId = farsel::kClassId,
      .BuildDataSheet = farsel::BuildDataSheet,
      .ValidateDataSheet = farsel::ValidateDataSheet,
      .DataSheetButton = farsel::OnDataSheetButton,
      .ParseDeviceReply = farsel::ParseDeviceReply,
      .ExchangeState = &farsel::ExchangeState,
  };
  return hooks;
}
