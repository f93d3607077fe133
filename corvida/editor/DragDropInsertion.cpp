// The plant editor's drag and drop: starting a drag from the type list, from
// another window or from the tree, the drop rules asked of the dragged type's
// plug-in, and the insertion of one or several devices on a drop.
#include <charconv>
#include <cstdio>
#include <exception>

#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/MetaVariables.h"

namespace {

// InsertDraggedDevice compares the dragged type with this class and, on a match, runs the wizard
// named below without asking the plug-in for its kMetaInsertWizard.
constexpr char kZqBlockClass[] = "BLOCKZq";
constexpr char kZqWizard[] = "WizardZq";

// The number of copies typed: a decimal integer; anything else is refused
// with a message that names it.
bool ParseCopies(const std::string& text, int& count) {
  const char* end = text.data() + text.size();
  // from_chars stops at the first character that is no digit, so the end pointer is checked too:
  // "12" passes, while "12a" is refused although `count` already holds 12. Leading blanks and a
  // plus sign are refused, and so is a number too large for an int. After a false the caller must
  // not use `count`.
  const auto result = std::from_chars(text.data(), end, count);
  if (!text.empty() && result.ec == std::errc() && result.ptr == end) return true;
  const std::string format = TranslateFormat("'%s' is not a valid integer value");
  char message[512];
  std::snprintf(message, sizeof message, format.c_str(), text.c_str());
  ShowMessage(message, {}, MsgIcon::Error);
  return false;
}

}  // namespace

// Passes on the plug-in's own answer, where 0 means refused. A null `parent` asks about the top of
// the tree. A drag without a plug-in is refused here, so callers may pass a null interface.
int TPlantEditor::AcceptDrop(TDeviceInterface* plugin, const std::string& programId, TTreeNode* parent) {
  if (!plugin) return 0;
  TAcceptDropRecord record{&programId, parent};
  return plugin->HandleEvent(nullptr, nullptr, evAcceptDrop, &record);
}

// Lets the plug-in create the device; the caller then reads the new node from LastAddedNode. A
// null `physicalId` reaches the plug-in as null, not as an empty text. Whatever the plug-in does
// to the identifier stays in the local copy, so the same arguments can serve for several copies.
void TPlantEditor::DragDrop(TDeviceInterface* plugin, const std::string& programId,
                            const std::string& description, const std::string* physicalId,
                            TTreeNode* parent) {
  if (!plugin) return;
  // The plug-in may take the identifier for itself: it empties this copy.
  std::string id = physicalId ? *physicalId : std::string();
  TDragDropRecord record{&programId, &description, physicalId ? &id : nullptr, parent};
  // The node the plug-in makes is known by the last added node: forget the
  // previous one, so that a plug-in that makes none leaves none.
  host_.Queries().ClearLastAddedNode();
  plugin->HandleEvent(nullptr, nullptr, evDragDrop, &record);
}

void TPlantEditor::ResetDrag() {
  TDragAndDropState& drag = Drag();
  drag.Kind = ddkNone;
  drag.Interface = nullptr;
  drag.Target = nullptr;
  drag.Source = nullptr;
  drag.ProgramId.clear();
  drag.Description.clear();
  drag.PhysicalId.clear();
}

// Fills the shared drag record from a registry entry. On false the record is untouched, so an
// earlier drag stays as it was. The plug-in's answer to evBeginDrag is not looked at here, unlike
// in BeginNodeDrag, where 0 refuses the drag.
bool TPlantEditor::BeginTypeDrag(int registryIndex, const std::string& physicalId) {
  const TDeviceInfo* info = Registry().Item(registryIndex);
  if (!info || !info->Module) return false;
  TDragAndDropState& drag = Drag();
  drag.Kind = ddkInsert;
  drag.Target = nullptr;
  drag.Source = nullptr;
  drag.Interface = info->Interface;
  drag.Description = info->Description;
  drag.ProgramId = Registry().ProgramId(registryIndex);
  drag.PhysicalId = physicalId;
  if (drag.Interface) {
    TBeginDragRecord record{&drag.ProgramId};
    drag.Interface->HandleEvent(nullptr, nullptr, evBeginDrag, &record);
  }
  return true;
}

