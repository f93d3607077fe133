// The plant editor's logic: loading, saving and showing the tree, clicks,
// the data-sheet edit and the availability of controls and menu entries.
#include "corvida/editor/PlantEditor.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "corvida/editor/DeviceCommands.h"
#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/ShellState.h"
#include "corvida/plant/TableServices.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/sync/engine/EngineState.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Profiler.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "platform/tree/WalkTree.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace {

// Serves two ends in LoadPhysicalDevices: the class given to the root node made there, and the
// test that tells whether the first stored row is the root's own.
constexpr char kRootClass[] = "PLANT";

// The cast is unchecked, so each node's Data() in this tree must be a TTreeNodeDeviceData or null.
// Callers test the result, since a null node and a node without a record both give null.
TTreeNodeDeviceData* RecordOf(TTreeNode* node) {
  return node ? static_cast<TTreeNodeDeviceData*>(node->Data()) : nullptr;
}

bool IsRemovedState(const std::string& state) { return state == "C" || state == "?" || state == "#"; }

}  // namespace

// For example 2000 leaves 0 and gives indent 0, 2300 leaves 300 and gives 1, and 2310 leaves 310
// and gives 2.
int TypeListIndent(int loadOrder) {
  const int r = loadOrder % 1000;
  if (r == 0) return 0;
  return r % 100 == 0 ? 1 : 2;
}

// With an identified physical node, "I" and "V" show as "M" while any other letter, such as "C",
// shows as stored. Unidentified, the same node shows "?" for "C" and "V" for "I".
std::string DisplayStateLetter(const std::string& storedState, bool physical, bool gateway, bool identified) {
  // This case comes first because a node that is neither physical nor a gateway never gets its
  // stored letter or its identification shown, only "?" or "X".
  if (!physical && !gateway) return IsRemovedState(storedState) ? "?" : "X";
  if (identified) return storedState == "I" || storedState == "V" ? "M" : storedState;
  return IsRemovedState(storedState) ? "?" : "V";
}

TPlantEditor::TPlantEditor(TMainInterfaceImpl& host, TDatMdlPlant& module, TPlantEditorUi& ui)
    : BusBusy([] {
        // The lambda captures nothing and reads the three sources anew at each call, so the answer
        // is current even when a bus operation started after the editor was built.
        return engine::State().EngineBusy || DeviceCommandState().ProgrammingActive ||
               CommandRunner().Running();
      }),
      host_(host),
      module_(module),
      ui_(ui) {}

TShellState& TPlantEditor::Shell() { return host_.Shell(); }
// Dereferences the shell's tree without a test. Code that may run when the shell has no tree must
// take the pointer and check it, as ClearTree does.
TTreeNodes& TPlantEditor::Tree() { return *host_.Shell().PlantTree(); }
TDragAndDropState& TPlantEditor::Drag() { return host_.Shell().DragAndDropState(); }
TDeviceRegistry& TPlantEditor::Registry() { return host_.Registry(); }

TDeviceInterface* TPlantEditor::PluginOf(TTreeNode* node) { return host_.Registry().InterfaceOf(node); }

// Gives an empty string for a null node, so MenuAvailability can call it with nothing selected.
std::string TPlantEditor::ClassOf(TTreeNode* node) const {
  const TTreeNodeDeviceData* record = RecordOf(node);
  return record ? record->ProgramId : std::string();
}

// Two independent reasons refuse a command: a tree that did not load whole, and a running bus
// operation. An empty BusBusy function counts as not busy.
bool TPlantEditor::Refused() { return readOnly_ || (BusBusy && BusBusy()); }

// ---- Loading, saving, showing ------------------------------------------------------

