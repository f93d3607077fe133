// The plant editor's tree editing commands: remove, cut, copy and paste,
// replace the device type, reorder, recompute, and the generation of values
// from a pattern.
#include <charconv>
#include <climits>
#include <cstdint>

#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/ShellState.h"
#include "platform/MessageBox.h"
#include "platform/Profiler.h"
#include "platform/Translation.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "platform/tree/WalkTree.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace {

// Runs the editing commands on the plant tree. The commands that change stored data put their
// steps into a StoreChange callback, usually the tree edit, then the address computation, then
// SavePlant, so that what is saved has the final numbering. Cut, Copy and StartReorder only record
// a source in the shared drag state; Paste and ReorderNode act on it later and set its kind back
// to ddkNone. Value generation turns the entered text into a pattern plus a starting counter, then
// expands that pattern for each matching node of a pre-order walk.
constexpr char kBlockClass[] = "Garvo";
// ExpandPattern looks for "##" first, then "#.#", then "#+", and expands only the first kind it
// finds. Only "#+" uses the running counter; the other two are built from node ordinals.
constexpr char kCounterMarker[] = "#+";
constexpr char kBlockMarker[] = "##";
constexpr char kBlockUserMarker[] = "#.#";

bool Confirmed(const std::string& question) {
  return ShowMessage(question, {}, MsgIcon::Question, MsgButtons::YesNo) == mrYes;
}

// The whole text as a decimal integer.
bool ParseInteger(const std::string& text, int& value) {
  // from_chars stops at the first character that is not part of the number, so the end pointer is
  // compared as well: "12ab" is refused. `value` may have been written even then (12 here), while
  // text without a number or out of the int range leaves it as it was.
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Replaces the first `marker` of `text` by `value`.
std::string ReplaceFirst(const std::string& text, const std::string& marker, const std::string& value) {
  // The marker must be present: with find() returning npos, replace() throws std::out_of_range.
  // ExpandPattern tests for the marker before each call.
  std::string result = text;
  result.replace(result.find(marker), marker.size(), value);
  return result;
}

}  // namespace

// Splits the entered text into a pattern and the first counter value. "12" stays as it is with
// counter 0, "Room12" becomes "Room#+" with counter 12, and "Room" becomes "Room#+" with counter
// 1. Text that already holds a marker is kept whole and starts at 1.
std::string PreparePattern(const std::string& entered, int& counter) {
  int number = 0;
  // A nonzero integer is a base to which ExpandPattern adds the counter, hence the start at 0:
  // "12" yields 12, 13, 14. Zero does not take this way: "0" becomes "0#+" and yields 01, 02.
  if (ParseInteger(entered, number) && number != 0) {
    counter = 0;
    return entered;
  }
  counter = 1;
  std::string pattern = entered;
  if (pattern.find(kCounterMarker) == std::string::npos && pattern.find(kBlockMarker) == std::string::npos &&
      pattern.find(kBlockUserMarker) == std::string::npos) {
    if (!AllDigits(pattern)) {
      // Start of the trailing digits. Empty text gives npos + 1, which wraps to 0 and equals the
      // size, so nothing is cut and the pattern becomes a bare "#+".
      const std::size_t digits = pattern.find_last_not_of("0123456789") + 1;
      if (digits < pattern.size()) {
        // The digits move from the text into the counter, so leading zeros are lost: "A007" starts
        // at A7.
        ParseInteger(pattern.substr(digits), counter);
        pattern.erase(digits);
      }
    }
    pattern += kCounterMarker;
  }
  return pattern;
}

