// The plug-in frame's interface object: event dispatch and the common
// protocol of GetData and SetData.
#include "plugins/frame/PluginFrame.h"

#include <cctype>
#include <charconv>
#include <exception>

#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace {

// The role of each event code, by code.
constexpr TEventResult kEventResults[kEventCodeCount] = {
    TEventResult::Frame,    // 0 evBeginDrag
    TEventResult::Integer,  // 1 evAcceptDrop
    TEventResult::Zero,     // 2 evDragDrop
    TEventResult::Zero,     // 3 evEndDrag
    TEventResult::Zero,     // 4 evNodeAdded
    TEventResult::Zero,     // 5 evNodeRemoved
    TEventResult::Zero,     // 6 evNodeAddressChanged
    TEventResult::Zero,     // 7 evPhysicalIdChanged
    TEventResult::Truth,    // 8 evNodeCustomized
    TEventResult::Zero,     // 9 evNodeClick
    TEventResult::Zero,     // 10 evNodeReordered
    TEventResult::Zero,     // 11 evNodePrintDetail
    TEventResult::Zero,     // 12 evNodePrint
    TEventResult::Truth,    // 13 evSetFactoryDefault
    TEventResult::Zero,     // 14 evLonUpdateArrived
    TEventResult::Integer,  // 15 evNodeRemove
    TEventResult::Truth,    // 16 evProgramDevice
    TEventResult::Zero,     // 17 evChangePhysicalId
    TEventResult::Truth,    // 18 evReadDevice
    TEventResult::Zero,     // 19 evComputeAddress
    TEventResult::Zero,     // 20 evReleaseAddress
    TEventResult::Zero,     // 21 evDisplayCustomizable
    TEventResult::Zero,     // 22 evNodeCustomizeBegin
    TEventResult::Truth,    // 23 evNodeCustomizeEnd
    TEventResult::Zero,     // 24 evRenumberingSetNewAddressVyr
    TEventResult::Zero,     // 25 evRenumberingDone
};

// Field names and captions may be null or empty; both count as not given.
bool HasText(const char* text) { return text && *text; }

// Differing lengths settle the answer at once. Otherwise the characters are compared in upper
// case, so "ab12" and "AB12" are the same identifier.
bool SameIdentifier(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The first node of the tree from `first` on, other than `node`, whose
// record holds `id` (letters of either case: one device however it was
// typed); null when none.
TTreeNode* OtherNodeHolding(TTreeNode* first, TTreeNode* node, const std::string& id) {
  // The loop walks the siblings and the recursion goes down through the children, each node before
  // those below it. Leaving out `node` itself does not leave out its children, and a node without
  // a record is passed over.
  for (TTreeNode* each = first; each; each = each->GetNextSibling()) {
    const auto* data = static_cast<const TTreeNodeDeviceData*>(each->Data());
    if (each != node && data && SameIdentifier(data->PhysicalId, id)) return each;
    if (TTreeNode* below = OtherNodeHolding(each->GetFirstChild(), node, id)) return below;
  }
  return nullptr;
}

// Call this only from inside a catch block: the bare throw raises the current exception again to
// learn its type, and with none in flight it would end the process.
std::string ExceptionText() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

TEventResult EventResultOf(std::uint8_t code) {
  return code < kEventCodeCount ? kEventResults[code] : TEventResult::Zero;
}

TPluginFrame::TPluginFrame(const TPluginParameters& parameters) : parameters_(parameters) {
  for (const TEventBinding& binding : parameters.Handlers) {
    // When a code is bound twice the later binding wins, and a code beyond the table is ignored.
    if (binding.Code < kEventCodeCount) handlers_[binding.Code] = binding.Handler;
  }
  // The index is built from parameters_, which the initializer list has already set.
  IndexVariables();
}

void TPluginFrame::Trace(const std::string& text) const {
  DebugOutput((std::string(parameters_.ModelWord) + text).c_str());
}

// ---- Events ---------------------------------------------------------------------

int TPluginFrame::HandleEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) {
  try {
    // No exception from a handler goes past this point to the host; it becomes a debug line and
    // the answer 0.
    return Dispatch(node, source, code, record);
  } catch (...) {
    Trace("Errore: HandleEvent " + std::to_string(code) + ": " + ExceptionText());
    return 0;
  }
}

int TPluginFrame::Dispatch(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) {
  // The code is read as a signed byte, so 200 becomes -56 and is refused before it can index the
  // tables.
  const auto signedCode = static_cast<std::int8_t>(code);
  if (signedCode < 0 || signedCode >= kEventCodeCount) return 0;
  const TEventResult role = kEventResults[signedCode];
  // The frame answers this role by itself, 0 with a node and 1 without, and never calls a handler
  // bound to it.
  if (role == TEventResult::Frame) return node ? 0 : 1;
  TEventHandler handler = handlers_[signedCode];
  if (!handler) return 0;
  const int answer = handler(node, source, code, record);
  switch (role) {
    case TEventResult::Integer:
      return answer;
    case TEventResult::Truth:
      // Only the low byte decides: 256 gives 0, while 257 and -1 give 1.
      return (answer & 0xFF) != 0 ? 1 : 0;
    default:
      // For the Zero role the handler has still run for its effects; only its answer is dropped.
      return 0;
  }
}

