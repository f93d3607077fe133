// Programming states of plant-tree nodes: the fixed table of transitions that
// moves a node's state letter by a state-change code (TNodeStateChange), and
// the operation that applies it to the node's record and to the device's row
// in Dispositivi. A state changes only through SetNodeState.
#pragma once

#include <cstdint>
#include <string>

class TTreeNode;

// The letter that `current` moves to under state-change code `code`, for a
// device whose physical identifier is `physicalId` (only "?" with
// nscCreated reads it: "V" when it holds "$", else "I"). The empty text when
// the table leaves the state as it is: a dash in the table, a letter that is
// not a state, the empty state, or a code above nscIdChanged.
std::string NextNodeState(const std::string& current, std::uint8_t code, const std::string& physicalId);

// True when `letter` is one of the states a plant row may hold: "I", "V",
// "C", "X" or "M".
bool IsValidStateLetter(const std::string& letter);

// The state letter of the node's record; "" for a null node or a node
// without a record.
std::string GetNodeState(TTreeNode* node);

// Moves the node's state by `code`. With a new letter, the first row of
// Dispositivi (in the database named `databaseName`, session `sessionName`)
// whose ImpCodice is `plantCode` and whose DspNeuronId is the record's
// physical identifier gets DspStato := the letter, and for "C" and "#" also
// null DspCodice, DspCdcFratello and DspCdcFiglio, so that the row leaves the
// saved tree; then the record's State := the letter, also when no row was
// found. The letter is written even when it equals the current one. When the
// table cannot be opened or written, nothing changes and nothing is reported
// (debug output only). Nothing for a null node, a node without a record, or
// a transition without a new letter.
void SetNodeState(TTreeNode* node, std::uint8_t code, int plantCode, const std::string& databaseName,
                  const std::string& sessionName = {});
