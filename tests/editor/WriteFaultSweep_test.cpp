// A sweep of failed writes over the changes an installer makes to a plant:
// saving an edited tree, deleting a user (with the renumbering every family
// then makes), copying a plant, importing an archive over a plant and
// deleting a plant, on the real host with the real plug-ins of the families
// that store calls. For each change the dataset layer is made to fail its
// n-th write, truncation, sync or file deletion (ArmWriteFault), one change
// per n, and once more with every write from the n-th on failing (a disk
// that stays full); afterwards every table of the database, read by a connection of its
// own, and every plant notes file hold exactly the old state or exactly the
// new one, and when the change was not stored the installer was shown the
// failure with the database's own reason.
//
// `./setup test` runs a fixed sample of the n (the sanitizer build a tenth
// of it). The full sweep, every n of every change, is one command:
//   CORVIDA_SWEEP=full build/bin/editor_WriteFaultSweep_test
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/ProjectArchive.h"
#include "corvida/shell/PlantList.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/data/WriteFaults.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

#ifndef CORVIDA_SWEEP_SAMPLE_DIVISOR
#define CORVIDA_SWEEP_SAMPLE_DIVISOR 1
#endif

namespace fs = std::filesystem;

namespace {

// The plant node, the grouping devices, block controllers, users, a call
// module and relay modules of their real libraries, with the delivered
// recompute orders.
THostHarnessOptions SweepOptions() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db")};
  for (const char* grouping : {"MAIN", "ACCESS", "USERS"})
    options.Types.push_back(PluginType(grouping, "libDllTrevna.so"));
  const struct {
    const char* classId;
    const char* library;
    const char* table;
    int order;
  } types[] = {{"Garvo", "libDllGarvo.so", "Garvo.db", 100},
               {"Farsel", "libDllFarsel.so", "Farsel.db", 50},
               {"USER", "libDllYelm.so", "Utenti.db", 90},
               {"Wendro", "libDllWendro.so", "Wendro.db", 100}};
  for (const auto& type : types) {
    options.Types.push_back(PluginType(type.classId, type.library, type.table));
    options.Types.back().RecomputeOrder = type.order;
  }
  options.Sql = {};
  options.PlantName = "Sweep plant";
  return options;
}

// Every table of the database in `folder`, read by a connection of its own
// (which also rolls back a journal left behind), one line per row.
std::string DumpDatabase(const std::string& folder) {
  TSession session("SweepDump");
  TDatabase database("SweepDump", session);
  database.SetFolder(folder);
  database.Open();
  std::ostringstream out;
  for (const std::string& table : database.GetTableNames()) {
    TQuery rows("SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid", "SweepDump");
    rows.SetSessionName("SweepDump");
    rows.Open();
    out << "[" << table << "]\n";
    for (; !rows.Eof(); rows.Next()) {
      for (int i = 0; i < rows.FieldCount(); ++i) out << rows.Fields(i).AsString() << '|';
      out << '\n';
    }
  }
  return out.str();
}

// The plant notes files of `folder` and whatever a notes change left beside
// them, by name, with their contents.
std::map<std::string, std::string> NotesFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("PlantNotes", 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files[name] = text.str();
  }
  return files;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The state a change is judged by: the database and the notes.
struct TStoredState {
  std::string Tables;
  std::map<std::string, std::string> Notes;
  bool operator==(const TStoredState&) const = default;
};

template <class T>
const char* Which(const T& now, const T& before, const T& after) {
  return now == before ? "old" : now == after ? "new" : "neither";
}

enum class TRun { SaveEditedTree, DeleteUser, CopyPlant, ImportArchive, DeletePlant };

const char* RunName(TRun run) {
  switch (run) {
    case TRun::SaveEditedTree:
      return "save an edited tree";
    case TRun::DeleteUser:
      return "delete a user";
    case TRun::CopyPlant:
      return "copy a plant";
    case TRun::ImportArchive:
      return "import an archive over a plant";
    case TRun::DeletePlant:
      return "delete a plant";
  }
  return "";
}

// The n tried: every one in the full sweep, else a fixed sample spread over
// the change (its first writes, its middle, its commit at the end), of which
// the sanitizer build takes every tenth.
std::vector<std::int64_t> WritesToFail(std::int64_t count) {
  std::set<std::int64_t> chosen;
  const char* sweep = std::getenv("CORVIDA_SWEEP");
  if (sweep && std::string(sweep) == "full") {
    for (std::int64_t n = 1; n <= count; ++n) chosen.insert(n);
  } else {
    for (std::int64_t n : {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, count / 4, count / 3, count / 2,
                           2 * count / 3, 3 * count / 4, count - 3, count - 2, count - 1, count})
      if (n >= 1 && n <= count) chosen.insert(n);
  }
  std::vector<std::int64_t> list;
  int index = 0;
  for (std::int64_t n : chosen)
    if (index++ % CORVIDA_SWEEP_SAMPLE_DIVISOR == 0) list.push_back(n);
  return list;
}

