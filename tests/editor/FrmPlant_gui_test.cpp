// The plant editor window under a display, on the real host with the
// editor's test plug-in: a type dragged onto a node that accepts it is
// inserted and onto one that refuses it is not, a data-sheet value is edited
// and stored, a subtree is cut and pasted, and after closing and reopening
// every change is there. With the environment variable CORVIDA_SCREENSHOTS
// naming a folder, the test also saves a picture of the window there as
// plant-editor.png.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/shell/DataSheetView.h"
#include "corvida/shell/DlgWait.h"
#include "corvida/shell/FrmMain.h"
#include "corvida/shell/FrmPlant.h"
#include "corvida/shell/PlantTreeView.h"
#include "corvida/sync/ui/DlgConfirmSync.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "platform/wx/WxMessageBox.h"
#include "platform/wx/WxText.h"
#include "tests/editor/EditorTestTypes.h"
#include "tests/support/WxTestApp.h"
#include "tests/support/host/HostHarness.h"

namespace {

std::string Shape(TTreeNode* first) {
  std::string text;
  for (TTreeNode* node = first; node; node = node->GetNextSibling()) {
    if (!text.empty()) text += ",";
    text += node->Text();
    if (node->HasChildren()) text += "(" + Shape(node->GetFirstChild()) + ")";
  }
  return text;
}

TTreeNode* FindByText(TTreeNodes& tree, const std::string& text) {
  for (TTreeNode* node : tree) {
    if (node->Text() == text) return node;
  }
  return nullptr;
}

class FrmPlantTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    started_ = wx_test::Start("FrmPlant_gui_test");
    if (started_) wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { wx_test::Stop(started_); }

  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    THostHarnessOptions options;
    options.Types = {EditorType("EdSite", 1000), EditorType("EdUnit", 1100), EditorType("EdPanel", 1110)};
    // A description as long as the longest delivered ones.
    options.Types[1].Description = "EdUnit receiver interface of the block entrance";
    harness_ = std::make_unique<THostHarness>(options);
    ASSERT_TRUE(harness_->Ready());
    // The plant as stored before the editor opens.
    THostHarness& h = *harness_;
    TTreeNode* site = h.Drop("EdSite", nullptr, "Site");
    h.Drop("EdPanel", site, "Panel");
    TTreeNode* unit = h.Drop("EdUnit", site, "Unit A");
    h.Drop("EdUnit", unit, "Unit A1");
    h.Drop("EdSite", nullptr, "Site 2");
    TDatMdlPlant module([] { return 1; });
    module.TblDispositivi.Open();
    SavePlantTree(1, module.TblDispositivi, h.Tree());
  }

  void TearDown() override {
    Close();
    harness_.reset();
  }

  void Open() {
    form_ = new TFrmPlant(nullptr, harness_->Host());
    form_->FormShow();
    form_->SetSize(1000, 560);
    form_->Show();
    Pump();
  }
  void Close() {
    if (!form_) return;
    EXPECT_TRUE(form_->Close());
    Pump();
    form_ = nullptr;
  }
  static void Pump() {
    for (int i = 0; i < 5; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxYield();
    }
  }
  TTreeNodes& Tree() { return harness_->Tree(); }
  TTreeNode* Node(const std::string& text) {
    TTreeNode* node = FindByText(Tree(), text);
    EXPECT_NE(node, nullptr) << text;
    return node;
  }
  wxPoint Centre(TTreeNode* node) {
    wxRect rect;
    EXPECT_TRUE(form_->GetTreeView()->NodeRect(node, rect)) << node->Text();
    return rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2);
  }
  int TypeItem(const std::string& caption) {
    wxListCtrl* list = form_->LstVewTipiDispositivo;
    for (int i = 0; i < list->GetItemCount(); ++i) {
      if (list->GetItemText(i).Trim(false) == caption) return i;
    }
    ADD_FAILURE() << caption;
    return -1;
  }
  void Select(TTreeNode* node) {
    Tree().Select(node);
    form_->ClickNode(node);
  }
  // Adds "Real panel", a panel with a real identifier, under "Site", stores
  // the plant and opens the window, with no pause before each programming.
  void OpenWithARealPanel() {
    WriteIniString("PreProgramDelay", "0");
    const std::string id = "0000000000C3";
    harness_->Drop("EdPanel", Node("Site"), "Real panel", &id);
    TDatMdlPlant module([] { return 1; });
    module.TblDispositivi.Open();
    SavePlantTree(1, module.TblDispositivi, Tree());
    Open();
  }

  static bool started_;
  std::unique_ptr<THostHarness> harness_;
  TFrmPlant* form_ = nullptr;
};

