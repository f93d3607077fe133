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
// The same changes are swept with a statement refused for a reason other
// than the disk: the n-th row written refused by a rule or a constraint of
// the table, or the n-th statement that writes refused as SQLite refuses one
// on a table another program holds, one a statement under way locks, or one
// that takes no writes (ArmStatementRefusal). Nothing of the change is then
// kept, and its one box names the refusal.
//
// `./setup test` runs a fixed sample of the n (the sanitizer build a tenth
// of it). The full sweep, every n of every change, is one command:
//   CORVIDA_SWEEP=full build/bin/editor_WriteFaultSweep_test
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/data/WriteFaults.h"
#include "tests/plant/InstallerChangeRig.h"

#ifndef CORVIDA_SWEEP_SAMPLE_DIVISOR
#define CORVIDA_SWEEP_SAMPLE_DIVISOR 1
#endif

namespace fs = std::filesystem;

namespace {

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

// A reason other than the disk for which the database refuses a statement:
// a rule or a constraint the test adds to every table, which refuses the
// statement writing a chosen row, or a table another program holds or that
// takes no writes, which refuses a chosen statement that writes.
struct TRefusal {
  const char* name;
  // Run by the rule when the row written is the chosen one; null: the
  // statement is refused with `code` instead.
  const char* rule;
  int code;
  // What the installer's box says of it.
  const char* reason;
};
const TRefusal kRefusals[] = {
    {"a rule of a trigger", "SELECT RAISE(ABORT, 'refused by a rule of the plant')", 0,
     "refused by a rule of the plant"},
    {"a constraint", "INSERT INTO RefusedRows (x) SELECT NULL", 0, "NOT NULL constraint failed"},
    {"a table another program holds", nullptr, SQLITE_BUSY, "database is locked"},
    {"a table locked by a statement under way", nullptr, SQLITE_LOCKED, "database table is locked"},
    {"a table that takes no writes", nullptr, SQLITE_READONLY, "attempt to write a readonly database"},
};

class WriteFaultSweep : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(rig_.Build());
    rig_.harness.Database().Close();
    pristine_ = fs::path(rig_.harness.Folder()) / "pristine.sqlite";
    fs::copy_file(Folder() / TDatabase::kFileName, pristine_);
    pristineNotes_ = NotesFiles(rig_.harness.DataFolder());
    rig_.harness.Database().Open();
  }

  void TearDown() override {
    ArmWriteFault(0);
    ArmStatementRefusal(0, 0);
    rig_.Unload();
  }

  fs::path Folder() const { return rig_.Folder(); }
  ScriptedPrompter& Prompter() { return rig_.harness.Prompter(); }

  // The database file and the notes as they were made, the plant loaded in
  // the editor and shown in the plant list.
  void Restore() {
    rig_.Unload();
    for (const auto& entry : fs::directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("PlantNotes", 0) == 0 || name.rfind(TDatabase::kFileName, 0) == 0)
        fs::remove(entry.path());
    }
    fs::copy_file(pristine_, Folder() / TDatabase::kFileName);
    for (const auto& [name, text] : pristineNotes_) WriteText(Folder() / name, text);
    ASSERT_NO_FATAL_FAILURE(rig_.Load());
  }

  TStoredState Stored() { return {DumpDatabase(Folder().string()), NotesFiles(Folder().string())}; }

  // Whether a box told the installer the change failed, with one of the
  // `reasons` the database gave.
  bool FailureShown(const std::vector<std::string>& reasons = {"database or disk is full", "disk I/O error"}) {
    for (const ScriptedPrompter::Box& box : Prompter().Boxes()) {
      if (box.icon != MsgIcon::Error) continue;
      for (const std::string& reason : reasons)
        if (box.text.find(reason) != std::string::npos) return true;
    }
    return false;
  }

  // How many boxes told the installer something (the questions a change
  // asks aside).
  std::size_t BoxesTelling() {
    std::size_t told = 0;
    for (const ScriptedPrompter::Box& box : Prompter().Boxes())
      if (box.buttons == MsgButtons::Ok) ++told;
    return told;
  }

  // The installer makes `run`; before and after are what it leaves when it
  // is not stored and when it is, writes_ and statements_ the writes and
  // the statements that write it made.
  void Baseline(TRun run, TStoredState& before, TStoredState& after) {
    before = Stored();
    rig_.Change(run);
    writes_ = WritesCounted();
    statements_ = WritingStatementsCounted();
    after = Stored();
    ASSERT_FALSE(FailureShown()) << "the change failed without a fault:\n" << rig_.BoxTexts();
    ASSERT_NE(after, before) << "the change changed nothing";
  }

  void Sweep(TRun run) {
    SCOPED_TRACE(RunName(run));
    ASSERT_NO_FATAL_FAILURE(Restore());
    TStoredState before, after;
    ArmWriteFault(0);
    ASSERT_NO_FATAL_FAILURE(Baseline(run, before, after));
    const std::int64_t writes = writes_;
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
        rig_.Change(run);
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
                                      << rig_.BoxTexts();
          // Boxes of steps that met the failure name a wrong cause. (A disk
          // that stays failed fails the plant list's next reading too: its
          // box names that reading.)
          const bool editorChange = run == TRun::SaveEditedTree || run == TRun::DeleteUser;
          if (!fromThenOn || editorChange) {
            EXPECT_EQ(BoxesTelling(), 1u) << "one failure, one box:\n" << rig_.BoxTexts();
          }
        }
      }
    }
  }

  // Adds the rules of the test to every table of the plant database: each
  // row written is counted in RefusalCount, and when it is the `n`-th from
  // now (0: none) `rule` runs.
  void AddRules(std::int64_t n, const char* rule) {
    TDatabase& database = rig_.harness.Database();
    database.ExecuteDirect(
        "CREATE TEMP TABLE RefusedRows (x NOT NULL); CREATE TEMP TABLE RefusalCount (n, target);"
        "INSERT INTO RefusalCount VALUES (0, " +
        std::to_string(n) + ")");
    std::string rules;
    for (const std::string& table : database.GetTableNames())
      for (const char* change : {"INSERT", "UPDATE", "DELETE"})
        rules += std::string("CREATE TEMP TRIGGER \"Refuse ") + change + " " + table + "\" BEFORE " + change +
                 " ON main.\"" + table + "\" BEGIN UPDATE RefusalCount SET n = n + 1; " +
                 (rule ? std::string(rule) : "SELECT 0") + " WHERE (SELECT n = target FROM RefusalCount); END;";
    database.ExecuteDirect(rules);
  }

  void RefusalSweep(TRun run) {
    SCOPED_TRACE(RunName(run));
    ASSERT_NO_FATAL_FAILURE(Restore());
    TStoredState before, after;
    ASSERT_NO_FATAL_FAILURE(AddRules(0, nullptr));
    ArmStatementRefusal(0, 0);
    ASSERT_NO_FATAL_FAILURE(Baseline(run, before, after));
    const std::int64_t statements = statements_;
    const std::int64_t rows = std::stoll(rig_.harness.Scalar("SELECT n FROM RefusalCount"));
    ASSERT_GT(rows, 0);
    ASSERT_GT(statements, 0);
    std::printf("%s: %lld rows written by %lld statements\n", RunName(run), static_cast<long long>(rows),
                static_cast<long long>(statements));
    for (const TRefusal& refusal : kRefusals) {
      const std::int64_t count = refusal.rule ? rows : statements;
      for (std::int64_t n : WritesToFail(count)) {
        SCOPED_TRACE(std::string(refusal.rule ? "row " : "statement ") + std::to_string(n) + " of " +
                     std::to_string(count) + " refused by " + refusal.name);
        ASSERT_NO_FATAL_FAILURE(Restore());
        if (refusal.rule) {
          ASSERT_NO_FATAL_FAILURE(AddRules(n, refusal.rule));
        } else {
          ASSERT_NO_FATAL_FAILURE(AddRules(0, nullptr));
          ArmStatementRefusal(n, refusal.code);
        }
        rig_.Change(run);
        ArmStatementRefusal(0, 0);
        const TStoredState now = Stored();
        EXPECT_TRUE(now == before) << "a refused change was kept: the tables are "
                                   << Which(now.Tables, before.Tables, after.Tables) << ", the notes "
                                   << Which(now.Notes, before.Notes, after.Notes) << "\n"
                                   << rig_.BoxTexts();
        EXPECT_TRUE(FailureShown({refusal.reason})) << "the refusal was not named:\n" << rig_.BoxTexts();
        EXPECT_EQ(BoxesTelling(), 1u) << "one refusal, one box:\n" << rig_.BoxTexts();
        if (HasFailure()) return;
      }
    }
  }

  TInstallerChangeRig rig_;
  std::int64_t writes_ = 0, statements_ = 0;
  fs::path pristine_;
  std::map<std::string, std::string> pristineNotes_;
};

