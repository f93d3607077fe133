// The blocks of a line router (Tolma.S): its rows of table TolmaBlocks, one
// per block of A/V line A (1) or B (2), and the devices they were taken
// from. A block is the ranges of a block controller (Garvo) or the call
// address of a porter switchboard (Dronik). Every statement binds its
// values. GUI thread only; everything reaches the host through `main`, so
// that the blocks editor's logic runs outside the library too.
#pragma once

#include <string>
#include <vector>

#include "plugin-interface/Events.h"

class TMainInterface;
class TTreeNode;
struct TTreeNodeDeviceData;

namespace tolma {

// The entries the router's block table holds, both lines together.
inline constexpr int kMaxBlockEntries = 64;

// The node's record; null for a null node or one without.
TTreeNodeDeviceData* RecordOf(TTreeNode* node);

// One row of TolmaBlocks.
struct TBlockRow {
  int Index = 0;
  int Line = 0;
  std::string Block;  // physical identifier of the source, "" when read back
  int UserFirst = 0;
  int UserLast = 0;
  int BlockFirst = 0;
  int BlockLast = 0;
  int SimbraBase = 0;
  int SimbraCount = 0;
};

// The rows of the router `physicalId` in the open plant, ordered by line and
// index; only those of `line` when it is 1 or 2. Empty when the table
// cannot be read (the reason goes to the debug output).
std::vector<TBlockRow> ReadBlockRows(TMainInterface& main, const std::string& physicalId, int line = 0);

// Replaces the rows of the router `physicalId` (of `line` only when it is 1
// or 2, else all of them) with `rows`, in one transaction. False, with
// nothing changed, when the table cannot be written.
bool ReplaceBlockRows(TMainInterface& main, const std::string& physicalId, int line,
                      const std::vector<TBlockRow>& rows);

// Rewrites every row of the router `physicalId` after a renumbering: a
// block controller's row takes the ranges its block has now (a range end is
// never mapped on its own: a deleted end user would release it), any other
// row's addresses follow `map` (FollowedAddress). True when a row changed
// and the rows were written, false when none changed or they could not be
// written.
bool RenumberBlockRows(TMainInterface& main, const std::string& physicalId, const TRenumberingMap& map);

// The row a block source gives: a Garvo's ranges (read through its
// variables) or a Dronik's call address as its single user.
TBlockRow BlockRowOf(TMainInterface& main, TTreeNode* source, int line, int index);

// The device a row was taken from: the node of its stored identifier when it
// is a Garvo or Dronik of the tree; for a row without one (read back from the
// device), the Dronik whose call address is its single user, else the Garvo
// whose ranges match it best. A Garvo that matches none of the three ranges
// is never taken, and a row whose stored source is no longer in the tree
// takes only a Garvo that matches it exactly. An inexact match writes a
// debug line naming the router `routerId`. Null when none.
TTreeNode* FindBlockSource(TMainInterface& main, const std::string& routerId, const TBlockRow& row);

}  // namespace tolma
