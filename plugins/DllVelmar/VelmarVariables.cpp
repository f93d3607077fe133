// The panel's variables: its "$$" answers, the data-sheet captions bound to
// the fields of its Velmar row (compared in the current language), the rows
// "Use Audio/Video line nr. NN" that map a yes or no onto the four line
// fields, and the fields it answers by their own names.
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/data/DataValue.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "plugins/DllVelmar/bus/VelmarBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

namespace velmar {
namespace {

std::string AnswerOwnAddresses(const TVariableCall& call) {
  if (!call.Data) return {};
  return MainInterface()->MakePair(call.Data->Address, call.Data->AddressLoaded);
}

// The four line fields as stored, joined with "," (empty items kept).
std::string AnswerLines(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  std::string joined;
  for (int line = 0; line < 4; ++line) {
    if (line > 0) joined += ",";
    if (call.Node) joined += main->GetRecord(call.Node, kFieldLines[line]);
  }
  return joined;
}

// The call address the device itself holds, read over the bus.
std::string AnswerDeviceAddress(const TVariableCall& call) { return ReadDeviceAddress(call.Node, call.Data); }

std::string AnswerActiveAddresses(const TVariableCall& call) {
  if (!call.Node) return {};
  return MainInterface()->JoinRecordFields(call.Node, "0", kFieldAddress, "", "", "");
}

// A time band field as hours ":" minutes; "" when the row or the field is empty.
std::string ReadTimeBand(const TVariableCall& call) {
  const std::string stored = FieldValue(call);
  TDateTime value = 0;
  if (stored.empty() || !TextToDateTime(stored, value)) return {};
  int year, month, day, hour, minute, second;
  DecodeDateTime(value, year, month, day, hour, minute, second);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  return text;
}

// Takes hours ":" minutes, optionally ":" seconds (the data sheet's form),
// as a time of day; false, with nothing written, for any other text.
bool WriteTimeBand(const TVariableCall& call, const std::string& value) {
  int hour = -1, minute = -1, second = 0;
  char rest = 0;
  const int parts = std::sscanf(value.c_str(), "%2d:%2d:%2d%c", &hour, &minute, &second, &rest);
  if (parts < 2 || parts > 3 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59)
    return false;
  const std::string stored = DateTimeToText(EncodeDateTime(1899, 12, 30, hour, minute, second));
  return WriteField(call, stored);
}

// The empty text for "0", else the text unchanged.
std::string EmptyWhenZero(const std::string& text) { return text == "0" ? std::string() : text; }

// The three relay module rows of the secret codes keep "no module" as empty.
bool WriteModuleAddress(const TVariableCall& call, const std::string& value) {
  return WriteField(call, EmptyWhenZero(value));
}

// The line number a "Use Audio/Video line nr. NN" name stands for.
int LineNumberOf(const std::string& name) {
  return name.size() >= 2 ? DecimalOrZero(name.substr(name.size() - 2)) : 0;
}

// True for a name made of the translated format's text before its "%" and
// two more characters.
bool IsLineUseName(const std::string& name) {
  const std::string format = TranslateFormatText(kLineUseFormat);
  const std::string prefix = format.substr(0, format.find('%'));
  return name.size() >= 2 && name.compare(0, name.size() - 2, prefix) == 0 &&
         name.size() - 2 == prefix.size();
}

std::string GetAVLineUse(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  const int number = LineNumberOf(call.Name);
  for (const char* field : kFieldLines) {
    if (call.Node && DecimalOrZero(main->GetRecord(call.Node, field)) == number) return "True";
  }
  return "False";
}

bool SetAVLineUse(const TVariableCall& call, const std::string& value) {
  TMainInterface* main = MainInterface();
  const int number = LineNumberOf(call.Name);
  std::string upper = value;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  bool written = false;
  if (upper == "TRUE") {
    for (const char* field : kFieldLines) {
      if (DecimalOrZero(main->GetRecord(call.Node, field)) != 0) continue;
      main->SetRecord(call.Node, field, written ? "0" : std::to_string(number));
      written = true;
    }
  } else {
    for (const char* field : kFieldLines) {
      if (DecimalOrZero(main->GetRecord(call.Node, field)) != number) continue;
      main->SetRecord(call.Node, field, "0");
      written = true;
    }
  }
  return written;
}

constexpr TVariableRow Meta(const char* name, TVariableGetter get, const char* text = nullptr) {
  return {.Name = name, .Get = get, .Text = text};
}

constexpr TVariableRow Bound(const char* caption, const char* field, TVariableSetter set = WriteField,
                             TVariableGetter get = FieldValue) {
  return {.Match = TNameMatch::Caption, .Name = caption, .Get = get, .Set = set, .Field = field};
}

constexpr TVariableRow ByFieldName(const char* field) {
  return {.Name = field, .Get = FieldValue, .Field = field};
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
    Meta(kMetaMultipleCopiesPrompt, AnswerTranslated, "How many entries ?"),
    Meta(kMetaAskSubnode, AnswerText, ""),
    Meta(kMetaSubnodePrompt, AnswerText, ""),
    Meta(kMetaInsertWizard, AnswerText, ""),
    Meta(kMetaRequiredAddresses, AnswerText, "1"),
    Meta(kMetaOwnAddresses, AnswerOwnAddresses),
    Meta(kMetaAddressVyr, AnswerAddress),
    Meta(kMetaSubnet, AnswerSubnet),
    Meta(kMetaNode, AnswerNode),
    Meta(kMetaAVLines, AnswerLines),
    Meta(kMetaDeviceAddressVyr, AnswerDeviceAddress),
    {.Name = kMetaSW, .Get = FieldValue, .Set = WriteField, .Field = kFieldSoftware},
    Meta(kMetaActiveAddressVyrList, AnswerActiveAddresses),
    {.Match = TNameMatch::Caption, .Name = "System Address", .Get = AnswerAddress},
    Bound(kLineCaptions[0], kFieldLines[0]),
    Bound(kLineCaptions[1], kFieldLines[1]),
    Bound(kLineCaptions[2], kFieldLines[2]),
    Bound(kLineCaptions[3], kFieldLines[3]),
    Bound(kDoorTimeCaption, kFieldDoorTime),
    Bound(kAuxTimeCaption, kFieldAuxTime),
    Bound(kPanelTypeCaption, kFieldPanelType),
    Bound(kBacklightCaption, kFieldBacklight),
    Bound(kPayPhoneCaption, kFieldPayPhone),
    Bound(kRelayModuleCaption, kFieldRelayModule),
    Bound(kTimeBands[0].Caption, kTimeBands[0].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[1].Caption, kTimeBands[1].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[2].Caption, kTimeBands[2].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[3].Caption, kTimeBands[3].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[4].Caption, kTimeBands[4].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[5].Caption, kTimeBands[5].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[6].Caption, kTimeBands[6].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[7].Caption, kTimeBands[7].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[8].Caption, kTimeBands[8].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[9].Caption, kTimeBands[9].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[10].Caption, kTimeBands[10].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[11].Caption, kTimeBands[11].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[12].Caption, kTimeBands[12].Field, WriteTimeBand, ReadTimeBand),
    Bound(kTimeBands[13].Caption, kTimeBands[13].Field, WriteTimeBand, ReadTimeBand),
    Bound(kSecretCodeCaptions[0], kFieldSecretCodes[0]),
    Bound(kSecretModuleCaptions[0], kFieldSecretModules[0], WriteModuleAddress),
    Bound(kSecretRelayCaptions[0], kFieldSecretRelays[0]),
    Bound(kSecretCodeCaptions[1], kFieldSecretCodes[1]),
    Bound(kSecretModuleCaptions[1], kFieldSecretModules[1], WriteModuleAddress),
    Bound(kSecretRelayCaptions[1], kFieldSecretRelays[1]),
    Bound(kSecretCodeCaptions[2], kFieldSecretCodes[2]),
    Bound(kSecretModuleCaptions[2], kFieldSecretModules[2], WriteModuleAddress),
    Bound(kSecretRelayCaptions[2], kFieldSecretRelays[2]),
    Bound(kDoorOpenCodeCaption, kFieldDoorOpenCode),
    Bound(kAuxCodeCaption, kFieldAuxCode),
    {.Match = TNameMatch::Custom,
     .Name = kLineUseFormat,
     .Get = GetAVLineUse,
     .Set = SetAVLineUse,
     .Matches = IsLineUseName},
    Bound(kShowLogoCaption, kFieldShowLogo),
    {.Match = TNameMatch::Caption,
     .Name = kFontCaption,
     .Get = FieldValueDefault,
     .Set = WriteField,
     .Field = kFieldCodePage,
     .Text = kDefaultFont},
    ByFieldName("CfgGarvoFirst"),
    ByFieldName("CfgGarvoLast"),
    ByFieldName(kFieldUsersFirst),
    ByFieldName(kFieldUsersLast),
    // Answered like the other field names, so that the debug rows of the
    // data sheet that name them show their values.
    ByFieldName(kFieldDevsFirst),
    ByFieldName(kFieldDevsLast),
    ByFieldName(kFieldModeFlags[0]),
    ByFieldName(kFieldModeFlags[1]),
    ByFieldName(kFieldModeFlags[2]),
    ByFieldName(kFieldModeFlags[3]),
};

}  // namespace

std::span<const TVariableRow> PanelVariables() { return kVariables; }

}  // namespace velmar
