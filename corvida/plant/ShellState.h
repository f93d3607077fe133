// The shell's state as the plant host sees it: the main window's current
// plant, login mode, caption, status text and cursor, and the plant editor's
// tree, flags, data sheet and drag-and-drop record. The shell fills this
// interface in with its windows; TPlainShellState keeps the same state in
// memory for runs and tests without windows. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "corvida/plant/VirtualIdIndex.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/NodeData.h"

// The order of the main window's device lists (DevicesOrder).
enum TDevicesOrder : int {
  doNone = 0,
  doByIdentifier = 1,  // by serial number or identifier
  doByType = 2,
  doByDescription = 3,
};

class TShellState {
 public:
  virtual ~TShellState() = default;

  // ---- Main window ----------------------------------------------------------
  // The current plant: code (0 when no plant is open), name and kind ("Vyr"
  // or "Vusk"; empty when none was chosen).
  virtual int PlantCode() const = 0;
  virtual std::string PlantName() const = 0;
  virtual std::string PlantKind() const = 0;
  // Stores the current plant's code and name and shows them in the caption.
  virtual void SetCurrentPlant(int code, const std::string& name) = 0;
  // Stores the plant kind (the start dialog's choice).
  virtual void SetPlantKind(const std::string& kind) = 0;
  // Whether the program is connected to the current plant's bus; written by
  // the connection form only.
  virtual bool PlantConnected() const = 0;
  virtual void SetPlantConnected(bool connected) = 0;
  // The order of the device lists (TDevicesOrder).
  virtual int DevicesOrder() const = 0;
  // The folder of the plant database.
  virtual std::string DatabaseFolder() const = 0;
  // The login mode fixed at start-up (TLoginMode: 1 design, 2 maintenance,
  // 3 debug).
  virtual std::uint8_t LoginMode() const = 0;
  // The main window's caption, whole.
  virtual void SetCaption(const std::string& caption) = 0;
  // The main window's status text.
  virtual std::string GetStatusText() const = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void AppendStatusText(const std::string& text) = 0;
  // The hourglass cursor on (true) or the default cursor (false).
  virtual void SetHourglassCursor(bool hourglass) = 0;

  // ---- Plant editor ---------------------------------------------------------
  // The plant editor's tree; null while the plant editor does not exist.
  virtual TTreeNodes* PlantTree() = 0;
  // The index of the virtual identifiers held by the plant tree's nodes, for
  // as long as the tree lives; null when the state keeps none.
  virtual TVirtualIdIndex* VirtualIds() { return nullptr; }
  // True while a node's data sheet is open for editing.
  virtual bool Customizing() const = 0;
  // True while the tree differs from its rows in Dispositivi.
  virtual bool PlantModified() const = 0;
  virtual void SetPlantModified(bool modified) = 0;
  // The gateway node of the subplant restriction; null when there is none or
  // no plant editor.
  virtual TTreeNode* RestrictedNode() const = 0;
  // The plant editor's one drag-and-drop record.
  virtual TDragAndDropState& DragAndDropState() = 0;
  // The plant editor's one data sheet.
  virtual TDeviceData& DataSheet() = 0;
  // Ends the data-sheet edit in progress without a sender: `accept` as the
  // editor's Ok does (the plant is not saved and its modified flag ends
  // cleared), otherwise as its Cancel does. Nothing while no edit is open.
  virtual void EndCustomizing(bool accept) = 0;
};

// Shows the shell's hourglass cursor while it lives: for the time of a
// command, in every case, also when an error leaves early.
class THourglass {
 public:
  explicit THourglass(TShellState& shell) : shell_(shell) { shell_.SetHourglassCursor(true); }
  ~THourglass() { shell_.SetHourglassCursor(false); }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;

 private:
  TShellState& shell_;
};

// The shell's state kept in memory, without windows: every field is public,
// and the operations above read and write them. The caption, status text and
// cursor are only recorded. The records hung on the nodes of `Tree` are the
// host's (TTreeNodeDeviceData made with new) and are freed with the tree.
class TPlainShellState : public TShellState {
 public:
  TPlainShellState() = default;
  ~TPlainShellState() override {
    for (TTreeNode* node : Tree) {
      delete static_cast<TTreeNodeDeviceData*>(node->Data());
      node->SetData(nullptr);
    }
  }
  TPlainShellState(const TPlainShellState&) = delete;
  TPlainShellState& operator=(const TPlainShellState&) = delete;

