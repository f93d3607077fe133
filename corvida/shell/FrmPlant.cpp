// The plant editor window's widgets and handlers.
#include "corvida/shell/FrmPlant.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <exception>
#include <utility>
#include <vector>

#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/ShellState.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/shell/DataSheetView.h"
#include "corvida/shell/DlgWait.h"
#include "corvida/shell/FrmMain.h"
#include "corvida/shell/ModalHints.h"
#include "corvida/shell/PlantNotes.h"
#include "corvida/shell/PlantTreeView.h"
#include "corvida/shell/ValuePrompts.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/gateway/GatewayLink.h"
#include "corvida/sync/gateway/RecoveryGateways.h"
#include "corvida/sync/gateway/SubplantRestriction.h"
#include "corvida/sync/recovery/FormRecoveryLink.h"
#include "corvida/sync/ui/DlgAssegnaId.h"
#include "corvida/sync/ui/DlgConfirmSync.h"
#include "corvida/sync/ui/DlgWaitServicePin.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/WalkTree.h"
#include "platform/wx/WxText.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

#if __has_include("corvida/shell/DlgAudioVideoLines.h")
#include "corvida/shell/DlgAudioVideoLines.h"
// Set when the header is present, so that the window also builds without this dialog:
// UpdateUserInterface then keeps the button disabled and ShowVideoLines does nothing.
#define HAVE_VIDEO_LINES 1
#endif
#if __has_include("corvida/shell/DlgWizard.h")
#include "corvida/shell/DlgWizard.h"
// Without it RunWizard starts no wizard and sets the drag's kind to ddkNone.
#define HAVE_WIZARDS 1
#endif
#if __has_include("corvida/shell/PrintPreview.h")
#include "corvida/shell/PrintPreview.h"
// Without it UpdatePopupMenu disables the whole Print submenu and PrintLayout has an empty body.
#define HAVE_PRINT 1
#endif

// The editor that currently owns the shell's tree and the connection's callbacks. Open sets it and
// Release clears it if it still points to the same window, so users of the pointer must test it
// for null.
TFrmPlant* _FrmPlant = nullptr;

// Gives code that has no pointer to the form a way to start a drag by identifiers. With no open
// editor the call does nothing.
void StartDeviceDrag(const std::string& programId, const std::string& physicalId) {
  if (_FrmPlant) _FrmPlant->StartDeviceDrag(programId, physicalId);
}