// ---- Variables ------------------------------------------------------------------

bool TPluginFrame::RowMatches(const TVariableRow& row, const std::string& name) const {
  switch (row.Match) {
    case TNameMatch::Exact:
      return name == row.Name;
    case TNameMatch::Caption:
      // The caption is translated anew at each comparison, so these rows cannot be looked up under
      // a fixed text and are searched one by one.
      return name == TranslateText(row.Name);
    case TNameMatch::Custom:
      // A custom row without a matcher matches no name.
      return row.Matches && row.Matches(name);
  }
  return false;
}

void TPluginFrame::IndexVariables() {
  const std::span<const TVariableRow> rows = parameters_.Variables;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TVariableRow& row = rows[i];
    // A row enters the index of each access it offers: both when it has Get and Set, none when it
    // has neither.
    for (TVariableIndex* index : {row.Get ? &getters_ : nullptr, row.Set ? &setters_ : nullptr}) {
      if (!index) continue;
      // try_emplace keeps the first row of a repeated exact name, so the order of the table
      // decides, as in a search from the top.
      if (row.Match == TNameMatch::Exact)
        index->Exact.try_emplace(row.Name ? row.Name : "", i);
      else
        index->Others.push_back(i);
    }
  }
}

const TVariableRow* TPluginFrame::FindVariable(const TVariableIndex& index, const std::string& name) const {
  const std::span<const TVariableRow> rows = parameters_.Variables;
  const auto exact = index.Exact.find(name);
  // rows.size() stands for no exact row. It lies beyond every position, so the whole list of other
  // rows is then tried.
  const std::size_t first = exact == index.Exact.end() ? rows.size() : exact->second;
  // A caption or matcher row before the exact one wins.
  for (std::size_t i : index.Others) {
    // With the exact row at 5 and other rows at 2 and 7, only row 2 is tried before the exact one
    // is taken.
    if (i > first) break;
    if (RowMatches(rows[i], name)) return &rows[i];
  }
  return first < rows.size() ? &rows[first] : nullptr;
}

void TPluginFrame::LoadAddresses(TTreeNode* node, TTreeNodeDeviceData* data) {
  TMainInterface* main = MainInterface();
  // A number reads as 0 when the library names no field for it, when there is no host, or when the
  // stored text is not a decimal number.
  auto read = [&](const char* field) {
    return HasText(field) && main ? DecimalOrZero(main->GetRecord(node, field)) : 0;
  };
  data->Subnet = read(parameters_.SubnetField);
  data->Node = read(parameters_.NodeField);
  data->Address = read(parameters_.AddressField);
  // An address of 0 is recorded as 0 and not as -1, so Read does not go back to the row at each
  // question for a device that has no address.
  data->AddressLoaded = data->Address != 0 ? 1 : 0;
}

std::string TPluginFrame::GetData(TTreeNode* node, const std::string& name) {
  try {
    // A getter that throws gives an empty text, just like an unknown name; the debug line tells
    // them apart.
    return Read(node, name);
  } catch (...) {
    Trace("Errore: GetData: '" + name + "': " + ExceptionText());
    return {};
  }
}

std::string TPluginFrame::Read(TTreeNode* node, const std::string& name) {
  TTreeNodeDeviceData* data = NodeData(node);
  // The numbers must be loaded before the getter runs, because AnswerSubnet, AnswerNode and
  // AnswerAddress look only at the record.
  if (data && data->AddressLoaded < 0 && MainInterface()) LoadAddresses(node, data);
  if (const TVariableRow* row = FindVariable(getters_, name))
    return row->Get(TVariableCall{node, data, name, *row});
  Trace("Errore: GetData: variabile '" + name + "' sconosciuta");
  return {};
}

bool TPluginFrame::SetData(TTreeNode* node, const std::string& name, const std::string& value) {
  try {
    // Write and the setters it calls use the node without a test of their own, WriteField among
    // them, so a null node has to stop here.
    if (!node) {
      Trace("Errore: SetData: no node for '" + name + "'");
      return false;
    }
    const bool written = Write(node, name, value);
    // Only a write that succeeded marks the node as modified; a refused value leaves its state
    // alone.
    if (written && MainInterface()) MainInterface()->SetNodeState(node, nscModified);
    return written;
  } catch (...) {
    Trace("Errore: SetData: '" + name + "': " + ExceptionText());
    return false;
  }
}

