// The main window through the program's own start-up, on a database made
// from the delivered ZeroDB.tar: the plant list and the plant editor are
// child windows inside its client area and survive being closed from outside;
// dialogs belong to the main window; "&Utility > &DataBase > &Create" ends
// with the restart message; the loader reports its progress; the Languages
// menu offers English; the user-name character set, the plant's discovery
// flag, "Change ...", the sample plant and the remembered size.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/shell/DlgDatabaseFolder.h"
#include "corvida/shell/DlgPasswordIngresso.h"
#include "corvida/shell/DlgSamplePlant.h"
#include "corvida/shell/DlgStart.h"
#include "corvida/shell/FrmMain.h"
#include "corvida/shell/FrmPlant.h"
#include "corvida/shell/FrmPlants.h"
#include "corvida/shell/LoginMode.h"
#include "corvida/shell/PlantNotes.h"
#include "corvida/shell/StartUp.h"
#include "platform/CodePages.h"
#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/Translation.h"
#include "platform/wx/WxGuiThread.h"
#include "platform/wx/WxText.h"
#include "tests/shell/DialogScript.h"
#include "tests/support/WxTestApp.h"

namespace fs = std::filesystem;

namespace {

using shell_test::Click;
using shell_test::DialogScript;

void Pump() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

void RunMenu(wxFrame* frame, const char* menu, const char* item) {
  const int id = frame->GetMenuBar()->FindMenuItem(menu, item);
  ASSERT_NE(id, wxNOT_FOUND) << item;
  wxCommandEvent command(wxEVT_MENU, id);
  frame->GetEventHandler()->ProcessEvent(command);
}

// Records what the device registry reports while it loads.
struct ProgressRecord : TRegistryProgress {
  void SetMaximum(int maximum) override { Maximum = maximum; }
  void SetStatusText(const std::string& text) override { Texts.push_back(text); }
  void Step() override { ++Steps; }
  int Maximum = -1;
  int Steps = 0;
  std::vector<std::string> Texts;
};

class MainWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("LC_ALL", "C", 1);
    started_ = wx_test::Start("MainWindow_gui_test");
  }
  static void TearDownTestSuite() { wx_test::Stop(started_); }

  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    root_ = shell_test::FreshRunFolder("corvida-main");
    fs::create_directories(root_ / "locale");
    ASSERT_TRUE(ExtractDatabaseArchive(ZeroDatabaseArchive(), (root_ / "Data").string()));
    SetCommandLine(std::vector<std::string>{"--plant=Vyr"});
    ResetTranslation();
    SetLocaleFolder((root_ / "locale").string());
    WriteIniString("DirectoryDB", (root_ / "Data").string());
    WriteIniString("Interface", "LOCAL");
    WriteIniString("DataChannelConfiguration", "<SERIAL port=/dev/null>");
    gui_ = std::make_unique<WxGuiThread>();
    previousGui_ = SetGuiThreadServices(gui_.get());
    prompter_.SetDefaultAnswer(mrOk);
  }

  void TearDown() override {
    if (!started_) return;
    Stop();
    SetGuiThreadServices(previousGui_);
    gui_.reset();
    SetLocaleFolder({});
    ResetTranslation();
    SetWindowCodePage(1252);
    fs::remove_all(root_);
  }

  // Starts the program in login mode `mode` (1 design, 2 maintenance) and
  // shows the main window with its plant list.
  TFrmMain* Start(int mode = 1, std::function<void(TStartUpHooks&)> adjust = {}) {
    DialogScript script;
    script.Expect<TDlgPasswordIngresso>([mode](TDlgPasswordIngresso& login) {
      login.RadGrpLoginType->SetSelection(mode == 2 ? 1 : 0);
      Click(login.BitBtnOk);
    });
    TStartUpHooks hooks = ProgramStartUpHooks();
    if (adjust) adjust(hooks);
    program_ = std::make_unique<TProgram>(hooks);
    EXPECT_TRUE(program_->Start());
    EXPECT_TRUE(script.Done());
    TFrmMain* main = program_->MainWindow();
    mainRef_ = main;
    main->Show();
    Pump();
    return main;
  }

  void Stop() {
    if (!program_) return;
    if (mainRef_) mainRef_->Destroy();
    Pump();
    program_->Finish();
    program_.reset();
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : prompter_.Boxes()) {
      if (box.text.rfind("Missing file ", 0) == 0 || box.text.rfind("Error in loading DLL ", 0) == 0)
        continue;
      texts.push_back(box.text);
    }
    return texts;
  }

  static bool started_;
  fs::path root_;
  std::unique_ptr<WxGuiThread> gui_;
  GuiThreadServices* previousGui_ = nullptr;
  ScriptedPrompter prompter_;
  std::unique_ptr<TProgram> program_;
  wxWeakRef<wxWindow> mainRef_;
};