// Gives the value for one node. Each call that reaches the "#+" or the plain number case advances
// counter_, so it must be called once per node and in the order the numbers should follow.
std::string TPlantEditor::ExpandPattern(TTreeNode* node, const std::string& pattern) {
  TTreeNode* block = host_.FindAncestorByClass(node, kBlockClass);
  if (pattern.find(kBlockMarker) != std::string::npos) {
    return ReplaceFirst(pattern, kBlockMarker, std::to_string(host_.GetNodeOrdinal(block, 0, nullptr)));
  }
  if (pattern.find(kBlockUserMarker) != std::string::npos) {
    const std::string number = std::to_string(host_.GetNodeOrdinal(block, 0, nullptr)) + "." +
                               std::to_string(host_.GetNodeOrdinal(node, INT_MAX, block));
    return ReplaceFirst(pattern, kBlockUserMarker, number);
  }
  if (pattern.find(kCounterMarker) != std::string::npos) {
    return ReplaceFirst(pattern, kCounterMarker, std::to_string(counter_++));
  }
  // Without a marker the pattern is the plain integer PreparePattern let through: for "12" the
  // first call gives 12 + 0 and the second 12 + 1.
  int base = 0;
  ParseInteger(pattern, base);
  return std::to_string(base + counter_++);
}

// ---- Remove ---------------------------------------------------------------------

void TPlantEditor::Remove() {
  if (Refused()) return;
  // In login mode 2 the whole tree goes, whatever node is selected, and the collected devices are
  // not renumbered.
  if (Shell().LoginMode() == 2) {
    if (Shell().Customizing() || !ConfirmEmptyTree()) return;
    THourglass hourglass(Shell());
    StoreChange([this] {
      EmptyTree();
      SavePlant();
    });
    return;
  }
  TTreeNode* node = Tree().Selected();
  if (!node || Shell().Customizing() || Drag().Kind != ddkNone) return;
  const int code = Shell().PlantCode();
  // Removing the first node means emptying the plant, so it skips this branch and goes through
  // EmptyTree below.
  if (node != Tree().GetFirstNode()) {
    // The box names the device it deletes.
    if (!Confirmed(Translate("Delete ?") + "\n\n" + node->Text())) return;
    THourglass hourglass(Shell());
    // The selection goes with the node: a neighbour takes it (the next
    // sibling, else the previous one, else the parent).
    TTreeNode* neighbour = node->GetNextSibling();
    if (!neighbour) neighbour = node->GetPrevSibling();
    if (!neighbour) neighbour = node->Parent();
    // Only the id is kept across the change; the node is looked up again afterwards instead of
    // using a pointer taken before the plug-ins ran.
    const std::uint64_t neighbourId = neighbour ? neighbour->Id() : 0;
    // The deletion, the renumbering that follows it in every family, the
    // tree and the collected devices are one change.
    const bool stored = StoreChange([&] {
      host_.PostEventExtended(nullptr, evNodeRemove, nullptr, node, 0);
      host_.ComputeAddesses(true);
      SavePlant();
      RenumberCollected(code);
    });
    // A selection made during the change is respected; the neighbour is selected only when there
    // is none.
    if (stored && !Tree().Selected()) Tree().Select(Tree().FindById(neighbourId));
    FollowSelection();
    ui_.UpdateUserInterface(0);
    return;
  }
  if (!ConfirmEmptyTree()) return;
  THourglass hourglass(Shell());
  // EmptyTree and RenumberCollected throw when they fail, which leaves this callback before
  // SavePlant is reached.
  StoreChange([&] {
    EmptyTree();
    RenumberCollected(code);
    SavePlant();
  });
  FollowSelection();
}

bool TPlantEditor::ConfirmEmptyTree() {
  // The box names the plant whose tree it deletes.
  return Confirmed(Translate("Delete current project ?") + "\n\n" + Shell().PlantName() + " (" +
                   Translate("Number") + " " + std::to_string(Shell().PlantCode()) + ")");
}

// Turns the module's false result into an exception, so that a failure ends the enclosing
// StoreChange callback instead of being ignored.
void TPlantEditor::RenumberCollected(int plantCode) {
  if (!module_.RenumberErasedDevices(plantCode))
    throw EDatabaseError(Translate("Cannot number the collected devices"));
}

