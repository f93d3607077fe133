// Call-address computation in two passes (collect and sort the nodes that
// need addresses, then hand out runs in sorted order), the address ranges of
// a subtree, LON pairs and virtual identifiers.
#include "corvida/plant/AddressAllocation.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/VirtualIdIndex.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Profiler.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "platform/tree/WalkTree.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace {

// Hands out call addresses over the plant tree and finds free LON pairs and virtual identifiers.
// ComputeAddesses collects the nodes that ask for addresses, sorts them by key and gives them
// consecutive runs, telling a plug-in when its node's run moves. Old and new addresses go into one
// shared map, which ReleaseAddresses also fills between computations; the computation broadcasts
// that map and then empties it. The remaining methods walk the tree for the highest pair or
// identifier in use, or for the lowest and highest address of a subtree.
const std::string& ClassOf(TTreeNode* node) {
  // Static because the function returns a reference, which must outlive the call for a node
  // without a record.
  static const std::string none;
  const auto* record = static_cast<const TTreeNodeDeviceData*>(node->Data());
  return record ? record->ProgramId : none;
}

// A node that needs addresses, with its sort key: recompute order, group and
// place in the tree, each zero-padded so that text order sorts them.
struct TAllocationEntry {
  std::string Key;
  // 0 for nodes counted to the main part, otherwise the number of block controllers met so far; a
  // user whose group differs from the previous user's starts a new address block.
  int Group = 0;
  TTreeNode* Node = nullptr;
};

// Order 5, group 2 and node 17 give "000005.000002.000017". Text order equals number order as long
// as no part is negative or longer than six digits.
std::string AllocationKey(int recomputeOrder, int group, int nodeCounter) {
  char key[64];
  std::snprintf(key, sizeof key, "%06d.%06d.%06d", recomputeOrder, group, nodeCounter);
  return key;
}

// A running address as an int; an address beyond the int range cannot be
// handed to a plug-in, so it ends the computation.
int CheckedAddress(std::int64_t address) {
  if (address < INT_MIN || address > INT_MAX) throw std::range_error("call address out of range");
  return static_cast<int>(address);
}

// The old addresses of a run that moved; a node not numbered yet (first
// address 0 or below) held none, and mapping its "none" would turn every
// "none" and every released address the devices store into a call to it.
void MapAddresses(TRenumberingMap& map, int first, int count, int newFirst) {
  if (first <= 0) return;
  // A run of 3 that moves from 10 to 20 enters 10 to 20, 11 to 21 and 12 to 22. The sums are made
  // in 64 bits so that CheckedAddress sees the true value.
  for (int i = 0; i < count; ++i)
    map.emplace(CheckedAddress(std::int64_t{first} + i), CheckedAddress(std::int64_t{newFirst} + i));
}

// Refuses the empty text and any sign or blank before the text is converted to a number.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// One map for the whole program, made on first use, so that releases recorded by deletions are
// still there at the next computation.
TRenumberingMap& RenumberingMap() {
  static TRenumberingMap map;
  return map;
}

// Releasing 3 addresses from 5 on maps 5, 6 and 7 to -1. The entries wait for the next
// ComputeAddesses, which broadcasts them.
void ReleaseAddresses(int first, int count) {
  TRenumberingMap& map = RenumberingMap();
  for (int i = 0; i < count; ++i) {
    const std::int64_t address = std::int64_t{first} + i;
    if (address > INT_MAX) break;
    // 0 (none) and -1 (released) are no call addresses: mapped, they would
    // turn every "none" the devices hold into "released".
    if (address > 0) map.emplace(static_cast<int>(address), -1);
  }
}

// Plant 123 and sequence 7 give "000123$00007". The zero padding lets the text maximum taken in
// the table query find the highest sequence.
std::string FormatVirtualId(int plantCode, int sequence) {
  char id[48];
  std::snprintf(id, sizeof id, "%06d$%05d", plantCode, sequence);
  return id;
}

// For plant 123, "000123$00007" gives 7 and "000124$00007" gives -1, as does a text without "$".
// An identifier of this plant with an unreadable sequence gives 0.
int VirtualIdSequence(const std::string& id, int plantCode) {
  const size_t dollar = id.find('$');
  if (dollar == std::string::npos) return -1;
  const std::string code = id.substr(0, dollar);
  int value = 0;
  if (!AllDigits(code) || !TryStrToInt(code, value) || value != plantCode) return -1;
  return std::max(0, StrToIntDef(id.substr(dollar + 1), 0));
}

