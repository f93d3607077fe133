// The blocks editor's decisions (see BlocksListModel.h).
#include "plugins/DllTolma/ui/BlocksListModel.h"

#include <algorithm>
#include <climits>

#include "platform/DebugOutput.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTolma/TolmaBlocks.h"
#include "plugins/DllTolma/TolmaRouter.h"

namespace tolma {
namespace {
// Passed as the level argument of the tree searches below, so that depth does not limit them.
constexpr int kAnyLevel = INT_MAX;
}  // namespace

// Splits the router's stored rows by line: those of the edited line become entries, the others are
// only counted. A node without a record leaves the identifier and both lists empty, and Save then
// refuses.
TBlocksListModel::TBlocksListModel(TMainInterface& main, TTreeNode* node, int line, bool editable)
    : main_(main), node_(node), line_(line), editable_(editable) {
  const TTreeNodeDeviceData* data = RecordOf(node);
  if (!data) return;
  routerId_ = data->PhysicalId;
  for (const TBlockRow& row : ReadBlockRows(main_, routerId_)) {
    if (row.Line != line_) {
      // Both lines share one limit, so CanAdd needs this count although these rows are not shown.
      ++otherLineBlocks_;
      continue;
    }
    TTreeNode* source = FindBlockSource(main_, routerId_, row);
    if (const TTreeNodeDeviceData* found = RecordOf(source))
      blocks_.push_back({found->PhysicalId, source->Text()});
  }
  // Has to follow the loop, because the candidates leave out whatever is already in blocks_.
  FillCandidates();
}

// Any line other than 1 or 2 has an empty caption.
std::string TBlocksListModel::Caption() const {
  if (line_ == 1) return main_.Translate(kLineABlocks);
  if (line_ == 2) return main_.Translate(kLineBBlocks);
  return {};
}

// Rebuilds the whole list in search order, so a removed block returns to its usual place and not
// to the end. A read-only model offers no candidates.
void TBlocksListModel::FillCandidates() {
  candidates_.clear();
  if (!editable_) return;
  TTreeNode* root = main_.GetRootNode();
  for (TTreeNode* node = main_.FindNodeByClassList(root, kAnyLevel, kBlockSourceClasses); node;
       node = main_.FindNextNodeByClassList(root, node, kAnyLevel, kBlockSourceClasses)) {
    const TTreeNodeDeviceData* data = RecordOf(node);
    if (!data) continue;
    // Entries are compared by physical identifier, as two nodes may carry the same text.
    const bool listed = std::any_of(blocks_.begin(), blocks_.end(), [&](const TEntry& entry) {
      return entry.PhysicalId == data->PhysicalId;
    });
    if (!listed) candidates_.push_back({data->PhysicalId, node->Text()});
  }
}

// With 10 blocks on the other line, this one can grow only to kMaxBlockEntries minus 10.
bool TBlocksListModel::CanAdd() const {
  return editable_ && !candidates_.empty() &&
         otherLineBlocks_ + static_cast<int>(blocks_.size()) < kMaxBlockEntries;
}

bool TBlocksListModel::CanRemove() const { return editable_ && !blocks_.empty(); }

// The index refers to the current candidates, which are refilled here, so an index taken earlier
// no longer holds after a successful call. The entry is copied before the refill clears its
// source.
bool TBlocksListModel::Add(int index) {
  if (!CanAdd() || index < 0 || index >= static_cast<int>(candidates_.size())) return false;
  blocks_.push_back(candidates_[static_cast<std::size_t>(index)]);
  FillCandidates();
  modified_ = true;
  return true;
}

// The refill comes after the erase, otherwise the removed source would still count as listed.
bool TBlocksListModel::Remove(int index) {
  if (!CanRemove() || index < 0 || index >= static_cast<int>(blocks_.size())) return false;
  blocks_.erase(blocks_.begin() + index);
  FillCandidates();
  modified_ = true;
  return true;
}

// Entries hold just an identifier and a text, so each source node is looked up again before its
// row is built. The result is that of ReplaceBlockRows, which is also called when no rows remain.
bool TBlocksListModel::Save() {
  if (!editable_ || routerId_.empty()) return false;
  std::vector<TBlockRow> rows;
  for (const TEntry& entry : blocks_) {
    TTreeNode* source = main_.FindNodeByPhysicalId(nullptr, kAnyLevel, entry.PhysicalId);
    if (!source) {
      DebugOutput(
          ("DlEditBlocksList: Non trovo piu' l'Garvo " + entry.PhysicalId + ":" + entry.Text).c_str());
      continue;
    }
    // Numbering by the rows kept leaves no gap: if the second of three sources is gone, the others
    // get 0 and 1.
    rows.push_back(BlockRowOf(main_, source, line_, static_cast<int>(rows.size())));
  }
  return ReplaceBlockRows(main_, routerId_, line_, rows);
}

}  // namespace tolma