// Gives the reason why Remove is not available, or an empty string when it is or when nothing is
// selected. The first matching cause wins: read-only, then a pending drag, then the login mode.
std::string TPlantEditor::RemoveRefusal() {
  if (!Tree().Selected() || MenuAvailability().Remove) return {};
  if (readOnly_) return Translate("The plant is shown read-only: nothing of it is changed or saved.");
  if (Drag().Kind != ddkNone) return Translate("Finish or cancel the pending cut, copy or move first.");
  if (Shell().LoginMode() == 2)
    return Translate("In maintenance no device is removed: log in for design to remove it.");
  return Translate("Devices are removed only when logged in for design.");
}

bool TPlantEditor::DeleteAllTree() {
  ProfileScope scope("frplant", __LINE__, "TFrmPlant::DeleteAllTree");
  if (Shell().Customizing() || Refused()) return false;
  if (!ConfirmEmptyTree()) return false;
  THourglass hourglass(Shell());
  return StoreChange([this] { EmptyTree(); });
}

// Called from inside a StoreChange callback. The stored tree is deleted first, so a failure throws
// while the displayed tree is still intact. The drag state is reset because its source and target
// may point to nodes that ClearTree has just removed.
void TPlantEditor::EmptyTree() {
  if (!module_.DeletePlantTree()) throw EDatabaseError(Translate("Cannot empty the plant's tree"));
  ClearTree();
  Drag() = TDragAndDropState{};
  Shell().SetPlantModified(false);
  ui_.UpdateUserInterface(0);
}

// ---- Cut, copy, paste -------------------------------------------------------------

bool TPlantEditor::Cut() {
  // Cutting moves nothing yet: the node stays in place until Paste. A second cut or copy is
  // refused while one is pending.
  TTreeNode* node = Tree().Selected();
  if (!node || Drag().Kind != ddkNone) return false;
  TakeSource(node, ddkMove);
  return true;
}

bool TPlantEditor::Copy() {
  TTreeNode* node = Tree().Selected();
  if (!node || Drag().Kind != ddkNone) return false;
  TakeSource(node, ddkCopy);
  return true;
}

bool TPlantEditor::Paste() {
  TTreeNode* node = Tree().Selected();
  TDragAndDropState& drag = Drag();
  if (!node || Refused()) return false;
  if (drag.Kind != ddkMove && drag.Kind != ddkCopy) return false;
  // The node cut or copied may have gone since (a plug-in removed it).
  if (Tree().FindById(sourceId_) != drag.Source) {
    ResetDrag();
    ui_.UpdateUserInterface(0);
    return false;
  }
  drag.Target = node;
  // Only a copy is tested against its own subtree here; for both kinds AcceptDrop then has its
  // say, where 0 means refused.
  const bool intoItself = drag.Kind == ddkCopy && host_.IsAncestor(drag.Source, node);
  if (intoItself || AcceptDrop(drag.Interface, drag.ProgramId, node) == 0) {
    // drag.Kind is left alone, so the cut or copy stays pending and another target can be tried.
    ShowMessage(Translate("Cannot paste here"));
    ui_.UpdateUserInterface(0);
    return false;
  }
  // The copies the plug-ins make, the renumbering and the tree are one change.
  StoreChange([&] {
    if (drag.Kind == ddkCopy) {
      CopySubtree();
    } else {
      MoveSubtree();
    }
    // RecomputePlant calls StoreChange itself, so the calls nest here. It runs after the move or
    // copy so that the numbering covers the new places.
    RecomputePlant();
  });
  FollowSelection();
  return true;
}

