// Routines that the device-family libraries share beyond the common event
// handlers: the checks a creation makes before it adds a node, the change
// test of a recomputed row, the plant node's LON settings, the wait of a
// configuration exchange, the outcome on the status line, hexadecimal fields
// of a bus message, and the data-sheet rows described as a table.
// GUI thread only; every routine reaches the host through MainInterface().
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "plugins/frame/PlantLonValues.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/SheetRow.h"

class TDeviceData;
class TTable;
class TTreeNode;

// The library's own GetData (its interface object's); "" before it is made.
std::string OwnData(TTreeNode* node, const std::string& name);

// ---- Creation -----------------------------------------------------------------------------

// True when a node of the plant tree holds the physical identifier `id`.
bool IdentifierInTree(const std::string& id);

// True when the data table of the type `classId` can be opened; when not,
// the host has shown "Cannot open the table" and its name. A creation asks
// this before it adds a node, so that no node is left without its row.
bool DataTableOpens(const std::string& classId);

// Adds a new device's node as the last child of `parent`: its type's image,
// a record of `classId` and `physicalId` in state "?", its numbers not
// loaded. The caller writes its row next (WriteCreatedRow).
TTreeNode* AddDeviceNode(TTreeNode* parent, const std::string& classId, const std::string& physicalId);

// Writes the row of the device `node` was just made for: `write` fills the
// table's row (a new one, or the row a device of the same identifier left
// behind, which the debug output reports as the model word, ": ", the
// translated "Duplicated phisical ID" and the identifier) and answers false
// to give up. The row is posted, the node's numbers are loaded again at the
// next question and the node is marked created; true. When the row cannot
// be written (the table does not open, or the data layer or `write` fails)
// the installer is told why in a message box, and in every failure the node
// is deleted, so that no device is left without its row; false.
bool WriteCreatedRow(TTreeNode* node, const std::function<bool(TTable&)>& write);

// ---- Recomputed rows ----------------------------------------------------------------------

// Every field of the row the table stands on, as text: taken before and
// after a recomputation, they tell whether any field changed.
std::vector<std::string> RowFieldTexts(TTable& table);

// Translate("Cannot find device '%s' on plant %d") filled in; a translation
// with other conversions gives way to the English text.
std::string CannotFindDeviceText(const std::string& physicalId, int plant);

// ---- Bus exchanges ----------------------------------------------------------------------------

// Where a programming of `node` (evProgramDevice) starts, the same in every
// family.
enum class TProgramStart : std::uint8_t {
  // No host or record; or an identifier that does not fit the device's type
  // (CheckIdentifierOfType: the refusal is said, then " FAIL! "): nothing is sent.
  Fail,
  // Nothing to do, a success with nothing sent: not connected (the editor
  // counts no device programmed while it has no bus), the tree empty, or the
  // device in step, with a virtual identifier or out of the tree.
  Skip,
  Go,
};
TProgramStart ProgrammingStart(TTreeNode* node);
// The handler's answer for a start that does not go on: 1 for Skip, else 0.
int AnswerOf(TProgramStart start);

// The identifier a factory reset (record TSetFactoryDefaultRecord) is sent
// to; empty without host, bus, class or identifier, for a virtual
// identifier, which no device answers to, and for one that does not fit the
// record's class (CheckIdentifierOfType: the installer is told).
std::string FactoryResetTarget(const void* record);

// Reads the plant node's translated "LON Group", "LON domain length" and
// "LON domain". False when there is no plant node, or when the group or the
// length is not a whole decimal number; `problem` then names the caption and
// the text found (for the status line), and `values` is untouched.
[[nodiscard]] bool ReadPlantLonValues(TPlantLonValues& values, std::string& problem);

// Starts the host's bus time-out of `ms` and lets the message loop run until
// `state` equals `target` or the time-out fires; stops the time-out. True
// when the state was reached.
[[nodiscard]] bool WaitForExchangeState(const std::uint8_t& state, std::uint8_t target, int ms);

// Appends Translate(" Done ") or Translate(" FAIL! ") to the status text.
void AppendOutcome(bool done);

// True for a non-empty text of hexadecimal digits only.
[[nodiscard]] bool IsHexText(const std::string& text);

// ---- Data sheets as tables ------------------------------------------------------------------

// Adds `rows` (see SheetRow.h) to `sheet` in order, each value read through
// the library's own GetData for `node`; a row without a value gets "".
void AddSheetRows(TDeviceData& sheet, TTreeNode* node, std::span<const TSheetRow> rows);

// The host's shared data sheet bound to `node`, cleared, when the node's row
// is found; null (the sheet untouched) when it is not.
TDeviceData* ClearedSheetOfRow(TTreeNode* node);

// In the debug login mode only: the node's "$$" rows, then `rows`.
void AddDebugRows(TDeviceData& sheet, TTreeNode* node, std::span<const TSheetRow> rows);

// ---- Variable rows --------------------------------------------------------------------------

// A "$$" name answered by `get` (with `text` for AnswerText and AnswerTranslated).
constexpr TVariableRow MetaRow(const char* name, TVariableGetter get, const char* text = nullptr) {
  return {.Name = name, .Get = get, .Text = text};
}
// A caption bound to a field of the node's row, read as stored and written by `set`.
constexpr TVariableRow CaptionRow(const char* caption, const char* field, TVariableSetter set = WriteField) {
  return {.Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Set = set, .Field = field};
}
// A field of the node's row answered by its own name.
constexpr TVariableRow FieldNameRow(const char* field) {
  return {.Name = field, .Get = FieldValue, .Field = field};
}

// ---- Printout bands ---------------------------------------------------------------------------

// One line of a device's detailed band: the caption's translation, ": " and
// the value: the library's own GetData of the caption, or, with a `Type`,
// the host's FormatParameterValue under `Type` followed by the translation
// of `TypeTail` (a pick list shows the label of the stored value), with
// the value `Hide` printing as nothing ("0" for a call address of none).
struct TReportLine {
  const char* Caption;
  const char* Type = nullptr;
  const char* TypeTail = nullptr;
  int MaxLength = 0;
  const char* Hide = "";
};

// Fills the TNodePrintRecord `record` of evNodePrintDetail and evNodePrint:
// the indent 8 x the node's depth + 10, the description as the title, and
// the body Translate("S/N or Id code") + ": " + the identifier ("--" for a
// virtual one); the detailed form adds, each after line feed and carriage
// return, the LON subnet and node line when `lonAddress`, then `detail`.
void FillPrintBand(TTreeNode* node, std::uint8_t code, void* record, bool lonAddress,
                   std::span<const TReportLine> detail);