void TPlantEditor::Open() {
  TShellState& shell = Shell();
  shell.SetHourglassCursor(true);
  Drag() = TDragAndDropState{};
  customizedNode_ = nullptr;
  // The editing flag can be set only on this kind of shell, hence the cast. For any other shell
  // the editor leaves the flag alone and just reads Customizing().
  if (auto* plain = dynamic_cast<TPlainShellState*>(&shell)) plain->IsCustomizing = false;
  try {
    {
      ProfileScope scope("frplant", __LINE__, "TFrmPlant::ApriDataSet");
      try {
        if (!module_.TblDispositivi.Active()) module_.TblDispositivi.Open();
      } catch (const std::exception& error) {
        // The error stops here and does not leave Open: the load below is still tried.
        ShowMessage(error.what(), {}, MsgIcon::Error);
      }
    }
    const int code = shell.PlantCode();
    if (code != 0) {
      {
        ProfileScope scope("frplant", __LINE__, "TFrmPlant::LoadPlant");
        LoadPlant(code);
      }
      // The check repairs by deleting rows: only a plant that loaded whole
      // is checked, and loaded again after its repairs.
      if (!readOnly_) {
        ProfileScope scope("frplant", __LINE__, "TFrmPlant::CheckPlantDatabase");
        std::string report;
        module_.CheckPlantDatabase(report);
        if (!report.empty()) {
          ShowMessage(report);
          LoadPlant(code);
        }
      }
    } else {
      ProfileScope scope("frplant", __LINE__, "TFrmPlant::LoadPhysicalDevices");
      LoadPhysicalDevices(0);
      Tree().SortChildren(
          nullptr, [](const TTreeNode& a, const TTreeNode& b) { return a.Text() < b.Text(); }, true);
    }
    ProfileScope scope("frplant", __LINE__, "TFrmPlant::Setting user interface");
    if (TTreeNode* first = Tree().GetFirstNode()) {
      // Selecting comes before the click on purpose. MouseDown clicks an unselected node once more
      // by itself, so without this line the node would receive evNodeClick twice.
      Tree().Select(first);
      ClickNode(first);
    }
    ui_.UpdateUserInterface(0);
  } catch (const std::exception& error) {
    // What was loaded so far stays shown, and is not saved over.
    readOnly_ = true;
    ShowMessage(error.what(), {}, MsgIcon::Error);
  }
  shell.SetHourglassCursor(false);
}

void TPlantEditor::DecorateNode(TTreeNode* node) {
  // A negative index from the registry is raised to 0, so the node still gets the first image.
  const int image = std::max(0, host_.Registry().GetImageIndex(ClassOf(node)));
  node->SetImageIndex(image);
  node->SetSelectedIndex(image);
  // Asking makes the plug-in load the node's subnet, node and first address.
  host_.GetData(node, kMetaOwnAddresses);
  host_.GetData(node, kMetaSubnet);
  host_.GetData(node, kMetaNode);
  if (TTreeNodeDeviceData* record = RecordOf(node)) {
    // The answer is kept in the record, so later code can read the network type without asking the
    // plug-in again.
    record->IsLon = host_.GetData(node, kMetaNetworkType) == kNetworkTypeLon;
  }
}

void TPlantEditor::LoadPlant(int plantCode) {
  // The old nodes go before anything is read, so a load that fails midway cannot leave nodes of
  // two plants mixed in one tree.
  ClearTree();
  TTreeNodes& tree = Tree();
  std::vector<std::string> damage;
  tree.BeginUpdate();
  try {
    // The flag is set anew by each load: a plant that loads whole lifts the read-only state an
    // earlier one left behind. The damaged rows are gathered in `damage` for the message below.
    readOnly_ = !LoadTree(plantCode, module_.TblDispositivi, tree, &damage);
    // The plug-ins read each node's row while they are asked: one read
    // transaction for the whole walk spares a lock per row.
    TDatabase* database = Session().FindDatabase(module_.TblDispositivi.DatabaseName());
    std::optional<TTransaction> reading;
    // When the session does not know the database, the walk runs without a shared transaction
    // rather than failing.
    if (database) reading.emplace(*database);
    // Every node is asked for the same few fields of its row: the rows of
    // each data table are read once, early in the walk.
    TTableServices::TBulkLookups lookups(host_.TableServices());
    for (TTreeNode* node : tree) DecorateNode(node);
    // Done while the read transaction and the bulk lookups are still alive, because DisplayState
    // asks the plug-ins about every node again.
    RefreshStateImages(showState_);
    if (reading) reading->Commit();
  } catch (...) {
    // Each BeginUpdate needs its EndUpdate on the failing path too. The exception then goes on to
    // Open or StoreChange, which both make the tree read-only and show the reason.
    tree.EndUpdate();
    throw;
  }
  tree.EndUpdate();
  Shell().SetPlantModified(false);
  if (readOnly_) {
    // Saving this tree would delete every stored row it lacks.
    std::string text = Translate("Internal error: plant structure corrupted") + "\n";
    constexpr std::size_t kShown = 12;
    // The box lists at most 12 rows. With 15 damaged rows it shows the first 12 and then "... and
    // 3 more".
    for (std::size_t i = 0; i < damage.size() && i < kShown; ++i) text += "\n" + damage[i];
    if (damage.size() > kShown)
      text += "\n" + ReplaceText(TranslateFormat("... and %s more"), "%s",
                                 std::to_string(damage.size() - kShown), false);
    text += "\n\n" + Translate("The plant is shown read-only: nothing of it is changed or saved.");
    ShowMessage(text, {}, MsgIcon::Error);
  }
}

