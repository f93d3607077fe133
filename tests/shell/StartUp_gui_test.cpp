// The program's start-up on a fresh machine: no settings file and no database
// folder. It offers an empty database made from ZeroDB.tar in the default
// folder, goes on to the main window and makes the physical plant current; a
// refused offer without a chooser ends with the messages and no database.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/statusbr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/shell/FrmMain.h"
#include "corvida/shell/MainWindowLogic.h"
#include "corvida/shell/StartUp.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/Translation.h"
#include "platform/wx/WxGuiThread.h"
#include "platform/wx/WxText.h"
#include "tests/support/OtherProgram.h"
#include "tests/support/WxTestApp.h"

namespace fs = std::filesystem;

namespace {

class StartUpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("LC_ALL", "C", 1);
    started_ = wx_test::Start("StartUp_gui_test");
  }
  static void TearDownTestSuite() { wx_test::Stop(started_); }

  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    // A fresh machine: an empty settings folder and working folder.
    root_ = fs::temp_directory_path() / ("corvida-startup-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "work");
    setenv("CORVIDA_CONFIG_DIR", (root_ / "config").c_str(), 1);
    previousDir_ = fs::current_path();
    fs::current_path(root_ / "work");
    ResetTranslation();
    gui_ = std::make_unique<WxGuiThread>();
    previousGui_ = SetGuiThreadServices(gui_.get());
    prompter_.SetDefaultAnswer(mrOk);
  }

  void TearDown() override {
    if (!started_) return;
    if (program_ && program_->MainWindow() != nullptr) delete program_->MainWindow();
    program_.reset();
    SetGuiThreadServices(previousGui_);
    gui_.reset();
    fs::current_path(previousDir_);
    fs::remove_all(root_);
    ResetTranslation();
  }

  bool SawBox(const std::string& text) const {
    for (const auto& box : prompter_.Boxes())
      if (box.text == text) return true;
    return false;
  }

  static bool started_;
  fs::path root_;
  fs::path previousDir_;
  std::unique_ptr<WxGuiThread> gui_;
  GuiThreadServices* previousGui_ = nullptr;
  ScriptedPrompter prompter_;
  std::unique_ptr<TProgram> program_;
};

bool StartUpTest::started_ = false;

TEST_F(StartUpTest, FreshMachineCreatesDatabaseAndShowsMainWindow) {
  prompter_.QueueAnswer(mrYes);  // create the empty database
  program_ = std::make_unique<TProgram>(TStartUpHooks{});
  ASSERT_TRUE(program_->Start());

  const fs::path data = root_ / "work" / "Data";
  ASSERT_FALSE(prompter_.Boxes().empty());
  EXPECT_EQ(prompter_.Boxes().front().buttons, MsgButtons::YesNo);
  EXPECT_NE(prompter_.Boxes().front().text.find(data.string()), std::string::npos);
  EXPECT_TRUE(CheckPath(data.string()));
  EXPECT_EQ(ReadIniString("DirectoryDB"), data.string());
  // Nothing was set on a fresh machine: nothing is called incorrect.
  EXPECT_FALSE(SawBox("Some ini file parameters are incorrect"));
  EXPECT_FALSE(SawBox("The database path's must be initialized"));
  EXPECT_TRUE(program_->LoginAccepted());
  EXPECT_TRUE(program_->PluginsLoaded());

  EXPECT_EQ(program_->State().PlantCode(), 0);
  EXPECT_EQ(program_->State().PlantName(), "Physical plant");

  TFrmMain* main = program_->MainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->IsShown());
  main->Show();
  EXPECT_TRUE(main->IsShown());
  EXPECT_EQ(FromWx(main->GetTitle()).rfind("Ostrel - Corvida/IP", 0), 0u);
  EXPECT_EQ(FromWx(main->GetStatusBar()->GetStatusText(0)), "OFFLINE");
  EXPECT_EQ(FromWx(main->GetStatusBar()->GetStatusText(2)), "DESIGN");
  EXPECT_NE(main->CurrentChildForm(), nullptr);  // "&Sites" ran: the plant list

  // The opening ran twice (start-up and first showing): one physical plant.
  TTable& plants = program_->DataModule()->TblImpianti;
  plants.Open();
  int physical = 0;
  for (plants.First(); !plants.Eof(); plants.Next())
    if (plants.FieldByName("ImpCodice").AsInteger() == 0) ++physical;
  plants.Close();
  EXPECT_EQ(physical, 1);
}