// Searches the types on show in the type list, not the whole registry, and takes the first match.
// The identifier travels with the drag, so a drop on a node of the same class identifies that node
// instead of adding a device.
bool TPlantEditor::StartDeviceDrag(const std::string& programId, const std::string& physicalId) {
  for (const TTypeListItem& item : TypeListItems()) {
    if (Registry().ProgramId(item.RegistryIndex) == programId)
      return BeginTypeDrag(item.RegistryIndex, physicalId);
  }
  return false;
}

bool TPlantEditor::BeginNodeDrag(TTreeNode* node) {
  if (Shell().PlantCode() == 0 || !node) return false;
  // The plug-in is asked before the record changes: a refused drag leaves a
  // pending cut or copy as it was.
  TDeviceInterface* plugin = PluginOf(node);
  if (!plugin) return false;
  std::string programId = ClassOf(node);
  TBeginDragRecord record{&programId};
  if (plugin->HandleEvent(node, nullptr, evBeginDrag, &record) == 0) return false;
  // Dragging a node with the mouse is an insertion: the drop adds a new device of the same type
  // and leaves this node where it is. TakeSource empties the identifier, so the new device does
  // not inherit one.
  TakeSource(node, ddkInsert);
  return true;
}

void TPlantEditor::TakeSource(TTreeNode* node, std::uint8_t kind) {
  TDragAndDropState& drag = Drag();
  drag.Kind = kind;
  drag.Interface = PluginOf(node);
  drag.Target = nullptr;
  drag.Description = node->Text();
  drag.ProgramId = ClassOf(node);
  drag.Source = node;
  drag.PhysicalId.clear();
  sourceId_ = node->Id();
}

// Answers whether the target takes the drag. The target is stored even when the answer is no,
// because EndDrag later reports it to the plug-in.
bool TPlantEditor::DragOver(TTreeNode* target) {
  if (Shell().PlantCode() == 0 || Refused()) return false;
  TDragAndDropState& drag = Drag();
  drag.Target = target;
  switch (drag.Kind) {
    case ddkInsert:
      // The plug-in is not asked here, since nothing will be inserted: the target takes over the
      // dragged identifier. InsertDraggedDevice makes the same test, and the two must stay in
      // step.
      if (target && ClassOf(target) == drag.ProgramId && !drag.PhysicalId.empty()) return true;
      return AcceptDrop(drag.Interface, drag.ProgramId, target) != 0;
    case ddkReorder:
      // Reordering works among siblings, so both nodes need the same parent.
      return target && drag.Source && target->Parent() == drag.Source->Parent();
    case ddkMove:
    case ddkCopy:
      // Never into the dragged node's own subtree: a move could not go there
      // and a copy would walk the nodes it adds.
      if (!target || host_.IsAncestor(drag.Source, target)) return false;
      return AcceptDrop(drag.Interface, drag.ProgramId, target) != 0;
    default:
      return false;
  }
}