bool FrmPlantTest::started_ = false;

// For the picture only: the program's own icons in place of the harness's
// plain ones (the state icons by their names, the test types by stand-ins).
void UseProgramIcons(const std::string& iconFolder) {
  namespace fs = std::filesystem;
  const fs::path icons = fs::path(CORVIDA_SOURCE_DIR) / "share" / "icons";
  for (const auto& entry : fs::directory_iterator(iconFolder)) {
    const fs::path own = icons / entry.path().filename();
    if (fs::exists(own)) fs::copy_file(own, entry.path(), fs::copy_options::overwrite_existing);
  }
  const std::pair<const char*, const char*> standIns[] = {
      {"EdSite.svg", "PLANT.svg"}, {"EdUnit.svg", "MAIN.svg"}, {"EdPanel.svg", "PLATEVyr.svg"}};
  for (const auto& [type, own] : standIns) {
    fs::copy_file(icons / own, fs::path(iconFolder) / type, fs::copy_options::overwrite_existing);
  }
}

TEST_F(FrmPlantTest, EditsThePlantAndFindsEveryChangeAfterReopening) {
  const char* shots = std::getenv("CORVIDA_SCREENSHOTS");
  if (shots) UseProgramIcons(harness_->IconFolder());
  Open();
  EXPECT_EQ(_FrmPlant, form_);
  EXPECT_EQ(Shape(Tree().GetFirstNode()), "Site(Panel,Unit A(Unit A1)),Site 2");
  EXPECT_EQ(form_->LstVewTipiDispositivo->GetItemCount(), 3);

  // A panel dragged onto the site is inserted and selected; onto a unit it is refused.
  ASSERT_TRUE(form_->LstVewTipiDispositivoStartDrag(TypeItem("EdPanel device")));
  EXPECT_FALSE(form_->TreVewLayoutImpiantoDragOver(Centre(Node("Unit A"))));
  form_->TreVewLayoutImpiantoDragDrop(Centre(Node("Unit A")));
  EXPECT_FALSE(Node("Unit A")->GetLastChild()->Text() == "EdPanel device");
  ASSERT_TRUE(form_->LstVewTipiDispositivoStartDrag(TypeItem("EdPanel device")));
  EXPECT_TRUE(form_->TreVewLayoutImpiantoDragOver(Centre(Node("Site"))));
  form_->TreVewLayoutImpiantoDragDrop(Centre(Node("Site")));
  EXPECT_EQ(Shape(Tree().GetFirstNode()), "Site(Panel,Unit A(Unit A1),EdPanel device),Site 2");
  ASSERT_NE(Tree().Selected(), nullptr);
  EXPECT_EQ(Tree().Selected()->Text(), "EdPanel device");
  EXPECT_EQ(harness_->Shell().DragAndDropState().Kind, ddkNone);

  // A value edited in the data sheet is written on Ok.
  Select(Node("Panel"));
  ASSERT_TRUE(form_->SpdBtnEdit->IsEnabled());
  form_->SpdBtnEditClick();
  ASSERT_TRUE(form_->SpdBtnSave->IsEnabled());
  EXPECT_FALSE(form_->TreVewLayoutBkg->IsEnabled());
  ASSERT_NE(form_->DataSheet(), nullptr);
  form_->DataSheet()->SetValue("Test value", "42");
  form_->SpdBtnSaveClick();
  EXPECT_FALSE(form_->SpdBtnSave->IsEnabled());
  EXPECT_TRUE(form_->TreVewLayoutBkg->IsEnabled());

  // A subtree cut and pasted under the other site.
  Select(Node("Unit A"));
  ASSERT_TRUE(form_->RunMenuCommand("&Cut"));
  EXPECT_FALSE(form_->RunMenuCommand("&Cut"));
  Select(Node("Site 2"));
  ASSERT_TRUE(form_->RunMenuCommand("&Paste"));
  const std::string expected = "Site(Panel,EdPanel device),Site 2(Unit A(Unit A1))";
  EXPECT_EQ(Shape(Tree().GetFirstNode()), expected);
  EXPECT_FALSE(harness_->Shell().PlantModified());

  Close();
  EXPECT_EQ(_FrmPlant, nullptr);
  Open();
  EXPECT_EQ(Shape(Tree().GetFirstNode()), expected);
  EXPECT_EQ(harness_->Host().GetData(Node("Panel"), "Test value"), "42");

  if (shots) {
    Tree().GetFirstNode()->Expand(true);
    Tree().GetFirstNode()->GetNextSibling()->Expand(true);
    Select(Node("Panel"));
    form_->Raise();
    form_->Refresh();
    form_->Update();
    Pump();
    const wxRect rect = form_->GetScreenRect();
    wxBitmap bitmap(rect.GetWidth(), rect.GetHeight());
    wxScreenDC screen;
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, rect.GetWidth(), rect.GetHeight(), &screen, rect.GetX(), rect.GetY());
    memory.SelectObject(wxNullBitmap);
    EXPECT_TRUE(
        bitmap.SaveFile((std::filesystem::path(shots) / "plant-editor.png").string(), wxBITMAP_TYPE_PNG));
  }
}

