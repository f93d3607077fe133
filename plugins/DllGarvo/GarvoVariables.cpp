// The controller's variables: its "$$" answers, the data-sheet captions bound
// to the fields of its Garvo row (compared in the current language), the
// range captions the other libraries read, and the fields it answers by
// their own names. A line written through its caption is announced to every
// node, so that the devices on that line follow.
#include <string>

#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllGarvo/GarvoController.h"
#include "plugins/DllGarvo/bus/GarvoBus.h"
#include "plugins/frame/PluginFrame.h"

namespace garvo {
namespace {

// The four line fields as stored, joined with "," (empty items kept).
std::string AnswerLines(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  std::string joined;
  for (int line = 0; line < 4; ++line) {
    if (line > 0) joined += ",";
    if (call.Node && main) joined += main->GetRecord(call.Node, kFieldLines[line]);
  }
  return joined;
}

std::string AnswerUserRange(const TVariableCall& call) { return ReadUserRange(call.Node, call.Data); }

// Writes a line and tells every node the old and the new number.
bool WriteLine(const TVariableCall& call, const std::string& value) {
  TMainInterface* main = MainInterface();
  if (!main) return false;
  std::string oldValue = main->GetRecord(call.Node, call.Row.Field);
  const bool written = main->SetRecord(call.Node, call.Row.Field, value);
  if (call.Data) {
    std::string caption = call.Name;
    std::string newValue = value;
    TNodeCustomizedRecord change{&call.Data->ProgramId, call.Node, &caption, &newValue, &oldValue};
    main->PostEvent(call.Node, evNodeCustomized, &change);
  }
  return written;
}

constexpr TVariableRow Meta(const char* name, TVariableGetter get, const char* text = nullptr) {
  return {.Name = name, .Get = get, .Text = text};
}

constexpr TVariableRow Bound(const char* caption, const char* field, TVariableSetter set = WriteField) {
  return {.Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Set = set, .Field = field};
}

// A range field, answered by its own name and by its caption.
constexpr TVariableRow ByFieldName(const char* field) {
  return {.Name = field, .Get = FieldValue, .Field = field};
}
constexpr TVariableRow ByCaption(const char* caption, const char* field) {
  return {.Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Field = field};
}

const TVariableRow kVariables[] = {
    Meta(kMetaPhysicalId, AnswerPhysicalId),
    Meta(kMetaIsPhysical, AnswerText, kMetaTrue),
    Meta(kMetaState, AnswerState),
    Meta(kMetaClassId, AnswerClassId),
    Meta(kMetaDescription, AnswerDescription),
    Meta(kMetaNetworkType, AnswerText, kNetworkTypeLon),
    Meta(kMetaIsSequenced, AnswerText, kMetaTrue),
    Meta(kMetaIsMultipable, AnswerText, kMetaTrue),
    Meta(kMetaMultipleCopiesPrompt, AnswerTranslated, "How many blocks ?"),
    Meta(kMetaAskSubnode, AnswerText, ""),
    Meta(kMetaSubnodePrompt, AnswerText, ""),
    Meta(kMetaInsertWizard, AnswerText, "WizardGarvo"),
    Meta(kMetaRequiredAddresses, AnswerText, "0"),
    Meta(kMetaOwnAddresses, AnswerText, ""),
    Meta(kMetaAddressVyr, AnswerText, ""),
    Meta(kMetaSubnet, AnswerSubnet),
    Meta(kMetaNode, AnswerNode),
    Meta(kMetaAVLines, AnswerLines),
    Meta(kMetaDeviceAddressVyr, AnswerUserRange),
    {.Name = kMetaSW, .Get = FieldValue, .Set = WriteField, .Field = kFieldSoftware},
    Meta(kMetaActiveAddressVyrList, AnswerText, ""),
    {.Match = TNameMatch::Caption, .Name = "S/N or Id code", .Get = AnswerPhysicalId},
    Bound(kTalkTimeCaption, kFieldTalkTime),
    Bound(kCallTimeCaption, kFieldCallTime),
    Bound(kAux2ModeCaption, kFieldAux2Mode),
    Bound(kAux1ModeCaption, kFieldAux1Mode),
    Bound(kLineCaptions[0], kFieldLines[0], WriteLine),
    Bound(kSheetLineCaptions[0], kFieldLines[0], WriteLine),
    Bound(kLineCaptions[1], kFieldLines[1], WriteLine),
    Bound(kSheetLineCaptions[1], kFieldLines[1], WriteLine),
    Bound(kLineCaptions[2], kFieldLines[2], WriteLine),
    Bound(kSheetLineCaptions[2], kFieldLines[2], WriteLine),
    Bound(kLineCaptions[3], kFieldLines[3], WriteLine),
    Bound(kSheetLineCaptions[3], kFieldLines[3], WriteLine),
    Bound(kDefaultDoorCaption, kFieldDefaultDoor),
    ByFieldName(kFieldUserFirst),
    ByCaption("Garvo User First", kFieldUserFirst),
    ByFieldName(kFieldUserLast),
    ByCaption("Garvo User Last", kFieldUserLast),
    ByFieldName(kFieldBlockFirst),
    ByCaption("Garvo Block First", kFieldBlockFirst),
    ByFieldName(kFieldBlockLast),
    ByCaption("Garvo Block Last", kFieldBlockLast),
    ByFieldName(kFieldMainFirst),
    ByFieldName(kFieldMainLast),
    ByFieldName(kFieldZqBase),
    ByCaption("Garvo Zq Block First", kFieldZqBase),
    ByFieldName(kFieldBaseFlag),
    Bound(kBlockPlateCaption, kFieldBlockPlate),
    ByFieldName(kFieldZqCount),
    ByCaption("Garvo Zq Block Count", kFieldZqCount),
};

}  // namespace

std::span<const TVariableRow> ControllerVariables() { return kVariables; }

}  // namespace garvo
