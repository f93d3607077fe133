// Changes of whole plants, each with its notes in one step; see PlantChanges.h.
#include "corvida/plant/PlantChanges.h"

#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/plant/PlantNotesChange.h"
#include "corvida/plant/ProjectArchive.h"
#include "platform/Settings.h"
#include "platform/data/DataSet.h"

namespace {

// A statement on `database` (by its name and session) with its values bound.
void Run(TDatabase& database, const std::string& sql,
         const std::vector<std::pair<std::string, TValue>>& params) {
  // Name and session together select the caller's database, so the statement belongs to the
  // transaction the caller has open there.
  TQuery query(sql, database.DatabaseName());
  query.SetSessionName(database.GetSession().SessionName());
  for (const auto& [name, value] : params) query.ParamByName(name).SetValue(value);
  query.ExecSQL();
}

// The database and the notes of plant `code` committed together: `notes`
// is put in place right before the commit and undone when it fails.
void CommitWithNotes(TTransaction& transaction, TPlantNotesChange& notes) { transaction.Commit(&notes); }

}  // namespace

// Gaps are not filled: codes 1, 2 and 7 give 8. Deleting the plant with the largest code frees
// that code for the next one.
int NextPlantCode(TDatabase& database) {
  // The limit keeps a row with an oversized code from raising the maximum. MAX yields one row even
  // when nothing matches, so an empty table shows up as a null field, not as a missing row.
  TQuery query("SELECT MAX(ImpCodice) AS Largest FROM Impianti WHERE ImpCodice <= :Largest",
               database.DatabaseName());
  query.SetSessionName(database.GetSession().SessionName());
  query.ParamByName("Largest").SetAsInteger(kLargestPlantCode);
  query.Open();
  TField& largest = query.FieldByName("Largest");
  // The sum is made in 64 bits: 2147483647 + 1 becomes 2147483648 and is caught by the next test
  // instead of overflowing an int.
  const long long code = largest.IsNull() ? 1 : largest.AsLargeInt() + 1;
  if (code > kLargestPlantCode)
    throw EDatabaseError("No plant code is free: the plant codes reach " + std::to_string(kLargestPlantCode));
  // With only negative codes or 0 stored, the result is still 1: a largest code of -5 gives -4,
  // which is raised to 1.
  return static_cast<int>(code < 1 ? 1 : code);
}

// Reading the free code and inserting the row are two statements, so callers open their
// transaction first to hold both. The insert leaves ImpDescrizione out.
int AppendNewPlant(TDatabase& database, const std::string& plantKind) {
  const int code = NextPlantCode(database);
  Run(database,
      "INSERT INTO Impianti (ImpCodice, ImpMonitorFlag, ImpProgramId, ImpSubnet, ImpNode, ImpDomain, "
      "ImpDomainLen, ImpGroup, ImpStato, ImpDiscover, ImpPassword) VALUES (:code, :monitor, :kind, "
      ":subnet, :node, :domain, :domainLen, :grp, :state, :discover, :password)",
      {{"code", TValue(code)},
       {"monitor", TValue(true)},
       {"kind", TValue(plantKind)},
       {"subnet", TValue(254)},
       {"node", TValue(127)},
       {"domain", TValue(std::string("11"))},
       {"domainLen", TValue(1)},
       {"grp", TValue(1)},
       {"state", TValue(std::string(1, DeterminaStatoArchivio("Impianti", 'I')))},
       {"discover", TValue(false)},
       {"password", TValue(ReadIniStringDefault(kPlantPasswordKey, kPlantPasswordDefault))}});
  return code;
}

int CreatePlant(TDatabase& database, const std::string& plantKind, const std::string& name) {
  TTransaction transaction(database);
  const int code = AppendNewPlant(database, plantKind);
  if (!name.empty())
    Run(database, "UPDATE Impianti SET ImpDescrizione = :name WHERE ImpCodice = :code",
        {{"name", TValue(name)}, {"code", TValue(code)}});
  TPlantNotesChange notes(database, PlantNotesFileName(database.Folder(), code));
  // The code may have belonged to a deleted plant, so any notes file under it has to go in the
  // same commit.
  notes.Remove();
  CommitWithNotes(transaction, notes);
  return code;
}

int CopyPlantAs(TDatabase& database, int source, const std::string& name, const std::string& plantKind) {
  TTransaction transaction(database);
  const int code = AppendNewPlant(database, plantKind);
  Run(database, "UPDATE Impianti SET ImpDescrizione = :name WHERE ImpCodice = :code",
      {{"name", TValue(name)}, {"code", TValue(code)}});
  // This opens a transaction of its own inside the one above, so the outer commit still decides.
  // It first clears rows left under the new code, then copies, giving virtual identifiers the new
  // plant's prefix: copying plant 3 to 9 turns "000003$7" into "000009$7".
  CopyPlantRows(database, source, code);
  TPlantNotesChange notes(database, PlantNotesFileName(database.Folder(), code));
  notes.Remove();
  CommitWithNotes(transaction, notes);
  return code;
}

void DeletePlantWithNotes(TDatabase& database, int code) {
  TTransaction transaction(database);
  DeletePlantRows(database, code);
  // DeletePlantRows does not touch Impianti, so the plant's own row needs this separate statement.
  Run(database, "DELETE FROM Impianti WHERE ImpCodice = :code", {{"code", TValue(code)}});
  TPlantNotesChange notes(database, PlantNotesFileName(database.Folder(), code));
  notes.Remove();
  CommitWithNotes(transaction, notes);
}
