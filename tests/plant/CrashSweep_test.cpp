// A sweep of stopped programs over the changes of whole plants, of the
// database file and of the notes: an import over a plant, a copy, a plant
// deletion with its notes, a plant's notes replaced with its row, the notes
// window's save, a new database restored over the folder or made where a
// stopped program left only a journal, and the plant editor's save and user
// deletion (with the renumbering of the calls, on the real plug-ins). For
// each change a child process makes it and ends at once, as a kill would,
// right before its n-th stopping point (a write, a truncation, a sync, a
// rename, a link or a deletion: ArmStop), one run per n; then once more with
// a power cut there, which drops every write, name and deletion the disk was
// not made to keep by a sync. The next program then opens the database and
// is itself stopped at each of its own stopping points in turn, and a last
// one opens it. Afterwards the database opens whole, the plant and its notes
// (in the editor's changes every table and every notes file) are all as they
// were before the change or all as the change made them, nothing the change
// made is left beside the database, and notes saved afterwards survive every
// later open. The same over the arrival of a database with its plants'
// notes (the folder chooser's copy into a folder of old notes, a backup
// restored over the folder), and, for an import, a deletion and a restore
// stopped at each step, a next open with one step of its settle refused by
// the disk (I/O error, full disk, read-only) and the opens after it; a
// restore stopped at each step is also opened read-only first, as a second
// program does while another holds the folder.
//
// `./setup test` runs a fixed sample of the n and of the stops of the next
// open. The full sweep, every pair, is one command:
//   CORVIDA_SWEEP=full build/bin/plant_CrashSweep_test
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DeliveredDatabaseFixture.h"
#include "InstallerChangeRig.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/PlantChanges.h"
#include "corvida/plant/PlantNotesChange.h"
#include "corvida/plant/ProjectArchive.h"
#include "corvida/shell/PlantNotesFile.h"
#include "platform/FileReplacement.h"
#include "platform/ProgramPaths.h"
#include "platform/data/DataSet.h"
#include "platform/data/FolderLock.h"
#include "platform/data/WriteFaults.h"
#include "tests/support/OtherProgram.h"

#ifndef CORVIDA_SWEEP_SAMPLE_DIVISOR
#define CORVIDA_SWEEP_SAMPLE_DIVISOR 1
#endif

namespace fs = std::filesystem;

namespace {

const std::string kOldNotes = "Alte Notizen f\xFCr Anlage 1";
const std::string kArchiveNotes = "Notes of the archive, \xE9t\xE9 2026";
const std::string kLaterNotes = "Notes saved afterwards, \xE0 la main";

bool FullSweep() {
  const char* sweep = std::getenv("CORVIDA_SWEEP");
  return sweep && std::string(sweep) == "full";
}

// Whether step `n` of a run of `last` steps (0: not known) is tried: every
// one in the full sweep, else a fixed sample (the first steps, the last ones,
// where a change commits and settles, and every `stride`-th between).
bool Tried(std::int64_t n, std::int64_t stride, std::int64_t last = 0) {
  if (FullSweep()) return true;
  stride *= CORVIDA_SWEEP_SAMPLE_DIVISOR;
  return n <= 2 || n % stride == 0 || n + 4 / CORVIDA_SWEEP_SAMPLE_DIVISOR > last;
}

// Copies the folder `from` to `to` (made anew) keeping which names link to
// one file, as a stopped change may leave two names on one file.
void CopyKeepingLinks(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  std::map<std::pair<dev_t, ino_t>, fs::path> copied;
  for (const auto& entry : fs::directory_iterator(from)) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    const fs::path target = to / entry.path().filename();
    auto [it, fresh] = copied.emplace(std::make_pair(st.st_dev, st.st_ino), target);
    if (fresh)
      fs::copy_file(entry.path(), target);
    else
      fs::create_hard_link(it->second, target);
  }
}

// What a change may leave beside the database while it is under way.
std::vector<std::string> LeftBeside(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    std::string target;
    if (name.find(".kept-") != std::string::npos || name.find(".made-") != std::string::npos ||
        name.find("-journal") != std::string::npos || name.find(".arrival") != std::string::npos ||
        name.find(".tmp") != std::string::npos || IsPartialName(name, target))
      names.push_back(name);
  }
  return names;
}

