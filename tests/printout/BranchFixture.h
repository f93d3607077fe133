// The host test harness with the branch classes of DllBranchTestDevice
// registered, for the printout and wizard tests.
#pragma once

#include <memory>
#include <string>

#include "tests/support/host/HostHarness.h"

class TTreeNode;

// The harness options: the types SITE, GARVO, BLOCKZq, USERS, USER, RECV, PLATEZq
// and Simbra in that registry order, all served by libDllBranchTestDevice.so,
// with their table BranchDevice.
THostHarnessOptions BranchHarnessOptions();

// Sets a node's "$$AVLines" through its plug-in.
void SetLines(THostHarness& harness, TTreeNode* node, const std::string& lines);

// The subtrees of `first` and of its following siblings as indented text,
// one line per node: two blanks a level below `first`, then the text (and
// " [class]" when `withClass`).
std::string Outline(THostHarness& harness, TTreeNode* first, bool withClass = false);