void TPlantEditor::MoveSubtree() {
  THourglass hourglass(Shell());
  TDragAndDropState& drag = Drag();
  TTreeNode* source = drag.Source;
  if (source) {
    Tree().MoveTo(source, drag.Target, TNodeAttachMode::AddChild);
    if (TDeviceInterface* plugin = drag.Interface) {
      // The plug-in is told after the move, once for each node of the moved subtree, with the
      // moved root as the second argument. The root's plug-in receives the event for all of them.
      WalkTree(source, woPreOrder, [&](TTreeNode* node) {
        plugin->HandleEvent(node, source, evNodeReordered, nullptr);
        return 0;
      });
    }
  }
  drag.Kind = ddkNone;
  ui_.UpdateUserInterface(0);
}

bool TPlantEditor::CopySubtree() {
  TDragAndDropState& drag = Drag();
  TTreeNode* source = drag.Source;
  TTreeNode* target = drag.Target;
  // A copy into the copied node or its subtree would walk the nodes it adds.
  if (!source || host_.IsAncestor(source, target)) {
    ShowMessage(Translate("Copy fail. Cannot copy subtree"));
    return false;
  }
  THourglass hourglass(Shell());
  TTreeNodes& tree = Tree();
  // Every way out after this must reach EndUpdate, which is why the catch block calls it before
  // passing the exception on.
  tree.BeginUpdate();
  bool copied = false;
  try {
    TDeviceInterface* plugin = PluginOf(source);
    const std::string programId = ClassOf(source);
    if (AcceptDrop(plugin, programId, target) != 0) {
      DragDrop(plugin, programId, source->Text(), nullptr, target);
      // The plug-in creates the node during DragDrop, so the copy is known only as the last added
      // node. It has to be read before the next DragDrop adds another; without it the children are
      // not copied.
      TTreeNode* copy = host_.Queries().LastAddedNode();
      if (copy && source->HasChildren()) CopyChildren(source->GetFirstChild(), copy);
      drag.Kind = ddkNone;
      ui_.UpdateUserInterface(0);
      copied = true;
    } else {
      ShowMessage(Translate("Copy fail. Cannot copy subtree"));
    }
  } catch (...) {
    tree.EndUpdate();
    throw;
  }
  tree.EndUpdate();
  return copied;
}

// Copies `first` and its following siblings under `parent`, each with its own subtree. With
// children A, B and C where B is refused, A stays copied, the "whole tree" message appears and C
// is not tried. The return ends this level only; a calling level goes on with its next sibling.
void TPlantEditor::CopyChildren(TTreeNode* first, TTreeNode* parent) {
  for (TTreeNode* node = first; node; node = node->GetNextSibling()) {
    TDeviceInterface* plugin = PluginOf(node);
    const std::string programId = ClassOf(node);
    if (AcceptDrop(plugin, programId, parent) == 0) {
      ShowMessage(
          Translate(node == first ? "Copy fail. Cannot copy subtree" : "Copy fail. Cannot copy whole tree"));
      return;
    }
    DragDrop(plugin, programId, node->Text(), nullptr, parent);
    TTreeNode* copy = host_.Queries().LastAddedNode();
    if (copy && node->HasChildren()) CopyChildren(node->GetFirstChild(), copy);
  }
}

// ---- Reorder, replace, recompute ------------------------------------------------------

bool TPlantEditor::StartReorder() {
  TTreeNode* node = Tree().Selected();
  if (!node || Drag().Kind != ddkNone) return false;
  TakeSource(node, ddkReorder);
  ui_.SetReorderCursor(true);
  return true;
}

void TPlantEditor::ReorderNode() {
  TDragAndDropState& drag = Drag();
  {
    THourglass hourglass(Shell());
    TTreeNode* source = drag.Source;
    // The conditions are tested in order, so the plug-in hears of the reordering only after MoveTo
    // has succeeded.
    if (source && drag.Target && Tree().MoveTo(source, drag.Target, TNodeAttachMode::Insert) &&
        drag.Interface) {
      for (TTreeNode* node = source->Parent(); node; node = node->GetNextSibling()) {
        drag.Interface->HandleEvent(node, source, evNodeReordered, nullptr);
      }
    }
    drag.Kind = ddkNone;
    ui_.UpdateUserInterface(0);
  }
  // Stands outside the inner block so that the hourglass object is destroyed before the reorder
  // cursor is switched off.
  ui_.SetReorderCursor(false);
}

