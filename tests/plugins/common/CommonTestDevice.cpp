// DllCommonTest: a plug-in library for the tests of the common handlers. Its
// one type, class "CommonDev", keeps a row in the table CommonDevice
// (ImpCodice, DspNeuronId, CfgValue) and routes its events to the common
// handlers. A CommonDev may stand at the top level or under another one. A
// row whose CfgValue is "hidden" makes the data sheet fail; "refuse" makes
// the sheet's check refuse. The variable "$$Exchange" reads and writes the
// exchange state byte, "$$Reply" gives the last device message received and
// "$$Clicked" the number of data-sheet button clicks; "Format ..." names
// answer formatted texts (AnswerFormat).
#include <string>

#include "platform/data/DataSet.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/frame/CommonHandlers.h"
#include "tests/support/testplugin/TestPlugin.h"

namespace {

constexpr char kClassId[] = "CommonDev";
constexpr char kDataTable[] = "CommonDevice";

std::uint8_t g_exchangeState = 0;
std::string g_lastReply;
int g_clicks = 0;

int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  return AcceptAtTopOrUnder(static_cast<TAcceptDropRecord*>(record), kClassId);
}

int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  AddDroppedDevice(static_cast<TDragDropRecord*>(record), kDataTable, "0", kClassId);
  return 0;
}

bool BuildDataSheet(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  const std::string value = main->GetRecord(node, "CfgValue");
  TTable* table = nullptr;
  const bool found = main->AccessRecord(node, table);
  main->CloseTable(table);
  if (!found || value == "hidden") return false;
  TDeviceData* sheet = main->GetDeviceData(node);
  sheet->ClearVariables();
  sheet->AddVariable(TranslateText("Description"), "CH", 16, 0, node->Text(), kMetaDescription);
  sheet->AddVariable(TranslateText("Common value"), "CH", 20, 0, value, "CfgValue");
  return true;
}

bool ValidateDataSheet(TTreeNode* node) {
  TDeviceData* sheet = MainInterface()->GetDeviceData(node);
  return sheet->GetValueText(TranslateText("Common value")) != "refuse";
}

int OnDataSheetButton(TTreeNode*, TTreeNode*, std::uint8_t, void*) {
  ++g_clicks;
  return 0;
}

void ParseDeviceReply(const std::string& message) { g_lastReply = message; }

int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void*) {
  ResetExchangeState();
  return 1;
}

std::string AnswerExchange(const TVariableCall&) { return std::to_string(g_exchangeState); }
bool WriteExchange(const TVariableCall&, const std::string& value) {
  g_exchangeState = static_cast<std::uint8_t>(DecimalOrZero(value));
  return true;
}
std::string AnswerReply(const TVariableCall&) { return g_lastReply; }
std::string AnswerClicks(const TVariableCall&) { return std::to_string(g_clicks); }

// "Format int:<format>" and "Format text:<format>": the format filled with 7
// or with "X" through the checked translation.
constexpr char kFormatInt[] = "Format int:";
constexpr char kFormatText[] = "Format text:";
bool IsFormatName(const std::string& name) { return name.rfind("Format ", 0) == 0; }
std::string AnswerFormat(const TVariableCall& call) {
  const std::string& name = call.Name;
  if (name.rfind(kFormatInt, 0) == 0) return FormatTranslated(name.substr(sizeof kFormatInt - 1).c_str(), 7);
  if (name.rfind(kFormatText, 0) == 0)
    return FormatTranslated(name.substr(sizeof kFormatText - 1).c_str(), std::string("X"));
  return TranslateFormatText(name.substr(7).c_str());
}

constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeClick, OnNodeClick},
    {evSetFactoryDefault, OnSetFactoryDefault},
    {evLonUpdateArrived, OnLonUpdateArrived},
    {evNodeRemove, OnNodeRemove},
    {evProgramDevice, AcceptEvent},
    {evReadDevice, RefuseEvent},
    {evDisplayCustomizable, OnDisplayCustomizable},
    {evNodeCustomizeBegin, OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, OnNodeCustomizeEnd},
    {evRenumberingDone, IgnoreEvent},
};

constexpr TVariableRow kVariables[] = {
    {.Name = kMetaPhysicalId, .Get = AnswerPhysicalId},
    {.Name = kMetaState, .Get = AnswerState},
    {.Name = kMetaClassId, .Get = AnswerClassId},
    {.Name = kMetaDescription, .Get = AnswerDescription},
    {.Name = kMetaOwnAddresses, .Get = AnswerText, .Text = "0:0"},
    {.Name = "$$Exchange", .Get = AnswerExchange, .Set = WriteExchange},
    {.Name = "$$Reply", .Get = AnswerReply},
    {.Name = "$$Clicked", .Get = AnswerClicks},
    {.Match = TNameMatch::Custom, .Get = AnswerFormat, .Matches = IsFormatName},
    {.Match = TNameMatch::Caption,
     .Name = "Common value",
     .Get = FieldValue,
     .Set = WriteField,
     .Field = "CfgValue"},
};

}  // namespace

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = kClassId,
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = ChangePhysicalId,
      .Handlers = kHandlers,
      .Variables = kVariables,
  };
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = kClassId,
      .BuildDataSheet = BuildDataSheet,
      .ValidateDataSheet = ValidateDataSheet,
      .DataSheetButton = OnDataSheetButton,
      .ParseDeviceReply = ParseDeviceReply,
      .ExchangeState = &g_exchangeState,
  };
  return hooks;
}
