// Where the virtual grouping devices may stand in the plant tree: one rule per
// grouping class, naming the parent classes it accepts and the limit on its
// instances under one parent.
#pragma once

#include <string>

class TMainInterface;
class TTreeNode;

// True when a grouping device of `droppedClass` may go under `target` (the
// proposed parent; null for the top level, which no grouping class takes) in
// a plant of the kind `main` reports. A class that is no grouping class is
// refused, with the debug line "Virtual device '<class>' is unknown".
bool MayPlaceGroupingDevice(TMainInterface& main, const std::string& droppedClass, TTreeNode* target);
