// Whole runs of the program through its own start-up and dialogs. On a fresh
// machine: the start dialog and the login mode are answered, the empty
// database is created, the communication settings are given, the main window
// shows the plant list, a plant is created, renamed, copied, exported,
// deleted and imported back, the Utility menu opens the preferences and the
// communication settings, and the program closes; the database then holds
// exactly the rows those steps made. With settings that name a missing or
// damaged database folder: the chooser comes with its message, never a
// crash. Every modal dialog is answered by a script of expected dialogs;
// every message box is recorded.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/radiobox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "corvida/bus/ui/DlgImpostaINI.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/shell/DlgDatabaseFolder.h"
#include "corvida/shell/DlgPasswordIngresso.h"
#include "corvida/shell/DlgPreferences.h"
#include "corvida/shell/DlgStart.h"
#include "corvida/shell/FrmMain.h"
#include "corvida/shell/FrmPlants.h"
#include "corvida/shell/LoginMode.h"
#include "corvida/shell/StartUp.h"
#include "corvida/shell/ValuePrompts.h"
#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "platform/Profiler.h"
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

// Accepts a file dialog with `path`, which must lie in the dialog's starting
// folder (the toolkit's chooser takes a file there at once).
void AcceptFile(wxFileDialog& dialog, const std::string& path) {
  if (!path.empty()) dialog.SetPath(ToWx(path));
  wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
  ok.SetEventObject(&dialog);
  dialog.HandleWindowEvent(ok);
}

// (ImpCodice, ImpDescrizione) of every plant, and (ImpCodice, DspCodice,
// DspDescrizione) of every device row, ordered.
using PlantRows = std::vector<std::tuple<int, std::string>>;
using DeviceRows = std::vector<std::tuple<int, int, std::string>>;

PlantRows Plants(TDatabase& database) {
  TQuery query;
  query.SetDatabaseName(database.DatabaseName());
  query.SetSessionName(database.GetSession().SessionName());
  query.SetSQL("SELECT ImpCodice, ImpDescrizione FROM Impianti ORDER BY ImpCodice");
  query.Open();
  PlantRows rows;
  for (query.First(); !query.Eof(); query.Next())
    rows.emplace_back(query.FieldByName("ImpCodice").AsInteger(),
                      query.FieldByName("ImpDescrizione").AsString());
  query.Close();
  return rows;
}

DeviceRows Devices(TDatabase& database) {
  TQuery query;
  query.SetDatabaseName(database.DatabaseName());
  query.SetSessionName(database.GetSession().SessionName());
  query.SetSQL("SELECT ImpCodice, DspCodice, DspDescrizione FROM Dispositivi ORDER BY ImpCodice, DspCodice");
  query.Open();
  DeviceRows rows;
  for (query.First(); !query.Eof(); query.Next())
    rows.emplace_back(query.FieldByName("ImpCodice").AsInteger(), query.FieldByName("DspCodice").AsInteger(),
                      query.FieldByName("DspDescrizione").AsString());
  query.Close();
  return rows;
}

// The root device row of plant `code`, as the plant editor makes it.
void AddRootDevice(TDatabase& database, int code, const std::string& name) {
  TQuery insert;
  insert.SetDatabaseName(database.DatabaseName());
  insert.SetSessionName(database.GetSession().SessionName());
  insert.SetSQL(
      "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspDescrizione, DspStato) VALUES (:code, 1, :name, "
      "'I')");
  insert.ParamByName("code").SetAsInteger(code);
  insert.ParamByName("name").SetAsString(name);
  insert.ExecSQL();
}

class ProgramRunTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("LC_ALL", "C", 1);
    started_ = wx_test::Start("ProgramRun_gui_test");
  }
  static void TearDownTestSuite() { wx_test::Stop(started_); }

  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    root_ = shell_test::FreshRunFolder("corvida-run");
    fs::create_directories(root_ / "work");
    previousDir_ = fs::current_path();
    fs::current_path(root_ / "work");
    SetCommandLine(std::vector<std::string>{});
    ResetTranslation();
    gui_ = std::make_unique<WxGuiThread>();
    previousGui_ = SetGuiThreadServices(gui_.get());
    prompter_.SetDefaultAnswer(mrYes);
  }

  void TearDown() override {
    if (!started_) return;
    program_.reset();
    SetGuiThreadServices(previousGui_);
    gui_.reset();
    fs::current_path(previousDir_);
    fs::remove_all(root_);
    ResetTranslation();
  }

  // The texts of the boxes shown, without the device registry's reports of
  // plug-in libraries that this build does not hold.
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
  fs::path previousDir_;
  std::unique_ptr<WxGuiThread> gui_;
  GuiThreadServices* previousGui_ = nullptr;
  ScriptedPrompter prompter_;
  std::unique_ptr<TProgram> program_;
};

