// DllTrevna: the virtual grouping devices. They have no bus presence and no
// data table; a node of theirs is only a place in the plant tree, with a
// virtual identifier and an editable description.
#include <string>

#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTrevna/GroupingPlacement.h"
#include "plugins/frame/CommonHandlers.h"

namespace {

constexpr char kBlockClass[] = "BLOCKZq";
constexpr std::uint8_t kDebugLoginMode = lmDebug;
constexpr int kDescriptionLength = 16;
constexpr std::uint8_t kEditableAccess = 0;

int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TAcceptDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class) return 0;
  return MayPlaceGroupingDevice(*main, *drop->Class, drop->Parent) ? 1 : 0;
}

// Makes the grouping node: a virtual identifier (one carried by the drop is
// not used), state "V" at once, the drop's description as text and, for a
// block of Zq plates, its ordinal among the blocks of its tree level.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class) return 0;
  // No identifier is answered once the plant's virtual ones are used up (the
  // host has said so): no node is made without one.
  const std::string physicalId = main->NewVirtualId(0);
  if (physicalId.empty()) return 0;
  TTreeNode* node = main->AddNode(drop->Parent);
  if (!node) return 0;
  node->SetImageIndex(main->GetImageIndex(*drop->Class));
  node->SetSelectedIndex(node->ImageIndex());
  auto* data = new TTreeNodeDeviceData;
  data->ProgramId = *drop->Class;
  data->PhysicalId = physicalId;
  data->State = kStateVirtual;
  node->SetData(data);
  std::string text = drop->Description ? *drop->Description : std::string();
  if (*drop->Class == kBlockClass) text += " " + std::to_string(main->GetNodeOrdinal(node, 0, nullptr));
  node->SetText(text);
  return 0;
}

bool BuildDataSheet(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  TPluginFrame* frame = PluginInterface();
  TDeviceData* sheet = main ? main->GetDeviceData(node) : nullptr;
  if (!sheet || !frame) return false;
  sheet->ClearVariables();
  sheet->AddVariable(TranslateText("Description"), "CH", kDescriptionLength, kEditableAccess,
                     frame->GetData(node, kMetaDescription), kMetaDescription);
  if (main->GetLoginMode() == kDebugLoginMode) {
    AddDiagnosticRows(*sheet, node);
  }
  return true;
}

// "TRUE" while a block of Zq plates is being inserted from the type list, so
// that one drop may make several blocks.
std::string AnswerIsMultipable(const TVariableCall&) {
  TMainInterface* main = MainInterface();
  const TDragAndDropState* state = main ? main->GetDragAndDropState() : nullptr;
  return state && state->Kind == ddkInsert && state->ProgramId == kBlockClass ? kMetaTrue : "";
}

constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeClick, OnNodeClick},
    {evNodePrintDetail, OnNodePrintNothing},
    {evNodePrint, OnNodePrintNothing},
    {evSetFactoryDefault, IgnoreEvent},
    {evLonUpdateArrived, IgnoreEvent},
    {evNodeRemove, OnRowlessNodeRemove},
    {evProgramDevice, AcceptEvent},
    {evReadDevice, RefuseReadDevice},
    {evDisplayCustomizable, OnDisplayCustomizable},
    {evNodeCustomizeBegin, OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, OnNodeCustomizeEnd},
    {evRenumberingSetNewAddressVyr, IgnoreEvent},
    {evRenumberingDone, IgnoreEvent},
};

constexpr TVariableRow kVariables[] = {
    {.Name = kMetaPhysicalId, .Get = AnswerPhysicalId},
    {.Name = kMetaIsPhysical, .Get = AnswerText},
    {.Name = kMetaState, .Get = AnswerState},
    {.Name = kMetaClassId, .Get = AnswerClassId},
    {.Name = kMetaDescription, .Get = AnswerDescription},
    {.Name = kMetaNetworkType, .Get = AnswerText},
    {.Name = kMetaIsSequenced, .Get = AnswerText},
    {.Name = kMetaIsMultipable, .Get = AnswerIsMultipable},
    {.Name = kMetaMultipleCopiesPrompt, .Get = AnswerText},
    {.Name = kMetaAskSubnode, .Get = AnswerText},
    {.Name = kMetaSubnodePrompt, .Get = AnswerText},
    {.Name = kMetaInsertWizard, .Get = AnswerText},
    {.Name = kMetaRequiredAddresses, .Get = AnswerText, .Text = "0"},
    {.Name = kMetaOwnAddresses, .Get = AnswerText},
    {.Name = kMetaAddressVyr, .Get = AnswerText},
    {.Name = kMetaSubnet, .Get = AnswerText},
    {.Name = kMetaNode, .Get = AnswerText},
    {.Name = kMetaAVLines, .Get = AnswerText},
};

}  // namespace

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = "VIRTUAL",
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = RefusePhysicalIdChange,
      .Handlers = kHandlers,
      .Variables = kVariables,
  };
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = "",
      .BuildDataSheet = BuildDataSheet,
      .ValidateDataSheet = AcceptDataSheet,
      .DataSheetButton = IgnoreEvent,
  };
  return hooks;
}
