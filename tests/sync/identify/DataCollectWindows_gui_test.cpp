// The Data collect, manual entry and node information windows under a
// display, over the simulated adapter: the collects from the buttons (the
// scan's and the service pin's wait windows included), the masked manual
// entry, the printout's lines, the devices dragged from the list onto the
// plant editor's tree and assigned one by one with "Set Id on unassigned",
// and the bus devices listed with their call addresses. The node information
// and Data collect windows are captured as node-information.png and
// data-collect.png into CORVIDA_SCREENSHOT_DIR (a scratch folder when none is
// named). The main window's "Data collect" button stays off while its window
// is open.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/tooltip.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/shell/CommandHold.h"
#include "corvida/shell/FrmMain.h"
#include "corvida/shell/FrmPlant.h"
#include "corvida/shell/PlantTreeView.h"
#include "corvida/sync/ui/DlgAssegnaId.h"
#include "corvida/sync/ui/DlgDisplayNodeInfo.h"
#include "corvida/sync/ui/DlgLoadId.h"
#include "corvida/sync/ui/DlgLoadIdAddId.h"
#include "corvida/sync/ui/DlgWaitServicePin.h"
#include "corvida/sync/ui/MaskedIdEdit.h"
#include "platform/wx/WxText.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/WxTestApp.h"
#include "tests/sync/identify/CollectFixture.h"

namespace {

using namespace collect_test;

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxMilliSleep(10);
  }
}

void Click(wxButton* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

void FocusRow(wxListCtrl* list, long row) {
  const long state = wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED;
  list->SetItemState(row, state, state);
}

std::vector<std::string> Column(wxListCtrl* list, int column) {
  std::vector<std::string> texts;
  for (long row = 0; row < list->GetItemCount(); ++row)
    texts.push_back(FromWx(list->GetItemText(row, column)));
  return texts;
}

// Captures the screen rectangle `r` into `path`.
bool CaptureRect(const wxRect& r, const std::string& path) {
  const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                              std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                              std::to_string(r.y) + " +repage " + path;
  return std::system(command.c_str()) == 0;
}

class DataCollectWindows : public CollectFixture {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("DataCollectWindows_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    CollectFixture::SetUp();
    wxToolTip::Enable(false);
    FrmSincronizzazione = &form;
    // The GUI thread's work runs while a window waits modally, as the
    // program's message loop would run it; `OnTick` answers the windows.
    loop.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      gui.ProcessMessages();
      if (OnTick) OnTick();
    });
    loop.Start(10);
  }
  void TearDown() override {
    loop.Stop();
    if (DlgLoadId) DlgLoadId->Destroy();
    if (plantWindow) {
      plantWindow->Close();
      Pump(5);
    }
    FrmSincronizzazione = nullptr;
    CollectFixture::TearDown();
  }

  TDlgLoadId* OpenCollectWindow() {
    auto* dialog = new TDlgLoadId(nullptr, harness.Host(), form);
    dialog->SetSize(wxSize(760, 380));
    dialog->Show();
    Pump(10);
    return dialog;
  }

  static inline bool started_ = false;
  wxTimer loop;
  std::function<void()> OnTick;
  TFrmPlant* plantWindow = nullptr;
};