// The communication settings open whenever the line is not set; only a
// setting half made is called incorrect, not a fresh installation's.
TEST_F(StartUpTest, OnlyAHalfMadeLineIsCalledIncorrect) {
  const struct {
    const char* what;
    const char* interfaceKind;
    bool incorrect;
  } cases[] = {{"nothing set", "", false}, {"the interface without its line", "LOCAL", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIniString("Interface", c.interfaceKind);
    prompter_.ClearRecord();
    prompter_.QueueAnswer(mrYes);  // create the empty database when there is none
    int opened = 0;
    TStartUpHooks hooks;
    hooks.CommunicationParameters = [&opened] { ++opened; };
    if (program_ && program_->MainWindow() != nullptr) delete program_->MainWindow();
    program_ = std::make_unique<TProgram>(hooks);
    ASSERT_TRUE(program_->Start());
    EXPECT_EQ(SawBox("Some ini file parameters are incorrect"), c.incorrect);
    EXPECT_EQ(opened, 1);
    // The main window's first showing opens the database again: the
    // installer is not asked a second time.
    prompter_.ClearRecord();
    ASSERT_TRUE(program_->MainWindow()->OpenDatabase());
    EXPECT_FALSE(SawBox("Some ini file parameters are incorrect"));
    EXPECT_EQ(opened, 1);
  }
}

TEST_F(StartUpTest, RefusedOfferWithoutChooserEndsWithoutDatabase) {
  prompter_.QueueAnswer(mrNo);
  program_ = std::make_unique<TProgram>(TStartUpHooks{});
  ASSERT_TRUE(program_->Start());
  EXPECT_TRUE(SawBox("The database path's must be initialized"));
  EXPECT_TRUE(SawBox("The program couldn't run without the database path."));
  EXPECT_EQ(prompter_.LastBox().icon, MsgIcon::Error);
  EXPECT_FALSE(program_->PluginsLoaded());
  EXPECT_FALSE(fs::exists(root_ / "work" / "Data"));
  EXPECT_EQ(ReadIniString("DirectoryDB"), "");
}

TEST_F(StartUpTest, ChosenFolderIsKeptAndExistingPhysicalPlantUnchanged) {
  // A database made elsewhere, with its physical plant renamed.
  const fs::path chosen = root_ / "chosen";
  ASSERT_TRUE(ExtractDatabaseArchive(ZeroDatabaseArchive(), chosen.string()));
  prompter_.QueueAnswer(mrNo);  // no empty database in the default folder
  TStartUpHooks hooks;
  hooks.ChooseDatabaseFolder = [&](TMainState&, std::string& folder, bool create) {
    EXPECT_FALSE(create);
    folder = chosen.string();
    return true;
  };
  program_ = std::make_unique<TProgram>(hooks);
  ASSERT_TRUE(program_->Start());
  EXPECT_EQ(ReadIniString("DirectoryDB"), chosen.string());
  TTable& plants = program_->DataModule()->TblImpianti;
  plants.Open();
  ASSERT_TRUE(plants.Locate("ImpCodice", {TValue(0)}));
  plants.Edit();
  plants.FieldByName("ImpDescrizione").SetAsString("Main site");
  plants.Post();
  plants.Close();

  // The main window's own opening keeps the row as it is.
  ASSERT_TRUE(program_->MainWindow()->OpenDatabase());
  EXPECT_EQ(program_->State().PlantCode(), 0);
  EXPECT_EQ(program_->State().PlantName(), "Main site");
}

// A second program on a database folder that this one already has open: it
// opens the database read-only and says so, with who holds the folder, before
// the installer changes anything.
TEST_F(StartUpTest, AFolderAnotherProgramHoldsOpensReadOnlyAndSaysWho) {
  const fs::path chosen = root_ / "held";
  ASSERT_TRUE(ExtractDatabaseArchive(ZeroDatabaseArchive(), chosen.string()));
  ASSERT_TRUE(WriteIniString("DirectoryDB", chosen.string()));
  // The folder as a program leaves it: with its physical plant.
  program_ = std::make_unique<TProgram>(TStartUpHooks{});
  ASSERT_TRUE(program_->Start());
  delete program_->MainWindow();
  program_.reset();
  prompter_.ClearRecord();
  TOtherProgram other(chosen);
  ASSERT_TRUE(other.Held());
  program_ = std::make_unique<TProgram>(TStartUpHooks{});
  const bool started = program_->Start();
  other.End();
  std::string boxes;
  for (const auto& box : prompter_.Boxes()) boxes += box.text + "\n";
  ASSERT_TRUE(started) << boxes;
  EXPECT_TRUE(program_->DataModule()->DB.ReadOnly());
  // Told once, though start-up and the main window's first showing both open it.
  int told = 0;
  for (const auto& box : prompter_.Boxes())
    if (box.icon == MsgIcon::Warning &&
        box.text.find("is in use by process " + std::to_string(other.Pid())) != std::string::npos)
      ++told;
  EXPECT_EQ(told, 1) << boxes;
}

// The folder of the settings holds a change a stopped program left that
// cannot be settled (the notes it kept aside cannot take their name back,
// at this start and at any other): the installer is told why, and may go
// on with another database, with which the program starts. The folder is
// left as it was.
TEST_F(StartUpTest, AFolderThatCannotBeSettledOffersAnotherDatabase) {
  const fs::path data = root_ / "work" / "Data";
  ASSERT_TRUE(ExtractDatabaseArchive(ZeroDatabaseArchive(), data.string()));
  fs::create_directories(data / "PlantNotes1.txt" / "in the way");
  std::ofstream(data / "PlantNotes1.txt.kept-5-1") << "Notizen der Anlage 1";
  ASSERT_TRUE(WriteIniString("DirectoryDB", data.string()));
  const fs::path chosen = root_ / "chosen";
  ASSERT_TRUE(ExtractDatabaseArchive(ZeroDatabaseArchive(), chosen.string()));
  int asked = 0;
  TStartUpHooks hooks;
  hooks.ChooseDatabaseFolder = [&](TMainState&, std::string& folder, bool create) {
    EXPECT_FALSE(create);
    ++asked;
    folder = chosen.string();
    return true;
  };
  prompter_.QueueAnswer(mrYes);  // choose another database
  program_ = std::make_unique<TProgram>(hooks);
  ASSERT_TRUE(program_->Start());
  ASSERT_FALSE(prompter_.Boxes().empty());
  const auto& told = prompter_.Boxes().front();
  EXPECT_EQ(told.buttons, MsgButtons::YesNo);
  EXPECT_NE(told.text.find("PlantNotes1.txt.kept-5-1"), std::string::npos) << told.text;
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(program_->PluginsLoaded());
  EXPECT_EQ(program_->DataModule()->DB.Folder(), chosen.string());
  EXPECT_EQ(ReadIniString("DirectoryDB"), chosen.string());
  std::string kept;
  std::getline(std::ifstream(data / "PlantNotes1.txt.kept-5-1"), kept);
  EXPECT_EQ(kept, "Notizen der Anlage 1");
}

TEST_F(StartUpTest, RefusedLoginClosesMainWindowWithoutDatabase) {
  TStartUpHooks hooks;
  hooks.SelectLoginMode = [] { return false; };
  program_ = std::make_unique<TProgram>(hooks);
  ASSERT_TRUE(program_->Start());
  EXPECT_FALSE(program_->LoginAccepted());
  EXPECT_FALSE(program_->PluginsLoaded());
  EXPECT_TRUE(prompter_.Boxes().empty());
  EXPECT_FALSE(fs::exists(root_ / "work" / "Data"));
}

TEST_F(StartUpTest, AboutBoxNamesProgramAndVersion) {
  TDlgAbout about(nullptr);
  EXPECT_EQ(about.ProductNameText(), "Corvida/IP");
  EXPECT_EQ(about.VersionLabelText(), "Version  5.5.7 ");
}

}  // namespace

