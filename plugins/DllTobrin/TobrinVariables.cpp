// The controller's variables: its "$$" answers, the captions of its push
// buttons, door time, lines and panel type bound to the fields of its row
// (compared in the current language), the call buttons "Call button NN",
// the rows "Use Audio/Video line nr. NN", and the fields it answers by their
// own names.
#include <string>

#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTobrin/TobrinDevice.h"
#include "plugins/DllTobrin/bus/TobrinBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"

namespace tobrin {
namespace {

// Without node data the answer is empty, since both halves of the pair are read through that
// pointer.
std::string AnswerOwnAddresses(const TVariableCall& call) {
  if (!call.Data) return {};
  return MainInterface()->MakePair(call.Data->Address, call.Data->AddressLoaded);
}

// The answer comes from the controller itself and not from its row, so it can differ from what
// AnswerAddress gives.
std::string AnswerDeviceAddress(const TVariableCall& call) { return ReadDeviceAddress(call.Node, call.Data); }

// The button a "Call button NN" name stands for; 0 for any other name and
// for a number outside 1 to 64.
int ButtonOf(const std::string& name) {
  // The name is compared in the current language: the prefix is the translated format up to its
  // '%', or the whole text if it has none.
  const std::string format = TranslateFormatText(kButtonFormat);
  const std::string prefix = format.substr(0, format.find('%'));
  // Exactly two characters must follow the prefix: with the prefix "Call button ", "Call button
  // 07" gives 7, while "Call button 7" and "Call button 007" give 0.
  if (name.size() != prefix.size() + 2 || name.compare(0, prefix.size(), prefix) != 0) return 0;
  const int button = DecimalOrZero(name.substr(prefix.size()));
  // Two digits reach 99 but the buttons end at 64, so 65 to 99 are turned away here before
  // KeyField can form a field name from them.
  return button >= 1 && button <= kButtons ? button : 0;
}

// ReadKey and WriteKey parse the name again with ButtonOf, so a name accepted here leads them to
// the same button.
bool IsButtonName(const std::string& name) { return ButtonOf(name) != 0; }

// Relies on IsButtonName having accepted the name; otherwise KeyField would be given button 0.
std::string ReadKey(const TVariableCall& call) {
  return call.Node ? MainInterface()->GetRecord(call.Node, KeyField(ButtonOf(call.Name))) : std::string();
}

// The text is stored as given, with no range check; an address that does not fit is refused by
// PushbuttonsPreset when the controller is programmed.
bool WriteKey(const TVariableCall& call, const std::string& value) {
  return MainInterface()->SetRecord(call.Node, KeyField(ButtonOf(call.Name)), value);
}

// Set is left at its default, so these rows name no setter. The text is the constant that goes
// with getters such as AnswerText; rows with a computed answer omit it.
constexpr TVariableRow Meta(const char* name, TVariableGetter get, const char* text = nullptr) {
  return {.Name = name, .Get = get, .Text = text};
}

// Takes the untranslated caption, because the Caption match compares in the current language.
// Reading and writing share one field.
constexpr TVariableRow Bound(const char* caption, const char* field) {
  return {
      .Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Set = WriteField, .Field = field};
}

// The field's name serves as the variable's name too, and it is not translated.
constexpr TVariableRow ByFieldName(const char* field) {
  return {.Name = field, .Get = FieldValue, .Set = WriteField, .Field = field};
}

// The two Custom rows each stand for a whole family of names, so single buttons need no row. The
// ranges and mode flags at the end can be written, but OnRenumberingDone recomputes them from the
// tree, so a written value lasts only until then.
const TVariableRow kVariables[] = {
    Meta(kMetaPhysicalId, AnswerPhysicalId),
    Meta(kMetaIsPhysical, AnswerText, kMetaTrue),
    Meta(kMetaState, AnswerState),
    Meta(kMetaClassId, AnswerClassId),
    Meta(kMetaDescription, AnswerDescription),
    Meta(kMetaNetworkType, AnswerText, kNetworkTypeLon),
    Meta(kMetaIsSequenced, AnswerText, kMetaTrue),
    Meta(kMetaIsMultipable, AnswerText, kMetaTrue),
    Meta(kMetaMultipleCopiesPrompt, AnswerTranslated, "How many entries ?"),
    Meta(kMetaAskSubnode, AnswerText, ""),
    Meta(kMetaSubnodePrompt, AnswerText, ""),
    Meta(kMetaInsertWizard, AnswerText, ""),
    Meta(kMetaRequiredAddresses, AnswerText, "1"),
    Meta(kMetaOwnAddresses, AnswerOwnAddresses),
    Meta(kMetaAddressVyr, AnswerAddress),
    Meta(kMetaSubnet, AnswerSubnet),
    Meta(kMetaNode, AnswerNode),
    Meta(kMetaAVLines, AnswerLineFields),
    Meta(kMetaActiveAddressVyrList, AnswerAddress),
    Meta(kMetaDeviceAddressVyr, AnswerDeviceAddress),
    {.Name = kMetaSW, .Get = FieldValue, .Set = WriteField, .Field = kFieldSoftware},
    {.Match = TNameMatch::Caption, .Name = "System Address", .Get = AnswerAddress},
    Bound(kSpecialCaptions[0], kFieldSpecial[0]),
    Bound(kSpecialCaptions[1], kFieldSpecial[1]),
    Bound(kSpecialCaptions[2], kFieldSpecial[2]),
    Bound(kSpecialCaptions[3], kFieldSpecial[3]),
    Bound(kDoorTimeCaption, kFieldDoorTime),
    Bound(kLineCaptions[0], kFieldLines[0]),
    Bound(kLineCaptions[1], kFieldLines[1]),
    Bound(kLineCaptions[2], kFieldLines[2]),
    Bound(kLineCaptions[3], kFieldLines[3]),
    Bound(kPanelTypeCaption, kFieldPanelType),
    {.Match = TNameMatch::Custom,
     .Name = kButtonFormat,
     .Get = ReadKey,
     .Set = WriteKey,
     .Matches = IsButtonName},
    {.Match = TNameMatch::Custom,
     .Name = kLineUseFormat,
     .Get = GetAVLineUse,
     .Set = SetAVLineUse,
     .Matches = IsLineUseName},
    ByFieldName(kFieldGarvoFirst),
    ByFieldName(kFieldGarvoLast),
    ByFieldName(kFieldUserFirst),
    ByFieldName(kFieldUserLast),
    ByFieldName(kFieldModeFlags[0]),
    ByFieldName(kFieldModeFlags[1]),
    ByFieldName(kFieldModeFlags[2]),
    ByFieldName(kFieldModeFlags[3]),
};

}  // namespace

// The table has static storage, so the span stays valid after the call, and its length follows the
// array when a row is added.
std::span<const TVariableRow> ControllerVariables() { return kVariables; }

}  // namespace tobrin