TEST_F(DataCollectWindows, CollectsFromTheBusByServicePinAndByHandAndPrintsTheList) {
  TDlgLoadId* dialog = OpenCollectWindow();
  EXPECT_EQ(FromWx(dialog->GetTitle()), "Collect device data");
  EXPECT_EQ(FromWx(dialog->EdtNumeroId->GetValue()), "       0");
  EXPECT_EQ(dialog->GetEscapeId(), dialog->SpdBtnEsci->GetId());

  Click(dialog->SpdBtnGetByLON);
  EXPECT_EQ(Column(dialog->LstVewIdDispositivi, 2),
            (std::vector<std::string>{"0A1B2C3D4E01", "0A1B2C3D4E02"}));
  EXPECT_EQ(Column(dialog->LstVewIdDispositivi, 1), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Column(dialog->LstVewIdDispositivi, 4), (std::vector<std::string>{"VELMAR01", "VELMAR02"}));
  EXPECT_EQ(FromWx(dialog->EdtNumeroId->GetValue()), "       2");
  EXPECT_EQ(DlgWaitServicePin, nullptr);
  EXPECT_TRUE(dialog->IsEnabled());
  EXPECT_TRUE(dialog->SpdBtnGetByLON->IsEnabled());

  // Service pins: one device announces itself, then the wait is cancelled.
  sim::DoorPanelDevice third{"0A1B2C3D4E03", "VELMAR03"};
  adapter.AddDevice(third);
  bool pressed = false;
  OnTick = [&] {
    if (!DlgWaitServicePin || !DlgWaitServicePin->IsModal() || !adapter.ServicePinArmed()) return;
    if (!pressed) {
      pressed = adapter.PressServicePin(third);
    } else if (dialog->LstVewIdDispositivi->GetItemCount() == 3) {
      Click(DlgWaitServicePin->Btn);  // the wait shown again after the device was taken
    }
  };
  Click(dialog->SpdBtnGetByServicePin);
  EXPECT_EQ(Column(dialog->LstVewIdDispositivi, 2).back(), "0A1B2C3D4E03");
  EXPECT_FALSE(form.PlantConnected());

  // By hand: the type preset is "Brovo", whose identifiers begin "1A". An
  // identifier not typed whole is named as such (not as a duplicate) and the
  // entry comes back with what was typed; hexadecimal letters are taken.
  int entries = 0;
  std::string mask;
  harness.Prompter().ClearRecord();
  harness.Prompter().QueueAnswer(mrOk);
  OnTick = [&] {
    if (!DlgLoadIdAddId || !DlgLoadIdAddId->IsModal()) return;
    switch (entries++) {
      case 0:
        mask = DlgLoadIdAddId->EdtDeviceId->EditMask();
        DlgLoadIdAddId->EdtDeviceIdEnter();
        for (char c : std::string("b0-0")) DlgLoadIdAddId->EdtDeviceId->HandleKey(c);
        DlgLoadIdAddId->EdtDeviceDescription->ChangeValue("Hall");
        DlgLoadIdAddId->EndModal(wxID_OK);
        return;
      case 1:
        EXPECT_EQ(DlgLoadIdAddId->IdText(), "1AB00");
        DlgLoadIdAddId->EdtDeviceId->PlaceCaret(5);
        for (char c : std::string("001")) DlgLoadIdAddId->EdtDeviceId->HandleKey(c);
        DlgLoadIdAddId->EndModal(wxID_OK);
        return;
      default:
        DlgLoadIdAddId->EndModal(wxID_CANCEL);
    }
  };
  Click(dialog->SpdBtnAdd);
  EXPECT_EQ(entries, 3);
  ASSERT_EQ(harness.Prompter().Boxes().size(), 1u) << harness.Prompter().LastBox().text;
  EXPECT_EQ(
      harness.Prompter().LastBox().text,
      "The S/N or Id code takes 8 hexadecimal digits (0 to 9, A to F), typed in its box: \"1AB00\" is not "
      "complete");
  EXPECT_EQ(mask, "\\1\\Aaaaaaa;1;_");
  EXPECT_EQ(dialog->Core().LastDeviceType, "Brovo");
  EXPECT_EQ(Column(dialog->LstVewIdDispositivi, 2).back(), "1AB00001");
  EXPECT_EQ(FromWx(dialog->EdtNumeroId->GetValue()), "       4");
  EXPECT_EQ(DlgLoadIdAddId, nullptr);
  OnTick = nullptr;

  std::string title;
  std::vector<std::string> printed;
  dialog->Print = [&](const std::string& t, std::function<void(std::string&, bool&)> lines) {
    title = t;
    std::string line;
    bool more = true;
    for (lines(line, more); more; lines(line, more)) printed.push_back(line);
  };
  Click(dialog->SpdBtnPrint);
  EXPECT_EQ(title, "Devices list");
  ASSERT_EQ(printed.size(), 4u);
  EXPECT_EQ(printed[3], "     4:  Brovo     1AB00001      Hall");

  const std::string path = wx_test::PictureFolder() + "/data-collect.png";
  Pump(20);
  EXPECT_TRUE(CaptureRect(dialog->GetScreenRect(), path)) << path;

  bool closed = false;
  dialog->OnClosed = [&] { closed = true; };
  Click(dialog->SpdBtnEsci);
  EXPECT_TRUE(closed);
  EXPECT_EQ(DlgLoadId, nullptr);
}

