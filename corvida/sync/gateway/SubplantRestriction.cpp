// The subplant restriction; see SubplantRestriction.h.
#include "corvida/sync/gateway/SubplantRestriction.h"

#include "corvida/plant/ShellState.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/tree/TreeNodes.h"
#include "platform/tree/WalkTree.h"
#include "plugin-interface/NodeData.h"

namespace {

// An empty text stands for a null node or one without data, so callers compare without checks. The
// cast is unchecked: a node's data must be a TTreeNodeDeviceData.
std::string ClassOf(const TTreeNode* node) {
  const auto* record = node ? static_cast<const TTreeNodeDeviceData*>(node->Data()) : nullptr;
  return record ? record->ProgramId : std::string();
}

}  // namespace

TSubplantRestriction::TSubplantRestriction(TShellState& shell) : shell_(shell) {}

void TSubplantRestriction::SetRestricted(TTreeNode* node) {
  // The restriction is kept in the shell state, not here; a shell of another kind records nothing.
  auto* plain = dynamic_cast<TPlainShellState*>(&shell_);
  if (!plain) return;
  plain->Restricted = node;
  plain->RestrictionEnded = nullptr;
  // When the gateway leaves the tree, the restriction ends with the windows
  // as Restore leaves them, without a message box in the middle of a removal.
  if (node) {
    // Copies both callbacks instead of capturing this, so the handler can outlive this object, but
    // it does not see callbacks assigned later.
    plain->RestrictionEnded = [show = ShowRecoverButton, update = UpdateDiagnosticButton] {
      ShowUnrestricted(show, update);
    };
  }
}

void TSubplantRestriction::ShowUnrestricted(const std::function<void(bool)>& showRecoverButton,
                                            const std::function<void(std::uint8_t)>& updateDiagnosticButton) {
  if (showRecoverButton) showRecoverButton(true);
  if (updateDiagnosticButton) updateDiagnosticButton(2);
}

void TSubplantRestriction::Restrict(TTreeNode* node) {
  if (!node) return;
  ShowMessage(Translate("Now you can connect only to the XVyr plant under") + " " + node->Text() + "\n" +
              Translate("By restoring full connectivity you can connect to all parts of the plant again"));
  TTreeNodes* tree = shell_.PlantTree();
  if (tree) {
    // Carried from node to node: pre-order visits a gateway before its branch, so each Norvik node
    // sets the value until the next one. With gateways A and B and B chosen, A and its nodes
    // close, then B and its nodes open; nodes before the first gateway open.
    bool collapse = false;
    WalkTree(tree->GetFirstNode(), woPreOrder, [&](TTreeNode* each) {
      const std::string cls = ClassOf(each);
      if (cls == "Norvik") collapse = each != node;
      if (cls != "PLANT") each->SetExpanded(!collapse);
      return 0;
    });
  }
  if (UpdateDiagnosticButton) UpdateDiagnosticButton(1);
  if (ShowRecoverButton) ShowRecoverButton(false);
  SetRestricted(node);
}

void TSubplantRestriction::Restore() {
  SetRestricted(nullptr);
  ShowUnrestricted(ShowRecoverButton, UpdateDiagnosticButton);
  ShowMessage(Translate("Now you can connect to the full plant again"));
}

void TSubplantRestriction::Clear() { SetRestricted(nullptr); }

bool TSubplantRestriction::CanExpand(const TTreeNode* node) const {
  const TTreeNode* restricted = shell_.RestrictedNode();
  TTreeNodes* tree = shell_.PlantTree();
  if (!restricted || !node || node == restricted || (tree && node == tree->GetFirstNode())) return true;
  // Climbs towards the root: a node below the chosen gateway meets it on the way, while one in
  // another branch runs out of parents and is refused.
  for (const TTreeNode* above = node; above; above = above->Parent()) {
    if (above == restricted) return true;
  }
  return false;
}
