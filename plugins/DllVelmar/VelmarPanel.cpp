// DllVelmar, the plug-in of the Velmar door panel: the parts its units share
// (the panel's row, statements with bound values, the tradesman settings),
// and the library's event table and parameters for the plug-in frame.
#include "plugins/DllVelmar/VelmarPanel.h"

#include <cctype>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllVelmar/bus/VelmarBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

namespace velmar {

// Each name in the list must match a placeholder of the statement, written without its colon.
// Every call has its own query, and callers such as ChangePhysicalId ignore the answer, so their
// later statements still run after one has failed. Without a host the answer is false and no
// message is shown.
bool RunStatement(const std::string& sql, const std::vector<TBoundValue>& values) {
  TMainInterface* main = MainInterface();
  if (!main) return false;
  TQuery query;
  try {
    query.SetDatabaseName(main->GetDatabaseName());
    query.SetSessionName(main->GetSessionName());
    query.SetSQL(sql);
    for (const auto& [name, value] : values) {
      // Nulls and empty texts are both cleared, so the empty third and fourth lines of a default
      // message page go in as null, while a number 0 is still bound as a value.
      TParam& param = query.ParamByName(name);
      if (value.IsNull() || (value.IsText() && value.Text().empty()))
        param.Clear();
      else
        param.SetValue(value);
    }
    query.ExecSQL();
    return true;
  } catch (const EDatabaseError& error) {
    DebugOutput((std::string(kClassId) + ": " + error.what()).c_str());
    // The user sees the statement with its placeholders, not the bound values; the database's own
    // reason goes only to the debug output.
    ShowPlainMessage(TranslateText("Cannot open the table") + sql);
    return false;
  }
}

TTreeNode* BlockControllerOf(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  // OnRenumberingDone takes null as "no controller": it then sets the four mode flags and writes
  // the users range as 0 to 0.
  return main && node ? main->FindAncestorByClass(node, kBlockControllerClass) : nullptr;
}

std::string PhysicalIdOf(TTreeNode* node) {
  const TTreeNodeDeviceData* data = NodeData(node);
  return data ? data->PhysicalId : std::string();
}

bool IsQUM7TSoftware(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  return main && main->GetRecord(node, kFieldSoftware).find("QUM7T") != std::string::npos;
}

// "0830" gives 08:30 and "2575" is limited to 23:59. The hours are the first two characters, so
// "830" reads as 83 hours and 0 minutes and becomes 23:00. A separator, as in "08:30", gives
// 00:00.
TDateTime ReadServiceTime(const std::string& key) {
  TMainInterface* main = MainInterface();
  const std::string text = main ? main->ReadIniStringDefault(key, "") : std::string();
  int hours = 0;
  int minutes = 0;
  bool digits = !text.empty();
  for (const char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits) {
    hours = DecimalOrZero(text.substr(0, 2));
    // The length test is needed because substr throws when its start lies past the end, as it
    // would for "8".
    minutes = text.size() > 2 ? DecimalOrZero(text.substr(2, 2)) : 0;
    if (hours > 23) hours = 23;
    if (minutes > 59) minutes = 59;
  }
  // 30 December 1899 is day zero of TDateTime, so the value holds a time of day alone: 06:00 is
  // 0.25.
  return EncodeDateTime(1899, 12, 30, hours, minutes, 0);
}

namespace {

constexpr TEventBinding kHandlers[] = {
    {evSetFactoryDefault, OnSetFactoryDefault},
    {evLonUpdateArrived, ::OnLonUpdateArrived},
    {evProgramDevice, OnProgramDevice},
    {evReadDevice, OnReadDevice},
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeAdded, OnNodeAdded},
    {evNodeRemoved, OnNodeRemoved},
    {evNodeCustomized, OnNodeCustomized},
    {evNodeClick, OnNodeClick},
    {evNodePrintDetail, OnNodePrint},
    {evNodePrint, OnNodePrint},
    {evNodeRemove, OnNodeRemove},
    {evDisplayCustomizable, OnDisplayCustomizable},
    {evNodeCustomizeBegin, OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, OnNodeCustomizeEnd},
    {evRenumberingSetNewAddressVyr, OnRenumberingSetNewAddress},
    {evRenumberingDone, OnRenumberingDone},
};

}  // namespace
}  // namespace velmar

const TPluginParameters& PluginParameters() {
  // Built on the first call and kept, so the returned reference stays valid and PanelVariables
  // runs once.
  static const TPluginParameters parameters{
      .ModelWord = velmar::kClassId,
      .SubnetField = velmar::kFieldSubnet,
      .NodeField = velmar::kFieldNode,
      .AddressField = velmar::kFieldAddress,
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = velmar::ChangePhysicalId,
      .Handlers = velmar::kHandlers,
      .Variables = velmar::PanelVariables(),
  };
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = velmar::kClassId,
      .BuildDataSheet = velmar::BuildDataSheet,
      .ValidateDataSheet = velmar::ValidateDataSheet,
      .DataSheetButton = velmar::OnDataSheetButton,
      .ParseDeviceReply = velmar::ParseDeviceReply,
      .ExchangeState = &velmar::PanelExchangeState,
  };
  return hooks;
}