namespace {

// The narrowest the type list's one column gets.
constexpr int kTypeColumnWidth = 320;

// The ids start above wxID_HIGHEST to stay clear of the stock ids, and then count up: kIdDelete is
// wxID_HIGHEST + 300, kIdReplaceType is + 301. kIdGenerate and kIdPrint name the submenus
// themselves, so that one Enable call can switch a whole submenu.
enum : int {
  kIdDelete = wxID_HIGHEST + 300,
  kIdReplaceType,
  kIdReplaceDevice,
  kIdSendFile,
  kIdCustomize,
  kIdGenerateDescription,
  kIdGeneratePersonal,
  kIdGeneratePorter,
  kIdPrintDetailed,
  kIdPrintBrief,
  kIdNodeInfo,
  kIdExplode,
  kIdCollapse,
  kIdExpose,
  kIdSetIdUnassigned,
  kIdCut,
  kIdCopy,
  kIdPaste,
  kIdRecompute,
  kIdProgramDevice,
  kIdReadDevice,
  kIdSetIdServicePin,
  kIdRestrict,
  kIdRestore,
  kIdGenerate,
  kIdPrint,
};

// The three button captions that the interface refresh translates.
constexpr char kRecoverCaption[] = "Recover\nStructure";
constexpr char kVideoCaption[] = "Audio/Video\nlines";
constexpr char kSyncCaption[] = "Download\nto system";

// "Send file": an upgrade package chosen by the user goes to the selected
// gateway `node`; for another node only the status text shows its path.
void SendFileToGateway(wxWindow* parent, TMainInterfaceImpl& host, TDeviceCommands& commands,
                       TTreeNode* node) {
  if (!node || host.Shell().Customizing()) return;
  host.Shell().SetStatusText(host.GetNodePath(node));
  if (host.GetData(node, kMetaClassId) != kGatewayProgramId) return;
  // The dialog accepts an existing file only. A cancel sends nothing, and the status text keeps
  // the gateway's path set above.
  wxFileDialog dialog(parent, ToWx(Translate("Select file to send...")), wxEmptyString, wxEmptyString,
                      "tar.gz file|*.tar.gz", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  commands.SendFileToGateway(node, FromWx(dialog.GetPath()));
}

// ---- Structure recovery ----------------------------------------------------------

// The plant editor as the recovery's working list: the flat tree of the
// plant's physical devices, each read back through its plug-in with the
// free bus messages going to it.
class TEditorRecoveryTree final : public recovery::TRecoveryTree {
 public:
  explicit TEditorRecoveryTree(TPlantEditor& editor) : editor_(editor) {}
  // Reloads the editor's tree and lists the direct children of its first node; an empty tree gives
  // an empty list. The pointers belong to the tree and are valid until it is next cleared or
  // reloaded.
  std::vector<TTreeNode*> LoadPhysicalDevices(int plantCode) override {
    editor_.LoadPhysicalDevices(plantCode);
    std::vector<TTreeNode*> nodes;
    TTreeNode* root = editor_.Tree().GetFirstNode();
    for (TTreeNode* n = root ? root->GetFirstChild() : nullptr; n != nullptr; n = n->GetNextSibling()) {
      nodes.push_back(n);
    }
    return nodes;
  }
  // Marks the node's state before the read, then routes the bus messages to it for as long as the
  // plug-in's event runs. The plug-in reports success with a nonzero result.
  bool ReadDevice(TTreeNode* node) override {
    static_cast<TTreeNodeDeviceData*>(node->Data())->State = "M";
    // The device's messages go to the node, not to the scan's dialog.
    const bool scanning = FrmSincronizzazione != nullptr && FrmSincronizzazione->ServicePinMode;
    if (scanning) FrmSincronizzazione->ServicePinMode = false;
    TDeviceCommandState& state = DeviceCommandState();
    // Must be set before the event is posted, because messages that arrive during the read are
    // handed to this node, and must be cleared afterwards so that later ones are not.
    state.ProgrammingNode = node;
    const bool ok = editor_.Host().PostEventExtended(nullptr, evReadDevice, nullptr, node, 0) != 0;
    state.ProgrammingNode = nullptr;
    // Scan mode comes back only if it was on before the read. The global is tested again because
    // the event ran in between.
    if (scanning && FrmSincronizzazione != nullptr) FrmSincronizzazione->ServicePinMode = true;
    return ok;
  }

 private:
  TPlantEditor& editor_;
};

// The main window's status text, the plant editor's wait window and the
// many-users prompt.
class TShellRecoveryUi final : public recovery::TRecoveryUi {
 public:
  TShellRecoveryUi(TShellState& shell, TDeviceCommandsUi& dialogs) : shell_(shell), dialogs_(dialogs) {}
  void SetStatusText(const std::string& text) override { shell_.SetStatusText(text); }
  void AppendStatusText(const std::string& text) override { shell_.AppendStatusText(text); }
  // The recovery gets no stop request here: the user's way out is the wait window, which ShowWait
  // opens as abortable and WaitAborted reads.
  bool KeepGoing() override { return true; }
  int AskUserCount(int count) override { return recovery::AskUserCount(count); }
  void ShowWait(const std::string& text) override { dialogs_.ShowWait(text, true); }
  bool WaitAborted() override { return dialogs_.WaitAborted(); }
  void CloseWait() override { dialogs_.CloseWait(); }
  // ExitMainLoop only asks the event loop to end and then returns, so the recovery's callers still
  // run to their end, including the reload of the plant.
  void Terminate() override { wxTheApp->ExitMainLoop(); }

 private:
  TShellState& shell_;
  TDeviceCommandsUi& dialogs_;
};

// "Recover": after the user confirmed, rebuilds the current plant from the
// bus. A failed recovery leaves the plant as it was and reloads it; one box
// tells how it ended (none when the program ends, "read-plant-only").
void SpdBtnRecoverStructureClick(TFrmPlant& form) {
  if (!form.SpdBtnRecoverStructure->IsEnabled() || FrmSincronizzazione == nullptr) return;
  // The object lives until the function returns, so it covers the question, the recovery and the
  // reload. If it did not start, nothing has been touched yet.
  TCommandRun command(&form.Editor().Shell());
  if (!command.Started()) return;
  if (ShowMessage(Translate("WARNING:\nCurrent plant will be completly erased. Proceed ?"), {},
                  MsgIcon::Warning, MsgButtons::YesNo) != mrYes) {
    return;
  }
  wxBusyCursor wait;
  TPlantEditor& editor = form.Editor();
  // Read before the tree is cleared, so that the reload after the recovery addresses the plant
  // that was open when the user confirmed.
  const int plant = editor.Shell().PlantCode();
  editor.ClearTree();
  // The dialog is made first and put in scan mode, because the link below is built on a reference
  // to it and to the connection window.
  DlgWaitServicePin = new TDlgWaitServicePin(&form, *FrmSincronizzazione);
  DlgWaitServicePin->Mode = TWaitServicePinCore::kModeScan;
  recovery::TFormRecoveryLink link(*FrmSincronizzazione, *DlgWaitServicePin);
  // A Vusk plant is walked core by core through the gateway link.
  std::unique_ptr<TRecoveryGateways> gateways = WireRecoveryGateways(link, GatewayLink, *FrmSincronizzazione);
  TEditorRecoveryTree tree(editor);
  TShellRecoveryUi ui(editor.Shell(), form.CommandDialogs());
  const recovery::TRecoverOutcome outcome =
      recovery::RunRecoverCommand(editor.Host(), link, tree, ui, gateways.get());
  // The gateways were wired to the link, which works through the dialog, so they are released
  // before the dialog is destroyed.
  gateways.reset();
  if (DlgWaitServicePin != nullptr) DlgWaitServicePin->Destroy();
  DlgWaitServicePin = nullptr;
  // The tree may still hold the flat device list that the recovery worked on. Clearing it and
  // loading the plant by its code brings back the full structure, new after a success and
  // unchanged after a failure.
  editor.ClearTree();
  editor.LoadPlant(plant);
  form.UpdateUserInterface(0);
  recovery::ShowRecoverOutcome(outcome);
  // Done last, after the tree is reloaded and the outcome box is closed. After a failed recovery
  // no node is clicked.
  if (outcome.Recovered()) form.ClickNode(editor.Tree().GetFirstNode());
}

}  // namespace

// Builds the window and opens it at once. The TAhead constructor below stops after the widgets,
// which leaves the opening to a later call of Open.
TFrmPlant::TFrmPlant(wxWindow* parent, TMainInterfaceImpl& host, std::function<bool(bool)> enableToolBar)
    : TFrmPlant(parent, host, std::move(enableToolBar), TAhead{}) {
  Open();
}

// Makes the widgets and the menu but leaves the shell, the connection and _FrmPlant alone, so such
// a window can wait in the background while another editor is open. Until Open runs, editor_,
// module_ and commands_ are null.
TFrmPlant::TFrmPlant(wxWindow* parent, TMainInterfaceImpl& host, std::function<bool(bool)> enableToolBar,
                     TAhead)
    : TChildForm(parent, "Plant", wxSize(900, 560)), host_(host), enableToolBar_(std::move(enableToolBar)) {
  KeepHintsAsideWhileModal();
  BuildControls();
  BuildPopupMenu();
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A data-sheet edit in progress ends before the editor goes; a user who
    // keeps editing keeps the editor.
    if (event.CanVeto() && opened_ && (!EndPendingEdit() || !CanClose())) {
      event.Veto();
      return;
    }
    // Lets go of the shared state before the default handling destroys the window. Destroy and the
    // destructor call Release again, which then returns at once.
    Release();
    event.Skip();
  });
}

// The second half of the construction, done once per window. The order matters: the editor takes
// the module by reference, the commands take the editor, and the tree view is attached after these
// exist.
void TFrmPlant::Open() {
  if (opened_) return;
  opened_ = true;
  TShellState& shell = host_.Shell();
  // The plant code is passed as a function, so the module asks the shell for the current plant
  // when it needs it instead of keeping the one open now.
  module_ = std::make_unique<TDatMdlPlant>([&shell] { return shell.PlantCode(); });
  if (auto* plain = dynamic_cast<TPlainShellState*>(&shell)) {
    plain->EditorOpen = true;
    plain->Restricted = nullptr;  // a subplant restriction ends with the editor
  }
  TPlantEditorUi& ui = *this;
  editor_ = std::make_unique<TPlantEditor>(host_, *module_, ui);
  TDeviceCommandsUi& commandsUi = *this;
  commands_ = std::make_unique<TDeviceCommands>(*editor_, ConnectionFormLink(), commandsUi);
  // The connection hands the free bus messages to the node being programmed,
  // and holds its automatic save while a programming runs.
  if (FrmSincronizzazione) {
    // Goes through _FrmPlant rather than capturing this window, so a message that arrives after
    // Release finds a null pointer and is dropped.
    FrmSincronizzazione->PlantEditorUpdateArrived = [](const std::string& message) {
      if (_FrmPlant) _FrmPlant->Commands().OnUpdateArrived(message);
    };
    FrmSincronizzazione->PlantEditorWorking = [] { return DeviceCommandState().ProgrammingActive; };
  }
  TreVewLayoutImpianto->Attach(shell.PlantTree());
  // The language may have changed since the controls were built.
  Translator().TranslateMenu(PppMnuLayoutImpianto);
  Localize();
  // Set last, when the editor and its commands are complete. If an older window has not been
  // released yet, it sees from this pointer that it no longer owns the shared state.
  _FrmPlant = this;
}

// The popup menu is attached to no menu bar or window that would delete it, so the form frees it
// here.
TFrmPlant::~TFrmPlant() {
  Release();
  delete PppMnuLayoutImpianto;
}

// The deletion can come later than this call, so the shared state is given up now and not in the
// destructor.
bool TFrmPlant::Destroy() {
  Release();
  return TChildForm::Destroy();
}