void TPlantEditor::ReplaceType() {
  if (Shell().LoginMode() == 2 || Refused()) return;
  TTreeNode* node = Tree().Selected();
  if (!node || host_.GetData(node, kMetaIsPhysical) != kMetaTrue ||
      host_.GetData(node, kMetaNetworkType) != kNetworkTypeZq) {
    return;
  }
  // Taken now because the replacement is dropped on this parent after the node itself has been
  // removed.
  TTreeNode* parent = node->Parent();
  TStringList* accepted = host_.GetAcceptedDeviceTypes(parent);
  if (accepted->Count() == 0) {
    ShowMessage(Translate("There aren't compatible devices"));
    return;
  }
  std::vector<std::string> items;
  std::vector<int> indexes;
  for (int i = 0; i < accepted->Count(); ++i) {
    items.push_back(accepted->Strings(i));
    // The list's object slot carries a registry index, not a pointer. `items` and `indexes` run in
    // parallel: with indexes 4, 9, 17, choosing entry 2 gives registry index 17.
    indexes.push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(accepted->Objects(i))));
  }
  int chosen = 0;
  if (!ui_.ChooseDevice(items, chosen) || chosen < 0 || chosen >= static_cast<int>(indexes.size())) return;
  THourglass hourglass(Shell());
  const int index = indexes[static_cast<size_t>(chosen)];
  const bool stored = StoreChange([&] {
    host_.PostEventExtended(nullptr, evNodeRemove, nullptr, node, 0);
    if (const TDeviceInfo* info = Registry().Item(index)) {
      DragDrop(info->Interface, Registry().ProgramId(index), info->Description, nullptr, parent);
    }
    // Addresses are computed after both the removal and the drop, and saved last.
    host_.ComputeAddesses(true);
    SavePlant();
  });
  if (stored) ClickNode(host_.Queries().LastAddedNode());
  ui_.UpdateUserInterface(0);
}

void TPlantEditor::RecomputePlant() {
  // The renumbering writes into the devices' rows: not on a plant shown read-only.
  if (readOnly_) return;
  THourglass hourglass(Shell());
  StoreChange([this] {
    host_.ComputeAddesses(true);
    Shell().SetPlantModified(true);
    SavePlant();
  });
  ui_.UpdateUserInterface(0);
}

// ---- Generation ------------------------------------------------------------------------

void TPlantEditor::GenerateValues(const std::string& classId, const std::string& prompt,
                                  const std::string& variable) {
  // The selected node and its subtree are covered. For "Lamp5", three matching nodes get Lamp5,
  // Lamp6 and Lamp7 in pre-order.
  TTreeNode* start = Tree().Selected();
  if (!start || Refused()) return;
  std::string entered;
  if (!ui_.AskValue(prompt, entered)) return;
  THourglass hourglass(Shell());
  // Every value written and the tree are one change.
  StoreChange([&] {
    // Sets counter_ anew, so each generation starts from its own entered number and not where the
    // last one stopped.
    const std::string pattern = PreparePattern(entered, counter_);
    WalkTree(start, woPreOrder, [&](TTreeNode* node) {
      const auto* record = static_cast<TTreeNodeDeviceData*>(node->Data());
      if (record && record->State != kStateNotInTree && record->ProgramId == classId) {
        // Expanded before the plug-in is looked up, so a matching node without one still uses up a
        // counter value.
        const std::string value = ExpandPattern(node, pattern);
        if (TDeviceInterface* plugin = PluginOf(node)) plugin->SetData(node, variable, value);
      }
      return 0;
    });
    SavePlant();
  });
}
