// Exports a plant of 300 devices and 4,000 users into a project archive and
// imports it under another plant code (replacing the copy of the round
// before), on a database made from ZeroDB.tar beside the program. Prints the
// time of each step (best of 3), the archive's size and the peak memory.
// Target: each step under one second.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/ProjectArchive.h"
#include "platform/ProgramPaths.h"
#include "platform/Settings.h"
#include "platform/data/DataSet.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSource = 1;
constexpr int kTarget = 2;
constexpr int kPanels = 100;  // Velmar; as many Farsel and Tobrin: 300 devices
constexpr int kUsers = 4000;
constexpr int kPagesPerPanel = 6;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string VirtualId(int code, int number) {
  char id[32];
  std::snprintf(id, sizeof id, "%06d$%05d", code, number);
  return id;
}

// Runs one statement of ours with its values bound.
class TRowWriter {
 public:
  TRowWriter(const std::string& table, const std::vector<std::string>& columns) {
    std::string names, marks;
    for (const std::string& column : columns) {
      names += (names.empty() ? "" : ", ") + column;
      marks += (marks.empty() ? ":" : ", :") + column;
    }
    query_.SetDatabaseName(kPlantDatabaseName);
    query_.SetSQL("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")");
    columns_ = columns;
  }
  void Write(const std::vector<TValue>& values, const std::string& blob = {}) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] == "TstImmagine")
        query_.ParamByName(columns_[i]).SetAsBlob(blob);
      else
        query_.ParamByName(columns_[i]).SetValue(values.at(i));
    }
    query_.ExecSQL();
  }

 private:
  TQuery query_;
  std::vector<std::string> columns_;
};

int CountRows(int code) {
  int rows = 0;
  for (const char* table :
       {"Impianti", "Dispositivi", "Velmar", "Farsel", "Tobrin", "Testi", "Utenti", "ListaDispositivi"}) {
    TQuery query(std::string("SELECT COUNT(*) FROM ") + table + " WHERE ImpCodice = :Code",
                 kPlantDatabaseName);
    query.ParamByName("Code").SetAsInteger(code);
    query.Open();
    rows += query.Fields(0).AsInteger();
  }
  return rows;
}

void MakePlant(TDatabase& database) {
  TTransaction transaction(database);
  TRowWriter("Impianti", {"ImpCodice", "ImpDescrizione", "ImpStato", "ImpProgramId"})
      .Write({kSource, "Bench plant", "X", "Vyr"});
  TRowWriter devices("Dispositivi", {"ImpCodice", "DspCodice", "DspDescrizione", "DspProgramId",
                                     "DspNeuronId", "DspStato", "DspCdcFiglio", "DspCdcFratello"});
  const char* types[] = {"Velmar", "Farsel", "Tobrin"};
  int number = 1;
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < kPanels; ++i, ++number)
      devices.Write({kSource, number, std::string(types[t]) + " " + std::to_string(i), types[t],
                     VirtualId(kSource, number), "X", TValue(), number + 1});
  for (int u = 0; u < kUsers; ++u, ++number)
    devices.Write({kSource, number, "User " + std::to_string(u), "USER", VirtualId(kSource, number), "V",
                   TValue(), u + 1 < kUsers ? TValue(number + 1) : TValue()});

  TRowWriter velmar("Velmar", {"ImpCodice", "DspNeuronId", "CfgAddr", "CfgModeDCon1", "CfgLu_Start",
                               "CfgLu_Stop", "CfgCodePage", "UtnDefaultCodSegreto1"});
  TRowWriter farsel("Farsel", {"ImpCodice", "DspNeuronId"});
  TRowWriter tobrin("Tobrin", {"ImpCodice", "DspNeuronId"});
  TRowWriter pages(
      "Testi", {"ImpCodice", "DspNeuronId", "TstTipo", "TstPagina", "FntCodice", "TstMessaggioLinea1",
                "TstMessaggioLinea2", "TstMessaggioLinea3", "TstMessaggioLinea4", "TstStato", "TstImmagine"});
  TRowWriter links("ListaDispositivi", {"ImpCodice", "DspNeuronId", "DspNeuronIdList", "DspStato"});
  std::string picture(1000, '\0');
  for (std::size_t b = 0; b < picture.size(); ++b) picture[b] = static_cast<char>(b * 7);
  const int usersPerPanel = kUsers / kPanels;
  for (int i = 0; i < kPanels; ++i) {
    const std::string panel = VirtualId(kSource, 1 + i);
    velmar.Write({kSource, panel, 10 + i, 1, "1899-12-30 08:00:00", "1899-12-30 18:30:00", "1252", "1234"});
    farsel.Write({kSource, VirtualId(kSource, 1 + kPanels + i)});
    tobrin.Write({kSource, VirtualId(kSource, 1 + 2 * kPanels + i)});
    for (int p = 0; p < kPagesPerPanel; ++p)
      pages.Write({kSource, panel, p + 1, 1, 1, "\x18 Welcome \x19", "Door \xFE open", "Caf\xE9 \x80\x81",
                   "line 4", "X", TValue()},
                  picture);
    for (int u = 0; u < usersPerPanel; ++u)
      links.Write({kSource, panel, VirtualId(kSource, 1 + 3 * kPanels + i * usersPerPanel + u), "X"});
  }
  TRowWriter users(
      "Utenti", {"ImpCodice", "DspNeuronId", "UtnIndirizzoVyr", "FntCodice", "UtnNomeLinea1", "UtnNomeLinea2",
                 "UtnCodPersonalizzato", "UtnCodPersonalizzatoDronik", "UtnDisplayOnPlate", "DspStato",
                 "UtnNomeAlias1", "UtnNomeAlias2", "UtnNomeAlias3"});
  for (int u = 0; u < kUsers; ++u)
    users.Write({kSource, VirtualId(kSource, 1 + 3 * kPanels + u), u, 1, "M\xFCller " + std::to_string(u),
                 "Apartment " + std::to_string(u % 97), std::to_string(1000 + u), std::to_string(1000 + u), 1,
                 "V", "Alias " + std::to_string(u), std::string(80, ' '), std::string(80, ' ')});
  transaction.Commit();
}

}  // namespace