// Gives back what Open took, once. A spare that was never opened passes through as well: _FrmPlant
// is not this window, so the null editor_ is not touched, and module_ is tested before use.
void TFrmPlant::Release() {
  if (released_) return;
  released_ = true;
  // A window must not be destroyed while it holds the mouse capture, so a drag in progress is cut
  // off first.
  FinishMouseDrag();
  // The view is detached before the tree is cleared, so that it does not follow nodes that are
  // being deleted. It belongs to this window, hence it is done even when another editor owns the
  // tree.
  TreVewLayoutImpianto->Attach(nullptr);
  // The shell's tree and flags are left alone when a newer editor holds them
  // (this window's deletion may come after the next window's opening).
  if (_FrmPlant == this) {
    // Cleared before the rest is taken down, so that a callback arriving meanwhile finds no
    // editor.
    _FrmPlant = nullptr;
    CloseWait();
    if (FrmSincronizzazione) {
      FrmSincronizzazione->PlantEditorUpdateArrived = nullptr;
      FrmSincronizzazione->PlantEditorWorking = nullptr;
    }
    TShellState& shell = host_.Shell();
    editor_->ClearTree();
    shell.DragAndDropState() = TDragAndDropState{};
    // The shell holds a plain pointer to the sheet and a function that captures this window; both
    // would dangle once the window is gone.
    BindSheet(false);
    if (auto* plain = dynamic_cast<TPlainShellState*>(&shell)) {
      plain->EditorOpen = false;
      plain->IsCustomizing = false;
    }
  }
  // Release also runs in the destructor, where an escaping exception would end the program, so an
  // error on closing the table is dropped.
  try {
    if (module_) module_->TblDispositivi.Close();
  } catch (...) {
  }
}

// Builds an editor in advance and keeps it hidden. A second call keeps the one already there.
void TSpareEditor::Prepare() {
  if (spare_) return;
  TFrmPlant* form = build_();
  form->Hide();
  spare_ = form;
}

// Hands out the spare, or builds an editor if there is none, and forgets it so that the next call
// cannot return the same window. Open has no effect on a form whose constructor has already opened
// it.
TFrmPlant* TSpareEditor::Take() {
  TFrmPlant* form = spare_ ? spare_.get() : build_();
  spare_ = nullptr;
  form->Open();
  form->Show();
  return form;
}

// Creates the widgets and binds their events. Many handlers use editor_, which does not exist yet
// at this point: they read it when an event arrives, so events that need it must come after Open.
void TFrmPlant::BuildControls() {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  TreVewLayoutBkg = new wxPanel(this);
  auto* treeSizer = new wxBoxSizer(wxVERTICAL);
  TreVewLayoutImpianto = new TPlantTreeView(TreVewLayoutBkg);
  TreVewLayoutImpianto->SetToolTip("Site structure");
  treeSizer->Add(TreVewLayoutImpianto, 1, wxEXPAND);
  TreVewLayoutBkg->SetSizer(treeSizer);
  top->Add(TreVewLayoutBkg, 3, wxEXPAND | wxALL, 2);

  // The type list above the data sheet, their border movable: what the data
  // sheet shows never takes room from the list.
  SplTypesAndSheet =
      new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3DSASH);
  LstVewTipiDispositivo = new wxListCtrl(SplTypesAndSheet, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
  LstVewTipiDispositivo->SetToolTip("Usable devices");
  LstVewTipiDispositivo->AppendColumn("Devices", wxLIST_FORMAT_LEFT, kTypeColumnWidth);
  // The login mode is passed as a function, so the sheet sees the current mode and not the one at
  // the time the window was built.
  StrGrdDeviceCustomData =
      new TDataSheetView(SplTypesAndSheet, [this] { return static_cast<int>(host_.Shell().LoginMode()); });
  StrGrdDeviceCustomData->SetMainInterface(&host_);
  StrGrdDeviceCustomData->SetToolTip("Display selected device configuration");
  // With a minimum above zero, neither pane can be dragged shut, which would remove the split.
  SplTypesAndSheet->SetMinimumPaneSize(60);
  // Shares later size changes in the same proportion as the first placing: when the window grows
  // by 100 pixels, the list gets 40 and the data sheet 60.
  SplTypesAndSheet->SetSashGravity(0.4);
  SplTypesAndSheet->SplitHorizontally(LstVewTipiDispositivo, StrGrdDeviceCustomData);
  // Two fifths for the list once the window has its first size.
  SplTypesAndSheet->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    // Skipped first, so that the splitter still lays out its panes. Sizes without a height are
    // passed over, and the flag makes the placing happen once, so a later resize does not undo a
    // border the user moved. A height of 500 puts the border at 200.
    event.Skip();
    const int height = event.GetSize().GetHeight();
    if (sashPlaced_ || height <= 0) return;
    sashPlaced_ = true;
    SplTypesAndSheet->SetSashPosition(height * 2 / 5);
  });
  top->Add(SplTypesAndSheet, 3, wxEXPAND | wxALL, 2);

  auto* buttons = new wxBoxSizer(wxVERTICAL);
  // Each call adds the button below the previous one, so the order of the calls is the order on
  // the screen.
  auto addButton = [&](const char* caption, const char* hint) {
    auto* button = new wxButton(this, wxID_ANY, caption, wxDefaultPosition, wxSize(100, -1));
    button->SetToolTip(hint);
    buttons->Add(button, 0, wxALL | wxEXPAND, 3);
    return button;
  };
  SpdBtnSave = addButton("&Ok", "Save changed values");
  SpdBtnCancel = addButton("&Cancel", "Abort current operation");
  SpdBtnEdit = addButton("&Edit", "Customize device");
  SpdBtnNotes = addButton("Notes", "Insert notes about plant");
  SpdBtnSync = addButton(kSyncCaption, "Program plant");
  SpdBtnRecoverStructure = addButton(kRecoverCaption, "Recover the site structure");
  SpdBtnVideo = addButton(kVideoCaption, "Show devices by A/V line connection");
  ChkBoxShowState = new wxCheckBox(this, wxID_ANY, "Show state");
  ChkBoxShowState->SetToolTip("Display node state");
  // Setting the value from code sends no event, so the handler bound below does not run here,
  // while editor_ is still null.
  ChkBoxShowState->SetValue(true);
  buttons->Add(ChkBoxShowState, 0, wxALL, 3);
  top->Add(buttons, 0, wxEXPAND);
  SetSizer(top);
  SpdBtnSave->Disable();
  SpdBtnCancel->Disable();

  SpdBtnSave->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnSaveClick(true); });
  SpdBtnCancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnCancelClick(); });
  SpdBtnEdit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnEditClick(); });
  SpdBtnNotes->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowNotes(); });
  SpdBtnSync->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnSyncClick(); });
  SpdBtnRecoverStructure->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnRecoverStructureClick(*this); });
  SpdBtnVideo->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowVideoLines(); });
  ChkBoxShowState->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    RefreshStateImages();
    TreVewLayoutImpianto->Refresh();
  });

  TreVewLayoutImpianto->Bind(wxEVT_LEFT_DOWN,
                             [this](wxMouseEvent& event) { OnTreeMouseDown(event, mbLeft); });
  TreVewLayoutImpianto->Bind(wxEVT_RIGHT_DOWN,
                             [this](wxMouseEvent& event) { OnTreeMouseDown(event, mbRight); });
  TreVewLayoutImpianto->Bind(wxEVT_MIDDLE_DOWN,
                             [this](wxMouseEvent& event) { OnTreeMouseDown(event, mbMiddle); });
  TreVewLayoutImpianto->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    event.Skip();
    if (!dragWindow_) editor_->MouseUp();
  });
  TreVewLayoutImpianto->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) { OnTreeKey(event); });
  // A selection moved with the keyboard: the data sheet and the status text
  // follow once the tree has taken it (a click has followed already).
  TreVewLayoutImpianto->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
    event.Skip();
    // The tree reports the change while it is still handling it, so the follow-up waits for the
    // next turn of the event loop. The window may be released by then, hence the test.
    CallAfter([this] {
      if (!released_) editor_->FollowSelection();
    });
  });
  TreVewLayoutImpianto->Bind(wxEVT_TREE_BEGIN_DRAG, [this](wxTreeEvent& event) {
    // The tree event is not allowed explicitly, so the control starts no drag of its own. The form
    // captures the mouse instead and follows the drag through motion and button events, with
    // dragWindow_ as the mark that one is running.
    if (editor_->ControlStates(0).AutomaticDrag && TreVewLayoutImpianto->NodeOf(event.GetItem()) &&
        TreVewLayoutImpiantoStartDrag(TreVewLayoutImpianto->ScreenToClient(wxGetMousePosition()))) {
      dragWindow_ = TreVewLayoutImpianto;
      dragWindow_->CaptureMouse();
    }
  });
  LstVewTipiDispositivo->Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent& event) {
    // A type is dragged in the same manner, but here the list holds the capture, although the drop
    // target is the tree.
    if (editor_->ControlStates(0).AutomaticDrag &&
        LstVewTipiDispositivoStartDrag(static_cast<int>(event.GetIndex()))) {
      dragWindow_ = LstVewTipiDispositivo;
      dragWindow_->CaptureMouse();
    }
  });
  for (wxWindow* window :
       {static_cast<wxWindow*>(TreVewLayoutImpianto), static_cast<wxWindow*>(LstVewTipiDispositivo)}) {
    // A captured mouse reports to the window where the drag began, so both possible sources need
    // the motion, release and capture handlers.
    window->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) { OnDragMotion(event); });
    window->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) { OnDragRelease(event); });
    window->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
      // The system has already taken the capture, so ReleaseMouse must not be called here; the
      // mark is cleared and the drag ends without a drop.
      dragWindow_ = nullptr;
      TreVewLayoutImpiantoEndDrag();
    });
  }
}

