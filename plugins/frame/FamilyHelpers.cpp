// Routines the device-family libraries share (FamilyHelpers.h).
#include "plugins/frame/FamilyHelpers.h"

#include <cctype>
#include <cstdio>

#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/RecordLonAddress.h"
#include "plugins/frame/UserDevices.h"

// Carries the steps that device creations, bus exchanges, data sheets and printouts have in
// common. A creation asks DataTableOpens first, then calls AddDeviceNode and then WriteCreatedRow,
// which deletes the node again when its row is not written. Between those steps the node's
// TTreeNodeDeviceData record holds the type, the identifier and the numbers. Sheets and print
// bands are built from tables of row descriptions, with values read through the library's own
// GetData. The host comes from MainInterface(), which may be null; AddDeviceNode does not test it,
// so its caller must have a host.
bool IdentifierInTree(const std::string& id) { return LiveNodeHolding(id) != nullptr; }

bool DataTableOpens(const std::string& classId) {
  TMainInterface* main = MainInterface();
  if (!main) return false;
  TTable* table = nullptr;
  // OpenTable hands the table back through its last argument. Only the answer matters here, so the
  // table is given straight to CloseTable, after a failed opening too.
  const bool opened = main->OpenTable(0, main->GetDataTableName(classId), table);
  main->CloseTable(table);
  return opened;
}

TTreeNode* AddDeviceNode(TTreeNode* parent, const std::string& classId, const std::string& physicalId) {
  TMainInterface* main = MainInterface();
  TTreeNode* node = main->AddNode(parent);
  node->SetImageIndex(main->GetImageIndex(classId));
  // The selected image repeats the normal one, so the icon stays the same when the node is
  // selected.
  node->SetSelectedIndex(node->ImageIndex());
  auto* data = new TTreeNodeDeviceData;
  data->ProgramId = classId;
  data->PhysicalId = physicalId;
  data->State = kStateNew;
  // An AddressLoaded below zero makes TPluginFrame::Read fetch the three numbers from the row
  // before it answers; 0 and 1 both count as loaded.
  data->Subnet = data->Node = data->Address = data->AddressLoaded = -1;
  node->SetData(data);
  return node;
}

bool WriteCreatedRow(TTreeNode* node, const std::function<bool(TTable&)>& write) {
  TMainInterface* main = MainInterface();
  TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data) return false;
  const std::string modelWord = PluginInterface() ? PluginInterface()->Parameters().ModelWord : "";
  bool written = false;
  std::string problem;
  try {
    TDeviceRow row(node);
    if (TTable* table = row.Table()) {
      // A row found for a node just made is reused through Edit; appending would leave two rows
      // for one identifier.
      if (row.Found()) {
        DebugOutput((modelWord + ": " + TranslateText("Duplicated phisical ID") + data->PhysicalId).c_str());
        table->Edit();
      } else {
        table->Append();
      }
      // When `write` answers false, `problem` stays empty and the node is deleted below without a
      // message box. A table that does not open, or an exception, fills it.
      if (write(*table)) {
        table->Post();
        written = true;
      }
    } else {
      problem = TranslateText("Cannot open the table") + main->GetDataTableName(data->ProgramId);
    }
  } catch (const std::exception& error) {
    // A standard exception from the row, from `write` or from Post ends here with `written` still
    // false, so the node is removed like after any other failure.
    problem = error.what();
  }
  if (!written) {
    // A device is never left in the tree without its row.
    if (!problem.empty()) {
      DebugOutput((modelWord + ": " + problem).c_str());
      ShowPlainMessage(TranslateText("The device was not added: its row cannot be written.") + "\n" +
                       node->Text() + " (" + data->PhysicalId + "): " + problem);
    }
    // The node is gone after this call, so a caller that gets false must not use its pointer
    // again.
    main->DeleteNode(node);
    return false;
  }
  // The host's look-ups while the row was being made may have loaded the
  // numbers of a row not yet there: the next question loads them again.
  data->AddressLoaded = -1;
  main->SetNodeState(node, nscCreated);
  return true;
}

