// DllDronik, the plug-in of the Dronik porter switchboard: the parts its
// units share and the library's event table and parameters for the plug-in
// frame.
#include "plugins/DllDronik/DronikSwitchboard.h"

#include <climits>

#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllDronik/bus/DronikBus.h"
#include "plugins/frame/AddressHandlers.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

namespace dronik {

// A null node or a host that is not there gives the same null as a switchboard outside any block
// controller, so BuildDataSheet and OnDataSheetButton need only one test to choose between the two
// cases.
TTreeNode* BlockControllerOf(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  return main && node ? main->FindAncestorByClass(node, kBlockControllerClass) : nullptr;
}

std::string PhysicalIdOf(TTreeNode* node) {
  const TTreeNodeDeviceData* data = NodeData(node);
  return data ? data->PhysicalId : std::string();
}

// A result of 0 is ambiguous, so it counts as a number only when the text is exactly "0" or "+0".
// "12" gives 12 and an empty text gives the fallback; AddLineUseRows passes -1 and skips whatever
// is not above 0.
int IntegerOr(const std::string& text, int fallback) {
  const int value = DecimalOrZero(text);
  return value != 0 || text == "0" || text == "+0" ? value : fallback;
}

// Counting starts at the root with no depth limit, and 0 is the answer without a host.
// BuildDataSheet leaves the video activation mode editable up to a count of 1; OnRenumberingDone
// sets it to False above 1.
int SwitchboardCount() {
  TMainInterface* main = MainInterface();
  return main ? main->CountNodesInLevelRange(main->GetRootNode(), kClassId, 0, INT_MAX) : 0;
}

namespace {

// Entries with a leading :: are handlers from outside this namespace. Both print events share
// OnNodePrint, which tells them apart by the event code. OnDataSheetButton has no entry here
// because it is reached through CommonHandlerHooks.
constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeAdded, OnNodeAdded},
    {evNodeRemoved, OnNodeRemoved},
    {evNodeCustomized, OnNodeCustomized},
    {evNodeClick, ::OnNodeClick},
    {evNodePrintDetail, OnNodePrint},
    {evNodePrint, OnNodePrint},
    {evSetFactoryDefault, OnSetFactoryDefault},
    {evLonUpdateArrived, ::OnLonUpdateArrived},
    {evNodeRemove, OnNodeRemove},
    {evProgramDevice, OnProgramDevice},
    {evReadDevice, OnReadDevice},
    {evDisplayCustomizable, ::OnDisplayCustomizable},
    {evNodeCustomizeBegin, ::OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, ::OnNodeCustomizeEnd},
    {evRenumberingSetNewAddressVyr, ::OnRenumberingSetNewAddress},
    {evRenumberingDone, OnRenumberingDone},
};

}  // namespace
}  // namespace dronik

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = dronik::kClassId,
      .SubnetField = dronik::kFieldSubnet,
      .NodeField = dronik::kFieldNode,
      .AddressField = dronik::kFieldAddress,
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = dronik::ChangePhysicalId,
      .Handlers = dronik::kHandlers,
      .Variables = dronik::SwitchboardVariables(),
  };
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = dronik::kClassId,
      .BuildDataSheet = dronik::BuildDataSheet,
      .ValidateDataSheet = AcceptDataSheet,
      .DataSheetButton = dronik::OnDataSheetButton,
      .ParseDeviceReply = dronik::ParseDeviceReply,
      .ExchangeState = &dronik::ExchangeState,
  };
  return hooks;
}