// The entries are made with their English captions and translated in Open. The keyboard and
// RunMenuCommand also send their commands to this menu, so its one handler serves the three ways
// in.
void TFrmPlant::BuildPopupMenu() {
  auto* menu = new wxMenu;
  // "Re&order" (StartReorder) and "&Maintenance" exist but stay hidden.
  menu->Append(kIdDelete, "&Remove\tDel");
  menu->AppendSeparator();
  menu->Append(kIdReplaceType, "Re&place device type");
  menu->Append(kIdReplaceDevice, "Replace device");
  menu->Append(kIdSendFile, "Send file");
  menu->AppendSeparator();
  menu->Append(kIdCustomize, "&Customize");
  auto* generate = new wxMenu;
  generate->Append(kIdGenerateDescription, "User description");
  generate->Append(kIdGeneratePersonal, "Block user call code");
  generate->Append(kIdGeneratePorter, "Main user call code");
  menu->Append(kIdGenerate, "&Generate", generate);
  auto* print = new wxMenu;
  print->Append(kIdPrintDetailed, "Plant layout (&Details)");
  print->Append(kIdPrintBrief, "Plant layout (&Summary)");
  print->Append(kIdNodeInfo, "&Node info");
  menu->Append(kIdPrint, "&Print", print);
  menu->AppendSeparator();
  menu->Append(kIdExplode, "E&xplode subtree");
  menu->Append(kIdCollapse, "C&ollapse subtree");
  menu->Append(kIdExpose, "&Expose unsyncronized");
  menu->Append(kIdSetIdUnassigned, "Set Id on &unassigned");
  menu->AppendSeparator();
  menu->Append(kIdCut, "&Cut\tCtrl+X");
  menu->Append(kIdCopy, "C&opy\tCtrl+C");
  menu->Append(kIdPaste, "&Paste\tCtrl+V");
  menu->AppendSeparator();
  menu->Append(kIdRecompute, "Recompute plant");
  menu->Append(kIdProgramDevice, "Program device");
  menu->Append(kIdReadDevice, "Read device");
  menu->Append(kIdSetIdServicePin, "Set Id from service pin");
  menu->Append(kIdRestrict, "Restict to subplant");
  menu->Append(kIdRestore, "Restore full connectivity");
  PppMnuLayoutImpianto = menu;

  menu->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    TPlantEditor& editor = *editor_;
    switch (event.GetId()) {
      case kIdDelete:
        editor.Remove();
        break;
      case kIdReplaceType:
        editor.ReplaceType();
        break;
      case kIdCustomize:
        SpdBtnEditClick();
        break;
      case kIdGenerateDescription:
        editor.GenerateValues("USER", Translate("User description prefix"), kMetaDescription);
        break;
      case kIdGeneratePersonal:
        editor.GenerateValues("USER", Translate("Block user call code"), Translate("Block user call code"));
        break;
      case kIdGeneratePorter:
        editor.GenerateValues("USER", Translate("Main user call code"), Translate("Main user call code"));
        break;
      case kIdPrintDetailed:
        // The number picks the title in PrintLayout's table and the set of nodes: 0 for the
        // details, 1 for the summary, 2 for the selected node alone.
        PrintLayout(0);
        break;
      case kIdPrintBrief:
        PrintLayout(1);
        break;
      case kIdNodeInfo:
        PrintLayout(2);
        break;
      case kIdExplode:
        ExplodeSubtree(true);
        break;
      case kIdCollapse:
        ExplodeSubtree(false);
        break;
      case kIdExpose:
        ExposeUnsynchronized();
        break;
      case kIdCut:
        editor.Cut();
        break;
      case kIdCopy:
        editor.Copy();
        break;
      case kIdPaste:
        editor.Paste();
        break;
      case kIdRecompute:
        editor.RecomputePlant();
        break;
      case kIdProgramDevice:
        commands_->ProgramDevice();
        break;
      case kIdReadDevice:
        commands_->ReadDevice();
        break;
      case kIdSetIdServicePin:
      case kIdReplaceDevice:
        // Both entries run the same command and differ in when they can be chosen: UpdatePopupMenu
        // keeps "Replace device" enabled, while the service pin entry follows the editor's answer.
        commands_->SetIdFromServicePin();
        break;
      case kIdSetIdUnassigned: {
        // One identifier dialog serves the whole walk.
        DlgAssegnaId = new TDlgAssegnaId(this, host_);
        // Destroys the dialog and clears the pointer when the case is left, also by an exception.
        // While the walk runs, AssignIdToNode finds the dialog through this pointer.
        struct Release {
          ~Release() {
            if (DlgAssegnaId) DlgAssegnaId->Destroy();
            DlgAssegnaId = nullptr;
          }
        } release;
        commands_->SetIdOnUnassigned(editor.Tree().Selected());
        break;
      }
      case kIdSendFile:
        SendFileToGateway(this, host_, *commands_, editor.Tree().Selected());
        break;
      case kIdRestrict:
      case kIdRestore: {
        // Built anew for each command, as in the expanding handler below: what is restricted is
        // kept outside this object, so Restore can undo what an earlier object set up.
        TSubplantRestriction restriction(host_.Shell());
        // Also called when the gateway leaves the tree, which may happen while
        // this window goes: then the windows are left alone.
        restriction.UpdateDiagnosticButton = [this](std::uint8_t mode) {
          if (released_) return;
          if (auto* main = dynamic_cast<TFrmMain*>(wxGetTopLevelParent(this)))
            main->UpdateDiagnosticButton(mode);
        };
        restriction.ShowRecoverButton = [this](bool visible) {
          if (released_) return;
          SpdBtnRecoverStructure->Show(visible);
          // Showing or hiding a button does not move its neighbours by itself; the new layout
          // closes or opens the gap.
          Layout();
        };
        if (event.GetId() == kIdRestrict) {
          restriction.Restrict(editor.Tree().Selected());
        } else {
          restriction.Restore();
        }
        break;
      }
      default:
        break;
    }
    // Reached after each command, whether it did something or not, because it may have changed the
    // selection, the editing state or the tree.
    UpdateUserInterface(0);
  });
  // While restricted to a subplant, only its branch opens.
  TreVewLayoutImpianto->Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& event) {
    if (!TSubplantRestriction(host_.Shell()).CanExpand(TreVewLayoutImpianto->NodeOf(event.GetItem()))) {
      event.Veto();
      return;
    }
    event.Skip();
  });
}

