// The gateway's variables: its "$$" answers, and the captions bound to the
// fields of its Norvik row, compared in the current language. The
// connection code reads and writes the network settings and the password by
// these captions. The LON subnet and node live only in the node's record.
#include <cctype>
#include <string>

#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllNorvik/NorvikGateway.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/RecordLonAddress.h"

namespace norvik {
namespace {

bool IsPhysicalIdName(const std::string& name) {
  return name == kMetaPhysicalId || name == TranslateText("S/N or Id code");
}

// The address the gateway is to take on the external side: the internal one
// once it is set.
std::string AnswerNewExternalIp(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  if (!main || !call.Node) return {};
  const std::string internal = main->GetRecord(call.Node, kFieldInternalIp);
  return internal.empty() ? main->GetRecord(call.Node, kFieldExternalIp) : internal;
}

// Hardware addresses are kept in upper case.
bool WriteUpperCase(const TVariableCall& call, const std::string& value) {
  std::string upper = value;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return WriteField(call, upper);
}

// Writes the audio/video line and tells every node the old and the new
// number.
bool WriteLine(const TVariableCall& call, const std::string& value) {
  TMainInterface* main = MainInterface();
  if (!main) return false;
  std::string oldValue = main->GetRecord(call.Node, kFieldLine1);
  main->SetRecord(call.Node, kFieldLine1, value);
  std::string classId = call.Data ? call.Data->ProgramId : std::string(kClassId);
  std::string caption = call.Name;
  std::string newValue = value;
  TNodeCustomizedRecord change{&classId, call.Node, &caption, &newValue, &oldValue};
  main->PostEvent(call.Node, evNodeCustomized, &change);
  return true;
}

constexpr TVariableRow Caption(const char* caption, const char* field, TVariableSetter set = WriteField,
                               TVariableGetter get = FieldValue) {
  return {.Match = TNameMatch::Caption, .Name = caption, .Get = get, .Set = set, .Field = field};
}

const TVariableRow kVariables[] = {
    {.Match = TNameMatch::Custom,
     .Name = kMetaPhysicalId,
     .Get = AnswerPhysicalId,
     .Matches = IsPhysicalIdName},
    {.Name = kMetaIsPhysical, .Get = AnswerText, .Text = ""},
    {.Name = kMetaState, .Get = AnswerState},
    {.Name = kMetaClassId, .Get = AnswerClassId},
    {.Name = kMetaDescription, .Get = AnswerDescription},
    {.Name = kMetaNetworkType, .Get = AnswerText, .Text = kNetworkTypeIp},
    {.Name = kMetaIsSequenced, .Get = AnswerText, .Text = ""},
    {.Name = kMetaIsMultipable, .Get = AnswerText, .Text = kMetaTrue},
    {.Name = kMetaMultipleCopiesPrompt, .Get = AnswerTranslated, .Text = "How many blocks ?"},
    {.Name = kMetaAskSubnode, .Get = AnswerText, .Text = ""},
    {.Name = kMetaSubnodePrompt, .Get = AnswerText, .Text = ""},
    {.Name = kMetaInsertWizard, .Get = AnswerText, .Text = ""},
    {.Name = kMetaRequiredAddresses, .Get = AnswerText, .Text = "0"},
    {.Name = kMetaOwnAddresses, .Get = AnswerText, .Text = ""},
    {.Name = kMetaAddressVyr, .Get = AnswerText, .Text = ""},
    kRecordSubnetRow,
    kRecordNodeRow,
    {.Name = kMetaAVLines, .Get = AnswerLineFields},
    {.Name = kMetaActiveAddressVyrList, .Get = AnswerText, .Text = ""},
    Caption(kPasswordCaption, kFieldPassword),
    Caption(kInternalIpCaption, kFieldInternalIp),
    Caption(kInternalNetMaskCaption, kFieldInternalNetMask),
    Caption(kInternalGatewayCaption, kFieldInternalGateway),
    Caption(kInternalPortCaption, kFieldInternalPort),
    Caption(kMacCaption, kFieldInternalMac, WriteUpperCase),
    Caption(kExternalIpCaption, kFieldExternalIp),
    Caption(kNewExternalIpCaption, kFieldInternalIp, WriteField, AnswerNewExternalIp),
    Caption(kExternalNetMaskCaption, kFieldExternalNetMask),
    Caption(kExternalGatewayCaption, kFieldExternalGateway),
    Caption(kExternalPortCaption, kFieldExternalPort),
    Caption(kExternalMacCaption, kFieldExternalMac, WriteUpperCase),
    Caption(kLine1Caption, kFieldLine1, WriteLine),
    Caption(kLineCaption, kFieldLine1, WriteLine),
    Caption(kDefaultDoorOpenCaption, kFieldDefaultDoorOpen, WriteField, nullptr),
};

}  // namespace

std::span<const TVariableRow> GatewayVariables() { return kVariables; }

}  // namespace norvik
