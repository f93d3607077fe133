// The handlers most plug-in libraries share, run with the library's own hooks.
#include "plugins/frame/CommonHandlers.h"

#include <cstdio>
#include <vector>

#include "platform/FormatCheck.h"
#include "platform/MessageBox.h"
#include "platform/data/DataSet.h"
#include "platform/datasheet/DataSheetGrid.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/BusRules.h"

namespace {

// A null node, a missing hook and a missing row all give false, so the callers handle them with
// one message.
bool BuildSheet(TTreeNode* node) {
  const TCommonHandlerHooks& hooks = CommonHandlerHooks();
  return node && hooks.BuildDataSheet && hooks.BuildDataSheet(node);
}

// True while `node` (identified by `id`) is still a node of `tree`: a handler
// that lets other events run may see it deleted meanwhile.
bool StillInTree(TTreeNodes* tree, std::uint64_t id, TTreeNode* node) {
  // The pointer is compared but not followed, so it may already be dangling. The id must therefore
  // have been read while the node was still alive.
  return tree && tree->FindById(id) == node;
}

// Locates the node's row and deletes it; true when it was found.
bool DeleteDeviceRow(TMainInterface* main, TTreeNode* node) {
  TTable* table = nullptr;
  const bool found = main->AccessRecord(node, table);
  if (found && table) table->Delete();
  // Closed whether or not the row was found: AccessRecord can hand out an open table without being
  // positioned on the node's row.
  main->CloseTable(table);
  return found;
}

// Sends evNodeRemove to each child of `node` until it has none. A child still
// in place after its own evNodeRemove (a type without plug-in, a refused
// delivery) is deleted here, so that the loop always ends. False when `node`
// itself left the tree meanwhile.
bool RemoveChildren(TMainInterface* main, TTreeNode* node) {
  TTreeNodes* tree = node->Owner();
  // Read before the first event goes out; afterwards `node` may be deleted, and reading its id
  // then would touch freed memory.
  const std::uint64_t id = node->Id();
  while (StillInTree(tree, id, node)) {
    // Fetched afresh in each round, because the event may have removed siblings too and a
    // remembered next child could be gone.
    TTreeNode* child = main->GetFirstChild(node);
    if (!child) return true;
    const std::uint64_t childId = child->Id();
    main->PostEventExtended(node, evNodeRemove, nullptr, child, 0);
    // A child that its own handler deleted fails the first test and is not deleted twice. When the
    // parent has gone meanwhile, the child is left alone and the loop condition ends the loop.
    if (StillInTree(tree, childId, child) && StillInTree(tree, id, node)) main->DeleteNode(child);
  }
  return false;
}

// The state is set first, since `node` must not be used after DeleteNode. Callers likewise may not
// touch it afterwards.
void MarkRemovedAndDelete(TMainInterface* main, TTreeNode* node) {
  main->SetNodeState(node, nscRemoved);
  main->DeleteNode(node);
}

}  // namespace

// ---- Event handlers ------------------------------------------------------------------------

int OnDisplayCustomizable(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return 0;
  if (BuildSheet(node)) {
    if (TDeviceData* sheet = main->GetDeviceData(node)) sheet->ShowReadOnly(1);
  } else {
    const TTreeNodeDeviceData* data = NodeData(node);
    ShowPlainMessage(TranslateText("Cannot display device data of: ") + (data ? data->PhysicalId : ""));
  }
  return 0;
}

int OnNodeRemove(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return 0;
  TTable* table = nullptr;
  const bool found = main->AccessRecord(node, table);
  // This first lookup only tells whether the row exists. The table is closed before the children's
  // handlers run, so it is not held open while they work on the database.
  main->CloseTable(table);
  int answer = 0;
  if (found) {
    // The node left the tree during the children's removal, so `node` is no longer valid and
    // neither the row nor the node may be handled through it.
    if (!RemoveChildren(main, node)) return 0;
    // Located again: the children's removal may have changed the table.
    answer = DeleteDeviceRow(main, node) ? 1 : 0;
  }
  // Comes after the row's deletion, because AccessRecord locates the row through the node.
  MarkRemovedAndDelete(main, node);
  return answer;
}

int OnRowlessNodeRemove(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return 0;
  // When the children's removal already took the node out of the tree, nothing is left to mark,
  // and the event still counts as done.
  if (RemoveChildren(main, node)) MarkRemovedAndDelete(main, node);
  return 1;
}

int OnNodePrintNothing(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  // The record and both of its text pointers may be null; whatever is present is emptied.
  if (const auto* print = static_cast<const TNodePrintRecord*>(record)) {
    if (print->Title) print->Title->clear();
    if (print->Body) print->Body->clear();
  }
  return 0;
}

