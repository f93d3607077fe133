// Plant tree queries: every search is one pre-order walk from its start; no
// index is kept, so the tree may change freely between calls.
#include "corvida/plant/TreeQueries.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <utility>

#include "corvida/plant/DeviceRegistry.h"
#include "platform/DebugOutput.h"
#include "platform/TextFunctions.h"
#include "platform/tree/TreeNodes.h"
#include "platform/tree/WalkTree.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace {

// The cast is unchecked, so a node's data pointer must be null or a TTreeNodeDeviceData. Null
// comes back as a null record, which the class tests below treat as no match.
const TTreeNodeDeviceData* RecordOf(const TTreeNode* node) {
  return node ? static_cast<const TTreeNodeDeviceData*>(node->Data()) : nullptr;
}

bool HasClass(const TTreeNode* node, const std::string& classId) {
  const TTreeNodeDeviceData* record = RecordOf(node);
  return record && record->ProgramId == classId;
}

bool HasClassInList(const TTreeNode* node, const std::string& classList) {
  const TTreeNodeDeviceData* record = RecordOf(node);
  return record && IsClassInList(record->ProgramId, classList);
}

// Reads the image index, not the record: a node whose index is 0 or negative is left out of the
// level-range count and the parameter list.
bool HasDeviceType(const TTreeNode* node) { return node->ImageIndex() > 0; }

// The distance counts both upwards and downwards: from level 1 with a maximum of 2, level 3 passes
// and level 4 does not.
bool WithinDistance(const TTreeNode* node, int level, int maxLevelDistance) {
  return std::abs(node->Level() - level) <= maxLevelDistance;
}

// Frees the records of `node` and of its subtree and clears their data pointers.
void FreeRecords(TTreeNode* node) {
  WalkTree(node, woPreOrder, [](TTreeNode* each) {
    // The data pointer is untyped, so the cast is needed for delete to run the record's
    // destructor. Clearing the pointer afterwards makes a second pass harmless.
    delete static_cast<TTreeNodeDeviceData*>(each->Data());
    each->SetData(nullptr);
    return 0;
  });
}

}  // namespace

// Compares whole entries, case-sensitively and without trimming blanks. In "A;BC" the first entry
// starts at 0 with length 1 and the second at 2 with length 2, so "BC" matches and "B" does not.
// An empty class matches an empty entry, including an entirely empty list.
bool IsClassInList(const std::string& classId, const std::string& classList) {
  std::string::size_type begin = 0;
  for (;;) {
    const std::string::size_type end = classList.find(';', begin);
    const std::string::size_type length = (end == std::string::npos ? classList.size() : end) - begin;
    if (classList.compare(begin, length, classId) == 0) return true;
    if (end == std::string::npos) return false;
    begin = end + 1;
  }
}

TTreeQueries::TTreeQueries(TTreeQueriesContext context) : context_(std::move(context)) {}

// Null without a node or a registry; GetData then answers with an empty text and SetData with
// false.
TDeviceInterface* TTreeQueries::PluginOf(TTreeNode* node) const {
  return node && context_.Registry ? context_.Registry->InterfaceOf(node) : nullptr;
}

TTreeNode* TTreeQueries::WalkStart(TTreeNode* start) const { return start ? start : GetRootNode(); }

// ---- Navigation and editing ---------------------------------------------------------

TTreeNode* TTreeQueries::AddNode(TTreeNode* parent) {
  // The previous node is forgotten first, so that LastAddedNode finds nothing if this call has no
  // tree to add to.
  lastAddedTree_ = nullptr;
  lastAddedId_ = 0;
  // A parent decides the tree by its owner; only a top-level node needs the current plant tree.
  TTreeNodes* tree = parent ? parent->Owner() : context_.PlantTree ? context_.PlantTree() : nullptr;
  if (!tree) return nullptr;
  TTreeNode* node = tree->AddChild(parent, "");
  if (context_.MarkPlantModified) context_.MarkPlantModified();
  lastAddedTree_ = tree;
  // The id is kept instead of the pointer, so LastAddedNode can look the node up again after it
  // may have been deleted.
  lastAddedId_ = node->Id();
  return node;
}