std::vector<std::string> RowFieldTexts(TTable& table) {
  std::vector<std::string> texts;
  for (int index = 0; index < table.FieldCount(); ++index) texts.push_back(table.Fields(index).AsString());
  return texts;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

std::string CannotFindDeviceText(const std::string& physicalId, int plant) {
  const std::string format = TranslateFormatText("Cannot find device '%s' on plant %d");
  // The first call only measures. For "AB12" and plant 3 the English text has 36 characters; the
  // buffer gets 37 because snprintf also writes a closing zero, which the last resize cuts off.
  const int length = std::snprintf(nullptr, 0, format.c_str(), physicalId.c_str(), plant);
  // A formatting error (negative) or an empty result gives back the format itself, with its
  // placeholders unfilled.
  if (length <= 0) return format;
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), physicalId.c_str(), plant);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

#pragma GCC diagnostic pop

namespace {

// A whole decimal number (an optional sign, then digits only).
bool WholeNumber(const std::string& text, int& value) {
  std::size_t first = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // Catches the empty text (0 == 0) and a lone sign (1 == 1). The limit of ten characters includes
  // the sign.
  if (first == text.size() || text.size() > 10) return false;
  for (std::size_t i = first; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  value = std::stoi(text);
  return true;
}

}  // namespace

bool ReadPlantLonValues(TPlantLonValues& values, std::string& problem) {
  TMainInterface* main = MainInterface();
  TTreeNode* plant = main ? main->GetRootNode() : nullptr;
  if (!plant) {
    problem = TranslateText("LON Group");
    return false;
  }
  // The values are collected aside because the group may already be read when the length turns out
  // to be wrong; the caller's copy changes only after both have passed.
  TPlantLonValues read;
  for (const auto& [caption, target] :
       {std::pair<const char*, int*>{"LON Group", &read.Group},
        std::pair<const char*, int*>{"LON domain length", &read.DomainLength}}) {
    const std::string name = TranslateText(caption);
    const std::string text = main->GetData(plant, name);
    if (!WholeNumber(text, *target)) {
      problem = name + ": '" + text + "'";
      return false;
    }
  }
  // Unlike the two numbers, the domain is taken as it stands, even when empty, and never makes the
  // reading fail.
  read.Domain = main->GetData(plant, TranslateText("LON domain"));
  values = read;
  return true;
}

TProgramStart ProgrammingStart(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  const TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data) return TProgramStart::Fail;
  // These cases are sorted out before the identifier check, so a virtual device is skipped quietly
  // and gets no refusal or " FAIL! ".
  if (!main->IsConnected() || !main->GetRootNode() || data->State == kStateInStep ||
      data->State == kStateVirtual || data->State == kStateNotInTree)
    return TProgramStart::Skip;
  if (!CheckIdentifierOfType(data->ProgramId, data->PhysicalId)) {
    AppendOutcome(false);
    return TProgramStart::Fail;
  }
  return TProgramStart::Go;
}

// Go also gives 0, the same as Fail, so a handler must test for Go before it returns this answer.
int AnswerOf(TProgramStart start) { return start == TProgramStart::Skip ? 1 : 0; }

std::string FactoryResetTarget(const void* record) {
  TMainInterface* main = MainInterface();
  const auto* event = static_cast<const TSetFactoryDefaultRecord*>(record);
  if (!main || !event || !event->PhysicalId || !event->Class || !main->IsConnected()) return {};
  const std::string& id = *event->PhysicalId;
  // A '$' anywhere in the identifier marks it as virtual; FillPrintBand uses the same test.
  if (id.empty() || id.find('$') != std::string::npos) return {};
  return CheckIdentifierOfType(*event->Class, id) ? id : std::string();
}

// `state` is a reference because it changes while the message loop runs. A copy would never show
// the new value, so the caller must pass the variable that the exchange itself updates.
bool WaitForExchangeState(const std::uint8_t& state, std::uint8_t target, int ms) {
  TMainInterface* main = MainInterface();
  if (!main) return false;
  // With `ms` at 2000 the bus time-out is set to 2 seconds and the outer bound to 3, so the host's
  // time-out normally comes first.
  main->StartTimeout(ms);
  // The bus time-out ends the wait; the bound behind it only guards against
  // a time-out that never fires.
  Gui().WaitUntil([&] { return state == target || main->TimedOut(); }, GuiThreadServices::Millis(ms + 1000));
  main->StopTimeout();
  // The state is compared once more, so an exchange that finished just as the time-out fired still
  // counts as reached.
  return state == target;
}

void AppendOutcome(bool done) {
  if (TMainInterface* main = MainInterface())
    main->UserInterfaceCommand(uicAppendStatusText, main->Translate(done ? " Done " : " FAIL! "));
}