int OnNodeCustomizeBegin(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return 0;
  if (BuildSheet(node)) {
    if (TDeviceData* sheet = main->GetDeviceData(node)) sheet->BeginEdit();
  } else {
    ShowPlainMessage(TranslateText("Cannot open the table") +
                     main->GetDataTableName(CommonHandlerHooks().ClassId));
  }
  return 0;
}

int OnNodeCustomizeEnd(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return 0;
  TDeviceData* sheet = main->GetDeviceData(node);
  if (!sheet) return 0;
  const auto* end = static_cast<const TNodeCustomizeEndRecord*>(record);
  // Dropping the edit also answers 1, so 0 after this point means that the library's validation
  // kept the sheet open.
  if (!end || end->Reason != kCustomizeEndPost) {
    sheet->CancelEdit();
    sheet->DetachGrid();
    return 1;
  }
  const TValidateDataSheet validate = CommonHandlerHooks().ValidateDataSheet;
  // Leaves before PostEdit and DetachGrid, so the user can correct the value in the sheet that is
  // still open.
  if (validate && !validate(node)) return 0;
  sheet->PostEdit();
  // The changes are collected first: a setter may rebuild the shared sheet.
  std::vector<std::pair<std::string, std::string>> changes;
  for (int index = 0; index < sheet->Count(); ++index) {
    // False means there is no change to pass on. With three rows of which the second was edited,
    // `changes` holds one pair and SetData runs once.
    if (!sheet->CommitVariable(index)) continue;
    // Name and value are copied at once, because this pointer may not outlive a rebuild of the
    // sheet by a setter.
    const TDeviceVariable* variable = sheet->GetVariable(index);
    changes.emplace_back(variable->Name, variable->Value);
  }
  if (TPluginFrame* frame = PluginInterface())
    for (const auto& [name, value] : changes) frame->SetData(node, name, value);
  sheet->DetachGrid();
  return 1;
}

int OnNodeClick(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) {
  const auto* click = static_cast<const TNodeClickRecord*>(record);
  if (!click) return 0;
  // Buttons other than left and right do nothing.
  if (click->Button == mbLeft) {
    OnDisplayCustomizable(node, source, code, record);
  } else if (click->Button == mbRight) {
    if (const TEventHandler button = CommonHandlerHooks().DataSheetButton) button(node, source, code, record);
  }
  return 0;
}

int OnLonUpdateArrived(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* update = static_cast<const TLonUpdateArrivedRecord*>(record);
  const TParseDeviceReply parse = CommonHandlerHooks().ParseDeviceReply;
  if (update && update->Message && parse) parse(*update->Message);
  return 0;
}

int IgnoreEvent(TTreeNode*, TTreeNode*, std::uint8_t, void*) { return 0; }

int RefuseEvent(TTreeNode*, TTreeNode*, std::uint8_t, void*) { return 0; }

int RefuseReadDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  const auto* data = node ? static_cast<const TTreeNodeDeviceData*>(node->Data()) : nullptr;
  // Written in the same "Text (id)" form as DeviceNamed, but taken straight from the node at hand,
  // without looking it up by its identifier.
  if (data) ReportUnreadable(node->Text() + " (" + data->PhysicalId + ")");
  return 0;
}

int AcceptEvent(TTreeNode*, TTreeNode*, std::uint8_t, void*) { return 1; }

bool AcceptDataSheet(TTreeNode*) { return true; }

// ---- Other common routines ----------------------------------------------------------------

bool ChangePhysicalId(TTreeNode* node, const std::string& newId) {
  TMainInterface* main = MainInterface();
  TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data || newId.empty()) return false;
  TTable* table = nullptr;
  // A row reported as found without a table counts as failure too, since there is nothing to edit.
  if (!main->AccessRecord(node, table) || !table) {
    main->CloseTable(table);
    return false;
  }
  table->Edit();
  table->FieldByName("DspNeuronId").SetAsString(newId);
  table->Post();
  table->Close();
  // Changed after Post, so that an error of the data layer while storing leaves the node with its
  // old identifier and state.
  data->PhysicalId = newId;
  main->SetNodeState(node, nscIdChanged);
  main->CloseTable(table);
  return true;
}

bool RefusePhysicalIdChange(TTreeNode*, const std::string&) { return false; }

void ResetExchangeState() {
  if (TMainInterface* main = MainInterface()) main->ResetRequestStates();
  // The hook points at the library's own state byte, so the write takes effect there directly.
  if (std::uint8_t* state = CommonHandlerHooks().ExchangeState) *state = 0;
}

