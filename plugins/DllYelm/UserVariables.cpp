// The user's variables as GetData and SetData answer them: the "$$"
// properties and the data-sheet captions (compared in the current language),
// each standing for a field of the user's Utenti row or for the node itself.
// An accepted change moves the node's state and, for most variables, is
// told to every node of the tree with evNodeCustomized.
//
// Values are checked before they reach the table: the font code, the display
// flag, the relay number and the relay module's address must be what the
// data sheet offers; anything else is refused (false, nothing written).
#include <charconv>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllYelm/UserDevice.h"
#include "plugins/frame/PluginFrame.h"

namespace user_device {
namespace {

// ---- Helpers -----------------------------------------------------------------------------------

// A whole decimal number (an optional "-", digits) within low..high.
bool WholeNumberIn(const std::string& text, int low, int high) {
  int value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  return first != last && error == std::errc() && end == last && value >= low && value <= high;
}

bool EqualsIgnoringCase(const std::string& text, const char* word) {
  size_t index = 0;
  for (; index < text.size() && word[index]; ++index) {
    char a = text[index], b = word[index];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return index == text.size() && !word[index];
}

bool Refuse(const TVariableCall& call, const std::string& value) {
  DebugOutput(
      (std::string(kClassId) + "Errore: SetData: valore non valido per '" + call.Name + "': '" + value + "'")
          .c_str());
  return false;
}

// Moves the node's state for an accepted change, and tells every node of the
// tree about the change (name as asked, new value, old value). The frame
// moves the state again after the setter, which changes nothing then; moving
// it here first lets the receivers of the broadcast see the new state.
void ReportChange(const TVariableCall& call, const std::string& value, const std::string& old) {
  TMainInterface* main = MainInterface();
  main->SetNodeState(call.Node, nscModified);
  if (!call.Data) return;
  TNodeCustomizedRecord record{&call.Data->ProgramId, call.Node, &call.Name, &value, &old};
  main->PostEvent(call.Node, evNodeCustomized, &record);
}

// Writes one field of the user's row; `old` gets the field's text before.
bool WriteUserField(const TVariableCall& call, const char* field, const std::string& value,
                    std::string& old) {
  TMainInterface* main = MainInterface();
  old = main->GetRecord(call.Node, field);
  return main->SetRecord(call.Node, field, value);
}

// ---- Getters ---------------------------------------------------------------------------------------

std::string AnswerOwnAddresses(const TVariableCall& call) {
  return call.Data ? MainInterface()->MakePair(call.Data->Address, call.Data->AddressLoaded) : "";
}

template <int Alias, int Row>
std::string AnswerAliasRow(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  if (!call.Node) return {};
  return main->GetFixedField(main->GetRecord(call.Node, kFieldAliases[Alias]), Row, kAliasRowWidth);
}

// ---- Setters ---------------------------------------------------------------------------------------

// The node's text; with "VelmarAutoLine1" set to "T" also the first display
// row of the name, reported.
bool SetDescription(const TVariableCall& call, const std::string& value) {
  TMainInterface* main = MainInterface();
  call.Node->SetText(value);
  if (main->ReadIniString("VelmarAutoLine1") != "T") return true;
  std::string old;
  const bool written = WriteUserField(call, kFieldNameRows[0], value, old);
  ReportChange(call, value, old);
  return written;
}

// "first:loaded" into the record's Address and AddressLoaded; the row is not written.
bool SetOwnAddresses(const TVariableCall& call, const std::string& value) {
  if (call.Data) MainInterface()->SplitPair(value, call.Data->Address, call.Data->AddressLoaded, ":");
  return true;
}

// The system address in memory only: the row follows at the next renumbering.
bool SetSystemAddress(const TVariableCall& call, const std::string& value) {
  if (call.Data) {
    call.Data->Address = DecimalOrZero(value);
    call.Data->AddressLoaded = 1;
  }
  return true;
}

// The row's field, reported when its text changed.
bool SetReportedField(const TVariableCall& call, const std::string& value) {
  std::string old;
  const bool written = WriteUserField(call, call.Row.Field, value, old);
  if (old != value) ReportChange(call, value, old);
  return written;
}

bool SetFont(const TVariableCall& call, const std::string& value) {
  if (value != "1" && value != "2" && value != "4") return Refuse(call, value);
  return SetReportedField(call, value);
}

bool SetDisplayFlag(const TVariableCall& call, const std::string& value) {
  if (!EqualsIgnoringCase(value, "True") && !EqualsIgnoringCase(value, "False")) return Refuse(call, value);
  return SetReportedField(call, value);
}

bool SetRelay(const TVariableCall& call, const std::string& value) {
  if (!WholeNumberIn(value, 0, 3)) return Refuse(call, value);
  return SetReportedField(call, value);
}

// A relay module's system address; empty for none, -1 for a removed module.
bool SetRelayModule(const TVariableCall& call, const std::string& value) {
  if (!value.empty() && !WholeNumberIn(value, -1, 2147483647)) return Refuse(call, value);
  return SetReportedField(call, value);
}

// Not reported.
bool SetPhone(const TVariableCall& call, const std::string& value) {
  return MainInterface()->SetRecord(call.Node, call.Row.Field, value);
}

// A call code typed by hand: the field, then the typed-by-hand flag; always
// reported.
bool SetCallCode(const TVariableCall& call, const std::string& value) {
  std::string old;
  const bool written = WriteUserField(call, call.Row.Field, value, old);
  const bool flagged = written && MainInterface()->SetRecord(call.Node, kFieldCodesByHand, kCodesByHand);
  ReportChange(call, value, old);
  return written && flagged;
}

// One row of an alias name: the 80-character text with that row replaced by
// the value, cut or padded to 20 characters; always reported, without an old
// value.
template <int Alias, int Row>
bool SetAliasRow(const TVariableCall& call, const std::string& value) {
  TMainInterface* main = MainInterface();
  const char* field = kFieldAliases[Alias];
  const std::string text =
      main->SetFixedField(main->GetRecord(call.Node, field), value, Row, kAliasRowCount, kAliasRowWidth);
  const bool written = main->SetRecord(call.Node, field, text);
  ReportChange(call, value, "");
  return written;
}

// ---- The table -------------------------------------------------------------------------------------

constexpr TVariableRow Meta(const char* name, TVariableGetter get, const char* text = nullptr) {
  return {.Name = name, .Get = get, .Text = text};
}

constexpr TVariableRow Caption(const char* caption, TVariableGetter get, TVariableSetter set,
                               const char* field = nullptr) {
  return {.Match = TNameMatch::Caption, .Name = caption, .Get = get, .Set = set, .Field = field};
}

template <int Alias, int Row>
constexpr TVariableRow AliasRow(const char* caption) {
  return Caption(caption, AnswerAliasRow<Alias, Row>, SetAliasRow<Alias, Row>);
}

constexpr TVariableRow kVariables[] = {
    Meta(kMetaPhysicalId, AnswerPhysicalId),
    Meta(kMetaIsPhysical, AnswerText, ""),
    Meta(kMetaState, AnswerState),
    Meta(kMetaClassId, AnswerText, kClassId),
    {.Name = kMetaDescription, .Get = AnswerDescription, .Set = SetDescription},
    Meta(kMetaNetworkType, AnswerText, ""),
    Meta(kMetaIsSequenced, AnswerText, kMetaTrue),
    Meta(kMetaIsMultipable, AnswerText, kMetaTrue),
    Meta(kMetaMultipleCopiesPrompt, AnswerTranslated, "How many calls ?"),
    Meta(kMetaAskSubnode, AnswerText, kMetaTrue),
    Meta(kMetaSubnodePrompt, AnswerTranslated, "Add receiver"),
    Meta(kMetaInsertWizard, AnswerText, ""),
    Meta(kMetaRequiredAddresses, AnswerText, "1"),
    {.Name = kMetaOwnAddresses, .Get = AnswerOwnAddresses, .Set = SetOwnAddresses},
    Meta(kMetaAddressVyr, AnswerAddress),
    Meta(kMetaSubnet, AnswerSubnet),
    Meta(kMetaNode, AnswerNode),
    Meta(kMetaAVLines, AnswerText, ""),

    Caption("Description", AnswerDescription, SetDescription),
    Caption("User name", AnswerDescription, SetDescription),
    Caption("System Address", AnswerAddress, SetSystemAddress),
    Caption("E.P. display font", FieldValue, SetFont, kFieldFont),
    Caption("User name E.P. display row 1", FieldValue, SetReportedField, kFieldNameRows[0]),
    Caption("User name E.P. row 2", FieldValue, SetReportedField, kFieldNameRows[1]),
    Caption("User name E.P. row 3", FieldValue, SetReportedField, kFieldNameRows[2]),
    Caption("User name E.P. row 4", FieldValue, SetReportedField, kFieldNameRows[3]),
    AliasRow<0, 0>("Alias 1 user name E.P. row 1"),
    AliasRow<0, 1>("Alias 1 user name E.P. row 2"),
    AliasRow<0, 2>("Alias 1 user name E.P. row 3"),
    AliasRow<0, 3>("Alias 1 user name E.P. row 4"),
    AliasRow<1, 0>("Alias 2 user name E.P. row 1"),
    AliasRow<1, 1>("Alias 2 user name E.P. row 2"),
    AliasRow<1, 2>("Alias 2 user name E.P. row 3"),
    AliasRow<1, 3>("Alias 2 user name E.P. row 4"),
    AliasRow<2, 0>("Alias 3 user name E.P. row 1"),
    AliasRow<2, 1>("Alias 3 user name E.P. row 2"),
    AliasRow<2, 2>("Alias 3 user name E.P. row 3"),
    AliasRow<2, 3>("Alias 3 user name E.P. row 4"),
    Caption("User name E.P. display ?", FieldValue, SetDisplayFlag, kFieldDisplayOnPlate),
    Caption("Phone number", FieldValue, SetPhone, kFieldPhone),
    Caption("Block user call code", FieldValue, SetCallCode, kFieldBlockCode),
    Caption("Main user call code", FieldValue, SetCallCode, kFieldMainCode),
    Caption("Door open code", FieldValue, SetReportedField, kFieldDoorOpenCode),
    Caption("Aux code", FieldValue, SetReportedField, kFieldAuxCode),
    Caption("E.P. secret code 1:user code", FieldValue, SetReportedField, kFieldSecretCodes[0]),
    Caption("E.P. secret code 1:Farsel", FieldValue, SetRelayModule, kFieldRelayModules[0]),
    Caption("E.P. secret code 1:relay n.", FieldValue, SetRelay, kFieldRelays[0]),
    Caption("E.P. secret code 2:user code", FieldValue, SetReportedField, kFieldSecretCodes[1]),
    Caption("E.P. secret code 2:Farsel", FieldValue, SetRelayModule, kFieldRelayModules[1]),
    Caption("E.P. secret code 2:relay n.", FieldValue, SetRelay, kFieldRelays[1]),
    Caption("E.P. secret code 3:user code", FieldValue, SetReportedField, kFieldSecretCodes[2]),
    Caption("E.P. secret code 3:Farsel", FieldValue, SetRelayModule, kFieldRelayModules[2]),
    Caption("E.P. secret code 3:realy n.", FieldValue, SetRelay, kFieldRelays[2]),
    {.Name = kFieldPreviousCode, .Get = FieldValue, .Field = kFieldPreviousCode},
    {.Name = kFieldCodesByHand, .Get = FieldValue, .Field = kFieldCodesByHand},
};

}  // namespace

std::span<const TVariableRow> UserVariables() { return kVariables; }

}  // namespace user_device