// Carries out the drop inside one StoreChange, then selects the inserted device. Identification
// and wizards return 0 from InsertDraggedDevice, so after them nothing is selected here.
void TPlantEditor::Drop(TTreeNode* target) {
  TDragAndDropState& drag = Drag();
  if (Refused()) {
    ui_.UpdateUserInterface(0);
    return;
  }
  drag.Target = target;
  TTreeNode* remembered = nullptr;
  bool acted = true;
  std::uint64_t id = 0;
  // The devices the plug-ins make, the renumbering and the tree are one change.
  const bool stored = StoreChange([&] {
    switch (drag.Kind) {
      case ddkInsert:
        // Cleared first so that a node from an earlier drop cannot be taken for the result of this
        // one.
        lastInserted_ = nullptr;
        if (InsertDraggedDevice() > 0) remembered = lastInserted_;
        break;
      case ddkReorder:
        ReorderNode();
        break;
      case ddkMove:
        MoveSubtree();
        break;
      case ddkCopy:
        CopySubtree();
        break;
      default:
        acted = false;
        break;
    }
    if (!acted) return;
    // The identifier is read before RecomputePlant, while the pointer is still good; afterwards
    // the node is looked up again by it.
    id = remembered ? remembered->Id() : 0;
    RecomputePlant();
  });
  // After a failed store the inserted device must not be selected, so the pointer is dropped
  // before anything uses it.
  if (!stored) remembered = nullptr;
  if (acted) {
    // The recompute lets plug-ins run: take the node only when it still exists.
    remembered = remembered ? Tree().FindById(id) : nullptr;
    if (remembered) {
      remembered->MakeVisible();
      Tree().Select(remembered);
      ClickNode(remembered);
    }
  }
  ui_.UpdateUserInterface(0);
}

// Explains a refused drop by asking the plug-in about the top of the tree and then the nodes one
// by one. A reorder gets no box, as its rule does not depend on the plug-in.
void TPlantEditor::RefuseDrop(TTreeNode* target) {
  const TDragAndDropState& drag = Drag();
  const bool device = drag.Kind == ddkInsert || drag.Kind == ddkMove || drag.Kind == ddkCopy;
  if (!device || !drag.Interface || Refused() || Shell().PlantCode() == 0) return;
  auto place = [](TTreeNode* node) {
    return node ? ReplaceText(TranslateFormat("under \"%s\""), "%s", node->Text(), false)
                : Translate("at the top of the tree");
  };
  // The inner call fills the first %s with the description and the outer call the one left with
  // the place, so a translation has to keep that order.
  std::string text =
      ReplaceText(ReplaceText(TranslateFormat("\"%s\" cannot go %s."), "%s", drag.Description, false), "%s",
                  place(target), false);
  // Where it can go: the top of the tree and every node that takes it (not
  // inside a node moved or copied), a few named.
  constexpr std::size_t kNamedAtMost = 8;
  std::vector<std::string> places;
  std::size_t more = 0;
  if (AcceptDrop(drag.Interface, drag.ProgramId, nullptr) != 0) places.push_back(place(nullptr));
  for (TTreeNode* node : Tree()) {
    if (drag.Source && host_.IsAncestor(drag.Source, node)) continue;
    if (AcceptDrop(drag.Interface, drag.ProgramId, node) == 0) continue;
    // The top of the tree counts among the eight. If it and ten nodes take the device, the top and
    // seven nodes are named and the text ends with "... and 3 more".
    if (places.size() < kNamedAtMost) {
      places.push_back(place(node));
    } else {
      ++more;
    }
  }
  if (places.empty()) {
    text += "\n" + Translate("Nothing in this plant can take it yet.");
  } else {
    text += "\n" + Translate("It can go:");
    for (const std::string& where : places) text += "\n- " + where;
    if (more > 0)
      text += "\n" + ReplaceText(TranslateFormat("... and %s more"), "%s", std::to_string(more), false);
  }
  ShowMessage(text, {}, MsgIcon::Information);
}

// Gives the target node the dragged identifier. The caller has checked that there is a target and
// that its class matches. The old identifier is read before it is overwritten, because
// evPhysicalIdChanged reports both. When SetData refuses, no event is posted and the drag record
// stays as it was.
bool TPlantEditor::IdentifyByDrop() {
  TDragAndDropState& drag = Drag();
  TTreeNode* target = drag.Target;
  std::string old = host_.GetData(target, kMetaPhysicalId);
  if (!host_.SetData(target, kMetaPhysicalId, drag.PhysicalId)) return false;
  // A description of exactly eight characters carries the kMetaSW value in its last three:
  // "ABCDE123" stores "123". Other lengths leave the value alone.
  if (drag.Description.size() == 8) host_.SetData(target, kMetaSW, drag.Description.substr(5));
  std::string programId = drag.ProgramId;
  std::string physicalId = drag.PhysicalId;
  TPhysicalIdChangedRecord record{&programId, target, &physicalId, &old};
  host_.PostEvent(nullptr, evPhysicalIdChanged, &record);
  Tree().Select(nullptr);
  // With the kind cleared, a following MouseUp or EscapePressed no longer runs EndDrag for this
  // drag.
  drag.Kind = ddkNone;
  ClickNode(target);
  return true;
}