TEST_F(DataCollectWindows, CollectedDevicesAreDraggedOntoTheTreeAndAssignedOneByOne) {
  // A plate with two panels that have no identifier yet, and two collected panels.
  TTreeNode* plant = harness.Drop("PLANT", nullptr, "Plant");
  TTreeNode* entrance = plant ? harness.Drop("MAIN", plant, "Main") : nullptr;
  TTreeNode* plate = entrance ? harness.Drop("PLATEVyr", entrance, "Plate") : nullptr;
  ASSERT_NE(plate, nullptr);
  ASSERT_NE(harness.Drop("Velmar", plate, "Door A"), nullptr);
  ASSERT_NE(harness.Drop("Velmar", plate, "Door B"), nullptr);
  {
    TDatMdlPlant module([] { return 1; });
    module.TblDispositivi.Open();
    SavePlantTree(1, module.TblDispositivi, harness.Tree());
  }
  Row(1, "Velmar", "0A1B2C3D4E11", "#", "VELMAR01");
  Row(2, "Velmar", "0A1B2C3D4E12", "#", "VELMAR02");

  plantWindow = new TFrmPlant(nullptr, harness.Host());
  plantWindow->FormShow();
  plantWindow->SetSize(wxSize(900, 560));
  plantWindow->Show();
  harness.Tree().GetFirstNode()->Expand(true);
  Pump(20);
  // The window loaded the tree again from the rows: its nodes are new.
  std::vector<TTreeNode*> panels;
  plate = nullptr;
  for (TTreeNode* node : harness.Tree()) {
    auto* data = static_cast<TTreeNodeDeviceData*>(node->Data());
    if (data && data->ProgramId == "Velmar") panels.push_back(node);
    if (data && data->ProgramId == "PLATEVyr") plate = node;
  }
  ASSERT_EQ(panels.size(), 2u);
  ASSERT_NE(plate, nullptr);
  auto idOf = [](TTreeNode* node) { return static_cast<TTreeNodeDeviceData*>(node->Data())->PhysicalId; };

  // The first collected panel is dragged onto the first panel of the tree.
  TDlgLoadId* dialog = OpenCollectWindow();
  dialog->SetDropTarget(&PlantTreeDropTarget());
  ASSERT_EQ(dialog->LstVewIdDispositivi->GetItemCount(), 2);
  FocusRow(dialog->LstVewIdDispositivi, 0);
  ASSERT_TRUE(dialog->LstVewIdDispositiviStartDrag());
  TPlantTreeView* tree = plantWindow->GetTreeView();
  wxRect item;
  ASSERT_TRUE(tree->GetBoundingRect(tree->ItemOf(panels[0]), item, true));
  const wxPoint onPanel = dialog->LstVewIdDispositivi->ScreenToClient(
      tree->ClientToScreen(wxPoint(item.x + item.width / 2, item.y + item.height / 2)));
  for (wxEventType type : {wxEVT_MOTION, wxEVT_LEFT_UP}) {
    wxMouseEvent mouse(type);
    mouse.SetPosition(onPanel);
    mouse.SetEventObject(dialog->LstVewIdDispositivi);
    dialog->LstVewIdDispositivi->GetEventHandler()->ProcessEvent(mouse);
  }
  EXPECT_EQ(idOf(panels[0]), "0A1B2C3D4E11");
  EXPECT_EQ(Column(dialog->LstVewIdDispositivi, 2), std::vector<std::string>{"0A1B2C3D4E12"});
  dialog->SpdBtnEsciClick();

  // "Set Id on unassigned" offers the other collected panel to the second panel.
  std::size_t offered = 0;
  bool collectOffered = false;
  OnTick = [&] {
    if (!DlgAssegnaId || !DlgAssegnaId->IsModal()) return;
    offered = DlgAssegnaId->Rows().size();
    collectOffered = DlgAssegnaId->SpdBtnLoadId->IsEnabled();
    FocusRow(DlgAssegnaId->LstVewIdDispositivi, 0);
    DlgAssegnaId->EndModal(wxID_OK);
  };
  harness.Tree().Select(plate);
  EXPECT_TRUE(plantWindow->RunMenuCommand("Set Id on &unassigned"));
  EXPECT_EQ(offered, 1u);
  EXPECT_TRUE(collectOffered);
  EXPECT_EQ(idOf(panels[1]), "0A1B2C3D4E12");
}

