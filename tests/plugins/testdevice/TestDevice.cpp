// DllTestDevice: a small plug-in library for the host's tests, built on the
// plug-in frame like every real library. Its one device type, class
// "TestDev", keeps a row in the data table TestDevice (ImpCodice,
// DspNeuronId, CfgSubnet, CfgNode, CfgAddr, CfgValue, CfgName, CfgSoftware)
// that the host test harness creates. A TestDev may be dropped at the top
// level or under another TestDev; dropping one makes its node through the
// host's AddNode, with its record and its row.
#include <string>

#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/PluginFrame.h"
#include "tests/support/testplugin/TestPlugin.h"

namespace {

constexpr char kClassId[] = "TestDev";
constexpr char kDataTable[] = "TestDevice";

int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  return AcceptAtTopOrUnder(static_cast<TAcceptDropRecord*>(record), kClassId);
}

int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  AddDroppedDevice(static_cast<TDragDropRecord*>(record), kDataTable, "0", kClassId);
  return 0;
}

// Reading the device back: answers 0x100 when the row's CfgValue is "fail"
// (a truth value whose low byte is 0: not read), else 1.
int OnReadDevice(TTreeNode* self, TTreeNode*, std::uint8_t, void*) {
  return MainInterface()->GetRecord(self, "CfgValue") == "fail" ? 0x100 : 1;
}

std::string AnswerOwnAddresses(const TVariableCall& call) {
  return call.Data ? std::to_string(call.Data->Address) + ":" + std::to_string(call.Data->AddressLoaded) : "";
}

constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeRemove, DeleteNodeWithSubtree},
    {evReadDevice, OnReadDevice},
};

constexpr auto kVariables = JoinRows(
    kLonDeviceIdentityRows,
    std::to_array<TVariableRow>({
        {.Name = kMetaIsSequenced, .Get = AnswerText, .Text = kMetaTrue},
        {.Name = kMetaIsMultipable, .Get = AnswerText, .Text = kMetaTrue},
        {.Name = kMetaMultipleCopiesPrompt, .Get = AnswerTranslated, .Text = "How many test devices ?"},
    }),
    kPlainInsertRows, std::to_array<TVariableRow>({{.Name = kMetaOwnAddresses, .Get = AnswerOwnAddresses}}),
    kTestTableRows,
    std::to_array<TVariableRow>({
        {.Match = TNameMatch::Caption,
         .Name = "Test name",
         .Get = FieldValueDefault,
         .Set = WriteField,
         .Field = "CfgName",
         .Text = "unnamed"},
        {.Name = "CfgValue", .Get = FieldValue, .Field = "CfgValue"},
    }));

}  // namespace

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters = TestTableParameters(kClassId, kHandlers, kVariables);
  return parameters;
}