void TFrmPlant::FormShow() {
  TShellState& shell = host_.Shell();
  // The tool bar is switched off while the plant loads. The value returned here is handed back at
  // the end, also after a failed load.
  const bool toolBar = enableToolBar_ ? enableToolBar_(false) : true;
  try {
    // The sheet must exist before BindSheet passes its address to the shell, and the type list and
    // images are in place before the editor loads the tree.
    sheet_ = std::make_unique<TDeviceData>(StrGrdDeviceCustomData);
    BindSheet(true);
    LoadDeviceIcon();
    TreVewLayoutImpianto->SetDeviceImages(host_.Registry().DeviceImages());
    editor_->Open();
  } catch (...) {
    // What was loaded so far stays shown.
  }
  if (enableToolBar_) enableToolBar_(toolBar);
  shell.SetHourglassCursor(false);
}

// Connects the shell to this window's data sheet, or cuts the connection. The sheet stays owned by
// the form, so Release must unbind it. With a shell state of another class there is nothing to
// bind.
void TFrmPlant::BindSheet(bool bind) {
  auto* plain = dynamic_cast<TPlainShellState*>(&host_.Shell());
  if (!plain) return;
  if (bind) {
    plain->EditorSheet = sheet_.get();
    plain->EditorEndCustomizing = [this](bool accept) {
      if (accept) {
        // False tells the editor that the request did not come from the Ok button, which passes
        // true.
        SpdBtnSaveClick(false);
      } else {
        SpdBtnCancelClick();
      }
    };
  } else {
    plain->EditorSheet = nullptr;
    plain->EditorEndCustomizing = nullptr;
  }
}

void TFrmPlant::LoadDeviceIcon() {
  LstVewTipiDispositivo->DeleteAllItems();
  auto* images = new wxImageList(20, 20, true);
  const TImageList& device = host_.Registry().DeviceImages();
  // The pictures are added in the registry's order, so that an item's ImageIndex selects the same
  // picture in this list as in the registry.
  for (int i = 0; i < device.Count(); ++i) images->Add(wxBitmap(DeviceImage(device.FileName(i), 20)));
  // The list control takes ownership of the images and deletes them; they must not be deleted
  // here.
  LstVewTipiDispositivo->AssignImageList(images, wxIMAGE_LIST_SMALL);
  long row = 0;
  for (const TTypeListItem& item : editor_->TypeListItems()) {
    // Four spaces for each level, since a report list has no levels of its own: an indent of 2
    // puts 8 spaces before the caption.
    const std::string caption = std::string(static_cast<size_t>(item.Indent) * 4, ' ') + item.Caption;
    LstVewTipiDispositivo->InsertItem(row, ToWx(caption), item.ImageIndex);
    // Rows and registry entries are numbered separately, so the row carries its registry index.
    // LstVewTipiDispositivoStartDrag reads it back to know which type is dragged.
    LstVewTipiDispositivo->SetItemData(row, item.RegistryIndex);
    ++row;
  }
  // The widest description shows whole (the list scrolls sideways if need be).
  LstVewTipiDispositivo->SetColumnWidth(0, wxLIST_AUTOSIZE);
  // The automatic width can only widen the column: a text of 250 pixels still gets 320, one of 410
  // keeps 410.
  if (LstVewTipiDispositivo->GetColumnWidth(0) < kTypeColumnWidth)
    LstVewTipiDispositivo->SetColumnWidth(0, kTypeColumnWidth);
}

// An unmodified plant may close. A modified one may not, and the reason is shown in login mode 1;
// in the other modes the refusal is silent.
bool TFrmPlant::CanClose() {
  if (!host_.Shell().PlantModified()) return true;
  if (host_.Shell().LoginMode() == 1) ShowMessage(Translate("Save plant changes before exit."));
  return false;
}

void TFrmPlant::RefreshStateImages() { editor_->RefreshStateImages(ChkBoxShowState->GetValue()); }

void TFrmPlant::ClickNode(TTreeNode* node) { editor_->ClickNode(node); }

// The point is relative to the tree's own area: a row at x 10 with a width of 80 gives 50. A node
// without a visible rectangle gives 0, 0.
void TFrmPlant::NodeCentre(TTreeNode* node, int& x, int& y) {
  wxRect rect;
  if (TreVewLayoutImpianto->NodeRect(node, rect)) {
    x = rect.x + rect.width / 2;
    y = rect.y + rect.height / 2;
  } else {
    x = y = 0;
  }
}

void TFrmPlant::SetReorderCursor(bool on) {
  TreVewLayoutImpianto->SetCursor(on ? wxCursor(wxCURSOR_SIZENS) : wxNullCursor);
}