TEST_F(DataCollectWindows, NodeInformationListsTheBusDevicesWithTheirCallAddresses) {
  ASSERT_TRUE(form.Connect(""));
  auto* dialog = new TDlgDisplayNodeInfo(nullptr, harness.Host(), form);
  dialog->SetSize(wxSize(640, 300));
  dialog->Show();
  Pump(10);
  EXPECT_EQ(FromWx(dialog->GetTitle()), "LON Nodes");
  Click(dialog->SpdBtnGetByLON);
  EXPECT_EQ(Column(dialog->LstVewIdDispositivi, 1), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(dialog->LstVewIdDispositivi, 4),
            (std::vector<std::string>{"System Address 120", "System Address 300", ""}));
  EXPECT_EQ(FromWx(dialog->EdtNumeroId->GetValue()), "3");
  EXPECT_TRUE(form.PlantConnected());  // it was connected before

  const std::string path = wx_test::PictureFolder() + "/node-information.png";
  Pump(20);
  EXPECT_TRUE(CaptureRect(dialog->GetScreenRect(), path)) << path;
  Click(dialog->SpdBtnEsci);
  EXPECT_FALSE(dialog->IsShown());
  dialog->Destroy();
  Pump(2);
  EXPECT_EQ(DlgDisplayNodeInfo, nullptr);
}

// An automatic collect over two gateways, the second switched off: while the
// second one's connection waits, the window stays held by the program's hold
// (it does not enable itself after the first gateway's scan): Exit takes no
// click and the window manager's close is refused with a word; the collect
// ends in its window with the first gateway's devices, and the window is
// usable again.
TEST_F(DataCollectWindows, TheCollectWindowStaysHeldAndOpenWhileTheNextGatewayConnects) {
  const TCommandHold hold;  // as the main window installs it
  harness.Shell().Kind = "Vusk";
  form.ConnectCore = [&](const std::string& core) {
    if (core == "00:0C:01") return form.ConnectSerial();
    // Switched off: its welcome is awaited until the connection's time-out.
    form.StartTimeout(20000);
    gui.WaitUntil([&] { return form.TimedOut(); }, Millis(21000));
    form.StopTimeout();
    return false;
  };
  TDlgLoadId* dialog = OpenCollectWindow();
  dialog->SetCoreList([] { return std::vector<std::string>{"00:0C:01", "00:0C:02"}; });
  wxWeakRef<TDlgLoadId> alive(dialog);
  bool waited = false;
  bool enabledMeanwhile = true;
  bool closed = true;
  std::vector<std::string> boxes;
  const auto installer = [&] {
    // The first gateway's devices are listed while the second one connects.
    waited = DlgLoadId == dialog && dialog->LstVewIdDispositivi->GetItemCount() == 2;
    enabledMeanwhile = dialog->IsEnabled();
    harness.Prompter().ClearRecord();
    Click(dialog->SpdBtnEsci);
    Pump(3);
    if (alive) closed = dialog->Close();
    Pump(3);
    if (!alive) closed = true;
    for (const auto& box : harness.Prompter().Boxes()) boxes.push_back(box.text);
  };
  form.ConnectCore = [&, first = form.ConnectCore](const std::string& core) {
    if (core != "00:0C:01") Gui().StartTimer(Millis(3000), false, installer);
    return first(core);
  };
  Click(dialog->SpdBtnGetByLON);

  EXPECT_TRUE(waited);
  EXPECT_FALSE(enabledMeanwhile);
  EXPECT_FALSE(closed);
  // Exit, held with its window, takes no click; the close is told why.
  EXPECT_EQ(boxes, std::vector<std::string>{CommandRefusedText()});
  ASSERT_TRUE(alive);
  EXPECT_EQ(DlgLoadId, dialog);
  EXPECT_EQ(Column(dialog->LstVewIdDispositivi, 2),
            (std::vector<std::string>{"0A1B2C3D4E01", "0A1B2C3D4E02"}));
  EXPECT_TRUE(dialog->IsEnabled());
  EXPECT_FALSE(CommandRunner().Running());
  EXPECT_FALSE(form.PlantConnected());
  Click(dialog->SpdBtnEsci);
  EXPECT_EQ(DlgLoadId, nullptr);
}

