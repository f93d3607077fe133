// What the blocks editor of a line router decides, without a window: the
// blocks of one A/V line, each shown by the description of the Garvo or
// Dronik it was taken from, the devices that can still be added, when adding
// and removing are allowed, and the saving of the list. The two lines of one
// router together never hold more blocks than the device's table takes.
#pragma once

#include <string>
#include <vector>

class TMainInterface;
class TTreeNode;

namespace tolma {

class TBlocksListModel {
 public:
  // One block or candidate: the source's physical identifier and its text.
  struct TEntry {
    std::string PhysicalId;
    std::string Text;
  };

  // Loads the blocks of `line` (1 = A, 2 = B) of the router `node`; the
  // candidates only when `editable`.
  TBlocksListModel(TMainInterface& main, TTreeNode* node, int line, bool editable);

  // "A/V line A blocks" or "A/V line B blocks" in the current language.
  std::string Caption() const;
  bool Editable() const { return editable_; }
  const std::vector<TEntry>& Blocks() const { return blocks_; }
  const std::vector<TEntry>& Candidates() const { return candidates_; }
  // True when a block was added or removed since the list was loaded, and
  // not forgotten.
  bool Modified() const { return modified_; }
  // The changes were left unsaved: Modified() is false from now on.
  void ForgetChanges() { modified_ = false; }

  // Adding: editable, a candidate to add and a free place in the table.
  bool CanAdd() const;
  // Removing: editable and a block listed.
  bool CanRemove() const;
  // Appends candidate `index`; false when not allowed or out of range.
  bool Add(int index);
  // Removes block `index`; false when not allowed or out of range.
  bool Remove(int index);
  // Writes the list into the line's rows (numbered from 0) in edit mode; a
  // listed device no longer in the tree is dropped with a debug line. False
  // when nothing could be written.
  bool Save();

 private:
  void FillCandidates();

  TMainInterface& main_;
  TTreeNode* node_;
  std::string routerId_;
  int line_;
  bool editable_;
  bool modified_ = false;
  int otherLineBlocks_ = 0;
  std::vector<TEntry> blocks_;
  std::vector<TEntry> candidates_;
};

}  // namespace tolma