// Runs `body` in a child process that is stopped right before its `stop`-th
// stopping point (0: never); true when it was stopped, false when it ran to
// its end.
bool RunStopped(std::int64_t stop, const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    int status = 0;
    try {
      ArmStop(stop);
      body();
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  const int code = WEXITSTATUS(status);
  EXPECT_TRUE(code == 0 || code == kStoppedExitStatus) << "the change failed without a stop";
  return code == kStoppedExitStatus;
}

// ---- A power cut ----------------------------------------------------------

// What the disk holds of one folder as a power cut would leave it: the names
// as the folder's last sync saw them, each file's data as its last sync saw
// it (nothing of a file never synced). A file is known by its device and
// inode, so that a rename keeps what was synced under the old name.
using TFileId = std::pair<dev_t, ino_t>;
struct TDurableFolder {
  fs::path folder;
  std::map<std::string, TFileId> names;
  std::map<TFileId, std::string> data;
};

TDurableFolder& Durable() {
  static TDurableFolder durable;
  return durable;
}

TFileId IdOf(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return {st.st_dev, st.st_ino};
}

void TakeNames() {
  auto& durable = Durable();
  durable.names.clear();
  for (const auto& entry : fs::directory_iterator(durable.folder))
    durable.names[entry.path().filename().string()] = IdOf(entry.path());
}

// The power goes: the folder is made what the disk holds of it.
void CutPower() {
  const auto& durable = Durable();
  for (const auto& entry : fs::directory_iterator(durable.folder)) fs::remove(entry.path());
  std::map<TFileId, fs::path> made;
  for (const auto& [name, id] : durable.names) {
    const fs::path path = durable.folder / name;
    auto [it, fresh] = made.emplace(id, path);
    if (!fresh) {
      fs::create_hard_link(it->second, path);
      continue;
    }
    std::ofstream out(path, std::ios::binary);
    const auto data = durable.data.find(id);
    if (data != durable.data.end()) out << data->second;
  }
}

void ObserveStep(TFileStepKind kind, const std::string& path, bool stopping) {
  auto& durable = Durable();
  std::error_code ec;
  if (stopping)
    CutPower();
  else if (kind == TFileStepKind::FileSync &&
           fs::equivalent(fs::path(path).parent_path(), durable.folder, ec))
    durable.data[IdOf(path)] = ReadText(path);
  else if (kind == TFileStepKind::FolderSync && fs::equivalent(path, durable.folder, ec))
    TakeNames();
}

// From now on a stop of this process is a power cut of `folder`, whose
// files as they are now are all on the disk.
void ModelPowerCutOf(const fs::path& folder) {
  auto& durable = Durable();
  durable = {folder, {}, {}};
  TakeNames();
  for (const auto& [name, id] : durable.names) durable.data[id] = ReadText(folder / name);
  SetFileStepObserver(&ObserveStep);
}

// Opens the database of `folder` as a program does at its start and hands
// it to `use`.
void WithDatabase(const fs::path& folder, const std::function<void(TDatabase&)>& use) {
  TSession session("CrashOpen");
  TDatabase database("CrashOpen", session);
  database.SetFolder(folder.string());
  database.Open();
  use(database);
}

void OpenOnce(const fs::path& folder) {
  WithDatabase(folder, [](TDatabase&) {});
}

// The sweep of one change: `Sweep` runs it in a child process stopped at
// each of its stopping points in turn, the program killed and then the power
// cut, and judges what the next program finds. A fixture says where the
// change runs, what the child does before the change, how the next program
// opens the folder and what it finds there.
class CrashSweepBase : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(root_); }

  // The folder the change is made in, made from pristine_ before each run.
  virtual fs::path Crashed() { return root_ / "crashed"; }
  // Run in the child before the change, not counted among its stopping
  // points (the program as the installer has it when the change starts).
  virtual void Prepare() {}
  // The next program opens `folder` as it does at its start.
  virtual void NextOpen(const fs::path& folder) { OpenOnce(folder); }
  // What the next program finds in `folder`, as text.
  virtual std::string StateOf(const fs::path& folder) = 0;
  // Makes `folder` what it is when the installer can next edit notes there
  // (a folder without a database gets one first).
  virtual void ReadyForNotes(const fs::path& folder) {}
  // What is left beside the database in `folder` once the next program was
  // stopped in its turn.
  virtual std::vector<std::string> LeftAfterAStop(const fs::path& folder) { return LeftBeside(folder); }
  // Whether step `n` of the change's `last` stopping points, and step `m`
  // of the next open's, are tried in the sample.
  virtual bool TriedStop(std::int64_t n, std::int64_t last) { return Tried(n, 20, last); }
  virtual bool TriedOpenStop(std::int64_t m) { return Tried(m, 10); }

  static fs::path NotesOf(const fs::path& folder) { return folder / "PlantNotes1.txt"; }
  static void WriteNotes(const fs::path& folder, const std::string& text) {
    TFileReplacement file;
    std::string reason;
    ASSERT_TRUE(file.Open(NotesOf(folder).string(), reason) && file.Write(text) && file.Commit(reason))
        << reason;
  }

  // The sweep of `change`, made on the database folder it is given: the
  // program killed, then the power cut.
  void Sweep(const std::function<void(const fs::path&)>& change) {
    for (const bool powerCut : {false, true}) {
      SCOPED_TRACE(powerCut ? "power cut" : "program killed");
      Sweep(change, powerCut);
      if (HasFailure()) return;
    }
  }

  // Makes `change` whole on a copy of the pristine folder: its stopping
  // points, and in `after` what the next program then finds.
  std::int64_t MadeWhole(const std::function<void(const fs::path&)>& change, std::string& after) {
    const fs::path crashed = Crashed(), counted = root_ / "steps";
    CopyKeepingLinks(pristine_, crashed);
    EXPECT_FALSE(RunStopped(0, [&] {
      Prepare();
      ArmStop(0);
      change(crashed);
      std::ofstream(counted) << StopPointsCounted();
    }));
    after = StateOf(crashed);
    return std::stoll(ReadText(counted));
  }

  void Sweep(const std::function<void(const fs::path&)>& change, bool powerCut) {
    const fs::path crashed = Crashed(), reopened = root_ / "reopened";
    const auto before = StateOf(pristine_);
    const auto leftBefore = LeftBeside(pristine_);
    std::string after;
    const std::int64_t last = MadeWhole(change, after);
    ASSERT_NE(before, after) << "the change changes nothing";

    // Each n up to the change's last stopping point, then once the change
    // made whole (last + 1: no stop).
    int runs = 0;
    for (std::int64_t n = 1; n <= last + 1; ++n) {
      if (n <= last && !TriedStop(n, last)) continue;
      CopyKeepingLinks(pristine_, crashed);
      const bool stopped = RunStopped(0, [&] {
        Prepare();
        ArmStop(n);
        if (powerCut) ModelPowerCutOf(crashed);
        change(crashed);
      });
      EXPECT_EQ(stopped, n <= last) << "step " << n << " of " << last;
      bool openStopped = true;
      for (std::int64_t m = 1; openStopped; ++m) {
        CopyKeepingLinks(crashed, reopened);
        openStopped = RunStopped(m, [&] { NextOpen(reopened); });
        if (openStopped && !TriedOpenStop(m)) continue;
        SCOPED_TRACE("stopped at step " + std::to_string(n) + " of " + std::to_string(last) +
                     ", its next open at step " + std::to_string(m));
        ++runs;
        std::string state;
        ASSERT_NO_THROW(state = StateOf(reopened));
        EXPECT_TRUE(state == before || state == after)
            << "neither old nor new: " << Difference(state, before);
        // What was beside the database before may stay while the change is
        // not made.
        for (const std::string& name : LeftAfterAStop(reopened))
          EXPECT_TRUE(state == before && std::count(leftBefore.begin(), leftBefore.end(), name))
              << name << " left beside";
        ReadyForNotes(reopened);
        WriteNotes(reopened, kLaterNotes);
        NextOpen(reopened);
        NextOpen(reopened);
        EXPECT_EQ(ReadText(NotesOf(reopened)), kLaterNotes);
        EXPECT_EQ(LeftBeside(reopened), std::vector<std::string>{});
        if (HasFailure()) return;
      }
    }
    EXPECT_GE(runs, 2);
    RecordProperty(powerCut ? "power_cut_runs" : "kill_runs", runs);
    std::printf("%s: %lld stopping points, %d runs\n", powerCut ? "power cut" : "program killed",
                static_cast<long long>(last), runs);
  }

  // The change stopped at each sampled step (the program killed), then its
  // next open with one step of its settle refused by the disk (an I/O
  // error, a full disk, a read-only remount), each step in turn: that open
  // stops or goes through, and the opens after it find the plant and its
  // notes all old or all new, with nothing left beside them.
  void SweepRefusedSettle(const std::function<void(const fs::path&)>& change) {
    const fs::path crashed = Crashed(), reopened = root_ / "reopened", fired = root_ / "fired";
    const auto before = StateOf(pristine_);
    std::string after;
    const std::int64_t last = MadeWhole(change, after);
    int runs = 0;
    const int errors[] = {EIO, ENOSPC, EROFS};
    for (std::int64_t n = 1; n <= last; ++n) {
      // The sample: the last steps, where the change commits and its
      // records are in place, one error each in turn; under the sanitizers
      // the step right before the commit ends.
      const bool sampled = CORVIDA_SWEEP_SAMPLE_DIVISOR == 1 ? n + 4 > last : n + 2 == last;
      if (!FullSweep() && !sampled) continue;
      CopyKeepingLinks(pristine_, crashed);
      EXPECT_TRUE(RunStopped(0, [&] {
        Prepare();
        ArmStop(n);
        change(crashed);
      }));
      for (const int error : errors) {
        if (!FullSweep() && error != errors[n % 3]) continue;
        bool refused = true;
        for (std::int64_t k = 1; refused; ++k) {
          CopyKeepingLinks(crashed, reopened);
          fs::remove(fired);
          EXPECT_FALSE(RunStopped(0, [&] {
            ArmStepRefusal(k, error);
            try {
              NextOpen(reopened);
            } catch (const EUnsettledChange&) {
            }
            if (StepRefusalFired()) std::ofstream(fired) << "fired";
          }));
          refused = fs::exists(fired);
          SCOPED_TRACE("stopped at step " + std::to_string(n) + " of " + std::to_string(last) +
                       ", its next open refused " + std::strerror(error) + " at step " + std::to_string(k));
          ++runs;
          std::string state;
          ASSERT_NO_THROW(state = StateOf(reopened));
          EXPECT_TRUE(state == before || state == after)
              << "neither old nor new: " << Difference(state, before);
          NextOpen(reopened);
          EXPECT_EQ(StateOf(reopened), state);
          EXPECT_EQ(LeftBeside(reopened), std::vector<std::string>{});
          if (HasFailure()) return;
        }
      }
    }
    RecordProperty("refused_settle_runs", runs);
    std::printf("refused settle steps: %lld stopping points, %d runs\n", static_cast<long long>(last), runs);
  }

  // The change stopped at each sampled step (the program killed), then the
  // folder opened read-only, as a second program does while another holds
  // it: that open refuses, naming what the change left (its record), or
  // shows the plant and its notes all old or all new; the writing open
  // after it settles as ever. The stop just before the last step is always
  // tried, smallest sample too: the change has then left what is still to
  // settle, which the open must refuse.
  void SweepReadOnlyOpen(const std::function<void(const fs::path&)>& change) {
    const fs::path crashed = Crashed(), reopened = root_ / "reopened";
    const auto before = StateOf(pristine_);
    std::string after;
    const std::int64_t last = MadeWhole(change, after);
    int runs = 0, refused = 0;
    for (std::int64_t n = 1; n <= last + 1; ++n) {
      if (n <= last && n != last - 1 && !TriedStop(n, last)) continue;
      CopyKeepingLinks(pristine_, crashed);
      RunStopped(0, [&] {
        Prepare();
        ArmStop(n);
        change(crashed);
      });
      CopyKeepingLinks(crashed, reopened);
      SCOPED_TRACE("stopped at step " + std::to_string(n) + " of " + std::to_string(last) +
                   ", opened read-only");
      ++runs;
      {
        TOtherProgram other(reopened);
        ASSERT_TRUE(other.Held());
        try {
          const std::string state = StateOf(reopened);
          EXPECT_TRUE(state == before || state == after) << "shown read-only: " << Difference(state, before);
        } catch (const EDatabaseError& e) {
          ++refused;
          const std::string what = e.what();
          EXPECT_TRUE(what.find(".arrival") != std::string::npos ||
                      what.find(".kept-") != std::string::npos || what.find(".made-") != std::string::npos)
              << what;
        }
      }
      std::string state;
      ASSERT_NO_THROW(state = StateOf(reopened));
      EXPECT_TRUE(state == before || state == after) << "neither old nor new: " << Difference(state, before);
      if (HasFailure()) return;
    }
    EXPECT_GT(refused, 0);
    RecordProperty("read_only_runs", runs);
    std::printf("read-only open: %lld stopping points, %d runs, %d refused\n", static_cast<long long>(last),
                runs, refused);
  }

  // The first line of `state` that `other` does not have, for a failure.
  static std::string Difference(const std::string& state, const std::string& other) {
    std::istringstream lines(state), others(other);
    std::string line, otherLine;
    while (std::getline(lines, line)) {
      if (!std::getline(others, otherLine) || line != otherLine) return "\"" + line + "\"";
    }
    return "(" + std::to_string(state.size()) + " characters)";
  }

  fs::path root_, pristine_;
};