bool ProgramRunTest::started_ = false;

TEST_F(ProgramRunTest, PlantLifeFromFreshStartToClose) {
  const fs::path data = root_ / "work" / "Data";
  DialogScript script;
  script.Expect<TDlgStart>([](TDlgStart& start) { Click(start.Button1); });
  script.Expect<TDlgPasswordIngresso>([](TDlgPasswordIngresso& login) {
    login.RadGrpLoginType->SetSelection(0);  // design: plants are made and deleted
    Click(login.BitBtnOk);
  });
  // A fresh installation opens the communication settings (without calling
  // anything incorrect): a port is given and saved.
  script.Expect<TDlgImpostaINI>([](TDlgImpostaINI& settings) {
    settings.CmbBoxSerial->Append("/dev/null: Test port");
    settings.CmbBoxSerial->SetSelection(static_cast<int>(settings.CmbBoxSerial->GetCount()) - 1);
    Click(settings.BitBtnOk);
  });

  program_ = std::make_unique<TProgram>(ProgramStartUpHooks());
  ASSERT_TRUE(program_->Start());
  EXPECT_TRUE(program_->LoginAccepted());
  EXPECT_TRUE(program_->PluginsLoaded());
  EXPECT_EQ(program_->State().PlantKind(), "Vyr");
  EXPECT_EQ(LoginMode(), 1);
  EXPECT_EQ(ReadIniString("DirectoryDB"), data.string());
  EXPECT_EQ(ReadIniString("Interface"), "LOCAL");
  EXPECT_NE(ReadIniString("DataChannelConfiguration").find("<SERIAL port=/dev/null>"), std::string::npos);

  // The main window, with the plant list as its child.
  TFrmMain* main = program_->MainWindow();
  main->Show();
  ASSERT_TRUE(main->IsShown());
  EXPECT_EQ(FromWx(main->GetTitle()).rfind("Ostrel - Corvida/IP", 0), 0u);
  EXPECT_EQ(FromWx(main->GetStatusBar()->GetStatusText(2)), "DESIGN");
  ASSERT_NE(FrmPlants, nullptr);
  EXPECT_EQ(main->CurrentChildForm(), FrmPlants);
  TFrmPlants& plants = *FrmPlants;
  TDatabase& database = program_->DataModule()->DB;

  // A new plant, named by typing; the plant editor would give it its root.
  Click(plants.SpdBtnNew);
  plants.DBEdtImpDescrizione->SetValue("Alpha");
  Click(plants.SpdBtnPost);
  ASSERT_EQ(program_->State().PlantName(), "Alpha");
  const int alpha = program_->State().PlantCode();
  ASSERT_NE(alpha, 0);
  AddRootDevice(database, alpha, "Alpha");

  // Renamed: the root device takes the new name too.
  plants.DBEdtImpDescrizione->SetValue("Beta");
  Click(plants.SpdBtnPost);
  EXPECT_EQ(program_->State().PlantName(), "Beta");

  // Copied under a new name; the copy becomes the current plant.
  script.Expect<TDlgChiediValore>([](TDlgChiediValore& prompt) {
    prompt.EdtValore->SetValue("Gamma");
    Click(prompt.BitBtn1);
  });
  Click(plants.SpdBtnCopyFrom);
  EXPECT_EQ(program_->State().PlantName(), "Gamma");
  const int gamma = program_->State().PlantCode();
  EXPECT_NE(gamma, alpha);

  // Exported to the archive the save dialog proposes in the database folder.
  script.Expect<wxFileDialog>([](wxFileDialog& save) { AcceptFile(save, {}); });
  Click(plants.SpdBtnExportProject);
  std::vector<fs::path> archives;
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.path().extension() == ".tar") archives.push_back(entry.path());
  ASSERT_EQ(archives.size(), 1u);

  // Deleted, then imported back from the archive.
  Click(plants.SpdBtnDelete);
  EXPECT_EQ(Plants(database), (PlantRows{{0, "Physical plant"}, {alpha, "Beta"}}));
  const std::string archive = archives.front().string();
  script.Expect<wxFileDialog>([archive](wxFileDialog& open) { AcceptFile(open, archive); });
  Click(plants.SpdBtnImportProject);
  EXPECT_EQ(program_->State().PlantName(), "Gamma");
  const int imported = program_->State().PlantCode();

  const std::string there = "There is no database in " + data.string() + ".\nCreate an empty database there?";
  // The delete box names the plant it deletes.
  const std::string deleted = "Delete current project ?\n\nGamma (Number " + std::to_string(gamma) + ")";
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{there, " Done ", deleted, " Done "}));

  // The Utility menu reaches the preferences and the communication settings.
  for (const char* item : {"Preferences", "Communication parameters"}) {
    const int id = main->GetMenuBar()->FindMenuItem("Utility", item);
    ASSERT_NE(id, wxNOT_FOUND) << item;
    EXPECT_TRUE(main->GetMenuBar()->IsEnabled(id)) << item;
  }
  script.Expect<TDlgPersonalizzazioni>(
      [](TDlgPersonalizzazioni& preferences) { Click(preferences.BitBtnAbort); });
  script.Expect<TDlgImpostaINI>([](TDlgImpostaINI& settings) { Click(settings.BitBtnAbort); });
  for (const char* item : {"Preferences", "Communication parameters"}) {
    wxCommandEvent command(wxEVT_MENU, main->GetMenuBar()->FindMenuItem("Utility", item));
    main->GetEventHandler()->ProcessEvent(command);
  }
  EXPECT_TRUE(script.Done());

  // Closing ends the run; the profiler's report, a developer's, is written
  // only in a run with the switch "debug".
  main->Close();
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
  EXPECT_EQ(FrmPlants, nullptr);
  fs::remove(ProfileReportPath());
  program_->Finish();
  EXPECT_FALSE(fs::exists(ProfileReportPath()));
  SetCommandLine(std::vector<std::string>{"--debug"});
  program_->Finish();
  SetCommandLine(std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(ProfileReportPath()));

  EXPECT_EQ(Plants(database), (PlantRows{{0, "Physical plant"}, {alpha, "Beta"}, {imported, "Gamma"}}));
  EXPECT_EQ(Devices(database), (DeviceRows{{alpha, 1, "Beta"}, {imported, 1, "Beta"}}));
}

