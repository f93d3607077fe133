// The plant editor's restriction to one gateway's subplant: while it holds,
// the bus is reached the serial or modem way, only that gateway's branch can
// be expanded, and the bus monitor is offered. Display-free: the editor
// window shows the result and asks before a branch expands. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

class TShellState;
class TTreeNode;

class TSubplantRestriction {
 public:
  explicit TSubplantRestriction(TShellState& shell);

  // Restricts to gateway `node`: says so, opens its branch and closes every
  // other gateway's, offers the monitor (mode 1) and hides "Recover".
  void Restrict(TTreeNode* node);
  // Ends the restriction: shows "Recover", withdraws the monitor (mode 2)
  // and says so. Removing the gateway, an ancestor of it or the whole tree
  // ends it the same way, without the message.
  void Restore();
  // Forgets the restriction without a word (the editor is shown again).
  void Clear();
  // Whether `node` may expand: always without a restriction; with one, the
  // tree's first node, the gateway and the nodes of its branch.
  bool CanExpand(const TTreeNode* node) const;

  // The main window's bus-monitor button (1 offered, 2 withdrawn).
  std::function<void(std::uint8_t mode)> UpdateDiagnosticButton;
  // The editor's "Recover" button.
  std::function<void(bool visible)> ShowRecoverButton;

 private:
  void SetRestricted(TTreeNode* node);
  static void ShowUnrestricted(const std::function<void(bool)>& showRecoverButton,
                               const std::function<void(std::uint8_t)>& updateDiagnosticButton);

  TShellState& shell_;
};