class CrashSweep : public CrashSweepBase {
 protected:
  static constexpr int kCode = 1;

  void SetUp() override {
    root_ = NewTestFolder("crash-sweep");
    pristine_ = root_ / "pristine";
    CopyDeliveredDatabase(pristine_);
    WithDatabase(pristine_, [](TDatabase& database) {
      ASSERT_EQ(CreatePlant(database, "Vyr", "Anlage alt"), kCode);
      database.ExecuteDirect("UPDATE Impianti SET ImpDescrizione = 'Anlage neu' WHERE ImpCodice = 1");
    });
    WriteNotes(pristine_, "from the archive: " + kArchiveNotes);
    archive_ = (root_ / "project.tar").string();
    std::string error;
    ASSERT_TRUE(ExportProject(pristine_.string(), archive_, kCode, "Projekt", &error)) << error;
    WithDatabase(pristine_, [](TDatabase& database) {
      database.ExecuteDirect("UPDATE Impianti SET ImpDescrizione = 'Anlage alt' WHERE ImpCodice = 1");
    });
    WriteNotes(pristine_, kOldNotes);
  }

  // The database's tables, the plant's description and its notes ("~" for
  // none) as the next program finds them; "no database" when the file is
  // not there.
  std::string StateOf(const fs::path& folder) override {
    if (!fs::exists(folder / TDatabase::kFileName)) return "no database";
    std::string state;
    WithDatabase(folder, [&](TDatabase& database) {
      state = std::to_string(database.GetTableNames().size()) + " tables\n";
      TQuery query("SELECT ImpDescrizione FROM Impianti WHERE ImpCodice = 1", database.DatabaseName());
      query.SetSessionName(database.GetSession().SessionName());
      query.Open();
      state += (query.Eof() ? "~" : query.Fields(0).AsString()) + "\n";
    });
    return state + (fs::exists(NotesOf(folder)) ? ReadText(NotesOf(folder)) : "~");
  }