int main() {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("corvida-bench-archive-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  setenv("CORVIDA_CONFIG_DIR", root.c_str(), 1);  // default settings, none of the user's
  const std::filesystem::path data = root / "Data";
  WriteIniString("DirectoryDB", data.string());  // plant notes go beside the database
  std::string error;
  if (!ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", data.string(), &error)) {
    std::fprintf(stderr, "cannot make the database: %s\n", error.c_str());
    return 1;
  }

  double exportBest = 1e9, importBest = 1e9;
  std::uintmax_t archiveSize = 0;
  int rows = 0;
  bool ok = true;
  {
    TDatMdlMain main;
    main.DB.SetFolder(data.string());
    main.DB.Open();
    MakePlant(main.DB);
    rows = CountRows(kSource);
    const std::string archive = (root / "Bench.tar").string();
    for (int round = 0; ok && round < 3; ++round) {
      auto start = Clock::now();
      ok = ExportProject(data.string(), archive, kSource, "Bench plant", &error);
      exportBest = std::min(exportBest, Since(start));
      if (!ok) std::fprintf(stderr, "export failed: %s\n", error.c_str());
    }
    archiveSize = ok ? std::filesystem::file_size(archive) : 0;
    for (int round = 0; ok && round < 3; ++round) {
      std::string message;
      auto start = Clock::now();
      ok = ImportProject(data.string(), archive, kTarget, message, {"Vyr", true});
      importBest = std::min(importBest, Since(start));
      if (!ok) std::fprintf(stderr, "import failed: %s\n", message.c_str());
    }
    if (ok && CountRows(kTarget) != rows) {
      std::fprintf(stderr, "the imported plant has %d rows, the exported one %d\n", CountRows(kTarget), rows);
      ok = false;
    }
  }
  std::filesystem::remove_all(root);
  if (!ok) return 1;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("project archive of %d devices and %d users, %d rows (best of 3; target: each under 1000 ms)\n",
              3 * kPanels, kUsers, rows);
  std::printf("export:                %8.1f ms  (archive %.1f MB)\n", exportBest, archiveSize / 1048576.0);
  std::printf("import (replacing):    %8.1f ms\n", importBest);
  std::printf("peak memory:           %8.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
