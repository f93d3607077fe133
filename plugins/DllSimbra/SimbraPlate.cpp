// DllSimbra, the plug-in of the Simbra Zq plate: the plate's rank and master,
// the library's event table, its parameters for the plug-in frame and its
// hooks for the common handlers.
#include "plugins/DllSimbra/SimbraPlate.h"

#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

namespace simbra {
namespace {

// A node without device data counts as no plate, so the sibling scans below pass over it instead
// of stopping.
bool IsPlate(TTreeNode* node) {
  const TTreeNodeDeviceData* data = NodeData(node);
  return data && data->ProgramId == kClassId;
}

}  // namespace

// Walks the siblings in tree order, so moving a plate changes its rank and with it the address a
// slave derives: with the master at 8, rank 3 gives 8 + 3 - 1 = 10.
int RankOf(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  TTreeNode* parent = main && node ? main->GetParent(node) : nullptr;
  if (!parent) return 0;
  int rank = 0;
  for (TTreeNode* child = main->GetFirstChild(parent); child; child = main->GetNextSibling(child)) {
    if (IsPlate(child)) ++rank;
    // Tested after the increment so that a plate counts itself: the first one gets 1, not 0.
    if (child == node) return rank;
  }
  return 0;
}

// Uses the same sibling order and class test as RankOf, so the plate returned is the one of rank
// 1; a master gets itself. Null without a parent or a plate under it.
TTreeNode* MasterOf(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  TTreeNode* parent = main && node ? main->GetParent(node) : nullptr;
  for (TTreeNode* child = parent ? main->GetFirstChild(parent) : nullptr; child;
       child = main->GetNextSibling(child)) {
    if (IsPlate(child)) return child;
  }
  return nullptr;
}

namespace {

// The "::" entries are handlers from outside this namespace; the others are the plate's own. Both
// print events share OnNodePrint, which passes the event code on.
constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeClick, ::OnNodeClick},
    {evNodePrintDetail, OnNodePrint},
    {evNodePrint, OnNodePrint},
    {evSetFactoryDefault, OnSetFactoryDefault},
    {evLonUpdateArrived, ::IgnoreEvent},
    {evNodeRemove, ::OnNodeRemove},
    {evProgramDevice, OnProgramDevice},
    {evReadDevice, ::RefuseReadDevice},
    {evDisplayCustomizable, ::OnDisplayCustomizable},
    {evNodeCustomizeBegin, ::OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, ::OnNodeCustomizeEnd},
    {evRenumberingSetNewAddressVyr, OnRenumberingSetNewAddress},
    {evRenumberingDone, OnRenumberingDone},
};

}  // namespace
}  // namespace simbra

// Built on the first call and kept, so the reference stays valid. The subnet and node fields are
// null because the plate's row has no such columns.
const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = simbra::kClassId,
      .SubnetField = nullptr,
      .NodeField = nullptr,
      .AddressField = simbra::kFieldAddress,
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = ::ChangePhysicalId,
      .Handlers = simbra::kHandlers,
      .Variables = simbra::PlateVariables(),
  };
  return parameters;
}

// The device is never read back, so there is no reply parser or state exchange.
const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = simbra::kClassId,
      .BuildDataSheet = simbra::BuildDataSheet,
      .ValidateDataSheet = AcceptDataSheet,
      .DataSheetButton = nullptr,
      .ParseDeviceReply = nullptr,
      .ExchangeState = nullptr,
  };
  return hooks;
}