TEST_F(WriteFaultSweep, SavingAnEditedTree) { Sweep(TRun::SaveEditedTree); }
TEST_F(WriteFaultSweep, DeletingAUserWithItsRenumbering) { Sweep(TRun::DeleteUser); }
TEST_F(WriteFaultSweep, CopyingAPlant) { Sweep(TRun::CopyPlant); }
TEST_F(WriteFaultSweep, ImportingAnArchiveOverAPlant) { Sweep(TRun::ImportArchive); }
TEST_F(WriteFaultSweep, DeletingAPlant) { Sweep(TRun::DeletePlant); }

// The same changes with one row refused by the database for a reason of its
// own instead of a failed write: the change is not kept, and its one box
// names the refusal.
TEST_F(WriteFaultSweep, SavingAnEditedTreeWithARowRefused) { RefusalSweep(TRun::SaveEditedTree); }
TEST_F(WriteFaultSweep, DeletingAUserWithARowOfItsRenumberingRefused) { RefusalSweep(TRun::DeleteUser); }
TEST_F(WriteFaultSweep, CopyingAPlantWithARowRefused) { RefusalSweep(TRun::CopyPlant); }
TEST_F(WriteFaultSweep, ImportingAnArchiveWithARowRefused) { RefusalSweep(TRun::ImportArchive); }
TEST_F(WriteFaultSweep, DeletingAPlantWithARowRefused) { RefusalSweep(TRun::DeletePlant); }

}  // namespace
