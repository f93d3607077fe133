// DllTestDevice: a small plug-in library for the host's tests, built on the
// plug-in frame like every real library. Its one device type, class
// "TestDev", keeps a row in the data table TestDevice (ImpCodice,
// DspNeuronId, CfgSubnet, CfgNode, CfgAddr, CfgValue, CfgName, CfgSoftware)
// that the host test harness creates. A TestDev may be dropped at the top
// level or under another TestDev; dropping one makes its node through the
// host's AddNode, with its record and its row.
#include <string>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/PluginFrame.h"

namespace {

constexpr char kClassId[] = "TestDev";
constexpr char kDataTable[] = "TestDevice";

int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  auto* drop = static_cast<TAcceptDropRecord*>(record);
  if (!drop || !drop->Parent) return 1;
  return MainInterface()->GetData(drop->Parent, kMetaClassId) == kClassId ? 1 : 0;
}

int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  auto* drop = static_cast<TDragDropRecord*>(record);
  if (!drop || !drop->Class) return 1;
  TMainInterface* main = MainInterface();
  TTreeNode* node = main->AddNode(drop->Parent);
  auto* data = new TTreeNodeDeviceData;
  data->ProgramId = *drop->Class;
  data->PhysicalId = drop->PhysicalId ? *drop->PhysicalId : main->NewVirtualId(0);
  data->State = kStateNew;
  node->SetData(data);
  node->SetText(drop->Description ? *drop->Description : std::string(kClassId));
  node->SetImageIndex(main->GetImageIndex(*drop->Class));
  node->SetSelectedIndex(node->ImageIndex());

  TTable* table = nullptr;
  if (main->OpenTable(0, kDataTable, table)) {
    table->Append();
    table->FieldByName("ImpCodice").SetAsInteger(main->GetPlantCode());
    table->FieldByName("DspNeuronId").SetAsString(data->PhysicalId);
    table->FieldByName("CfgValue").SetAsString("0");
    table->Post();
    main->CloseTable(table);
  }
  main->SetNodeState(node, nscCreated);
  return 0;
}

// Deletes the node with its subtree; answers 1.
int OnNodeRemove(TTreeNode* self, TTreeNode*, std::uint8_t, void*) {
  return self && MainInterface()->DeleteNode(self) ? 1 : 0;
}

// Reading the device back: answers 0x100 when the row's CfgValue is "fail"
// (a truth value whose low byte is 0: not read), else 1.
int OnReadDevice(TTreeNode* self, TTreeNode*, std::uint8_t, void*) {
  return MainInterface()->GetRecord(self, "CfgValue") == "fail" ? 0x100 : 1;
}

bool ChangePhysicalId(TTreeNode* node, const std::string& newId) {
  TTreeNodeDeviceData* data = NodeData(node);
  if (!data) return false;
  TMainInterface* main = MainInterface();
  main->SetRecord(node, "DspNeuronId", newId);
  data->PhysicalId = newId;
  main->SetNodeState(node, nscIdChanged);
  return true;
}

std::string AnswerOwnAddresses(const TVariableCall& call) {
  return call.Data ? std::to_string(call.Data->Address) + ":" + std::to_string(call.Data->AddressLoaded) : "";
}

constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeRemove, OnNodeRemove},
    {evReadDevice, OnReadDevice},
};

constexpr TVariableRow kVariables[] = {
    {.Name = kMetaPhysicalId, .Get = AnswerPhysicalId},
    {.Name = kMetaIsPhysical, .Get = AnswerText, .Text = kMetaTrue},
    {.Name = kMetaState, .Get = AnswerState},
    {.Name = kMetaClassId, .Get = AnswerClassId},
    {.Name = kMetaDescription, .Get = AnswerDescription},
    {.Name = kMetaNetworkType, .Get = AnswerText, .Text = kNetworkTypeLon},
    {.Name = kMetaIsSequenced, .Get = AnswerText, .Text = kMetaTrue},
    {.Name = kMetaIsMultipable, .Get = AnswerText, .Text = kMetaTrue},
    {.Name = kMetaMultipleCopiesPrompt, .Get = AnswerTranslated, .Text = "How many test devices ?"},
    {.Name = kMetaAskSubnode, .Get = AnswerText, .Text = ""},
    {.Name = kMetaSubnodePrompt, .Get = AnswerText, .Text = ""},
    {.Name = kMetaInsertWizard, .Get = AnswerText, .Text = ""},
    {.Name = kMetaRequiredAddresses, .Get = AnswerText, .Text = "1"},
    {.Name = kMetaOwnAddresses, .Get = AnswerOwnAddresses},
    {.Name = kMetaAddressVyr, .Get = AnswerAddress},
    {.Name = kMetaSubnet, .Get = AnswerSubnet},
    {.Name = kMetaNode, .Get = AnswerNode},
    {.Name = kMetaSW, .Get = FieldValue, .Set = WriteField, .Field = "CfgSoftware"},
    {.Match = TNameMatch::Caption,
     .Name = "Test value",
     .Get = FieldValue,
     .Set = WriteField,
     .Field = "CfgValue"},
    {.Match = TNameMatch::Caption,
     .Name = "Test name",
     .Get = FieldValueDefault,
     .Set = WriteField,
     .Field = "CfgName",
     .Text = "unnamed"},
    {.Name = "CfgValue", .Get = FieldValue, .Field = "CfgValue"},
};

}  // namespace

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = kClassId,
      .SubnetField = "CfgSubnet",
      .NodeField = "CfgNode",
      .AddressField = "CfgAddr",
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = ChangePhysicalId,
      .Handlers = kHandlers,
      .Variables = kVariables,
  };
  return parameters;
}
