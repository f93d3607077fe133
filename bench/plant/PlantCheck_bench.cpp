// The plant check alone (TDatMdlPlant::CheckPlantDatabase, as the plant
// editor runs it before loading) on a sound plant of the large plant's shape:
// a plant node, an entrance with a plate of ten door panels and five groups
// of 996 users, 4,998 linked rows in Dispositivi, each panel with its row in
// Velmar and each user with its row in Utenti, on a database made from
// ZeroDB.tar beside the program. Against the editor benchmarks' baseline,
// timed in the same run: a plain prepared SELECT of the plant's rows through
// the SQLite C API, linked into a tree. Prints the medians, their ratio and
// the profiler's figures of the check's steps.
//
//   bench_plant_PlantCheck_bench [runs]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/plant/LargePlant.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/PlantMaintenance.h"
#include "platform/MessageBox.h"
#include "platform/Profiler.h"
#include "platform/ProgramPaths.h"
#include "platform/data/Database.h"

namespace {

using namespace large_plant;

constexpr int kPlant = 1;

// Adds the plant's rows: numbers from 1 in pre-order, each parent linked to
// its first child and each child to its next sibling.
void AddPlant(TDatabase& database) {
  TTransaction transaction(database);
  TQuery device(
      "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspDescrizione, DspProgramId, DspNeuronId, DspStato, "
      "DspCdcFiglio, DspCdcFratello) VALUES (:Plant, :Number, :Text, :Type, :Id, 'V', :Child, :Sibling)",
      kPlantDatabaseName);
  TQuery data("INSERT INTO Velmar (ImpCodice, DspNeuronId) VALUES (:Plant, :Id)", kPlantDatabaseName);
  TQuery user("INSERT INTO Utenti (ImpCodice, DspNeuronId, DspStato) VALUES (:Plant, :Id, 'V')",
              kPlantDatabaseName);
  int number = 0;
  auto add = [&](const char* type, const std::string& text, int children, bool hasSibling) {
    ++number;
    char id[32];
    std::snprintf(id, sizeof id, "%06d$%05d", kPlant, number);
    device.ParamByName("Plant").SetValue(TValue(kPlant));
    device.ParamByName("Number").SetValue(TValue(number));
    device.ParamByName("Text").SetValue(TValue(text));
    device.ParamByName("Type").SetValue(TValue(type));
    device.ParamByName("Id").SetValue(TValue(id));
    TValue child, sibling;  // null unless there is one
    if (children > 0) child = TValue(number + 1);
    if (hasSibling) sibling = TValue(number + 1 + children);
    device.ParamByName("Child").SetValue(child);
    device.ParamByName("Sibling").SetValue(sibling);
    device.ExecSQL();
    TQuery* row = std::string(type) == "Velmar" ? &data : std::string(type) == "USER" ? &user : nullptr;
    if (row) {
      row->ParamByName("Plant").SetValue(TValue(kPlant));
      row->ParamByName("Id").SetValue(TValue(id));
      row->ExecSQL();
    }
  };
  constexpr int kGroupRows = 1 + kUsersPerGroup;
  add("PLANT", "Site", 1 + 1 + kPanels + kGroups * kGroupRows, false);
  add("MAIN", "Entrance", 1 + kPanels + kGroups * kGroupRows, false);
  add("PLATEVyr", "Plate", kPanels, true);
  for (int p = 0; p < kPanels; ++p) add("Velmar", "Panel " + std::to_string(p + 1), 0, p + 1 < kPanels);
  for (int g = 0; g < kGroups; ++g) {
    add("USERS", "Group " + std::to_string(g + 1), kUsersPerGroup, g + 1 < kGroups);
    for (int u = 0; u < kUsersPerGroup; ++u)
      add("USER", "User " + std::to_string(u + 1), 0, u + 1 < kUsersPerGroup);
  }
  transaction.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     (std::string("corvida-bench-check-") + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  setenv("CORVIDA_CONFIG_DIR", root.c_str(), 1);
  ScriptedPrompter prompter;
  prompter.SetDefaultAnswer(mrOk);
  int status = 0;
  {
    std::string error;
    const std::string data = (root / "Data").string();
    if (!ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", data, &error)) {
      std::fprintf(stderr, "cannot make the database: %s\n", error.c_str());
      return 1;
    }
    TDatMdlMain module;
    module.DB.SetFolder(data);
    module.DB.Open();
    AddPlant(module.DB);
    TDatMdlPlant plant([] { return kPlant; });

    sqlite3* db = nullptr;
    const std::string file = data + "/" + TDatabase::kFileName;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    std::vector<double> plain, check;
    int rows = 0;
    std::string report;
    ProfileObject().Reset();
    // The baseline runs first, on its own: runs interleaved with the check
    // slowed it several times over.
    for (int run = 0; run < runs; ++run) {
      TTreeNodes tree;
      const Clock::time_point start = Clock::now();
      ReadPlainTree(db, kPlant, tree);
      plain.push_back(MillisecondsSince(start));
      rows = tree.Count();
      for (TTreeNode* node = tree.GetFirstNode(); node; node = node->GetNextSibling()) FreeNodeData(node);
    }
    sqlite3_close(db);
    for (int run = 0; run < runs; ++run) {
      const Clock::time_point start = Clock::now();
      plant.CheckPlantDatabase(report);
      check.push_back(MillisecondsSince(start));
      if (!report.empty()) {
        std::fprintf(stderr, "the check of a sound plant reported: %s\n", report.c_str());
        status = 1;
        break;
      }
    }
    if (status == 0) {
      std::printf("%d rows, %d runs, medians: plain SELECT into a tree %.2f ms; check %.2f ms\n", rows, runs,
                  Median(plain), Median(check));
      std::printf("ratio check/baseline: %.2f\n", Median(check) / Median(plain));
      const std::string profile = (root / "Profile.txt").string();
      ProfileObject().Dump(profile.c_str(), 0);
      std::ifstream in(profile);
      std::cout << "profile of the check's steps over all runs:\n" << in.rdbuf();
    }
  }
  std::filesystem::remove_all(root);
  return status;
}