// Types `text` into the grid's own cell editor of `name`'s row of the editor's data sheet.
void TypeInSheet(TFrmPlant& form, const std::string& name, const std::string& text) {
  TDataSheetView* view = form.DataSheetView();
  int row = -1;
  for (int r = 0; r < view->GetNumberRows(); ++r)
    if (FromWx(view->GetCellValue(r, 1)) == name) row = r;
  ASSERT_GE(row, 0) << name;
  ASSERT_TRUE(view->OpenRowEditor(row));
  wxGridCellEditor* editor = view->GetCellEditor(row, 2);
  auto* control = dynamic_cast<wxTextCtrl*>(editor->GetControl());
  editor->DecRef();
  ASSERT_NE(control, nullptr);
  control->SetValue(ToWx(text));
}

TEST_F(FrmPlantTest, SitesEndsAnEditInProgressStoringAGoodValueAndAskingForABadOne) {
  TMainState state;
  auto* main = new TFrmMain(state, harness_->DataModule(), TStartUpHooks{});
  auto openEditor = [&] {
    main->SpdBtnPlantClick();
    Pump();
    ASSERT_NE(_FrmPlant, nullptr);
    form_ = _FrmPlant;
    Select(Node("Panel"));
    form_->SpdBtnEditClick();
    ASSERT_TRUE(harness_->Shell().Customizing());
    harness_->Prompter().ClearRecord();
  };
  auto boxTexts = [&] {
    std::vector<std::string> texts;
    for (const auto& box : harness_->Prompter().Boxes()) texts.push_back(box.text);
    return texts;
  };
  const std::vector<std::string> refused{"Value out of range. Expected '0' to '100'",
                                         "The changed values of the device cannot be stored. Discard them?"};
  ScriptedPrompter& prompter = harness_->Prompter();

  // A good value typed and not confirmed is stored with the plant.
  openEditor();
  TypeInSheet(*form_, "Test value", "42");
  main->SpdBtnSettingClick();
  Pump();
  EXPECT_EQ(_FrmPlant, nullptr);
  form_ = nullptr;
  EXPECT_TRUE(boxTexts().empty());

  // A bad one is named, and the user is asked: keeping the edit keeps the editor.
  openEditor();
  EXPECT_EQ(harness_->Host().GetData(Node("Panel"), "Test value"), "42");
  TypeInSheet(*form_, "Test value", "500");
  prompter.QueueAnswer(mrOk);
  prompter.QueueAnswer(mrNo);
  main->SpdBtnSettingClick();
  Pump();
  EXPECT_EQ(boxTexts(), refused);
  EXPECT_EQ(prompter.LastBox().buttons, MsgButtons::YesNo);
  EXPECT_EQ(_FrmPlant, form_);
  EXPECT_EQ(main->CurrentChildForm(), form_);
  EXPECT_TRUE(harness_->Shell().Customizing());

  // Discarding lets the editor go; the stored value stays.
  TypeInSheet(*form_, "Test value", "500");
  prompter.ClearRecord();
  prompter.QueueAnswer(mrOk);
  prompter.QueueAnswer(mrYes);
  main->SpdBtnSettingClick();
  Pump();
  EXPECT_EQ(_FrmPlant, nullptr);
  form_ = nullptr;
  auto texts = boxTexts();
  texts.resize(std::min<std::size_t>(texts.size(), 2));
  EXPECT_EQ(texts, refused);
  main->SpdBtnPlantClick();
  Pump();
  ASSERT_NE(_FrmPlant, nullptr);
  EXPECT_EQ(harness_->Host().GetData(Node("Panel"), "Test value"), "42");
  EXPECT_EQ(prompter.PendingAnswers(), 0u);
  main->CloseChild();
  form_ = nullptr;
  main->Destroy();
  Pump();
}

