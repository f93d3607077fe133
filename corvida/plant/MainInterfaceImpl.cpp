// The host's TMainInterface: thin forwarders to the units that own each
// subject, the small accessors of the shell's state, the packet readers and
// the bus-request forwarders.
#include "corvida/plant/MainInterfaceImpl.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/NodeStates.h"
#include "corvida/plant/ShellState.h"
#include "corvida/plant/TreePersistence.h"
#include "platform/CodePages.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"

// Answers the host interface by handing each subject to its owner: tree queries, address
// calculation, tables, event delivery and the shell's state. Bus calls go through bus_, which may
// be null; then senders do nothing and requests answer false. Most requests with a result run
// inside RoutedRequest, which switches reply routing on for just the length of the call. The
// packet readers share a position counted from 1 that each read moves on, so successive calls take
// a packet apart from left to right. The pointer below lets free functions reach the interface
// object.
TMainInterfaceImpl* HostInterface = nullptr;

// Without an interface object the new kind is dropped, not kept for later.
void SetPlantKind(const std::string& kind) {
  if (HostInterface) HostInterface->SetPlantKind(kind);
}

bool IsVyrBusConnection() { return HostInterface && HostInterface->IsVyrBusConnection(); }

namespace {

// The waits of the list erasures (DeleteDatabaseList and its quick form).
constexpr int kListEraseTimeoutMs = 60000;
constexpr int kListEraseQuickTimeoutMs = 5000;
// The pause after a message sent without waiting for its answer.
constexpr int kNoWaitPauseMs = 2500;

// A node's data is an untyped pointer, so the cast relies on the plant tree's nodes carrying this
// record type. The result is null for a null node as well as for a node without data, and callers
// have to test it.
const TTreeNodeDeviceData* RecordOf(const TTreeNode* node) {
  return node ? static_cast<const TTreeNodeDeviceData*>(node->Data()) : nullptr;
}

// `text` without the blanks and control characters at both ends.
std::string Trimmed(const std::string& text) {
  // Two indexes close in from both ends and stop when they meet, so a text of blanks alone gives
  // an empty one. Comparing as unsigned char keeps bytes from 0x80 up, such as accented letters,
  // from counting as negative and being cut off.
  std::string::size_type begin = 0;
  std::string::size_type end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

// The value of one character of a packet: a digit's value, for any other
// character its code minus 55 (so "A" to "F" give 10 to 15).
int PacketDigit(char character) {
  // There is no check of the character: "A" is 65 and gives 10, and the letters are expected in
  // upper case.
  const int code = static_cast<unsigned char>(character);
  return character >= '0' && character <= '9' ? code - '0' : code - 55;
}

// Upper case, the form that PacketDigit reads back as 10 to 15.
const char kHexDigits[] = "0123456789ABCDEF";

// Only the low eight bits are written, as exactly two digits: 5 gives "05" and 0x1A3 gives "A3".
void AppendHexByte(std::string& text, unsigned value) {
  text += kHexDigits[(value >> 4) & 0x0F];
  text += kHexDigits[value & 0x0F];
}

void Pause(int milliseconds) { Gui().Sleep(std::chrono::milliseconds(milliseconds)); }

// Reply routing for the time of one waiting request, also when it throws.
class ReplyRouting {
 public:
  // Routing is a plain switch. The destructor turns it off without restoring an earlier state, so
  // one request's guard must not live inside another's.
  explicit ReplyRouting(TBusRequestEngine& engine) : engine_(engine) {
    engine_.SetRouteRepliesToEngine(true);
  }
  ~ReplyRouting() { engine_.SetRouteRepliesToEngine(false); }
  ReplyRouting(const ReplyRouting&) = delete;
  ReplyRouting& operator=(const ReplyRouting&) = delete;

 private:
  TBusRequestEngine& engine_;
};

}  // namespace

// ---- Construction ---------------------------------------------------------------------

int TMainInterfaceImpl::RecordHost::GetPlantCode() const { return shell_.PlantCode(); }

// Gives one entry for each registered type, in the registry's index order. Types with an empty
// table name are not filtered out.
std::vector<TRegisteredDataTable> TMainInterfaceImpl::RecordHost::GetRegisteredDataTables() const {
  std::vector<TRegisteredDataTable> tables;
  tables.reserve(static_cast<size_t>(registry_.Count()));
  for (int index = 0; index < registry_.Count(); ++index)
    tables.push_back({registry_.ProgramId(index), registry_.Item(index)->DataTable});
  return tables;
}

std::string TMainInterfaceImpl::RecordHost::DataTableName(const std::string& programId) const {
  // An unknown program identifier gives an empty table name, the same answer as a type registered
  // without a table.
  const TDeviceInfo* info = registry_.Find(programId);
  return info ? info->DataTable : std::string();
}

// The parts get functions instead of present values where the shell's state may change, so a plant
// tree opened later is found at the next call. Those functions capture this object, which
// therefore has to stay at its address as long as its parts are in use. The result of
// VirtualIds(), by contrast, is handed to addresses_ once, here.
TMainInterfaceImpl::TMainInterfaceImpl(TShellState& shell, TDeviceRegistry& registry, TDatabase& database)
    : shell_(shell),
      registry_(registry),
      recordHost_(shell, registry),
      tables_(database, recordHost_),
      events_(TEventContext{&registry, [this] { return shell_.PlantTree(); },
                            [this] { return shell_.LoginMode(); }}),
      queries_(TTreeQueriesContext{&registry, [this] { return shell_.PlantTree(); },
                                   [this] { shell_.SetPlantModified(true); },
                                   [this](TTreeNode* source, std::uint8_t code, void* record) {
                                     // Events raised inside the tree queries come back through
                                     // this object and so go out as broadcasts, under the same
                                     // depth limit as events posted from outside.
                                     return PostEvent(source, code, record);
                                   },
                                   [](int first, int count) { ::ReleaseAddresses(first, count); }}),
      addresses_(*this, registry, shell.VirtualIds()) {}

TMainInterfaceImpl::~TMainInterfaceImpl() {
  // The pointer is cleared only if it names this object, so destroying another instance leaves the
  // registered one reachable.
  if (HostInterface == this) HostInterface = nullptr;
}

void TMainInterfaceImpl::SetPlantKind(const std::string& kind) { shell_.SetPlantKind(kind); }

bool TMainInterfaceImpl::IsVyrBusConnection() {
  // The kind is compared exactly, including case. For other kinds a restricted node decides, and
  // it is asked for only while a plant tree exists.
  return shell_.PlantKind() == "Vyr" || (shell_.PlantTree() && shell_.RestrictedNode());
}

// ---- Plant tree ---------------------------------------------------------------------------

TTreeNode* TMainInterfaceImpl::AddNode(TTreeNode* parent) { return queries_.AddNode(parent); }

bool TMainInterfaceImpl::DeleteNode(TTreeNode* node) { return queries_.DeleteNode(node); }

int TMainInterfaceImpl::NoOperation() { return 0; }

TTreeNode* TMainInterfaceImpl::GetParent(TTreeNode* node) { return queries_.GetParent(node); }

TTreeNode* TMainInterfaceImpl::GetFirstChild(TTreeNode* node) { return queries_.GetFirstChild(node); }

TTreeNode* TMainInterfaceImpl::GetNextSibling(TTreeNode* node) { return queries_.GetNextSibling(node); }

TTreeNode* TMainInterfaceImpl::GetRootNode() { return queries_.GetRootNode(); }

// The leading :: picks the free function. Without it the name would find this member first and the
// call would recurse without end; the other forwarders to functions of the same name need it for
// the same reason.
std::string TMainInterfaceImpl::GetNodeState(TTreeNode* node) { return ::GetNodeState(node); }

std::string TMainInterfaceImpl::GetData(TTreeNode* node, const std::string& name) {
  return queries_.GetData(node, name);
}

bool TMainInterfaceImpl::SetData(TTreeNode* node, const std::string& name, const std::string& value) {
  // The result is held back until the identifier index has been told about the node. The index is
  // told even when the write reports failure.
  const bool written = queries_.SetData(node, name, value);
  TouchVirtualId(node);
  return written;
}

void TMainInterfaceImpl::SetNodeState(TTreeNode* node, std::uint8_t changeCode) {
  ::SetNodeState(node, changeCode, shell_.PlantCode(), tables_.GetDatabaseName(), tables_.GetSessionName());
  // Comes after the state change, so the index looks at the node as the call above has left it.
  TouchVirtualId(node);
}

// A plug-in changes a node's identifier in its record and then tells the
// host through SetNodeState; SetData may rename it too.
void TMainInterfaceImpl::TouchVirtualId(TTreeNode* node) {
  // Asks the shell for the index at each call; while there is none, nothing is updated.
  if (TVirtualIdIndex* index = shell_.VirtualIds()) index->NodeTouched(node);
}

TTreeNode* TMainInterfaceImpl::FindNodeByClass(TTreeNode* start, int maxLevelDistance,
                                               const std::string& classId) {
  return queries_.FindNodeByClass(start, maxLevelDistance, classId);
}

TTreeNode* TMainInterfaceImpl::FindNodeByClassList(TTreeNode* start, int maxLevelDistance,
                                                   const std::string& classList) {
  return queries_.FindNodeByClassList(start, maxLevelDistance, classList);
}

TTreeNode* TMainInterfaceImpl::FindNextNodeByClassList(TTreeNode* start, TTreeNode* after,
                                                       int maxLevelDistance, const std::string& classList) {
  return queries_.FindNextNodeByClassList(start, after, maxLevelDistance, classList);
}

TTreeNode* TMainInterfaceImpl::FindNodeByAddress(TTreeNode* start, int maxLevelDistance, int address) {
  return queries_.FindNodeByAddress(start, maxLevelDistance, address);
}

TTreeNode* TMainInterfaceImpl::FindNodeByPhysicalId(TTreeNode* start, int maxLevelDistance,
                                                    const std::string& physicalId) {
  return queries_.FindNodeByPhysicalId(start, maxLevelDistance, physicalId);
}

TTreeNode* TMainInterfaceImpl::FindNextNodeByAddress(TTreeNode* start, TTreeNode* after, int maxLevelDistance,
                                                     int address) {
  return queries_.FindNextNodeByAddress(start, after, maxLevelDistance, address);
}

TTreeNode* TMainInterfaceImpl::FindAncestorByClass(TTreeNode* node, const std::string& classId) {
  return queries_.FindAncestorByClass(node, classId);
}

TStringList* TMainInterfaceImpl::ListNodeParameters(TTreeNode* start, const std::string& classList,
                                                    const std::string& name, bool keep) {
  return queries_.ListNodeParameters(start, classList, name, keep);
}

TStringList* TMainInterfaceImpl::GetAcceptedDeviceTypes(TTreeNode* parent) {
  return queries_.GetAcceptedDeviceTypes(parent);
}

bool TMainInterfaceImpl::IsAncestor(TTreeNode* ancestor, TTreeNode* node) {
  return queries_.IsAncestor(ancestor, node);
}

int TMainInterfaceImpl::GetNodeOrdinal(TTreeNode* node, int maxLevelDistance, TTreeNode* start) {
  return queries_.GetNodeOrdinal(node, maxLevelDistance, start);
}

int TMainInterfaceImpl::GetNodeOrdinalInClassList(TTreeNode* node, int maxLevelDistance,
                                                  const std::string& classList, TTreeNode* start) {
  return queries_.GetNodeOrdinalInClassList(node, maxLevelDistance, classList, start);
}

int TMainInterfaceImpl::GetSiblingIndex(TTreeNode* node) { return queries_.GetSiblingIndex(node); }

int TMainInterfaceImpl::CountChildrenOfClass(TTreeNode* node, const std::string& classId) {
  return queries_.CountChildrenOfClass(node, classId);
}

int TMainInterfaceImpl::CountNodesInLevelRange(TTreeNode* node, const std::string& classList, int fromLevel,
                                               int toLevel) {
  return queries_.CountNodesInLevelRange(node, classList, fromLevel, toLevel);
}

// ---- Addresses and identifiers ---------------------------------------------------------------

bool TMainInterfaceImpl::NewSubnetNodePair(TTreeNode* node, int& subnet, int& nodeNumber) {
  return addresses_.NewSubnetNodePair(node, subnet, nodeNumber);
}

TIntPair TMainInterfaceImpl::GetSubtreeAddressRange(TTreeNode* node) {
  return addresses_.GetSubtreeAddressRange(node);
}

TIntPair TMainInterfaceImpl::GetClassAddressRange(TTreeNode* node, const std::string& classText) {
  return addresses_.GetClassAddressRange(node, classText);
}

std::string TMainInterfaceImpl::NewVirtualId(int unused) { return addresses_.NewVirtualId(unused); }

bool TMainInterfaceImpl::ComputeAddesses(bool alwaysNotify) {
  return addresses_.ComputeAddesses(alwaysNotify);
}

TIntPair TMainInterfaceImpl::EmptyPair() { return TIntPair{0, 0}; }

// ---- Events, images, data sheet, user interface ----------------------------------------------

int TMainInterfaceImpl::PostEventExtended(TTreeNode* source, std::uint8_t code, void* record,
                                          TTreeNode* target, int reserved) {
  return events_.PostEventExtended(source, code, record, target, reserved);
}

int TMainInterfaceImpl::PostEvent(TTreeNode* source, std::uint8_t code, void* record) {
  return events_.PostEvent(source, code, record);
}

// The pointer leads to the shell's own state, not to a copy: what the caller changes through it is
// seen by the others, and the caller must not delete it.
TDragAndDropState* TMainInterfaceImpl::GetDragAndDropState() { return &shell_.DragAndDropState(); }

int TMainInterfaceImpl::GetImageIndex(const std::string& key) { return registry_.GetImageIndex(key); }

int TMainInterfaceImpl::GetStateImageIndex(const std::string& state) {
  return registry_.GetStateImageIndex(state);
}

// The data sheet belongs to the shell and is bound anew to `node` by each call. A pointer kept
// from an earlier call therefore follows the latest node, so use the sheet before asking for
// another node's, and do not delete it.
TDeviceData* TMainInterfaceImpl::GetDeviceData(TTreeNode* node) {
  TDeviceData& sheet = shell_.DataSheet();
  sheet.SetNode(node);
  return &sheet;
}

// One entry point for several commands: the kind decides how the argument text is read, as free
// text for caption and status or as a fixed keyword for the rest. Unknown kinds are ignored.
void TMainInterfaceImpl::UserInterfaceCommand(std::uint8_t kind, const std::string& argument) {
  switch (kind) {
    case uicSetCaption:
      shell_.SetCaption(::Translate("Ostrel - Corvida/IP") + " - " + argument);
      break;
    case uicSetStatusText:
      shell_.SetStatusText(argument);
      break;
    case uicAppendStatusText:
      shell_.AppendStatusText(argument);
      break;
    case uicSetPlantModified:
      // Only the exact text "TRUE" sets the flag; anything else, "true" included, clears it.
      shell_.SetPlantModified(argument == "TRUE");
      break;
    case uicSetCursor:
      // "HG" switches the hourglass on, and any other text switches it off.
      shell_.SetHourglassCursor(argument == "HG");
      break;
    case uicEndCustomizing:
      // "OK" ends the customizing with true and "CAN" with false. Unlike the two switches above,
      // any other text has no effect at all.
      if (argument == "OK")
        shell_.EndCustomizing(true);
      else if (argument == "CAN")
        shell_.EndCustomizing(false);
      break;
    default:
      break;
  }
}

// Builds the status text from the node's name, program and physical identifiers: a node "Hall"
// with "P1" and "0A" adds "Hall (P1 0A)". A node without a record still gets its brackets, as
// "Hall ( )", and a null node adds nothing.
void TMainInterfaceImpl::ShowSynchronizing(TTreeNode* node) {
  std::string text = ::Translate("Syncronizing") + " ";
  if (node) {
    const TTreeNodeDeviceData* record = RecordOf(node);
    text += node->Text() + " (" + (record ? record->ProgramId : std::string()) + " " +
            (record ? record->PhysicalId : std::string()) + ")";
  }
  UserInterfaceCommand(uicSetStatusText, text);
}

std::uint8_t TMainInterfaceImpl::GetLoginMode() { return shell_.LoginMode(); }

TImageList* TMainInterfaceImpl::GetTreeImages() { return &registry_.DeviceImages(); }

TImageList* TMainInterfaceImpl::GetTreeStateImages() { return &registry_.StateImages(); }

// Climbs from the node to the root and puts each ancestor in front, so "Door" becomes "Hall -
// Door" and then "Plant - Hall - Door". A blank name at the lower end leaves the path empty, and
// the next ancestor then starts it without a separator. A null node gives an empty path.
std::string TMainInterfaceImpl::GetNodePath(TTreeNode* node) {
  std::string path;
  for (; node; node = node->Parent())
    path = path.empty() ? Trimmed(node->Text()) : Trimmed(node->Text()) + " - " + path;
  return path;
}

bool TMainInterfaceImpl::IsCustomizing() { return shell_.Customizing(); }

// ---- Plant, database and settings ---------------------------------------------------------------

int TMainInterfaceImpl::GetPlantCode() { return shell_.PlantCode(); }

std::string TMainInterfaceImpl::GetPlantName() { return shell_.PlantName(); }

std::string TMainInterfaceImpl::GetPlantKind() { return shell_.PlantKind(); }

void TMainInterfaceImpl::SetCurrentPlant(int code, const std::string& name) {
  shell_.SetCurrentPlant(code, name);
}

std::string TMainInterfaceImpl::GetDatabaseName() { return tables_.GetDatabaseName(); }

std::string TMainInterfaceImpl::GetSessionName() { return tables_.GetSessionName(); }

std::string TMainInterfaceImpl::GetDataTableName(const std::string& programId) {
  return tables_.GetDataTableName(programId);
}

std::string TMainInterfaceImpl::FormatParameterValue(TTreeNode* node, const std::string& name,
                                                     const std::string& typeText, int maxLength,
                                                     const std::string& hideText) {
  return ::FormatParameterValue(*this, node, name, typeText, maxLength, hideText);
}

std::string TMainInterfaceImpl::ReadIniString(const std::string& key) { return ::ReadIniString(key); }

std::string TMainInterfaceImpl::ReadIniStringDefault(const std::string& key,
                                                     const std::string& defaultValue) {
  return ::ReadIniStringDefault(key, defaultValue);
}

void TMainInterfaceImpl::WriteIniString(const std::string& key, const std::string& value) {
  ::WriteIniString(key, value);
}

std::string TMainInterfaceImpl::GetUserNameFont() { return ::GetUserNameFont(); }

int TMainInterfaceImpl::GetUserNameCharset() { return ::GetUserNameCharset(); }

std::string TMainInterfaceImpl::ConvertToDeviceCodePage(const std::string& text) {
  return ::ConvertToDeviceCodePage(text);
}

std::string TMainInterfaceImpl::ConvertFromDeviceCodePage(const std::string& text) {
  return ::ConvertFromDeviceCodePage(text);
}

// ---- Tables and records -----------------------------------------------------------------------

bool TMainInterfaceImpl::LocateRecord(TTreeNode* node, TDataSet* dataset) {
  return tables_.LocateRecord(node, dataset);
}

bool TMainInterfaceImpl::OpenRecordTable(TTreeNode* node, TTable* table) {
  return tables_.OpenRecordTable(node, table);
}

// The interface takes the caller's pointer by reference while tables_ wants its address. Passing
// &table hands over the caller's own variable, so the table opened can be stored there.
bool TMainInterfaceImpl::OpenTable(int unused, const std::string& tableName, TTable*& table) {
  return tables_.OpenTable(unused, tableName, &table);
}

bool TMainInterfaceImpl::OpenQuery(int unused, const std::string& sql, TQuery*& query) {
  return tables_.OpenQuery(unused, sql, &query);
}

bool TMainInterfaceImpl::ExecSQL(int unused, const std::string& sql) { return tables_.ExecSQL(unused, sql); }

// Hands over the address of the caller's variable and not just the table, so tables_ can also
// change the pointer itself.
void TMainInterfaceImpl::CloseTable(TTable*& table) { tables_.CloseTable(&table); }

void TMainInterfaceImpl::CloseQuery(TQuery*& query) { tables_.CloseQuery(&query); }

bool TMainInterfaceImpl::AccessRecord(TTreeNode* node, TTable*& table) {
  return tables_.AccessRecord(node, &table);
}

std::string TMainInterfaceImpl::GetRecord(TTreeNode* node, const std::string& field) {
  return tables_.GetRecord(node, field);
}

std::string TMainInterfaceImpl::GetRecordDefault(TTreeNode* node, const std::string& field,
                                                 const std::string& defaultValue) {
  return tables_.GetRecordDefault(node, field, defaultValue);
}

bool TMainInterfaceImpl::SetRecord(TTreeNode* node, const std::string& field, const std::string& value) {
  return tables_.SetRecord(node, field, value);
}

std::string TMainInterfaceImpl::ReadDataTableName(const std::string& programId) {
  return tables_.ReadDataTableName(programId);
}

// ---- Text helpers ---------------------------------------------------------------------------------

std::string TMainInterfaceImpl::MakePair(int a, int b) { return ::MakePair(a, b); }

void TMainInterfaceImpl::SplitPair(const std::string& text, int& a, int& b, const std::string& separator) {
  ::SplitPair(text, a, b, separator);
}

std::string TMainInterfaceImpl::ExtractBefore(const std::string& text, const std::string& separator) {
  return ::ExtractBefore(text, separator);
}

std::string TMainInterfaceImpl::ExtractAfter(const std::string& text, const std::string& separator) {
  return ::ExtractAfter(text, separator);
}

bool TMainInterfaceImpl::InRange(int value, int low, int high) { return ::InRange(value, low, high); }

bool TMainInterfaceImpl::RangesOverlap(int first1, int last1, int first2, int last2) {
  return ::RangesOverlap(first1, last1, first2, last2);
}

std::string TMainInterfaceImpl::JoinRecordFields(TTreeNode* node, const std::string& skipValue,
                                                 const std::string& fieldName1, const std::string& fieldName2,
                                                 const std::string& fieldName3,
                                                 const std::string& fieldName4) {
  return tables_.JoinRecordFields(node, skipValue, fieldName1, fieldName2, fieldName3, fieldName4);
}

std::string TMainInterfaceImpl::DecodeEscapes(const std::string& text) { return ::DecodeEscapes(text); }

std::string TMainInterfaceImpl::FitToWidth(const std::string& text, int width) {
  return ::FitToWidth(text, width);
}

std::string TMainInterfaceImpl::GetFixedField(const std::string& text, int index, int width) {
  return ::GetFixedField(text, index, width);
}

std::string TMainInterfaceImpl::SetFixedField(const std::string& text, const std::string& value, int index,
                                              int count, int width) {
  return ::SetFixedField(text, value, index, count, width);
}

// ---- Bus requests -----------------------------------------------------------------------------------

template <class Request>
bool TMainInterfaceImpl::RoutedRequest(Request request) {
  // Tested before the guard is built, because the guard needs an engine to switch. This is also
  // what makes the routed methods below answer false without a bus.
  if (!bus_) return false;
  ReplyRouting routing(*bus_);
  // The request runs to its end here, before the guard switches routing off. That is why the
  // callers' lambdas may capture their arguments by reference.
  return request(*bus_);
}

void TMainInterfaceImpl::SendExplicitMessage(const std::string& neuronId, int code,
                                             const std::string& hexData) {
  // Without a bus the message is dropped, and since nothing is returned the caller is not told.
  // The other void senders below behave alike; IsConnected can be asked beforehand.
  if (bus_) bus_->SendExplicitMessage(neuronId, code, hexData);
}

void TMainInterfaceImpl::ResetRequestStates() {
  if (bus_) bus_->ResetRequestStates();
}

void TMainInterfaceImpl::SendConnectionMessage(const std::string& hexMessage) {
  if (bus_) bus_->SendConnectionMessage(hexMessage);
}

void TMainInterfaceImpl::SendWordMessage(const std::string& address, int value) {
  if (bus_) bus_->SendWordMessage(address, value);
}

// Without a bus the wait still takes place, at 10 ms a tick: 50 ticks pause for 500 ms. Zero or a
// negative count then returns at once.
void TMainInterfaceImpl::Delay(int ticks) {
  if (bus_)
    bus_->Delay(ticks);
  else if (ticks > 0)
    Pause(ticks * 10);
}

void TMainInterfaceImpl::SendDescriptionPreset(const std::string& address, const std::string& description) {
  if (!bus_) return;
  bus_->SendDescriptionPreset(address, DeviceDescriptionField(description));
}

void TMainInterfaceImpl::SendDescriptionRequest(const std::string& address) {
  if (bus_) bus_->SendDescriptionRequest(address);
}

void TMainInterfaceImpl::SendConfigurationRequest(const std::string& address) {
  if (bus_) bus_->SendConfigurationRequest(address);
}

// Runs without reply routing, unlike the requests that go through RoutedRequest. Without a bus the
// answer is false and `subnet` and `node` keep the values the caller gave them, so test the result
// before using them.
bool TMainInterfaceImpl::SetNodeAddress(const std::string& neuronId, const std::string& domainId,
                                        int domainLength, int addressByte, int& subnet, int& node) {
  return bus_ && bus_->SetNodeAddress(neuronId, domainId, domainLength, addressByte, subnet, node);
}

// As in SetNodeAddress, the outputs are left untouched when there is no bus.
bool TMainInterfaceImpl::ReadNodeIdentity(const std::string& neuronId, int& subnet, int& node,
                                          std::string& programId) {
  return bus_ && bus_->ReadNodeIdentity(neuronId, subnet, node, programId);
}

// Sends one message and reports whether it was acknowledged. The acknowledgers are derived from
// the current plant tree and the message before the request starts, and the engine gets them along
// with the message.
bool TMainInterfaceImpl::SendMessageAndWait(const std::string& hexMessage, int pauseMs) {
  if (!bus_) return false;
  const TPresetAcknowledgers from = PresetAcknowledgers(shell_.PlantTree(), hexMessage);
  const bool acknowledged =
      RoutedRequest([&](TBusRequestEngine& bus) { return bus.SendMessageAndWait(hexMessage, from); });
  // The pause follows a failed request as well as a successful one, and starts after reply routing
  // has been switched off. A negative value skips it; without a bus the method has returned before
  // this point.
  if (pauseMs >= 0) Pause(pauseMs);
  return acknowledged;
}

bool TMainInterfaceImpl::SendMessageNoWait(const std::string& hexMessage) {
  if (!bus_) return false;
  const TPresetAcknowledgers from = PresetAcknowledgers(shell_.PlantTree(), hexMessage);
  const bool sent =
      RoutedRequest([&](TBusRequestEngine& bus) { return bus.SendMessageNoWait(hexMessage, from); });
  // Spent whether or not the send succeeded, so a caller looping over messages pays 2.5 seconds
  // for each.
  Pause(kNoWaitPauseMs);
  return sent;
}

// The time-out handed to the engine is 60 seconds, so a caller on the GUI thread has to reckon
// with a long call.
bool TMainInterfaceImpl::DeleteDatabaseList(const std::string& address, int listKind) {
  return RoutedRequest(
      [&](TBusRequestEngine& bus) { return bus.DeleteDatabaseList(address, listKind, kListEraseTimeoutMs); });
}

// Differs from DeleteDatabaseList only in the time-out, 5 seconds instead of 60. A false answer
// can thus come from an erasure that would have fitted into the longer time.
bool TMainInterfaceImpl::DeleteDatabaseListQuick(const std::string& address, int listKind) {
  return RoutedRequest([&](TBusRequestEngine& bus) {
    return bus.DeleteDatabaseList(address, listKind, kListEraseQuickTimeoutMs);
  });
}

bool TMainInterfaceImpl::WriteRecord(const std::string& address, int table, int selector,
                                     const std::string& data) {
  return RoutedRequest(
      [&](TBusRequestEngine& bus) { return bus.WriteRecord(address, table, selector, data); });
}

bool TMainInterfaceImpl::WriteRawRecord(const std::string& address, int table, const std::string& data) {
  return RoutedRequest([&](TBusRequestEngine& bus) { return bus.WriteRawRecord(address, table, data); });
}

// Same request and same 60-second time-out as DeleteDatabaseList; a change there changes this
// entry point and DeleteDatabaseListB too.
bool TMainInterfaceImpl::DeleteDatabaseListA(const std::string& address, int listKind) {
  return DeleteDatabaseList(address, listKind);
}

// WriteRecord with the selector fixed at 1.
bool TMainInterfaceImpl::WriteRecordDefault(const std::string& address, int table, const std::string& data) {
  return WriteRecord(address, table, 1, data);
}

bool TMainInterfaceImpl::WriteTextRecord(const std::string& address, int /*unused*/, const std::string& text,
                                         int key, int selector) {
  return RoutedRequest(
      [&](TBusRequestEngine& bus) { return bus.WriteTextRecord(address, text, key, selector); });
}

bool TMainInterfaceImpl::DeleteDatabaseListB(const std::string& address, int listKind) {
  return DeleteDatabaseList(address, listKind);
}

bool TMainInterfaceImpl::DeleteUserRecord(const std::string& address, const std::string& key) {
  return RoutedRequest([&](TBusRequestEngine& bus) { return bus.DeleteUserRecord(address, key); });
}

bool TMainInterfaceImpl::WriteUserRecord(const std::string& address, int key, const std::string& text,
                                         int selector, const std::string& name) {
  // RoutedRequest would refuse as well; testing here saves converting the name for nothing.
  if (!bus_) return false;
  // Only the name is converted to the device code page. `text` goes to the engine as given, so the
  // caller has to supply it in the form the engine takes.
  const std::string deviceName = ::ConvertToDeviceCodePage(name);
  return RoutedRequest(
      [&](TBusRequestEngine& bus) { return bus.WriteUserRecord(address, key, text, selector, deviceName); });
}

bool TMainInterfaceImpl::ReplaceUserRecord(const std::string& address, int key, const std::string& text,
                                           const std::string& oldKey, int selector, const std::string& name) {
  if (!bus_) return false;
  // Converted before the request starts, as in WriteUserRecord; `text` and `oldKey` are passed on
  // unconverted.
  const std::string deviceName = ::ConvertToDeviceCodePage(name);
  return RoutedRequest([&](TBusRequestEngine& bus) {
    return bus.ReplaceUserRecord(address, key, text, oldKey, selector, deviceName);
  });
}

// The record is an untyped pointer without a size. The caller has to pass memory that fits the
// table being read and keep it alive until the call returns.
bool TMainInterfaceImpl::ReadTableRecord(const std::string& address, int table, void* record) {
  return RoutedRequest(
      [&](TBusRequestEngine& bus) { return bus.ReadTableRecord(address, table, record, false); });
}

// The same engine call as ReadTableRecord with the last argument true instead of false; the
// demands on `record` are the same.
bool TMainInterfaceImpl::ReadTableRecordNext(const std::string& address, int table, void* record) {
  return RoutedRequest(
      [&](TBusRequestEngine& bus) { return bus.ReadTableRecord(address, table, record, true); });
}

bool TMainInterfaceImpl::ReadUserRecord(const std::string& address, void* record) {
  return RoutedRequest([&](TBusRequestEngine& bus) { return bus.ReadUserRecord(address, record, false); });
}

// Stands to ReadUserRecord as ReadTableRecordNext does to ReadTableRecord: only the last argument
// differs.
bool TMainInterfaceImpl::ReadUserRecordNext(const std::string& address, void* record) {
  return RoutedRequest([&](TBusRequestEngine& bus) { return bus.ReadUserRecord(address, record, true); });
}

bool TMainInterfaceImpl::ReadMemoryBackup(const std::string& address, std::string& reply) {
  // Without a bus no request runs that could set the reply, so it is emptied here; otherwise a
  // caller reusing its variable would find the previous answer in it.
  if (!bus_) reply.clear();
  return RoutedRequest([&](TBusRequestEngine& bus) { return bus.ReadMemoryBackup(address, reply); });
}

bool TMainInterfaceImpl::ReadMemoryDataAck(const std::string& address, std::string& reply) {
  if (!bus_) reply.clear();
  return RoutedRequest([&](TBusRequestEngine& bus) { return bus.ReadMemoryDataAck(address, reply); });
}

bool TMainInterfaceImpl::IsConnected() { return bus_ && bus_->IsConnected(); }

void TMainInterfaceImpl::SendRecordPreset(const std::string& address, int table, int selector, int count,
                                          int length) {
  if (bus_) bus_->SendRecordPreset(address, table, selector, count, length);
}

void TMainInterfaceImpl::SendMemoryData(const std::string& address, int count, const std::string& data) {
  if (bus_) bus_->SendMemoryData(address, count, data);
}

void TMainInterfaceImpl::SendMemoryCrc(const std::string& address, int checksum) {
  if (bus_) bus_->SendMemoryCrc(address, checksum);
}

void TMainInterfaceImpl::StartTimeout(int milliseconds) {
  if (bus_) bus_->StartTimeout(milliseconds);
}

void TMainInterfaceImpl::StopTimeout() {
  if (bus_) bus_->StopTimeout();
}

// Without the connection form every time-out has already run out, so that no
// wait on it can last for ever.
bool TMainInterfaceImpl::TimedOut() { return !bus_ || bus_->TimedOut(); }

// ---- Packet readers and builders -------------------------------------------------------------------

int TMainInterfaceImpl::ReadPacketByte(const std::string& packet, int& position) {
  // The position counts from 1 and names the first of two digits. In "0A1F" position 3 reads "1F",
  // which is 1 * 16 + 15 = 31, and leaves the position at 5.
  const int at = position;
  // Moved on before the range check, so a failed read also steps over its two digits and a
  // sequence of reads keeps its spacing.
  position += 2;
  // Both digits must lie inside the packet: with four characters position 3 is the last that
  // passes. The test for less than 1 has to come first, since -1 turned into an unsigned size and
  // raised by one wraps to 0 and would pass the second test.
  if (at < 1 || static_cast<std::string::size_type>(at) + 1 > packet.size()) {
    const std::string format = TranslateFormat("Attempt to read beyond the end of data packet:\n'%s'");
    // The first call writes nothing and returns the length needed, so a packet of any length fits
    // the buffer; the extra character is for the closing zero. A negative result, which signals an
    // error, counts as length 0.
    const int size = std::snprintf(nullptr, 0, format.c_str(), packet.c_str());
    std::vector<char> text(static_cast<size_t>(size > 0 ? size : 0) + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), packet.c_str());
    ShowMessage(text.data());
    return 0;
  }
  // The string counts from 0 and the position from 1, hence at - 1 for the high digit and at for
  // the low one.
  return PacketDigit(packet[at - 1]) * 16 + PacketDigit(packet[at]);
}