bool IsHexText(const std::string& text) {
  if (text.empty()) return false;
  // The cast keeps characters above 127 from reaching isxdigit as negative numbers, for which its
  // behaviour is undefined.
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

void AddSheetRows(TDeviceData& sheet, TTreeNode* node, std::span<const TSheetRow> rows) {
  for (const TSheetRow& row : rows) {
    // The finished caption may also serve as the key and as the name asked for. A translated row
    // therefore reads its value under the translated caption, not the English one.
    const std::string caption = row.CaptionAsIs ? std::string(row.Caption) : TranslateText(row.Caption);
    std::string type = row.Type;
    // Only the tail is translated; the first part of the type reaches the sheet unchanged.
    if (row.TypeTail) type += TranslateText(row.TypeTail);
    std::string key;
    if (row.KeyFrom == TSheetKey::Given) key = row.Key;
    if (row.KeyFrom == TSheetKey::Caption) key = caption;
    std::string value;
    if (row.ValueFrom == TSheetValue::Caption) value = OwnData(node, caption);
    if (row.ValueFrom == TSheetValue::Name) value = OwnData(node, row.ValueName);
    sheet.AddVariable(caption, type, row.MaxLength, row.Access, value, key);
  }
}

void FillPrintBand(TTreeNode* node, std::uint8_t code, void* record, bool lonAddress,
                   std::span<const TReportLine> detail) {
  auto* print = static_cast<TNodePrintRecord*>(record);
  TMainInterface* main = MainInterface();
  TPluginFrame* self = PluginInterface();
  if (!main || !self || !node || !print) return;
  // Lines of a body are separated by line feed and carriage return, in this order.
  static constexpr char kLineBreak[] = "\n\r";
  // A node at level 2 gets 2 * 8 + 10 = 26. Indent, Title and Body are each optional, and a null
  // one is passed over.
  if (print->Indent) *print->Indent = node->Level() * 8 + 10;
  std::string physicalId = self->GetData(node, kMetaPhysicalId);
  if (physicalId.find('$') != std::string::npos) physicalId = "--";
  std::string body = TranslateText("S/N or Id code") + ": " + physicalId;
  if (code == evNodePrintDetail) {
    if (lonAddress)
      body += kLineBreak + TranslateText("LON Subnet") + ": " + self->GetData(node, kMetaSubnet) + " " +
              TranslateText("LON Node") + ": " + self->GetData(node, kMetaNode);
    for (const TReportLine& line : detail) {
      const std::string caption = TranslateText(line.Caption);
      std::string value;
      if (line.Type) {
        std::string type = line.Type;
        if (line.TypeTail) type += TranslateText(line.TypeTail);
        value = main->FormatParameterValue(node, caption, type, line.MaxLength, line.Hide);
      } else {
        value = self->GetData(node, caption);
      }
      body += kLineBreak + caption + ": " + value;
    }
  }
  if (print->Title) *print->Title = self->GetData(node, kMetaDescription);
  if (print->Body) *print->Body = body;
}

TDeviceData* ClearedSheetOfRow(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return nullptr;
  {
    // The inner block ends the row object before the sheet is asked for; only the answer of Found
    // is needed.
    TDeviceRow row(node);
    if (!row.Found()) return nullptr;
  }
  TDeviceData* sheet = main->GetDeviceData(node);
  if (sheet) sheet->ClearVariables();
  return sheet;
}

void AddDebugRows(TDeviceData& sheet, TTreeNode* node, std::span<const TSheetRow> rows) {
  TMainInterface* main = MainInterface();
  if (!main || main->GetLoginMode() != lmDebug) return;
  AddDiagnosticRows(sheet, node);
  AddSheetRows(sheet, node, rows);
}

bool IsLonSubnetName(const std::string& name) {
  return name == kMetaSubnet || name == TranslateText("LON Subnet");
}

bool IsLonNodeName(const std::string& name) { return name == kMetaNode || name == TranslateText("LON Node"); }

// Changes only the number in the node's record, not the row, so a later LoadAddresses replaces it.
// Without a record nothing is stored, yet the answer is still true.
bool WriteSubnetInRecord(const TVariableCall& call, const std::string& value) {
  if (call.Data) call.Data->Subnet = DecimalOrZero(value);
  return true;
}

// Works like WriteSubnetInRecord for the node number: "12" stores 12, while "12a" stores 0 because
// DecimalOrZero wants the whole text to be a number.
bool WriteNodeInRecord(const TVariableCall& call, const std::string& value) {
  if (call.Data) call.Data->Node = DecimalOrZero(value);
  return true;
}