TAddressAllocation::TAddressAllocation(TMainInterface& main, TDeviceRegistry& registry,
                                       TVirtualIdIndex* virtualIds)
    : main_(main), registry_(registry), virtualIds_(virtualIds) {}

int TAddressAllocation::ReadIntegerSetting(const char* key, const char* defaultValue) {
  const std::string text = main_.ReadIniStringDefault(key, defaultValue);
  int value = 0;
  // A bad setting throws instead of falling back to the default; ComputeAddesses catches this and
  // returns false.
  if (!TryStrToInt(text, value))
    throw std::invalid_argument("setting " + std::string(key) + " is not a number: '" + text + "'");
  return value;
}

bool TAddressAllocation::ComputeAddesses(bool alwaysNotify) {
  // The map keeps the releases of the deletions since the last computation:
  // their -1 entries must reach the broadcast, so that the devices that call
  // a deleted user stop calling the address another user may now hold.
  TRenumberingMap& map = RenumberingMap();
  bool ok = true;
  try {
    std::vector<TAllocationEntry> list;
    int nodeCounter = 1;
    int blockCounter = 0;
    bool underMain = false;

    const int firstCallAddress = ReadIntegerSetting(kFirstCallAddressKey, kFirstCallAddressDefault);
    const int maxCallsPerBlock = ReadIntegerSetting(kMaxCallsPerBlockKey, kMaxCallsPerBlockDefault);
    ReadIntegerSetting(kLastCallAddressKey,
                       kLastCallAddressDefault);  // must be a number; nothing compares with it
    std::int64_t nextUserAddress = firstCallAddress;
    // blockEnd is where the next block starts. With first address 1 and 100 calls per block it is
    // 101: the first group with users runs from 101, the second from 201.
    std::int64_t blockEnd = std::int64_t{firstCallAddress} + maxCallsPerBlock;
    // No group is negative, so the first user met always opens a block.
    int currentUserGroup = -1;

    {
      ProfileScope scope(__FILE__, __LINE__, "TMainInterface::ComputeAddesses,Pass 0");
      WalkTree(main_.GetRootNode(), woPreOrder, [&](TTreeNode* node) {
        const TDeviceInfo* type = registry_.TypeOf(node);
        if (!type) return 0;
        // Only nodes of a known type are counted, and the count differs for each of them, so keys
        // can't be equal.
        ++nodeCounter;
        const std::string& nodeClass = ClassOf(node);
        if (nodeClass == kBlockControllerClass) {
          ++blockCounter;
          // The walk is in pre-order, so this state holds for the nodes that follow until the next
          // block controller or main node, not only for descendants.
          underMain = false;
        } else if (nodeClass == kMainClass) {
          underMain = true;
        }
        if (StrToIntDef(main_.GetData(node, kMetaRequiredAddresses), 0) > 0) {
          const int group = underMain ? 0 : blockCounter;
          list.push_back({AllocationKey(type->RecomputeOrder, group, nodeCounter), group, node});
        }
        return 0;
      });
    }

    // Since the keys are unique, the result doesn't depend on how the sort treats equal entries.
    std::sort(list.begin(), list.end(),
              [](const TAllocationEntry& a, const TAllocationEntry& b) { return a.Key < b.Key; });

    {
      ProfileScope scope(__FILE__, __LINE__, "TMainInterface::ComputeAddesses,Pass 1");
      // Devices and users are numbered by separate counters, this one starting at 1.
      std::int64_t nextDeviceAddress = 1;
      for (const TAllocationEntry& entry : list) {
        TTreeNode* node = entry.Node;
        const int required = StrToIntDef(main_.GetData(node, kMetaRequiredAddresses), 0);
        if (required <= 0) continue;
        int first = 0;
        int count = 0;
        SplitPair(main_.GetData(node, kMetaOwnAddresses), first, count);

        const bool isUser = ClassOf(node) == kUserClass;
        // Blocks are opened in the order in which groups with users turn up; a group without users
        // takes none.
        if (isUser && entry.Group != currentUserGroup) {
          currentUserGroup = entry.Group;
          nextUserAddress = blockEnd;
          blockEnd += maxCallsPerBlock;
          // True only when the calls per block are 0 or less. The message doesn't stop the
          // computation.
          if (nextUserAddress >= blockEnd)
            ShowMessage(Translate("Too many calls in plant."), {}, MsgIcon::Error, MsgButtons::Ok);
        }
        std::int64_t& next = isUser ? nextUserAddress : nextDeviceAddress;
        // A node whose run already starts at the right address gets no event and no map entry; a
        // second computation on an unchanged plant therefore moves nothing.
        if (next != first) {
          const int newFirst = CheckedAddress(next);
          TRenumberingSetNewAddressRecord record{newFirst};
          if (TDeviceInterface* plugin = registry_.InterfaceOf(node))
            plugin->HandleEvent(node, nullptr, evRenumberingSetNewAddressVyr, &record);
          // Maps the old run with its old length, while the counter below advances by the number
          // now required.
          MapAddresses(map, first, count, newFirst);
        }
        next += required;
        if (isUser && nextUserAddress >= blockEnd)
          ShowMessage(Translate("Too many calls per block."), {}, MsgIcon::Error, MsgButtons::Ok);
      }
    }

    // With alwaysNotify the devices are told even when nothing moved, and then receive an empty
    // map.
    if (alwaysNotify || !map.empty()) {
      TRenumberingDoneRecord record{&map};
      main_.PostEvent(nullptr, evRenumberingDone, &record);
    }
  } catch (const std::exception& error) {
    DebugOutput((std::string("ComputeAddesses failed: ") + error.what()).c_str());
    ok = false;
  } catch (...) {
    DebugOutput("ComputeAddesses failed");
    ok = false;
  }
  // Must come after the broadcast, whose record points at this same map. It runs after a failure
  // too, so the next computation starts with an empty map.
  map.clear();
  return ok;
}

