// What the plant editor decides, without its window: loading and saving the
// plant's tree, what each node shows, the node click and the data-sheet edit,
// which controls and menu entries are available, the drag-and-drop insertion
// and the tree editing commands (remove, cut, copy, paste, replace, reorder,
// generate values). The window (TFrmPlant) shows the model tree this class
// edits and forwards its events here; dialogs are reached through
// TPlantEditorUi so that tests answer them without windows.
//
// Every command that changes the tree is refused, doing nothing, while a bus
// operation runs (a wait inside it lets other events run). Per-family
// decisions are the plug-ins': a node is made by its type's plug-in on
// evDragDrop, removed by its own plug-in on evNodeRemove, and a move or copy
// happens only where the plug-in accepts the new parent. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/Events.h"

class TDatMdlPlant;
class TDeviceInterface;
class TDeviceRegistry;
class TMainInterfaceImpl;
class TShellState;
class TTable;
class TTreeNode;
class TTreeNodes;

// The dialogs and window services the editor's logic calls. Every member has
// a default that stands for "nobody answered": prompts are cancelled, the
// wizard does nothing, the window has no coordinates.
class TPlantEditorUi {
 public:
  virtual ~TPlantEditorUi() = default;

  // The copies prompt of a multiple insertion.
  struct TCopiesRequest {
    std::string Title;                      // the dialog's caption: the dropped type
    std::string Prompt;                     // above the number of copies
    bool AskDerived = false;                // offer a derived device under each copy
    std::string DerivedPrompt;              // the caption of the derived-device switch
    std::vector<std::string> DerivedTypes;  // the types offered (descriptions)
    std::string Initial = "1";              // the number shown when the prompt opens
  };
  struct TCopiesAnswer {
    std::string Count = "1";  // the number of copies as typed
    bool AddDerived = false;  // the derived-device switch
    int DerivedItem = -1;     // index in DerivedTypes of the chosen type
  };
  // Shows the copies prompt; true when it closed with OK. A count that is
  // not a number is refused with a message and the prompt shown again.
  virtual bool AskCopies(const TCopiesRequest& request, TCopiesAnswer& answer) { return false; }
  // Asks for one text under `prompt`; true with the text in `value` on OK.
  virtual bool AskValue(const std::string& prompt, std::string& value) { return false; }
  // Lets the user choose one of `items` (the first selected); true with the
  // index in `chosen` on OK.
  virtual bool ChooseDevice(const std::vector<std::string>& items, int& chosen) { return false; }
  // Runs the building wizard `name` on the drag-and-drop record.
  virtual void RunWizard(const std::string& name, TDragAndDropState& state) {}
  // The centre of the node's row in the tree window (for the node click).
  virtual void NodeCentre(TTreeNode* node, int& x, int& y) { x = y = 0; }
  // Brings the window's controls in line with ControlStates(mode).
  virtual void UpdateUserInterface(std::uint8_t mode) {}
  // The cursor while a reorder is pending (true) or the normal one.
  virtual void SetReorderCursor(bool on) {}
};

// One entry of the device-type list: a registered type whose plug-in is loaded.
struct TTypeListItem {
  int RegistryIndex = 0;
  std::string Caption;  // the type's description, translated
  int ImageIndex = 0;
  int Indent = 0;  // 0, 1 or 2 (TypeListIndent)
};

// The enabled state of the window's controls for UpdateUserInterface.
struct TEditorControls {
  bool TreeEnabled = true;
  bool TypeListEnabled = true;
  bool VideoAndSyncEnabled = true;
  bool RecoverEnabled = true;
  bool EditEnabled = true;
  bool SaveAndCancelEnabled = false;
  bool NotesEnabled = true;
  bool AutomaticDrag = true;
  bool RecomputeVisible = false;
};

// The popup menu's availability (OnPopup).
struct TEditorMenu {
  bool Reorder = false;
  bool Remove = false;
  bool Customize = false;
  bool Print = false;
  bool CutCopy = false;
  bool Paste = false;
  bool Explode = false;
  bool Expose = false;
  bool Recompute = false;
  bool ProgramRead = false;
  bool SendFileVisible = false;
  bool RestrictVisible = false;
  bool RestoreVisible = false;
  bool SetIdFromServicePin = false;
  bool ReplaceType = false;
};

// The indentation of a type in the type list from its load order: r = load
// order modulo 1000; 0 when r is 0, 1 when r is a multiple of 100, else 2.
int TypeListIndent(int loadOrder);

// The letter a node shows for its stored state and its plug-in's answers:
// `physical` ("$$IsPhysical"), `gateway` (class "Norvik"), `identified`.
std::string DisplayStateLetter(const std::string& storedState, bool physical, bool gateway, bool identified);

class TPlantEditor {
 public:
  // `host` (whose shell state holds the tree and the editor's flags), the
  // plant data module `module` (its table Dispositivi is the one loads and
  // saves use) and `ui` outlive the editor.
  TPlantEditor(TMainInterfaceImpl& host, TDatMdlPlant& module, TPlantEditorUi& ui);
  TPlantEditor(const TPlantEditor&) = delete;
  TPlantEditor& operator=(const TPlantEditor&) = delete;

