// A program stopped in the middle of a plant change that carries its notes:
// the next open of the database for writing leaves the plant and its notes
// both as they were, or both as the change made them.
#include "corvida/plant/PlantNotesChange.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DeliveredDatabaseFixture.h"
#include "corvida/plant/PlantChanges.h"
#include "platform/FileReplacement.h"
#include "platform/SystemError.h"
#include "platform/data/DataSet.h"
#include "platform/data/FolderLock.h"
#include "platform/data/WriteFaults.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// What a notes change leaves beside the notes while it is under way.
std::vector<std::string> LeftBeside(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".kept-") != std::string::npos || name.find(".made-") != std::string::npos)
      names.push_back(name);
  }
  return names;
}

class PlantNotesChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = NewTestFolder("notes-change");
    folder_ = root_ / "Data";
    CopyDeliveredDatabase(folder_);
    TSession session("NotesSetUp");
    TDatabase database("NotesSetUp", session);
    database.SetFolder(folder_.string());
    database.Open();
    code_ = CreatePlant(database, "Vyr", "old");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Notes() const { return folder_ / ("PlantNotes" + std::to_string(code_) + ".txt"); }

  // The plant's description, opening the database as the next program
  // would; "~" when the plant is gone.
  std::string ReopenedDescription() {
    TSession session("NotesAfter");
    TDatabase database("NotesAfter", session);
    database.SetFolder(folder_.string());
    database.Open();
    TQuery query("SELECT ImpDescrizione FROM Impianti WHERE ImpCodice = :code", "NotesAfter");
    query.SetSessionName("NotesAfter");
    query.ParamByName("code").SetAsInteger(code_);
    query.Open();
    return query.Eof() ? "~" : query.Fields(0).AsString();
  }

  // The database as set up, to start each case of a table from.
  void KeepSetUp() {
    setUp_ = (folder_ / TDatabase::kFileName).string() + ".setup";
    fs::copy_file(folder_ / TDatabase::kFileName, setUp_, fs::copy_options::overwrite_existing);
  }
  void BackToSetUp(const std::string& notes) {
    fs::copy_file(setUp_, folder_ / TDatabase::kFileName, fs::copy_options::overwrite_existing);
    fs::remove(folder_ / (std::string(TDatabase::kFileName) + "-journal"));
    fs::remove(Notes());
    WriteText(Notes(), notes);
  }

  using TChange = std::function<int(TDatabase&, TTransaction&, TPlantNotesChange&)>;

  // Changes the plant as an import does (description "new", its notes
  // changed by `change`, which may commit); what `change` answers.
  int ChangePlant(const TChange& change) {
    TSession session("NotesChange");
    TDatabase database("NotesChange", session);
    database.SetFolder(folder_.string());
    database.Open();
    TTransaction transaction(database);
    database.ExecuteDirect("UPDATE Impianti SET ImpDescrizione = 'new' WHERE ImpCodice = " +
                           std::to_string(code_));
    TPlantNotesChange notes(database, Notes().string());
    return change(database, transaction, notes);
  }

  // A child process makes the change (ChangePlant, `change` answering the
  // child's exit status; it may stop the child); the child's exit status.
  int ChangeInAChild(const TChange& change) {
    const pid_t child = ::fork();
    if (child == 0) {
      // Stopped as a kill would: no destructor runs after the change.
      ChangePlant([&](TDatabase& database, TTransaction& transaction, TPlantNotesChange& notes) -> int {
        ::_exit(change(database, transaction, notes));
      });
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The import's new notes put in place, and the child stopped right before
  // its commit.
  void StopRightBeforeTheCommit() {
    ASSERT_EQ(ChangeInAChild([](TDatabase&, TTransaction&, TPlantNotesChange& notes) {
                std::string reason;
                return notes.Replace("new notes", reason) && notes.Apply(reason) ? 0 : 3;
              }),
              0);
  }

  fs::path root_, folder_;
  std::string setUp_;
  int code_ = 0;
};

// The open after a stopped change whose settle has one step refused by the
// disk (each step in turn, for each error): the open stops, naming the
// folder and the cause, and leaves the journal and the kept notes; the next
// open that settles shows the plant and its notes as they were.
TEST_F(PlantNotesChangeTest, ARefusedSettleStepStopsTheOpenAndTheNextOpenSettles) {
  KeepSetUp();
  for (const int error : {EIO, ENOSPC, EROFS}) {
    bool fired = true;
    for (int step = 1; fired; ++step) {
      SCOPED_TRACE(std::string(std::strerror(error)) + " at step " + std::to_string(step));
      BackToSetUp("old notes");
      StopRightBeforeTheCommit();
      std::string refusal;
      {
        TSession session("NotesRefused");
        TDatabase database("NotesRefused", session);
        database.SetFolder(folder_.string());
        ArmStepRefusal(step, error);
        try {
          database.Open();
        } catch (const EUnsettledChange& e) {
          refusal = e.what();
        }
        fired = StepRefusalFired();
        ArmStepRefusal(0, 0);
      }
      if (!refusal.empty()) {
        EXPECT_NE(refusal.find(folder_.string()), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(FormatSystemError(static_cast<unsigned long>(error))), std::string::npos)
            << refusal;
      }
      EXPECT_EQ(ReopenedDescription(), "old");
      EXPECT_EQ(ReadText(Notes()), "old notes");
      EXPECT_EQ(ReopenedDescription(), "old");
      EXPECT_EQ(ReadText(Notes()), "old notes");
      EXPECT_EQ(LeftBeside(folder_), std::vector<std::string>{});
    }
  }
}

// A change refused by the database for a reason of its own (busy) is doomed:
// its commit never puts the new notes in place, and a program stopped at any
// step of that commit leaves the plant and its notes as they were.
TEST_F(PlantNotesChangeTest, ADoomedCommitStoppedAtAnyStepLeavesThePlantAndItsNotesAsTheyWere) {
  KeepSetUp();
  bool stopped = true;
  for (int step = 1; stopped; ++step) {
    SCOPED_TRACE("stopped at step " + std::to_string(step));
    BackToSetUp("old notes");
    const int status =
        ChangeInAChild([&](TDatabase& database, TTransaction& transaction, TPlantNotesChange& notes) {
          std::string reason;
          if (!notes.Replace("new notes", reason)) return 3;
          ArmStatementRefusal(1, SQLITE_BUSY);
          try {
            database.ExecuteDirect("UPDATE Impianti SET ImpMonitorFlag = 0 WHERE ImpCodice = " +
                                   std::to_string(code_));
          } catch (const EDatabaseError&) {
          }
          ArmStop(step);
          try {
            transaction.Commit(&notes);
            return 4;  // a doomed change never commits
          } catch (const EDatabaseError&) {
          }
          return 0;
        });
    stopped = status == kStoppedExitStatus;
    ASSERT_TRUE(stopped || status == 0) << status;
    EXPECT_EQ(ReopenedDescription(), "old");
    EXPECT_EQ(ReadText(Notes()), "old notes");
    EXPECT_EQ(LeftBeside(folder_), std::vector<std::string>{});
  }
}

// A commit that the disk refuses (each write of it in turn), whose notes
// cannot then be put back either (each step of that in turn): the failure is
// told, and the next open puts the notes back with the plant as it was. It
// does not take the change for committed because the rollback removed the
// journal: the database's own mark says the change did not commit.
TEST_F(PlantNotesChangeTest, ACommitThatFailsAndCannotPutItsNotesBackIsUndoneAtTheNextOpen) {
  KeepSetUp();
  int undoRefused = 0, runs = 0;
  bool writeFailed = true;
  for (int write = 1; writeFailed; ++write) {
    bool stepRefused = true;
    for (int step = 1; stepRefused && writeFailed; ++step) {
      SCOPED_TRACE("write " + std::to_string(write) + " failed, step " + std::to_string(step) + " refused");
      BackToSetUp("old notes");
      ++runs;
      std::string failure;
      ChangePlant([&](TDatabase&, TTransaction& transaction, TPlantNotesChange& notes) {
        std::string reason;
        EXPECT_TRUE(notes.Replace("new notes", reason)) << reason;
        ArmWriteFault(write);
        ArmStepRefusal(step, EIO);
        try {
          transaction.Commit(&notes);
        } catch (const EDatabaseError& e) {
          failure = e.what();
        }
        writeFailed = WriteFaultFired();
        stepRefused = StepRefusalFired();
        ArmWriteFault(0);
        ArmStepRefusal(0, 0);
        if (!failure.empty() && failure.find(".kept-") != std::string::npos) ++undoRefused;
        return 0;
      });
      const std::string description = ReopenedDescription();
      const std::string notes = ReadText(Notes());
      EXPECT_TRUE((description == "old" && notes == "old notes") ||
                  (description == "new" && notes == "new notes"))
          << description << " with " << notes << " after " << failure;
      EXPECT_EQ(LeftBeside(folder_), std::vector<std::string>{});
    }
  }
  // The sweep met commits that failed and then could not put the notes back.
  EXPECT_GT(undoRefused, 0);
  std::printf("failed commits: %d runs, %d could not put the notes back\n", runs, undoRefused);
}

// A folder this program may not write (its lock file cannot be used) that
// holds a change stopped before its commit: the read-only open refuses it,
// naming the notes, rather than show the new notes over the old plant, and
// leaves everything for a writing open to settle.
TEST_F(PlantNotesChangeTest, AReadOnlyOpenRefusesNotesOfAChangeThatDidNotCommit) {
  WriteText(Notes(), "old notes");
  StopRightBeforeTheCommit();
  const fs::path lock = folder_ / TFolderLock::kFileName;
  fs::remove(lock);
  fs::create_symlink(folder_ / "elsewhere", lock);
  {
    TSession session("NotesReadOnly");
    TDatabase database("NotesReadOnly", session);
    database.SetFolder(folder_.string());
    try {
      database.Open();
      ADD_FAILURE() << "opened read-only: " << static_cast<int>(database.ReadOnlyCause());
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(Notes().filename().string()), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(ReadText(Notes()), "new notes");
  fs::remove(lock);
  EXPECT_EQ(ReopenedDescription(), "old");
  EXPECT_EQ(ReadText(Notes()), "old notes");
}

// A child process makes the change and is stopped right before its commit
// or right after it, before the notes kept aside could go.
TEST_F(PlantNotesChangeTest, AProgramStoppedMidChangeLeavesThePlantAndItsNotesTogether) {
  enum class Change { Remove, Replace };
  struct Case {
    const char* name;
    Change change;
    bool notesBefore;
    bool committed;
    std::string description;  // after the next open
    std::string notes;        // "~" when there is no file
  } const cases[] = {
      {"delete, stopped before the commit", Change::Remove, true, false, "old", "old notes"},
      {"delete, stopped after the commit", Change::Remove, true, true, "~", "~"},
      {"import over notes, before the commit", Change::Replace, true, false, "old", "old notes"},
      {"import over notes, after the commit", Change::Replace, true, true, "new", "new notes"},
      {"import where there were none, before the commit", Change::Replace, false, false, "old", "~"},
      {"import where there were none, after the commit", Change::Replace, false, true, "new", "new notes"},
  };
  const std::string setUp = (folder_ / TDatabase::kFileName).string() + ".setup";
  fs::copy_file(folder_ / TDatabase::kFileName, setUp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::copy_file(setUp, folder_ / TDatabase::kFileName, fs::copy_options::overwrite_existing);
    fs::remove(Notes());
    if (c.notesBefore) WriteText(Notes(), "old notes");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TSession session("NotesChild");
      TDatabase database("NotesChild", session);
      database.SetFolder(folder_.string());
      database.Open();
      TTransaction transaction(database);
      TPlantNotesChange notes(database, Notes().string());
      std::string reason;
      if (c.change == Change::Remove) {
        database.ExecuteDirect("DELETE FROM Impianti WHERE ImpCodice = " + std::to_string(code_));
        notes.Remove();
      } else {
        database.ExecuteDirect("UPDATE Impianti SET ImpDescrizione = 'new' WHERE ImpCodice = " +
                               std::to_string(code_));
        if (!notes.Replace("new notes", reason)) ::_exit(2);
      }
      if (!notes.Apply(reason)) ::_exit(3);
      if (c.committed) transaction.Commit();
      ::_exit(0);  // stopped: nothing after this runs, no destructor either
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(ReopenedDescription(), c.description);
    EXPECT_EQ(fs::exists(Notes()) ? ReadText(Notes()) : "~", c.notes);
    EXPECT_EQ(LeftBeside(folder_), std::vector<std::string>{});
  }
}

// A program stopped after it kept the notes aside (a second name of the same
// file) and before the new notes took their name leaves that kept name and a
// journal that holds nothing yet. Notes the installer saves afterwards (with
// no change of the database) are still his after any number of opens, and
// nothing is left beside the database.
TEST_F(PlantNotesChangeTest, NotesSavedAfterAStopBeforeTheNewNotesTookTheirNameSurvive) {
  WriteText(Notes(), "Old notes of plant 1");
  fs::create_hard_link(Notes(), Notes().string() + ".kept-4242-1");
  const fs::path journal = folder_ / (std::string(TDatabase::kFileName) + "-journal");
  WriteText(journal, std::string(512, '\0'));
  EXPECT_EQ(ReopenedDescription(), "old");
  EXPECT_EQ(ReadText(Notes()), "Old notes of plant 1");
  EXPECT_EQ(LeftBeside(folder_), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(journal));

  TFileReplacement saved;
  std::string reason;
  ASSERT_TRUE(saved.Open(Notes().string(), reason) && saved.Write("Notes edited afterwards, caf\xE9") &&
              saved.Commit(reason))
      << reason;
  EXPECT_EQ(ReopenedDescription(), "old");
  EXPECT_EQ(ReopenedDescription(), "old");
  EXPECT_EQ(ReadText(Notes()), "Notes edited afterwards, caf\xE9");
}

// A file system without hard links or rename flags: the notes change still
// goes through, and a new notes file of a change stopped before its commit
// is still taken away by the next open (its mark names it by inode).
TEST_F(PlantNotesChangeTest, WithoutHardLinksOrRenameFlagsAChangeKeepsItsUnit) {
  KeepSetUp();
  struct Case {
    const char* name;
    bool notesBefore;
    bool remove;  // the plant's deletion, whose notes are moved aside at once
    int refused;  // the system's answer to the first step of putting the notes in place
  } const cases[] = {{"import, no hard links, no notes before", false, false, EPERM},
                     {"import, no hard links, notes before", true, false, EPERM},
                     {"deletion, no rename flags", true, true, EINVAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackToSetUp("old notes");
    if (!c.notesBefore) fs::remove(Notes());
    const int status = ChangeInAChild([&](TDatabase&, TTransaction&, TPlantNotesChange& notes) {
      std::string reason;
      if (c.remove)
        notes.Remove();
      else if (!notes.Replace("new notes", reason))
        return 2;
      // The link, or the rename that would not replace, is refused as such a
      // file system does.
      ArmStepRefusal(1, c.refused);
      if (!notes.Apply(reason)) return 3;
      return StepRefusalFired() ? 0 : 4;  // stopped before the commit
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReopenedDescription(), "old");
    EXPECT_EQ(fs::exists(Notes()) ? ReadText(Notes()) : "~", c.notesBefore ? "old notes" : "~");
    EXPECT_EQ(LeftBeside(folder_), std::vector<std::string>{});
  }
}

// A file of the installer's that only looks like one kept aside stays.
TEST_F(PlantNotesChangeTest, OnlyNamesAChangeMakesAreSettled) {
  WriteText(Notes(), "notes");
  const std::string name = Notes().filename().string();
  for (const std::string& other : {name + ".kept-", name + ".kept-1", name + ".kept-x-2", name + ".made-1-",
                                   std::string("PlantNotesX.txt.kept-1-2"), name + ".bak"})
    WriteText(folder_ / other, "mine");
  std::string problem;
  EXPECT_TRUE(SettleInterruptedNotesChanges(folder_.string(), 0, problem)) << problem;
  EXPECT_TRUE(SettleInterruptedNotesChanges(folder_.string(), 1, problem)) << problem;
  EXPECT_EQ(ReadText(Notes()), "notes");
  EXPECT_EQ(LeftBeside(folder_).size(), 5u);
  EXPECT_TRUE(fs::exists(folder_ / (name + ".bak")));
}

}  // namespace