// Chooses between the two kinds of load as Open does, but neither runs the plant check nor selects
// a node.
void TPlantEditor::ReloadPlant() {
  const int code = Shell().PlantCode();
  if (code != 0) {
    LoadPlant(code);
  } else {
    LoadPhysicalDevices(0);
    Tree().SortChildren(
        nullptr, [](const TTreeNode& a, const TTreeNode& b) { return a.Text() < b.Text(); }, true);
  }
}

namespace {

// Once a change has failed, a box with nothing to answer that one of its
// steps shows comes of that failure (a table that cannot be read any more, a
// device not found in what is left) and names the wrong cause: the change
// says once, in its own box, what failed. Such a box is held back while this
// lives; questions still reach the installer.
class TBoxesAfterAFailure : public MessagePrompter {
 public:
  // Installs itself as the prompter and keeps the one it replaces. The destructor puts that one
  // back, so objects of this class must end in the reverse order of their creation.
  explicit TBoxesAfterAFailure(const TDatabase* database) : database_(database), outer_(SetPrompter(this)) {}
  ~TBoxesAfterAFailure() override { SetPrompter(outer_); }
  TBoxesAfterAFailure(const TBoxesAfterAFailure&) = delete;
  TBoxesAfterAFailure& operator=(const TBoxesAfterAFailure&) = delete;

  // The change failed: every box with nothing to answer is held from now on.
  void Failed() { failed_ = true; }
  // The texts held back since the last call.
  std::string TakeHeld() { return std::exchange(held_, std::string()); }

  int ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                  MsgButtons buttons) override {
    // The database can already have noted a failed write while the change is still running.
    // Testing it here holds back boxes shown between that write and the moment StoreChange catches
    // the exception.
    const bool doomed = failed_ || (database_ && !database_->TransactionFailure().empty());
    // Only a box with a lone Ok button is held. The caller gets mrOk, as if the button had been
    // pressed, and the text is kept for TakeHeld.
    if (doomed && buttons == MsgButtons::Ok) {
      DebugOutput(("Held back after a failed change: " + text).c_str());
      held_ += (held_.empty() ? "" : "\n\n") + text;
      return mrOk;
    }
    return Outer().ShowMessage(text, caption, icon, buttons);
  }
  bool PromptText(const std::string& caption, const std::string& prompt, std::string& value) override {
    return Outer().PromptText(caption, prompt, value);
  }

 private:
  // SetPrompter may have returned null, which means no prompter was installed before. Messages
  // then go to the standard error one.
  MessagePrompter& Outer() { return outer_ ? *outer_ : standardError_; }

  const TDatabase* database_;
  MessagePrompter* outer_;
  StderrPrompter standardError_;
  bool failed_ = false;
  std::string held_;
};

}  // namespace