namespace {

// A second program starting while the first holds the folder and its file
// cannot be checked (the first is packing or committing) is told that the
// folder is in use: not that its path must be set, and no chooser leads it
// towards copying over that folder.
TEST_F(StartUpTest, AFolderAnotherProgramHoldsIsNamedInUse) {
  const fs::path data = root_ / "work" / "Data";
  fs::create_directories(data);
  std::ofstream(data / kDatabaseFileName) << "being packed";
  ASSERT_TRUE(WriteIniString("DirectoryDB", data.string()));
  TOtherProgram other(data);
  ASSERT_TRUE(other.Held());
  int chosen = 0;
  TStartUpHooks hooks;
  hooks.ChooseDatabaseFolder = [&](TMainState&, std::string&, bool) { return ++chosen, false; };
  program_ = std::make_unique<TProgram>(hooks);
  ASSERT_TRUE(program_->Start());
  bool inUse = false;
  for (const auto& box : prompter_.Boxes())
    inUse = inUse || box.text.rfind("The database in " + data.string() + " is in use by ", 0) == 0;
  EXPECT_TRUE(inUse);
  EXPECT_FALSE(SawBox("The database path's must be initialized"));
  EXPECT_EQ(chosen, 0);
  EXPECT_FALSE(program_->PluginsLoaded());
  std::string left;
  std::getline(std::ifstream(data / kDatabaseFileName), left);
  EXPECT_EQ(left, "being packed");
}

}  // namespace
