// The cost of storing a change durably: a save of a plant row together with
// its notes (one transaction, the notes put in place right before the commit)
// and an import of a project archive over that plant, each repeated on a
// database folder made from the delivered ZeroDB.tar, with the time per
// change in milliseconds (median of the runs). The syncs of the file, the
// journal and the folder are what these figures are mostly made of.
// Usage: bench_plant_DurableChange_bench [folder below which to work]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/PlantChanges.h"
#include "corvida/plant/PlantNotesChange.h"
#include "corvida/plant/ProjectArchive.h"
#include "platform/ProgramPaths.h"
#include "platform/data/DataSet.h"

namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double Milliseconds(TClock::time_point since) {
  return std::chrono::duration<double, std::milli>(TClock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = fs::path(argc > 1 ? argv[1] : fs::temp_directory_path().string()) / "durable-bench";
  fs::remove_all(root);
  const fs::path folder = root / "Data";
  std::string error;
  if (!ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", folder.string(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::string notes = (folder / "PlantNotes1.txt").string();
  const std::string archive = (root / "project.tar").string();
  constexpr int kSaves = 60, kImports = 20;
  std::vector<double> saves, imports;
  {
    TSession session("Bench");
    TDatabase database("Bench", session);
    database.SetFolder(folder.string());
    database.Open();
    const int code = CreatePlant(database, "Vyr", "Bench");
    for (int i = 0; i < kSaves; ++i) {
      const auto start = TClock::now();
      TTransaction transaction(database);
      TQuery update("UPDATE Impianti SET ImpDescrizione = :text WHERE ImpCodice = :code", "Bench");
      update.SetSessionName("Bench");
      update.ParamByName("text").SetAsString("Save " + std::to_string(i));
      update.ParamByName("code").SetAsInteger(code);
      update.ExecSQL();
      TPlantNotesChange change(database, notes);
      std::string reason;
      if (!change.Replace("Notes of save " + std::to_string(i), reason) || !change.Apply(reason)) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 1;
      }
      transaction.Commit();
      change.Keep();
      saves.push_back(Milliseconds(start));
    }
  }
  if (!ExportProject(folder.string(), archive, 1, "Bench", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  TProjectImportOptions options;
  options.PlantKind = "Vyr";
  options.ReplacePlant = true;
  for (int i = 0; i < kImports; ++i) {
    const auto start = TClock::now();
    if (!ImportProject(folder.string(), archive, 1, error, options)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    imports.push_back(Milliseconds(start));
  }
  std::printf("save of a plant row with its notes: %.2f ms (median of %d)\n", Median(saves), kSaves);
  std::printf("import of a project over the plant: %.2f ms (median of %d)\n", Median(imports), kImports);
  fs::remove_all(root);
  return 0;
}
