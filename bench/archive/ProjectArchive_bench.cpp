// Exports a plant of 300 devices and 4,000 users (13,201 rows) into a project
// archive and imports it under another plant code, replacing the copy of the
// round before, on a database made from ZeroDB.tar beside the program.
//
// The import is timed against a baseline run in the same process on the same
// database: the sqlite3 shell reading (".read") a script that inserts the
// same rows as plain SQL INSERT statements in one transaction. Before each
// run the target plant's rows are deleted (not timed). Each figure is the
// best of 5, taken in turns. The import's peak memory is the high-water mark
// of a child process that only opens the database and imports; the same
// child without the import gives the floor.
//
// Usage: bench_archive_ProjectArchive_bench [scale]   (scale 1 by default;
// scale 23 makes the plant 23 times as large, an archive of about 170 MB).
// Targets: the import at most 1.3 times the baseline; its memory bounded by
// the largest statement, not by the archive.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
// Velmar panels (as many Farsel and Tobrin) and users, times the scale.
int kPanels = 100;
int kUsers = 4000;
constexpr int kPagesPerPanel = 6;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time (user and system) in ms, of this process or of its
// finished children.
double ProcessorMs(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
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

constexpr const char* kPlantTables[] = {"Impianti", "Dispositivi", "ListaDispositivi", "Testi",
                                        "Utenti",   "Velmar",      "Farsel",           "Tobrin"};

// The baseline script: in one transaction, the rows of plant `source`
// inserted as rows of `target`, as plain SQL, every value written by
// SQLite's own quote().
std::string BaselineScript(TDatabase& database, int source, int target) {
  const std::string code = std::to_string(target);
  std::string script = "BEGIN;\n";
  for (const char* table : kPlantTables) {
    std::string names, values;
    for (const TFieldDef& field : database.GetTableFields(table)) {
      names += (names.empty() ? "" : ", ") + field.Name;
      values += (values.empty() ? "" : " || ', ' || ") +
                (field.Name == "ImpCodice" ? "'" + code + "'" : "quote(" + field.Name + ")");
    }
    TQuery query(std::string("SELECT 'INSERT INTO ") + table + " (" + names + ") VALUES (' || " + values +
                     " || ');' FROM " + table + " WHERE ImpCodice = :Code ORDER BY rowid",
                 kPlantDatabaseName);
    query.ParamByName("Code").SetAsInteger(source);
    query.Open();
    for (; !query.Eof(); query.Next()) script += query.Fields(0).AsString() + "\n";
  }
  return script + "COMMIT;\n";
}

void RemovePlant(TDatabase& database, int code) {
  TTransaction transaction(database);
  for (const char* table : kPlantTables) {
    TQuery query(std::string("DELETE FROM ") + table + " WHERE ImpCodice = :Code", kPlantDatabaseName);
    query.ParamByName("Code").SetAsInteger(code);
    query.ExecSQL();
  }
  transaction.Commit();
}

// Runs a command; false when it fails. Its output, when wanted, goes into `output`.
bool Run(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[256];
  std::string text;
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  if (output) *output = text;
  return pclose(pipe) == 0;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The process's high-water mark of resident memory, in MB.
double PeakMemoryMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// The child: opens the database of `folder` as the program does and, unless
// `archive` is empty, imports it under the target code; prints its peak
// memory.
int ImportInChild(const std::string& folder, const std::string& archive) {
  TDatMdlMain main;
  main.DB.SetFolder(folder);
  main.DB.Open();
  std::string message;
  if (!archive.empty() && !ImportProject(folder, archive, kTarget, message, {"Vyr", true})) {
    std::fprintf(stderr, "import failed: %s\n", message.c_str());
    return 1;
  }
  std::printf("%.1f\n", PeakMemoryMb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return ImportInChild(argv[2], argv[3]);
  const int scale = argc > 1 ? std::atoi(argv[1]) : 1;
  if (scale < 1 || scale > 23) {
    std::fprintf(stderr, "usage: %s [scale 1 to 23]\n", argv[0]);
    return 2;
  }
  kPanels *= scale;
  kUsers *= scale;
  const int rounds = scale == 1 ? 5 : 1;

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

  double exportBest = 1e9, importBest = 1e9, baselineBest = 1e9, importPeak = 0, floorPeak = 0;
  double importCpuBest = 1e9, baselineCpuBest = 1e9;
  std::uintmax_t archiveSize = 0;
  int rows = 0;
  bool ok = true;
  const std::string archive = (root / "Bench.tar").string();
  const std::string script = (root / "baseline.sql").string();
  {
    TDatMdlMain main;
    main.DB.SetFolder(data.string());
    main.DB.Open();
    MakePlant(main.DB);
    rows = CountRows(kSource);
    for (int round = 0; ok && round < (scale == 1 ? 3 : 1); ++round) {
      auto start = Clock::now();
      ok = ExportProject(data.string(), archive, kSource, "Bench plant", &error);
      exportBest = std::min(exportBest, Since(start));
      if (!ok) std::fprintf(stderr, "export failed: %s\n", error.c_str());
    }
    archiveSize = ok ? std::filesystem::file_size(archive) : 0;
    if (ok) std::ofstream(script, std::ios::binary) << BaselineScript(main.DB, kSource, kTarget);
    for (int round = 0; ok && round < rounds; ++round) {
      RemovePlant(main.DB, kTarget);
      main.DB.Close();  // the shell writes to the file; our connection holds nothing meanwhile
      double cpu = ProcessorMs(RUSAGE_CHILDREN);
      auto start = Clock::now();
      ok = Run("sqlite3 " + Quoted((data / TDatabase::kFileName).string()) + " " + Quoted(".read " + script));
      baselineBest = std::min(baselineBest, Since(start));
      baselineCpuBest = std::min(baselineCpuBest, ProcessorMs(RUSAGE_CHILDREN) - cpu);
      if (!ok) std::fprintf(stderr, "the sqlite3 shell failed\n");
      main.DB.Open();
      if (ok && round == 0 && CountRows(kTarget) != rows) {
        std::fprintf(stderr, "the baseline wrote %d rows, not %d\n", CountRows(kTarget), rows);
        ok = false;
      }
      RemovePlant(main.DB, kTarget);
      std::string message;
      cpu = ProcessorMs(RUSAGE_SELF);
      start = Clock::now();
      ok = ok && ImportProject(data.string(), archive, kTarget, message, {"Vyr"});
      importBest = std::min(importBest, Since(start));
      importCpuBest = std::min(importCpuBest, ProcessorMs(RUSAGE_SELF) - cpu);
      if (!ok) std::fprintf(stderr, "import failed: %s\n", message.c_str());
    }
    if (ok && CountRows(kTarget) != rows) {
      std::fprintf(stderr, "the imported plant has %d rows, the exported one %d\n", CountRows(kTarget), rows);
      ok = false;
    }
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string floorText, importText;
  ok = ok && Run(Quoted(self) + " --child " + Quoted(data.string()) + " ''", &floorText) &&
       Run(Quoted(self) + " --child " + Quoted(data.string()) + " " + Quoted(archive), &importText);
  floorPeak = std::atof(floorText.c_str());
  importPeak = std::atof(importText.c_str());
  std::filesystem::remove_all(root);
  if (!ok) return 1;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("project archive of %d devices and %d users, %d rows (best of %d)\n", 3 * kPanels + kUsers,
              kUsers, rows, rounds);
  std::printf("export:                  %8.1f ms  (archive %.1f MB)\n", exportBest, archiveSize / 1048576.0);
  std::printf("import:                  %8.1f ms\n", importBest);
  std::printf("baseline (sqlite3 .read) %8.1f ms\n", baselineBest);
  std::printf("import / baseline:       %8.2f     (target: at most 1.30)\n", importBest / baselineBest);
  std::printf("processor time:          %8.1f ms import, %.1f ms baseline: %.2f\n", importCpuBest, baselineCpuBest,
              importCpuBest / baselineCpuBest);
  std::printf("import process peak:     %8.1f MB  (the same process without the import: %.1f MB)\n",
              importPeak, floorPeak);
  std::printf("bench process peak:      %8.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
