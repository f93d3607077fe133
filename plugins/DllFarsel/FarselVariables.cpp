// The module's variables: its "$$" answers, its system address, and the
// captions of its three relays bound to the fields of its row (compared in
// the current language).
#include <string>

#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllFarsel/FarselModule.h"
#include "plugins/DllFarsel/bus/FarselBus.h"
#include "plugins/frame/PluginFrame.h"

namespace farsel {
namespace {

// Answers and takes the module's named values through one table of rows. Each row pairs a name
// with a getter and, where the value can be written, a setter; rows bound to the database also
// carry a field name. The address setters here change the node's record in memory, while the relay
// captions go through to the module's row.
std::string AnswerOwnAddresses(const TVariableCall& call) {
  if (!call.Data) return {};
  return MainInterface()->MakePair(call.Data->Address, call.Data->AddressLoaded);
}

// "first:loaded" as the host hands the pair back.
bool TakeOwnAddresses(const TVariableCall& call, const std::string& value) {
  // Without a node record the value is refused and nothing changes.
  if (!call.Data) return false;
  int first = 0;
  int loaded = 0;
  MainInterface()->SplitPair(value, first, loaded, ":");
  // For example, "20000:1" leaves address 20000 with the loaded mark 1.
  call.Data->Address = first;
  call.Data->AddressLoaded = loaded;
  return true;
}

// The system address of the node only; the row keeps its own until a
// renumbering writes it.
bool TakeSystemAddress(const TVariableCall& call, const std::string& value) {
  // FillFromRow takes the address it programs from this record, so a value set here is the one
  // sent to the module, even while the row still holds another.
  if (!call.Data) return false;
  call.Data->Address = DecimalOrZero(value);
  // The mark is set whatever the value, 0 included.
  call.Data->AddressLoaded = 1;
  return true;
}

// The module's own call address and the door locks of its relays, zeros left out.
std::string AnswerActiveAddresses(const TVariableCall& call) {
  if (!call.Node) return {};
  // The "0" is the field value to leave out: a lock field holds 0 when there is no door lock, as
  // OnRenumberingDone writes for relay 1 when it finds no panel.
  return MainInterface()->JoinRecordFields(call.Node, "0", kFieldAddress, kRelays[0].LockField,
                                           kRelays[1].LockField, kRelays[2].LockField);
}

// Asking for this variable can start a full read over the bus, with up to 5 s of waiting for each
// answer, so it is not a cheap lookup.
std::string AnswerDeviceAddress(const TVariableCall& call) { return ReadDeviceAddress(call.Node, call.Data); }

// Leaves Match and Set at their defaults, so a name that can be written needs its row spelled out
// in the table.
constexpr TVariableRow Meta(const char* name, TVariableGetter get, const char* text = nullptr) {
  return {.Name = name, .Get = get, .Text = text};
}

// The caption must be the one in kRelays, because the printout asks for its lines by those same
// captions.
constexpr TVariableRow Bound(const char* caption, const char* field) {
  return {
      .Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Set = WriteField, .Field = field};
}

// A macro, since a function could return only one row and this puts six into the table. The index
// runs from 0 to 2, and the caller adds the comma after it.
#define FARSEL_RELAY_ROWS(r)                                                                              \
  Bound(kRelays[r].TimeCaption, kRelays[r].TimeField), Bound(kRelays[r].AuxCaption, kRelays[r].AuxField), \
      Bound(kRelays[r].LockCaption, kRelays[r].LockField),                                                \
      Bound(kRelays[r].FirstCaption, kRelays[r].FirstField),                                              \
      Bound(kRelays[r].LastCaption, kRelays[r].LastField),                                                \
      Bound(kRelays[r].EntryCaption, kRelays[r].EntryField)

// The frame tests the rows in this order, so a new row must not come ahead of one whose name it
// would also match.
const TVariableRow kVariables[] = {
    Meta(kMetaPhysicalId, AnswerPhysicalId),
    Meta(kMetaIsPhysical, AnswerText, kMetaTrue),
    Meta(kMetaState, AnswerState),
    Meta(kMetaClassId, AnswerClassId),
    Meta(kMetaDescription, AnswerDescription),
    Meta(kMetaNetworkType, AnswerText, kNetworkTypeLon),
    Meta(kMetaIsSequenced, AnswerText, kMetaTrue),
    Meta(kMetaIsMultipable, AnswerText, kMetaTrue),
    Meta(kMetaMultipleCopiesPrompt, AnswerText, ""),
    Meta(kMetaAskSubnode, AnswerText, ""),
    Meta(kMetaSubnodePrompt, AnswerText, ""),
    Meta(kMetaInsertWizard, AnswerText, ""),
    Meta(kMetaRequiredAddresses, AnswerText, "1"),
    {.Name = kMetaOwnAddresses, .Get = AnswerOwnAddresses, .Set = TakeOwnAddresses},
    Meta(kMetaAddressVyr, AnswerAddress),
    Meta(kMetaSubnet, AnswerSubnet),
    Meta(kMetaNode, AnswerNode),
    Meta(kMetaAVLines, AnswerText, ""),
    Meta(kMetaActiveAddressVyrList, AnswerActiveAddresses),
    Meta(kMetaDeviceAddressVyr, AnswerDeviceAddress),
    {.Name = kMetaSW, .Get = FieldValue, .Set = WriteField, .Field = kFieldSoftware},
    {.Match = TNameMatch::Caption, .Name = "System Address", .Get = AnswerAddress, .Set = TakeSystemAddress},
    FARSEL_RELAY_ROWS(0),
    FARSEL_RELAY_ROWS(1),
    FARSEL_RELAY_ROWS(2),
};

#undef FARSEL_RELAY_ROWS

}  // namespace

// The span views a static array, so it stays valid for the whole run and no rows are copied.
std::span<const TVariableRow> ModuleVariables() { return kVariables; }

}  // namespace farsel