class WriteFaultSweep : public testing::Test {
 protected:
  // Plant 1: plant > block controller > users > three users, the first with
  // a call module calling the other two; plant > main > access > a relay
  // module whose relays open for them. Its notes, a notes file that a
  // deleted plant 2 left, and an archive of plant 1 exported before its
  // names and notes changed.
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    std::string error;
    ASSERT_TRUE(WriteIniString("DirectoryDB", harness.DataFolder(), &error)) << error;
    harness.Execute("UPDATE Impianti SET ImpProgramId = 'Vyr' WHERE ImpCodice = 1");
    harness.Prompter().SetDefaultAnswer(mrOk);
    TMainInterface& main = harness.Main();
    TTreeNode* plant = Drop("PLANT", nullptr);
    TTreeNode* group = Drop("USERS", Drop("Garvo", plant));
    TTreeNode* users[3] = {Drop("USER", group), Drop("USER", group), Drop("USER", group)};
    TTreeNode* module = Drop("Wendro", users[0]);
    TTreeNode* relays = Drop("Farsel", Drop("ACCESS", Drop("MAIN", plant)));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(main.ComputeAddesses(true));
    for (const auto& [node, second, third] :
         {std::tuple{module, "CfgAddr2", "CfgAddr3"}, std::tuple{relays, "CfgRelayAddr2", "CfgRelayAddr3"}}) {
      ASSERT_TRUE(main.SetRecord(node, second, main.GetData(users[1], kMetaAddressVyr)));
      ASSERT_TRUE(main.SetRecord(node, third, main.GetData(users[2], kMetaAddressVyr)));
    }
    module_.TblDispositivi.Open();
    ASSERT_TRUE(editor.SavePlant());
    WriteText(Folder() / "PlantNotes1.txt", "Notes of plant 1\r\n");
    archive_ = (fs::path(harness.Folder()) / "plant1.tar").string();
    ASSERT_TRUE(ExportProject(harness.DataFolder(), archive_, 1, "Sweep plant", &error)) << error;
    harness.Execute("UPDATE Dispositivi SET DspDescrizione = 'Renamed later' WHERE DspProgramId = 'Wendro'");
    WriteText(Folder() / "PlantNotes1.txt", "Newer notes of plant 1\r\n");
    WriteText(Folder() / "PlantNotes2.txt", "Left by a deleted plant 2\r\n");