bool TPlantEditor::StoreChange(const std::function<void()>& change) {
  // The inner change runs in the outer transaction. An exception passes through to the outer call,
  // which alone commits, reloads and reports, so true here means only that the inner steps ran to
  // their end.
  if (changing_) {
    change();
    return true;
  }
  // Doubles as the failure flag: empty means stored. That is why an exception with an empty text
  // is given one below.
  std::string failure;
  changing_ = true;
  TDatabase* database = Session().FindDatabase(module_.TblDispositivi.DatabaseName());
  // Held in an optional so that it can be ended before the final message. Otherwise that message,
  // having only an Ok button, would itself be held back.
  std::optional<TBoxesAfterAFailure> boxes(std::in_place, database);
  try {
    // Thrown inside the try, so an unknown database takes the same path of reload and message as a
    // failed write.
    if (!database) throw EDatabaseError("unknown database '" + module_.TblDispositivi.DatabaseName() + "'");
    // Lives only inside the try block. When a step throws, the transaction object is gone before
    // ReloadPlant reads the stored rows.
    TTransaction transaction(*database);
    change();
    transaction.Commit();
  } catch (const std::exception& error) {
    failure = error.what();
    if (failure.empty()) failure = Translate("unknown error");
  }
  changing_ = false;
  if (failure.empty()) return true;
  boxes->Failed();
  boxes->TakeHeld();  // the steps' boxes after the failure: the reason below is the one
  // Nothing of the change was stored: the tree shows what is; what its
  // reading met goes in the same box.
  try {
    // The reload frees every node of the tree. After StoreChange has returned false, a caller must
    // not use a TTreeNode pointer it took earlier.
    ReloadPlant();
  } catch (const std::exception& error) {
    readOnly_ = true;
    failure += std::string("\n") + error.what();
  }
  const std::string reload = boxes->TakeHeld();
  boxes.reset();  // the change's own box is shown
  if (!reload.empty()) failure += "\n\n" + reload;
  ShowMessage(Translate("The change was not stored:") + "\n" + failure, {}, MsgIcon::Error);
  ui_.UpdateUserInterface(0);
  return false;
}

bool TPlantEditor::SavePlant() {
  if (readOnly_) return false;
  ProfileScope scope("frplant", __LINE__, "TFrmPlant::SavePlant");
  THourglass hourglass(Shell());
  // On failure StoreChange has already reloaded the tree and told the user, so nothing is left to
  // do but return. PlantModified was cleared by that reload.
  if (!StoreChange([this] { SavePlantTree(Shell().PlantCode(), module_.TblDispositivi, Tree()); }))
    return false;
  RefreshStateImages(showState_);
  Shell().SetPlantModified(false);
  return true;
}

void TPlantEditor::LoadPhysicalDevices(int plantCode) {
  ClearTree();
  TTreeNodes& tree = Tree();
  TQuery rows(
      "SELECT DspProgramId, DspNeuronId, DspStato, DspDescrizione FROM Dispositivi "
      "WHERE ImpCodice = :code ORDER BY rowid",
      module_.TblDispositivi.DatabaseName());
  rows.ParamByName("code").SetAsInteger(plantCode);
  rows.Open();
  // The node carries this record as its data, and it is released through FreeNodeData in
  // ClearTree, not by the tree's own Clear.
  auto* rootRecord = new TTreeNodeDeviceData;
  rootRecord->ProgramId = kRootClass;
  rootRecord->PhysicalId = "$$";
  rootRecord->State = "#";
  // Only the first row in rowid order is looked at for the root's identifier and state; otherwise
  // "$$" and "#" stay. The query is not moved on, so the loop below starts at this same row and
  // its "$" test decides whether it is listed.
  if (!rows.Eof() && rows.FieldByName("DspProgramId").AsString() == kRootClass) {
    rootRecord->PhysicalId = rows.FieldByName("DspNeuronId").AsString();
    rootRecord->State = rows.FieldByName("DspStato").AsString();
  }
  tree.BeginUpdate();
  TTreeNode* root = tree.AddChild(nullptr, Translate("Plant layout (details)"), rootRecord);
  const int rootImage = std::max(0, host_.Registry().GetImageIndex(kRootClass));
  root->SetImageIndex(rootImage);
  root->SetSelectedIndex(rootImage);
  for (; !rows.Eof(); rows.Next()) {
    const std::string id = rows.FieldByName("DspNeuronId").AsString();
    // An identifier containing "$" does not belong to a physical device, so "$$" or "$5" is passed
    // over.
    if (id.find('$') != std::string::npos) continue;
    auto* record = new TTreeNodeDeviceData;
    record->ProgramId = rows.FieldByName("DspProgramId").AsString();
    record->PhysicalId = id;
    record->State = rows.FieldByName("DspStato").AsString();
    TTreeNode* node = tree.AddChild(root, rows.FieldByName("DspDescrizione").AsString(), record);
    const int image = std::max(0, host_.Registry().GetImageIndex(record->ProgramId));
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
    // As in DecorateNode, these calls are made for their effect on the plug-in, and the answers
    // are dropped.
    host_.GetData(node, kMetaOwnAddresses);
    host_.GetData(node, kMetaSubnet);
    host_.GetData(node, kMetaNode);
  }
  tree.EndUpdate();
  Shell().SetPlantModified(false);
}

