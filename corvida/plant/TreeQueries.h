// Plant tree queries: walking and searching the plant tree, adding and
// deleting nodes, counting and numbering nodes by class, reading and writing
// a node's parameters through its own plug-in, and listing the device types
// that may be dropped under a node. TMainInterface forwards its tree
// operations here.
//
// A node's class is its record's ProgramId (TTreeNodeDeviceData); a node
// without a record has no class and matches no class. Class comparisons are
// exact. A class list is a text of classes separated by ";". Levels count
// from 0 at the top level. Searches walk in pre-order from the start node
// (the tree's first node when null) over the start node's subtree only, stop
// at the first match, and answer null when that match lies more than
// maxLevelDistance levels away from the node the walk started at. The two
// shared lists belong to this object: callers read them and never free them,
// and each stays valid until the next call of the same operation. Nothing
// here is re-entrant; GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/StringList.h"

class TDeviceInterface;
class TDeviceRegistry;
class TTreeNode;
class TTreeNodes;

// True when `classId` equals one of the ";"-separated entries of `classList`.
bool IsClassInList(const std::string& classId, const std::string& classList);

// What the queries need of the host. The functions are asked at each call,
// since the plant tree comes and goes with the plant editor.
struct TTreeQueriesContext {
  // The device types: a node's plug-in, and the types GetAcceptedDeviceTypes offers.
  TDeviceRegistry* Registry = nullptr;
  // The plant tree; null while the plant editor does not exist.
  std::function<TTreeNodes*()> PlantTree;
  // Sets the plant editor's plant-modified flag.
  std::function<void()> MarkPlantModified;
  // Broadcasts an event to the plant tree (TMainInterface::PostEvent).
  std::function<int(TTreeNode* source, std::uint8_t code, void* record)> Broadcast;
  // Enters the call addresses first .. first + count - 1 as released in the
  // renumbering map (an address already there keeps its entry).
  std::function<void(int first, int count)> ReleaseAddresses;
};

class TTreeQueries {
 public:
  explicit TTreeQueries(TTreeQueriesContext context);
  TTreeQueries(const TTreeQueries&) = delete;
  TTreeQueries& operator=(const TTreeQueries&) = delete;

  // ---- Navigation and editing -------------------------------------------------
  // Appends a node with an empty text as the last child of `parent` (top
  // level of the plant tree when null), sets the plant-modified flag, keeps the node as the last
  // added node and returns it. Null, and no last added node, while there is no
  // plant tree.
  TTreeNode* AddNode(TTreeNode* parent);
  // The node the latest AddNode made; null when that call made none or the
  // node no longer exists.
  TTreeNode* LastAddedNode() const;
  // Forgets the last added node (the building wizards, after their templates).
  void ClearLastAddedNode();
  // Broadcasts evNodeRemoved with the node's class and its "$$OwnAddresses"
  // (no source), releases those addresses, frees the records of the node and
  // of its subtree and deletes the node with its subtree. True, also for a
  // null node (nothing done) and when a handler of the broadcast deleted the
  // node already. The plant-modified flag is not set.
  bool DeleteNode(TTreeNode* node);
  // Null for a null node or when there is none.
  TTreeNode* GetParent(TTreeNode* node) const;
  TTreeNode* GetFirstChild(TTreeNode* node) const;
  TTreeNode* GetNextSibling(TTreeNode* node) const;
  // The tree's first node; null without a plant tree or for an empty one.
  TTreeNode* GetRootNode() const;
  // True when `node` is `ancestor` or lies below it; false for a null node.
  bool IsAncestor(TTreeNode* ancestor, TTreeNode* node) const;
  // 1-based position among the node's siblings; 0 for a null or top-level node.
  int GetSiblingIndex(TTreeNode* node) const;

