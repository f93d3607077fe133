// The event handlers that most plug-in libraries share: showing a device's
// data sheet, opening it for editing and ending the edit, removing a device
// with its children, renaming a device, resetting the configuration exchange
// and the two handlers that do nothing. Each runs with its library's own
// parts, which the library describes once in a TCommonHandlerHooks.
//
// The handlers have the TEventHandler shape, so that a library lists them in
// its TPluginParameters::Handlers as they stand. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Logger.h"
#include "plugins/frame/PluginFrame.h"

class TDeviceData;
class TTable;
class TTreeNode;

// ---- What each library supplies ---------------------------------------------------------

// Fills the shared data sheet (TMainInterface::GetDeviceData) with the node's
// variables; true when the device's row was found.
using TBuildDataSheet = bool (*)(TTreeNode* node);
// Checks the edited data sheet of the node before it is saved; false keeps
// the sheet open and saves nothing.
using TValidateDataSheet = bool (*)(TTreeNode* node);
// Takes one device message (hexadecimal text, code byte first) that arrived
// with evLonUpdateArrived.
using TParseDeviceReply = void (*)(const std::string& message);

// A library's own parts of the common handlers.
struct TCommonHandlerHooks {
  // The library's class identifier (the one whose data table the
  // "Cannot open the table" message names).
  const char* ClassId = "";
  // Required by OnDisplayCustomizable, OnNodeCustomizeBegin and OnNodeClick;
  // null: the sheet counts as not found.
  TBuildDataSheet BuildDataSheet = nullptr;
  // Used by OnNodeCustomizeEnd; null: every sheet is accepted.
  TValidateDataSheet ValidateDataSheet = nullptr;
  // The data-sheet button handler that OnNodeClick runs for the right
  // button (it checks the button marker itself); null: nothing.
  TEventHandler DataSheetButton = nullptr;
  // The reply parser that OnLonUpdateArrived feeds; null: nothing.
  TParseDeviceReply ParseDeviceReply = nullptr;
  // The library's exchange state byte, 0 when idle; null for a library
  // without one.
  std::uint8_t* ExchangeState = nullptr;
};

// Defined by every library that uses the handlers below: its hooks, kept in
// a local static or in constant data.
const TCommonHandlerHooks& CommonHandlerHooks();

// ---- Event handlers (TEventHandler shape) -------------------------------------------------

