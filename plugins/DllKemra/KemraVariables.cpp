// The interface's variables: its "$$" answers (a receiver side answers its
// user's call address), and the captions of its 64 keys and ten push
// buttons, each bound to its field of the row.
#include <string>

#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllKemra/KemraInterface.h"
#include "plugins/frame/UserDevices.h"

namespace kemra {
namespace {

// A receiver side's user's call address; "" for a unit.
std::string AnswerAddress(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  if (!main || !call.Node || !IsReceiverSide(call.Node)) return {};
  // The user is the receiver side's parent node; OnRenumberingDone takes the same address from
  // there for key 1.
  return main->GetData(main->GetParent(call.Node), kMetaAddressVyr);
}

// Asks for the node's own kMetaAddressVyr, the name AnswerAddress serves in kVariables, instead of
// working the address out a second time.
std::string AnswerActiveAddresses(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  return main && call.Node ? main->GetData(call.Node, kMetaAddressVyr) : std::string();
}

// Keys and buttons count from 1, which leaves 0 free to mean that the name is no such caption; the
// two predicates below rest on that.
int KeyNumber(const std::string& name) { return CaptionNumber(name, kKeyCaptionFormat, kKeyCount); }
int ButtonNumber(const std::string& name) { return CaptionNumber(name, kButtonCaptionFormat, kButtonCount); }
bool IsKeyCaption(const std::string& name) { return KeyNumber(name) != 0; }
bool IsButtonCaption(const std::string& name) { return ButtonNumber(name) != 0; }

// Reached through the row guarded by IsKeyCaption, so the number parsed again from the name picks
// an existing field. The field's text is returned as stored, unlike a button's.
std::string GetKey(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  return main && call.Node ? main->GetRecord(call.Node, KeyField(KeyNumber(call.Name))) : std::string();
}

bool SetKey(const TVariableCall& call, const std::string& value) {
  return MainInterface()->SetRecord(call.Node, KeyField(KeyNumber(call.Name)), value);
}

std::string GetButton(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  const std::string stored =
      main && call.Node ? main->GetRecord(call.Node, ButtonField(ButtonNumber(call.Name))) : std::string();
  // Compares with "0" and not with the button's own number, because OnRenumberingDone may store
  // another receiver's intercom call here: button 2 holding 7 still reads "True".
  return stored != "0" ? "True" : "False";
}

// "True" makes the button an intercom button holding its own number;
// anything else an AUX button.
bool SetButton(const TVariableCall& call, const std::string& value) {
  const int button = ButtonNumber(call.Name);
  // For button 3, "True" stores "3" and "False" stores "0", the value KeyMessage later sends as
  // 0xFF. The comparison is case-sensitive, so "true" stores "0" as well.
  return MainInterface()->SetRecord(call.Node, ButtonField(button),
                                    value == "True" ? std::to_string(button) : "0");
}

// A row without a setter, its match kind left at the default. Only the pointer `text` is kept, so
// it must point to storage that outlives the table, such as a literal.
constexpr TVariableRow Meta(const char* name, TVariableGetter get, const char* text = nullptr) {
  return {.Name = name, .Get = get, .Text = text};
}

// One Custom row serves a whole numbered set of captions: its predicate accepts the name, and
// getter and setter parse the number again.
const TVariableRow kVariables[] = {
    Meta(kMetaPhysicalId, AnswerPhysicalId),
    Meta(kMetaIsPhysical, AnswerText, kMetaTrue),
    Meta(kMetaState, AnswerState),
    Meta(kMetaClassId, AnswerClassId),
    Meta(kMetaDescription, AnswerDescription),
    Meta(kMetaNetworkType, AnswerText, kNetworkTypeZq),
    Meta(kMetaIsSequenced, AnswerText, kMetaTrue),
    Meta(kMetaIsMultipable, AnswerText, ""),
    Meta(kMetaMultipleCopiesPrompt, AnswerText, ""),
    Meta(kMetaAskSubnode, AnswerText, ""),
    Meta(kMetaSubnodePrompt, AnswerText, ""),
    Meta(kMetaInsertWizard, AnswerText, ""),
    Meta(kMetaRequiredAddresses, AnswerText, "0"),
    Meta(kMetaOwnAddresses, AnswerText, ""),
    Meta(kMetaAddressVyr, AnswerAddress),
    {.Name = kMetaSubnet, .Get = AnswerSubnet, .Set = SetZqSubnet},
    {.Name = kMetaNode, .Get = AnswerNode, .Set = SetZqNode},
    Meta(kMetaAVLines, AnswerText, ""),
    Meta(kMetaActiveAddressVyrList, AnswerActiveAddresses),
    {.Match = TNameMatch::Custom,
     .Name = kKeyCaptionFormat,
     .Get = GetKey,
     .Set = SetKey,
     .Matches = IsKeyCaption},
    {.Match = TNameMatch::Custom,
     .Name = kButtonCaptionFormat,
     .Get = GetButton,
     .Set = SetButton,
     .Matches = IsButtonCaption},
    {.Match = TNameMatch::Caption, .Name = "LON Subnet", .Set = SetZqSubnet},
    {.Match = TNameMatch::Caption, .Name = "LON Node", .Set = SetZqNode},
};

}  // namespace

// The span only views the table; it stays valid because kVariables has static storage.
std::span<const TVariableRow> KemraVariables() { return kVariables; }

}  // namespace kemra