// Chooses between identifying the target, running a wizard and inserting directly. Identification
// is tested before the wizard, so a type that has a wizard can still be identified by a drop. The
// result counts the devices InsertDevices added.
int TPlantEditor::InsertDraggedDevice() {
  TDragAndDropState& drag = Drag();
  if (!drag.Interface) return 0;
  const std::string wizard = drag.ProgramId == kZqBlockClass
                                 ? std::string(kZqWizard)
                                 : drag.Interface->GetData(nullptr, kMetaInsertWizard);
  if (!drag.PhysicalId.empty() && drag.Target && ClassOf(drag.Target) == drag.ProgramId) {
    IdentifyByDrop();
    return 0;
  }
  if (!wizard.empty()) {
    ui_.RunWizard(wizard, drag);
    return 0;
  }
  return InsertDevices();
}

// Needs a drag with a plug-in, which InsertDraggedDevice has checked. The drag's values are copied
// first, because the dialog and the plug-ins run before the last use of them and the record is
// shared.
int TPlantEditor::InsertDevices() {
  TDragAndDropState& drag = Drag();
  TDeviceInterface* plugin = drag.Interface;
  const std::string programId = drag.ProgramId;
  const std::string description = drag.Description;
  const std::string physicalId = drag.PhysicalId;
  const std::string* physical = physicalId.empty() ? nullptr : &physicalId;
  TTreeNode* target = drag.Target;

  // A drag with an identifier stands for one particular device, so it is inserted once and no
  // number is asked.
  const bool multiple = plugin->GetData(nullptr, kMetaIsMultipable) == kMetaTrue && physicalId.empty();
  int count = 1;
  bool askSub = false;
  int derivedIndex = -1;
  if (multiple) {
    TPlantEditorUi::TCopiesRequest request;
    request.Title = description;
    request.Prompt = plugin->GetData(nullptr, kMetaMultipleCopiesPrompt);
    if (request.Prompt.empty()) request.Prompt = Translate("How many copies ?");
    askSub = !plugin->GetData(nullptr, kMetaAskSubnode).empty();
    TTreeNode* first = nullptr;
    std::vector<int> derivedIndexes;
    try {
      if (askSub) {
        request.DerivedPrompt = plugin->GetData(nullptr, kMetaSubnodePrompt);
        if (request.DerivedPrompt.empty()) request.DerivedPrompt = Translate("Add receiver");
        // The first copy is made before the question, because the list of derived types offered in
        // the dialog is read from a real node. Cancel removes it again.
        DragDrop(plugin, programId, description, physical, target);
        first = host_.Queries().LastAddedNode();
        lastInserted_ = first;
        TStringList* accepted = host_.GetAcceptedDeviceTypes(first);
        for (int i = 0; i < accepted->Count(); ++i) {
          request.DerivedTypes.push_back(accepted->Strings(i));
          // The list's object slot holds a registry index stored as a pointer value. This vector
          // runs parallel to DerivedTypes, so the answer's DerivedItem picks from both.
          derivedIndexes.push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(accepted->Objects(i))));
        }
        request.AskDerived = !request.DerivedTypes.empty();
      }
      // A number that is not one is asked again, with the text typed; only
      // Cancel gives the drop up.
      TPlantEditorUi::TCopiesAnswer answer;
      bool asked = false;
      while (ui_.AskCopies(request, answer)) {
        if (ParseCopies(answer.Count, count)) {
          asked = true;
          break;
        }
        request.Initial = answer.Count;
      }
      if (asked) {
        if (askSub && request.AskDerived && answer.AddDerived && answer.DerivedItem >= 0 &&
            answer.DerivedItem < static_cast<int>(derivedIndexes.size())) {
          derivedIndex = derivedIndexes[static_cast<size_t>(answer.DerivedItem)];
        }
      } else {
        // Zero keeps the loop below from running. If the first copy was already made, it is
        // removed and both references to it are forgotten, so that nothing selects a removed node.
        count = 0;
        if (first) {
          host_.PostEventExtended(nullptr, evNodeRemove, nullptr, first, 0);
          host_.Queries().ClearLastAddedNode();
          lastInserted_ = nullptr;
        }
      }
    } catch (...) {
      count = 0;
    }
  }

  Shell().SetHourglassCursor(true);
  int added = 0;
  bool derivedFailed = false;
  try {
    // Without a chosen derived type the index is still -1, and the code relies on Item giving null
    // for it.
    const TDeviceInfo* derived = Registry().Item(derivedIndex);
    const std::string subProgramId = derived ? Registry().ProgramId(derivedIndex) : std::string();
    const std::string subDescription = derived ? derived->Description : std::string();
    for (int i = 0; i < count; ++i) {
      // Room is asked for again before each further copy, since those already added may have used
      // it up. The first of several is not asked about.
      if (!(multiple && i == 0) && AcceptDrop(plugin, programId, target) == 0) continue;
      // With askSub the first copy already exists and is just counted. For a count of 3, turns 1
      // and 2 make new devices; if turn 2 is refused, `added` ends at 2 and the box reports 2
      // items.
      if (!(multiple && askSub && i == 0)) {
        DragDrop(plugin, programId, description, physical, target);
        lastInserted_ = host_.Queries().LastAddedNode();
      }
      ++added;
      if (multiple && askSub && derived) {
        TTreeNode* copy = lastInserted_;
        if (AcceptDrop(derived->Interface, subProgramId, copy) != 0) {
          DragDrop(derived->Interface, subProgramId, subDescription, nullptr, copy);
        } else {
          DebugOutput(("Warning: AddDerivate failed: " + subProgramId).c_str());
          // A refused derived device does not take back its copy, so the box can appear even when
          // `added` equals `count`.
          derivedFailed = true;
        }
      }
    }
    if (derivedFailed || added != count) {
      const std::string format = TranslateFormat("Physical plant limits exeeded. Only %d items added");
      char text[512];
      std::snprintf(text, sizeof text, format.c_str(), added);
      ShowMessage(text);
    }
  } catch (...) {
    // A plug-in's failure ends the insertion; what was added stays.
  }
  // Reached after a plug-in's exception as well, so the drag kind and the hourglass cursor are
  // reset either way.
  drag.Kind = ddkNone;
  ui_.UpdateUserInterface(0);
  Shell().SetHourglassCursor(false);
  return added;
}

// Tells the plug-in first and resets afterwards, as the event needs the target and the interface
// that ResetDrag clears. The reorder cursor also depends on the kind and so goes before the reset.
// Without a target no evEndDrag is sent.
void TPlantEditor::EndDrag() {
  TDragAndDropState& drag = Drag();
  if (drag.Target && drag.Interface) {
    std::string programId = drag.ProgramId;
    TEndDragRecord record{&programId, drag.Target};
    drag.Interface->HandleEvent(nullptr, nullptr, evEndDrag, &record);
  }
  if (drag.Kind == ddkReorder) ui_.SetReorderCursor(false);
  ResetDrag();
  ui_.UpdateUserInterface(0);
}

void TPlantEditor::EscapePressed() {
  if (Drag().Kind != ddkNone) EndDrag();
  Shell().SetHourglassCursor(false);
  ui_.UpdateUserInterface(0);
}

// Releasing the button ends an insertion drag alone; a pending move, copy or reorder outlasts it.
void TPlantEditor::MouseUp() {
  if (Drag().Kind == ddkInsert) EndDrag();
}
