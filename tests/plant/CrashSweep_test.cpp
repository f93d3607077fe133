// A sweep of stopped programs over the changes of whole plants and of the
// database file: an import over a plant, a copy, a plant deletion with its
// notes, a plant's notes replaced with its row, and a new database restored
// over the folder. For each change a child process makes it and ends at once,
// as a kill would, right before its n-th stopping point (a write, a
// truncation, a sync, a rename, a link or a deletion: ArmStop), one run per
// n; then once more with a power cut there, which drops every write, name
// and deletion the disk was not made to keep by a sync. The next program then opens the database and is
// itself stopped at each of its own stopping points in turn, and a last one opens it. Afterwards the database
// opens whole, the plant and its notes are both as they were before the change or both as the change made
// them, nothing the change made is left beside the database, and notes saved afterwards survive every later
// open.
//
// `./setup test` runs a fixed sample of the n and of the stops of the next
// open. The full sweep, every pair, is one command:
//   CORVIDA_SWEEP=full build/bin/plant_CrashSweep_test
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DeliveredDatabaseFixture.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/PlantChanges.h"
#include "corvida/plant/PlantNotesChange.h"
#include "corvida/plant/ProjectArchive.h"
#include "platform/FileReplacement.h"
#include "platform/ProgramPaths.h"
#include "platform/data/DataSet.h"
#include "platform/data/WriteFaults.h"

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
        name.find("-journal") != std::string::npos || IsPartialName(name, target))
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

class CrashSweep : public ::testing::Test {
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
  void TearDown() override { fs::remove_all(root_); }

  static fs::path NotesOf(const fs::path& folder) { return folder / "PlantNotes1.txt"; }
  static void WriteNotes(const fs::path& folder, const std::string& text) {
    TFileReplacement file;
    std::string reason;
    ASSERT_TRUE(file.Open(NotesOf(folder).string(), reason) && file.Write(text) && file.Commit(reason))
        << reason;
  }

  // The plant's description and its notes ("~" for none) as the next
  // program finds them.
  static std::pair<std::string, std::string> StateOf(const fs::path& folder) {
    std::string description;
    WithDatabase(folder, [&](TDatabase& database) {
      TQuery query("SELECT ImpDescrizione FROM Impianti WHERE ImpCodice = 1", database.DatabaseName());
      query.SetSessionName(database.GetSession().SessionName());
      query.Open();
      description = query.Eof() ? "~" : query.Fields(0).AsString();
    });
    return {description, fs::exists(NotesOf(folder)) ? ReadText(NotesOf(folder)) : "~"};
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

  void Sweep(const std::function<void(const fs::path&)>& change, bool powerCut) {
    const fs::path crashed = root_ / "crashed", reopened = root_ / "reopened";
    const auto before = StateOf(pristine_);
    CopyKeepingLinks(pristine_, crashed);
    const fs::path counted = root_ / "steps";
    ASSERT_FALSE(RunStopped(0, [&] {
      change(crashed);
      std::ofstream(counted) << StopPointsCounted();
    }));
    const std::int64_t last = std::stoll(ReadText(counted));
    const auto after = StateOf(crashed);
    ASSERT_NE(before, after) << "the change changes nothing";

    int runs = 0;
    bool stopped = true;
    for (std::int64_t n = 1; stopped; ++n) {
      CopyKeepingLinks(pristine_, crashed);
      stopped = RunStopped(n, [&] {
        if (powerCut) ModelPowerCutOf(crashed);
        change(crashed);
      });
      if (stopped && !Tried(n, 20, last)) continue;
      bool openStopped = true;
      for (std::int64_t m = 1; openStopped; ++m) {
        CopyKeepingLinks(crashed, reopened);
        openStopped = RunStopped(m, [&] { OpenOnce(reopened); });
        if (openStopped && !Tried(m, 10)) continue;
        SCOPED_TRACE("stopped at step " + std::to_string(n) + ", its next open at step " + std::to_string(m));
        ++runs;
        std::pair<std::string, std::string> state;
        ASSERT_NO_THROW(state = StateOf(reopened));
        EXPECT_TRUE(state == before || state == after) << state.first << " / " << state.second;
        EXPECT_EQ(LeftBeside(reopened), std::vector<std::string>{});
        WriteNotes(reopened, kLaterNotes);
        OpenOnce(reopened);
        OpenOnce(reopened);
        EXPECT_EQ(ReadText(NotesOf(reopened)), kLaterNotes);
        if (HasFailure()) return;
      }
    }
    EXPECT_GE(runs, 2);
    RecordProperty(powerCut ? "power_cut_runs" : "kill_runs", runs);
  }

  fs::path root_, pristine_;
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

TEST_F(CrashSweep, ReplacingAPlantsNotesWithItsRow) {
  Sweep([](const fs::path& folder) {
    WithDatabase(folder, [&](TDatabase& database) {
      TTransaction transaction(database);
      database.ExecuteDirect("UPDATE Impianti SET ImpDescrizione = 'Anlage neu' WHERE ImpCodice = 1");
      TPlantNotesChange notes(NotesOf(folder).string());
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

}  // namespace