std::vector<TTypeListItem> TPlantEditor::TypeListItems() {
  std::vector<TTypeListItem> items;
  TDeviceRegistry& registry = host_.Registry();
  for (int index = 0; index < registry.Count(); ++index) {
    const TDeviceInfo* info = registry.Item(index);
    if (!info || !info->Module) continue;
    // The registry index is stored because skipped entries make list positions differ from it. If
    // entry 1 of 0, 1 and 2 has no module, the second item listed carries index 2, which
    // BeginTypeDrag needs.
    items.push_back({index, Translate(info->Description),
                     std::max(0, registry.GetImageIndex(registry.ProgramId(index))),
                     TypeListIndent(info->LoadOrder)});
  }
  return items;
}

std::string TPlantEditor::DisplayState(TTreeNode* node) {
  const TTreeNodeDeviceData* record = RecordOf(node);
  const std::string stored = record ? record->State : std::string();
  const bool physical = host_.GetData(node, kMetaIsPhysical) == kMetaTrue;
  const bool gateway = ClassOf(node) == kGatewayProgramId;
  bool identified = false;
  // The plug-in is asked for its identification only here, since DisplayStateLetter ignores that
  // answer for other nodes.
  if (physical || gateway) {
    // An identifier without "$" is enough for either kind. A gateway whose identifier still holds
    // "$" also counts as identified once both its external IP and its MAC address are filled in;
    // one of the two is not enough.
    identified = host_.GetData(node, kMetaPhysicalId).find('$') == std::string::npos ||
                 (gateway && !host_.GetData(node, Translate("External IP")).empty() &&
                  !host_.GetData(node, Translate("MAC Address")).empty());
  }
  return DisplayStateLetter(stored, physical, gateway, identified);
}

void TPlantEditor::RefreshStateImages(bool showState) {
  // Remembered so that later loads and saves, which pass showState_ back in, keep the user's
  // choice.
  showState_ = showState;
  TTreeNodes& tree = Tree();
  tree.BeginUpdate();
  for (TTreeNode* node : tree) {
    node->SetOverlayIndex(showState ? host_.Registry().GetStateImageIndex(DisplayState(node)) : -1);
  }
  tree.EndUpdate();
}

void TPlantEditor::ClearTree() {
  TTreeNodes* tree = Shell().PlantTree();
  if (!tree) return;
  // Nothing pending may point into the nodes that go.
  Drag() = TDragAndDropState{};
  customizedNode_ = nullptr;
  // Forgetting the last click makes FollowSelection click whatever node is selected next, since
  // its data sheet has not been shown yet.
  clickedId_ = 0;
  // The records must be freed before Clear, which removes the nodes through which they are
  // reached. The loop hands over top-level nodes only.
  for (TTreeNode* node = tree->GetFirstNode(); node; node = node->GetNextSibling()) FreeNodeData(node);
  tree->Clear();
}

// ---- Clicks and the data-sheet edit -------------------------------------------------------