// evDisplayCustomizable: builds the node's data sheet and shows it read-only
// (filter 1); when the row is missing, the message
// Translate("Cannot display device data of: ") + the node's PhysicalId. Answers 0.
int OnDisplayCustomizable(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// evNodeRemove: removes the node's children (each through its own plug-in,
// evNodeRemove with this node as source), deletes the device's row, marks
// the node removed (nscRemoved) and deletes it from the tree. A child still
// in place after its own evNodeRemove (a type without plug-in, a plug-in that
// does not remove it) is deleted through DeleteNode, so the loop always ends.
// Answers 1 when the device's row was found and deleted, else 0 (then no child
// is visited, but the node still leaves the tree with its subtree).
int OnNodeRemove(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// evNodeCustomizeBegin: builds the node's data sheet and opens it for
// editing; when the row is missing, the message Translate("Cannot open the
// table") + GetDataTableName(class identifier), without separator. Answers 0.
int OnNodeCustomizeBegin(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// evNodeCustomizeEnd, record TNodeCustomizeEndRecord (null counts as abort).
// Post (kCustomizeEndPost): the library's ValidateDataSheet; false answers 0
// and leaves the sheet open and unsaved. Otherwise the edit is posted, every
// variable whose value changed goes through the library's own SetData (the
// interface object's) with its caption, the grid is detached, and the answer
// is 1. Any other reason: the edit is cancelled, the grid detached, answer 1.
int OnNodeCustomizeEnd(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// evNodeClick, record TNodeClickRecord: the left button runs
// OnDisplayCustomizable, the right button the library's DataSheetButton with
// the same arguments. Answers 0.
int OnNodeClick(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// evLonUpdateArrived, record TLonUpdateArrivedRecord: hands the message to the
// library's ParseDeviceReply. Answers 0.
int OnLonUpdateArrived(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// evNodeRemove of a device without a row of its own (plant node, grouping
// nodes): removes the children as OnNodeRemove does, then marks the node
// removed and deletes it; no row is touched. Answers 1.
int OnRowlessNodeRemove(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// evNodePrintDetail and evNodePrint, record TNodePrintRecord, of a device that
// prints nothing: title and body become empty, the indent stays. Answers 0.
int OnNodePrintNothing(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// Does nothing; answers 0.
int IgnoreEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
// Does nothing; answers 0 (false): an event that the device cannot perform.
int RefuseEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
// evReadDevice of a device that cannot be read back: nothing is sent and
// nothing changes; the installer is told which device (ReportUnreadable).
// Answers 0 (false).
int RefuseReadDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
// Does nothing; answers 1 (true).
int AcceptEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
// AcceptEvent in the ValidateDataSheet shape: every sheet may be saved.
bool AcceptDataSheet(TTreeNode* node);

// ---- Other common routines ------------------------------------------------------------------

// Renames the device (TChangePhysicalId shape): when the node's row is found,
// its DspNeuronId and the record's PhysicalId become `newId` and the node's
// state changes by nscIdChanged; true. False, with nothing changed, when the
// row is missing or `newId` is empty.
bool ChangePhysicalId(TTreeNode* node, const std::string& newId);

// The refusing form of ChangePhysicalId (TChangePhysicalId shape), for
// devices whose identifier never changes: changes nothing; false.
bool RefusePhysicalIdChange(TTreeNode* node, const std::string& newId);

// The programming engine forgets pending requests (ResetRequestStates) and
// the library's exchange state, if it has one, becomes 0.
void ResetExchangeState();

// Translate for a text used as a printf format ("Call button %02d"): the
// translation when it carries the same conversions in the same order as
// `english`, else `english` itself.
std::string TranslateFormatText(const char* english);
// One integer formatted with the checked translation of `englishFormat`
// (TranslateFormatText).
std::string FormatTranslated(const char* englishFormat, int value);
// One text formatted with the checked translation of `englishFormat`.
std::string FormatTranslated(const char* englishFormat, const std::string& value);

// A plain message box (no icon, Ok) through the message seam.
void ShowPlainMessage(const std::string& text);

// Refuses the edited value of the sheet's row `caption`: one error box with
// `message`, the row and the value refused, and `form`, what the row takes
// (all translated by the caller); the row shows its value from before the
// edit again, so that what stays in the sheet is what was stored.
void RefuseSheetValue(TDeviceData& sheet, const std::string& caption, const std::string& message,
                      const std::string& form);

// A device's row, opened through the host's AccessRecord for the time of one
// handler and closed (CloseTable) when the object goes, an edit left open
// cancelled, also when an error of the data layer leaves the handler early.
class TDeviceRow {
 public:
  explicit TDeviceRow(TTreeNode* node);
  ~TDeviceRow();
  TDeviceRow(const TDeviceRow&) = delete;
  TDeviceRow& operator=(const TDeviceRow&) = delete;

  // True when the row of the node was found; Table() is then on it.
  bool Found() const { return found_; }
  // The open table, positioned on the row when Found(); null when the table
  // could not be opened.
  TTable* Table() const { return table_; }

 private:
  TTable* table_ = nullptr;
  bool found_ = false;
};

// Appends to `sheet` the rows the data sheet shows in the debug login mode:
// every "$$" name of the node record, read-only (access 5), with the value
// the library's own GetData gives for it.
void AddDiagnosticRows(TDeviceData& sheet, TTreeNode* node);

// The debug line logger of the libraries: one line, sent when it is destroyed.
using TDebugLine = logger_t<log_sink_ods_t>;