// Takes the greatest pair in the tree, subnet first, and goes one further: (1, 9) and (2, 3) give
// (2, 4), and (2, 127) gives (3, 1). Gaps below the greatest pair are not filled.
bool TAddressAllocation::NewSubnetNodePair(TTreeNode* /*node*/, int& subnet, int& nodeNumber) {
  int greatestSubnet = -1;
  int greatestNode = -1;
  WalkTree(main_.GetRootNode(), woPreOrder, [&](TTreeNode* node) {
    if (!registry_.InterfaceOf(node)) return 0;
    if (main_.GetData(node, kMetaClassId) == kPlantClass) return 0;
    const int nodeSubnet = StrToIntDef(main_.GetData(node, kMetaSubnet), -1);
    const int nodeNode = StrToIntDef(main_.GetData(node, kMetaNode), -1);
    if (nodeSubnet > greatestSubnet || (nodeSubnet == greatestSubnet && nodeNode > greatestNode)) {
      greatestSubnet = nodeSubnet;
      greatestNode = nodeNode;
    }
    return 0;
  });
  if (greatestSubnet > 0 && greatestNode > 0) {
    nodeNumber = greatestNode + 1;
    subnet = greatestSubnet;
    if (nodeNumber < 128) return true;
    // Nodes run to 127 and subnets to 255, so nothing follows (255, 127). The outputs have been
    // overwritten by then and hold no usable pair when false is returned.
    if (subnet > 254) {
      ShowMessage("Errore interno: non riesco a generare una coppia subnet/node: esaurite le coppie");
      return false;
    }
    nodeNumber = 1;
    subnet = subnet + 1;
    return true;
  }
  // No node has a pair yet, so numbering starts at (1, 1).
  subnet = 1;
  nodeNumber = 1;
  return true;
}

