// The shared parts of the test plug-in libraries.
#include "tests/support/testplugin/TestPlugin.h"

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"

// A null node gives an empty string, so callers can compare the result without checking the node
// first.
std::string ClassOf(TTreeNode* node) {
  return node ? MainInterface()->GetData(node, kMetaClassId) : std::string();
}

// Builds the node first and then its row in `dataTable`. Returns null when the drop names no class
// or the host adds no node; a table that does not open only leaves out the row, and the node is
// still returned.
TTreeNode* AddDroppedDevice(const TDragDropRecord* drop, const char* dataTable, const char* firstValue,
                            const char* defaultText) {
  if (!drop || !drop->Class) return nullptr;
  TMainInterface* main = MainInterface();
  TTreeNode* node = main->AddNode(drop->Parent);
  if (!node) return nullptr;
  auto* data = new TTreeNodeDeviceData;
  data->ProgramId = *drop->Class;
  // A drop without an identifier gets a new virtual one; the row below takes it from the same
  // field, so node and row agree.
  data->PhysicalId = drop->PhysicalId ? *drop->PhysicalId : main->NewVirtualId(0);
  data->State = kStateNew;
  node->SetData(data);
  // The drop's own description wins, then `defaultText`, then the class identifier.
  node->SetText(drop->Description ? *drop->Description
                : defaultText     ? std::string(defaultText)
                                  : *drop->Class);
  node->SetImageIndex(main->GetImageIndex(*drop->Class));
  // Reads back the index just set, so it has to follow SetImageIndex.
  node->SetSelectedIndex(node->ImageIndex());

  TTable* table = nullptr;
  if (main->OpenTable(0, dataTable, table)) {
    table->Append();
    table->FieldByName("ImpCodice").SetAsInteger(main->GetPlantCode());
    table->FieldByName("DspNeuronId").SetAsString(data->PhysicalId);
    if (firstValue) table->FieldByName("CfgValue").SetAsString(firstValue);
    table->Post();
    main->CloseTable(table);
  }
  main->SetNodeState(node, nscCreated);
  return node;
}

// Answers 1 for a drop with no parent, or with a parent whose class is exactly `classId`; any
// other parent gives 0.
int AcceptAtTopOrUnder(const TAcceptDropRecord* drop, const char* classId) {
  if (!drop || !drop->Parent) return 1;
  return ClassOf(drop->Parent) == classId ? 1 : 0;
}

int DeleteNodeWithSubtree(TTreeNode* self, TTreeNode*, std::uint8_t, void*) {
  return self && MainInterface()->DeleteNode(self) ? 1 : 0;
}

// Changes the identifier in both places AddDroppedDevice put it, the table record and the node's
// data, then marks the node. A node without device data is left untouched and gives false.
bool RenameTestDevice(TTreeNode* node, const std::string& newId) {
  TTreeNodeDeviceData* data = NodeData(node);
  if (!data) return false;
  TMainInterface* main = MainInterface();
  main->SetRecord(node, "DspNeuronId", newId);
  data->PhysicalId = newId;
  main->SetNodeState(node, nscIdChanged);
  return true;
}

// The spans view the caller's arrays without copying them, so those arrays must outlive every use
// made of them through the result.
TPluginParameters TestTableParameters(const char* modelWord, std::span<const TEventBinding> handlers,
                                      std::span<const TVariableRow> variables) {
  return TPluginParameters{
      .ModelWord = modelWord,
      .SubnetField = "CfgSubnet",
      .NodeField = "CfgNode",
      .AddressField = "CfgAddr",
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = RenameTestDevice,
      .Handlers = handlers,
      .Variables = variables,
  };
}