TTreeNode* TTreeQueries::LastAddedNode() const {
  TTreeNodes* tree = context_.PlantTree ? context_.PlantTree() : nullptr;
  // The remembered tree is only compared, not dereferenced. A node added to a tree other than the
  // current plant tree is not reported.
  if (!tree || tree != lastAddedTree_) return nullptr;
  return tree->FindById(lastAddedId_);
}

void TTreeQueries::ClearLastAddedNode() {
  lastAddedTree_ = nullptr;
  lastAddedId_ = 0;
}

bool TTreeQueries::DeleteNode(TTreeNode* node) {
  if (!node) return true;
  TTreeNodes* tree = node->Owner();
  // Tree and id are taken before the broadcast, because afterwards the node pointer may be stale
  // and can only be compared.
  const std::uint64_t id = node->Id();
  int first = 0;
  int count = 0;
  // Addresses and class are read while the node still has its record and plugin, since both the
  // broadcast and the release need them.
  SplitPair(GetData(node, kMetaOwnAddresses), first, count);
  const std::string classId = GetData(node, kMetaClassId);
  // The record points at the local class text, so a handler must copy the text if it needs it
  // after the broadcast returns.
  TNodeAddressRecord record{&classId, node, first, count};
  if (context_.Broadcast) context_.Broadcast(nullptr, evNodeRemoved, &record);
  if (context_.ReleaseAddresses && count > 0) context_.ReleaseAddresses(first, count);
  // A handler may have let other events run, and one of them may have
  // deleted the node already.
  if (tree->FindById(id) != node) return true;
  // Must come before the tree deletes the node, because the records are reached only through the
  // nodes of the subtree.
  FreeRecords(node);
  tree->Delete(node);
  return true;
}

TTreeNode* TTreeQueries::GetParent(TTreeNode* node) const { return node ? node->Parent() : nullptr; }

TTreeNode* TTreeQueries::GetFirstChild(TTreeNode* node) const {
  return node ? node->GetFirstChild() : nullptr;
}

TTreeNode* TTreeQueries::GetNextSibling(TTreeNode* node) const {
  return node ? node->GetNextSibling() : nullptr;
}

TTreeNode* TTreeQueries::GetRootNode() const {
  TTreeNodes* tree = context_.PlantTree ? context_.PlantTree() : nullptr;
  return tree ? tree->GetFirstNode() : nullptr;
}

// A node counts as its own ancestor here.
bool TTreeQueries::IsAncestor(TTreeNode* ancestor, TTreeNode* node) const {
  if (!node) return false;
  return node == ancestor || node->HasAsParent(ancestor);
}

// One more than the node's Index(); 0 is returned for a null node and for a top-level node, which
// has no parent.
int TTreeQueries::GetSiblingIndex(TTreeNode* node) const {
  if (!node || !node->Parent()) return 0;
  return node->Index() + 1;
}

// ---- Searches ------------------------------------------------------------------------

TTreeNode* TTreeQueries::Search(TTreeNode* start, int maxLevelDistance,
                                const std::function<bool(TTreeNode*)>& matches) {
  TTreeNode* from = WalkStart(start);
  if (!from) return nullptr;
  TTreeNode* found = nullptr;
  // Returning 1 ends the walk, so `found` is the first match in pre-order.
  WalkTree(from, woPreOrder, [&](TTreeNode* node) {
    if (!matches(node)) return 0;
    found = node;
    return 1;
  });
  // The distance is tested once, on the first match, relative to the level of the start node. When
  // that match is too far away the result is null, even if a nearer one would follow in the walk.
  if (found && !WithinDistance(found, from->Level(), maxLevelDistance)) return nullptr;
  return found;
}