  std::string archive_;
};

TEST_F(CrashSweep, ImportingAnArchiveOverAPlant) {
  Sweep([this](const fs::path& folder) {
    std::string message;
    TProjectImportOptions options;
    options.PlantKind = "Vyr";
    options.ReplacePlant = true;
    if (!ImportProject(folder.string(), archive_, kCode, message, options)) throw EDatabaseError(message);
  });
}

TEST_F(CrashSweep, ImportingAnArchiveOverAPlantThenARefusedSettleStep) {
  SweepRefusedSettle([this](const fs::path& folder) {
    std::string message;
    TProjectImportOptions options;
    options.PlantKind = "Vyr";
    options.ReplacePlant = true;
    if (!ImportProject(folder.string(), archive_, kCode, message, options)) throw EDatabaseError(message);
  });
}

TEST_F(CrashSweep, DeletingAPlantWithItsNotesThenARefusedSettleStep) {
  SweepRefusedSettle([](const fs::path& folder) {
    WithDatabase(folder, [](TDatabase& database) { DeletePlantWithNotes(database, kCode); });
  });
}

TEST_F(CrashSweep, ReplacingAPlantsNotesWithItsRow) {
  Sweep([](const fs::path& folder) {
    WithDatabase(folder, [&](TDatabase& database) {
      TTransaction transaction(database);
      database.ExecuteDirect("UPDATE Impianti SET ImpDescrizione = 'Anlage neu' WHERE ImpCodice = 1");
      TPlantNotesChange notes(database, NotesOf(folder).string());
      std::string reason;
      if (!notes.Replace(kArchiveNotes, reason) || !notes.Apply(reason)) throw EDatabaseError(reason);
      transaction.Commit();
      notes.Keep();
    });
  });
}

