// The record hung on every node of the plant tree, tying the node to its
// device row, with the programming-state letters and the state-change codes
// of SetNodeState. The host and every plug-in share this layout and one heap:
// either side may make a record, the host frees it.
#pragma once

#include <cstdint>
#include <string>

// A plant-tree node's device: hung on the node as its data pointer.
struct TTreeNodeDeviceData {
  // Class identifier: the device type's DspProgramId; the answer to "$$ClassId".
  std::string ProgramId;
  // Physical identifier: 12 hexadecimal digits, or a virtual identifier that
  // holds "$"; the answer to "$$PhysicalId".
  std::string PhysicalId;
  // Programming state, one letter (see the state letters below); "$$State".
  std::string State;
  // LON subnet and node, and the first call address ("$$AddressVyr"); -1
  // until the node's plug-in has loaded them from the device's record.
  std::int32_t Subnet = -1;
  std::int32_t Node = -1;
  std::int32_t Address = -1;
  // -1 while the three numbers above are not loaded; afterwards 1 when
  // `Address` is not 0, else 0.
  std::int32_t AddressLoaded = -1;
  // The node is on the LON network ("$$NetworkType" answers "LON").
  bool IsLon = false;
};

// Programming-state letters (DspStato of Dispositivi, `State` of the record).
inline constexpr char kStateNew[] = "?";             // just created, no first state yet
inline constexpr char kStateVirtual[] = "V";         // new device with a virtual identifier
inline constexpr char kStateIdentified[] = "I";      // real identifier, not yet programmed
inline constexpr char kStateModified[] = "M";        // modified since it was last programmed
inline constexpr char kStateInStep[] = "X";          // in step with the device
inline constexpr char kStateRemovedVirtual[] = "C";  // removed device that had only a virtual identifier
inline constexpr char kStateNotInTree[] = "#";       // device row that is not in the tree

// State-change codes: the byte argument of TMainInterface::SetNodeState.
enum TNodeStateChange : std::uint8_t {
  nscCreated = 0,
  nscRemoved = 1,
  nscModified = 2,
  nscReadBack = 3,
  nscProgrammed = 4,
  nscIdChanged = 5,
};