TEST_F(DataCollectWindows, TheMainWindowsDataCollectButtonWaitsForItsWindowToClose) {
  TMainState state;
  wxWeakRef<TFrmMain> main = new TFrmMain(state, harness.DataModule(), TStartUpHooks{});
  main->wxFrame::Show(true);
  auto* button = dynamic_cast<wxButton*>(wxWindow::FindWindowByLabel("Data &collect", main));
  ASSERT_NE(button, nullptr);
  button->Enable();  // as the first showing enables it, the connection form being there
  Click(button);
  ASSERT_NE(DlgLoadId, nullptr);
  EXPECT_TRUE(DlgLoadId->IsShown());
  EXPECT_FALSE(DlgLoadId->IsModal());
  EXPECT_FALSE(button->IsEnabled());
  // While a collect holds the connection the window stays.
  DlgLoadId->Core().Busy = true;
  EXPECT_FALSE(DlgLoadId->Close());
  ASSERT_NE(DlgLoadId, nullptr);
  DlgLoadId->Core().Busy = false;
  DlgLoadId->SpdBtnEsciClick();
  EXPECT_EQ(DlgLoadId, nullptr);
  EXPECT_TRUE(button->IsEnabled());
  main->Destroy();
  Pump(5);
}

}  // namespace

namespace {

// A Brovo's identifiers begin with its fixed prefix "00". Each entry stores
// the identifier as it was typed or pasted: a prefix typed whole after Home
// is taken as the prefix, and a paste that does not fit is refused under the
// box with its reason, the box keeping what it held.
TEST_F(DataCollectWindows, AManualCollectStoresTheIdentifierAsTypedOrPasted) {
  harness.Execute("UPDATE TipiDispositivo SET TipDspModello = '00' WHERE DspProgramId = 'Brovo'");
  harness.Execute(
      "INSERT INTO TipiDispositivo (DspProgramId, TipDspDescrizione, TipDspModello, TipDspTipoId, "
      "TipDspFamiglia) VALUES ('Simbra', 'Plate', 'C0', 'A', 'Zq plate')");
  TDlgLoadId* dialog = OpenCollectWindow();
  int entries = 0;
  std::string refusal;
  harness.Prompter().ClearRecord();
  OnTick = [&] {
    if (!DlgLoadIdAddId || !DlgLoadIdAddId->IsModal()) return;
    TMaskedIdEdit* box = DlgLoadIdAddId->EdtDeviceId;
    switch (entries++) {
      case 0:  // typed whole after Home
        box->PlaceCaret(0);
        for (char c : std::string("0012ABCD")) box->HandleKey(c);
        break;
      case 1:  // typed where the box puts the caret, over the entry before
        DlgLoadIdAddId->EdtDeviceIdEnter();
        for (char c : std::string("12abce")) box->HandleKey(c);
        break;
      case 2:  // pasted whole where the box puts the caret
        box->PlaceCaret(2);
        box->PasteText("0012ABCF");
        break;
      case 3: {  // typed, then another type chosen: its prefix is not slipped in front
        auto choose = [&](const char* programId) {
          for (unsigned i = 0; i < DlgLoadIdAddId->CmbBoxDeviceType->GetCount(); ++i) {
            if (FromWx(DlgLoadIdAddId->CmbBoxDeviceType->GetString(i)).rfind(programId, 0) == 0) {
              DlgLoadIdAddId->CmbBoxDeviceType->SetSelection(static_cast<int>(i));
              DlgLoadIdAddId->CmbBoxDeviceTypeChange();
            }
          }
        };
        box->PlaceCaret(2);
        for (char c : std::string("12ABC0")) box->HandleKey(c);
        choose("Simbra");
        EXPECT_EQ(DlgLoadIdAddId->IdText(), "C0");
        choose("Velmar");
        EXPECT_EQ(DlgLoadIdAddId->IdText(), "");
        choose("Brovo");
        box->PlaceCaret(0);
        for (char c : std::string("0012ABC0")) box->HandleKey(c);
        choose("Velmar");  // twelve positions take the eight typed as they stand
        EXPECT_EQ(DlgLoadIdAddId->IdText(), "0012ABC0");
        choose("Brovo");
        EXPECT_EQ(DlgLoadIdAddId->IdText(), "0012ABC0");
        break;
      }
      case 4:  // pasted with another prefix: refused, the box as it was
        box->PlaceCaret(2);
        EXPECT_FALSE(box->PasteText("0112ABC0"));
        refusal = DlgLoadIdAddId->IdRefusal;
        EXPECT_FALSE(DlgLoadIdAddId->LblIdRefused->GetLabel().empty());
        EXPECT_EQ(DlgLoadIdAddId->IdText(), "0012ABC0");  // the entry before, as it was
        // A key typed is named as the box refuses it, a letter beyond ASCII
        // too, and never lands in the box as it stands.
        for (const wxChar key : {wxChar('!'), wxChar(0xE4)}) {
          wxKeyEvent typed(wxEVT_CHAR);
          typed.m_keyCode = key < 127 ? static_cast<int>(key) : static_cast<int>(WXK_NONE);
          typed.m_uniChar = key;
          typed.SetEventObject(box);
          box->PlaceCaret(2);
          box->GetEventHandler()->ProcessEvent(typed);
          const std::string named = FromWx(wxString(key));
          EXPECT_EQ(DlgLoadIdAddId->IdRefusal,
                    "The S/N or Id code takes letters and digits only: \"" + named + "\" was not taken.");
          EXPECT_EQ(FromWx(box->GetValue()), "0012ABC0");
        }
        DlgLoadIdAddId->EndModal(wxID_CANCEL);
        return;
      default:
        DlgLoadIdAddId->EndModal(wxID_CANCEL);
        return;
    }
    DlgLoadIdAddId->EdtDeviceDescription->ChangeValue("Hall");
    DlgLoadIdAddId->EndModal(wxID_OK);
  };
  Click(dialog->SpdBtnAdd);
  OnTick = nullptr;
  EXPECT_EQ(entries, 5);
  EXPECT_TRUE(harness.Prompter().Boxes().empty());
  EXPECT_EQ(Column(dialog->LstVewIdDispositivi, 2),
            (std::vector<std::string>{"0012ABCD", "0012ABCE", "0012ABCF", "0012ABC0"}));
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dispositivi WHERE DspNeuronId LIKE '0012ABC%'"), "4");
  EXPECT_EQ(refusal,
            "The pasted text was not taken.\nThe S/N or Id code of this device kind begins with "
            "\"00\": \"1\" was not taken.");
}

}  // namespace