  // ---- Searches (each gives a node or null) -------------------------------------
  TTreeNode* FindNodeByClass(TTreeNode* start, int maxLevelDistance, const std::string& classId);
  TTreeNode* FindNodeByClassList(TTreeNode* start, int maxLevelDistance, const std::string& classList);
  // The first node met after `after` in the walk whose class is in the list;
  // `after` itself never matches, and with a null `after` nothing does.
  TTreeNode* FindNextNodeByClassList(TTreeNode* start, TTreeNode* after, int maxLevelDistance,
                                     const std::string& classList);
  // The first node that holds `address` among its own call addresses: its
  // "$$OwnAddresses" first:count, with first <= address < first + count.
  TTreeNode* FindNodeByAddress(TTreeNode* start, int maxLevelDistance, int address);
  TTreeNode* FindNextNodeByAddress(TTreeNode* start, TTreeNode* after, int maxLevelDistance, int address);
  // The first node whose record's PhysicalId equals `physicalId`.
  TTreeNode* FindNodeByPhysicalId(TTreeNode* start, int maxLevelDistance, const std::string& physicalId);
  // The node itself or its nearest ancestor whose class equals `classId`.
  TTreeNode* FindAncestorByClass(TTreeNode* node, const std::string& classId) const;

  // ---- Counting and numbering ---------------------------------------------------------
  // Direct children whose class equals `classId`; all of them when it is
  // empty; 0 for a null node.
  int CountChildrenOfClass(TTreeNode* node, const std::string& classId) const;
  // Nodes of the node's subtree (the node included) with a device type
  // (image index above 0) whose level lies between the node's level +
  // fromLevel and + toLevel (both included) and whose class is in the list
  // (any class when it is empty); 0 for a null node.
  int CountNodesInLevelRange(TTreeNode* node, const std::string& classList, int fromLevel, int toLevel);
  // Walking from `start` (the first node when null), the nodes of the node's
  // class at most maxLevelDistance levels from the node, counted up to and
  // including the node: its 1-based number among its like nodes; the count of
  // all of them when the node is not met; 0 for a null node.
  int GetNodeOrdinal(TTreeNode* node, int maxLevelDistance, TTreeNode* start);
  // The same, counting the nodes whose class is in `classList`.
  int GetNodeOrdinalInClassList(TTreeNode* node, int maxLevelDistance, const std::string& classList,
                                TTreeNode* start);

  // ---- Parameters through the node's plug-in -----------------------------------------------
  // The plug-in's GetData(node, name); "" for a null node, a node without a
  // device type, or a type without a plug-in.
  std::string GetData(TTreeNode* node, const std::string& name);
  // The plug-in's SetData(node, name, value), which sets the plant-modified
  // flag whatever it answers; false, with nothing set, for a null node, a node
  // without a device type, or a type without a plug-in.
  bool SetData(TTreeNode* node, const std::string& name, const std::string& value);
  // The shared parameter list, cleared first unless `keep`, with one entry
  // appended per node of the walk from `start` (the first node when null) that
  // has a device type and whose class is in `classList` (all when empty):
  // text = the node's value of `name` (GetData), object = the node.
  TStringList* ListNodeParameters(TTreeNode* start, const std::string& classList, const std::string& name,
                                  bool keep);
  // The shared list of accepted types, cleared, with one entry for each
  // registered type, in registry order, whose plug-in answers evAcceptDrop
  // (no node, no source, record {its program identifier, parent}) non-zero:
  // text = the type's Description, object = its registry index. Types without
  // a plug-in are skipped. A handler that throws ends the list there.
  TStringList* GetAcceptedDeviceTypes(TTreeNode* parent);

 private:
  TDeviceInterface* PluginOf(TTreeNode* node) const;
  TTreeNode* WalkStart(TTreeNode* start) const;
  // The first node of the walk from `start` that `matches`, within
  // maxLevelDistance of the walk's first node; null otherwise.
  TTreeNode* Search(TTreeNode* start, int maxLevelDistance, const std::function<bool(TTreeNode*)>& matches);
  // The first node after `after` that `matches`, within maxLevelDistance.
  TTreeNode* SearchAfter(TTreeNode* start, TTreeNode* after, int maxLevelDistance,
                         const std::function<bool(TTreeNode*)>& matches);
  int Ordinal(TTreeNode* node, int maxLevelDistance, TTreeNode* start,
              const std::function<bool(TTreeNode*)>& alike);
  bool HoldsAddress(TTreeNode* node, int address);

  TTreeQueriesContext context_;
  // The last added node, by its tree and id, so that a node deleted since
  // is never handed out.
  TTreeNodes* lastAddedTree_ = nullptr;
  std::uint64_t lastAddedId_ = 0;
  TStringList parameters_;
  TStringList acceptedTypes_;
};
