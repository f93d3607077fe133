// The plant editor's one drag-and-drop record: the insertion in progress and
// the pending cut, copy or reorder. The host hands its address to the
// plug-ins (TMainInterface::GetDragAndDropState), which read `Kind` and
// `ProgramId`, so field order and widths are part of the plug-in contract.
#pragma once

#include <cstdint>
#include <string>

class TTreeNode;
class TDeviceInterface;

// Values of TDragAndDropState::Kind.
enum TDragAndDropKind : std::uint8_t {
  ddkNone = 0,
  ddkInsert = 1,   // a drag that adds a device
  ddkReorder = 2,  // a reorder is pending
  ddkMove = 3,     // a cut is pending
  ddkCopy = 4,     // a copy is pending
};

struct TDragAndDropState {
  std::uint8_t Kind = ddkNone;
  // The node under the cursor at the last drag-over or drop: the parent of a
  // new node; null for empty space.
  TTreeNode* Target = nullptr;
  // The tree node dragged, cut, copied or reordered; null for a drag from
  // the type list or another window.
  TTreeNode* Source = nullptr;
  // Class identifier (DspProgramId) of the dragged type or node.
  std::string ProgramId;
  // The type's description, or the dragged node's text.
  std::string Description;
  // Physical identifier carried by a drag from the data-collect window; empty otherwise.
  std::string PhysicalId;
  // The plug-in of the dragged type.
  TDeviceInterface* Interface = nullptr;
};
