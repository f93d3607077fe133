// A receiver's variables: its call addresses, the data-sheet captions bound to
// the fields of its row (compared in the current language), the system
// address that stays put while the external call is off, the external call
// that takes the owning user's address, and the intercom call whose change
// every multi-user interface above the receiver hears of.
#include <string>

#include "platform/data/DataSet.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/UserDevices.h"
#include "plugins/receivers/ReceiverFamily.h"

namespace receivers {
namespace {

std::string StoredField(TTreeNode* node, const char* field) {
  TMainInterface* main = MainInterface();
  return main && node ? main->GetRecord(node, field) : std::string();
}

bool ExternalCallOff(TTreeNode* node) { return DecimalOrZero(StoredField(node, kFieldSystemAddress)) < 0; }

}  // namespace

std::string AnswerActiveAddresses(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  if (!main || !call.Node) return {};
  if (DecimalOrZero(StoredField(call.Node, kFieldSystemAddress)) > 0)
    return main->JoinRecordFields(call.Node, "0", kFieldSystemAddress, kFieldCall2, kFieldCall3,
                                  kFieldCallProgress);
  return main->JoinRecordFields(call.Node, "0", kFieldCall2, kFieldCall3, kFieldCallProgress, "");
}

namespace {

std::string GetSystemAddress(const TVariableCall& call) {
  const std::string stored = StoredField(call.Node, kFieldSystemAddress);
  return DecimalOrZero(stored) < 0 ? "0" : stored;
}

// While the external call is off the address stays as it is; the write
// still counts as accepted.
bool SetSystemAddress(const TVariableCall& call, const std::string& value) {
  if (ExternalCallOff(call.Node)) return true;
  return WriteField(call, value);
}

std::string GetExternalCall(const TVariableCall& call) { return ExternalCallOff(call.Node) ? "0" : "1"; }

// "0" switches the external call off; anything else switches it on with the
// owning user's call address (0 for a user not yet numbered). False without
// the receiver's row.
bool SetExternalCall(const TVariableCall& call, const std::string& value) {
  TMainInterface* main = MainInterface();
  if (value == "0") return main->SetRecord(call.Node, kFieldSystemAddress, std::to_string(kNoExternalCall));
  TDeviceRow row(call.Node);
  if (!row.Found()) return false;
  TTable& table = *row.Table();
  table.Edit();
  table.FieldByName(kFieldSystemAddress).SetAsInteger(CallAddressOf(OwnerUserOf(call.Node)));
  table.Post();
  return true;
}

// Writes the intercom call number and tells every node of the change, with
// the old and the new number.
bool SetIntercom(const TVariableCall& call, const std::string& value) {
  TMainInterface* main = MainInterface();
  const std::string old = StoredField(call.Node, kFieldIntercom);
  if (!main->SetRecord(call.Node, kFieldIntercom, value)) return false;
  const std::string classId = call.Data ? call.Data->ProgramId : std::string();
  TNodeCustomizedRecord change{&classId, call.Node, &call.Name, &value, &old};
  main->PostEvent(call.Node, evNodeCustomized, &change);
  return true;
}

constexpr TVariableRow Bound(const char* caption, const char* field, TVariableGetter get = FieldValue,
                             TVariableSetter set = WriteField) {
  return {.Match = TNameMatch::Caption, .Name = caption, .Get = get, .Set = set, .Field = field};
}

const TVariableRow kCaptions[] = {
    Bound(kSystemAddressCaption, kFieldSystemAddress, GetSystemAddress, SetSystemAddress),
    Bound(kCall1Caption, kFieldSystemAddress, GetSystemAddress, SetSystemAddress),
    Bound(kCall2Caption, kFieldCall2),
    Bound(kCall3Caption, kFieldCall3),
    Bound(kCallProgressCaption, kFieldCallProgress),
    Bound(kIntercomCaption, kFieldIntercom, FieldValue, SetIntercom),
    Bound(kExternalCallCaption, kFieldSystemAddress, GetExternalCall, SetExternalCall),
};

}  // namespace

std::span<const TVariableRow> ReceiverCaptions() { return kCaptions; }

}  // namespace receivers