// Copies the editor's decision about the controls to the widgets; the rules themselves are in
// ControlStates. A released window is left alone, since a command may have closed it before the
// refresh.
void TFrmPlant::UpdateUserInterface(std::uint8_t mode) {
  if (released_) return;
  const TEditorControls controls = editor_->ControlStates(mode);
  TreVewLayoutBkg->Enable(controls.TreeEnabled);
  LstVewTipiDispositivo->Enable(controls.TypeListEnabled);
  LstVewTipiDispositivo->SetBackgroundColour(
      wxSystemSettings::GetColour(controls.TypeListEnabled ? wxSYS_COLOUR_WINDOW : wxSYS_COLOUR_BTNFACE));
  SpdBtnSync->Enable(controls.VideoAndSyncEnabled);
  SpdBtnRecoverStructure->Enable(controls.VideoAndSyncEnabled);
#ifdef HAVE_VIDEO_LINES
  SpdBtnVideo->Enable(controls.VideoAndSyncEnabled);
#else
  SpdBtnVideo->Enable(false);
#endif
  SpdBtnEdit->Enable(controls.EditEnabled);
  SpdBtnSave->Enable(controls.SaveAndCancelEnabled);
  SpdBtnCancel->Enable(controls.SaveAndCancelEnabled);
  SpdBtnNotes->Enable(controls.NotesEnabled);
  // BuildPopupMenu must keep adding this entry: the item found here is used directly.
  PppMnuLayoutImpianto->FindItem(kIdRecompute)->Enable(controls.RecomputeVisible);
  // A button measures itself again on every new label: only a change is set.
  for (auto [button, caption] :
       {std::pair{SpdBtnRecoverStructure, kRecoverCaption}, std::pair{SpdBtnVideo, kVideoCaption},
        std::pair{SpdBtnSync, kSyncCaption}}) {
    // Translated from the English constant and not from the button's present label, which may
    // already be in another language and would no longer be found.
    const wxString label = ToWx(Translate(caption));
    if (button->GetLabel() != label) button->SetLabel(label);
  }
}

// Refreshes what can be chosen just before the menu is shown, a key is handled or RunMenuCommand
// looks up an entry, so that these agree. Entries not named here, such as "Collapse subtree", keep
// their state.
void TFrmPlant::UpdatePopupMenu() {
  if (released_) return;
  const TEditorMenu menu = editor_->MenuAvailability();
  wxMenu* popup = PppMnuLayoutImpianto;
  auto enable = [popup](int id, bool on) { popup->Enable(id, on); };
  enable(kIdDelete, menu.Remove);
  enable(kIdReplaceType, menu.ReplaceType);
  enable(kIdCustomize, menu.Customize);
  enable(kIdPrint, menu.Print);
#ifndef HAVE_PRINT
  enable(kIdPrint, false);
#endif
  enable(kIdCut, menu.CutCopy);
  enable(kIdCopy, menu.CutCopy);
  enable(kIdPaste, menu.Paste);
  enable(kIdExplode, menu.Explode);
  enable(kIdExpose, menu.Expose);
  // Needs both answers: the menu's rule for the current selection and the one UpdateUserInterface
  // applies to the same entry.
  enable(kIdRecompute, menu.Recompute && editor_->ControlStates(0).RecomputeVisible);
  enable(kIdProgramDevice, menu.ProgramRead);
  enable(kIdReadDevice, menu.ProgramRead);
  enable(kIdSetIdServicePin, menu.SetIdFromServicePin);
  enable(kIdReplaceDevice, true);
  enable(kIdSetIdUnassigned, true);
  // For this entry and the two below, "Visible" decides whether they are enabled; they stay in the
  // menu either way.
  enable(kIdSendFile, menu.SendFileVisible);
  enable(kIdRestrict, menu.RestrictVisible);
  enable(kIdRestore, menu.RestoreVisible);
}

// Replaces the commands made in Open with ones that use another link. It needs editor_, so the
// window must be open, and it must not be called from within a running command, because the old
// object is deleted.
void TFrmPlant::UseBusLink(TDeviceCommandsLink& link) {
  TDeviceCommandsUi& commandsUi = *this;
  commands_ = std::make_unique<TDeviceCommands>(*editor_, link, commandsUi);
}

void TFrmPlant::SpdBtnSyncClick() {
  if (!SpdBtnSync->IsEnabled()) return;
  commands_->ProgramPlant();
  UpdateUserInterface(0);
}

bool TFrmPlant::ConfirmProgramming(TProgrammingOptions& options) {
  TDlgConfirmSync dialog(this);
  return dialog.Execute(options.ForceFullReprogramming, options.IgnoreProgrammingErrors,
                        options.ProgramOnlyLonDevices) == 1;
}

// An earlier wait window of this form is closed first, so that it does not stay behind when
// DlgWait is overwritten. WaitAborted reads the new one through the same pointer.
void TFrmPlant::ShowWait(const std::string& text, bool abortable) {
  CloseWait();
  DlgWait = new TDlgWait(this);
  if (abortable) {
    DlgWait->ShowWaitAbortable(text);
  } else {
    DlgWait->ShowWait(text);
  }
}

bool TFrmPlant::WaitAborted() { return DlgWait && DlgWait->Aborted(); }

void TFrmPlant::CloseWait() {
  // DlgWait is shared by the program's windows, so one that belongs to another parent is left
  // open.
  if (!DlgWait || DlgWait->GetParent() != this) return;
  DlgWait->Destroy();
  DlgWait = nullptr;
}

bool TFrmPlant::WaitServicePin(TServicePinAnswer& answer) {
  if (!FrmSincronizzazione) return false;
  DlgWaitServicePin = new TDlgWaitServicePin(this, *FrmSincronizzazione);
  const bool ok = DlgWaitServicePin->ShowModal() == wxID_OK;
  // The values are copied before the dialog is destroyed. After a cancel the answer keeps what the
  // caller had put in it.
  if (ok) {
    answer.PhysicalId = DlgWaitServicePin->NodeId;
    answer.ClassId = DlgWaitServicePin->DeviceType;
    answer.Software = DlgWaitServicePin->ProgramId;
  }
  DlgWaitServicePin->Destroy();
  return ok;
}

int TFrmPlant::AssignIdToNode(TTreeNode* node) {
  // The dialog exists while "Set Id on unassigned" runs; a call at another time gets mrAbort.
  return DlgAssegnaId ? DlgAssegnaId->AssignIdToNode(node) : mrAbort;
}

// Collapsing comes first, then MakeVisible opens just the ancestors of the node, so one path stays
// open. A null node leaves the whole tree collapsed. The update pair spares the redrawing in
// between.
void TFrmPlant::RevealNode(TTreeNode* node) {
  TTreeNodes& tree = *host_.Shell().PlantTree();
  tree.BeginUpdate();
  for (TTreeNode* top = tree.GetFirstNode(); top; top = top->GetNextSibling()) top->Collapse(true);
  if (node) node->MakeVisible();
  tree.EndUpdate();
}

// Finds an entry by its English caption, translated as the menu was, and runs it as if chosen.
// False means that it was not found or is disabled; true means that it was sent, not that it
// succeeded.
bool TFrmPlant::RunMenuCommand(const std::string& caption) {
  UpdatePopupMenu();
  const int id = PppMnuLayoutImpianto->FindItem(ToWx(Translate(caption)));
  if (id == wxNOT_FOUND || !PppMnuLayoutImpianto->IsEnabled(id)) return false;
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(PppMnuLayoutImpianto);
  PppMnuLayoutImpianto->ProcessEvent(event);
  return true;
}

// ---- Clicks and the data-sheet edit ----------------------------------------------

