// DllTolma, the plug-in of the Tolma line router (Tolma.S) and panel router
// (Tolma.M): the library's event table, its parameters for the plug-in frame
// and its hooks for the common handlers.
#include "plugins/DllTolma/TolmaRouter.h"

#include "platform/DebugOutput.h"
#include "platform/data/Database.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTolma/bus/TolmaBus.h"
#include "plugins/frame/BoundStatements.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PlantDatabase.h"
#include "plugins/frame/PluginFrame.h"

namespace tolma {

namespace {

// Ties each event to its handler. Names with a leading :: are the frame's common handlers, which
// reach this library's own code through CommonHandlerHooks; the others are the router's. Both
// print events share OnNodePrint, which tells them apart by the event code.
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

// Renames the router with its blocks, in one transaction, so that a line
// router keeps its blocks under its new identifier.
bool ChangeRouterId(TTreeNode* node, const std::string& newId) {
  TMainInterface* main = MainInterface();
  const TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data || newId.empty()) return false;
  try {
    TTransaction transaction(PlantDatabase(*main));
    // The block rows are moved first, while the node's record still holds the identifier they are
    // stored under, since the old value is bound from it.
    ExecuteBound("UPDATE TolmaBlocks SET DspNeuronId = :new WHERE ImpCodice = :plant AND DspNeuronId = :old",
                 {{"new", newId}, {"plant", main->GetPlantCode()}, {"old", data->PhysicalId}});
    // Leaving here skips the commit, so the block rows do not move to an identifier the router did
    // not get.
    if (!::ChangePhysicalId(node, newId)) return false;
    transaction.Commit();
    return true;
  } catch (const EDatabaseError& error) {
    DebugOutput((std::string(kModelWord) + ": " + error.what()).c_str());
    return false;
  }
}

}  // namespace

// Porters are numbered from 1, while kFieldPorters is indexed from 0. The caption also serves as
// the key under which the printout asks for the porter's value, so sheet and printout must both
// take it from here.
std::string PorterCaption(int n) { return FormatTranslated(kPorterFormat, n); }

// A node without a record answers false, and callers then treat it as a panel router; those that
// need the record must test for it themselves.
bool IsLineRouter(TTreeNode* node) {
  const TTreeNodeDeviceData* data = NodeData(node);
  return data && data->ProgramId == kLineRouterClass;
}

}  // namespace tolma

// Built on the first call and kept for the life of the library, so the returned reference stays
// valid. ChangePhysicalId is set to ChangeRouterId, so that a rename through these parameters
// takes the block rows along. AddressField is null: no address column is named for the router.
const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = tolma::kModelWord,
      .SubnetField = tolma::kFieldSubnet,
      .NodeField = tolma::kFieldNode,
      .AddressField = nullptr,
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = tolma::ChangeRouterId,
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