TEST_F(FrmPlantTest, TheDataSheetAndStatusFollowAKeyboardMoveThroughTheTree) {
  Open();
  Select(Node("Panel"));
  ASSERT_NE(form_->DataSheet()->FindVariable("Test value"), nullptr);
  TPlantTreeView* tree = form_->GetTreeView();
  wxKeyEvent down(wxEVT_CHAR);
  down.m_keyCode = WXK_DOWN;
  down.SetEventObject(tree);
  tree->GetEventHandler()->ProcessEvent(down);
  Pump();
  ASSERT_EQ(Tree().Selected(), Node("Unit A"));
  EXPECT_EQ(form_->DataSheet()->FindVariable("Test value"), nullptr);
  EXPECT_EQ(harness_->Shell().GetStatusText(), harness_->Host().GetNodePath(Node("Unit A")));
}

// The Delete key that cannot remove in maintenance, and a type released on
// a node that refuses it, each say why in a box and change nothing.
TEST_F(FrmPlantTest, ADeleteThatCannotRemoveAndARefusedDropSayWhy) {
  Open();
  const std::string shape = Shape(Tree().GetFirstNode());
  harness_->Shell().Login = 2;
  Select(Node("Panel"));
  TPlantTreeView* tree = form_->GetTreeView();
  wxKeyEvent del(wxEVT_KEY_DOWN);
  del.m_keyCode = WXK_DELETE;
  del.SetEventObject(tree);
  harness_->Prompter().ClearRecord();
  tree->GetEventHandler()->ProcessEvent(del);
  Pump();
  ASSERT_EQ(harness_->Prompter().Boxes().size(), 1u);
  EXPECT_EQ(harness_->Prompter().LastBox().text,
            "In maintenance no device is removed: log in for design to remove it.");
  EXPECT_EQ(Shape(Tree().GetFirstNode()), shape);

  harness_->Shell().Login = 1;
  harness_->Prompter().ClearRecord();
  ASSERT_TRUE(form_->LstVewTipiDispositivoStartDrag(TypeItem("EdPanel device")));
  form_->TreVewLayoutImpiantoDragDrop(Centre(Node("Unit A")));
  Pump();
  ASSERT_EQ(harness_->Prompter().Boxes().size(), 1u);
  EXPECT_EQ(
      harness_->Prompter().LastBox().text,
      "\"EdPanel device\" cannot go under \"Unit A\".\nIt can go:\n- under \"Site\"\n- under \"Site 2\"");
  EXPECT_EQ(Shape(Tree().GetFirstNode()), shape);
}

TEST_F(FrmPlantTest, ClosingWithUnsavedChangesIsRefusedWithAMessageInDesignMode) {
  Open();
  harness_->Shell().SetPlantModified(true);
  EXPECT_FALSE(form_->Close());
  EXPECT_EQ(harness_->Prompter().LastBox().text, "Save plant changes before exit.");
  harness_->Shell().SetPlantModified(false);
}

TEST_F(FrmPlantTest, TheMainWindowsStructureCommandOpensTheEditorOnce) {
  TMainState state;
  auto* main = new TFrmMain(state, harness_->DataModule(), TStartUpHooks{});
  main->SpdBtnPlantClick();
  Pump();
  ASSERT_NE(_FrmPlant, nullptr);
  EXPECT_EQ(main->CurrentChildForm(), _FrmPlant);
  EXPECT_EQ(Shape(Tree().GetFirstNode()), "Site(Panel,Unit A(Unit A1)),Site 2");
  TFrmPlant* first = _FrmPlant;
  main->SpdBtnPlantClick();
  EXPECT_EQ(_FrmPlant, first);
  main->CloseChild();
  EXPECT_EQ(_FrmPlant, nullptr);
  main->Destroy();
  Pump();
}