int TAddressAllocation::HighestVirtualSequenceInTable(int plantCode) {
  try {
    TQuery query(
        "SELECT MAX(DspNeuronId) AS MaxId FROM Dispositivi WHERE ImpCodice = :ImpCodice AND DspNeuronId LIKE "
        ":Pattern",
        main_.GetDatabaseName());
    query.SetSessionName(main_.GetSessionName());
    query.ParamByName("ImpCodice").SetAsInteger(plantCode);
    query.ParamByName("Pattern").SetAsString("%$%");
    query.Open();
    if (query.Eof()) return 0;
    const std::string maxId = query.FieldByName("MaxId").AsString();
    // MAX over no matching rows still yields one row, holding null, so Eof alone doesn't show that
    // the plant has no virtual identifier.
    if (maxId.empty()) return 0;
    return std::max(0, StrToIntDef(ExtractAfter(maxId, "$"), 0));
  } catch (const std::exception& error) {
    DebugOutput((std::string("NewVirtualId: ") + error.what()).c_str());
    // A failed query counts as "none found", and NewVirtualId then goes by the tree alone.
    return 0;
  }
}

int TAddressAllocation::HighestVirtualSequenceInTree(int plantCode) {
  TTreeNode* first = main_.GetRootNode();
  if (!first) return 0;
  // The index answers only for the tree it watches; when the root belongs to another tree, the
  // nodes are walked instead.
  if (virtualIds_ && first->Owner() == &virtualIds_->Tree()) return virtualIds_->HighestSequence(plantCode);
  // Starting at 0 keeps the -1 of foreign identifiers from showing in the result.
  int highest = 0;
  WalkTree(first, woPreOrder, [&](TTreeNode* node) {
    if (const auto* record = static_cast<const TTreeNodeDeviceData*>(node->Data()))
      highest = std::max(highest, VirtualIdSequence(record->PhysicalId, plantCode));
    return 0;
  });
  return highest;
}

// Goes one above the highest sequence in the tree or the table, whichever is greater: 7 and 12
// give 13. Once the sequences are used up the result is an empty string, which callers must
// expect.
std::string TAddressAllocation::NewVirtualId(int /*unused*/) {
  const int plantCode = main_.GetPlantCode();
  const int highest =
      std::max(HighestVirtualSequenceInTree(plantCode), HighestVirtualSequenceInTable(plantCode));
  if (highest >= kMaxVirtualIdSequence) {
    ShowMessage("Errore interno: non riesco a generare un Id virtuale: esauriti gli Id");
    return {};
  }
  return FormatVirtualId(plantCode, highest + 1);
}

TAddressAllocation::TRange TAddressAllocation::AddressRange(TTreeNode* node, const std::string* classText) {
  TRange range;
  WalkTree(node ? node : main_.GetRootNode(), woPreOrder, [&](TTreeNode* current) {
    if (!registry_.TypeOf(current)) return 0;
    if (classText) {
      const std::string& nodeClass = ClassOf(current);
      // A node counts when its class name occurs anywhere in classText, so one text can name
      // several classes.
      if (nodeClass.empty() || classText->find(nodeClass) == std::string::npos) return 0;
    }
    int first = 0;
    int count = 0;
    SplitPair(main_.GetData(current, kMetaOwnAddresses), first, count);
    // The last address of the run: 3 addresses from 10 on end at 12. The sum is made in 64 bits
    // and held to the int range.
    const int last =
        static_cast<int>(std::clamp<std::int64_t>(std::int64_t{first} + count - 1, INT_MIN, INT_MAX));
    if (!range.Any) {
      // The first node sets both ends, so the zeros of a fresh range never pass for a lowest
      // address.
      range = {true, first, last};
    } else {
      range.Lowest = std::min(range.Lowest, first);
      range.Highest = std::max(range.Highest, last);
    }
    return 0;
  });
  return range;
}

// The second number is the distance between the ends: runs 10 to 12 and 20 to 21 give {10, 11}.
TIntPair TAddressAllocation::GetSubtreeAddressRange(TTreeNode* node) {
  const TRange range = AddressRange(node, nullptr);
  if (!range.Any) return {0, 0};
  return {range.Lowest, static_cast<std::int32_t>(std::int64_t{range.Highest} - range.Lowest)};
}

// Here the second number counts both ends: the same runs, 10 to 12 and 20 to 21, give {10, 12},
// one more than GetSubtreeAddressRange.
TIntPair TAddressAllocation::GetClassAddressRange(TTreeNode* node, const std::string& classText) {
  const TRange range = AddressRange(node, &classText);
  if (!range.Any) return {0, 0};
  return {range.Lowest, static_cast<std::int32_t>(std::int64_t{range.Highest} - range.Lowest + 1)};
}