  int Code = 0;
  std::string Name;
  std::string Kind;
  bool Connected = false;
  int Order = doNone;
  std::string Folder;
  std::uint8_t Login = 1;
  std::string Caption;
  std::string StatusText;
  bool Hourglass = false;
  // False: the plant editor does not exist (PlantTree and RestrictedNode
  // give null).
  bool EditorOpen = true;
  TTreeNodes Tree;
  // Listens to Tree, so it is declared after it.
  TVirtualIdIndex VirtualIdIndex{Tree};
  bool IsCustomizing = false;
  bool Modified = false;
  // The gateway node of the subplant restriction. It lives only as long as
  // the node: when the node, an ancestor of it or the whole tree goes, it
  // becomes null and RestrictionEnded (taken, so called once) is called.
  TTreeNode* Restricted = nullptr;
  std::function<void()> RestrictionEnded;
  TDragAndDropState DragAndDrop;
  TDeviceData Sheet;
  // The plant editor's grid-bound sheet and its edit end, while the editor
  // window is open; DataSheet and EndCustomizing then go to the window.
  TDeviceData* EditorSheet = nullptr;
  std::function<void(bool accept)> EditorEndCustomizing;
  // The ends of data-sheet edits asked for, in order: true accept, false cancel.
  std::vector<bool> CustomizingEnds;

  int PlantCode() const override { return Code; }
  std::string PlantName() const override { return Name; }
  std::string PlantKind() const override { return Kind; }
  void SetCurrentPlant(int code, const std::string& name) override {
    Code = code;
    Name = name;
  }
  void SetPlantKind(const std::string& kind) override { Kind = kind; }
  bool PlantConnected() const override { return Connected; }
  void SetPlantConnected(bool connected) override { Connected = connected; }
  int DevicesOrder() const override { return Order; }
  std::string DatabaseFolder() const override { return Folder; }
  std::uint8_t LoginMode() const override { return Login; }
  void SetCaption(const std::string& caption) override { Caption = caption; }
  std::string GetStatusText() const override { return StatusText; }
  void SetStatusText(const std::string& text) override { StatusText = text; }
  void AppendStatusText(const std::string& text) override { StatusText += text; }
  void SetHourglassCursor(bool hourglass) override { Hourglass = hourglass; }

  TTreeNodes* PlantTree() override { return EditorOpen ? &Tree : nullptr; }
  TVirtualIdIndex* VirtualIds() override { return &VirtualIdIndex; }
  bool Customizing() const override { return IsCustomizing; }
  bool PlantModified() const override { return Modified; }
  void SetPlantModified(bool modified) override { Modified = modified; }
  TTreeNode* RestrictedNode() const override { return EditorOpen ? Restricted : nullptr; }
  TDragAndDropState& DragAndDropState() override { return DragAndDrop; }
  TDeviceData& DataSheet() override { return EditorSheet ? *EditorSheet : Sheet; }
  void EndCustomizing(bool accept) override {
    if (EditorEndCustomizing) {
      EditorEndCustomizing(accept);
      return;
    }
    if (!IsCustomizing) return;
    CustomizingEnds.push_back(accept);
    IsCustomizing = false;
    Modified = false;
    Sheet.SetNode(nullptr);
  }

 private:
  // Ends the restriction when its gateway leaves the tree. Declared after
  // Tree, so it stops listening before the tree goes.
  class TRestrictionWatch : public TTreeListener {
   public:
    explicit TRestrictionWatch(TPlainShellState& shell) : shell_(shell) { shell_.Tree.AddListener(this); }
    ~TRestrictionWatch() override { shell_.Tree.RemoveListener(this); }
    TRestrictionWatch(const TRestrictionWatch&) = delete;
    TRestrictionWatch& operator=(const TRestrictionWatch&) = delete;
    void NodeDeleting(TTreeNode* node) override {
      if (shell_.Restricted && (shell_.Restricted == node || shell_.Restricted->HasAsParent(node))) End();
    }
    void Cleared() override { End(); }

   private:
    void End() {
      if (!shell_.Restricted) return;
      shell_.Restricted = nullptr;
      if (auto ended = std::exchange(shell_.RestrictionEnded, nullptr)) ended();
    }
    TPlainShellState& shell_;
  };
  TRestrictionWatch restrictionWatch_{*this};
};