TEST_F(CrashSweep, DeletingAPlantWithItsNotes) {
  Sweep([](const fs::path& folder) {
    WithDatabase(folder, [](TDatabase& database) { DeletePlantWithNotes(database, kCode); });
  });
}

TEST_F(CrashSweep, CopyingAPlant) {
  Sweep([](const fs::path& folder) {
    WithDatabase(folder, [](TDatabase& database) {
      TTransaction transaction(database);
      CopyPlantAs(database, kCode, "Kopie", "Vyr");
      database.ExecuteDirect("UPDATE Impianti SET ImpDescrizione = 'Anlage kopiert' WHERE ImpCodice = 1");
      transaction.Commit();
    });
  });
}

TEST_F(CrashSweep, RestoringTheDeliveredDatabaseOverTheFolder) {
  Sweep([](const fs::path& folder) {
    std::string error;
    if (!ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", folder.string(), &error))
      throw EDatabaseError(error);
  });
}

// The notes window's save: the notes written whole, no database change.
TEST_F(CrashSweep, SavingThePlantNotesInTheirWindow) {
  Sweep([](const fs::path& folder) {
    std::string error;
    if (!SavePlantNotes(NotesOf(folder).string(), "Notizen im Fenster ge\xC3\xA4ndert\nzweite Zeile", error))
      throw EDatabaseError(error);
  });
}

// ---- A database arriving with its plants' notes ---------------------------

// The notes files of `folder` and those set aside there, by content (the
// names set aside carry the time of the change).
std::string NotesAndSetAside(const fs::path& folder) {
  std::vector<std::string> notes, aside;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("PlantNotes", 0) != 0) continue;
    if (name.find(".set-aside-") != std::string::npos)
      aside.push_back(name.substr(0, name.find(".set-aside-")) + " set aside: " + ReadText(entry.path()));
    else if (name.find(".txt") + 4 == name.size())
      notes.push_back(name + ": " + ReadText(entry.path()));
  }
  std::sort(notes.begin(), notes.end());
  std::sort(aside.begin(), aside.end());
  std::string state;
  for (const std::string& line : notes) state += line + "\n";
  for (const std::string& line : aside) state += line + "\n";
  return state;
}

