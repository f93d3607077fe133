// Project archives and the restore of database backups, on libarchive.
#include "corvida/plant/ProjectArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/PlantNotesChange.h"
#include "corvida/plant/ProjectMembers.h"
#include "corvida/plant/SqlDump.h"
#include "corvida/plant/TableConverter.h"
#include "corvida/plant/TarFiles.h"
#include "corvida/plant/TemporaryFolder.h"
#include "platform/DebugOutput.h"
#include "platform/Profiler.h"
#include "platform/SystemError.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kInfoMember = "ProjectInfo.txt";
constexpr const char* kDataMember = "ProjectData.sql";
constexpr const char* kNotesMember = "ProjectNotes.txt";
constexpr const char* kErrorMember = "ProjectError.txt";
constexpr const char* kCreator = "Corvida";
constexpr const char* kTableList = "TabelleInDB";
// The content of the member a backup writes for a table it could not find.
constexpr const char* kMissedFileMarker = "$$$$$ Missed filename $$$$$";

using TParamList = std::vector<std::pair<std::string, TValue>>;

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void Trace(const std::string& text) { DebugOutput(text.c_str()); }

// ---------------------------------------------------------------------------
// The database of a folder

// The database of `folder`: the main program's database when it is bound to
// that folder (so that its datasets and transaction see the changes), else
// one of our own, closed when the object goes.
class TFolderDatabase {
 public:
  explicit TFolderDatabase(const std::string& folder) {
    if (TSession* session = FindSession(kPlantSessionName)) {
      TDatabase* main = session->FindDatabase(kPlantDatabaseName);
      std::error_code ec;
      if (main != nullptr && !main->Folder().empty() && fs::equivalent(main->Folder(), folder, ec) && !ec)
        database_ = main;
    }
    if (database_ == nullptr) {
      session_ = std::make_unique<TSession>("ProjectArchive#" + std::to_string(++counter_));
      own_ = std::make_unique<TDatabase>("Archive", *session_);
      own_->SetFolder(folder);
      database_ = own_.get();
    }
  }
  ~TFolderDatabase() {
    own_.reset();
    session_.reset();
  }
  TFolderDatabase(const TFolderDatabase&) = delete;
  TFolderDatabase& operator=(const TFolderDatabase&) = delete;

  // The database, opened; throws EDatabaseError naming the file when it is
  // missing or not a sound database of ours.
  TDatabase& Open() {
    database_->Open();
    return *database_;
  }

 private:
  static inline int counter_ = 0;
  std::unique_ptr<TSession> session_;
  std::unique_ptr<TDatabase> own_;
  TDatabase* database_ = nullptr;
};

// A query on `database` with its values bound.
std::unique_ptr<TQuery> MakeQuery(TDatabase& database, const std::string& sql,
                                  const TParamList& params = {}) {
  auto query = std::make_unique<TQuery>(sql, database.DatabaseName());
  query->SetSessionName(database.GetSession().SessionName());
  for (const auto& [name, value] : params) query->ParamByName(name).SetValue(value);
  return query;
}

// Runs a statement of our own; a failure throws EDatabaseError naming it.
void Execute(TDatabase& database, const std::string& sql, const TParamList& params) {
  MakeQuery(database, sql, params)->ExecSQL();
}

