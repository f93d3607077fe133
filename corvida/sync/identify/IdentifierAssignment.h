// Identifier assignment without a window: the collected devices that can be
// offered to one plant-tree node (rows of Dispositivi not in the tree, of the
// node's device type, with a real identifier), their order in the list, and
// writing the chosen device's identifier into the node through its plug-in.
// GUI thread only.
#pragma once

#include <string>
#include <vector>

class TMainInterfaceImpl;
class TTreeNode;

// One collected device as the identifier list shows it.
struct TCollectedDevice {
  std::string Code;         // DspCodice, as text
  std::string PhysicalId;   // DspNeuronId
  std::string ProgramId;    // DspProgramId
  std::string Description;  // DspDescrizione
};

// The collected devices of the current plant whose type is `programId`: the
// Dispositivi rows in state "#" of that type, leaving out those whose
// identifier holds "$" (virtual identifiers), in the order of the rows. When
// the query cannot be opened the host has shown its message and the result is
// empty. The plant code and the type are bound as query parameters.
std::vector<TCollectedDevice> ReadCollectedDevices(TMainInterfaceImpl& host, const std::string& programId);
// The same for every type, by DspCodice.
std::vector<TCollectedDevice> ReadCollectedDevices(TMainInterfaceImpl& host);

// The list order for the device-order setting `devicesOrder` (0 by DspCodice
// as a number, 1 by identifier, 2 by type, 3 by description; any other value
// counts as 0): the codes compared as numbers (as texts when one is not a
// number), the other texts in dictionary order, case-sensitive (see
// CompareListTexts). Negative when `a` comes first,
// 0 when equal, positive when `b` comes first.
int LstVewIdDispositiviCompare(const TCollectedDevice& a, const TCollectedDevice& b, int devicesOrder);

// Sorts `devices` ascending by LstVewIdDispositiviCompare; devices that
// compare equal keep their order.
void SortCollectedDevices(std::vector<TCollectedDevice>& devices, int devicesOrder);

// Dictionary order of two texts in the Windows code page: letters compare by
// their letter first without regard to case (so "alpha" < "Beta" < "beta2"),
// then a lower-case letter before its upper-case form, then byte by byte.
// Negative, 0 or positive like strcmp.
int CompareListTexts(const std::string& a, const std::string& b);

// The image index a list row of type `programId` shows: the type's image in
// the device image list, or 0 when the type has none.
int CollectedDeviceImage(TMainInterfaceImpl& host, const std::string& programId);

// Gives `node` the identifier of `device`: the node's "$$PhysicalId" becomes
// the device's identifier through the node's plug-in; when the plug-in took
// it (the node has a device type), a description of exactly 8 characters (a
// program identifier the device reported) gives "$$SW" its last three
// characters, and evPhysicalIdChanged is broadcast with the node, the new and
// the old identifier. The plant is marked modified in every case. A null
// node throws std::logic_error.
void AssignCollectedDevice(TMainInterfaceImpl& host, TTreeNode* node, const TCollectedDevice& device);

// The device type (class identifier) of `node`; "" for a null node or a node
// without device record.
std::string NodeProgramId(TTreeNode* node);
