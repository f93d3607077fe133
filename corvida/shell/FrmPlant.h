// The plant editor window: the plant's device tree on the left, the device
// types that may be dragged into it and the data sheet of the selected
// device on the right, a column of buttons and the tree's popup menu. The
// window holds widgets and forwards its events to TPlantEditor
// (corvida/editor/PlantEditor.h), which decides. One editor window at most,
// reachable through _FrmPlant; beside it the next one may wait hidden, built
// ahead (TSpareEditor). GUI thread only.
#pragma once

#include <wx/weakref.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/shell/ChildForm.h"

class TDataSheetView;
class TDatMdlPlant;
class TDeviceData;
class TMainInterfaceImpl;
class TPlantTreeView;
class wxButton;
class wxCheckBox;
class wxListCtrl;
class wxMenu;
class wxPanel;
class wxSplitterWindow;

class TFrmPlant : public TChildForm, private TPlantEditorUi, private TDeviceCommandsUi {
 public:
  // A child window of `parent` (the main window's client area) editing the
  // current plant of `host`'s shell state, whose tree it shows. `enableToolBar` enables or
  // disables the main window's tool bar and answers its state before (may
  // be empty). Shows nothing yet: FormShow loads the plant.
  TFrmPlant(wxWindow* parent, TMainInterfaceImpl& host, std::function<bool(bool)> enableToolBar = {});
  // The same window with its controls only, built ahead (TSpareEditor): no
  // plant data module and no editor yet, and not the program's editor
  // window. Open makes it what the constructor above makes.
  struct TAhead {};
  TFrmPlant(wxWindow* parent, TMainInterfaceImpl& host, std::function<bool(bool)> enableToolBar, TAhead);
  ~TFrmPlant() override;

  // Makes a window built ahead the editor window; nothing the second time.
  void Open();

  // The window's opening: data sheet, type list, images, the plant loaded.
  void FormShow();
  // Gives the tree and the editor's shell state back at once (the window
  // itself goes later, see TChildForm).
  bool Destroy() override;
  // Whether the window may close: only with the plant saved; in design mode
  // a refusal says "Save plant changes before exit.".
  bool CanClose();

  TPlantEditor& Editor() { return *editor_; }
  // The bus commands (program, read, identify, reset) of this window.
  TDeviceCommands& Commands() { return *commands_; }
  // This window's dialogs for long commands (its wait window among them).
  TDeviceCommandsUi& CommandDialogs() { return *this; }
  // Makes the bus commands use `link` instead of the program's connection
  // form (which they use from the start).
  void UseBusLink(TDeviceCommandsLink& link);
  TPlantTreeView* GetTreeView() const { return TreVewLayoutImpianto; }
  TDataSheetView* DataSheetView() const { return StrGrdDeviceCustomData; }
  // The data sheet the window's grid shows; null before FormShow.
  TDeviceData* DataSheet() const { return sheet_.get(); }

  // Refreshes the state images from the "Show state" box.
  void RefreshStateImages();
  // A left press at the node's centre; nothing for null.
  void ClickNode(TTreeNode* node);
  // Enables and disables the controls; mode 1 locks the tree.
  void UpdateUserInterface(std::uint8_t mode) override;
  // Ok and Cancel of a data-sheet edit; `fromButton` is false when the edit
  // is ended without the button (the service object's request).
  void SpdBtnSaveClick(bool fromButton = true);
  void SpdBtnCancelClick();
  // Ends a data-sheet edit in progress before the window goes, as Ok ends
  // it: the values are stored (the plant saved) when the sheet's check and
  // the plug-in accept them; otherwise the user is asked whether to discard
  // them. True when the window may go (no edit, stored, or discarded); false
  // when the user keeps editing.
  bool EndPendingEdit();
  void SpdBtnEditClick();
  // "Download": programs the plant, only while the button is enabled.
  void SpdBtnSyncClick();
  // A drag started by the data-collect window (see StartDeviceDrag).
  void StartDeviceDrag(const std::string& programId, const std::string& physicalId);

  // ---- Drag and drop, in tree client coordinates -----------------------------
  // Starts a drag of the type list's item `item`.
  bool LstVewTipiDispositivoStartDrag(int item);
  // Starts a drag of the tree node at `point`.
  bool TreVewLayoutImpiantoStartDrag(const wxPoint& point);
  // Whether a drop at `point` is offered; sets the cursor to say so.
  bool TreVewLayoutImpiantoDragOver(const wxPoint& point);
  // The drop at `point`, then the end of the drag.
  void TreVewLayoutImpiantoDragDrop(const wxPoint& point);
  void TreVewLayoutImpiantoEndDrag();