  TShellState& Shell();
  // The plant tree; the editor exists only while the shell has one.
  TTreeNodes& Tree();
  TDragAndDropState& Drag();
  TDeviceRegistry& Registry();
  TMainInterfaceImpl& Host() { return host_; }
  TDatMdlPlant& Module() { return module_; }
  TPlantEditorUi& Ui() { return ui_; }

  // True while a bus operation runs: tree-changing commands are refused then.
  // Defaults to the programming engine's busy flag or a running plant or
  // device programming; tests may replace it.
  std::function<bool()> BusBusy;

  // ---- Loading, saving, showing ------------------------------------------------
  // The window's opening: Dispositivi opened (an error is shown), then the
  // plant of the current code loaded, or the physical devices for code 0; the
  // first node selected and clicked. The plant check (CheckPlantDatabase,
  // whose repairs delete rows) runs only on a plant that loaded whole, and
  // its report is shown when not empty.
  void Open();
  // Loads the plant's tree and decorates each node: image from its class,
  // addresses loaded through the plug-in, IsLon; state images refreshed;
  // PlantModified cleared. A plant that does not load whole is shown as far
  // as it loaded, read-only: one box, "Internal error: plant structure
  // corrupted", names each damaged row, and nothing of the plant is changed
  // or saved until another plant is loaded (ReadOnly).
  void LoadPlant(int plantCode);
  // Whether the plant shown may not be changed (it did not load whole).
  bool ReadOnly() const { return readOnly_; }
  // Writes the tree back to Dispositivi, as one change (StoreChange); state
  // images refreshed; PlantModified cleared. False when not stored: the
  // plant is read-only, or the store failed (shown).
  bool SavePlant();
  // Runs `change`, a command's work on the tree and on the plant database,
  // as one transaction: every write it makes, the plug-ins' included, is
  // stored, or none is. When any of them fails, the tree is loaded again as
  // stored and the failure is shown once, with the database's own reason.
  // A change inside another joins it (its failure is the outer one's). False
  // when nothing was stored.
  bool StoreChange(const std::function<void()>& change);
  // The plant's physical devices (identifiers without "$") as a flat list
  // under one root "Plant layout (details)".
  void LoadPhysicalDevices(int plantCode);
  // The type list: one item per registered type with a loaded plug-in.
  std::vector<TTypeListItem> TypeListItems();
  // The letter the node shows (DisplayStateLetter with its plug-in's answers).
  std::string DisplayState(TTreeNode* node);
  // Sets every node's overlay index from its display state when `showState`,
  // else -1.
  void RefreshStateImages(bool showState);
  bool ShowState() const { return showState_; }
  // Frees the node records and empties the tree, forgetting the cut, copy,
  // drag or edit that pointed into it (a load, the window's close).
  void ClearTree();

  // ---- Clicks and the data-sheet edit --------------------------------------------
  // A mouse press on the tree at (x, y) over `node` (may be null): the
  // status text shows its path; an unselected node is selected and clicked
  // (a left press at its centre) first; a pending reorder takes it as its
  // target; otherwise, when nothing is pending, evNodeClick is posted.
  void MouseDown(TTreeNode* node, TMouseButton button, TShiftState shift, int x, int y);
  // A left press without shift keys at the node's centre; nothing for null.
  void ClickNode(TTreeNode* node);
  // Brings the data sheet and the status text in line with the selected
  // node (a keyboard move, a paste, a removal): a selected node that was not
  // the last one clicked is clicked; with no node selected the sheet is
  // emptied and the status text cleared. Nothing while a data sheet is being
  // edited.
  void FollowSelection();
  // "&Customize": opens the selected node's data sheet for editing. False
  // when refused (no selection, an edit open, a bus operation running).
  bool Customize();
  // Ok (`accept`) or Cancel of the edit: evNodeCustomizeEnd to the node; its
  // plug-in's 0 keeps the edit open (false). Otherwise the edit ends; the
  // plant is saved only when `fromOkButton` (the Ok button itself).
  bool EndCustomize(bool accept, bool fromOkButton);
  TTreeNode* CustomizedNode() const { return customizedNode_; }

  // ---- Availability ----------------------------------------------------------------
  TEditorControls ControlStates(std::uint8_t mode);
  TEditorMenu MenuAvailability();