// A database arriving in a folder with its plants' notes, where notes of a
// plant 1 already are: the old ones are set aside, never lost and never
// shown with the new database's plant 1.
class CrashSweepOfAnArrival : public CrashSweep {
 protected:
  std::string StateOf(const fs::path& folder) override {
    // The open settles first: the notes are read after it.
    const std::string database = CrashSweep::StateOf(folder);
    return database + "\n" + NotesAndSetAside(folder);
  }
};

// The folder chooser's copy of the current database into a folder that
// holds only the notes of an old plant 1 (its database lost there). The
// next program finds no database there until the copy is made: the chooser
// offers it again, and the copy settles first what a stopped one left.
class CrashSweepOfTheChoosersCopy : public CrashSweepOfAnArrival {
 protected:
  void SetUp() override {
    CrashSweep::SetUp();
    source_ = root_ / "current";
    CopyKeepingLinks(pristine_, source_);
    fs::remove_all(pristine_);
    fs::create_directories(pristine_);
    WriteNotes(pristine_, "Notes of the old Ringstrasse plant 1");
  }
  bool TriedOpenStop(std::int64_t m) override { return FullSweep() || m <= 2 || m % 3 == 0; }
  void NextOpen(const fs::path& folder) override {
    if (fs::exists(folder / TDatabase::kFileName)) return OpenOnce(folder);
    const TFolderLock lock(folder.string());
    std::string error;
    if (!TDatabase::ClearJournal(folder.string(), error)) throw EDatabaseError(error);
  }
  // Without a database the folder is what the chooser's next copy finds
  // once it settled what a stopped one left.
  std::string StateOf(const fs::path& folder) override {
    if (fs::exists(folder / TDatabase::kFileName)) return CrashSweepOfAnArrival::StateOf(folder);
    NextOpen(folder);
    return "no database\n" + NotesAndSetAside(folder);
  }
  void ReadyForNotes(const fs::path& folder) override {
    std::string error;
    if (!fs::exists(folder / TDatabase::kFileName)) {
      ASSERT_TRUE(CopyDatabaseFile(source_.string(), folder.string(), error)) << error;
    }
  }
  fs::path source_;
};