    harness.Database().Close();
    pristine_ = fs::path(harness.Folder()) / "pristine.sqlite";
    fs::copy_file(Folder() / TDatabase::kFileName, pristine_);
    pristineNotes_ = NotesFiles(harness.DataFolder());
    harness.Database().Open();
  }

  void TearDown() override {
    ArmWriteFault(0);
    list_.reset();
    editor.ClearTree();
  }

  TTreeNode* Drop(const std::string& classId, TTreeNode* parent) {
    TTreeNode* node = harness.Drop(classId, parent, classId);
    EXPECT_NE(node, nullptr) << classId;
    return node;
  }

  fs::path Folder() const { return harness.DataFolder(); }

  // The database file and the notes as they were made, the plant loaded in
  // the editor and shown in the plant list.
  void Restore() {
    list_.reset();
    editor.ClearTree();
    harness.Database().Close();
    for (const auto& entry : fs::directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("PlantNotes", 0) == 0 || name.rfind(TDatabase::kFileName, 0) == 0)
        fs::remove(entry.path());
    }
    fs::copy_file(pristine_, Folder() / TDatabase::kFileName);
    for (const auto& [name, text] : pristineNotes_) WriteText(Folder() / name, text);
    harness.Database().Open();
    harness.Shell().Code = 1;
    harness.Shell().Name = "Sweep plant";
    editor.LoadPlant(1);
    ASSERT_FALSE(editor.ReadOnly());
    list_ = std::make_unique<TPlantList>(harness.Shell(), harness.Database(), services_);
    list_->Show();
    harness.Prompter().ClearRecord();
  }

  TStoredState Stored() { return {DumpDatabase(Folder().string()), NotesFiles(Folder().string())}; }

  // The second user of the plant, as the editor shows it now.
  TTreeNode* SecondUser() {
    int seen = 0;
    for (TTreeNode* node : harness.Tree()) {
      const auto* record = static_cast<TTreeNodeDeviceData*>(node->Data());
      if (record && record->ProgramId == "USER" && ++seen == 2) return node;
    }
    return nullptr;
  }

  void Change(TRun run) {
    ScriptedPrompter& prompter = harness.Prompter();
    switch (run) {
      case TRun::SaveEditedTree:
        SecondUser()->SetText("Ärztin Süd");
        editor.SavePlant();
        break;
      case TRun::DeleteUser:
        harness.Tree().Select(SecondUser());
        prompter.QueueAnswer(mrYes);
        editor.Remove();
        break;
      case TRun::CopyPlant:
        prompter.QueueText("Copy of the sweep plant");
        list_->CopyPlant();
        break;
      case TRun::ImportArchive:
        prompter.QueueText(archive_);
        prompter.QueueAnswer(mrYes);  // replace the plant of that name
        list_->ImportPlant();
        break;
      case TRun::DeletePlant:
        prompter.QueueAnswer(mrYes);
        list_->DeletePlant();
        break;
    }
    EXPECT_EQ(prompter.PendingAnswers(), 0u) << RunName(run);
  }

  // Whether a box told the installer the change failed, with the reason
  // the dataset layer's fault gives (a full disk, an I/O error).
  bool FailureShown() {
    for (const ScriptedPrompter::Box& box : harness.Prompter().Boxes()) {
      if (box.icon != MsgIcon::Error) continue;
      if (box.text.find("database or disk is full") != std::string::npos ||
          box.text.find("disk I/O error") != std::string::npos)
        return true;
    }
    return false;
  }

  // How many boxes told the installer something (the questions a change
  // asks aside).
  std::size_t BoxesTelling() {
    std::size_t told = 0;
    for (const ScriptedPrompter::Box& box : harness.Prompter().Boxes())
      if (box.buttons == MsgButtons::Ok) ++told;
    return told;
  }

  std::string BoxTexts() {
    std::string texts;
    for (const ScriptedPrompter::Box& box : harness.Prompter().Boxes())
      texts += std::string(MsgIconName(box.icon)) + ": " + box.text + "\n";
    return texts;
  }

  void Sweep(TRun run) {
    SCOPED_TRACE(RunName(run));
    ASSERT_NO_FATAL_FAILURE(Restore());
    const TStoredState before = Stored();
    ArmWriteFault(0);
    Change(run);
    const std::int64_t writes = WritesCounted();
    const TStoredState after = Stored();
    ASSERT_FALSE(FailureShown()) << "the change failed without a fault";
    ASSERT_NE(after, before) << "the change changed nothing";
    ASSERT_GT(writes, 0);
    const std::vector<std::int64_t> tried = WritesToFail(writes);
    std::printf("%s: %lld writes, %zu of them failed in turn\n", RunName(run), static_cast<long long>(writes),
                tried.size());
    for (std::int64_t n : tried) {
      // One write fails, or every write from it on (a disk that stays full,
      // so that nothing done after the failure to tidy up can be stored).
      for (const bool fromThenOn : {false, true}) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) +
                     (fromThenOn ? " and every later one fail" : " fails"));
        ASSERT_NO_FATAL_FAILURE(Restore());
        ArmWriteFault(n, fromThenOn);
        Change(run);
        const bool fired = WriteFaultFired();
        ArmWriteFault(0);
        EXPECT_TRUE(fired);
        const TStoredState now = Stored();
        const bool old = now == before;
        EXPECT_TRUE(old || now == after)
            << "a mixed state: the tables are " << Which(now.Tables, before.Tables, after.Tables)
            << ", the notes " << Which(now.Notes, before.Notes, after.Notes);
        if (old) {
          EXPECT_TRUE(FailureShown()) << "the change was not stored, and the installer was not told why:\n"
                                      << BoxTexts();
          // Boxes of steps that met the failure name a wrong cause. (A disk
          // that stays failed fails the plant list's next reading too: its
          // box names that reading.)
          const bool editorChange = run == TRun::SaveEditedTree || run == TRun::DeleteUser;
          if (!fromThenOn || editorChange) {
            EXPECT_EQ(BoxesTelling(), 1u) << "one failure, one box:\n" << BoxTexts();
          }
        }
      }
    }
  }

  THostHarness harness{SweepOptions()};
  TDatMdlPlant module_{[this] { return harness.Shell().PlantCode(); }};
  TPlantEditorUi ui_;
  TPlantEditor editor{harness.Host(), module_, ui_};
  TPlantListServices services_;
  std::unique_ptr<TPlantList> list_;
  std::string archive_;
  fs::path pristine_;
  std::map<std::string, std::string> pristineNotes_;
};

TEST_F(WriteFaultSweep, SavingAnEditedTree) { Sweep(TRun::SaveEditedTree); }
TEST_F(WriteFaultSweep, DeletingAUserWithItsRenumbering) { Sweep(TRun::DeleteUser); }
TEST_F(WriteFaultSweep, CopyingAPlant) { Sweep(TRun::CopyPlant); }
TEST_F(WriteFaultSweep, ImportingAnArchiveOverAPlant) { Sweep(TRun::ImportArchive); }
TEST_F(WriteFaultSweep, DeletingAPlant) { Sweep(TRun::DeletePlant); }

}  // namespace
