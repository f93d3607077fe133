// A plant as an installer changes it, on the real host with the real plug-ins
// of the families that store calls, and the changes the installer makes to
// it: saving an edited tree, deleting a user (with the renumbering every
// family then makes), copying a plant, importing an archive over a plant and
// deleting a plant. Shared by the sweeps of failed writes and refused
// statements and by the sweep of stopped programs.
//
// The plant: plant > block controller > users > three users, the first with
// a call module calling the other two; plant > main > access > a relay
// module whose relays open for them. Its notes, a notes file that a deleted
// plant 2 left, and an archive of plant 1 exported before its names and
// notes changed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/ProjectArchive.h"
#include "corvida/shell/PlantList.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

// The plant node, the grouping devices, block controllers, users, a call
// module and relay modules of their real libraries, with the delivered
// recompute orders.
inline THostHarnessOptions InstallerChangeOptions() {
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
// (which also settles a change a stopped program left), one line per row.
inline std::string DumpDatabase(const std::string& folder) {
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
inline std::map<std::string, std::string> NotesFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("PlantNotes", 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files[name] = text.str();
  }
  return files;
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

enum class TRun { SaveEditedTree, DeleteUser, CopyPlant, ImportArchive, DeletePlant };

inline const char* RunName(TRun run) {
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

class TInstallerChangeRig {
 public:
  // Builds the plant (the database then open); a failure fails the test.
  void Build() {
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
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(main.ComputeAddesses(true));
    for (const auto& [node, second, third] :
         {std::tuple{module, "CfgAddr2", "CfgAddr3"}, std::tuple{relays, "CfgRelayAddr2", "CfgRelayAddr3"}}) {
      ASSERT_TRUE(main.SetRecord(node, second, main.GetData(users[1], kMetaAddressVyr)));
      ASSERT_TRUE(main.SetRecord(node, third, main.GetData(users[2], kMetaAddressVyr)));
    }
    module_.TblDispositivi.Open();
    ASSERT_TRUE(editor.SavePlant());
    WriteText(Folder() / "PlantNotes1.txt", "Notes of plant 1\r\n");
    archive_ = (std::filesystem::path(harness.Folder()) / "plant1.tar").string();
    ASSERT_TRUE(ExportProject(harness.DataFolder(), archive_, 1, "Sweep plant", &error)) << error;
    harness.Execute("UPDATE Dispositivi SET DspDescrizione = 'Renamed later' WHERE DspProgramId = 'Wendro'");
    WriteText(Folder() / "PlantNotes1.txt", "Newer notes of plant 1\r\n");
    WriteText(Folder() / "PlantNotes2.txt", "Left by a deleted plant 2\r\n");
  }

  // Closes the plant and the database (their files may then be replaced).
  void Unload() {
    list_.reset();
    editor.ClearTree();
    harness.Database().Close();
  }

  // Opens the database, loads plant 1 in the editor and shows the plant
  // list, as the installer has them before a change.
  void Load() {
    harness.Database().Open();
    harness.Shell().Code = 1;
    harness.Shell().Name = "Sweep plant";
    editor.LoadPlant(1);
    ASSERT_FALSE(editor.ReadOnly());
    list_ = std::make_unique<TPlantList>(harness.Shell(), harness.Database(), services_);
    list_->Show();
    harness.Prompter().ClearRecord();
  }

  std::filesystem::path Folder() const { return harness.DataFolder(); }

  // The installer makes the change `run`, answering its questions.
  void Change(TRun run) {
    ScriptedPrompter& prompter = harness.Prompter();
    switch (run) {
      case TRun::SaveEditedTree:
        SecondUser()->SetText("\xC3\x84rztin S\xC3\xBC" "d");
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

  std::string BoxTexts() {
    std::string texts;
    for (const ScriptedPrompter::Box& box : harness.Prompter().Boxes())
      texts += std::string(MsgIconName(box.icon)) + ": " + box.text + "\n";
    return texts;
  }

  TTreeNode* Drop(const std::string& classId, TTreeNode* parent) {
    TTreeNode* node = harness.Drop(classId, parent, classId);
    EXPECT_NE(node, nullptr) << classId;
    return node;
  }

  // The second user of the plant, as the editor shows it now.
  TTreeNode* SecondUser() {
    int seen = 0;
    for (TTreeNode* node : harness.Tree()) {
      const auto* record = static_cast<TTreeNodeDeviceData*>(node->Data());
      if (record && record->ProgramId == "USER" && ++seen == 2) return node;
    }
    return nullptr;
  }

  THostHarness harness{InstallerChangeOptions()};

 private:
  TDatMdlPlant module_{[this] { return harness.Shell().PlantCode(); }};
  TPlantEditorUi ui_;

 public:
  TPlantEditor editor{harness.Host(), module_, ui_};

 private:
  TPlantListServices services_;
  std::unique_ptr<TPlantList> list_;
  std::string archive_;
};