bool MainWindowTest::started_ = false;

// A child window of `main`, inside its client area, without a frame, its
// page button pressed and disabled, the other page's up and enabled.
void ExpectInside(TFrmMain* main, wxWindow* child) {
  ASSERT_NE(child, nullptr);
  const TToolButton page = child == FrmPlants ? tbSites : tbStructure;
  const TToolButton other = page == tbSites ? tbStructure : tbSites;
  EXPECT_TRUE(main->ToolButton(page)->GetValue());
  EXPECT_FALSE(main->ToolButton(page)->IsEnabled());
  EXPECT_FALSE(main->ToolButton(other)->GetValue());
  EXPECT_TRUE(main->ToolButton(other)->IsEnabled());
  EXPECT_FALSE(child->IsTopLevel());
  EXPECT_EQ(wxGetTopLevelParent(child), main);
  EXPECT_EQ(main->CurrentChildForm(), child);
  EXPECT_TRUE(child->IsShown());
  const wxRect client(main->ClientToScreen(wxPoint(0, 0)), main->GetClientSize());
  EXPECT_TRUE(client.Contains(child->GetScreenRect())) << "child outside the client area";
  int shownTopLevel = 0;
  for (wxWindow* window : wxTopLevelWindows) shownTopLevel += window->IsShown() ? 1 : 0;
  EXPECT_EQ(shownTopLevel, 1);
}

TEST_F(MainWindowTest, ChildWindowsLiveInsideTheMainWindowAndSurviveBeingClosed) {
  TFrmMain* main = Start(2);
  ExpectInside(main, FrmPlants);

  // A dialog of the plant list belongs to the main window.
  DialogScript script;
  script.Expect<TDlgEditNotes>([main](TDlgEditNotes& notes) {
    EXPECT_EQ(wxGetTopLevelParent(notes.GetParent()), main);
    notes.EndModal(wxID_CANCEL);
  });
  Click(FrmPlants->SpdBtnNote);
  EXPECT_TRUE(script.Done());

  main->SpdBtnPlantClick();
  Pump();
  EXPECT_EQ(FrmPlants, nullptr);
  ExpectInside(main, _FrmPlant);

  // The editor closed from outside, then "&Sites": the list comes, and the
  // editor is released once.
  EXPECT_TRUE(_FrmPlant->Close());
  Pump();
  EXPECT_EQ(_FrmPlant, nullptr);
  main->SpdBtnSettingClick();
  Pump();
  ExpectInside(main, FrmPlants);

  // The same with the plant list and "S&tructure".
  EXPECT_TRUE(FrmPlants->Close());
  Pump();
  EXPECT_EQ(FrmPlants, nullptr);
  main->SpdBtnPlantClick();
  Pump();
  ExpectInside(main, _FrmPlant);

  // With no child window both pages are offered.
  main->CloseChild();
  Pump();
  EXPECT_EQ(_FrmPlant, nullptr);
  for (TToolButton page : {tbSites, tbStructure}) {
    EXPECT_TRUE(main->ToolButton(page)->IsEnabled()) << page;
    EXPECT_FALSE(main->ToolButton(page)->GetValue()) << page;
  }
}

TEST_F(MainWindowTest, DatabaseCreateShowsThePlantListAndAsksForARestart) {
  TFrmMain* main = Start();
  const fs::path fresh = root_ / "Fresh";
  fs::create_directories(fresh);
  prompter_.ClearRecord();
  DialogScript script;
  script.Expect<TDlgScegliDB>([&](TDlgScegliDB& chooser) {
    chooser.SetChosenFolder(fresh.string());
    Click(chooser.BitBtnOk);
  });
  RunMenu(main, "&Utility", "&Create");
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(ReadIniString("DirectoryDB"), fresh.string());
  EXPECT_TRUE(CheckPath(fresh.string()));
  EXPECT_NE(FrmPlants, nullptr);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Now you need to restart application"});
}

