// Programming, read-back, printout and renumbering of a gateway. The library
// sends nothing itself: the connection code carries the gateway's set-up,
// read from its row. Programming confirms that the row is there and marks
// the node and the plant.
#include <string>

#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllNorvik/NorvikGateway.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/FamilyHelpers.h"

namespace norvik {
namespace {

// Shows "Syncronizing Norvik <identifier>" on the status line when the
// node's row is found; true then.
bool ShowSyncronizingWhenRowFound(TTreeNode* node) {
  if (!TDeviceRow(node).Found()) return false;
  MainInterface()->UserInterfaceCommand(
      uicSetStatusText, FormatTranslated("Syncronizing Norvik %s", NodeData(node)->PhysicalId));
  return true;
}

const TReportLine kDetail[] = {
    {kMacCaption},          {kExternalIpCaption}, {kExternalNetMaskCaption}, {kExternalGatewayCaption},
    {kExternalPortCaption}, {kLineCaption},
};

bool SkipsState(const std::string& state, std::initializer_list<const char*> skipped) {
  for (const char* each : skipped)
    if (state == each) return true;
  return false;
}

}  // namespace

// evProgramDevice: offline, without a tree, or in state "X", "V" or "#",
// nothing to do (a success). Otherwise the row must be there: the node is
// programmed and the plant marked modified; without it " FAIL! " and false.
int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  const TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data || !main->IsConnected() || !main->GetRootNode()) return 1;
  if (SkipsState(data->State, {kStateInStep, kStateVirtual, kStateNotInTree})) return 1;
  if (!ShowSyncronizingWhenRowFound(node)) {
    main->UserInterfaceCommand(uicAppendStatusText, TranslateText(" FAIL! "));
    return 0;
  }
  main->SetNodeState(node, nscProgrammed);
  main->UserInterfaceCommand(uicAppendStatusText, TranslateText(" Done "));
  main->UserInterfaceCommand(uicSetPlantModified, "TRUE");
  return 1;
}

// evReadDevice: nothing is read from a gateway here (the connection code
// reads it); the status line shows it when its row is there, " FAIL! "
// when not. Answers whether the row was there.
int OnReadDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  const TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data || !main->IsConnected()) return 0;
  if (SkipsState(data->State, {kStateVirtual, kStateNotInTree})) return 0;
  if (ShowSyncronizingWhenRowFound(node)) return 1;
  main->UserInterfaceCommand(uicAppendStatusText, TranslateText(" FAIL! "));
  return 0;
}

// evNodePrintDetail and evNodePrint: description and identifier; the
// detailed form adds the hardware address, the external interface and the
// audio/video line. Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  FillPrintBand(node, code, record, false, kDetail);
  return 0;
}

// evRenumberingDone: any renumbering marks the gateway modified; it owns no
// call address. Answers 0.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* done = static_cast<const TRenumberingDoneRecord*>(record);
  if (node && done && done->Map && !done->Map->empty() && MainInterface())
    MainInterface()->SetNodeState(node, nscModified);
  return 0;
}

}  // namespace norvik
