// How the call addresses a device stores follow a renumbering of the plant
// (evRenumberingDone, whose map gives each moved address its new one and
// each released address -1). One rule for every family: a stored call to a
// user or device that moved calls its new address, one to a deleted one
// holds -1, whatever order the device keeps its calls in; 0 (none) and -1
// (released already) are no addresses and never follow. A device whose
// stored calls or listed users the renumbering touched must be programmed
// again. GUI thread only; the list query reaches the host through the
// frame's MainInterface().
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"

class TTable;
class TTreeNode;

// `address` after the renumbering `map`: the new address of a moved one, -1
// for a released one, any other (0, -1, one the map does not hold) as it is.
// Inline: code that keeps rows of its own (a router's blocks) takes the rule
// without the rest of the frame.
inline int FollowedAddress(const TRenumberingMap& map, int address) {
  if (address <= 0) return address;
  const auto moved = map.find(address);
  return moved == map.end() ? address : moved->second;
}

// The integer field `field` of the row `table` stands on (in edit or insert
// mode) follows the map; an empty field stays empty. True when it changed.
bool FollowAddressField(TTable& table, const char* field, const TRenumberingMap& map);

// ---- Range ends: a field that holds a block's first or last user (or
// panel, or plate), or an offset from it, follows the block, never the map
// alone: the map releases a deleted end user, and the range would describe
// no block. Runs are given as (first address, count), as the host's
// GetClassAddressRange answers them.

// The first (or, with `last`, the last) address of `run` after a
// renumbering; when the run is now empty, the released value -1 for a
// `stored` end that held an address, else `stored` as it is (0: none).
// Inline, as FollowedAddress.
inline int FollowedRangeEnd(TIntPair run, bool last, int stored) {
  if (run.Second > 0) return last ? run.First + run.Second - 1 : run.First;
  return stored > 0 ? -1 : stored;
}

// A stored call to a user of a block's run after a renumbering (a first
// called user, from which calls are counted): the user it called, where the
// map moved it; once that user is gone, the user now at the same place in
// the block's current `run` (counted from `oldFirst`, where the run began
// before; the first user for a call before it), the last one when the run
// is shorter now; -1 only when the run is empty. 0 or less stays as it is.
int FollowedCallInRun(const TRenumberingMap& map, int address, int oldFirst, TIntPair run);

// An end of the range [first, last] of a block the plant tree does not
// describe (a router's row read back from the device, or one whose
// controller has gone) after a renumbering: the address its end user has
// now; once that user is gone, the nearest address of the old range still
// in use, as it is now (the host numbers a block's users in a run, so the
// next one took its place); -1 only when nothing of the range is left.
// The first end, or with `lastEnd` the last one; 0 or less stays as it is.
// Inline, as FollowedAddress.
inline int FollowedEndOfOldRange(const TRenumberingMap& map, int first, int last, bool lastEnd) {
  const int end = lastEnd ? last : first;
  if (end <= 0) return end;
  const int low = std::max(first, 1);
  // An inverted range has nothing between its ends to look into.
  if (last < low) return FollowedAddress(map, end);
  const int step = lastEnd ? -1 : 1;
  for (int address = end; address >= low && address <= last; address += step) {
    const int followed = FollowedAddress(map, address);
    if (followed > 0) return followed;
  }
  return -1;
}

// The runs a block controller serves, as the plant tree of `main` gives
// them now: its users, the entry panels of its own plate, and its Zq plates
// (counted when it has a Zq block). Inline, as FollowedAddress.
struct TBlockRuns {
  TIntPair Users{0, 0};
  TIntPair Panels{0, 0};
  TIntPair ZqPlates{0, 0};
};
inline TBlockRuns BlockRunsOf(TMainInterface& main, TTreeNode* controller) {
  TBlockRuns runs;
  if (!controller) return runs;
  runs.Users = main.GetClassAddressRange(controller, "USER");
  if (TTreeNode* plate = main.FindNodeByClassList(controller, 1, "PLATEVyr"))
    runs.Panels = main.GetClassAddressRange(plate, "Velmar;Tobrin");
  if (main.FindNodeByClassList(controller, 1, "BLOCKZq"))
    runs.ZqPlates = main.GetClassAddressRange(controller, "Simbra");
  return runs;
}

// True when the renumbering touched `address`: an old address it moved or
// released, or a new address it gave. Whether a device's stored value was
// followed already or not, it is touched either way.
bool RenumberingTouches(const TRenumberingMap& map, int address);

// True when a user of the list `node` keeps (ListaDispositivi, the link and
// the user not removed) holds a call address the renumbering touched, or
// drives a relay module at such an address: the list the device holds no
// longer matches its links, although no link changed. False for an empty
// map, and when the list cannot be read (the debug output says why).
bool ListedUserRenumbered(TTreeNode* node, const TRenumberingMap& map);

// Whether a key table keeps calls to addresses that none of its users holds.
enum class TOtherCalls : bool { Keep, Clear };

// The call keys of a push-button device after a renumbering (`keys` in key
// order): every key follows the map, so that a button goes on calling the
// flat it was set to, or holds -1 once that flat was deleted; the keys
// before `firstFree` serve other functions and hold 0; with
// TOtherCalls::Clear a key that calls none of `users` holds 0. Then each
// address of `users` above 0 that no key calls takes the first key from
// `firstFree` on that holds 0, in the order given, while there is one.
void FollowCallKeys(std::vector<int>& keys, const TRenumberingMap& map, const std::vector<int>& users,
                    std::size_t firstFree, TOtherCalls others);
