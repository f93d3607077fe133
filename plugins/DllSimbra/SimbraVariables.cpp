// The plate's variables: its "$$" answers (the call addresses a master
// reserves for its group, the one a slave takes), the data-sheet captions
// bound to the fields of its Simbra row (compared in the current language)
// and the fields it answers by their own names. The plate has no LON
// address: its subnet and node live only in the node's record.
#include <cstdint>
#include <string>

#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllSimbra/SimbraPlate.h"
#include "plugins/frame/PluginFrame.h"

namespace simbra {
namespace {

// The number of call addresses the node owns: none without an address, the
// group's four for the master, one for a slave. Taken from the plate's
// present rank, so that it follows a reordering of the plates.
std::int32_t OwnedCount(TTreeNode* node, const TTreeNodeDeviceData& data) {
  if (data.Address == 0) return 0;
  return IsMaster(node) ? kGroupAddresses : 1;
}

std::string AnswerRequired(const TVariableCall& call) { return IsMaster(call.Node) ? "4" : "0"; }

// A slave's address as its master's group gives it; its own when the master
// has none.
int SlaveAddress(TTreeNode* node, const TTreeNodeDeviceData& data) {
  const int first = DecimalOrZero(OwnData(MasterOf(node), kMetaAddressVyr));
  return first > 0 ? first + RankOf(node) - 1 : data.Address;
}

// The addresses the plate owns. A slave answers the one its master's group
// gives it, as the end of the address computation will store it: the block
// controller, which the broadcast reaches before its plates, reads the
// plates' ranges before the slaves have moved.
std::string AnswerOwnAddresses(const TVariableCall& call) {
  if (!call.Data) return {};
  if (call.Data->AddressLoaded >= 0) call.Data->AddressLoaded = OwnedCount(call.Node, *call.Data);
  const int first = call.Data->AddressLoaded == 1 ? SlaveAddress(call.Node, *call.Data) : call.Data->Address;
  return MainInterface()->MakePair(first, call.Data->AddressLoaded);
}

// A strictly read whole number of at least 0.
bool NonNegativeNumber(const std::string& text, int& value) {
  value = DecimalOrZero(text);
  return value > 0 || text == "0";
}

// The plate's first call address: the group's last address follows (the end
// of the aligned group of four that holds it). A value that is no whole
// number of at least 0 changes nothing.
bool WriteAddress(const TVariableCall& call, const std::string& value) {
  TMainInterface* main = MainInterface();
  int address = 0;
  if (!main || !call.Data || !NonNegativeNumber(value, address)) return false;
  call.Data->Address = address;
  call.Data->AddressLoaded = IsMaster(call.Node) ? kGroupAddresses : 1;
  main->SetRecord(call.Node, kFieldAddress, std::to_string(address));
  main->SetRecord(call.Node, kFieldLastAddress, std::to_string((address & ~3) + 3));
  return true;
}

// The plate keeps its LON subnet and node in the node's record only.
bool IsSubnetName(const std::string& name) {
  return name == kMetaSubnet || name == TranslateText("LON Subnet");
}
bool IsNodeName(const std::string& name) { return name == kMetaNode || name == TranslateText("LON Node"); }
bool WriteSubnet(const TVariableCall& call, const std::string& value) {
  if (call.Data) call.Data->Subnet = DecimalOrZero(value);
  return true;
}
bool WriteNode(const TVariableCall& call, const std::string& value) {
  if (call.Data) call.Data->Node = DecimalOrZero(value);
  return true;
}

constexpr TVariableRow Meta(const char* name, TVariableGetter get, const char* text = nullptr) {
  return {.Name = name, .Get = get, .Text = text};
}

constexpr TVariableRow Bound(const char* caption, const char* field, TVariableSetter set = WriteField) {
  return {.Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Set = set, .Field = field};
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
    Meta(kMetaNetworkType, AnswerText, kNetworkTypeZq),
    Meta(kMetaIsSequenced, AnswerText, kMetaTrue),
    Meta(kMetaIsMultipable, AnswerText, kMetaTrue),
    Meta(kMetaMultipleCopiesPrompt, AnswerTranslated, "How many entries ?"),
    Meta(kMetaAskSubnode, AnswerText, ""),
    Meta(kMetaSubnodePrompt, AnswerText, ""),
    Meta(kMetaInsertWizard, AnswerText, ""),
    Meta(kMetaRequiredAddresses, AnswerRequired),
    Meta(kMetaOwnAddresses, AnswerOwnAddresses),
    Meta(kMetaAddressVyr, AnswerAddress),
    Meta(kMetaSubnet, AnswerSubnet),
    Meta(kMetaNode, AnswerNode),
    Meta(kMetaAVLines, AnswerText, ""),
    Meta(kMetaActiveAddressVyrList, AnswerAddress),
    Bound(kAddressCaption, kFieldAddress, WriteAddress),
    Bound(kLastAddressCaption, kFieldLastAddress, nullptr),
    Bound(kFirstCallCaption, kFieldCallOffset),
    Bound(kButtonsCaption, kFieldUsedButtons),
    Bound(kButtonModeCaption, kFieldButtonMode),
    Bound(kPanelModeCaption, kFieldPanelMode),
    Bound(kPorterButtonCaption, kFieldPorterButton),
    ByFieldName(kFieldBlockUserFirst),
    ByFieldName(kFieldBlockUserCount),
    ByFieldName(kFieldPlateType),
    ByFieldName(kFieldConfigMode),
    {.Match = TNameMatch::Custom, .Name = kMetaSubnet, .Set = WriteSubnet, .Matches = IsSubnetName},
    {.Match = TNameMatch::Custom, .Name = kMetaNode, .Set = WriteNode, .Matches = IsNodeName},
};

}  // namespace

std::span<const TVariableRow> PlateVariables() { return kVariables; }

}  // namespace simbra