std::string TranslateFormatText(const char* english) {
  const std::string source = english ? english : "";
  const std::string translated = TranslateText(source);
  // A translation that turned "%d" into "%s" would make snprintf read an int as a pointer; such a
  // text is dropped for the English one.
  return SameConversions(source, translated) ? translated : source;
}

namespace {

template <class Value>
std::string FormatChecked(const std::string& format, Value value) {
  // The first pass writes nothing and returns the length without the closing zero. The buffer gets
  // one character more for that zero, and the resize below cuts it off again.
  const int length = std::snprintf(nullptr, 0, format.c_str(), value);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), value);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// True when `format` takes exactly one argument of the kind `letters` names.
bool TakesOne(const std::string& format, const char* letters) {
  const std::vector<std::string> conversions = FormatConversions(format);
  // The callers pass a single argument. A second conversion would read one that was not passed,
  // and with none there is nothing to insert.
  if (conversions.size() != 1) return false;
  const std::string& signature = conversions.front();
  // A signature of more than one character is refused, because the argument passed is a plain int
  // or a plain character pointer.
  return signature.size() == 1 && std::string(letters).find(signature[0]) != std::string::npos;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

std::string FormatTranslated(const char* englishFormat, int value) {
  const std::string format = TranslateFormatText(englishFormat);
  // A format that does not take exactly one integer comes back unformatted. "Call button %02d"
  // with 7 gives "Call button 07".
  if (!TakesOne(format, "diouxXc")) return format;
  return FormatChecked(format, value);
}

std::string FormatTranslated(const char* englishFormat, const std::string& value) {
  const std::string format = TranslateFormatText(englishFormat);
  if (!TakesOne(format, "s")) return format;
  return FormatChecked(format, value.c_str());
}

#pragma GCC diagnostic pop

void ShowPlainMessage(const std::string& text) { ShowMessage(text); }

void RefuseSheetValue(TDeviceData& sheet, const std::string& caption, const std::string& message,
                      const std::string& form) {
  TDeviceVariable* variable = sheet.FindVariable(caption);
  // A copy, so the box can quote the refused value; a caption that is not in the sheet shows as
  // empty quotes.
  const std::string refused = variable ? variable->Value : std::string();
  ShowMessage(message + "\n" + caption + ": \"" + refused + "\"\n" + TranslateText("Expected:") + " " + form +
                  "\n" + TranslateText("The value from before the edit is shown again."),
              {}, MsgIcon::Error);
  if (!variable) return;
  variable->Value = variable->OriginalValue;
  // The grid shows its own copy until refreshed; a sheet without a grid needs no more than the
  // restored value.
  if (TDataSheetGrid* grid = sheet.Grid()) grid->RefreshValues(sheet);
}

TDeviceRow::TDeviceRow(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  // `table_` is filled even when the row is missing, so the destructor closes a table that was
  // opened in vain.
  if (main && node) found_ = main->AccessRecord(node, table_);
  // A table that is not open cannot stand on a row, whatever AccessRecord answered.
  if (table_ && !table_->Active()) found_ = false;
}

TDeviceRow::~TDeviceRow() {
  if (!table_) return;
  // An edit or insert that the handler did not post is dropped before closing, so a half-filled
  // row is not stored.
  if (table_->State() == dsEdit || table_->State() == dsInsert) table_->Cancel();
  // `table_` is set only if the constructor found a host; that host must stay attached as long as
  // this object lives.
  MainInterface()->CloseTable(table_);
}

void AddDiagnosticRows(TDeviceData& sheet, TTreeNode* node) {
  static constexpr const char* kNames[] = {
      kMetaPhysicalId,
      kMetaState,
      kMetaClassId,
      kMetaDescription,
      kMetaNetworkType,
      kMetaIsSequenced,
      kMetaIsMultipable,
      kMetaMultipleCopiesPrompt,
      kMetaAskSubnode,
      kMetaSubnodePrompt,
      kMetaRequiredAddresses,
      kMetaOwnAddresses,
      kMetaAddressVyr,
      kMetaSubnet,
      kMetaNode,
      kMetaAVLines,
  };
  constexpr std::uint8_t kDiagnosticAccess = 5;
  // Without an interface object the rows still appear, with empty values.
  TPluginFrame* self = PluginInterface();
  for (const char* name : kNames)
    sheet.AddVariable(name, "CH", 0, kDiagnosticAccess, self ? self->GetData(node, name) : std::string(), "");
}