// Passing each result back as `after` steps through the matches in pre-order. `after` itself is
// not tested, and if the walk does not meet it, nothing is found.
TTreeNode* TTreeQueries::SearchAfter(TTreeNode* start, TTreeNode* after, int maxLevelDistance,
                                     const std::function<bool(TTreeNode*)>& matches) {
  if (!after) return nullptr;
  bool passed = false;
  return Search(start, maxLevelDistance, [&](TTreeNode* node) {
    if (node == after) {
      passed = true;
      return false;
    }
    return passed && matches(node);
  });
}

bool TTreeQueries::HoldsAddress(TTreeNode* node, int address) {
  int first = 0;
  int count = 0;
  SplitPair(GetData(node, kMetaOwnAddresses), first, count);
  // The addresses run from `first` up to but not including first + count: with 10 and 4, address
  // 13 gives 3 < 4 and matches, 14 does not. Subtracting avoids overflow of first + count near the
  // top of the int range.
  return count > 0 && address >= first && address - first < count;
}

TTreeNode* TTreeQueries::FindNodeByClass(TTreeNode* start, int maxLevelDistance, const std::string& classId) {
  return Search(start, maxLevelDistance, [&](TTreeNode* node) { return HasClass(node, classId); });
}

TTreeNode* TTreeQueries::FindNodeByClassList(TTreeNode* start, int maxLevelDistance,
                                             const std::string& classList) {
  return Search(start, maxLevelDistance, [&](TTreeNode* node) { return HasClassInList(node, classList); });
}

TTreeNode* TTreeQueries::FindNextNodeByClassList(TTreeNode* start, TTreeNode* after, int maxLevelDistance,
                                                 const std::string& classList) {
  return SearchAfter(start, after, maxLevelDistance,
                     [&](TTreeNode* node) { return HasClassInList(node, classList); });
}

TTreeNode* TTreeQueries::FindNodeByAddress(TTreeNode* start, int maxLevelDistance, int address) {
  return Search(start, maxLevelDistance, [&](TTreeNode* node) { return HoldsAddress(node, address); });
}

TTreeNode* TTreeQueries::FindNextNodeByAddress(TTreeNode* start, TTreeNode* after, int maxLevelDistance,
                                               int address) {
  return SearchAfter(start, after, maxLevelDistance,
                     [&](TTreeNode* node) { return HoldsAddress(node, address); });
}

TTreeNode* TTreeQueries::FindNodeByPhysicalId(TTreeNode* start, int maxLevelDistance,
                                              const std::string& physicalId) {
  return Search(start, maxLevelDistance, [&](TTreeNode* node) {
    const TTreeNodeDeviceData* record = RecordOf(node);
    // An exact, case-sensitive comparison; an empty identifier matches the first record whose
    // identifier is empty.
    return record && record->PhysicalId == physicalId;
  });
}

// The search begins at the node itself, so a node of the class is its own result.
TTreeNode* TTreeQueries::FindAncestorByClass(TTreeNode* node, const std::string& classId) const {
  for (; node; node = node->Parent())
    if (HasClass(node, classId)) return node;
  return nullptr;
}

// ---- Counting and numbering ------------------------------------------------------------