int TMainInterfaceImpl::ReadPacketWord(const std::string& packet, int& position) {
  // The high byte is read in a statement of its own because both reads move the position and C++
  // does not fix the order in which the operands of + are evaluated. "1234" gives 18 * 256 + 52 =
  // 4660.
  const int high = ReadPacketByte(packet, position);
  return high * 256 + ReadPacketByte(packet, position);
}

int TMainInterfaceImpl::ReadPacketSignedWord(const std::string& packet, int& position) {
  const int word = ReadPacketWord(packet, position);
  // Values from 0x8000 up stand for negative numbers: 0xFFFE is 65534 and becomes -2, while 0x7FFF
  // stays 32767.
  return word >= 0x8000 ? word - 0x10000 : word;
}

// The caller must pass at least four values, of which only the low byte counts: 1, 255, 16, 0 give
// "01FF1000".
std::string TMainInterfaceImpl::BytesToHex(const int* fourValues) {
  std::string text;
  for (int i = 0; i < 4; ++i) AppendHexByte(text, static_cast<unsigned>(fourValues[i]));
  return text;
}

// Writes exactly `count` bytes, cutting a longer text and filling a shorter one with zero bytes:
// "AB" with count 3 gives "414200", with count 1 "41". A count of zero or less gives an empty
// text.
std::string TMainInterfaceImpl::TextToHex(const std::string& text, int count) {
  std::string hex;
  for (int i = 0; i < count; ++i)
    AppendHexByte(hex, static_cast<size_t>(i) < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  return hex;
}

// Zero bytes stay in the text as characters, so a field padded by TextToHex comes back with its
// padding. Each byte beyond the end of the packet brings up its own message and adds a zero, so
// `count` should fit what is left.
std::string TMainInterfaceImpl::ReadPacketText(const std::string& packet, int& position, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>(ReadPacketByte(packet, position));
  return text;
}

// Writes four values whatever the packet holds, so the array must have room for four; a byte that
// cannot be read is stored as 0.
void TMainInterfaceImpl::ReadPacketBytes(const std::string& packet, int& position, int* fourValues) {
  for (int i = 0; i < 4; ++i) fourValues[i] = ReadPacketByte(packet, position);
}

int TMainInterfaceImpl::CalcChecksum(const std::string& data) {
  // Adds up the characters themselves, not the bytes that a hexadecimal text spells: "0A" counts
  // as 48 + 65.
  unsigned sum = 0;
  for (char character : data) sum += static_cast<unsigned char>(character);
  // The two's complement of the sum in 16 bits, so sum and checksum together give 0 modulo 65536.
  // "AB" sums to 131 and gives 65405. The outer mask matters when the sum is 0, as for an empty
  // text: 0x10000 becomes 0.
  return static_cast<int>((0x10000u - (sum & 0xFFFFu)) & 0xFFFFu);
}

// ---- Device fonts, translation, tracing ------------------------------------------------------------

int TMainInterfaceImpl::GetFontLineLength(std::uint8_t fontCode) { return ::GetFontLineLength(fontCode); }

int TMainInterfaceImpl::GetFontLineCount(std::uint8_t fontCode) { return ::GetFontLineCount(fontCode); }

std::string TMainInterfaceImpl::Translate(const char* englishText) { return ::Translate(englishText); }

// Writes the line in any login mode: the test for debug sits in PostEventExtended and not in the
// trace itself.
void TMainInterfaceImpl::TraceEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) {
  events_.TraceEvent(node, source, code, record);
}

void TMainInterfaceImpl::SetCodeRecordWrites(bool on) {
  // The trace is switched before the bus, and also without one, so device messages are already
  // shortened in the trace when the engine learns of the change. Both stay as set until the next
  // call.
  events_.SetCodesTravel(on);
  if (bus_) bus_->SetCodeRecordWrites(on);
}