void TPlantEditor::MouseDown(TTreeNode* node, TMouseButton button, TShiftState shift, int x, int y) {
  ui_.UpdateUserInterface(0);
  if (node) Shell().SetStatusText(host_.GetNodePath(node));
  if (node && !node->Selected()) {
    Tree().Select(node);
    // The nested call finds the node selected and so goes no deeper. It posts a left click at the
    // node's centre, after which this call goes on with the real button and position.
    ClickNode(node);
  }
  TDragAndDropState& drag = Drag();
  if (drag.Kind == ddkReorder) {
    drag.Target = node;
    // A reorder works only among siblings, so the target must have the source's parent. Any other
    // press, including one on empty space, just drops the pending reorder and restores the cursor.
    if (node && drag.Source && node->Parent() == drag.Source->Parent() && !Refused()) {
      // Moving the node and recomputing the plant form one change: if the recomputation fails, the
      // new order is not stored either.
      StoreChange([this] {
        ReorderNode();
        RecomputePlant();
      });
    } else {
      ui_.SetReorderCursor(false);
    }
    drag.Kind = ddkNone;
    return;
  }
  if (drag.Kind == ddkNone && node) {
    // Only a left press marks the node as the one whose data sheet is shown. After a right press
    // FollowSelection may still click it.
    if (button == mbLeft) clickedId_ = node->Id();
    // The record and the shift state it points to live in this call's frame, so a plug-in may use
    // them only while it handles the event.
    TNodeClickRecord record{node, button, &shift, x, y};
    host_.PostEventExtended(nullptr, evNodeClick, &record, node, 0);
  }
}

void TPlantEditor::FollowSelection() {
  if (Shell().Customizing()) return;
  TTreeNode* node = Tree().Selected();
  if (node) {
    // Ids are compared rather than pointers, because the node clicked last may have been freed
    // since then.
    if (node->Id() != clickedId_) ClickNode(node);
    return;
  }
  // With the id cleared, selecting the same node again later counts as new and fills the emptied
  // sheet.
  clickedId_ = 0;
  TDeviceData& sheet = Shell().DataSheet();
  sheet.ClearVariables();
  sheet.SetNode(nullptr);
  sheet.ShowReadOnly(0);
  Shell().SetStatusText("");
}

void TPlantEditor::ClickNode(TTreeNode* node) {
  if (!node) return;
  int x = 0;
  int y = 0;
  ui_.NodeCentre(node, x, y);
  MouseDown(node, mbLeft, 0, x, y);
}

bool TPlantEditor::Customize() {
  TTreeNode* node = Tree().Selected();
  if (!node || Shell().Customizing() || Drag().Kind != ddkNone || Refused()) return false;
  Shell().SetHourglassCursor(true);
  Shell().SetStatusText(host_.GetNodePath(node));
  customizedNode_ = node;
  // Set before the event is posted, so a plug-in that asks the shell while opening its sheet
  // already finds the edit under way.
  if (auto* plain = dynamic_cast<TPlainShellState*>(&Shell())) plain->IsCustomizing = true;
  host_.PostEventExtended(nullptr, evNodeCustomizeBegin, nullptr, node, 0);
  Shell().SetHourglassCursor(false);
  // Mode 1 makes ControlStates disable the tree, so the selection cannot be moved by the user
  // while the sheet is edited.
  ui_.UpdateUserInterface(1);
  return true;
}

bool TPlantEditor::EndCustomize(bool accept, bool fromOkButton) {
  // A plug-in that asks for the end of the edit while it answers the end
  // itself is not asked again.
  if (!Shell().Customizing() || endingCustomize_) return false;
  TTreeNode* node = customizedNode_;
  TNodeCustomizeEndRecord record{accept ? kCustomizeEndPost : kCustomizeEndAbort};
  // An accepted edit that did not come from the Ok button still reaches the plug-in, but the tree
  // is not saved here.
  const bool save = accept && fromOkButton && !readOnly_;
  bool ended = false;
  // The plug-in's own writes of the edit and the tree's save are one change.
  const auto finish = [&] {
    endingCustomize_ = true;
    // A result of 0 is the plug-in's refusal, not a failure. StoreChange then still returns true,
    // and the test of `ended` further down keeps the edit open.
    ended = host_.PostEventExtended(nullptr, evNodeCustomizeEnd, &record, node, 0) != 0;
    // Skipped when the plug-in throws, which is why the branch for a failed StoreChange resets the
    // flag too. Left set, it would make every later attempt to end an edit return false.
    endingCustomize_ = false;
    if (ended && save) SavePlantTree(Shell().PlantCode(), module_.TblDispositivi, Tree());
  };
  auto* plain = dynamic_cast<TPlainShellState*>(&Shell());
  if (!save) {
    finish();
  } else if (!StoreChange(finish)) {
    // Nothing was stored and the tree was loaded again: the edit is over.
    endingCustomize_ = false;
    if (plain) plain->IsCustomizing = false;
    customizedNode_ = nullptr;
    ui_.UpdateUserInterface(0);
    // True although nothing was stored, because the edit is closed. `node` was freed by the
    // reload, so this branch returns before the code below could use it.
    return true;
  }
  if (!ended) return false;
  if (node) {
    Shell().SetStatusText(host_.GetNodePath(node));
    // Posted while the editing flag is still set; the flag is cleared only afterwards.
    host_.PostEventExtended(nullptr, evDisplayCustomizable, nullptr, node, 0);
  }
  if (plain) plain->IsCustomizing = false;
  if (save) RefreshStateImages(showState_);
  Shell().SetPlantModified(false);
  customizedNode_ = nullptr;
  ui_.UpdateUserInterface(0);
  return true;
}

