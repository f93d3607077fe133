// Routines that the device families' libraries share beyond the common
// handlers: making a new device's node and row, the course of a
// renumbering, of programming, of reading back and of a factory reset, the
// plant node's LON values, the bus exchange wait, the start of a printout
// band, the audio/video line rows, and the messages several families show.
// GUI thread only; each reaches the host through the frame's MainInterface().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/frame/LineUseVariables.h"
#include "plugins/frame/PlantLonValues.h"

class TTable;
class TTreeNode;
struct TDragDropRecord;
struct TNodePrintRecord;
struct TIntPair;
struct TSetFactoryDefaultRecord;
struct TTreeNodeDeviceData;

// Makes the node of a new device of `classId` for evDragDrop: refuses (null)
// an identifier that a node of the tree already holds (with the message
// "Duplicated phisical ID: <id>"), a plant whose virtual identifiers are used
// up, and a device type whose data table cannot be opened (the host shows
// why), so that no node is left without its row. Otherwise adds the node
// under the record's parent with the type's picture and its record:
// ProgramId `classId`, the given identifier or a new virtual one, state "?"
// and every number -1. The node's text is left to the caller.
TTreeNode* AddDeviceNode(const TDragDropRecord& drop, const char* classId);

// The row of a device just made by AddDeviceNode, written as WriteCreatedRow
// (FamilyHelpers.h) writes it: the node also gets the plant's next free LON
// pair before `write` writes the creation values into the row (a taken-over
// row still holds its old values when it runs). When the row cannot be
// written the installer is told and the node deleted; false.
bool WriteCreationRow(TTreeNode* node, const std::function<void(TTable& row)>& write);

// evRenumberingDone's common course, record TRenumberingDoneRecord: nothing
// for an empty map; without the device's row the message "Cannot find
// device '<id>' on plant <code>"; otherwise `recompute` changes the row in
// edit mode, the row is posted and the node modified when the row changed.
// Answers 0.
int RenumberRow(TTreeNode* node, void* record, const std::function<void(TTable& row)>& recompute);

// Fields `first` and `last` of the row from a (first, count) range of call
// addresses: both 0 for an empty range.
void WriteAddressRange(TTable& row, const char* first, const char* last, const TIntPair& range);

// The plant node's LON values (PlantLonValues.h), read by their translated
// captions. Reads them; false when there is no plant node or the group or the domain
// length is not a whole number.
[[nodiscard]] bool ReadPlantLonValues(TPlantLonValues& values);
// True when the LON address of the device `target` can be written with
// these values: the domain length is 0 to 6, the domain hexadecimal of 2 x
// `DomainLength` digits, the group fits a byte, the subnet a byte and the
// node 7 bits. Otherwise the first value that does not fit is refused
// (ReportValueRefusal, BusRules.h) and the answer is false.
[[nodiscard]] bool CheckLonAddress(const std::string& target, const TPlantLonValues& values, int subnet,
                                   int node);

// Pumps the message loop until `state` equals `target` or the connection
// form's time-out of `ms` fires; true when the state was reached.
[[nodiscard]] bool WaitForExchangeState(const std::uint8_t& state, std::uint8_t target, int ms);

// True for `digits` hexadecimal digits.
[[nodiscard]] bool IsHexText(const std::string& text, std::size_t digits);
// True when the device message `message` (hexadecimal text, code byte
// first) carries `physicalId` as its source identifier, in either case.
[[nodiscard]] bool ComesFrom(const std::string& message, const std::string& physicalId);

// Every field of the row the table stands on, as text: compared before and
// after a change to tell whether the row changed.
std::vector<std::string> RowTexts(TTable& table);

// The text with blanks and zero bytes removed at both ends.
std::string TrimmedDeviceText(const std::string& text);

// The checked translation of "Cannot find device '%s' on plant %d" filled
// in: a translation with other conversions gives way to the English text.
std::string CannotFindDeviceText(const std::string& physicalId, int plant);

// evProgramDevice's common course: 1, doing nothing, for a device in step,
// with only a virtual identifier or not in the tree; 0 without the bus (a
// device cannot be brought in step without it). Otherwise, with the
// device's row found and its call address loaded, the node is shown on the
// status line and `program` runs with the row and the plant's LON values;
// on success the node is programmed (nscProgrammed). " Done " or " FAIL! "
// ends the status line; an error of the data layer counts as a failure.
int ProgramDeviceFromRow(TTreeNode* node,
                         const std::function<bool(TTable& row, const TPlantLonValues& plant)>& program);
// evReadDevice's common course: 0 without the bus or for a device with only
// a virtual identifier or not in the tree. Otherwise, with the device's row
// found, the node is shown on the status line and `read` reads the device
// into the row; on success the node is read back (nscReadBack). " Done " or
// " FAIL! " ends the status line.
int ReadDeviceIntoRow(TTreeNode* node, const std::function<bool(TTable& row)>& read);

// A device's description and configuration, asked in turn: `state` moves to
// 5 and the description is requested, awaited as state 6 for `ms`; then to 7
// and the configuration is requested, awaited as state 8. False when an
// answer does not come.
[[nodiscard]] bool RequestDescriptionAndConfiguration(const std::string& target, std::uint8_t& state, int ms);
// The description of a description status's 16 characters at hex
// `position` (moved on), as the installer typed it (DescriptionFromDevice).
std::string ReadDescriptionText(const std::string& message, int& position);

// The first lines of a device's band of the printout for evNodePrint and
// evNodePrintDetail: the indent from the node's depth, the title (its
// description) and the body's identifier line ("--" for a virtual one),
// with, for the detailed form, the LON line. Answers the body.
std::string BeginPrintBand(TTreeNode* node, std::uint8_t code, TNodePrintRecord& print);
// One body line: line feed, carriage return, the caption, ": ", the value.
std::string PrintLine(const std::string& caption, const std::string& value);

// The factory reset of evSetFactoryDefault: false, with nothing shown or
// sent, without the bus, without an identifier or for a virtual one;
// otherwise the status text `statusFormat` (one "%s", translated) with the
// identifier, `write` with the plant's LON values, and " Done " or " FAIL! "
// appended. The plant's rows are not touched.
[[nodiscard]] bool RunFactoryReset(
    const TSetFactoryDefaultRecord* event, const char* statusFormat,
    const std::function<bool(const std::string& id, const TPlantLonValues& plant)>& write);

// "$$DeviceAddressVyr": the call address the device of `node` holds, read
// by `read` (identifier in, address out). Only while connected and for a
// device with a real identifier in the tree (state neither "V" nor "#"): the
// node is shown on the status line, which then ends with " Done " or
// " FAIL! ". Empty in every other case, with the bus and the status line
// untouched.
std::string ReadDeviceAddressWith(TTreeNode* node, const TTreeNodeDeviceData* data,
                                  const std::function<bool(const std::string& id, int& address)>& read);

// evRenumberingSetNewAddressVyr, record TRenumberingSetNewAddressRecord (the
// frame's TEventHandler shape): when the node's row is found, the record's
// address becomes the node's first call address (loaded, also when it is 0),
// is written into the library's address field and the node is modified.
// Nothing without the row. Answers 0.
int OnRenumberingSetNewAddress(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// ---- The four audio/video line fields CfgLine1 to CfgLine4 ----------------------------

// The line-use rows "Use Audio/Video line nr. NN" are in LineUseVariables.h.
// The four line fields as stored, joined with "," ("$$AVLines").
std::string AnswerLineFields(const TVariableCall& call);