TEST_F(CrashSweepOfTheChoosersCopy, CopyingTheDatabaseIntoAFolderOfOldNotes) {
  Sweep([this](const fs::path& folder) {
    std::string error;
    if (!CopyDatabaseFile(source_.string(), folder.string(), error)) throw EDatabaseError(error);
  });
}

// A backup of the folder (the plant with its notes as they were then)
// restored over it.
class CrashSweepOfARestore : public CrashSweepOfAnArrival {
 protected:
  void SetUp() override {
    CrashSweep::SetUp();
    WithDatabase(pristine_, [](TDatabase& database) {
      database.ExecuteDirect("UPDATE Impianti SET ImpDescrizione = 'Anlage gesichert' WHERE ImpCodice = 1");
    });
    WriteNotes(pristine_, "Notizen der Sicherung");
    backup_ = (root_ / "backup.tar").string();
    std::string error;
    ASSERT_TRUE(BackupDatabase(pristine_.string(), backup_, &error)) << error;
    WithDatabase(pristine_, [](TDatabase& database) {
      database.ExecuteDirect("UPDATE Impianti SET ImpDescrizione = 'Anlage alt' WHERE ImpCodice = 1");
    });
    WriteNotes(pristine_, kOldNotes);
  }
  std::string backup_;
};

TEST_F(CrashSweepOfARestore, RestoringABackupWithItsNotesOverTheFolder) {
  Sweep([this](const fs::path& folder) {
    std::string error;
    if (!ExtractDatabaseArchive(backup_, folder.string(), &error)) throw EDatabaseError(error);
  });
}

TEST_F(CrashSweepOfARestore, RestoringABackupThenAReadOnlyOpen) {
  SweepReadOnlyOpen([this](const fs::path& folder) {
    std::string error;
    if (!ExtractDatabaseArchive(backup_, folder.string(), &error)) throw EDatabaseError(error);
  });
}

TEST_F(CrashSweepOfARestore, RestoringABackupThenARefusedSettleStep) {
  SweepRefusedSettle([this](const fs::path& folder) {
    std::string error;
    if (!ExtractDatabaseArchive(backup_, folder.string(), &error)) throw EDatabaseError(error);
  });
}

