// Routines that the device-family libraries share beyond the common event
// handlers: the checks a creation makes before it adds a node, the change
// test of a recomputed row, the plant node's LON settings, the wait of a
// configuration exchange, the outcome on the status line, hexadecimal fields
// of a bus message, and the data-sheet rows described as a table.
// GUI thread only; every routine reaches the host through MainInterface().
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TDeviceData;
class TTable;
class TTreeNode;

// ---- Creation -----------------------------------------------------------------------------

// True when a node of the plant tree holds the physical identifier `id`.
bool IdentifierInTree(const std::string& id);

// True when the data table of the type `classId` can be opened; when not,
// the host has shown "Cannot open the table" and its name. A creation asks
// this before it adds a node, so that no node is left without its row.
bool DataTableOpens(const std::string& classId);

// ---- Recomputed rows ----------------------------------------------------------------------

// Every field of the row the table stands on, as text: taken before and
// after a recomputation, they tell whether any field changed.
std::vector<std::string> RowFieldTexts(TTable& table);

// Translate("Cannot find device '%s' on plant %d") filled in; a translation
// with other conversions gives way to the English text.
std::string CannotFindDeviceText(const std::string& physicalId, int plant);

// ---- Bus exchanges ----------------------------------------------------------------------------

// The plant node's LON settings, as the programming of a device needs them.
struct TPlantLonValues {
  int Group = 0;
  int DomainLength = 0;
  std::string Domain;
};

// Reads the plant node's translated "LON Group", "LON domain length" and
// "LON domain". False when there is no plant node, or when the group or the
// length is not a whole decimal number; `problem` then names the caption and
// the text found (for the status line), and `values` is untouched.
bool ReadPlantLonValues(TPlantLonValues& values, std::string& problem);

// Starts the host's bus time-out of `ms` and lets the message loop run until
// `state` equals `target` or the time-out fires; stops the time-out. True
// when the state was reached.
bool WaitForExchangeState(const std::uint8_t& state, std::uint8_t target, int ms);

// Appends Translate(" Done ") or Translate(" FAIL! ") to the status text.
void AppendOutcome(bool done);

// True for a non-empty text of hexadecimal digits only.
bool IsHexText(const std::string& text);
// `value` as `digits` upper-case hexadecimal digits (the caller has checked
// that it fits).
std::string HexField(long value, int digits);

// ---- Data sheets as tables ------------------------------------------------------------------

// Where a data-sheet row's key comes from.
enum class TSheetKey : std::uint8_t {
  None,     // empty
  Given,    // the row's Key text as it stands
  Caption,  // the row's caption as shown
};

// Where a data-sheet row's value comes from: the library's own GetData of
// the caption as shown, or of the row's ValueName as it stands.
enum class TSheetValue : std::uint8_t { Caption, Name };

// One row of a data sheet. The caption is translated unless `CaptionAsIs`;
// the type text is `Type` followed by the translation of `TypeTail` when
// there is one (the labels of a pick list, a translated property name).
struct TSheetRow {
  const char* Caption;
  const char* Type;
  const char* TypeTail;
  TSheetKey KeyFrom;
  const char* Key;
  TSheetValue ValueFrom;
  const char* ValueName;
  std::uint8_t Access;
  int MaxLength;
  bool CaptionAsIs = false;
};

// Adds `rows` to `sheet` in order, each value read through the library's
// own GetData for `node`.
void AddSheetRows(TDeviceData& sheet, TTreeNode* node, std::span<const TSheetRow> rows);

// ---- Printout bands ---------------------------------------------------------------------------

// One line of a device's detailed band: the caption's translation, ": " and
// the value: the library's own GetData of the caption, or, with a `Type`,
// the host's FormatParameterValue under `Type` followed by the translation
// of `TypeTail` (a pick list shows the label of the stored value).
struct TReportLine {
  const char* Caption;
  const char* Type = nullptr;
  const char* TypeTail = nullptr;
  int MaxLength = 0;
};

// Fills the TNodePrintRecord `record` of evNodePrintDetail and evNodePrint:
// the indent 8 x the node's depth + 10, the description as the title, and
// the body Translate("S/N or Id code") + ": " + the identifier ("--" for a
// virtual one); the detailed form adds, each after line feed and carriage
// return, the LON subnet and node line when `lonAddress`, then `detail`.
void FillPrintBand(TTreeNode* node, std::uint8_t code, void* record, bool lonAddress,
                   std::span<const TReportLine> detail);
