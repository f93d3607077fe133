// Node states: the transition table as data, and its application to the
// node's record and its device row.
#include "corvida/plant/NodeStates.h"

#include <exception>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"

namespace {

// Moves a device node's one-letter state through a lookup table and stores the result in two
// places, the Dispositivi row and the node's own record. SetNodeState drives the change:
// NextNodeState picks the letter, WriteRowState saves it, and the record follows only once that
// save has returned without an exception. An empty string means "no transition" along this path,
// which ends the change before the table is opened.
constexpr int kChangeCodeCount = nscIdChanged + 1;

// Table entry meaning "no change", and "V" or "I" by the kind of identifier.
constexpr char kNoChange = 0;
constexpr char kByIdentifier = '*';

struct TStateRow {
  char current;
  char next[kChangeCodeCount];  // by code: created, removed, modified, read back, programmed, id changed
};

// Rows are found by their letter, so their order is free, but the columns must follow the numeric
// order of the codes. From 'X', code 2 (modified) gives 'M'; removal turns 'V' into 'C' but 'I',
// 'M' and 'X' into '#'. 'C' and '#' have no way out.
constexpr TStateRow kTransitions[] = {
    {'?', {kByIdentifier, kNoChange, kNoChange, kNoChange, kNoChange, kNoChange}},
    {'V', {kNoChange, 'C', 'V', kNoChange, kNoChange, 'I'}},
    {'I', {kNoChange, '#', 'I', 'X', 'X', 'I'}},
    {'M', {kNoChange, '#', 'M', 'X', 'X', 'I'}},
    {'X', {kNoChange, '#', 'M', 'X', 'X', 'I'}},
    {'C', {kNoChange, kNoChange, kNoChange, kNoChange, kNoChange, kNoChange}},
    {'#', {kNoChange, kNoChange, kNoChange, kNoChange, kNoChange, kNoChange}},
};

// The cast is unchecked, so the node's data must be null or a TTreeNodeDeviceData.
TTreeNodeDeviceData* RecordOf(TTreeNode* node) {
  return node ? static_cast<TTreeNodeDeviceData*>(node->Data()) : nullptr;
}

// Writes the new letter into the device's row, when there is one.
void WriteRowState(const TTreeNodeDeviceData& record, const std::string& letter, int plantCode,
                   const std::string& databaseName, const std::string& sessionName) {
  TTable table("Dispositivi.db", databaseName);
  table.SetSessionName(sessionName);
  table.Open();
  if (!table.Locate("ImpCodice;DspNeuronId", {TValue(plantCode), TValue(record.PhysicalId)})) return;
  table.Edit();
  table.FieldByName("DspStato").SetAsString(letter);
  // CheckPlantDatabase gathers links from rows of every state, so a link left here would still
  // count as pointing to a node. RenumberErasedDevices later numbers the "#" rows whose DspCodice
  // is null.
  if (letter == kStateRemovedVirtual || letter == kStateNotInTree) {
    table.FieldByName("DspCodice").Clear();
    table.FieldByName("DspCdcFratello").Clear();
    table.FieldByName("DspCdcFiglio").Clear();
  }
  table.Post();
}

}  // namespace

std::string NextNodeState(const std::string& current, std::uint8_t code, const std::string& physicalId) {
  // Both tests guard the indexing below: current[0] needs a character, and next[code] must stay
  // inside the row.
  if (current.size() != 1 || code >= kChangeCodeCount) return {};
  for (const TStateRow& row : kTransitions) {
    if (row.current != current[0]) continue;
    const char next = row.next[code];
    if (next == kNoChange) return {};
    if (next == kByIdentifier)
      return physicalId.find('$') != std::string::npos ? kStateVirtual : kStateIdentified;
    return std::string(1, next);
  }
  return {};
}

// "?" and "#" are refused although the transition table has rows for them.
bool IsValidStateLetter(const std::string& letter) {
  return letter == "I" || letter == "V" || letter == "C" || letter == "X" || letter == "M";
}

std::string GetNodeState(TTreeNode* node) {
  const TTreeNodeDeviceData* record = RecordOf(node);
  return record ? record->State : std::string();
}

void SetNodeState(TTreeNode* node, std::uint8_t code, int plantCode, const std::string& databaseName,
                  const std::string& sessionName) {
  TTreeNodeDeviceData* record = RecordOf(node);
  if (!record) return;
  const std::string letter = NextNodeState(record->State, code, record->PhysicalId);
  if (letter.empty()) return;
  try {
    WriteRowState(*record, letter, plantCode, databaseName, sessionName);
  } catch (const std::exception& error) {
    DebugOutput(("SetNodeState: " + std::string(error.what())).c_str());
    return;
  }
  record->State = letter;
}