TEST_F(FrmPlantTest, TheTreeControlFollowsItsModelMakingItemsOnlyWhenShown) {
  TTreeNodes model;
  TTreeNode* root = model.AddChild(nullptr, "R");
  TTreeNode* a = model.AddChild(root, "A");
  TTreeNode* b = model.AddChild(root, "B");
  TTreeNode* a1 = model.AddChild(a, "A1");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "view");
  auto* view = new TPlantTreeView(frame);
  view->Attach(&model);
  EXPECT_EQ(view->ItemCount(), 1u);

  model.Select(a1);
  EXPECT_EQ(view->NodeOf(view->GetSelection()), a1);
  EXPECT_EQ(view->ItemCount(), 4u);
  auto parentOf = [&](TTreeNode* node) { return view->NodeOf(view->GetItemParent(view->ItemOf(node))); };
  auto childrenOf = [&](TTreeNode* node) {
    std::string names;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = view->GetFirstChild(view->ItemOf(node), cookie); item.IsOk();
         item = view->GetNextChild(view->ItemOf(node), cookie)) {
      names += view->GetItemText(item).ToStdString() + ";";
    }
    return names;
  };

  model.MoveTo(a1, b, TNodeAttachMode::AddChild);
  EXPECT_EQ(parentOf(a1), b);
  model.MoveTo(b, a, TNodeAttachMode::Insert);
  EXPECT_EQ(childrenOf(root), "B;A;");
  a->SetText("A renamed");
  EXPECT_EQ(childrenOf(root), "B;A renamed;");
  model.AddChild(root, "C");
  EXPECT_EQ(childrenOf(root), "B;A renamed;C;");
  model.Delete(b);
  EXPECT_EQ(childrenOf(root), "A renamed;C;");
  EXPECT_EQ(view->ItemCount(), 3u);
  model.Clear();
  EXPECT_EQ(view->ItemCount(), 0u);
  view->Attach(nullptr);
  frame->Destroy();
}

// A bus connection that is always there.
class TConnectedLink : public TDeviceCommandsLink {
 public:
  bool IsConnected() override { return true; }
  bool Connect(const std::string&) override { return true; }
  bool Disconnect() override { return true; }
  bool KeepsConnection() override { return false; }
  void StartTimeout(int) override {}
  bool TimedOut() override { return true; }
  void ResetNode(const std::string&) override {}
  void ResetPlant() override { ++PlantResets; }
  int PlantResets = 0;
};

// Closes the programming confirmation with OK once it is shown modally.
void AnswerConfirmationOk(int attempts = 200) {
  wxTheApp->CallAfter([attempts] {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<TDlgConfirmSync*>(window);
      if (dialog && dialog->IsModal()) {
        dialog->EndModal(wxID_OK);
        return;
      }
    }
    if (attempts > 0) AnswerConfirmationOk(attempts - 1);
  });
}

TEST_F(FrmPlantTest, TheBusCommandsReachThePlugInsThroughTheWindow) {
  THostHarness& h = *harness_;
  OpenWithARealPanel();
  TConnectedLink link;
  form_->UseBusLink(link);
  auto log = [&] { return h.Host().GetData(Node("Real panel"), "Bus log"); };

  // A device with only a virtual identifier can be neither programmed nor read.
  Select(Node("Panel"));
  EXPECT_FALSE(form_->RunMenuCommand("Program device"));
  EXPECT_FALSE(form_->RunMenuCommand("Read device"));
  Select(Node("Real panel"));
  EXPECT_TRUE(form_->RunMenuCommand("Program device"));
  EXPECT_TRUE(form_->RunMenuCommand("Read device"));
  EXPECT_EQ(log(), "P-R");

  ASSERT_TRUE(form_->SpdBtnSync->IsEnabled());
  AnswerConfirmationOk();
  form_->SpdBtnSyncClick();
  Pump();
  EXPECT_EQ(log(), "P-RP0");
  EXPECT_EQ(h.Prompter().Boxes().back().text, "Download completed");
  EXPECT_EQ(link.PlantResets, 2);
  EXPECT_EQ(DlgWait, nullptr);
  EXPECT_FALSE(DeviceCommandState().ProgrammingActive);
}

// The type list shows its longest description whole, keeps its height when
// an edit opens the data sheet, and the border between the two can be moved.
TEST_F(FrmPlantTest, TheTypeListKeepsItsHeightAtAnEditAndItsBorderMoves) {
  Open();
  wxListCtrl* list = form_->LstVewTipiDispositivo;
  for (int i = 0; i < list->GetItemCount(); ++i)
    EXPECT_GT(list->GetColumnWidth(0), list->GetTextExtent(list->GetItemText(i)).GetWidth()) << i;
  const int before = list->GetSize().GetHeight();
  EXPECT_GT(before, 150);
  Select(Node("Unit A"));
  form_->SpdBtnEditClick();
  Pump();
  form_->Layout();
  EXPECT_TRUE(harness_->Shell().Customizing());
  EXPECT_EQ(list->GetSize().GetHeight(), before);
  form_->SpdBtnCancelClick();

  auto* border = wxDynamicCast(list->GetParent(), wxSplitterWindow);
  ASSERT_NE(border, nullptr);
  border->SetSashPosition(120);
  Pump();
  EXPECT_EQ(list->GetSize().GetHeight(), 120);
}