void TFrmPlant::OnTreeMouseDown(wxMouseEvent& event, TMouseButton button) {
  // The tree still gets the click and does its own selecting. A click on an empty part reaches the
  // editor with a null node.
  event.Skip();
  if (released_) return;
  TShiftState shift = 0;
  if (event.ShiftDown()) shift |= ssShift;
  if (event.AltDown()) shift |= ssAlt;
  if (event.ControlDown()) shift |= ssCtrl;
  TTreeNode* node = TreVewLayoutImpianto->NodeAt(event.GetPosition());
  editor_->MouseDown(node, button, shift, event.GetX(), event.GetY());
  if (button == mbRight) {
    // Waits until the click has been fully handled, so that the menu's state belongs to the node
    // just clicked.
    CallAfter([this] {
      UpdatePopupMenu();
      TreVewLayoutImpianto->PopupMenu(PppMnuLayoutImpianto);
    });
  }
}

void TFrmPlant::OnTreeKey(wxKeyEvent& event) {
  if (released_) return;
  const int key = event.GetKeyCode();
  // Escape ends here and is not passed to the tree; the cursor is reset along with it, in case a
  // reorder was under way.
  if (key == WXK_ESCAPE) {
    editor_->EscapePressed();
    SetReorderCursor(false);
    return;
  }
  UpdatePopupMenu();
  // Sends the same event as a choice from the menu, and only for an enabled entry, so a key cannot
  // do what the menu refuses.
  auto run = [this](int id) {
    if (!PppMnuLayoutImpianto->IsEnabled(id)) return;
    wxCommandEvent command(wxEVT_MENU, id);
    PppMnuLayoutImpianto->ProcessEvent(command);
  };
  if (key == WXK_DELETE) {
    // A key that cannot remove the node says why, as the disabled entry
    // cannot.
    if (PppMnuLayoutImpianto->IsEnabled(kIdDelete)) {
      run(kIdDelete);
    } else if (const std::string why = editor_->RemoveRefusal(); !why.empty()) {
      ShowMessage(why, {}, MsgIcon::Information);
    }
  } else if (event.ControlDown() && key == 'X') {
    run(kIdCut);
  } else if (event.ControlDown() && key == 'C') {
    run(kIdCopy);
  } else if (event.ControlDown() && key == 'V') {
    run(kIdPaste);
  } else {
    // Other keys go on to the tree, which needs them for moving the selection.
    event.Skip();
  }
}

void TFrmPlant::SpdBtnEditClick() {
  // Reached from the button and from the "Customize" entry, which are enabled by separate rules;
  // one of them is enough.
  if (!SpdBtnEdit->IsEnabled() && !editor_->MenuAvailability().Customize) return;
  editor_->Customize();
}

void TFrmPlant::SpdBtnSaveClick(bool fromButton) {
  // The two buttons are enabled together while an edit can be ended, so with both disabled there
  // is nothing to store. The test matters for calls that come through the shell rather than from a
  // click.
  if (!SpdBtnSave->IsEnabled() && !SpdBtnCancel->IsEnabled()) return;
  editor_->EndCustomize(true, fromButton);
}

void TFrmPlant::SpdBtnCancelClick() {
  if (!SpdBtnSave->IsEnabled() && !SpdBtnCancel->IsEnabled()) return;
  editor_->EndCustomize(false, false);
}

// True means that no edit is left and the window may go on closing. The edit is stored if the
// sheet and the editor accept it; otherwise the user chooses between discarding it and going on,
// which returns false and keeps the window.
bool TFrmPlant::EndPendingEdit() {
  if (released_ || !host_.Shell().Customizing()) return true;
  // The value being typed is checked first, so that a refused one is not
  // taken for the stored one.
  if (StrGrdDeviceCustomData->AcceptPendingValue() && editor_->EndCustomize(true, true)) return true;
  if (ShowMessage(Translate("The changed values of the device cannot be stored. Discard them?"), {},
                  MsgIcon::Question, MsgButtons::YesNo) != mrYes) {
    return false;
  }
  return editor_->EndCustomize(false, false);
}

// ---- Drag and drop ----------------------------------------------------------------------

void TFrmPlant::StartDeviceDrag(const std::string& programId, const std::string& physicalId) {
  editor_->StartDeviceDrag(programId, physicalId);
}

bool TFrmPlant::LstVewTipiDispositivoStartDrag(int item) {
  // Beginning a drag needs an existing row: the item data of a row outside the list would be no
  // registry index.
  if (item < 0 || item >= LstVewTipiDispositivo->GetItemCount()) return false;
  return editor_->BeginTypeDrag(static_cast<int>(LstVewTipiDispositivo->GetItemData(item)));
}

bool TFrmPlant::TreVewLayoutImpiantoStartDrag(const wxPoint& point) {
  TTreeNode* node = TreVewLayoutImpianto->NodeAt(point);
  // The dragged node becomes the selected one first, so that the editor's selection and the drag
  // agree. With no node under the point, the editor decides on a null node.
  if (node) host_.Shell().PlantTree()->Select(node);
  return editor_->BeginNodeDrag(node);
}

bool TFrmPlant::TreVewLayoutImpiantoDragOver(const wxPoint& point) {
  // Scroll while near the top or bottom edge.
  const int edge = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, TreVewLayoutImpianto);
  const int height = TreVewLayoutImpianto->GetClientSize().GetHeight();
  // One line for each mouse move. With an edge of 20 and a height of 400, y 10 scrolls up and y
  // 390 scrolls down, since 390 is above 380. The node is looked up after the scrolling, so the
  // pointer shape fits the row now under it.
  if (point.y < edge) {
    TreVewLayoutImpianto->ScrollLines(-1);
  } else if (point.y > height - edge) {
    TreVewLayoutImpianto->ScrollLines(1);
  }
  dropOffered_ = editor_->DragOver(TreVewLayoutImpianto->NodeAt(point));
  // The window that holds the mouse shows the pointer: the list a type is
  // dragged from, or the tree.
  const wxCursor pointer(dropOffered_ ? wxCURSOR_HAND : wxCURSOR_NO_ENTRY);
  TreVewLayoutImpianto->SetCursor(pointer);
  if (dragWindow_ && dragWindow_ != TreVewLayoutImpianto) dragWindow_->SetCursor(pointer);
  return dropOffered_;
}

// Whether the drop is accepted is worked out again at the point of release, not taken from the
// last move. Both outcomes end the drag afterwards.
void TFrmPlant::TreVewLayoutImpiantoDragDrop(const wxPoint& point) {
  TTreeNode* target = TreVewLayoutImpianto->NodeAt(point);
  if (TreVewLayoutImpiantoDragOver(point)) {
    editor_->Drop(target);
  } else {
    // Released where the pointer said no: say where the device can go.
    editor_->RefuseDrop(target);
  }
  TreVewLayoutImpiantoEndDrag();
}

void TFrmPlant::TreVewLayoutImpiantoEndDrag() {
  TreVewLayoutImpianto->SetCursor(wxNullCursor);
  dropOffered_ = false;
  editor_->EndDrag();
}

