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
#include "plugins/frame/FamilyHelpers.h"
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

// A range field answered by its caption (the range captions other libraries read).
constexpr TVariableRow ByCaption(const char* caption, const char* field) {
  return {.Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Field = field};
}

const TVariableRow kVariables[] = {
    MetaRow(kMetaPhysicalId, AnswerPhysicalId),
    MetaRow(kMetaIsPhysical, AnswerText, kMetaTrue),
    MetaRow(kMetaState, AnswerState),
    MetaRow(kMetaClassId, AnswerClassId),
    MetaRow(kMetaDescription, AnswerDescription),
    MetaRow(kMetaNetworkType, AnswerText, kNetworkTypeLon),
    MetaRow(kMetaIsSequenced, AnswerText, kMetaTrue),
    MetaRow(kMetaIsMultipable, AnswerText, kMetaTrue),
    MetaRow(kMetaMultipleCopiesPrompt, AnswerTranslated, "How many blocks ?"),
    MetaRow(kMetaAskSubnode, AnswerText, ""),
    MetaRow(kMetaSubnodePrompt, AnswerText, ""),
    MetaRow(kMetaInsertWizard, AnswerText, "WizardGarvo"),
    MetaRow(kMetaRequiredAddresses, AnswerText, "0"),
    MetaRow(kMetaOwnAddresses, AnswerText, ""),
    MetaRow(kMetaAddressVyr, AnswerText, ""),
    MetaRow(kMetaSubnet, AnswerSubnet),
    MetaRow(kMetaNode, AnswerNode),
    MetaRow(kMetaAVLines, AnswerLines),
    MetaRow(kMetaDeviceAddressVyr, AnswerUserRange),
    {.Name = kMetaSW, .Get = FieldValue, .Set = WriteField, .Field = kFieldSoftware},
    MetaRow(kMetaActiveAddressVyrList, AnswerText, ""),
    {.Match = TNameMatch::Caption, .Name = "S/N or Id code", .Get = AnswerPhysicalId},
    CaptionRow(kTalkTimeCaption, kFieldTalkTime),
    CaptionRow(kCallTimeCaption, kFieldCallTime),
    CaptionRow(kAux2ModeCaption, kFieldAux2Mode),
    CaptionRow(kAux1ModeCaption, kFieldAux1Mode),
    CaptionRow(kLineCaptions[0], kFieldLines[0], WriteLine),
    CaptionRow(kSheetLineCaptions[0], kFieldLines[0], WriteLine),
    CaptionRow(kLineCaptions[1], kFieldLines[1], WriteLine),
    CaptionRow(kSheetLineCaptions[1], kFieldLines[1], WriteLine),
    CaptionRow(kLineCaptions[2], kFieldLines[2], WriteLine),
    CaptionRow(kSheetLineCaptions[2], kFieldLines[2], WriteLine),
    CaptionRow(kLineCaptions[3], kFieldLines[3], WriteLine),
    CaptionRow(kSheetLineCaptions[3], kFieldLines[3], WriteLine),
    CaptionRow(kDefaultDoorCaption, kFieldDefaultDoor),
    FieldNameRow(kFieldUserFirst),
    ByCaption("Garvo User First", kFieldUserFirst),
    FieldNameRow(kFieldUserLast),
    ByCaption("Garvo User Last", kFieldUserLast),
    FieldNameRow(kFieldBlockFirst),
    ByCaption("Garvo Block First", kFieldBlockFirst),
    FieldNameRow(kFieldBlockLast),
    ByCaption("Garvo Block Last", kFieldBlockLast),
    FieldNameRow(kFieldMainFirst),
    FieldNameRow(kFieldMainLast),
    FieldNameRow(kFieldZqBase),
    ByCaption("Garvo Zq Block First", kFieldZqBase),
    FieldNameRow(kFieldBaseFlag),
    CaptionRow(kBlockPlateCaption, kFieldBlockPlate),
    FieldNameRow(kFieldZqCount),
    ByCaption("Garvo Zq Block Count", kFieldZqCount),
};

}  // namespace

std::span<const TVariableRow> ControllerVariables() { return kVariables; }

}  // namespace garvo