int TTreeQueries::CountChildrenOfClass(TTreeNode* node, const std::string& classId) const {
  if (!node) return 0;
  // An empty class takes the node's own count, which includes children without a record.
  if (classId.empty()) return node->Count();
  int count = 0;
  for (TTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
    if (HasClass(child, classId)) ++count;
  return count;
}

int TTreeQueries::CountNodesInLevelRange(TTreeNode* node, const std::string& classList, int fromLevel,
                                         int toLevel) {
  if (!node) return 0;
  const int level = node->Level();
  int count = 0;
  WalkTree(node, woPreOrder, [&](TTreeNode* each) {
    // Levels are relative to the start node, which has distance 0. For a node on level 2, a range
    // of 1 to 2 counts levels 3 and 4.
    const int distance = each->Level() - level;
    if (HasDeviceType(each) && distance >= fromLevel && distance <= toLevel &&
        (classList.empty() || HasClassInList(each, classList)))
      ++count;
    return 0;
  });
  return count;
}

// Counts matching nodes in pre-order up to and including `node`, so the third match gets 3. The
// distance is measured from the level of `node`, not of the start. If `node` itself does not
// match, the result is the number of matches before it; if the walk does not reach it, all matches
// are counted.
int TTreeQueries::Ordinal(TTreeNode* node, int maxLevelDistance, TTreeNode* start,
                          const std::function<bool(TTreeNode*)>& alike) {
  if (!node) return 0;
  const int level = node->Level();
  int count = 0;
  WalkTree(WalkStart(start), woPreOrder, [&](TTreeNode* each) {
    if (alike(each) && WithinDistance(each, level, maxLevelDistance)) ++count;
    return each == node ? 1 : 0;
  });
  return count;
}

int TTreeQueries::GetNodeOrdinal(TTreeNode* node, int maxLevelDistance, TTreeNode* start) {
  const TTreeNodeDeviceData* record = RecordOf(node);
  if (!record) return 0;
  const std::string classId = record->ProgramId;
  return Ordinal(node, maxLevelDistance, start, [&](TTreeNode* each) { return HasClass(each, classId); });
}

int TTreeQueries::GetNodeOrdinalInClassList(TTreeNode* node, int maxLevelDistance,
                                            const std::string& classList, TTreeNode* start) {
  return Ordinal(node, maxLevelDistance, start,
                 [&](TTreeNode* each) { return HasClassInList(each, classList); });
}

// ---- Parameters ------------------------------------------------------------------------------

std::string TTreeQueries::GetData(TTreeNode* node, const std::string& name) {
  TDeviceInterface* plugin = PluginOf(node);
  return plugin ? plugin->GetData(node, name) : std::string();
}

bool TTreeQueries::SetData(TTreeNode* node, const std::string& name, const std::string& value) {
  TDeviceInterface* plugin = PluginOf(node);
  if (!plugin) return false;
  const bool taken = plugin->SetData(node, name, value);
  // The plant is marked as modified whatever the plugin answered; only a node without a plugin
  // leaves it unmarked.
  if (context_.MarkPlantModified) context_.MarkPlantModified();
  return taken;
}

TStringList* TTreeQueries::ListNodeParameters(TTreeNode* start, const std::string& classList,
                                              const std::string& name, bool keep) {
  // The list is a member that the next call reuses. With `keep` set, results of several calls
  // accumulate, for example from different start nodes. Each entry carries its node pointer, which
  // is good only while that node exists.
  if (!keep) parameters_.Clear();
  WalkTree(WalkStart(start), woPreOrder, [&](TTreeNode* node) {
    if (HasDeviceType(node) && (classList.empty() || HasClassInList(node, classList)))
      parameters_.Add(GetData(node, name), node);
    return 0;
  });
  return &parameters_;
}

// Asks each registered plugin, through evAcceptDrop, whether its class may go under `parent`; a
// non-zero answer puts it in the list. The list is a member and is refilled by each call.
TStringList* TTreeQueries::GetAcceptedDeviceTypes(TTreeNode* parent) {
  acceptedTypes_.Clear();
  if (!context_.Registry) return &acceptedTypes_;
  TDeviceRegistry& registry = *context_.Registry;
  try {
    for (int index = 0; index < registry.Count(); ++index) {
      TDeviceInfo* info = registry.Item(index);
      if (!info || !info->Interface) continue;
      // A named local, because the event record holds only a pointer to the text and it must last
      // through HandleEvent.
      const std::string programId = registry.ProgramId(index);
      TAcceptDropRecord record{&programId, parent};
      if (info->Interface->HandleEvent(nullptr, nullptr, evAcceptDrop, &record) != 0)
        acceptedTypes_.Add(info->Description, reinterpret_cast<void*>(static_cast<std::intptr_t>(index)));
    }
  } catch (const std::exception& error) {
    // The try block encloses the whole loop, so an exception ends the questioning; the types
    // accepted before it stay in the returned list.
    DebugOutput(("GetAcceptedDeviceTypes: " + std::string(error.what())).c_str());
  } catch (...) {
    DebugOutput("GetAcceptedDeviceTypes: unknown exception");
  }
  return &acceptedTypes_;
}
