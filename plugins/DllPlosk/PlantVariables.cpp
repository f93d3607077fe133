// The plant node's data sheet and variables: the plant's name, its LON
// identity and its discovery choice, read from and written to the plant's
// row. Every value is checked before it is written.
#include <cctype>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllPlosk/PlantNode.h"
#include "plugins/frame/CommonHandlers.h"

namespace {

// Used both as the variable's name in kVariables and as the key of the sheet row, so
// BuildPlantDataSheet asks for the value under the same name that the setter answers to.
constexpr char kUseDiscovery[] = "$$UseDiscovery";
constexpr int kDescriptionLength = 16;
// Six bytes at two digits each; IsDomain and the sheet's maximum length share this limit.
constexpr int kDomainDigits = 12;

// ---- Value checks --------------------------------------------------------------------------

bool IsDecimal(const std::string& text) {
  // Nine digits at most, so that std::stoi in InRange cannot overflow: 999999999 fits a 32-bit
  // int, while 9999999999 would make it throw.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Both limits are included. IsDecimal has to run first, because std::stoi throws on text without a
// number and accepts a sign or trailing characters. With 0 to 255, "255" and "007" pass, "256"
// fails by value and "-1" fails on its sign.
bool InRange(const std::string& text, int low, int high) {
  if (!IsDecimal(text)) return false;
  const int value = std::stoi(text);
  return value >= low && value <= high;
}

// Compares the text and not a number, so "01" is refused. The four lengths are the same ones the
// "LON domain length" row of kIdentityRows offers.
bool IsDomainLength(const std::string& text) {
  return text == "0" || text == "1" || text == "3" || text == "6";
}

// A LON domain identifier: two hexadecimal digits per byte, one to six bytes
// (the row always holds one).
bool IsDomain(const std::string& text) {
  // An odd count would leave half a byte: "11" is one byte and passes, "11A" is refused.
  if (text.empty() || text.size() > kDomainDigits || text.size() % 2 != 0) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Case does not matter, so the "True" and "False" of the sheet's list pass. Only a copy is turned
// to upper case; the value goes on to the row as it was spelled.
bool IsTruth(const std::string& text) {
  std::string upper;
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "TRUE" || upper == "FALSE";
}

using TValueCheck = bool (*)(const std::string&);

bool IsSubnet(const std::string& text) { return InRange(text, 0, 255); }
bool IsNodeNumber(const std::string& text) { return InRange(text, 0, 127); }
bool IsGroup(const std::string& text) { return InRange(text, 0, 255); }

// The check of each field written from outside.
struct TFieldCheck {
  // Has to be spelled like the Field of the rows in kVariables, since ValueFits finds the check by
  // this text.
  const char* Field;
  TValueCheck Check;
};

constexpr TFieldCheck kFieldChecks[] = {
    {"ImpSubnet", IsSubnet}, {"ImpNode", IsNodeNumber}, {"ImpDomainLen", IsDomainLength},
    {"ImpDomain", IsDomain}, {"ImpGroup", IsGroup},     {"ImpDiscover", IsTruth},
};

// Compares the names by content, not by pointer. A field without an entry in kFieldChecks passes
// unchecked, so a new checked field needs its entry there. The field must not be null: each row of
// kVariables that leads here names one.
bool ValueFits(const char* field, const std::string& value) {
  for (const TFieldCheck& check : kFieldChecks)
    if (std::string(field) == check.Field) return check.Check(value);
  return true;
}

// ---- Setters -------------------------------------------------------------------------------

// Writes the checked value into the row's field; a value that does not fit is
// refused (false) with a debug line, and nothing is written.
bool WriteCheckedField(const TVariableCall& call, const std::string& value) {
  if (!ValueFits(call.Row.Field, value)) {
    TDebugLine() << kPlantClass << "Errore: SetData: valore '" << value << "' non valido per '" << call.Name
                 << "'";
    return false;
  }
  return WriteField(call, value);
}

// The row comes first and the node's record follows only when that write succeeded, so a refused
// value such as "256" leaves the record's subnet as it was.
bool WriteSubnet(const TVariableCall& call, const std::string& value) {
  const bool written = WriteCheckedField(call, value);
  if (written && call.Data) call.Data->Subnet = DecimalOrZero(value);
  return written;
}

// Works like WriteSubnet, with 0 to 127 as the range.
bool WriteNode(const TVariableCall& call, const std::string& value) {
  const bool written = WriteCheckedField(call, value);
  if (written && call.Data) call.Data->Node = DecimalOrZero(value);
  return written;
}

// The plant's name: the row, the node's text and the main window's caption.
bool WriteDescription(const TVariableCall& call, const std::string& value) {
  // Both description rows of kVariables lead here. They name no Field, so the row's field is given
  // directly below.
  TMainInterface* main = MainInterface();
  if (!main || !call.Node) return false;
  const bool written = main->SetRecord(call.Node, "ImpDescrizione", value);
  call.Node->SetText(value);
  main->UserInterfaceCommand(uicSetCaption, value);
  return written;
}

// Subnet, node and discovery each have two rows, one by fixed name and one by caption. Both share
// a setter and a field, so a value meets the same check whichever name it is written under.
constexpr TVariableRow kVariables[] = {
    {.Name = kMetaPhysicalId, .Get = AnswerPhysicalId},
    {.Name = kMetaIsPhysical, .Get = AnswerText},
    {.Name = kMetaState, .Get = AnswerState},
    {.Name = kMetaClassId, .Get = AnswerClassId},
    {.Name = kMetaDescription, .Get = AnswerDescription, .Set = WriteDescription},
    {.Match = TNameMatch::Caption, .Name = "Description", .Set = WriteDescription},
    {.Name = kMetaNetworkType, .Get = AnswerText},
    {.Name = kMetaIsSequenced, .Get = AnswerText},
    {.Name = kMetaIsMultipable, .Get = AnswerText},
    {.Name = kMetaMultipleCopiesPrompt, .Get = AnswerText},
    {.Name = kMetaAskSubnode, .Get = AnswerText},
    {.Name = kMetaSubnodePrompt, .Get = AnswerText},
    {.Name = kMetaInsertWizard, .Get = AnswerText},
    {.Name = kMetaRequiredAddresses, .Get = AnswerText, .Text = "0"},
    {.Name = kMetaOwnAddresses, .Get = AnswerText},
    {.Name = kMetaAddressVyr, .Get = AnswerText},
    {.Name = kMetaSubnet, .Get = AnswerSubnet, .Set = WriteSubnet, .Field = "ImpSubnet"},
    {.Match = TNameMatch::Caption, .Name = "LON Subnet", .Set = WriteSubnet, .Field = "ImpSubnet"},
    {.Name = kMetaNode, .Get = AnswerNode, .Set = WriteNode, .Field = "ImpNode"},
    {.Match = TNameMatch::Caption, .Name = "LON Node", .Set = WriteNode, .Field = "ImpNode"},
    {.Name = kMetaAVLines, .Get = AnswerText},
    {.Name = kMetaActiveAddressVyrList, .Get = AnswerText},
    {.Match = TNameMatch::Caption,
     .Name = "LON domain length",
     .Get = FieldValue,
     .Set = WriteCheckedField,
     .Field = "ImpDomainLen"},
    {.Match = TNameMatch::Caption,
     .Name = "LON domain",
     .Get = FieldValue,
     .Set = WriteCheckedField,
     .Field = "ImpDomain"},
    {.Match = TNameMatch::Caption,
     .Name = "LON Group",
     .Get = FieldValue,
     .Set = WriteCheckedField,
     .Field = "ImpGroup"},
    {.Name = kUseDiscovery, .Get = FieldValue, .Set = WriteCheckedField, .Field = "ImpDiscover"},
    {.Match = TNameMatch::Caption, .Name = "Use discovery", .Set = WriteCheckedField, .Field = "ImpDiscover"},
};

// The LON identity rows of the debug login mode: caption, type, key, field
// of the row (null: the value is the node's own variable of the key), maximum length.
struct TIdentityRow {
  const char* Caption;
  const char* Type;
  // Handed to the sheet with the value; it also names the variable to ask for when Field is null.
  const char* Key;
  const char* Field;
  int MaxLength;
};

constexpr TIdentityRow kIdentityRows[] = {
    {"LON domain length", "P:0=0,1=1,3=3,6=6", "ImpDomainLen", "ImpDomainLen", 0},
    {"LON domain", "HX", "ImpDomain", "ImpDomain", kDomainDigits},
    {"LON Group", "IT", "ImpGroup", "ImpGroup", 3},
    {"LON Subnet", "IT", kMetaSubnet, nullptr, 3},
    {"LON Node", "IT", kMetaNode, nullptr, 3},
};

constexpr std::uint8_t kEditableAccess = 0;
constexpr std::uint8_t kMaintenanceAccess = 1;

}  // namespace

// The span points into a static array, so PluginParameters can keep it for the life of the
// program.
std::span<const TVariableRow> PlantVariables() { return kVariables; }

bool BuildPlantDataSheet(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  TPluginFrame* frame = PluginInterface();
  if (!main || !frame || !node) return false;
  TTable* table = nullptr;
  // The row is looked up before the sheet is fetched, which leaves the sheet untouched when the
  // row is missing. CloseTable is called on this path too, possibly with a null table.
  if (!main->AccessRecord(node, table) || !table) {
    main->CloseTable(table);
    return false;
  }
  TDeviceData* sheet = main->GetDeviceData(node);
  if (sheet) {
    // The sheet is shared, so rows left from an earlier filling have to go before new ones are
    // added.
    sheet->ClearVariables();
    sheet->AddVariable(TranslateText("Description"), "CH", kDescriptionLength, kEditableAccess,
                       frame->GetData(node, kMetaDescription), kMetaDescription);
    // A plant of kind "Vyr" gets no discovery row in its sheet.
    if (main->GetPlantKind() != "Vyr") {
      sheet->AddVariable(TranslateText("Use discovery"), "P:" + TranslateText("Yes=True,No=False"), 0,
                         kEditableAccess, frame->GetData(node, kUseDiscovery), kUseDiscovery);
    }
    if (main->GetLoginMode() == lmDebug) {
      AddDiagnosticRows(*sheet, node);
      for (const TIdentityRow& row : kIdentityRows) {
        // Length, domain and group are read straight from the open table; subnet and node have no
        // Field and come through the frame, from AnswerSubnet and AnswerNode.
        const std::string value =
            row.Field ? table->FieldByName(row.Field).AsString() : frame->GetData(node, row.Key);
        sheet->AddVariable(TranslateText(row.Caption), row.Type, row.MaxLength, kMaintenanceAccess, value,
                           row.Key);
      }
    }
  }
  // Closed only now because the identity rows above still read from the table.
  main->CloseTable(table);
  // False also when the row was found but the host gave no sheet.
  return sheet != nullptr;
}