void TFrmPlant::OnDragMotion(wxMouseEvent& event) {
  event.Skip();
  if (!dragWindow_) return;
  // The event is relative to the window that holds the mouse, which may be the list, so the point
  // goes through screen coordinates. With the list at 500 and the tree at 100, x 10 in the list is
  // 510 on the screen and 410 in the tree.
  const wxPoint point =
      TreVewLayoutImpianto->ScreenToClient(dragWindow_->ClientToScreen(event.GetPosition()));
  if (TreVewLayoutImpianto->GetClientRect().Contains(point)) {
    TreVewLayoutImpiantoDragOver(point);
  } else {
    dragWindow_->SetCursor(wxCursor(wxCURSOR_NO_ENTRY));
  }
}

void TFrmPlant::OnDragRelease(wxMouseEvent& event) {
  event.Skip();
  if (!dragWindow_) return;
  const wxPoint point =
      TreVewLayoutImpianto->ScreenToClient(dragWindow_->ClientToScreen(event.GetPosition()));
  // Must come after the point is computed, as it clears dragWindow_, and before the drop, so that
  // a dialog opened by the drop does not find the mouse still captured.
  FinishMouseDrag();
  if (TreVewLayoutImpianto->GetClientRect().Contains(point)) {
    TreVewLayoutImpiantoDragDrop(point);
  } else {
    TreVewLayoutImpiantoEndDrag();
  }
}

// Ends the mouse side of a drag only; the editor's side is ended by the caller. The capture may
// already be gone, and releasing one that is not held is an error in wxWidgets, hence the test.
void TFrmPlant::FinishMouseDrag() {
  if (!dragWindow_) return;
  wxWindow* window = dragWindow_;
  dragWindow_ = nullptr;
  window->SetCursor(wxNullCursor);
  if (window->HasCapture()) window->ReleaseMouse();
}

// ---- Viewing commands -------------------------------------------------------------------

void TFrmPlant::ExplodeSubtree(bool expand) {
  TTreeNodes& tree = *host_.Shell().PlantTree();
  TTreeNode* node = tree.Selected();
  if (!node) return;
  tree.BeginUpdate();
  if (expand) {
    node->Expand(true);
  } else {
    node->Collapse(true);
  }
  tree.EndUpdate();
  UpdateUserInterface(0);
}

// Folds the tree under its first node and then opens the paths to the physical devices whose state
// is not kStateInStep. Nodes without a record are passed over, and MakeVisible opens a node's
// ancestors but not the node itself.
void TFrmPlant::ExposeUnsynchronized() {
  TTreeNodes& tree = *host_.Shell().PlantTree();
  TTreeNode* first = tree.GetFirstNode();
  if (!first) return;
  tree.BeginUpdate();
  first->Collapse(true);
  WalkTree(first, woPreOrder, [this](TTreeNode* node) {
    const auto* record = static_cast<TTreeNodeDeviceData*>(node->Data());
    if (host_.GetData(node, kMetaIsPhysical) == kMetaTrue && record && record->State != kStateInStep) {
      node->MakeVisible();
    }
    return 0;
  });
  tree.EndUpdate();
}

void TFrmPlant::PrintLayout(int which) {
#ifdef HAVE_PRINT
  TTreeNodes& tree = *host_.Shell().PlantTree();
  TTreeNode* selected = tree.Selected();
  // A selected node is required even for the two whole-plant prints, where it does not limit what
  // is printed.
  if (!selected) return;
  wxBusyCursor busy;
  std::vector<TTreeNode*> nodes;
  if (which == 2) {
    nodes.push_back(selected);
  } else {
    for (TTreeNode* node : tree) {
      const auto* record = static_cast<TTreeNodeDeviceData*>(node->Data());
      // Nodes marked as not in the tree are left out; a node without a record has no such mark and
      // is printed.
      if (!record || record->State != kStateNotInTree) nodes.push_back(node);
    }
  }
  static const char* const kTitles[] = {"Plant layout (details)", "Plant layout (summary)",
                                        "Plant layout (node info)"};
  try {
    TRptStampa report(this, host_);
    // The last argument is true for the details and the node info, and false for the summary.
    report.PrintNodeList(Translate(kTitles[which]), &nodes, which != 1);
  } catch (...) {
  }
  TreVewLayoutImpianto->Refresh();
#endif
}

void TFrmPlant::ShowNotes() {
  if (!SpdBtnNotes->IsEnabled()) return;
  try {
    TDlgEditNotes notes(this, host_.Shell().PlantCode());
    notes.ShowModal();
  } catch (...) {
  }
}

void TFrmPlant::ShowVideoLines() {
#ifdef HAVE_VIDEO_LINES
  if (!SpdBtnVideo->IsEnabled()) return;
  ShowAudioVideoLines(this, host_);
#endif
}

// ---- Dialogs for the editor's logic ------------------------------------------------------

bool TFrmPlant::AskCopies(const TCopiesRequest& request, TCopiesAnswer& answer) {
  TDlgChiediValoreEDispositivo dialog(this);
  dialog.SetTitle(ToWx(request.Title));
  dialog.LblPrompt->SetLabel(ToWx(request.Prompt));
  dialog.EdtValore->SetValue(ToWx(request.Initial));
  int result = mrCancel;
  if (request.AskDerived) {
    dialog.ChkBoxAddDerivate->SetLabel(ToWx(request.DerivedPrompt));
    dialog.CmbBoxAddDerivate->Clear();
    for (const std::string& type : request.DerivedTypes) dialog.CmbBoxAddDerivate->Append(ToWx(type));
    dialog.CmbBoxAddDerivate->SetSelection(0);
    // No click has happened, so the handler is called directly to bring the dialog in line with
    // the state of the check box.
    dialog.ChkBoxAddDerivateClick();
    result = dialog.ExecuteCopiesDerivate();
  } else {
    dialog.ChkBoxAddDerivate->SetValue(false);
    result = dialog.ExecuteCopies();
  }
  if (result != mrOk) return false;
  // Reached after Ok only, so a cancel leaves the answer untouched. The count is passed on as the
  // typed text, without a check here.
  answer.Count = FromWx(dialog.EdtValore->GetValue());
  answer.AddDerived = request.AskDerived && dialog.ChkBoxAddDerivate->GetValue();
  // The position in the combo box, or -1 with nothing selected; it has a meaning only when
  // AddDerived is true.
  answer.DerivedItem = dialog.CmbBoxAddDerivate->GetSelection();
  return true;
}

bool TFrmPlant::AskValue(const std::string& prompt, std::string& value) {
  return TDlgChiediValore::Ask(this, Translate("Generate"), prompt, value);
}

bool TFrmPlant::ChooseDevice(const std::vector<std::string>& items, int& chosen) {
  TDlgChiediDispositivo dialog(this);
  dialog.SetItems(items, 0);
  if (dialog.ShowModal() != wxID_OK) return false;
  // Set even when nothing is selected, in which case it is negative and the result is false, so
  // the caller must look at the result first.
  chosen = dialog.Selected();
  return chosen >= 0;
}

void TFrmPlant::RunWizard(const std::string& name, TDragAndDropState& state) {
#ifdef HAVE_WIZARDS
  RunBuildingWizard(this, host_, name, state);
#else
  // Tells the code that handles the drop that no drag is left to carry out.
  state.Kind = ddkNone;
#endif
}