// The hints of the type list and the data sheet step aside while a box is
// up (the toolkit would keep one shown over the sheet after the box closed)
// and while a row of the sheet is edited (it would stand over the editor),
// and come back afterwards.
TEST_F(FrmPlantTest, HintsStepAsideWhileABoxIsUpAndWhileARowIsEdited) {
  Open();
  wxListCtrl* list = form_->LstVewTipiDispositivo;
  TDataSheetView* sheet = form_->DataSheetView();
  auto hint = [](wxWindow* window) { return window->GetToolTip() ? FromWx(window->GetToolTipText()) : ""; };
  ASSERT_EQ(hint(list), "Usable devices");
  ASSERT_EQ(hint(sheet), "Display selected device configuration");

  std::vector<std::string> duringBox;
  wxDialog box(form_, wxID_ANY, "Programming failed");
  box.CallAfter([&] {
    duringBox = {hint(list), hint(sheet), hint(form_->SpdBtnEdit)};
    box.EndModal(wxID_OK);
  });
  box.ShowModal();
  EXPECT_EQ(duringBox, (std::vector<std::string>(3, "")));
  EXPECT_EQ(hint(list), "Usable devices");
  EXPECT_EQ(hint(sheet), "Display selected device configuration");
  EXPECT_EQ(hint(form_->SpdBtnEdit), "Customize device");

  Select(Node("Panel"));
  form_->SpdBtnEditClick();
  int row = -1;
  for (int r = 0; r < sheet->GetNumberRows(); ++r)
    if (FromWx(sheet->GetCellValue(r, 1)) == "Test value") row = r;
  ASSERT_GE(row, 0);
  ASSERT_TRUE(sheet->OpenRowEditor(row));
  EXPECT_EQ(hint(sheet), "");
  form_->SpdBtnCancelClick();
  Pump();
  EXPECT_EQ(sheet->EditRow(), -1);
  EXPECT_EQ(hint(sheet), "Display selected device configuration");
}

// No bus: the plant's local line opens but is gone at once, no gateway
// connects, and no device answers.
class TNoBusLink : public TConnectedLink {
 public:
  bool IsConnected() override { return false; }
  bool Connect(const std::string&) override { return false; }
  bool ConnectLocalLine() override { return true; }
};

// Answers every modal dialog at once with OK, without showing it, and notes
// each message box with the window that owns it and whether the wait
// window was up then.
class TBoxOwners : public wxModalDialogHook {
 public:
  struct Box {
    std::string Text;
    wxWindow* Owner;
    wxWindow* Wait;
  };
  TBoxOwners() { Register(); }
  ~TBoxOwners() override { Unregister(); }
  std::vector<Box> Boxes;

 protected:
  int Enter(wxDialog* dialog) override {
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
      wxWindow* wait = DlgWait && DlgWait->IsShown() ? DlgWait : nullptr;
      Boxes.push_back({FromWx(box->GetMessage()), box->GetParent(), wait});
    }
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

// Programming a plant of the gateway kind while nothing answers: the wait
// window comes up, and every box of the run, down to "Some devices couldn't
// be programmed", is owned by it and so stands above it, never under it.
TEST_F(FrmPlantTest, ProgrammingWithoutABusShowsEveryBoxAboveTheWaitWindow) {
  harness_->Shell().Kind = "Vusk";
  OpenWithARealPanel();
  TNoBusLink link;
  form_->UseBusLink(link);
  WxPrompter boxesOnScreen;
  MessagePrompter* scripted = SetPrompter(&boxesOnScreen);
  TBoxOwners boxes;
  form_->SpdBtnSyncClick();
  SetPrompter(scripted);
  Pump();

  ASSERT_FALSE(boxes.Boxes.empty());
  bool summary = false;
  for (const TBoxOwners::Box& box : boxes.Boxes) {
    ASSERT_NE(box.Wait, nullptr) << box.Text;
    EXPECT_EQ(box.Owner, box.Wait) << box.Text;
    EXPECT_FALSE(box.Wait->HasFlag(wxSTAY_ON_TOP)) << box.Text;
    summary = summary || box.Text.rfind("Some devices couldn't be programmed", 0) == 0;
  }
  EXPECT_TRUE(summary);
  EXPECT_EQ(DlgWait, nullptr);
}

}  // namespace