TEST_F(MainWindowTest, TheLoaderReportsItsProgressOnTheStartDialog) {
  ProgressRecord record;
  Start(1,
        [&](TStartUpHooks& hooks) { hooks.LoadProgress = [&]() -> TRegistryProgress* { return &record; }; });
  ASSERT_GT(record.Maximum, 0);
  EXPECT_EQ(record.Steps, record.Maximum - 1);  // the Vyr kind leaves the gateway type out
  ASSERT_FALSE(record.Texts.empty());
  EXPECT_EQ(record.Texts.front().rfind("Loading device '", 0), 0u) << record.Texts.front();
  EXPECT_EQ(record.Texts.back(), "Loading icons ...");

  // The start dialog's gauge follows.
  TDlgStart start(nullptr, [](const std::string&) {});
  start.SetMaximum(3);
  start.Step();
  start.Step();
  start.SetStatusText("Loading icons ...");
  EXPECT_EQ(start.Gauge->GetRange(), 3);
  EXPECT_EQ(start.Gauge->GetValue(), 2);
  EXPECT_EQ(FromWx(start.Status->GetLabel()), "Loading icons ...");
}

TEST_F(MainWindowTest, LanguagesOfferEnglishWithoutCatalogues) {
  TFrmMain* main = Start();
  EXPECT_EQ(main->LanguageCaptions(), std::vector<std::string>{"English"});
}

TEST_F(MainWindowTest, UserNameCharsetReachesTheWindows) {
  TFrmMain* main = Start();
  WriteIniString("UserNameFont", "1");  // the 866 device font
  main->ApplyUserNameCharset();
  EXPECT_EQ(WindowCodePage(), 1251);
  EXPECT_EQ(FromWx(ToWx("\xC4\xE2\xE5\xF0\xFC")), "\xC4\xE2\xE5\xF0\xFC");
  EXPECT_EQ(ToWx("\xC4"), wxString::FromUTF8("\xD0\x94"));  // Cyrillic capital De
  WriteIniString("UserNameFont", "0");
  main->ApplyUserNameCharset();
  EXPECT_EQ(WindowCodePage(), 1252);
}

TEST_F(MainWindowTest, PlantDiscoverReadsTheCurrentPlantsRow) {
  TFrmMain* main = Start();
  TDatabase& database = program_->DataModule()->DB;
  for (bool discover : {true, false}) {
    TQuery update;
    update.SetDatabaseName(database.DatabaseName());
    update.SetSQL("UPDATE Impianti SET ImpDiscover = :on WHERE ImpCodice = 0");
    update.ParamByName("on").SetAsBoolean(discover);
    update.ExecSQL();
    program_->State().SetCurrentPlant(0, "Physical plant");
    EXPECT_EQ(main->GetPlantDiscover(), discover);
  }
  program_->State().SetCurrentPlant(4711, "Nowhere");
  EXPECT_FALSE(main->GetPlantDiscover());
}

TEST_F(MainWindowTest, RecomputePlantIsUsableWhereItIsOffered) {
  TFrmMain* main = Start();
  SetLoginMode(3);
  main->SpdBtnPlantClick();
  Pump();
  ASSERT_NE(_FrmPlant, nullptr);
  _FrmPlant->UpdatePopupMenu();
  const int id = _FrmPlant->PopupMenu()->FindItem("Recompute plant");
  ASSERT_NE(id, wxNOT_FOUND);
  EXPECT_TRUE(_FrmPlant->PopupMenu()->IsEnabled(id));
}

// "Change ..." of the plant list asks in the password dialog, which stays
// open on a mismatch; the confirmed password is stored.
TEST_F(MainWindowTest, ChangePasswordRunsThePasswordDialog) {
  TFrmMain* main = Start(2);  // the physical plant is listed
  ASSERT_NE(FrmPlants, nullptr);
  DialogScript script;
  bool stayedOpen = false;
  script.Expect<TDlgPasswordChange>([&](TDlgPasswordChange& shown) {
    EXPECT_EQ(wxGetTopLevelParent(shown.GetParent()), main);
    EXPECT_FALSE(shown.EdtOldPassword->IsEnabled());
    shown.EdtNewPassword->SetValue("abc");
    shown.EdtConfirmNewPassword->SetValue("abd");
    Click(shown.BitBtnOk);
    stayedOpen = shown.IsModal() && shown.EdtNewPassword->IsEmpty() && shown.EdtConfirmNewPassword->IsEmpty();
    shown.EdtNewPassword->SetValue("abc");
    shown.EdtConfirmNewPassword->SetValue("abc");
    Click(shown.BitBtnOk);
  });
  prompter_.ClearRecord();
  FrmPlants->BitBtnPasswordClick();
  EXPECT_TRUE(script.Done());
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please retype the new password and the confirm new."});
  TQuery query;
  query.SetDatabaseName(program_->DataModule()->DB.DatabaseName());
  query.SetSQL("SELECT ImpPassword FROM Impianti WHERE ImpCodice = 0");
  query.Open();
  EXPECT_EQ(query.FieldByName("ImpPassword").AsString(), "abc");
}