  // The popup menu, with its entries' availability set (OnPopup).
  wxMenu* PopupMenu() const { return PppMnuLayoutImpianto; }
  void UpdatePopupMenu();
  // Runs a popup entry by its English caption, as a click on it does; false
  // when there is no such entry or it is disabled.
  bool RunMenuCommand(const std::string& caption);

  wxPanel* TreVewLayoutBkg = nullptr;
  TPlantTreeView* TreVewLayoutImpianto = nullptr;
  wxListCtrl* LstVewTipiDispositivo = nullptr;
  TDataSheetView* StrGrdDeviceCustomData = nullptr;
  // The type list above, the data sheet below, their border movable.
  wxSplitterWindow* SplTypesAndSheet = nullptr;
  wxButton* SpdBtnSave = nullptr;
  wxButton* SpdBtnCancel = nullptr;
  wxButton* SpdBtnEdit = nullptr;
  wxButton* SpdBtnNotes = nullptr;
  wxButton* SpdBtnSync = nullptr;
  wxButton* SpdBtnRecoverStructure = nullptr;
  wxButton* SpdBtnVideo = nullptr;
  wxCheckBox* ChkBoxShowState = nullptr;
  wxMenu* PppMnuLayoutImpianto = nullptr;

 private:
  // ---- TPlantEditorUi ----
  bool AskCopies(const TCopiesRequest& request, TCopiesAnswer& answer) override;
  bool AskValue(const std::string& prompt, std::string& value) override;
  bool ChooseDevice(const std::vector<std::string>& items, int& chosen) override;
  void RunWizard(const std::string& name, TDragAndDropState& state) override;
  void NodeCentre(TTreeNode* node, int& x, int& y) override;
  void SetReorderCursor(bool on) override;
  // ---- TDeviceCommandsUi ----
  bool ConfirmProgramming(TProgrammingOptions& options) override;
  void ShowWait(const std::string& text, bool abortable) override;
  bool WaitAborted() override;
  void CloseWait() override;
  bool WaitServicePin(TServicePinAnswer& answer) override;
  int AssignIdToNode(TTreeNode* node) override;
  void RevealNode(TTreeNode* node) override;

  void BuildControls();
  void BuildPopupMenu();
  void LoadDeviceIcon();
  void BindSheet(bool bind);
  // Gives the tree and the shell's editor state back (once): at the close or
  // at the latest in the destructor.
  void Release();
  void OnTreeMouseDown(wxMouseEvent& event, TMouseButton button);
  void OnTreeKey(wxKeyEvent& event);
  void OnDragMotion(wxMouseEvent& event);
  void OnDragRelease(wxMouseEvent& event);
  void FinishMouseDrag();
  void ExplodeSubtree(bool expand);
  void ExposeUnsynchronized();
  void PrintLayout(int which);
  void ShowNotes();
  void ShowVideoLines();

  TMainInterfaceImpl& host_;
  std::function<bool(bool)> enableToolBar_;
  std::unique_ptr<TDatMdlPlant> module_;
  std::unique_ptr<TPlantEditor> editor_;
  std::unique_ptr<TDeviceCommands> commands_;
  std::unique_ptr<TDeviceData> sheet_;
  // The window whose mouse is captured by a drag in progress; null when none.
  wxWindow* dragWindow_ = nullptr;
  bool dropOffered_ = false;
  bool opened_ = false;
  bool released_ = false;
  // The border between the type list and the data sheet got its first place.
  bool sashPlaced_ = false;
};

// The next plant editor window, its controls built while the program is idle
// (Prepare), so that opening the editor (Take) only has the plant to load.
class TSpareEditor {
 public:
  // `build` makes a window built ahead (TFrmPlant::TAhead).
  explicit TSpareEditor(std::function<TFrmPlant*()> build) : build_(std::move(build)) {}
  // A spare not taken goes with its parent window.
  TSpareEditor(const TSpareEditor&) = delete;
  TSpareEditor& operator=(const TSpareEditor&) = delete;

  // Builds the spare, hidden, unless there is one.
  void Prepare();
  // The spare, or a window built now, opened and shown as a new editor
  // window is; there is no spare afterwards.
  TFrmPlant* Take();

 private:
  std::function<TFrmPlant*()> build_;
  // Cleared when the spare is destroyed with its parent.
  wxWeakRef<TFrmPlant> spare_;
};

// The plant editor while it exists; null otherwise.
extern TFrmPlant* _FrmPlant;

// A drag of a collected device from the data-collect window: starts it in the
// plant editor when it exists; nothing otherwise.
void StartDeviceDrag(const std::string& programId, const std::string& physicalId);