// ---- Availability --------------------------------------------------------------------

TEditorControls TPlantEditor::ControlStates(std::uint8_t mode) {
  const bool editing = Shell().Customizing();
  const bool hasNodes = Tree().Count() > 0;
  TEditorControls controls;
  // Depends on the mode passed in, unlike the controls that follow the shell's own editing flag.
  controls.TreeEnabled = mode != 1;
  controls.TypeListEnabled = !editing;
  controls.VideoAndSyncEnabled = !editing && hasNodes;
  controls.RecoverEnabled = !editing;
  controls.EditEnabled = !editing && Tree().Selected() != nullptr;
  controls.SaveAndCancelEnabled = editing;
  controls.NotesEnabled = !editing;
  controls.AutomaticDrag = Shell().LoginMode() != 2;
  controls.RecomputeVisible = Shell().LoginMode() == 3;
  return controls;
}

TEditorMenu TPlantEditor::MenuAvailability() {
  TEditorMenu menu;
  TTreeNode* node = Tree().Selected();
  const bool selected = node != nullptr;
  const bool free = Drag().Kind == ddkNone;
  // A plant shown read-only (it did not load whole) takes no change.
  const bool design = Shell().LoginMode() == 1 && !readOnly_;
  const bool hasNodes = Tree().Count() > 0;
  const std::string cls = ClassOf(node);
  const bool gateway = selected && cls == kGatewayProgramId;
  const TTreeNodeDeviceData* record = RecordOf(node);
  // The order of the tests matters: the plug-in is asked last, so it is never called without a
  // selected node.
  menu.Reorder = design && selected && free && host_.GetData(node, kMetaIsSequenced) == kMetaTrue;
  // Outside the design login, removal is offered only in login mode 2 and only on the physical
  // device list, plant code 0.
  menu.Remove =
      selected && free && !readOnly_ && (design || (Shell().LoginMode() == 2 && Shell().PlantCode() == 0));
  menu.Customize = selected && free;
  menu.Print = hasNodes && free;
  menu.CutCopy = design && selected && free;
  // The one entry that needs something pending. `free` is false here, so Paste and CutCopy are
  // never available together.
  menu.Paste = design && selected && (Drag().Kind == ddkMove || Drag().Kind == ddkCopy);
  menu.Explode = selected && node->HasChildren() && free;
  menu.Expose = hasNodes && free;
  // Offered in the debug mode only (ControlStates), and usable there.
  menu.Recompute = (design || (Shell().LoginMode() == 3 && !readOnly_)) && hasNodes && free;
  // A device needs an identifier without "$" to be read, while a gateway is offered the entry
  // whatever its identifier holds.
  menu.ProgramRead = selected && ((record && record->PhysicalId.find('$') == std::string::npos) || gateway);
  menu.SendFileVisible = gateway;
  menu.RestrictVisible = gateway;
  // Follows the shell's restricted node and not the selection, so a restriction can be lifted with
  // any node selected or none.
  menu.RestoreVisible = Shell().RestrictedNode() != nullptr;
  menu.SetIdFromServicePin = selected && (host_.GetData(node, kMetaIsPhysical) == kMetaTrue || gateway);
  // Only a physical device of the Zq bus can take another type in its place.
  menu.ReplaceType = Shell().LoginMode() != 2 && !readOnly_ && selected && free &&
                     host_.GetData(node, kMetaIsPhysical) == kMetaTrue &&
                     host_.GetData(node, kMetaNetworkType) == kNetworkTypeZq;
  return menu;
}
