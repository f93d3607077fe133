// The database folder chooser's rules on real folders: switching to a folder
// that holds a database, the copy offer, missing and damaged folders, creating
// a database (asking before replacing one), new folders and the buttons'
// arrangement.
#include "corvida/shell/DatabaseFolderChooser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "corvida/plant/DatabaseFolder.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/Settings.h"
#include "platform/data/DataSet.h"
#include "platform/data/WriteFaults.h"
#include "tests/support/OtherProgram.h"

namespace fs = std::filesystem;

namespace {

// Opened in binary so that notes compare byte for byte, whatever their code page. A file that
// cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ChooserTest : public testing::Test {
 protected:
  void SetUp() override {
    // Gives each test its own folder, chooser-1, chooser-2 and so on. CORVIDA_CONFIG_DIR must be
    // set before the tests run, since the path is built from it directly.
    static int counter = 0;
    base_ = fs::path(std::getenv("CORVIDA_CONFIG_DIR")) / ("chooser-" + std::to_string(++counter));
    fs::remove_all(base_);
    fs::create_directories(base_);
    // Without this, a "DirectoryDB" written by an earlier test would still be in the settings.
    fs::remove(GetIniFileName());
    // A box that no test queued an answer for fails the test, so each test queues exactly the
    // boxes it expects.
    prompter_.SetUnansweredHandler(
        [](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });

    // The actions write to log_ in the order they are called, which lets a test check the whole
    // switching sequence with one string comparison.
    actions_.CloseChild = [this] { log_ += "close;"; };
    actions_.DatabasePath = [this] { return current_; };
    actions_.ConnectDatabase = [this](const std::string& folder) {
      // The check comes before current_ and log_ change, so a refused connection leaves the
      // previous folder current and no "connect" entry in the log.
      if (!CheckPath(folder)) throw std::runtime_error("cannot connect");
      current_ = folder;
      log_ += "connect " + fs::path(folder).filename().string() + ";";
    };
    actions_.SetCurrentPlant = [this](int code, const std::string& name) {
      // Code and name are joined without a space, so plant 0 with an empty name is logged as
      // "plant 0;".
      log_ += "plant " + std::to_string(code) + name + ";";
    };
    actions_.ShowSites = [this] { log_ += "sites;"; };
    actions_.SetHourglass = [this](bool on) { hourglass_ = on; };
  }
  void TearDown() override { fs::remove_all(base_); }

  // A folder holding a sound empty database.
  std::string DatabaseFolder(const std::string& name) {
    // The folder is not made beforehand; the extraction creates it.
    const std::string folder = (base_ / name).string();
    std::string error;
    EXPECT_TRUE(ExtractDatabaseArchive(Archive(), folder, &error)) << error;
    return folder;
  }
  static std::string Archive() { return ProgramFolder() + "/ZeroDB.tar"; }
  // Unlike DatabaseFolder, this makes a folder without a database in it, and any missing parents.
  std::string Folder(const std::string& name) {
    fs::create_directories(base_ / name);
    return (base_ / name).string();
  }

  fs::path base_;
  ScriptedPrompter prompter_;
  TDatabaseFolderActions actions_;
  std::string current_;
  std::string log_;
  bool hourglass_ = false;
};

TEST_F(ChooserTest, FolderWithADatabaseIsSwitchedToAtOnce) {
  current_ = DatabaseFolder("old");
  const std::string chosen = DatabaseFolder("new");
  ASSERT_TRUE(WriteIniString("DirectoryDB", current_));
  TDatabaseFolderChooser chooser(actions_);
  EXPECT_EQ(chooser.Begin(false), current_);
  EXPECT_TRUE(chooser.ConfirmSelect(chosen));
  // There is no "sites;" at the end: that step follows only when the database was newly copied or
  // created, as the tests below show.
  EXPECT_EQ(log_, "close;connect new;plant 0;");
  EXPECT_EQ(ReadIniString("DirectoryDB"), chosen);
  EXPECT_TRUE(prompter_.Boxes().empty());
  EXPECT_FALSE(hourglass_);

  log_.clear();
  EXPECT_TRUE(chooser.ConfirmSelect(chosen));  // the folder in use simply reconnects
  EXPECT_EQ(log_, "close;connect new;plant 0;");
}