// A new database made from the delivered archive where a program stopped in
// a commit left only its journal (the file itself lost), as start-up offers
// it when the file is missing; the next program, finding no file, makes it
// again.
class CrashSweepOfANewDatabase : public CrashSweep {
 protected:
  void SetUp() override {
    CrashSweep::SetUp();
    const std::string file = (pristine_ / TDatabase::kFileName).string();
    ASSERT_TRUE(
        StopInTheMiddleOfACommit(file,
                                 "BEGIN; CREATE TABLE Big (x); INSERT INTO Big WITH RECURSIVE n(i) AS "
                                 "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                 "SELECT randomblob(300) FROM n;"));
    fs::remove(file);
    fs::remove(NotesOf(pristine_));
    ASSERT_EQ(LeftBeside(pristine_),
              std::vector<std::string>{std::string(TDatabase::kFileName) + "-journal"});
  }

  // The next open makes the database again first: of its stopping points
  // the first and every third are tried in the sample.
  bool TriedOpenStop(std::int64_t m) override { return FullSweep() || m == 1 || m % 3 == 0; }
  void NextOpen(const fs::path& folder) override {
    if (!fs::exists(folder / TDatabase::kFileName)) MakeDatabase(folder);
    OpenOnce(folder);
  }
  void ReadyForNotes(const fs::path& folder) override {
    if (!fs::exists(folder / TDatabase::kFileName)) MakeDatabase(folder);
  }

  // A stop while no database is there leaves the unfinished file of the
  // extraction until the next one removes it.
  std::vector<std::string> LeftAfterAStop(const fs::path& folder) override {
    std::vector<std::string> left = LeftBeside(folder);
    std::string target;
    if (!fs::exists(folder / TDatabase::kFileName))
      std::erase_if(left, [&](const std::string& name) { return IsPartialName(name, target); });
    return left;
  }

  static void MakeDatabase(const fs::path& folder) {
    std::string error;
    if (!ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", folder.string(), &error))
      throw EDatabaseError(error);
  }
};

TEST_F(CrashSweepOfANewDatabase, MakingTheDeliveredDatabaseBesideAnOldJournal) { Sweep(&MakeDatabase); }

// ---- Changes made in the plant editor -------------------------------------

// The installer's changes in the editor, on the real host with the real
// plug-ins: the child loads the plant in the editor, then makes the change.
class CrashSweepOfTheEditor : public CrashSweepBase {
 protected:
  void SetUp() override {
    root_ = NewTestFolder("editor-crash-sweep");
    pristine_ = root_ / "pristine";
    ASSERT_NO_FATAL_FAILURE(rig_.Build());
    rig_.Unload();
    CopyKeepingLinks(rig_.Folder(), pristine_);
  }
  void TearDown() override {
    CrashSweepBase::TearDown();
    ArmStop(0);
  }

  fs::path Crashed() override { return rig_.Folder(); }
  // A fixed sample: the first stopping point, the middle, the last two (the
  // commit and what follows it); under the sanitizers the commit alone. Of
  // the next open's, the first and every third.
  bool TriedStop(std::int64_t n, std::int64_t last) override {
    if (FullSweep() || n == last - 1) return true;
    return CORVIDA_SWEEP_SAMPLE_DIVISOR == 1 && (n == 1 || n == last / 2 || n == last);
  }
  bool TriedOpenStop(std::int64_t m) override { return FullSweep() || m == 1 || m % 3 == 0; }
  void Prepare() override {
    rig_.Load();
    if (HasFailure()) throw EDatabaseError("the plant did not load");
  }
  // Every table, and every notes file.
  std::string StateOf(const fs::path& folder) override {
    std::string state = DumpDatabase(folder.string());
    for (const auto& [name, text] : NotesFiles(folder.string())) state += name + ": " + text + "\n";
    return state;
  }

  void Sweep(TRun run) {
    SCOPED_TRACE(RunName(run));
    CrashSweepBase::Sweep([this, run](const fs::path&) {
      rig_.Change(run);
      for (const ScriptedPrompter::Box& box : rig_.harness.Prompter().Boxes())
        if (box.icon == MsgIcon::Error) throw EDatabaseError(box.text);
    });
  }

  TInstallerChangeRig rig_;
};

TEST_F(CrashSweepOfTheEditor, SavingAnEditedTree) { Sweep(TRun::SaveEditedTree); }
TEST_F(CrashSweepOfTheEditor, DeletingAUserWithItsRenumbering) { Sweep(TRun::DeleteUser); }

}  // namespace
