// The plant tree's storage in table Dispositivi and the searches built on the
// tree walker: loading a plant's rows into the tree and writing the tree back
// (one row per node, numbered in pre-order and linked by first-child and
// next-sibling numbers), freeing the node records, the two search callbacks of
// the data sheet's node choices, the display text of one device parameter and
// the check of a typed physical identifier.
//
// A plant's tree rows are its rows whose state is neither "C" nor "#". The
// loader follows the links and never trusts the numbering; a plant that does
// not load whole (a link to a missing row, a link back to a row loaded
// already, a link that is no number, a missing column, a tree row that no
// link reaches) is reported row by row, since saving the tree over it would
// lose the rows the load did not bring in. The tree functions work on a
// dataset handed in by the caller
// (the plant data module's table on "Dispositivi.DB"), which they position
// and filter as they go: nothing else may use it meanwhile, and it must not be
// limited by a range. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/tree/WalkTree.h"

class TDataSet;
class TDeviceData;
class TDeviceVariable;
class TMainInterface;
class TTable;
class TTreeNode;
class TTreeNodes;

// ---- Storage ---------------------------------------------------------------

// Positions `dataset` on the tree row (ImpCodice = plantCode, DspCodice =
// number) whose state is not "#", leaving the dataset unfiltered, and
// returns true. When there is none, writes "LocateNode failed: Cannot find
// node " and the number to the debug output and returns false; the position
// is then undefined.
bool LocateNode(int plantCode, int number, TDataSet& dataset);

// Clears `tree` (the caller has freed the records: FreeNodeData) and fills it
// with the plant's tree, reading every row in one transaction. Each node gets
// a new TTreeNodeDeviceData (ProgramId, PhysicalId and State from the row; the
// numbers -1; IsLon false) and the row's description as its text. A plant
// without row 1 and without tree rows gives an empty tree and true. A plant
// that does not load whole (see above), or whose rows cannot be read, gives
// false, keeping the nodes loaded before the fault; `damage` then receives one
// line per fault, each naming its row by number and description (translated),
// or, when `damage` is null, "Internal error: plant structure corrupted" is
// shown.
bool LoadTree(int plantCode, TTable& table, TTreeNodes& tree, std::vector<std::string>* damage = nullptr);

// Loads the children (with their subtrees) and the following siblings of row
// `number`, whose tree node `node` exists already; siblings are added after
// `node` under the same parent. False when a linked row is missing or a link
// leads back to a row this load has met already.
bool LoadBranch(int plantCode, int number, TTreeNode* node, TTable& table, TTreeNodes& tree);

// Deletes the plant's tree rows (every row of the plant whose state is
// neither "C" nor "#"). A failure is only written to the debug output; the
// result is then false.
bool DeleteTreeRows(int plantCode, TTable& table);

// Writes the whole tree as the plant's tree rows, numbering from 1 (the
// top-level nodes after the first are its siblings). Nothing for an empty
// tree. Run after DeleteTreeRows; data-layer errors pass to the caller.
void SaveTree(int plantCode, TTable& table, TTreeNodes& tree);

// Writes `node`, its subtree and its following siblings, numbering from
// `counter`, which ends at the next free number. A node reuses the plant's
// "#" row of its physical identifier when there is one (the row's links are
// cleared), else gets a new row; each row gets ImpCodice, DspCodice,
// DspDescrizione, DspProgramId, DspNeuronId and DspStato from the node, its
// first child's number in DspCdcFiglio and its next sibling's number in
// DspCdcFratello (null when there is none).
void SaveBranch(int plantCode, int& counter, TTreeNode* node, TTable& table, TTreeNodes& tree);

// DeleteTreeRows and SaveTree in one transaction (inside the caller's, when
// there is one): the plant's stored tree is replaced as a whole, or, when
// anything fails, left as it was and the error (EDatabaseError, with the
// database's own reason) passes to the caller. Only for a tree that loaded
// whole: any other tree would lose the rows it lacks.
void SavePlantTree(int plantCode, TTable& table, TTreeNodes& tree);

// Frees the TTreeNodeDeviceData of `start` and of every node of its subtree
// and clears their data pointers (not the start node's siblings).
void FreeNodeData(TTreeNode* start);

// ---- Searches with WalkTree (pre-order) -----------------------------------------

// A callback that stops at the first node whose record's ProgramId (not
// empty) occurs inside `classList` and whose value of `property`
// (main.GetData) equals `value`, putting the node's text into `result`. The
// caller clears `result` first and reads an empty result as "not found". The
// arguments are referred to, not copied: they must outlive the walk.
TWalkCallback FindNodeByProperty(TMainInterface& main, const std::string& classList,
                                 const std::string& property, const std::string& value, std::string& result);

// A callback that visits every node and, for each node whose record's
// ProgramId equals `classId`, appends its text (or `specialText` when
// `useSpecial` is set and its value of `property` equals `specialValue`) to
// `texts` and its value of `property` to `values`. The arguments are referred
// to, not copied: they must outlive the walk.
TWalkCallback CollectNodeChoices(TMainInterface& main, const std::string& classId,
                                 const std::string& property, bool useSpecial,
                                 const std::string& specialValue, const std::string& specialText,
                                 std::vector<std::string>& texts, std::vector<std::string>& values);

// ---- Display text and identifier check ------------------------------------------

// The text the data sheet shows for `variable` of `data` (bound to its node):
// the value for numbers and texts, hours ":" minutes for a time, the text of
// the node a node choice names, the label a fixed choice gives the value, an
// empty text for a virtual identifier, the button-row text, or an empty text
// for a read-only row. A node choice or fixed choice that finds nothing shows
// the value itself (with a debug line).
std::string DataSheetDisplayText(TMainInterface& main, TDeviceData& data, const TDeviceVariable& variable);

// The display text of the node's parameter `name` read with main.GetData and
// shown as the data sheet would show it under the kind text `definition`;
// the empty text when it equals a non-empty `hideText`. `maxLength` does not
// change the text. A failure on the way gives what was computed so far
// (first the empty text). A null node is a programming error
// (std::logic_error "Node != NULL").
std::string FormatParameterValue(TMainInterface& main, TTreeNode* node, const std::string& name,
                                 const std::string& definition, int maxLength, const std::string& hideText);

// Whether the typed identifier `id` may be given to a device of one of the
// ";"-separated classes of `programIdList`: upper-cased, it holds no "$", is
// not blank, has 8 or 12 characters, no row of the current plant holds it (in
// any letter case) and it fits one of the classes (DeviceIdMatchesType).
// False on any error.
bool CheckDeviceIdAssignable(TMainInterface& main, const std::string& id, const std::string& programIdList);

// The node whose subtree a node choice searches, seen from `node`: "*" the
// root node; "." the node; ".." its parent and "..." its grandparent (the
// root node when there is none); any other scope the nearest of the node and
// its ancestors whose "$$ClassId" equals it, null when none.
TTreeNode* NodeChoiceScope(TMainInterface& main, TTreeNode* node, const std::string& scope);