TEST_F(ChooserTest, MissingOrDamagedFolderWithoutAValidDatabaseIsRefused) {
  const std::string damaged = Folder("damaged");
  std::ofstream(fs::path(damaged) / kDatabaseFileName) << "not a database";
  const std::string empty = Folder("empty");
  // Nine combinations: no current folder, a vanished one and a damaged one, each against a
  // missing, a damaged and an empty choice. None of the current folders holds a database worth
  // copying, so even the empty folder is refused without the copy offer.
  for (const std::string& current : {std::string(), (base_ / "gone").string(), damaged}) {
    for (const std::string& chosen : {(base_ / "missing").string(), damaged, empty}) {
      current_ = current;
      // A marker value, so that any write to the setting by a refused choice would be seen.
      ASSERT_TRUE(WriteIniString("DirectoryDB", "before"));
      prompter_.ClearRecord();
      TDatabaseFolderChooser chooser(actions_);
      chooser.Begin(false);
      prompter_.QueueAnswer(mrOk);
      EXPECT_FALSE(chooser.ConfirmSelect(chosen)) << chosen;
      ASSERT_EQ(prompter_.Boxes().size(), 1u);
      EXPECT_EQ(prompter_.LastBox().text, kIncorrectDirectoryMessage);
      EXPECT_EQ(prompter_.LastBox().icon, MsgIcon::Error);
      EXPECT_EQ(ReadIniString("DirectoryDB"), "before");
      EXPECT_EQ(log_, "");
    }
  }
  // "not a database" is 14 characters long, so the size shows that the damaged file was neither
  // replaced nor cut.
  EXPECT_EQ(fs::file_size(fs::path(damaged) / kDatabaseFileName), 14u);  // left as it was
}

TEST_F(ChooserTest, EmptyFolderIsOfferedACopyOfTheCurrentDatabase) {
  current_ = DatabaseFolder("old");
  const std::string chosen = Folder("copy");
  TDatabaseFolderChooser chooser(actions_);
  chooser.Begin(false);

  // Declining leaves the folder without a database file and the dialog open. The log compared at
  // the end starts with the accepted attempt, so the declined one ran no action at all.
  prompter_.QueueAnswer(mrNo);
  EXPECT_FALSE(chooser.ConfirmSelect(chosen));
  EXPECT_EQ(prompter_.LastBox().text, kCopyQuestion);
  EXPECT_EQ(prompter_.LastBox().buttons, MsgButtons::YesNo);
  EXPECT_FALSE(fs::exists(fs::path(chosen) / kDatabaseFileName));

  prompter_.QueueAnswer(mrYes);
  EXPECT_TRUE(chooser.ConfirmSelect(chosen));
  EXPECT_TRUE(CheckPath(chosen));
  // After a copy the sites are shown as well, which does not happen when the chosen folder already
  // had a database.
  EXPECT_EQ(log_, "close;connect copy;plant 0;sites;");
  EXPECT_EQ(ReadIniString("DirectoryDB"), chosen);
}