// The sample plant built beside the program loads through "Project
// examples", and its tree opens in the plant editor. With nothing chosen
// "&Load" is off, and loads nothing and says nothing.
TEST_F(MainWindowTest, ProjectExamplesLoadTheSamplePlant) {
  TFrmMain* main = Start();
  ASSERT_NE(FrmPlants, nullptr);
  DialogScript script;
  bool loadOffered = true;
  script.Expect<TDlgScegliEsempioImpianto>([&](TDlgScegliEsempioImpianto& chooser) {
    chooser.LstBoxExamplesList->SetSelection(wxNOT_FOUND);
    chooser.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    loadOffered = chooser.BtnLoad->IsEnabled();
    Click(chooser.BtnLoad);
  });
  prompter_.ClearRecord();
  Click(FrmPlants->SpdBtnExamples);
  EXPECT_TRUE(script.Done());
  EXPECT_FALSE(loadOffered);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  std::vector<std::string> offered;
  script.Expect<TDlgScegliEsempioImpianto>([&](TDlgScegliEsempioImpianto& chooser) {
    for (unsigned i = 0; i < chooser.LstBoxExamplesList->GetCount(); ++i)
      offered.push_back(FromWx(chooser.LstBoxExamplesList->GetString(i)));
    Click(chooser.BtnLoad);
  });
  prompter_.ClearRecord();
  Click(FrmPlants->SpdBtnExamples);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(offered, std::vector<std::string>{"Sample: entrance with two door panels"});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{" Done "});
  EXPECT_EQ(program_->State().PlantName(), "Sample: entrance with two door panels");
  main->SpdBtnPlantClick();
  Pump();
  ASSERT_NE(_FrmPlant, nullptr);
  // The plant node, the entrance, the plate and the two panels; the plant's
  // check at opening finds nothing to report (and so nothing to delete).
  EXPECT_EQ(program_->State().PlantTree()->Count(), 5);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{" Done "});
}

// On a fresh database the plant list holds no plant: in design "S&tructure"
// says how to get one instead of opening an editor on nothing.
TEST_F(MainWindowTest, StructureWithoutAPlantSaysHowToGetOne) {
  TFrmMain* main = Start();
  ASSERT_NE(FrmPlants, nullptr);
  prompter_.ClearRecord();
  main->SpdBtnPlantClick();
  Pump();
  EXPECT_EQ(_FrmPlant, nullptr);
  ExpectInside(main, FrmPlants);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{
                "There is no plant to open yet: create one with \"New project\", or load one with "
                "\"Project import\" or \"Project examples\""});
}

// The editor windows below `window` (the shown one and the one built ahead).
void EditorWindows(wxWindow* window, std::vector<TFrmPlant*>& found) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* editor = dynamic_cast<TFrmPlant*>(child)) found.push_back(editor);
    EditorWindows(child, found);
  }
}