TEST_F(ProgramRunTest, BadDatabaseFolderLeadsToTheChooser) {
  const fs::path good = root_ / "good";
  ASSERT_TRUE(ExtractDatabaseArchive(ZeroDatabaseArchive(), good.string()));
  // Each case makes a bad folder and names it in "DirectoryDB".
  const std::pair<const char*, std::function<fs::path()>> cases[] = {
      {"missing folder", [&] { return root_ / "gone"; }},
      {"damaged database file",
       [&] {
         const fs::path folder = root_ / "damaged";
         fs::create_directories(folder);
         std::ofstream(DatabaseFilePath(folder.string()), std::ios::binary) << "not a database at all";
         return folder;
       }},
      {"database without a listed table",
       [&] {
         const fs::path folder = root_ / "partial";
         EXPECT_TRUE(ExtractDatabaseArchive(ZeroDatabaseArchive(), folder.string()));
         TDatabase database;
         database.SetDatabaseName("PartialCheck");
         database.SetFolder(folder.string());
         database.Open();
         TQuery drop;
         drop.SetDatabaseName("PartialCheck");
         drop.SetSQL("DROP TABLE Dispositivi");
         drop.ExecSQL();
         database.Close();
         return folder;
       }},
  };
  SetCommandLine(std::vector<std::string>{"--plant=Vyr"});
  WriteIniString("Interface", "LOCAL");
  WriteIniString("DataChannelConfiguration", "<SERIAL port=/dev/null>");
  for (const auto& [what, makeFolder] : cases) {
    const fs::path bad = makeFolder();
    for (bool choose : {true, false}) {
      SCOPED_TRACE(std::string(what) + (choose ? ", a good folder chosen" : ", chooser left"));
      WriteIniString("DirectoryDB", bad.string());
      prompter_.ClearRecord();
      DialogScript script;
      script.Expect<TDlgPasswordIngresso>([](TDlgPasswordIngresso& login) { Click(login.BitBtnOk); });
      script.Expect<TDlgScegliDB>([&](TDlgScegliDB& chooser) {
        if (!choose) return Click(chooser.BitBtnAbort);
        chooser.SetChosenFolder(good.string());
        Click(chooser.BitBtnOk);
      });

      program_ = std::make_unique<TProgram>(ProgramStartUpHooks());
      ASSERT_TRUE(program_->Start());
      EXPECT_TRUE(script.Done());
      ASSERT_FALSE(BoxTexts().empty());
      EXPECT_EQ(BoxTexts().front(), "The database path's must be initialized");
      if (choose) {
        EXPECT_EQ(BoxTexts().size(), 1u);
        EXPECT_EQ(ReadIniString("DirectoryDB"), good.string());
        EXPECT_TRUE(program_->PluginsLoaded());
        EXPECT_EQ(program_->State().PlantName(), "Physical plant");
      } else {
        EXPECT_EQ(BoxTexts(),
                  (std::vector<std::string>{"The database path's must be initialized",
                                            "The program couldn't run without the database path."}));
        EXPECT_EQ(ReadIniString("DirectoryDB"), bad.string());
        EXPECT_FALSE(program_->PluginsLoaded());
      }
      program_->MainWindow()->Destroy();
      wxTheApp->ProcessIdle();
      program_->Finish();
      program_.reset();
    }
  }
}

}  // namespace
