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
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/RecordLonAddress.h"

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

const TVariableRow kVariables[] = {
    MetaRow(kMetaPhysicalId, AnswerPhysicalId),
    MetaRow(kMetaIsPhysical, AnswerText, kMetaTrue),
    MetaRow(kMetaState, AnswerState),
    MetaRow(kMetaClassId, AnswerClassId),
    MetaRow(kMetaDescription, AnswerDescription),
    MetaRow(kMetaNetworkType, AnswerText, kNetworkTypeZq),
    MetaRow(kMetaIsSequenced, AnswerText, kMetaTrue),
    MetaRow(kMetaIsMultipable, AnswerText, kMetaTrue),
    MetaRow(kMetaMultipleCopiesPrompt, AnswerTranslated, "How many entries ?"),
    MetaRow(kMetaAskSubnode, AnswerText, ""),
    MetaRow(kMetaSubnodePrompt, AnswerText, ""),
    MetaRow(kMetaInsertWizard, AnswerText, ""),
    MetaRow(kMetaRequiredAddresses, AnswerRequired),
    MetaRow(kMetaOwnAddresses, AnswerOwnAddresses),
    MetaRow(kMetaAddressVyr, AnswerAddress),
    MetaRow(kMetaSubnet, AnswerSubnet),
    MetaRow(kMetaNode, AnswerNode),
    MetaRow(kMetaAVLines, AnswerText, ""),
    MetaRow(kMetaActiveAddressVyrList, AnswerAddress),
    CaptionRow(kAddressCaption, kFieldAddress, WriteAddress),
    CaptionRow(kLastAddressCaption, kFieldLastAddress, nullptr),
    CaptionRow(kFirstCallCaption, kFieldCallOffset),
    CaptionRow(kButtonsCaption, kFieldUsedButtons),
    CaptionRow(kButtonModeCaption, kFieldButtonMode),
    CaptionRow(kPanelModeCaption, kFieldPanelMode),
    CaptionRow(kPorterButtonCaption, kFieldPorterButton),
    FieldNameRow(kFieldBlockUserFirst),
    FieldNameRow(kFieldBlockUserCount),
    FieldNameRow(kFieldPlateType),
    FieldNameRow(kFieldConfigMode),
    // The plate keeps its LON subnet and node in the node's record only.
    kRecordSubnetWriteRow,
    kRecordNodeWriteRow,
};

}  // namespace

std::span<const TVariableRow> PlateVariables() { return kVariables; }

}  // namespace simbra