// While no editor is open the next one is built ahead, hidden and without
// taking the editor's place; "S&tructure" opens that one, in the language
// chosen since it was built; once closed, the next one is built again.
TEST_F(MainWindowTest, TheNextEditorIsBuiltWhileIdleAndOpensInTheCurrentLanguage) {
  const fs::path catalogue = root_ / "locale" / "de" / "LC_MESSAGES";
  fs::create_directories(catalogue);
  {
    std::FILE* po = std::fopen((catalogue / "default.po").c_str(), "w");
    ASSERT_NE(po, nullptr);
    std::fputs(
        "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "msgid \"Notes\"\nmsgstr \"Notizen\"\n\nmsgid \"Send file\"\nmsgstr \"Datei senden\"\n",
        po);
    std::fclose(po);
  }
  TFrmMain* main = Start();
  std::vector<TFrmPlant*> editors;
  EditorWindows(main, editors);
  ASSERT_EQ(editors.size(), 1u);
  TFrmPlant* ahead = editors[0];
  EXPECT_FALSE(ahead->IsShown());
  EXPECT_EQ(_FrmPlant, nullptr);
  EXPECT_EQ(FromWx(ahead->SpdBtnNotes->GetLabel()), "Notes");

  SwitchLanguage("Deutsch");
  SetLoginMode(2);  // the physical plant: the fresh database lists no plant to design
  main->SpdBtnPlantClick();
  Pump();
  EXPECT_EQ(_FrmPlant, ahead);
  ExpectInside(main, _FrmPlant);
  EXPECT_EQ(FromWx(_FrmPlant->SpdBtnNotes->GetLabel()), "Notizen");
  EXPECT_NE(_FrmPlant->PopupMenu()->FindItem("Datei senden"), wxNOT_FOUND);
  EXPECT_EQ(_FrmPlant->PopupMenu()->FindItem("Send file"), wxNOT_FOUND);
  editors.clear();
  EditorWindows(main, editors);
  EXPECT_EQ(editors.size(), 1u) << "no window is built ahead while the editor is open";

  main->CloseChild();
  Pump();
  EXPECT_EQ(_FrmPlant, nullptr);
  editors.clear();
  EditorWindows(main, editors);
  ASSERT_EQ(editors.size(), 1u);
  EXPECT_FALSE(editors[0]->IsShown());
  EXPECT_EQ(_FrmPlant, nullptr);
  SwitchLanguage("English");
}

// Every text of the About box is shown whole.
TEST_F(MainWindowTest, AboutShowsItsTextsWhole) {
  TFrmMain* main = Start();
  TDlgAbout about(main);
  about.Show();
  Pump();
  int labels = 0;
  for (wxWindow* child : about.GetChildren()) {
    auto* label = dynamic_cast<wxStaticText*>(child);
    if (label == nullptr) continue;
    ++labels;
    label->InvalidateBestSize();
    EXPECT_GE(label->GetSize().x, label->GetBestSize().x) << FromWx(label->GetLabel());
    EXPECT_GE(about.GetClientSize().x, label->GetRect().GetRight()) << FromWx(label->GetLabel());
  }
  EXPECT_GE(labels, 4);
}

TEST_F(MainWindowTest, ASizeTheUserGaveIsKeptForTheNextStart) {
  TFrmMain* main = Start();
  EXPECT_TRUE(main->Close());
  Pump();
  Stop();
  EXPECT_EQ(ReadIniString("MainWindowPlacement"), "");  // nothing changed, nothing kept

  main = Start();
  main->SetSize(40, 30, 1010, 700);
  Pump();
  EXPECT_TRUE(main->Close());
  Pump();
  Stop();
  main = Start();
  EXPECT_EQ(main->GetSize(), wxSize(1010, 700));
  EXPECT_EQ(main->GetPosition(), wxPoint(40, 30));
}

// A window manager places a window where it likes as it maps it; once the
// main window is on the screen it takes the place it was left in again.
TEST_F(MainWindowTest, ThePlaceTheUserGaveIsTakenAgainOnceTheWindowIsOnTheScreen) {
  WriteIniString("MainWindowPlacement", "300,200,1010,700,0");
  // The manager has not mapped the window yet: its show event waits.
  struct TNotMappedYet : wxEventFilter {
    int FilterEvent(wxEvent& event) override {
      return event.GetEventType() == wxEVT_SHOW && dynamic_cast<TFrmMain*>(event.GetEventObject())
                 ? Event_Ignore
                 : Event_Skip;
    }
  } notMappedYet;
  wxEvtHandler::AddFilter(&notMappedYet);
  TFrmMain* main = Start();
  wxEvtHandler::RemoveFilter(&notMappedYet);
  main->Move(2, 40);  // where the manager put the window it mapped
  wxShowEvent mapped(main->GetId(), true);
  mapped.SetEventObject(main);
  main->GetEventHandler()->ProcessEvent(mapped);
  Pump();
  EXPECT_EQ(main->GetPosition(), wxPoint(300, 200));
  EXPECT_EQ(main->GetSize(), wxSize(1010, 700));
}

}  // namespace
