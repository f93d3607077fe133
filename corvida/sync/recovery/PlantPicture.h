// What an installer sees of a plant, taken from its tables: every device,
// user, gateway and Zq block with where it stands in the tree, and what a
// user holds (names and call codes). Two pictures of one plant, before and
// after a recovery, tell what replacing the one by the other would lose,
// move or change, each named as the installer knows it.
#pragma once

#include <map>
#include <string>
#include <vector>

class TMainInterface;

namespace recovery {

struct TPictureItem {
  std::string Name;    // as the installer knows it: "device 0A1B2C3D0001 (Garvo)", "user 11000"
  std::string Place;   // its ancestors, each a grouping class or an item's key: what is compared
  std::string Shown;   // its ancestors as the installer reads them
  std::string Holds;   // what a user holds (names, call codes); "" for the others
  std::string Names;   // a user's names, as they read; "" for the others
  std::string Codes;   // a user's call codes, as they read; "" for the others
  std::string Label;   // a user's label in the tree; "" for the others
  std::string Under;   // the key of its nearest ancestor that is an item; "" for none
  int Address = 0;     // a user's call address
  bool Placed = true;  // false: a row without a place in the tree
  int Order = 0;       // its rank in the tree's pre-order (rows without a place after)
};

// Items by key: "D:" and the device identifier, "U:" and a user's call
// address, "G:" and a gateway's MAC address, "B:" and the key of the Zq
// block's item above it with its ordinal there.
using TPlantPicture = std::map<std::string, TPictureItem>;

// A node of the tree as it stands: its number, its name, its parent's
// number and its rank in the tree's pre-order; `Key` is an item's key, ""
// for a grouping node.
struct TTreeSlot {
  int Code = 0;
  std::string Description;
  std::string Key;
  std::string ClassId;
  int Parent = 0;
  int Rank = 0;
};
// The nodes of the tree by their slot: the chain of their ancestors and
// themselves, an item by its key, a grouping node by its class and its
// ordinal among its siblings of that class ("/PLANT#1/D:0A1B2C3D0001/BLOCKZq#2").
using TTreeSlots = std::map<std::string, TTreeSlot>;

// The current plant of `main`, from its tables. Grouping nodes are no items
// (only their classes count in a place), and neither is a placeholder plate,
// which holds nothing, nor a node the installer removed (its row waits for
// the next download to clear it); with `slots` given, every node of the
// tree goes there.
TPlantPicture PicturePlant(TMainInterface& main, TTreeSlots* slots = nullptr);

// What replacing `before` by `after` does to the installer's plant, one line
// per entry, nothing left out: what would be lost (an item missing, or left
// without a place; what stood under a lost item is named on its line), what
// would move (with both places), the users whose names or call codes would
// change, and what the plant did not hold (a device, gateway or user that
// `after` holds and `before` does not, or holds without a place, where
// `before` holds anything: over an empty plant everything read is new).
struct TPlantChanges {
  std::vector<std::string> Lost;
  std::vector<std::string> Moved;
  std::vector<std::string> Changed;
  std::vector<std::string> Added;
  bool Empty() const { return Lost.empty() && Moved.empty() && Changed.empty() && Added.empty(); }
};
TPlantChanges ComparePictures(const TPlantPicture& before, const TPlantPicture& after);

}  // namespace recovery
