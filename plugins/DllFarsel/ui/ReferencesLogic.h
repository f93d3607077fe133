// What the relay references dialog shows, worked out without a window: for
// one relay module, who drives each of its three relays. Under each relay
// that has references: its aux command group (the panels and switchboards
// whose own addresses touch the relay's aux range, and the users in it) or
// its door-open group (the panels, push-button controllers and switchboards
// that touch the range or hold the door lock, and the users in the range),
// and the users whose default secret codes open that relay of this module.
// It only reads.
#pragma once

#include <string>
#include <vector>

class TMainInterface;
class TTreeNode;

namespace farsel {

// Pictures of the dialog's image list: the four group pictures, then the
// plant tree's pictures (a class's picture is its image index + 4).
enum TReferencePicture : int {
  rpRelay = 0,
  rpDoorOpen = 1,
  rpAuxCommand = 2,
  rpSecretCodes = 3,
  rpFirstDevicePicture = 4,
};

// One item of the references tree, in the order items are added: its parent
// (an index into the list, -1 for the root), its text and its picture.
struct TReferenceItem {
  int Parent = -1;
  std::string Text;
  int Picture = 0;
};

// The tree for `node`: the module's own item first, then its relays'
// references; empty for no node or a node that is not a relay module. A
// secret-code query that cannot run is shown as "Cannot open the table" with
// the statement, and that part is left out.
std::vector<TReferenceItem> CollectReferences(TMainInterface& main, TTreeNode* node);

}  // namespace farsel