// The copy carries the plants' notes; notes already in the chosen folder
// (of a plant whose database was lost there) never stand for a copied plant
// of the same number: they are set aside under a name the installer is
// told of, and the copy into an empty folder brings every plant's notes.
TEST_F(ChooserTest, TheCopyCarriesThePlantsNotesAndSetsAsideNotesFoundThere) {
  current_ = DatabaseFolder("old");
  std::ofstream(fs::path(current_) / "PlantNotes1.txt") << "Haus Sonnenweg: Schl\xFCssel beim Nachbarn";
  // A second plant, with no notes waiting in the target, shows that all notes are copied and not
  // just those that collide.
  std::ofstream(fs::path(current_) / "PlantNotes60000.txt") << "notes of plant 60000";
  struct Case {
    const char* name;
    bool oldNotes;
  } const cases[] = {{"copy-over-old-notes", true}, {"copy-into-empty", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string chosen = Folder(c.name);
    if (c.oldNotes)
      std::ofstream(fs::path(chosen) / "PlantNotes1.txt") << "Notes of the old Ringstrasse plant 1";
    prompter_.ClearRecord();
    log_.clear();
    TDatabaseFolderChooser chooser(actions_);
    chooser.Begin(false);
    // The first answer accepts the copy. The second closes the box about the notes set aside,
    // which appears only when there were old ones.
    prompter_.QueueAnswer(mrYes);
    if (c.oldNotes) prompter_.QueueAnswer(mrOk);
    EXPECT_TRUE(chooser.ConfirmSelect(chosen));
    EXPECT_TRUE(CheckPath(chosen));
    EXPECT_EQ(ReadFile(fs::path(chosen) / "PlantNotes1.txt"), "Haus Sonnenweg: Schl\xFCssel beim Nachbarn");
    EXPECT_EQ(ReadFile(fs::path(chosen) / "PlantNotes60000.txt"), "notes of plant 60000");
    std::vector<fs::path> setAside;
    // The end of the set-aside name is not fixed, so the folder is searched for names that begin
    // with the known part.
    for (const auto& entry : fs::directory_iterator(chosen))
      if (entry.path().filename().string().rfind("PlantNotes1.txt.set-aside-", 0) == 0)
        setAside.push_back(entry.path());
    ASSERT_EQ(setAside.size(), c.oldNotes ? 1u : 0u);
    if (c.oldNotes) {
      EXPECT_EQ(ReadFile(setAside[0]), "Notes of the old Ringstrasse plant 1");
      // Box 0 is the copy question and box 1 the notice, which must give the full path under which
      // the old notes can be found.
      EXPECT_NE(prompter_.Boxes().at(1).text.find(setAside[0].string()), std::string::npos)
          << prompter_.Boxes().at(1).text;
    }
    // The successful switch made the copy the current folder. Without this reset the second case
    // would copy from the first case's folder instead of from "old".
    current_ = (base_ / "old").string();
  }
}

// A folder another program holds is in use: whatever its check says (a
// file in the middle of that program's commit or pack cannot be read), the
// installer is told so and nothing is offered to be copied over it.
TEST_F(ChooserTest, AFolderAnotherProgramHoldsIsInUseAndNeverCopiedOver) {
  current_ = DatabaseFolder("old");
  const std::string chosen = Folder("held");
  // The content is unreadable as a database on purpose: judged by its check alone, this folder
  // would get the incorrect-directory message or a copy offer.
  std::ofstream(fs::path(chosen) / kDatabaseFileName) << "being packed";
  TOtherProgram other(chosen);
  // If the folder is not really held, the rest of the test would prove nothing, so it stops here.
  ASSERT_TRUE(other.Held());
  TDatabaseFolderChooser chooser(actions_);
  chooser.Begin(false);
  prompter_.QueueAnswer(mrOk);
  EXPECT_FALSE(chooser.ConfirmSelect(chosen));
  ASSERT_EQ(prompter_.Boxes().size(), 1u);
  // Only the start of the message is compared, because what follows names the holder.
  EXPECT_EQ(prompter_.LastBox().text.rfind("The database in " + chosen + " is in use by ", 0), 0u)
      << prompter_.LastBox().text;
  EXPECT_EQ(prompter_.LastBox().icon, MsgIcon::Error);
  EXPECT_EQ(ReadFile(fs::path(chosen) / kDatabaseFileName), "being packed");
  EXPECT_EQ(log_, "");
}

TEST_F(ChooserTest, FailedCopyKeepsTheDialogOpenAndTheSettings) {
  current_ = DatabaseFolder("old");
  ASSERT_TRUE(WriteIniString("DirectoryDB", current_));
  // A valid current database makes the chooser offer a copy even for a missing folder. The copy
  // itself then fails, so two boxes need answers: the question and the error.
  const std::string missing = (base_ / "missing").string();  // cannot be copied into
  TDatabaseFolderChooser chooser(actions_);
  chooser.Begin(false);
  prompter_.QueueAnswer(mrYes);
  prompter_.QueueAnswer(mrOk);
  EXPECT_FALSE(chooser.ConfirmSelect(missing));
  EXPECT_EQ(prompter_.LastBox().text.rfind(kCopyFailedMessage, 0), 0u) << prompter_.LastBox().text;
  EXPECT_EQ(prompter_.LastBox().icon, MsgIcon::Error);
  EXPECT_EQ(ReadIniString("DirectoryDB"), current_);
  // An empty log means the copy is attempted before the child window is closed, so a failure
  // leaves the running program undisturbed.
  EXPECT_EQ(log_, "");
}

TEST_F(ChooserTest, FailedConnectionIsReportedAndStillCloses) {
  current_ = DatabaseFolder("old");
  const std::string chosen = DatabaseFolder("new");
  actions_.ConnectDatabase = [](const std::string&) { throw std::runtime_error("locked"); };
  TDatabaseFolderChooser chooser(actions_);
  chooser.Begin(false);
  prompter_.QueueAnswer(mrOk);
  // Selecting reports the failed connection but still returns true and keeps the new folder in the
  // settings. Creating a database behaves differently and goes back to the old one.
  EXPECT_TRUE(chooser.ConfirmSelect(chosen));
  EXPECT_EQ(prompter_.LastBox().text, std::string(kConnectionFailedMessage) + "\nlocked");
  EXPECT_EQ(prompter_.LastBox().icon, MsgIcon::Error);
  EXPECT_EQ(ReadIniString("DirectoryDB"), chosen);
}

TEST_F(ChooserTest, CreatingOverAnExistingDatabaseAsksFirst) {
  const std::string empty = Folder("empty");
  const std::string existing = DatabaseFolder("existing");
  TDatabaseFolderChooser chooser(actions_);
  chooser.Begin(true);
  EXPECT_TRUE(chooser.CreateMode());
  // ConfirmCreate only decides whether creating may go on. An empty folder and one that does not
  // exist yet both pass without a question.
  EXPECT_TRUE(chooser.ConfirmCreate(empty));
  EXPECT_TRUE(chooser.ConfirmCreate((base_ / "not-yet").string()));
  EXPECT_TRUE(prompter_.Boxes().empty());

  prompter_.QueueAnswer(mrNo);
  EXPECT_FALSE(chooser.ConfirmCreate(existing));
  EXPECT_EQ(prompter_.LastBox().text, kOverwriteQuestion);
  prompter_.QueueAnswer(mrYes);
  EXPECT_TRUE(chooser.ConfirmCreate(existing));
}

TEST_F(ChooserTest, CreateRestoresTheEmptyDatabaseAndSwitchesToIt) {
  current_ = DatabaseFolder("old");
  ASSERT_TRUE(WriteIniString("DirectoryDB", current_));
  // Neither "fresh" nor "db" exists, so creating must make both levels. The log shows just the
  // last part of the path, hence "connect db".
  const std::string target = (base_ / "fresh" / "db").string();
  TDatabaseFolderChooser chooser(actions_);
  chooser.Begin(true);
  EXPECT_EQ(chooser.FinishCreate(target, Archive()), mrOk);
  EXPECT_TRUE(CheckPath(target));
  EXPECT_EQ(log_, "close;connect db;plant 0;sites;");
  EXPECT_EQ(ReadIniString("DirectoryDB"), target);
  EXPECT_FALSE(hourglass_);
}

TEST_F(ChooserTest, CreateFromAMissingArchiveChangesNothing) {
  current_ = DatabaseFolder("old");
  ASSERT_TRUE(WriteIniString("DirectoryDB", current_));
  TDatabaseFolderChooser chooser(actions_);
  chooser.Begin(true);
  prompter_.QueueAnswer(mrOk);
  EXPECT_EQ(chooser.FinishCreate(Folder("target"), (base_ / "none.tar").string()), kCreateRestoreFailed);
  EXPECT_EQ(prompter_.LastBox().text.rfind(kCopyFailedMessage, 0), 0u) << prompter_.LastBox().text;
  // The message must name the archive that could not be read, so the installer can tell what is
  // missing.
  EXPECT_NE(prompter_.LastBox().text.find("none.tar"), std::string::npos) << prompter_.LastBox().text;
  EXPECT_EQ(prompter_.LastBox().icon, MsgIcon::Error);
  EXPECT_EQ(ReadIniString("DirectoryDB"), current_);
  // The restore comes before any switching, so its failure closes and connects nothing.
  EXPECT_EQ(log_, "");
}

TEST_F(ChooserTest, CreateThatCannotConnectGoesBackToThePreviousDatabase) {
  current_ = DatabaseFolder("old");
  ASSERT_TRUE(WriteIniString("DirectoryDB", current_));
  const std::string old = current_;
  int calls = 0;
  actions_.ConnectDatabase = [&](const std::string& folder) {
    // Only the first connection, to the new folder, fails. The second call is the chooser's own
    // return to the previous database and succeeds.
    if (++calls == 1) throw std::runtime_error("cannot connect");
    current_ = folder;
  };
  TDatabaseFolderChooser chooser(actions_);
  chooser.Begin(true);
  prompter_.QueueAnswer(mrOk);
  // The result is mrOk although the old database is in use again, so a caller cannot read it as
  // proof that the new one is open.
  EXPECT_EQ(chooser.FinishCreate(Folder("target"), Archive()), mrOk);
  EXPECT_EQ(current_, old);
  EXPECT_EQ(prompter_.LastBox().text, kConnectionFailedMessage);
  EXPECT_EQ(prompter_.LastBox().icon, MsgIcon::Error);
  EXPECT_EQ(ReadIniString("DirectoryDB"), old);
  // This test's connect action does not log, and no "plant 0;" appears because the current plant
  // is not reset when the chooser goes back.
  EXPECT_EQ(log_, "close;sites;");
}

// "&Create" over the folder of the database the program has open, one step
// of the restore refused by the disk (each step in turn): the program goes
// on with the database the folder then holds, the new one when the restore
// is done (a step after it that failed told as "Done, but"), the old one
// when it failed, and that database takes changes. A failure is never told
// over a file that was replaced under the open database.
TEST_F(ChooserTest, CreatingOverTheOpenFolderGoesOnWithTheDatabaseTheFolderHolds) {
  current_ = DatabaseFolder("open");
  const fs::path pristine = base_ / "pristine";
  TSession session("ChooserOpen");
  TDatabase database("ChooserOpen", session);
  database.SetFolder(current_);
  database.Open();
  database.ExecuteDirect("INSERT INTO Impianti (ImpCodice, ImpDescrizione, ImpStato) VALUES (7, 'Alt', 'V')");
  // Closed before the folder is copied, so that the pristine copy is taken from files no longer in
  // use.
  database.Close();
  std::ofstream(fs::path(current_) / "PlantNotes7.txt") << "Anlage 7: Schl\xFCssel beim Hausmeister";
  fs::copy(current_, pristine);
  actions_.ConnectDatabase = [&](const std::string& folder) {
    database.Close();
    database.SetFolder(folder);
    database.Open();
  };
  // Tells the two databases apart through the open connection: 1 means the old one with plant 7, 0
  // the new empty one.
  auto plantSeven = [&] {
    TQuery query("SELECT COUNT(*) FROM Impianti WHERE ImpCodice = 7", "ChooserOpen");
    query.SetSessionName("ChooserOpen");
    query.Open();
    return query.Fields(0).AsInteger();
  };
  // The number of boxes differs from step to step, so a default answer replaces the usual queue.
  prompter_.SetDefaultAnswer(mrOk);
  int created = 0, failed = 0, doneBut = 0;
  bool fired = true;
  // Refuses step 1, then step 2, and so on until the armed refusal no longer fires. If the restore
  // had 10 steps, round 11 would run undisturbed and end the loop, which also covers the plain
  // success.
  for (int step = 1; fired; ++step) {
    SCOPED_TRACE("step " + std::to_string(step) + " refused");
    // An earlier round may have replaced the database or set its notes aside, so each round starts
    // again from the pristine copy.
    fs::remove_all(current_);
    fs::copy(pristine, current_);
    database.SetFolder(current_);
    database.Open();
    prompter_.ClearRecord();
    TDatabaseFolderChooser chooser(actions_);
    chooser.Begin(true);
    // Armed just before FinishCreate and disarmed right after it, so the refusal cannot hit the
    // test's own preparation or its later queries. Whether it fired is read before disarming.
    ArmStepRefusal(step, EIO);
    const int result = chooser.FinishCreate(current_, Archive());
    fired = StepRefusalFired();
    ArmStepRefusal(0, 0);
    bool toldDoneBut = false, toldSetAside = false;
    for (const auto& box : prompter_.Boxes()) {
      toldDoneBut = toldDoneBut || box.text.rfind("Done, but ", 0) == 0;
      toldSetAside = toldSetAside || box.text.find("PlantNotes7.txt.set-aside-") != std::string::npos;
    }
    // On success the folder must hold the new database, with the old notes moved aside and the
    // installer told. On failure the old database must still answer, and neither "Done, but" nor a
    // set-aside notice may appear.
    if (result == mrOk) {
      // The conditional picks the counter itself, and the increment applies to whichever was
      // picked.
      ++(toldDoneBut ? doneBut : created);
      EXPECT_EQ(plantSeven(), 0);
      EXPECT_TRUE(toldSetAside);
      EXPECT_FALSE(fs::exists(fs::path(current_) / "PlantNotes7.txt"));
    } else {
      ++failed;
      EXPECT_EQ(result, kCreateRestoreFailed);
      EXPECT_FALSE(toldDoneBut);
      EXPECT_FALSE(toldSetAside);
      EXPECT_EQ(plantSeven(), 1);
    }
    // Reading is not enough: the insert shows that the database the program goes on with can still
    // be written.
    EXPECT_NO_THROW(database.ExecuteDirect("INSERT INTO Impianti (ImpCodice, ImpStato) VALUES (8, 'V')"));
    database.Close();
  }
  // Guards against an empty proof: each of the three outcomes must have occurred in at least one
  // round.
  EXPECT_GT(created, 0);
  EXPECT_GT(failed, 0);
  EXPECT_GT(doneBut, 0);
}

TEST_F(ChooserTest, NewFolderIsMadeWithItsParents) {
  TDatabaseFolderChooser chooser(actions_);
  prompter_.QueueText("a/b");
  EXPECT_EQ(chooser.MakeNewFolder(base_.string()), (base_ / "a" / "b").string());
  EXPECT_TRUE(fs::is_directory(base_ / "a" / "b"));
  EXPECT_EQ(prompter_.Prompts().back().prompt, kNewFolderPrompt);

  prompter_.QueueCancel();
  // Cancelling and failing both return an empty string; only the failure shows a box.
  EXPECT_EQ(chooser.MakeNewFolder(base_.string()), "");

  std::ofstream(base_ / "file") << "x";  // a file where the folder should go
  prompter_.QueueText("file");
  prompter_.QueueAnswer(mrOk);
  EXPECT_EQ(chooser.MakeNewFolder(base_.string()), "");
  EXPECT_EQ(prompter_.LastBox().text, kNewFolderFailed);
  EXPECT_EQ(prompter_.LastBox().icon, MsgIcon::Error);
}

TEST(ArrangeButtons, GroupIsCentredWithOkRightmost) {
  struct Case {
    // The expected positions run from the rightmost button to the left, 75 + 10 = 85 apart: for
    // two buttons (403 - 170 + 10) / 2 = 121, then 403 - 75 - 121 = 207 and 207 - 85 = 122.
    int panel, width, count;
    std::vector<int> lefts;
  };
  const Case cases[] = {
      {403, 75, 2, {207, 122}},      // 403 - 75 - (403 - 170 + 10) / 2
      {403, 75, 3, {249, 164, 79}},  // 403 - 75 - (403 - 255 + 10) / 2
      {100, 75, 3, {97, 12, -73}},   // a panel too narrow: halved towards zero
  };
  for (const auto& c : cases) EXPECT_EQ(ArrangeButtonLefts(c.panel, c.width, c.count), c.lefts) << c.panel;
}

}  // namespace