  // ---- Drag and drop -----------------------------------------------------------------
  // A drag from the type list of the type at `registryIndex`, carrying
  // `physicalId` (empty from the list). False when there is no such type.
  bool BeginTypeDrag(int registryIndex, const std::string& physicalId = {});
  // A drag started by the data-collect window: the first listed type of
  // class `programId`; nothing when none is listed.
  bool StartDeviceDrag(const std::string& programId, const std::string& physicalId);
  // A drag of a tree node: its plug-in's evBeginDrag decides. Never on the
  // physical plant (code 0).
  bool BeginNodeDrag(TTreeNode* node);
  // Whether a drop on `target` (null: empty space) is offered now.
  bool DragOver(TTreeNode* target);
  // The drop on `target`: insert, reorder, move or copy as the pending kind
  // says, then the plant recomputed and saved, the new node selected.
  void Drop(TTreeNode* target);
  // A drop released where DragOver refused it: for a dragged device (a type
  // or a node moved, copied or dragged), a box says that it cannot go there
  // and where it can (the nodes that take it, the top of the tree), or that
  // nothing in this plant takes it. Nothing is changed.
  void RefuseDrop(TTreeNode* target);
  // The insertion of the dragged type under Drag().Target; the number of
  // nodes added (the identification of a node by a drop counts none).
  int InsertDraggedDevice();
  // Ends a drag (evEndDrag to the dragged type when it had a target) and
  // clears the record.
  void EndDrag();
  // Escape in the tree: ends whatever is pending (drag, cut, copy, reorder).
  void EscapePressed();
  // Mouse release on the tree: ends an insert drag.
  void MouseUp();

  // ---- Tree editing commands -----------------------------------------------------
  // "&Remove" (and the Delete key) on the selected node.
  void Remove();
  // Why "&Remove" cannot apply to the selected node now ("" when it can, or
  // when nothing is selected): another login mode, or a pending cut, copy
  // or drag.
  std::string RemoveRefusal();
  // Empties the current plant's tree after confirmation (the box names the
  // plant), as one change; false when not done.
  bool DeleteAllTree();
  // "&Cut" and "C&opy": remember the selected node; nothing changes yet.
  bool Cut();
  bool Copy();
  // "&Paste" on the selected node. A paste of a copy into the copied node
  // itself or its subtree is refused like a paste the plug-in refuses.
  bool Paste();
  // Moves Drag().Source as the last child of Drag().Target.
  void MoveSubtree();
  // Copies Drag().Source with its subtree under Drag().Target; false when
  // refused (the copy stays pending).
  bool CopySubtree();
  // Copies `first` and its following siblings, with their subtrees, under
  // `parent`; stops a list at the first node its plug-in refuses there.
  void CopyChildren(TTreeNode* first, TTreeNode* parent);
  // "Re&order": starts a reorder of the selected node.
  bool StartReorder();
  // Moves Drag().Source just before Drag().Target and tells the plug-in.
  void ReorderNode();
  // "Re&place device type" on the selected node of the Zq bus.
  void ReplaceType();
  // Recomputes the plant's call addresses and saves it.
  void RecomputePlant();
  // "&Generate": asks a pattern and writes its expansion into `variable` of
  // every node of class `classId` in the selected node's subtree.
  void GenerateValues(const std::string& classId, const std::string& prompt, const std::string& variable);
  // The value of `pattern` for `node`, advancing the generation counter.
  std::string ExpandPattern(TTreeNode* node, const std::string& pattern);
  // The generation counter (its next value for "#+").
  int& GenerationCounter() { return counter_; }

 private:
  TDeviceInterface* PluginOf(TTreeNode* node);
  std::string ClassOf(TTreeNode* node) const;
  bool Refused();
  void DecorateNode(TTreeNode* node);
  // The plant of the current code loaded again as stored.
  void ReloadPlant();
  // DeleteAllTree's question, naming the plant; true on Yes.
  bool ConfirmEmptyTree();
  // DeleteAllTree's work inside a change; throws when the rows were not
  // changed.
  void EmptyTree();
  // RenumberErasedDevices inside a change; throws when it failed.
  void RenumberCollected(int plantCode);
  // Fills the record from the node for cut, copy, reorder and node drags.
  void TakeSource(TTreeNode* node, std::uint8_t kind);
  void ResetDrag();
  int AcceptDrop(TDeviceInterface* plugin, const std::string& programId, TTreeNode* parent);
  void DragDrop(TDeviceInterface* plugin, const std::string& programId, const std::string& description,
                const std::string* physicalId, TTreeNode* parent);
  bool IdentifyByDrop();
  int InsertDevices();

  TMainInterfaceImpl& host_;
  TDatMdlPlant& module_;
  TPlantEditorUi& ui_;
  TTreeNode* customizedNode_ = nullptr;
  bool endingCustomize_ = false;
  // The id of the node whose left click was posted last (its data sheet is
  // the one shown); 0 when none.
  std::uint64_t clickedId_ = 0;
  // The node the latest insertion made (the copy, not its derived device).
  TTreeNode* lastInserted_ = nullptr;
  // The id of Drag().Source when it was taken, to check it still exists.
  std::uint64_t sourceId_ = 0;
  bool showState_ = true;
  int counter_ = 0;
  bool readOnly_ = false;
  bool changing_ = false;  // inside StoreChange
};

// The pattern of a generation from the entered text: a non-zero integer
// stays as it is with the counter at 0; any other text gets "#+" appended
// when it holds none of "#+", "##" and "#.#", and trailing digits before
// that "#+" (in a text that is not only digits) become the counter's start
// (else 1).
std::string PreparePattern(const std::string& entered, int& counter);