// `table` as the database spells it, in double quotes; throws when missing.
std::string QuotedTable(TDatabase& database, const std::string& table) {
  const std::string real = database.ResolveTableName(table);
  if (real.empty()) throw EDatabaseError("There is no table " + table + " in " + database.FileName());
  std::string quoted = "\"";
  for (char c : real) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

bool HasField(TDatabase& database, const std::string& table, const char* field) {
  for (const TFieldDef& def : database.GetTableFields(table))
    if (SameText(def.Name, field)) return true;
  return false;
}

// The TblNome of every per-plant table TabelleInDB lists (description neither
// empty nor beginning with "*"), in table order. Throws EDatabaseError when
// the list cannot be read.
std::vector<std::string> ReadPlantTables(TDatabase& database) {
  if (!database.TableExists(kTableList))
    throw EDatabaseError("The database " + database.FileName() + " has no table " + kTableList);
  auto query = MakeQuery(database, "SELECT TblNome, TblDescrizione FROM TabelleInDB ORDER BY rowid");
  query->Open();
  std::vector<std::string> tables;
  for (; !query->Eof(); query->Next()) {
    const std::string name = query->FieldByName("TblNome").AsString();
    const std::string description = query->FieldByName("TblDescrizione").AsString();
    if (TDatabase::NormalizeTableName(name).empty() || description.empty() || description[0] == '*') continue;
    tables.push_back(name);
  }
  return tables;
}

// The key under which a table name is compared: without ".db", upper case.
std::string TableKey(const std::string& table) { return UpperCase(TDatabase::NormalizeTableName(table)); }

// ---------------------------------------------------------------------------
// Files and tar members

// Whether a header names a creator and version import accepts.
bool AcceptedHeader(const std::string& header, std::string& reason) {
  const std::string creator = HeaderValue(header, "Creator=");
  const std::string version = HeaderValue(header, "Version=");
  if (!creator.empty() && creator != kCreator) {
    reason = Translate("The archive was not written by Corvida");
    return false;
  }
  if (version > kProjectArchiveVersion) {
    reason = Translate("The archive is of a newer version: ") + version;
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& data, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "Cannot read " + path + ": " + FormatSystemError(static_cast<unsigned long>(errno));
    return false;
  }
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "Cannot read " + path;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Statements of an archive

// Checks that `row` may go into the database: a per-plant table that the
// database has, written for the plant being imported (ImpCodice is the
// placeholder). Columns and values are checked when the row is inserted.
bool CheckProjectRow(TDatabase& database, const std::set<std::string>& plantTables, const TSqlInsert& row,
                     std::string& error) {
  const std::string prefix = "Statement " + std::to_string(row.Number) + ": ";
  if (plantTables.count(TableKey(row.Table)) == 0 || database.ResolveTableName(row.Table).empty()) {
    error = prefix + Translate("the table is not a plant table of this database: ") + row.Table;
    return false;
  }
  for (std::size_t i = 0; i < row.Columns.size(); ++i)
    if (SameText(row.Columns[i], "ImpCodice")) {
      if (row.Values[i].Kind == TSqlLiteralKind::Placeholder) return true;
      break;
    }
  error =
      prefix +
      Translate("the row does not belong to the imported plant (its ImpCodice is not the placeholder): ") +
      row.Table;
  return false;
}

// The key columns of the per-plant tables whose rows are not one per device;
// every other table keeps one row per device (DspNeuronId).
struct TRowKey {
  const char* Table;
  std::vector<const char*> Columns;
};
const TRowKey kRowKeys[] = {
    {"ListaDispositivi", {"DspNeuronId", "DspNeuronIdList"}},
    {"Testi", {"DspNeuronId", "TstTipo", "TstPagina"}},
    {"TolmaBlocks", {"DspNeuronId", "CfgIndex"}},
};
const TRowKey kDeviceKey = {"", {"DspNeuronId"}};

// Checks that the rows of plant `plantCode` repeat no key of their table
// (rows with a null key value are not compared); the plant row is counted as
// the statements stream. One grouped query per table on its index, so the
// check holds nothing in memory. False with `error` naming the table and the
// key.
bool CheckRowKeys(TDatabase& database, int plantCode, std::string& error) {
  for (const std::string& listed : ReadPlantTables(database)) {
    const std::string table = database.ResolveTableName(listed);
    if (table.empty() || SameText(table, "Impianti")) continue;
    const TRowKey* key = &kDeviceKey;
    for (const TRowKey& candidate : kRowKeys)
      if (SameText(table, candidate.Table)) key = &candidate;
    std::string columns, present;
    bool complete = true;
    for (const char* column : key->Columns) {
      complete = complete && HasField(database, table, column);
      columns += (columns.empty() ? "" : ", ") + std::string(column);
      present += std::string(" AND ") + column + " IS NOT NULL";
    }
    if (!complete) continue;
    auto query = MakeQuery(database,
                           "SELECT " + columns + " FROM " + QuotedTable(database, table) +
                               " WHERE ImpCodice = :Plant" + present + " GROUP BY " + columns +
                               " HAVING COUNT(*) > 1 LIMIT 1",
                           {{"Plant", TValue(plantCode)}});
    query->Open();
    if (query->Eof()) continue;
    std::string shown;
    for (std::size_t i = 0; i < key->Columns.size(); ++i)
      shown += (i ? ", " : "") + std::string(key->Columns[i]) + " " +
               query->FieldByName(key->Columns[i]).AsString();
    error = Translate("Two rows of table ") + table + Translate(" have the same key: ") + shown;
    return false;
  }
  return true;
}

// Counts the plant rows of an archive as its statements stream: there must be
// exactly one.
class TPlantRowCount {
 public:
  // Takes the prepared row of `writer`; false with `error` set when it is a
  // second plant row.
  bool Add(const TSqlRowWriter& writer, int number, std::string& error) {
    if (!SameText(writer.Table(), "Impianti") || ++rows_ == 1) return true;
    error =
        "Statement " + std::to_string(number) + ": " + Translate("the archive holds more than one plant row");
    return false;
  }
  // False with `error` set when no plant row was taken.
  bool Finish(std::string& error) const {
    if (rows_ == 1) return true;
    error = Translate("The archive holds no plant row");
    return false;
  }

 private:
  int rows_ = 0;
};

// How the statements of an archive are read besides the rules every
// statement follows.
struct TStatementRules {
  bool DropObsolete = false;  // version 1 archives: rows of ulvan.db are left out
  bool AllowGateways = true;  // false: a row of the Norvik gateways refuses the archive
};

// Whether `statement` inserts into the obsolete table ulvan.db (keywords in any case).
bool IsObsoleteStatement(std::string_view statement) {
  static const std::string_view pattern = "insert into \"ulvan.db\"";
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(statement.begin(), statement.end(), pattern.begin(), pattern.end(), same) !=
         statement.end();
}

void TraceObsoleteRemoved(int removed) {
  if (removed > 0)
    Trace("INFO: PatchTarVersion1: TAR Version 1 patched, " + std::to_string(removed) +
          " SQL statement(s) removed");
}

// Parses, checks and inserts the statements of `source` one at a time in
// one transaction (inside the caller's, when there is one), the placeholder
// standing for `codeText`. False, with `error` naming the statement's number
// and nothing inserted, on the first refusal or when the rows do not hold
// exactly one plant row.
bool InsertStatements(TDatabase& database, TSqlStatementSource& source, const std::string& placeholder,
                      const std::string& codeText, const TStatementRules& rules, std::string& error) {
  try {
    std::set<std::string> plantTables;
    for (const std::string& table : ReadPlantTables(database)) plantTables.insert(TableKey(table));
    TTransaction transaction(database);
    {
      TSqlRowWriter writer(database);
      TPlantRowCount plant;
      int dropped = 0;
      std::string_view piece;
      std::vector<TSqlInsert> made;
      while (source.Next(piece)) {
        if (IsBlankStatement(piece)) continue;
        if (rules.DropObsolete && IsObsoleteStatement(piece)) {
          ++dropped;
          continue;
        }
        if (!rules.AllowGateways && piece.find("INSERT INTO \"Norvik.db\"") != std::string_view::npos) {
          error = Translate("This is a Norvik plant and you are running in plain Vyr mode.");
          return false;
        }
        const int number = source.Number();
        TSqlInsert insert;
        if (!ParseInsertStatement(std::string(piece), number, placeholder, insert, error)) return false;
        made.clear();
        if (IsOldTolmaStatement(insert)) {
          if (!ConvertOldTolmaRows(insert, made, error)) return false;
        } else {
          made.push_back(std::move(insert));
        }
        for (const TSqlInsert& row : made)
          if (!CheckProjectRow(database, plantTables, row, error) || !writer.Prepare(row, codeText, error) ||
              !plant.Add(writer, number, error) || !writer.Insert(error))
            return false;
      }
      if (!source.error().empty()) {
        error = source.error();
        return false;
      }
      TraceObsoleteRemoved(dropped);
      if (!plant.Finish(error)) return false;
    }
    transaction.Commit();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

// Deletes the rows of `plantCode` from every per-plant table, Impianti
// included.
void RemovePlant(TDatabase& database, int plantCode) {
  DeletePlantRows(database, plantCode);
  for (const std::string& table : ReadPlantTables(database)) {
    if (database.ResolveTableName(table).empty() || !HasField(database, table, "ImpCodice")) continue;
    Execute(database, "DELETE FROM " + QuotedTable(database, table) + " WHERE ImpCodice = :Plant",
            {{"Plant", TValue(plantCode)}});
  }
}

}  // namespace

// ---------------------------------------------------------------------------

std::string PlantNotesFileName(const std::string& folder, int plantCode) {
  return (fs::path(folder) / ("PlantNotes" + std::to_string(plantCode) + ".txt")).string();
}

bool ExportProject(const std::string& databaseFolder, const std::string& archiveFile, int plantCode,
                   const std::string& projectName, std::string* error) {
  ProfileScope scope(__FILE__, __LINE__, "ExportProject");
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    Trace("ExportProject: " + why);
    return false;
  };

  std::string statements, errorText, problems;
  try {
    TFolderDatabase folder(databaseFolder);
    TDatabase& database = folder.Open();
    const std::vector<std::string> tables = ReadPlantTables(database);
    // One read transaction: every table is read from the same state.
    TTransaction snapshot(database);
    for (const std::string& table : tables) {
      const std::string path = (fs::path(databaseFolder) / table).string();
      if (database.ResolveTableName(table).empty()) {
        errorText += path + ": missed";
        problems += (problems.empty() ? "" : "; ") + Translate("missing table ") + table;
        continue;
      }
      TTable rows(table, database.DatabaseName());
      rows.SetSessionName(database.GetSession().SessionName());
      if (HasField(database, table, "ImpCodice")) {
        rows.SetIndexFieldNames("ImpCodice");
        rows.SetRange({TValue(plantCode)}, {TValue(plantCode)});
      }
      rows.Open();
      std::string why;
      if (!DumpTableRows(rows, "ImpCodice", kProjectPlaceholder, kProjectStatementSeparator, statements,
                         &why)) {
        errorText += path + ": " + why;
        problems += (problems.empty() ? "" : "; ") + why;
      }
      rows.Close();
    }
    snapshot.Commit();
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  std::string why;
  const std::string notesFile = PlantNotesFileName(databaseFolder, plantCode);
  std::error_code ec;
  const bool hasNotes = fs::is_regular_file(notesFile, ec);
  std::string notes;
  if (hasNotes && !ReadWholeFile(notesFile, notes, why)) return fail(why);

  // The archive takes its name only when it is complete.
  TTemporaryFile partial;
  if (!partial.MakeBeside(archiveFile, why)) return fail(why);
  const std::time_t now = std::time(nullptr);
  const std::string header = std::string("# Ostrel Corvida exported project archive\r\nVersion=") +
                             kProjectArchiveVersion + "\r\nCreator=" + kCreator +
                             "\r\nProject=" + projectName + "\r\n";
  {
    TTarWriter tar;
    if (!tar.Open(partial.path(), TTarWriter::TFormat::Ustar, why) ||
        !tar.AddText(kInfoMember, header, now, why) || !tar.AddText(kDataMember, statements, now, why) ||
        (hasNotes && !tar.AddText(kNotesMember, notes, ModificationTime(notesFile), why)) ||
        (!errorText.empty() && !tar.AddText(kErrorMember, errorText, now, why)) || !tar.Close(why))
      return fail(why);
  }
  if (!partial.Replace(archiveFile, why)) return fail(why);
  if (!problems.empty()) return fail(Translate("The project was exported incompletely: ") + problems);
  return true;
}

bool ExecuteProjectStatements(TDatabase& database, const std::string& statements,
                              const std::string& placeholder, const std::string& separator,
                              const std::string& codeText, std::string& error) {
  TSqlTextStatements source(statements, separator);
  return InsertStatements(database, source, placeholder, codeText, {}, error);
}

void ReprefixVirtualIds(TDatabase& database, int plantCode) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%06d", plantCode);
  const TParamList params = {{"Plant", TValue(plantCode)}, {"Prefix", TValue(std::string(prefix))}};
  for (const std::string& table : ReadPlantTables(database)) {
    const std::string key = UpperCase(table.substr(0, table.find('.')));
    if (key == "IMPIANTI") continue;
    const std::string quoted = QuotedTable(database, table);
    // The plant part is everything before the "$".
    Execute(database,
            "UPDATE " + quoted +
                " SET DspNeuronId = :Prefix || substr(DspNeuronId, instr(DspNeuronId, '$')) "
                "WHERE ImpCodice = :Plant AND instr(DspNeuronId, '$') > 0",
            params);
    if (key == "LISTADISPOSITIVI")
      Execute(database,
              "UPDATE " + quoted +
                  " SET DspNeuronIdList = :Prefix || substr(DspNeuronIdList, instr(DspNeuronIdList, '$')) "
                  "WHERE ImpCodice = :Plant AND instr(DspNeuronIdList, '$') > 0",
              params);
  }
}

std::string PatchTarVersion1(const std::string& statements) {
  std::string result;
  int removed = 0;
  TSqlTextStatements source(statements, kProjectStatementSeparator);
  for (std::string_view statement; source.Next(statement);) {
    if (IsObsoleteStatement(statement)) {
      ++removed;
      continue;
    }
    result += statement;
    result += kProjectStatementSeparator;
  }
  TraceObsoleteRemoved(removed);
  return result;
}

void PatchDronikUserCodes(TDatabase& database, int plantCode) {
  // An empty text is stored as null.
  Execute(
      database,
      "UPDATE Utenti SET UtnCodPersonalizzatoDronik = UtnCodPersonalizzato "
      "WHERE ImpCodice = :Plant AND (UtnCodPersonalizzatoDronik IS NULL OR UtnCodPersonalizzatoDronik = '')",
      {{"Plant", TValue(plantCode)}});
}

void PatchUserAliases(TDatabase& database, int plantCode) {
  std::string blanks;  // what trimming removes: the control characters and the blank
  for (int c = 1; c <= 32; ++c) blanks += static_cast<char>(c);
  const std::string alias(80, ' ');
  Execute(database,
          "UPDATE Utenti SET UtnNomeAlias1 = :Alias, UtnNomeAlias2 = :Alias, UtnNomeAlias3 = :Alias "
          "WHERE ImpCodice = :Plant AND (UtnNomeAlias1 IS NULL OR trim(UtnNomeAlias1, :Blanks) = '')",
          {{"Plant", TValue(plantCode)}, {"Alias", TValue(alias)}, {"Blanks", TValue(blanks)}});
}

bool ImportProject(const std::string& databaseFolder, const std::string& archiveFile, int plantCode,
                   std::string& message, const TProjectImportOptions& options) {
  ProfileScope scope(__FILE__, __LINE__, "ImportProject");
  auto refuse = [&](const std::string& why) {
    message = why;
    Trace("ImportProject: " + archiveFile + ": " + why);
    return false;
  };
  std::error_code ec;
  if (!fs::is_regular_file(archiveFile, ec))
    return refuse(Translate("The archive does not exist: ") + archiveFile);

  // The small members are read first; the statements stream from the
  // archive afterwards, one at a time.
  TProjectMembers members;
  std::string why;
  if (!ReadProjectMembers(archiveFile, {kInfoMember, kNotesMember, kErrorMember}, members, why))
    return refuse(why);
  const std::string& header = members.Text(kInfoMember);
  if (header.empty()) return refuse(Translate("The archive has no project header"));
  if (!members.Has(kDataMember) || members.Sizes[kDataMember] == 0)
    return refuse(Translate("The archive holds no project data"));
  if (!members.Text(kErrorMember).empty())
    return refuse(Translate("The archive was exported with missing tables"));
  if (!AcceptedHeader(header, why)) return refuse(why);
  const std::string version = HeaderValue(header, "Version=");
  TStatementRules rules;
  rules.DropObsolete = version < "2";
  rules.AllowGateways = options.PlantKind == "Vusk";

  try {
    TFolderDatabase folder(databaseFolder);
    TDatabase& database = folder.Open();
    TTransaction transaction(database);
    // A code without a plant row gives a new plant, which never takes over
    // the notes a plant of that code left.
    bool newPlant = false;
    if (options.ReplacePlant) {
      {
        auto existing = MakeQuery(database, "SELECT 1 FROM Impianti WHERE ImpCodice = :Plant",
                                  {{"Plant", TValue(plantCode)}});
        existing->Open();
        newPlant = existing->Eof();
      }
      RemovePlant(database, plantCode);
    }
    TArchivePointer reader = ReaderAtMember(archiveFile, kDataMember, members.Counts[kDataMember], why);
    if (!reader) return refuse(why);
    TSqlMemberStatements statements(reader.get(), kProjectStatementSeparator);
    if (!InsertStatements(database, statements, kProjectPlaceholder, std::to_string(plantCode), rules, why))
      return refuse(why);
    ReprefixVirtualIds(database, plantCode);
    if (!CheckRowKeys(database, plantCode, why)) return refuse(why);
    if (version < "3") PatchDronikUserCodes(database, plantCode);
    if (version < "4") PatchUserAliases(database, plantCode);
    // A refused statement dooms the whole import: it fails, named.
    if (!options.PlantKind.empty())
      Execute(database,
              "UPDATE Impianti SET ImpProgramId = :Kind WHERE ImpCodice = :Plant AND "
              "(ImpProgramId IS NULL OR ImpProgramId = '')",
              {{"Plant", TValue(plantCode)}, {"Kind", TValue(options.PlantKind)}});
    // The notes go in place right before the commit and come back as they
    // were when it fails: the plant and its notes change together.
    TPlantNotesChange notes(database, PlantNotesFileName(database.Folder(), plantCode));
    if (members.Has(kNotesMember)) {
      if (!notes.Replace(members.Text(kNotesMember), why)) return refuse(why);
    } else if (newPlant) {
      notes.Remove();
    }
    transaction.Commit(&notes);
    return true;
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
}

std::string GetArchiveProjectName(const std::string& archiveFile) {
  try {
    std::error_code ec;
    if (!fs::is_regular_file(archiveFile, ec)) return {};
    TProjectMembers members;
    std::string why;
    if (!ReadProjectMembers(archiveFile, {kInfoMember, kErrorMember}, members, why) ||
        !members.Has(kInfoMember) || members.Has(kErrorMember))
      return {};
    const std::string& header = members.Text(kInfoMember);
    if (HeaderValue(header, "Version=") > kProjectArchiveVersion) return {};
    return HeaderValue(header, "Project=");
  } catch (const std::exception&) {
    return {};
  }
}

bool RestoreDatabase(const std::string& archiveFile, const std::string& folder, std::string* error) {
  std::string why;
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    Trace("RestoreDatabase: " + text);
    return false;
  };

  // First pass: find the markers of missing tables; everything else is left
  // to the extractor, which checks every member before it writes one.
  std::vector<std::string> missing;
  {
    TArchivePointer reader = OpenTarReader(archiveFile, why);
    if (!reader) return fail(why);
    archive_entry* entry = nullptr;
    int rc;
    while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
      const std::size_t markerSize = std::strlen(kMissedFileMarker);
      std::string data;
      if (IsRegularMember(entry) && archive_entry_size_is_set(entry) &&
          archive_entry_size(entry) == static_cast<la_int64_t>(markerSize)) {
        if (!ReadMemberData(reader.get(), data, why))
          return fail("Cannot read the archive " + archiveFile + ": " + why);
        if (data == kMissedFileMarker) missing.push_back(EntryName(entry));
      } else if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) {
        return fail("Cannot read the archive " + archiveFile + ": " +
                    ArchiveError(reader.get(), "unknown error"));
      }
    }
    if (rc != ARCHIVE_EOF)
      return fail("Cannot read the archive " + archiveFile + ": " +
                  ArchiveError(reader.get(), "unknown error"));
  }
  if (missing.empty()) return ExtractDatabaseArchive(archiveFile, folder, error);

  // A backup of a database that lacked tables: the same archive without its
  // markers is extracted.
  TemporaryFolder scratch;
  if (!scratch.Make(why)) return fail(why);
  const std::string filtered = scratch.path() + "/restore.tar";
  {
    TArchivePointer reader = OpenTarReader(archiveFile, why);
    if (!reader) return fail(why);
    TTarWriter tar;
    if (!tar.Open(filtered, TTarWriter::TFormat::PaxRestricted, why)) return fail(why);
    archive_entry* entry = nullptr;
    int rc;
    while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
      std::string data;
      if (!ReadMemberData(reader.get(), data, why))
        return fail("Cannot read the archive " + archiveFile + ": " + why);
      if (IsRegularMember(entry) && data == kMissedFileMarker) {
        Trace("RestoreDatabase: the backup lacks the table " + EntryName(entry));
        continue;
      }
      if (archive_write_header(tar.get(), entry) != ARCHIVE_OK ||
          (!data.empty() &&
           archive_write_data(tar.get(), data.data(), data.size()) != static_cast<la_ssize_t>(data.size())))
        return fail("Cannot write " + filtered + ": " + ArchiveError(tar.get(), "write failed"));
    }
    if (rc != ARCHIVE_EOF)
      return fail("Cannot read the archive " + archiveFile + ": " +
                  ArchiveError(reader.get(), "unknown error"));
    if (!tar.Close(why)) return fail(why);
  }
  if (!ExtractDatabaseArchive(filtered, folder, &why))
    return fail(ReplaceText(why, filtered, archiveFile, true));
  return true;
}
