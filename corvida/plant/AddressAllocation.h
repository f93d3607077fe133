// Call addresses and identifiers of the plant's devices: the recomputation of
// every node's run of call addresses (with the renumbering map that tells the
// plug-ins which old addresses became which new ones), the address ranges of a
// subtree, new LON subnet/node pairs and new virtual physical identifiers.
// Everything works on the plant tree through TMainInterface and the device
// registry; the state of a computation is process-wide. GUI thread only.
#pragma once

#include <string>

#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"

class TDeviceRegistry;
class TTreeNode;
class TVirtualIdIndex;

// Settings read at each computation, with their defaults.
inline constexpr char kFirstCallAddressKey[] = "FirstCallAddress";
inline constexpr char kFirstCallAddressDefault[] = "10000";
inline constexpr char kMaxCallsPerBlockKey[] = "MaxCallsPerBlock";
inline constexpr char kMaxCallsPerBlockDefault[] = "1000";
inline constexpr char kLastCallAddressKey[] = "LastCallAddress";
inline constexpr char kLastCallAddressDefault[] = "60000";

// Classes the computation treats apart.
inline constexpr char kBlockControllerClass[] = "Garvo";  // starts a new group of users
inline constexpr char kMainClass[] = "MAIN";              // its users form group 0
inline constexpr char kUserClass[] = "USER";              // numbered in blocks
inline constexpr char kPlantClass[] = "PLANT";            // holds no LON pair

// The highest sequence number of a virtual physical identifier.
inline constexpr int kMaxVirtualIdSequence = 99999;

// The process-wide renumbering map (old call address -> new one, -1 for a
// released address), made on first use and kept for the run. It is empty
// between computations except for the releases entered by ReleaseAddresses,
// which the next computation broadcasts.
TRenumberingMap& RenumberingMap();

// Enters first, first + 1, ..., first + count - 1 as released (-1) in the
// renumbering map; an address that is already a key keeps its entry, and one
// of 0 or below (none, or released already) is no call address and is left
// out. Nothing for a count of 0 or less. Used when a node is deleted.
void ReleaseAddresses(int first, int count);

// The virtual physical identifier of a plant code and a sequence number:
// "%06d$%05d" (12 characters for codes and numbers that fit their widths).
std::string FormatVirtualId(int plantCode, int sequence);

// The sequence number of `id` when it is a virtual identifier of `plantCode`
// (the decimal digits before its "$" give that code); -1 otherwise. The text
// after the "$" counts as 0 when it is not a number.
int VirtualIdSequence(const std::string& id, int plantCode);

class TAddressAllocation {
 public:
  // `main` gives the plant tree, the nodes' "$$" answers, the settings, the
  // current plant and the broadcast; `registry` a node's device type, its
  // RecomputeOrder and its plug-in. Both outlive the object; only references
  // are kept, so `main` may be the object that owns this one. `virtualIds`,
  // when given, is the index of the tree that `main` walks; it answers the
  // tree's part of NewVirtualId in place of a walk.
  TAddressAllocation(TMainInterface& main, TDeviceRegistry& registry, TVirtualIdIndex* virtualIds = nullptr);

  // Recomputes the call addresses of every typed node of the tree's first
  // node's subtree. The nodes that need addresses ("$$RequiredAddresses"
  // above 0) are sorted by their type's RecomputeOrder, then their group, then
  // their place in the tree. USER nodes are numbered in blocks of
  // "MaxCallsPerBlock": each group (the users after one block controller, or
  // under a MAIN node) begins a new block, the first one at
  // "FirstCallAddress" + "MaxCallsPerBlock"; every other node is numbered from
  // 1. A node whose first address ("$$OwnAddresses" first:count) moves gets
  // evRenumberingSetNewAddressVyr through its plug-in's HandleEvent, and its
  // old addresses (none for a node not numbered yet, whose first address is
  // 0 or below) are mapped to the new ones, beside the releases (-1) that
  // ReleaseAddresses entered since the last computation (a released address
  // keeps its -1 when another node moves onto it); then, when `alwaysNotify`
  // or the map is not empty, evRenumberingDone is broadcast with the map. A full
  // block shows "Too many calls per block." (or "Too many calls in plant.")
  // and the computation goes on. True on success; false, with nothing
  // broadcast after the failure, when a setting is not a number or a step
  // raised. The map is empty again afterwards either way.
  bool ComputeAddesses(bool alwaysNotify);

  // The next free LON pair after the greatest (subnet, node) of the tree's
  // typed nodes with a plug-in whose "$$ClassId" is not "PLANT" (subnets
  // compared first): the next node of that subnet, or node 1 of the next
  // subnet after node 127; (1, 1) when no node holds a pair with both parts
  // above 0. False, with the message "Errore interno: non riesco a generare
  // una coppia subnet/node: esaurite le coppie", when subnet 255 is full.
  // `node` is not read.
  bool NewSubnetNodePair(TTreeNode* node, int& subnet, int& nodeNumber);

  // A new virtual physical identifier of the current plant: one more than the
  // greatest sequence number among the tree's virtual identifiers of the
  // plant and those of its Dispositivi rows (a failing query counts as none).
  // When that number would exceed kMaxVirtualIdSequence, the message
  // "Errore interno: non riesco a generare un Id virtuale: esauriti gli Id" is
  // shown and the result is the empty text, since a longer identifier would
  // be cut to an existing one in the table. The argument is not read.
  std::string NewVirtualId(int unused);

  // Over the typed nodes of the node's subtree (the tree's first node's when
  // null), with each node's "$$OwnAddresses" first:count (0:0 when it has
  // none): (lowest first, highest last - lowest first), where last = first +
  // count - 1; (0, 0) when the subtree has no typed node.
  TIntPair GetSubtreeAddressRange(TTreeNode* node);
  // The same over the typed nodes whose class occurs anywhere inside
  // `classText` (a plain text search, so a ";"-separated list works), giving
  // (lowest first, highest last - lowest first + 1); (0, 0) when none.
  TIntPair GetClassAddressRange(TTreeNode* node, const std::string& classText);

 private:
  struct TRange {
    bool Any = false;
    int Lowest = 0;
    int Highest = 0;
  };
  TRange AddressRange(TTreeNode* node, const std::string* classText);
  int ReadIntegerSetting(const char* key, const char* defaultValue);
  int HighestVirtualSequenceInTree(int plantCode);
  int HighestVirtualSequenceInTable(int plantCode);

  TMainInterface& main_;
  TDeviceRegistry& registry_;
  TVirtualIdIndex* virtualIds_;
};