bool TPluginFrame::Write(TTreeNode* node, const std::string& name, const std::string& value) {
  TTreeNodeDeviceData* data = NodeData(node);
  TMainInterface* main = MainInterface();
  // A variable answers to its meta name or to its translated caption; without a caption only the
  // meta name counts.
  const auto isName = [&](const char* meta, const char* caption) {
    return name == meta || (HasText(caption) && name == TranslateText(caption));
  };

  // This comes before the setter rows, so a library that supplies ChangePhysicalId gets the
  // duplicate check even if its table also has a setter for the name. Typing a node's own
  // identifier again is no duplicate, and an empty value skips the check.
  if (parameters_.ChangePhysicalId && isName(kMetaPhysicalId, parameters_.IdentifierCaption)) {
    // One identifier is one device: a value another node holds is refused
    // whichever road typed it, and both nodes stay as they were.
    if (main && !value.empty() && OtherNodeHolding(main->GetRootNode(), node, value)) {
      ShowMessage(TranslateText("ERROR:\nS/N or Id code duplicated!"), {}, MsgIcon::Error);
      return false;
    }
    return parameters_.ChangePhysicalId(node, value);
  }
  // A library's own setter of a name wins over the frame's answers below.
  if (const TVariableRow* row = FindVariable(setters_, name))
    return row->Set(TVariableCall{node, data, name, *row}, value);
  // The description is the text of the tree node, so nothing is written to the row here.
  if (isName(kMetaDescription, "Description")) {
    node->SetText(value);
    return true;
  }
  if (HasText(parameters_.SubnetField) && main && isName(kMetaSubnet, "LON Subnet")) {
    const bool written = main->SetRecord(node, parameters_.SubnetField, value);
    // The record has to follow the row, because Read does not load the number again while
    // AddressLoaded is zero or more.
    if (data) data->Subnet = DecimalOrZero(value);
    return written;
  }
  if (HasText(parameters_.NodeField) && main && isName(kMetaNode, "LON Node")) {
    const bool written = main->SetRecord(node, parameters_.NodeField, value);
    if (data) data->Node = DecimalOrZero(value);
    return written;
  }
  // The value stays out of the line: it may be a door-open or secret code.
  Trace("Errore: SetData: variabile '" + name + "' sconosciuta.");
  // The false answer keeps SetData from marking the node as modified.
  return false;
}

// ---- Helpers ------------------------------------------------------------------------

std::string TranslateText(const std::string& english) {
  // Without a host the English text stands in for its translation.
  TMainInterface* main = MainInterface();
  return main ? main->Translate(english.c_str()) : english;
}

TTreeNodeDeviceData* NodeData(TTreeNode* node) {
  // Null means either no node or a node without a record. The cast relies on every node's data
  // being a TTreeNodeDeviceData.
  return node ? static_cast<TTreeNodeDeviceData*>(node->Data()) : nullptr;
}

int DecimalOrZero(const std::string& text) {
  int value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars accepts a minus sign but no plus sign, so a leading '+' is stepped over first.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole text must be used up: "+7" gives 7 and "-3" gives -3, but "7x", " 7", a lone "+" and
  // a number too large for an int all give 0. A result of 0 therefore does not prove that the text
  // was "0".
  return error == std::errc() && end == last && first != last ? value : 0;
}

std::string AnswerPhysicalId(const TVariableCall& call) { return call.Data ? call.Data->PhysicalId : ""; }
std::string AnswerState(const TVariableCall& call) { return call.Data ? call.Data->State : ""; }
std::string AnswerClassId(const TVariableCall& call) { return call.Data ? call.Data->ProgramId : ""; }
std::string AnswerDescription(const TVariableCall& call) { return call.Node ? call.Node->Text() : ""; }
std::string AnswerSubnet(const TVariableCall& call) {
  return call.Data ? std::to_string(call.Data->Subnet) : "";
}
std::string AnswerNode(const TVariableCall& call) { return call.Data ? std::to_string(call.Data->Node) : ""; }
std::string AnswerAddress(const TVariableCall& call) {
  return call.Data ? std::to_string(call.Data->Address) : "";
}
// The null test is needed because a std::string must not be made from a null pointer.
std::string AnswerText(const TVariableCall& call) { return call.Row.Text ? call.Row.Text : ""; }
std::string AnswerTranslated(const TVariableCall& call) { return TranslateText(AnswerText(call)); }

std::string FieldValue(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  if (!main || !call.Node || !HasText(call.Row.Field)) return {};
  return main->GetRecord(call.Node, call.Row.Field);
}

std::string FieldValueDefault(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  // The row's Text is the default here: it is the answer when there is no host, node or field, and
  // otherwise it goes to the host as the fallback.
  const std::string fallback = AnswerText(call);
  if (!main || !call.Node || !HasText(call.Row.Field)) return fallback;
  return main->GetRecordDefault(call.Node, call.Row.Field, fallback);
}

bool WriteField(const TVariableCall& call, const std::string& value) {
  TMainInterface* main = MainInterface();
  if (!main || !HasText(call.Row.Field)) return false;
  return main->SetRecord(call.Node, call.Row.Field, value);
}
