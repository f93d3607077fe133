// DllPlosk: the plant node PLANT, the root of every plant tree. It has no bus
// presence; its record is the current plant's row of Impianti, whose LON
// identity the connection reads.
#include "plugins/DllPlosk/PlantNode.h"

#include <string>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/CommonHandlers.h"

namespace {

constexpr std::size_t kNodeTextLength = 16;

// A plant node may only be the first node of an empty tree.
int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  return main && main->GetRootNode() == nullptr ? 1 : 0;
}

// Makes the plant node with a new virtual identifier (one carried by the drop
// is not used) and takes its text from the plant's name. Nothing is written
// into the plant's row.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class) return 0;
  TTable table;
  try {
    // No identifier is answered once the plant's virtual ones are used up
    // (the host has said so): no node is made without one.
    const std::string physicalId = main->NewVirtualId(0);
    if (physicalId.empty()) return 0;
    TTreeNode* node = main->AddNode(drop->Parent);
    if (!node) return 0;
    node->SetImageIndex(main->GetImageIndex(*drop->Class));
    node->SetSelectedIndex(node->ImageIndex());
    auto* data = new TTreeNodeDeviceData;
    data->ProgramId = *drop->Class;
    node->SetData(data);
    // Set before the table is opened, so that a node whose table cannot be
    // opened still has an identifier and a text.
    data->PhysicalId = physicalId;
    data->State = kStateNew;
    node->SetText(drop->Description ? *drop->Description : std::string());
    if (!main->OpenRecordTable(node, &table)) return 0;
    if (main->LocateRecord(node, &table)) {
      main->SetNodeState(node, nscCreated);
      node->SetText(table.FieldByName("ImpDescrizione").AsString().substr(0, kNodeTextLength));
    } else {
      ShowPlainMessage(TranslateText("Cannot find plant code: ") + data->PhysicalId);
    }
  } catch (...) {
    // The node stays as far as it was made; the drop answers 0 in any case.
  }
  table.Close();
  return 0;
}

// Writes the factory LON identity into the plant's row. Reached without a
// node (a reset by service pin names no node), it does nothing.
int OnSetFactoryDefault(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data) return 0;
  TTable* table = nullptr;
  if (!main->AccessRecord(node, table) || !table) {
    main->CloseTable(table);
    ShowPlainMessage(TranslateText("Cannot find plant code: ") + data->PhysicalId);
    return 0;
  }
  try {
    table->Edit();
    table->FieldByName("ImpDomainLen").SetAsInteger(1);
    table->FieldByName("ImpDomain").SetAsString("11");
    table->FieldByName("ImpGroup").SetAsInteger(1);
    table->FieldByName("ImpSubnet").SetAsInteger(255);
    table->FieldByName("ImpNode").SetAsInteger(127);
    main->SetNodeState(node, nscModified);
    table->FieldByName("ImpStato").SetAsString(data->State);
    table->Post();
  } catch (...) {
    if (table->State() != dsBrowse) table->Cancel();
    main->CloseTable(table);
    throw;
  }
  main->CloseTable(table);
  return 0;
}

constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeClick, OnNodeClick},
    {evNodePrintDetail, OnNodePrintNothing},
    {evNodePrint, OnNodePrintNothing},
    {evSetFactoryDefault, OnSetFactoryDefault},
    {evNodeRemove, OnRowlessNodeRemove},
    {evProgramDevice, AcceptEvent},
    {evReadDevice, RefuseReadDevice},
    {evDisplayCustomizable, OnDisplayCustomizable},
    {evNodeCustomizeBegin, OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, OnNodeCustomizeEnd},
};

}  // namespace

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = kPlantClass,
      .SubnetField = "ImpSubnet",
      .NodeField = "ImpNode",
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = RefusePhysicalIdChange,
      .Handlers = kHandlers,
      .Variables = PlantVariables(),
  };
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = kPlantClass,
      .BuildDataSheet = BuildPlantDataSheet,
      .ValidateDataSheet = AcceptDataSheet,
      .DataSheetButton = IgnoreEvent,
  };
  return hooks;
}
